#include "model/records.h"

namespace tolm::model {
namespace {

// One writer per record serves both forms: an ordered_json keeps the members in the order they
// are set here (the file form), a json keeps them in byte order (the page form). So the two forms
// can never disagree on a member, and the page form is built in one pass, without a file form to
// convert.
template <class Json, class T>
Json or_null(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

template <class Json, class T, class Write>
Json array_of(const std::vector<T>& items, Write write) {
  Json array = Json::array();
  array.template get_ref<typename Json::array_t&>().reserve(items.size());
  for (const T& item : items) array.push_back(write(item));
  return array;
}

template <class Json>
Json game_form(const Game& game) {
  Json out = Json::object();
  out["id"] = game.id;
  out["folder"] = or_null<Json>(game.folder);
  out["name"] = game.name;
  out["version"] = game.version;
  out["loader"] = or_null<Json>(game.loader);
  out["memory"] = game.memory;
  out["width"] = or_null<Json>(game.width);
  out["height"] = or_null<Json>(game.height);
  out["jvmArgs"] = game.jvm_args;
  out["installed"] = game.installed;
  out["verified"] = or_null<Json>(game.verified);
  out["created"] = game.created;
  out["lastPlayed"] = or_null<Json>(game.last_played);
  out["playtime"] = game.playtime;
  out["notes"] = game.notes;
  out["tags"] = game.tags;
  return out;
}

template <class Json>
Json account_form(const Account& account) {
  Json out = Json::object();
  out["id"] = account.id;
  out["name"] = account.name;
  out["kind"] = account.kind;
  out["uuid"] = account.uuid;
  if (account.verified) out["verified"] = *account.verified;
  if (account.access) out["access"] = *account.access;
  if (!account.capes.empty()) out["capes"] = account.capes;
  return out;
}

template <class Json>
Json preferences_form(const Preferences& preferences) {
  Json out = Json::object();
  out["snapshots"] = preferences.snapshots;
  out["setupDone"] = preferences.setup_done;
  out["reducedMotion"] = preferences.reduced_motion;
  return out;
}

template <class Json>
Json data_form(const Data& data) {
  Json out = Json::object();
  out["schema"] = data.schema;
  out["games"] = array_of<Json>(data.games, game_form<Json>);
  out["accounts"] = array_of<Json>(data.accounts, account_form<Json>);
  out["selectedGame"] = or_null<Json>(data.selected_game);
  out["selectedAccount"] = or_null<Json>(data.selected_account);
  out["preferences"] = preferences_form<Json>(data.preferences);
  return out;
}

using Ordered = nlohmann::ordered_json;
using Page = nlohmann::json;

}  // namespace

Ordered write_data_json(const Data& data) { return data_form<Ordered>(data); }
Ordered write_game_json(const Game& game) { return game_form<Ordered>(game); }
Ordered write_account_json(const Account& account) { return account_form<Ordered>(account); }
Ordered write_preferences_json(const Preferences& preferences) { return preferences_form<Ordered>(preferences); }

Page serialize_data(const Data& data) { return data_form<Page>(data); }
Page serialize_game_value(const Game& game) { return game_form<Page>(game); }
Page serialize_account_value(const Account& account) { return account_form<Page>(account); }
Page serialize_preferences_value(const Preferences& preferences) { return preferences_form<Page>(preferences); }

}  // namespace tolm::model
