// What the game-session tests run on: a Core with one game and a recording shell, an engine
// whose sessions either run on the test's display in real time or find no window and spend no
// time, and games started from an argument vector with both streams piped.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/game_session.h"
#include "model/core.h"
#include "model/library.h"
#include "platform/game_windows.h"
#include "platform/linux/posix_process_spawner.h"
#include "platform/linux/x11_game_windows.h"
#include "platform/sleeper.h"
#include "support/fake_clock.h"
#include "support/fake_credential_store.h"
#include "support/fake_sleeper.h"
#include "support/library_fixture.h"
#include "support/recording_shell.h"
#include "support/temp_dir.h"

namespace tolm::testing {

inline constexpr std::chrono::seconds kSessionDeadline{60};

// Runs its waits (recording them) and its window checks for real; everything else of the engine
// is a fake.
struct Desktop {
  FakeSleeper sleeper{FakeSleeper::Passes::kRealTime};
  platform::X11GameWindows windows;
};

// Spends no time and finds no window, recording the waits asked for.
struct NoDesktop {
  FakeSleeper sleeper;
  platform::NoGameWindows windows;
};

template <class Services>
class SessionFixture {
 public:
  SessionFixture() {
    std::filesystem::create_directories(folder() / "logs");
    EXPECT_TRUE(model::save_state(*core).ok());
  }
  SessionFixture(const SessionFixture&) = delete;
  SessionFixture& operator=(const SessionFixture&) = delete;
  // The session threads use the engine and Core until they report idle.
  ~SessionFixture() { EXPECT_TRUE(idle()) << "a session thread outlived the test"; }

  std::filesystem::path folder() const { return data.path() / "games" / kGameId; }
  std::filesystem::path log_path() const { return folder() / "logs" / "tolm-latest.log"; }
  std::string log() const { return read_file(log_path()); }

  std::unique_ptr<platform::Process> spawn(std::vector<std::string> argv) {
    platform::SpawnRequest request;
    request.argv = std::move(argv);
    request.working_folder = folder();
    request.pipe_stdout = true;
    request.pipe_stderr = true;
    Result<std::unique_ptr<platform::Process>> process = spawner.spawn(request);
    EXPECT_TRUE(process.ok()) << process.error();
    return process.ok() ? std::move(process).value() : nullptr;
  }

  // Hands a started process to the session as launch_game would: recorded in Core.running
  // first, its new log put in place before. Answers its pid.
  uint32_t hand_over(std::unique_ptr<platform::Process> process, diagnostics::KnownSecrets secrets = {},
                     std::filesystem::path argument_file = {}) {
    const auto pid = static_cast<uint32_t>(process->pid());
    core->running.with([&](auto& running) { running[kGameId] = model::GameSession{.pid = pid}; });
    Result<std::unique_ptr<platform::FileWriter>> file =
        engine::replace_game_log(*core->files, model::GameLayout(folder()));
    EXPECT_TRUE(file.ok()) << file.error();
    engine::start_game_session(engine, *core,
                               engine::LaunchedGame{.game_id = kGameId,
                                                    .folder = folder(),
                                                    .process = std::move(process),
                                                    .log = std::move(file).value(),
                                                    .secrets = std::move(secrets),
                                                    .argument_file = std::move(argument_file)});
    return pid;
  }

  uint32_t start(std::vector<std::string> argv, diagnostics::KnownSecrets secrets = {}) {
    return hand_over(spawn(std::move(argv)), std::move(secrets));
  }

  // A shell command run as the game: /bin/sh -c SCRIPT.
  uint32_t start_script(const std::string& script, diagnostics::KnownSecrets secrets = {}) {
    return start({"/bin/sh", "-c", script}, std::move(secrets));
  }

  bool idle() { return engine.sessions->wait_until_idle(kSessionDeadline); }

  bool wait_for_event(const std::string& name) {
    const auto deadline = std::chrono::steady_clock::now() + kSessionDeadline;
    while (shell->events_named(name).empty()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  std::vector<std::string> event_names() const {
    std::vector<std::string> names;
    for (const RecordedEvent& event : shell->events()) names.push_back(event.event);
    return names;
  }

  bool running() {
    return core->running.with([](const auto& running) { return running.count(kGameId) > 0; });
  }

  std::optional<model::Operation> operation() { return core->operation.copy(); }

  uint64_t playtime() {
    return core->state.with([](const model::Data& library) { return library.games.at(0).playtime; });
  }

  TempDataDir data;
  std::shared_ptr<RecordingShell> shell = std::make_shared<RecordingShell>();
  std::shared_ptr<model::Core> core = core_with_games(data.path(), {sample_game()}, shell);
  platform::PosixProcessSpawner spawner;
  FakeClock clock;
  FakeCredentialStore credentials;
  FakeSleeper http_waits;
  network::SharedClient http{http_waits};
  Services desktop;
  const catalog::Catalog catalog{http, clock, *core->files, data.path()};
  const skins::Skins skins{http, clock};
  // A machine of 8 GiB for the memory rules of the crash analysis.
  const crash::Crash crash{[] { return std::optional<uint64_t>(uint64_t{8} << 30); }};
  // Starts the engine's session threads; a test may put another starter in before a start.
  engine::SessionThreadStarter session_threads = engine::detached_session_threads();
  const engine::Engine engine{http,
                              clock,
                              credentials,
                              spawner,
                              desktop.windows,
                              desktop.sleeper,
                              catalog,
                              skins,
                              crash,
                              [this](std::function<void()> work) { session_threads(std::move(work)); }};
};

// "The game closed unexpectedly (exit code N). ..." for exit code `code`.
inline std::string unexpected_exit(int code) {
  return "The game closed unexpectedly (exit code " + std::to_string(code) +
         "). TOLM did not recognise this crash; view the log or create a report.";
}

inline bool have_display() {
  const char* display = std::getenv("DISPLAY");
  return display != nullptr && *display != '\0';
}

}  // namespace tolm::testing
