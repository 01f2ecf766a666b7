// What the dispatcher's tests share: a data directory where the program would resolve it (so the
// migration gate passes until a test moves it), a Core with a shell that notes whether the
// runner was busy at every event, and a context with a fixed machine, the services built from
// fakes and job threads that run inline, so a started job has ended when its starter answers.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "accounts/build_configuration.h"
#include "base/json_text.h"
#include "commands/context.h"
#include "commands/dispatcher.h"
#include "model/core.h"
#include "model/library.h"
#include "support/library_fixture.h"
#include "support/recording_shell.h"
#include "support/temp_dir.h"
#include "support/test_services.h"

namespace tolm::commands {

// Records, besides what RecordingShell records, the busy flag at the moment of each event.
class BusyProbeShell : public testing::RecordingShell {
 public:
  void watch(const model::Core* core) { core_ = core; }

  void emit(const std::string& event, const nlohmann::ordered_json& payload) override {
    {
      std::lock_guard lock(mutex_);
      busy_at_.emplace_back(event, core_ != nullptr && core_->busy.load());
    }
    RecordingShell::emit(event, payload);
  }

  // (event, busy) in emission order.
  std::vector<std::pair<std::string, bool>> busy_at() const {
    std::lock_guard lock(mutex_);
    return busy_at_;
  }

 private:
  const model::Core* core_ = nullptr;
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, bool>> busy_at_;
};

inline constexpr uint64_t kSixteenGiB = 16ULL << 30;
inline constexpr uint64_t kFreeBytes = 123'456'789;

// Jobs run on the starter's thread, before it answers.
inline void run_inline(std::function<void()> work) { work(); }

inline DispatchContext test_context(const std::filesystem::path& xdg_data_home,
                                    std::shared_ptr<const Services> services) {
  return DispatchContext{
      .folders = model::FolderVariables{std::nullopt, xdg_data_home.string(), std::nullopt},
      .total_memory = [] { return std::optional<uint64_t>(kSixteenGiB); },
      .free_space = [](const std::filesystem::path&) { return kFreeBytes; },
      .build_config = accounts::build_config,
      .launch_thread = run_inline,
      .services = std::move(services),
  };
}

class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override { make_core({testing::sample_game()}); }

  // The data directory is the local data folder itself, holding a state.json.
  void make_core(std::vector<model::Game> games, bool with_shell = true) {
    shell = std::make_shared<BusyProbeShell>();
    core = testing::core_with_games(data_dir(), std::move(games), with_shell ? shell : nullptr);
    shell->watch(core.get());
    ASSERT_TRUE(model::save_state(*core).ok());
  }

  std::filesystem::path data_dir() const { return root / model::kApplicationId; }

  // Through a dispatcher made now, so that changes to `context` count. An answer of written text
  // (the snapshot) comes back parsed, as the page reads it.
  Result<nlohmann::json> dispatch(std::string_view op, const nlohmann::json& args = nlohmann::json::object()) {
    const Result<ReplyValue> reply = Dispatcher(context).handle_dispatch(core, op, args);
    if (!reply.ok()) return reply.failure();
    return reply->readable();
  }

  // The failure text, or "(ok)".
  std::string error_of(std::string_view op, const nlohmann::json& args = nlohmann::json::object()) {
    const Result<nlohmann::json> reply = dispatch(op, args);
    return reply.ok() ? "(ok)" : reply.error();
  }

  testing::TempDataDir root;
  std::shared_ptr<testing::TestServices> fakes = testing::TestServices::make(data_dir());
  DispatchContext context = test_context(root.path(), testing::TestServices::services(fakes));
  std::shared_ptr<BusyProbeShell> shell;
  std::shared_ptr<model::Core> core;
};

}  // namespace tolm::commands
