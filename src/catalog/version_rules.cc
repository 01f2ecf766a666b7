#include "catalog/version_rules.h"

#include <re2/re2.h>

#include <string>
#include <string_view>

#include "catalog/json_members.h"

namespace tolm::catalog {
namespace {
using nlohmann::json;

// Metadata writes a 64-bit PC as "x86_64" or "amd64"; the kernel says "x86_64".
std::string_view arch_name(std::string_view arch) { return arch == "amd64" ? "x86_64" : arch; }

// The pattern comes from downloaded metadata: RE2 matches in time linear in the text, so a
// crafted pattern cannot hold planning and every launch in endless backtracking.
bool version_matches(const std::string& pattern, const std::string& version) {
  RE2::Options options;
  options.set_log_errors(false);
  const RE2 compiled(pattern, options);
  return compiled.ok() && RE2::PartialMatch(version, compiled);
}

bool features_hold(const json& rule) {
  const json* features = json_member(rule, "features");
  if (features == nullptr || !features->is_object()) return true;
  for (const json& flag : *features) {
    if (!flag.is_boolean() || flag.get<bool>()) return false;
  }
  return true;
}

bool rule_applies(const json& rule, const platform::OperatingSystem& os) {
  const json* condition = json_member(rule, "os");
  if (condition != nullptr) {
    const std::string* name = json_text_member(*condition, "name");
    if (name != nullptr && *name != os.name) return false;
    const std::string* arch = json_text_member(*condition, "arch");
    if (arch != nullptr && arch_name(*arch) != arch_name(os.arch)) return false;
    const std::string* version = json_text_member(*condition, "version");
    if (version != nullptr && !version_matches(*version, os.version)) return false;
  }
  return features_hold(rule);
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

bool rule_matches(const json& rules, const platform::OperatingSystem& os) {
  if (!rules.is_array()) return true;
  bool allowed = false;
  for (const json& rule : rules) {
    if (!rule_applies(rule, os)) continue;
    const std::string* action = json_text_member(rule, "action");
    allowed = action != nullptr && *action == "allow";
  }
  return allowed;
}

const json* native_download(const json& library, const platform::OperatingSystem& os) {
  const json* natives = json_member(library, "natives");
  const std::string* named = natives == nullptr ? nullptr : json_text_member(*natives, os.name);
  if (named == nullptr) return nullptr;
  std::string classifier = *named;
  replace_all(classifier, "${arch}", "64");
  const json* downloads = json_member(library, "downloads");
  const json* classifiers = downloads == nullptr ? nullptr : json_member(*downloads, "classifiers");
  if (classifiers == nullptr) return nullptr;
  for (const std::string& name : {classifier, "natives-" + os.name, "natives-" + os.name + "-64"}) {
    const json* entry = json_member(*classifiers, name);
    if (entry != nullptr && !entry->is_null()) return entry;
  }
  return nullptr;
}

}  // namespace tolm::catalog
