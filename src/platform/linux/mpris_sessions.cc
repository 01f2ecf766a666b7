#include "platform/linux/mpris_sessions.h"

#include <gio/gio.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string_view>

#include "base/platform_texts.h"
#include "base/utf8.h"

namespace tolm::platform {
namespace {

constexpr std::string_view kPlayerPrefix = "org.mpris.MediaPlayer2.";
constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";
constexpr const char* kRootInterface = "org.mpris.MediaPlayer2";
constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";
constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";
constexpr const char* kBusName = "org.freedesktop.DBus";
constexpr const char* kBusPath = "/org/freedesktop/DBus";
constexpr int kCallTimeoutMs = 2000;
// Parents followed up from a player's process before giving up on finding this one.
constexpr int kMaxAncestors = 64;

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using Connection = std::unique_ptr<GDBusConnection, ObjectUnref>;

struct VariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
using Variant = std::unique_ptr<GVariant, VariantUnref>;

// The message of a D-Bus error without GDBus's remote-error prefix.
Failure take_error(GError* error) {
  g_dbus_error_strip_remote_error(error);
  std::string text = error->message;
  g_error_free(error);
  return fail(std::move(text));
}

// A private connection to the session bus, or the unavailable text when there is none.
Result<Connection> connect_session_bus() {
  const Failure unavailable = fail(platform_texts::text(platform_texts::kMediaControlsUnavailable));
  GError* error = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (address == nullptr) {
    g_error_free(error);
    return unavailable;
  }
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  g_free(address);
  if (connection == nullptr) {
    g_error_free(error);
    return unavailable;
  }
  return Connection(connection);
}

// One method call answered within the time limit, its reply of `reply_type`.
Result<Variant> call(GDBusConnection* bus, const char* destination, const char* path, const char* interface,
                     const char* method, GVariant* arguments, const char* reply_type) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus, destination, path, interface, method, arguments,
                                                reply_type == nullptr ? nullptr : G_VARIANT_TYPE(reply_type),
                                                G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, &error);
  if (reply == nullptr) return take_error(error);
  return Variant(reply);
}

// A text property of the player, or none when it cannot be read or is no text.
std::optional<std::string> text_property(GDBusConnection* bus, const std::string& name, const char* interface,
                                         const char* property) {
  const Result<Variant> reply = call(bus, name.c_str(), kObjectPath, kPropertiesInterface, "Get",
                                     g_variant_new("(ss)", interface, property), "(v)");
  if (!reply.ok()) return std::nullopt;
  GVariant* boxed = nullptr;
  g_variant_get(reply->get(), "(v)", &boxed);
  const Variant value(boxed);
  if (!g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING)) return std::nullopt;
  return std::string(g_variant_get_string(value.get(), nullptr));
}

// The parent of process `pid`, from /proc; none when it cannot be read.
std::optional<pid_t> parent_of(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return std::nullopt;
  // "pid (command) state ppid ...": the command may hold spaces and parentheses, so the fields
  // are counted from the last ")".
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  char state = 0;
  long parent = 0;
  if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &parent) != 2) return std::nullopt;
  return static_cast<pid_t>(parent);
}

bool is_this_process_or_below(pid_t pid) {
  const pid_t self = ::getpid();
  for (int i = 0; i < kMaxAncestors && pid > 1; ++i) {
    if (pid == self) return true;
    const std::optional<pid_t> parent = parent_of(pid);
    if (!parent) return false;
    pid = *parent;
  }
  return false;
}

// Whether the owner of bus name `name` is this process or one below it.
bool owned_here(GDBusConnection* bus, const std::string& name) {
  const Result<Variant> reply =
      call(bus, kBusName, kBusPath, kBusName, "GetConnectionUnixProcessID", g_variant_new("(s)", name.c_str()), "(u)");
  if (!reply.ok()) return false;
  guint32 pid = 0;
  g_variant_get(reply->get(), "(u)", &pid);
  return is_this_process_or_below(static_cast<pid_t>(pid));
}

// The name's suffix after the MPRIS prefix, cut before any ".instance" (browsers add one per
// process).
std::string name_suffix(const std::string& name) {
  std::string suffix = name.substr(kPlayerPrefix.size());
  const size_t instance = suffix.find(".instance");
  if (instance != std::string::npos) suffix.resize(instance);
  return suffix;
}

MediaPlayer read_player(GDBusConnection* bus, const std::string& name) {
  MediaPlayer player;
  player.name = name;
  player.app = text_property(bus, name, kRootInterface, "DesktopEntry").value_or(name_suffix(name));
  player.status = text_property(bus, name, kPlayerInterface, "PlaybackStatus").value_or("");
  player.own = ascii_lower(player.app).find("tolm") != std::string::npos || owned_here(bus, name);
  return player;
}

std::string text_of(GVariant* value) {
  if (value == nullptr || !g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) return "";
  return g_variant_get_string(value, nullptr);
}

// xesam:artist is a list of texts; a player that sends one text is read as well.
std::string artists_of(GVariant* value) {
  if (value == nullptr) return "";
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) return text_of(value);
  if (!g_variant_is_of_type(value, G_VARIANT_TYPE_STRING_ARRAY)) return "";
  std::string joined;
  const gsize count = g_variant_n_children(value);
  for (gsize i = 0; i < count; ++i) {
    const Variant item(g_variant_get_child_value(value, i));
    if (i > 0) joined += ", ";
    joined += g_variant_get_string(item.get(), nullptr);
  }
  return joined;
}

// The member `key` of a dictionary of type a{sv}, or null; the caller owns what it gets.
Variant lookup(GVariant* dictionary, const char* key) {
  if (dictionary == nullptr || !g_variant_is_of_type(dictionary, G_VARIANT_TYPE_VARDICT)) return nullptr;
  return Variant(g_variant_lookup_value(dictionary, key, nullptr));
}

bool flag_of(GVariant* properties, const char* key) {
  const Variant value = lookup(properties, key);
  if (!value || !g_variant_is_of_type(value.get(), G_VARIANT_TYPE_BOOLEAN)) return true;
  return g_variant_get_boolean(value.get()) != FALSE;
}

const char* method_of(MediaCommand command) {
  switch (command) {
    case MediaCommand::kNext:
      return "Next";
    case MediaCommand::kPrevious:
      return "Previous";
    case MediaCommand::kPlayPause:
      return "PlayPause";
  }
  return "PlayPause";
}

}  // namespace

Result<std::vector<MediaPlayer>> MprisSessions::players() const {
  TOLM_ASSIGN_OR_RETURN(const Connection bus, connect_session_bus());
  TOLM_ASSIGN_OR_RETURN(const Variant reply,
                        call(bus.get(), kBusName, kBusPath, kBusName, "ListNames", nullptr, "(as)"));
  std::vector<std::string> names;
  const Variant list(g_variant_get_child_value(reply.get(), 0));
  const gsize count = g_variant_n_children(list.get());
  for (gsize i = 0; i < count; ++i) {
    const Variant item(g_variant_get_child_value(list.get(), i));
    const std::string name = g_variant_get_string(item.get(), nullptr);
    if (name.size() > kPlayerPrefix.size() && name.starts_with(kPlayerPrefix)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  std::vector<MediaPlayer> players;
  players.reserve(names.size());
  for (const std::string& name : names) players.push_back(read_player(bus.get(), name));
  return players;
}

Result<MediaPlayerState> MprisSessions::state(const std::string& name) const {
  TOLM_ASSIGN_OR_RETURN(const Connection bus, connect_session_bus());
  TOLM_ASSIGN_OR_RETURN(const Variant reply, call(bus.get(), name.c_str(), kObjectPath, kPropertiesInterface, "GetAll",
                                                  g_variant_new("(s)", kPlayerInterface), "(a{sv})"));
  const Variant properties(g_variant_get_child_value(reply.get(), 0));
  MediaPlayerState state;
  state.status = text_of(lookup(properties.get(), "PlaybackStatus").get());
  const Variant metadata = lookup(properties.get(), "Metadata");
  state.title = text_of(lookup(metadata.get(), "xesam:title").get());
  state.artist = artists_of(lookup(metadata.get(), "xesam:artist").get());
  state.album = text_of(lookup(metadata.get(), "xesam:album").get());
  state.art_url = text_of(lookup(metadata.get(), "mpris:artUrl").get());
  state.can_next = flag_of(properties.get(), "CanGoNext");
  state.can_previous = flag_of(properties.get(), "CanGoPrevious");
  state.can_play_pause = flag_of(properties.get(), "CanPause");
  return state;
}

Status MprisSessions::send(const std::string& name, MediaCommand command) const {
  TOLM_ASSIGN_OR_RETURN(const Connection bus, connect_session_bus());
  TOLM_TRY(call(bus.get(), name.c_str(), kObjectPath, kPlayerInterface, method_of(command), nullptr, "()"));
  return ok_status();
}

}  // namespace tolm::platform
