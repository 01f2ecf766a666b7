#include "game_folders/game_folders.h"

#include <optional>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "base/mutex.h"
#include "base/os_error.h"
#include "base/thread_annotations.h"
#include "base/utf8.h"
#include "model/library.h"
#include "storage/path_safety.h"

namespace tolm::game_folders {
namespace fs = std::filesystem;
namespace {

constexpr size_t kMaxNameCharacters = 70;
// A folder name's bytes, leaving room for the longest counter " (9999)" within Linux's 255.
constexpr size_t kMaxFolderBytes = 255 - 7;
constexpr size_t kMaxVersionBytes = 100;

bool is_replaced_ascii(unsigned char c) {
  switch (c) {
    case '<':
    case '>':
    case ':':
    case '"':
    case '/':
    case '\\':
    case '|':
    case '?':
    case '*':
      return true;
    default:
      return c < 32 || c == 127;
  }
}

// Sets the game's `folder` under the lock on the state; false when the game is gone.
bool set_folder(model::Core& core, std::string_view id, const std::optional<std::string>& folder) {
  return core.state.with([&](model::Data& data) {
    for (model::Game& game : data.games) {
      if (game.id == id) {
        game.folder = folder;
        return true;
      }
    }
    return false;
  });
}

bool is_numbered_variant(const std::string& folder, const std::string& wanted) {
  return folder.starts_with(wanted + " (");
}

}  // namespace

std::string sanitize_file_name(std::string_view text, size_t limit) {
  const std::string_view head = first_scalars(text, limit);
  std::string out;
  out.reserve(head.size());
  for (size_t i = 0; i < head.size(); ++i) {
    const auto c = static_cast<unsigned char>(head[i]);
    // U+0080 to U+009F are the two bytes C2 80 to C2 9F.
    if (c == 0xC2 && i + 1 < head.size() && static_cast<unsigned char>(head[i + 1]) <= 0x9F) {
      out += '-';
      ++i;
    } else if (is_replaced_ascii(c)) {
      out += '-';
    } else {
      out += head[i];
    }
  }
  return out;
}

std::string trim_spaces_and_dots(std::string_view text) {
  const size_t first = text.find_first_not_of(" .");
  if (first == std::string_view::npos) return "";
  return std::string(text.substr(first, text.find_last_not_of(" .") - first + 1));
}

std::string clean_folder_name(std::string_view text) {
  return trim_spaces_and_dots(sanitize_file_name(text, kMaxNameCharacters));
}

namespace {

// The text cut to at most `bytes` bytes between characters, then trimmed of spaces and dots at
// its end again, since the cut may expose some.
std::string cut_to_bytes(std::string text, size_t bytes) {
  if (text.size() <= bytes) return text;
  size_t cut = bytes;
  while (cut > 0 && is_utf8_continuation(static_cast<unsigned char>(text[cut]))) --cut;
  text.resize(cut);
  const size_t last = text.find_last_not_of(" .");
  text.resize(last == std::string::npos ? 0 : last + 1);
  return text;
}

}  // namespace

std::string game_folder_name(std::string_view name, std::string_view version) {
  // Linux allows 255 bytes in a name; 70 characters of a script written with three or four bytes
  // each would not fit with the version and a " (9999)" counter, so such names are cut shorter.
  const std::string cleaned_version = cut_to_bytes(clean_folder_name(version), kMaxVersionBytes);
  const std::string cleaned_name = cut_to_bytes(clean_folder_name(name), kMaxFolderBytes - cleaned_version.size() - 3);
  const std::string base =
      cleaned_name.ends_with(cleaned_version) ? cleaned_name : cleaned_name + " - " + cleaned_version;
  if (!base.empty() && storage::safe_relative_path(base).ok()) return base;
  // "Game - " alone would end in a space, which no folder name may.
  return cleaned_version.empty() ? "Game" : "Game - " + cleaned_version;
}

std::string folder_candidate(std::string_view wanted, size_t number) {
  std::string candidate(wanted);
  if (number > 1) candidate += " (" + std::to_string(number) + ")";
  return candidate;
}

Result<std::string> unique_game_folder(const storage::LinkGuard& links, const fs::path& data_dir, std::string_view name,
                                       std::string_view version) {
  const std::string wanted = game_folder_name(name, version);
  for (size_t i = 1; i <= kMaxFolderCandidates; ++i) {
    const std::string candidate = folder_candidate(wanted, i);
    const fs::path path = model::DataLayout(data_dir).game_folder(candidate);
    TOLM_TRY(storage::refuse_links(links, path));
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (ec || status.type() == fs::file_type::not_found) return candidate;
  }
  return fail(kTooManyFolders);
}

namespace {

// One game's folder moved to the name its name and version ask for, or created there when it was
// missing: what a rollback needs to put it back.
struct FolderMove {
  std::string id;
  std::optional<std::string> old_folder;
  std::string new_name;
  fs::path old_path;
  fs::path new_path;
  bool moved = false;  // false: the folder was missing and has been created
};

// Moves the folder of `game` (a copy the caller read under folder_renames) to its wanted name;
// none when its `folder` is already that name or a numbered variant of it. The record is not
// touched. rename_game_folder's messages but the save's.
Result<std::optional<FolderMove>> move_folder(model::Core& core, const model::Game& game)
    TOLM_REQUIRES(core.folder_renames) {
  const std::string wanted = game_folder_name(game.name, game.version);
  if (game.folder && (*game.folder == wanted || is_numbered_variant(*game.folder, wanted))) return std::nullopt;

  TOLM_ASSIGN_OR_RETURN(const fs::path old_path, model::game_folder_of(core, game));
  TOLM_ASSIGN_OR_RETURN(const std::string new_name,
                        unique_game_folder(core.links, core.data_dir, game.name, game.version));
  const fs::path new_path = core.layout().game_folder(new_name);
  TOLM_TRY(storage::refuse_links(core.links, old_path));
  TOLM_TRY(storage::refuse_links(core.links, new_path));

  std::error_code ec;
  const bool moved = fs::exists(old_path, ec);
  if (ec) return os_failure(ec);
  if (moved) {
    if (!core.files->rename(old_path, new_path).ok()) return fail(kRenameBlocked);
  } else {
    TOLM_TRY(core.files->create_folders(new_path));
  }
  return std::optional<FolderMove>(FolderMove{game.id, game.folder, new_name, old_path, new_path, moved});
}

// Puts a moved folder back; a created folder stays. False when the move back fails.
bool undo_move(model::Core& core, const FolderMove& move) {
  return !move.moved || core.files->rename(move.new_path, move.old_path).ok();
}

}  // namespace

Status rename_game_folder(model::Core& core, std::string_view id) {
  const MutexLock serial(core.folder_renames);
  TOLM_TRY(model::ensure_game_stopped(core, id));
  TOLM_ASSIGN_OR_RETURN(const model::Game game, model::find_game(core, id));
  TOLM_ASSIGN_OR_RETURN(const std::optional<FolderMove> move, move_folder(core, game));
  if (!move) return ok_status();

  if (!set_folder(core, id, move->new_name)) return fail(kGameMissing);
  const Status saved = model::save_state(core);
  if (saved.ok()) return saved;

  set_folder(core, id, game.folder);
  if (!undo_move(core, *move)) return fail(kRollbackFailed);
  return saved;
}

Status name_game_folders(model::Core& core) {
  const MutexLock serial(core.folder_renames);
  const std::vector<model::Game> games = core.state.with([](const model::Data& data) { return data.games; });
  std::vector<FolderMove> moves;
  for (const model::Game& game : games) {
    if (game.folder || !model::ensure_game_stopped(core, game.id).ok()) continue;
    Result<std::optional<FolderMove>> move = move_folder(core, game);
    // A folder that cannot follow its game's name keeps its id-named place.
    if (move.ok() && *move) moves.push_back(std::move(**move));
  }
  if (moves.empty()) return ok_status();

  // Every record by id, found through one index instead of a search per game.
  const auto set_folders = [&](bool to_new) {
    core.state.with([&](model::Data& data) {
      std::unordered_map<std::string_view, model::Game*> by_id;
      by_id.reserve(data.games.size());
      for (model::Game& game : data.games) by_id.emplace(game.id, &game);
      for (const FolderMove& move : moves) {
        const auto found = by_id.find(move.id);
        if (found != by_id.end()) found->second->folder = to_new ? move.new_name : move.old_folder;
      }
    });
  };
  set_folders(true);
  const Status saved = model::save_state(core);
  if (saved.ok()) return saved;

  set_folders(false);
  bool rolled_back = true;
  for (auto move = moves.rbegin(); move != moves.rend(); ++move) rolled_back = undo_move(core, *move) && rolled_back;
  return rolled_back ? saved : Status(fail(kRollbackFailed));
}

}  // namespace tolm::game_folders
