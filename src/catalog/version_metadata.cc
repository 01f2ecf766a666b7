#include "catalog/version_metadata.h"

#include <algorithm>
#include <utility>

#include "catalog/json_members.h"
#include "storage/path_safety.h"

namespace tolm::catalog {
namespace {
using nlohmann::json;

json array_or_empty(const json* value) { return value != nullptr && value->is_array() ? *value : json::array(); }

void append_arguments(json& parent, const json& child_arguments) {
  json* existing = parent.contains("arguments") && parent["arguments"].is_object() ? &parent["arguments"] : nullptr;
  json arguments = existing != nullptr ? std::move(*existing) : json::object();
  for (const char* kind : {"jvm", "game"}) {
    json merged = array_or_empty(json_member(arguments, kind));
    for (const json& item : array_or_empty(json_member(child_arguments, kind))) merged.push_back(item);
    arguments[kind] = std::move(merged);
  }
  parent["arguments"] = std::move(arguments);
}

void replace_libraries(json& parent, const json& child_libraries) {
  json merged = array_or_empty(json_member(parent, "libraries"));
  for (const json& library : array_or_empty(&child_libraries)) {
    const std::string key = library_key(library);
    merged.erase(std::remove_if(merged.begin(), merged.end(),
                                [&](const json& kept) {
                                  const std::string* name = json_text_member(kept, "name");
                                  const bool coordinate = name != nullptr && name->find(':') != std::string::npos;
                                  return (coordinate ? library_key(kept) : std::string()) == key;
                                }),
                 merged.end());
    merged.push_back(library);
  }
  parent["libraries"] = std::move(merged);
}

}  // namespace

std::string library_key(const json& library) {
  const std::string* name = json_text_member(library, "name");
  if (name == nullptr) return "";
  const size_t colon = name->rfind(':');
  return colon == std::string::npos ? *name : name->substr(0, colon);
}

json merge_libraries(json parent, const json& child) {
  if (!parent.is_object() || !child.is_object()) return parent;
  // A general json visits its members in ascending key order.
  for (const auto& [key, value] : child.items()) {
    if (key == "arguments") {
      append_arguments(parent, value);
    } else if (key == "libraries") {
      replace_libraries(parent, value);
    } else {
      parent[key] = value;
    }
  }
  return parent;
}

Result<json> resolve_version_chain(std::string_view id, const VersionLoader& load, size_t level) {
  if (level > kMaxInheritanceDepth) return fail(kInheritanceTooDeep);
  TOLM_ASSIGN_OR_RETURN(json document, load(id));
  const std::string* parent_id = json_text_member(document, "inheritsFrom");
  if (parent_id == nullptr) return document;
  TOLM_ASSIGN_OR_RETURN(json parent, resolve_version_chain(*parent_id, load, level + 1));
  return merge_libraries(std::move(parent), document);
}

Result<VersionSource> read_version_source(const json& manifest, std::string_view id) {
  const json* versions = json_member(manifest, "versions");
  if (versions == nullptr || !versions->is_array()) return fail(kInvalidManifest);
  const auto entry = std::find_if(versions->begin(), versions->end(), [&](const json& candidate) {
    const std::string* candidate_id = json_text_member(candidate, "id");
    return candidate_id != nullptr && *candidate_id == id;
  });
  if (entry == versions->end()) return fail(kNotInManifest);
  const std::string* sha1 = json_text_member(*entry, "sha1");
  if (sha1 == nullptr) return fail(kMissingMetadataChecksum);
  TOLM_ASSIGN_OR_RETURN(const std::filesystem::path folder, storage::safe_relative_path(id));
  const std::string* url = json_text_member(*entry, "url");
  if (url == nullptr) return fail(kMissingMetadataUrl);
  return VersionSource{*url, *sha1, std::filesystem::path("cache") / "versions" / folder / "version.json"};
}

}  // namespace tolm::catalog
