// A program that starts as the launcher's shell does, for the test of what the programs it starts
// inherit: it sets the web engine's settings, writes the engine variables of its own environment
// (those beginning "JSC_" or "WEBKIT_") as "self NAME=VALUE" lines, starts /usr/bin/env as the
// launcher starts the game (this environment without the Java option variables) and writes the
// same variables of its output as "game NAME=VALUE" lines, then opens the link argv[1] with the
// default handler of its XDG folders. Exits 0 when the game ended with 0 and the link was opened.
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/linux/desktop_open.h"
#include "platform/linux/engine_environment.h"
#include "platform/linux/posix_process_spawner.h"

extern char** environ;

namespace {

bool is_engine_variable(std::string_view entry) { return entry.starts_with("JSC_") || entry.starts_with("WEBKIT_"); }

// The game's output, and whether it ended with 0.
bool run_game(std::string& output) {
  tolm::platform::SpawnRequest request;
  request.argv = {"/usr/bin/env"};
  request.removed_variables = {"JAVA_TOOL_OPTIONS", "_JAVA_OPTIONS", "JDK_JAVA_OPTIONS"};
  request.pipe_stdout = true;
  tolm::platform::PosixProcessSpawner spawner;
  auto game = spawner.spawn(request);
  if (!game.ok()) return false;
  char buffer[4096];
  for (;;) {
    const tolm::Result<size_t> got = (*game)->read(tolm::platform::OutputStream::kStdout, buffer, sizeof buffer);
    if (!got.ok()) return false;
    if (*got == 0) break;
    output.append(buffer, *got);
  }
  const tolm::Result<int> code = (*game)->wait();
  return code.ok() && *code == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  tolm::platform::set_engine_environment();
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (is_engine_variable(*entry)) std::printf("self %s\n", *entry);
  }
  std::string output;
  const bool game_ran = run_game(output);
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    if (is_engine_variable(line)) std::printf("game %s\n", line.c_str());
  }
  const tolm::Status opened = tolm::platform::desktop::open_uri_with_default(argv[1]);
  if (!opened.ok()) std::fprintf(stderr, "%s\n", opened.error().c_str());
  return game_ran && opened.ok() ? 0 : 1;
}
