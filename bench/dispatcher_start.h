// The harness's start for benchmarks that time ops in process: setup_core, then the program's
// services and the dispatcher around Core, with saved sign-ins kept in memory.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "commands/dispatcher.h"
#include "lib/program_services.h"
#include "lib/setup_core.h"
#include "model/data_dir.h"
#include "platform/linux/linux_file_system.h"
#include "platform/linux/system_clock.h"
#include "support/fake_credential_store.h"

namespace tolm::bench {

struct Started {
  std::shared_ptr<model::Core> core;
  std::unique_ptr<commands::Dispatcher> dispatcher;
};

// Ends the benchmark with status 2 when the start fails. `shell` may be null (no desktop).
inline Started start_dispatcher(const model::FolderVariables& folders,
                                std::shared_ptr<platform::Shell> shell = nullptr) {
  Result<lib::StartedCore> started =
      lib::setup_core(folders, std::move(shell), std::make_shared<platform::LinuxFileSystem>());
  if (!started.ok()) {
    std::fprintf(stderr, "start-up failed: %s\n", started.error().c_str());
    std::exit(2);
  }
  auto services = std::make_shared<const lib::ProgramServices>(
      started->core->data_dir, folders, std::make_shared<testing::FakeCredentialStore>(),
      std::make_shared<platform::SystemClock>(), started->core->files);
  return Started{started->core, std::make_unique<commands::Dispatcher>(
                                    commands::program_context(folders, lib::dispatch_services(services)))};
}

}  // namespace tolm::bench
