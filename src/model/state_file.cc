#include "model/state_file.h"

#include <system_error>

#include "base/os_error.h"
#include "model/strict_json.h"
#include "model/whole_file.h"
#include "storage/atomic_file.h"
#include "storage/path_safety.h"

namespace tolm::model {
namespace fs = std::filesystem;

// The record readers, found by the field and list readers through the records' namespace.
Status read_value(const JsonDocument& doc, const JsonNode& node, Preferences& out) {
  return read_object(
      doc, node, "a Preferences object",
      {field("snapshots", out.snapshots, Presence::kRequired), field("setupDone", out.setup_done, Presence::kRequired),
       field("reducedMotion", out.reduced_motion)});
}

Status read_value(const JsonDocument& doc, const JsonNode& node, Account& out) {
  return read_object(doc, node, "an Account object",
                     {field("id", out.id, Presence::kRequired), field("name", out.name, Presence::kRequired),
                      field("kind", out.kind, Presence::kRequired), field("uuid", out.uuid, Presence::kRequired),
                      field("verified", out.verified), field("access", out.access), field("capes", out.capes)});
}

Status read_value(const JsonDocument& doc, const JsonNode& node, Game& out) {
  return read_object(doc, node, "a Game object",
                     {field("id", out.id, Presence::kRequired), field("folder", out.folder),
                      field("name", out.name, Presence::kRequired), field("version", out.version, Presence::kRequired),
                      field("loader", out.loader), field("memory", out.memory, Presence::kRequired),
                      field("width", out.width), field("height", out.height), field("jvmArgs", out.jvm_args),
                      field("installed", out.installed, Presence::kRequired), field("verified", out.verified),
                      field("created", out.created, Presence::kRequired), field("lastPlayed", out.last_played),
                      field("playtime", out.playtime), field("notes", out.notes), field("tags", out.tags)});
}

Status read_value(const JsonDocument& doc, const JsonNode& node, Data& out) {
  return read_object(
      doc, node, "a Data object",
      {field("schema", out.schema, Presence::kRequired), field("games", out.games, Presence::kRequired),
       field("accounts", out.accounts, Presence::kRequired), field("selectedGame", out.selected_game),
       field("selectedAccount", out.selected_account), field("preferences", out.preferences, Presence::kRequired)});
}

Result<Data> deserialize_data(std::string_view bytes) {
  TOLM_ASSIGN_OR_RETURN(const JsonDocument doc, JsonDocument::parse(bytes));
  Data data;
  TOLM_TRY(read_value(doc, doc.root(), data));
  return data;
}

Status save_state_json(platform::FileSystem& files, const storage::LinkGuard& links, const fs::path& target,
                       const Data& data) {
  std::string text;
  text.reserve(1024 + data.games.size() * 640);
  // A text that is not UTF-8 fails here with the JSON writer's own message, and nothing is written.
  TOLM_TRY(append_data_file_text(text, data));
  return storage::write_file_atomic(files, links, target, text);
}

Result<Data> load_state(const fs::path& data_dir) {
  const fs::path path = DataLayout(data_dir).state_file();
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  if (status.type() == fs::file_type::not_found) return Data{};
  if (ec) return os_failure(ec);
  // Every save refuses a linked state.json, so reading through one would show changes that are
  // then lost; the start stops here instead, naming the file.
  if (status.type() == fs::file_type::symlink) return fail(path.string() + ": " + storage::kLinksRefused);
  TOLM_ASSIGN_OR_RETURN(const std::string bytes, read_whole_file(path));
  TOLM_ASSIGN_OR_RETURN(Data data, deserialize_data(bytes));
  if (data.schema != 1) return fail(kNewerSchema);
  return data;
}

}  // namespace tolm::model
