// servers.json: the user's own list, read leniently and changed one call at a time.
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>

#include "base/json_reader.h"
#include "base/mutex.h"
#include "base/thread_annotations.h"
#include "base/time_text.h"
#include "base/utf8.h"
#include "model/whole_file.h"
#include "servers/featured_servers.h"
#include "servers/servers.h"
#include "storage/atomic_file.h"

namespace tolm::servers {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;

constexpr size_t kMaxServers = 50;
constexpr size_t kMaxNameCharacters = 40;
constexpr const char* kAlreadyListed = "That server is already in your list.";
constexpr const char* kListFull = "Your list holds up to 50 servers.";

// What servers.json holds, for a change of it.
struct StoredList {
  json servers = json::array();
  // The file is there but gave no list: the next write would lose what it holds.
  bool unreadable = false;
};

StoredList read_stored_list(const fs::path& file) {
  StoredList list;
  const Result<std::string> text = model::read_whole_file(file);
  if (!text.ok()) {
    list.unreadable = text.os_error() != ENOENT;
    return list;
  }
  std::optional<json> document = parse_json(*text);
  if (document && document->is_object()) {
    const auto found = document->find("servers");
    if (found != document->end() && found->is_array()) {
      list.servers = std::move(*found);
      return list;
    }
  }
  list.unreadable = true;
  return list;
}

fs::path unreadable_copy(const fs::path& file) {
  fs::path copy = file;
  copy += ".unreadable";
  return copy;
}

// Writes {schema: 1, servers: list} over servers.json, keeping an unreadable file aside first.
// `servers` is there to name the lock that every change holds from its read to this write.
Status store_list([[maybe_unused]] const Servers& servers, model::Core& core, const StoredList& before,
                  const json& list) TOLM_REQUIRES(servers.list_changes) {
  const fs::path file = core.layout().servers_file();
  if (before.unreadable) {
    const fs::path copy = unreadable_copy(file);
    TOLM_TRY(storage::refuse_links(core.links, copy));
    TOLM_TRY(core.files->copy_file(file, copy));
  }
  return storage::save_json_pretty(*core.files, core.links, file, json{{"schema", 1}, {"servers", list}});
}

// Whether the entry's `address` is text equal to `address` byte for byte.
bool has_address(const json& entry, std::string_view address) {
  if (!entry.is_object()) return false;
  const auto found = entry.find("address");
  return found != entry.end() && found->is_string() && found->get_ref<const std::string&>() == address;
}

std::string display_name(std::string_view name, const std::string& address) {
  // The argument comes from the page as JSON text, so it is UTF-8; anything else is no name.
  if (!is_valid_utf8(name)) return address;
  const std::string_view trimmed = first_scalars(trim_white_space(name), kMaxNameCharacters);
  return trimmed.empty() ? address : std::string(trimmed);
}

}  // namespace

json load_servers(const fs::path& data_dir) {
  return read_stored_list(model::DataLayout(data_dir).servers_file()).servers;
}

Result<json> list_servers(const Servers&, model::Core& core) {
  return json{{"custom", load_servers(core.data_dir)}, {"featured", featured_servers()}};
}

Result<json> add_server(const Servers& servers, model::Core& core, std::string_view name, std::string_view address) {
  TOLM_ASSIGN_OR_RETURN(const ServerAddress parsed, parse_server_address(address));
  const std::string canonical = canonical_address(parsed);
  const std::string shown = display_name(name, canonical);
  {
    const MutexLock lock(servers.list_changes);
    const StoredList stored = read_stored_list(core.layout().servers_file());
    if (std::any_of(stored.servers.begin(), stored.servers.end(),
                    [&](const json& entry) { return has_address(entry, canonical); }))
      return fail(kAlreadyListed);
    if (stored.servers.size() >= kMaxServers) return fail(kListFull);
    json list = stored.servers;
    list.push_back({{"added", format_rfc3339(servers.clock.now())}, {"address", canonical}, {"name", shown}});
    TOLM_TRY(store_list(servers, core, stored, list));
  }
  return list_servers(servers, core);
}

Result<json> remove_server(const Servers& servers, model::Core& core, std::string_view address) {
  {
    const MutexLock lock(servers.list_changes);
    const StoredList stored = read_stored_list(core.layout().servers_file());
    json list = json::array();
    for (const json& entry : stored.servers) {
      if (!has_address(entry, address)) list.push_back(entry);
    }
    TOLM_TRY(store_list(servers, core, stored, list));
  }
  return list_servers(servers, core);
}

}  // namespace tolm::servers
