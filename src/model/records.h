// The library's records: the games, the player accounts and the native-side preferences, and
// their two JSON forms. The file form (state.json, the update's recovery copy) keeps each record's
// members in declared order; the page form is a general JSON value with the same members and
// values, its keys in byte order. A record is a plain value: a copy shares nothing with the
// library, so code outside the lock on the state works on copies.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace tolm::model {

// One game instance. Limits on the texts and numbers are the editing operations' to enforce.
struct Game {
  std::string id;                     // UUID text
  std::optional<std::string> folder;  // its folder's name under games/; none: named by id
  std::string name;
  std::string version;  // the Minecraft version id
  // none: vanilla; "quilt:<v>": Quilt; "fabric:<v>" or any other text "<v>": Fabric.
  std::optional<std::string> loader;
  uint32_t memory = 0;  // MB
  std::optional<uint32_t> width;
  std::optional<uint32_t> height;
  std::vector<std::string> jvm_args;
  bool installed = false;
  std::optional<std::string> verified;  // RFC 3339
  std::string created;                  // RFC 3339
  std::optional<std::string> last_played;
  uint64_t playtime = 0;  // seconds
  std::string notes;
  std::vector<std::string> tags;

  bool operator==(const Game&) const = default;
};

// One player account; its tokens are never part of it.
struct Account {
  std::string id;
  std::string name;
  std::string kind;  // "microsoft" or "offline"
  std::string uuid;
  std::optional<std::string> verified;
  std::optional<std::string> access;
  std::vector<std::string> capes;

  bool operator==(const Account&) const = default;
};

struct Preferences {
  bool snapshots = false;
  bool setup_done = false;
  bool reduced_motion = false;

  bool operator==(const Preferences&) const = default;
};

// The library. A default Data is the empty library (schema 1).
struct Data {
  uint32_t schema = 1;
  std::vector<Game> games;
  std::vector<Account> accounts;
  std::optional<std::string> selected_game;
  std::optional<std::string> selected_account;
  Preferences preferences;

  bool operator==(const Data&) const = default;
};

// File forms, members in declared order. Every member of Data, Game and Preferences is written
// (null for none); an Account leaves out an absent `verified` or `access` and an empty `capes`.
nlohmann::ordered_json write_data_json(const Data& data);
nlohmann::ordered_json write_game_json(const Game& game);
nlohmann::ordered_json write_account_json(const Account& account);
nlohmann::ordered_json write_preferences_json(const Preferences& preferences);

// Page forms: the members of the file forms, keys in byte order.
nlohmann::json serialize_data(const Data& data);
nlohmann::json serialize_game_value(const Game& game);
nlohmann::json serialize_account_value(const Account& account);
nlohmann::json serialize_preferences_value(const Preferences& preferences);

// The page form of the library appended as compact JSON text, byte for byte what
// serialize_data(data).dump() gives (text that is not UTF-8 with U+FFFD for the bad bytes), but
// without building the value first: the snapshot sends it after every change.
void append_data_page_text(std::string& out, const Data& data);

// The file form of the library appended as the files' pretty text, byte for byte what
// storage::pretty_json_text(write_data_json(data)) gives. False when a text was not UTF-8: the
// text then has no file form and is not to be written.
bool append_data_file_text(std::string& out, const Data& data);

}  // namespace tolm::model
