// The library's records: the games, the player accounts and the native-side preferences, and
// their two JSON forms. The file form (state.json, the update's recovery copy) keeps each record's
// members in declared order; the page form has the same members and values, its keys in byte
// order. Every member of Data, Game and Preferences is written (null for none); an Account leaves
// out an absent `verified` or `access` and an empty `capes`. A record is a plain value: a copy shares nothing with the
// library, so code outside the lock on the state works on copies.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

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

// The page form of the library appended as compact JSON text, as the JSON library's compact dump
// writes it (text that is not UTF-8 with U+FFFD for the bad bytes), without building a value
// first: the snapshot sends it after every change.
void append_data_page_text(std::string& out, const Data& data);

// The page form of one game as compact JSON text, written the same way.
std::string game_page_text(const Game& game);

// The file form of the library appended as the files' pretty text, as the JSON library's pretty
// dump writes it. Fails with that library's own text for the first text that is not UTF-8 (as
// JsonTextWriter::utf8_outcome words it): such text has no file form and what was appended is not
// to be written.
Status append_data_file_text(std::string& out, const Data& data);

}  // namespace tolm::model
