#include "model/records.h"

namespace tolm::model {
namespace {

using Ordered = nlohmann::ordered_json;

template <class T>
Ordered or_null(const std::optional<T>& value) {
  return value ? Ordered(*value) : Ordered(nullptr);
}

template <class T, class Write>
Ordered array_of(const std::vector<T>& items, Write write) {
  Ordered array = Ordered::array();
  for (const T& item : items) array.push_back(write(item));
  return array;
}

}  // namespace

Ordered write_data_json(const Data& data) {
  Ordered out = Ordered::object();
  out["schema"] = data.schema;
  out["games"] = array_of(data.games, write_game_json);
  out["accounts"] = array_of(data.accounts, write_account_json);
  out["selectedGame"] = or_null(data.selected_game);
  out["selectedAccount"] = or_null(data.selected_account);
  out["preferences"] = write_preferences_json(data.preferences);
  return out;
}

Ordered write_game_json(const Game& game) {
  Ordered out = Ordered::object();
  out["id"] = game.id;
  out["folder"] = or_null(game.folder);
  out["name"] = game.name;
  out["version"] = game.version;
  out["loader"] = or_null(game.loader);
  out["memory"] = game.memory;
  out["width"] = or_null(game.width);
  out["height"] = or_null(game.height);
  out["jvmArgs"] = game.jvm_args;
  out["installed"] = game.installed;
  out["verified"] = or_null(game.verified);
  out["created"] = game.created;
  out["lastPlayed"] = or_null(game.last_played);
  out["playtime"] = game.playtime;
  out["notes"] = game.notes;
  out["tags"] = game.tags;
  return out;
}

Ordered write_account_json(const Account& account) {
  Ordered out = Ordered::object();
  out["id"] = account.id;
  out["name"] = account.name;
  out["kind"] = account.kind;
  out["uuid"] = account.uuid;
  if (account.verified) out["verified"] = *account.verified;
  if (account.access) out["access"] = *account.access;
  if (!account.capes.empty()) out["capes"] = account.capes;
  return out;
}

Ordered write_preferences_json(const Preferences& preferences) {
  Ordered out = Ordered::object();
  out["snapshots"] = preferences.snapshots;
  out["setupDone"] = preferences.setup_done;
  out["reducedMotion"] = preferences.reduced_motion;
  return out;
}

nlohmann::json serialize_data(const Data& data) { return nlohmann::json(write_data_json(data)); }
nlohmann::json serialize_game_value(const Game& game) { return nlohmann::json(write_game_json(game)); }
nlohmann::json serialize_account_value(const Account& account) { return nlohmann::json(write_account_json(account)); }
nlohmann::json serialize_preferences_value(const Preferences& preferences) {
  return nlohmann::json(write_preferences_json(preferences));
}

}  // namespace tolm::model
