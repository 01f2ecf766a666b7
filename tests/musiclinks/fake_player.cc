// tolm_fake_player: another program's media player on a test's private session bus.
//   tolm_fake_player --bus ADDRESS [player arguments (fake_player_service.h)]
// Prints "ready" on standard output once it owns its name, then serves until the bus goes away.
#include <gio/gio.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "fake_player_service.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  std::string address;
  for (size_t i = 0; i + 1 < arguments.size(); ++i) {
    if (arguments[i] == "--bus") address = arguments[i + 1];
  }
  GError* error = nullptr;
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (connection == nullptr) {
    std::cerr << "connect: " << error->message << "\n";
    return 1;
  }
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_signal_connect_swapped(connection, "closed", G_CALLBACK(g_main_loop_quit), loop);
  {
    tolm::testing::FakePlayer player(connection, tolm::testing::PlayerSetup::from_arguments(arguments));
    if (!player.publish()) return 1;
    std::cout << "ready" << std::endl;
    g_main_loop_run(loop);
  }
  g_main_loop_unref(loop);
  g_object_unref(connection);
  return 0;
}
