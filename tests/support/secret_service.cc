#include "support/secret_service.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>
#include <vector>

#include "support/piped_child.h"

extern char** environ;

namespace tolm::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPassword = "tolm-test-keyring";

// This process's environment with some variables replaced.
std::vector<std::string> environment_with(const std::map<std::string, std::string>& overrides) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    if (!overrides.contains(text.substr(0, text.find('=')))) env.push_back(text);
  }
  for (const auto& [name, value] : overrides) env.push_back(name + "=" + value);
  return env;
}

// Starts a program found on PATH with the given standard input (-1: this process's); its
// standard output is dropped, and so is its error output when `quiet`.
pid_t spawn(std::vector<std::string> argv, std::vector<std::string> env, int stdin_fd, bool quiet = false) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdin_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stdin_fd, STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  if (quiet) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args = exec_pointers(argv);
  std::vector<char*> vars = exec_pointers(env);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), vars.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int wait_exit(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  wait_exit(pid);
}

// Polls until the check holds, for at most ten seconds.
template <class Check>
bool eventually(Check check) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (check()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

}  // namespace

PrivateSecretService::PrivateSecretService(Keyring keyring) {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS")) previous_address_ = address;
  const fs::path socket = dir_ / "bus";
  const fs::path config = dir_ / "bus.conf";
  write_file(config,
             "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
             "<busconfig>\n  <type>session</type>\n  <listen>unix:path=" +
                 socket.string() +
                 "</listen>\n  <auth>EXTERNAL</auth>\n  <policy context=\"default\">\n"
                 "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n    <allow eavesdrop=\"true\"/>\n"
                 "    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n");
  bus_ =
      spawn({"dbus-daemon", "--config-file=" + config.string(), "--nofork", "--nopidfile"}, environment_with({}), -1);
  if (bus_ < 0 || !eventually([&] { return fs::exists(socket); })) {
    ADD_FAILURE() << "the private session bus did not start";
    return;
  }
  const std::string address = "unix:path=" + socket.string();
  setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  if (keyring == Keyring::kNone) {
    ready_ = true;
    return;
  }

  const fs::path home = dir_ / "home";
  const fs::path runtime = dir_ / "run";
  fs::create_directories(home);
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
  const std::vector<std::string> env = environment_with({
      {"DBUS_SESSION_BUS_ADDRESS", address},
      {"HOME", home.string()},
      {"XDG_DATA_HOME", (home / "data").string()},
      {"XDG_CONFIG_HOME", (home / "config").string()},
      {"XDG_CACHE_HOME", (home / "cache").string()},
      {"XDG_RUNTIME_DIR", runtime.string()},
  });
  // --unlock reads the password from standard input and creates the login collection with it,
  // which becomes the default collection; an empty password would need a prompt instead.
  int password[2];
  if (pipe2(password, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "no pipe for the keyring password";
    return;
  }
  keyring_ = spawn({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"}, env, password[0]);
  close(password[0]);
  const ssize_t written = write(password[1], kPassword.data(), kPassword.size());
  close(password[1]);
  const auto answers = [&] {
    const pid_t ping = spawn({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.secrets",
                              "/org/freedesktop/secrets", "org.freedesktop.DBus.Peer.Ping"},
                             env, -1, true);
    return ping > 0 && wait_exit(ping) == 0;
  };
  if (keyring_ < 0 || written != static_cast<ssize_t>(kPassword.size()) || !eventually(answers)) {
    ADD_FAILURE() << "gnome-keyring-daemon did not come up on the private bus";
    return;
  }
  ready_ = true;
}

PrivateSecretService::~PrivateSecretService() {
  stop(keyring_);
  stop(bus_);
  if (previous_address_) {
    setenv("DBUS_SESSION_BUS_ADDRESS", previous_address_->c_str(), 1);
  } else {
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
}

}  // namespace tolm::testing
