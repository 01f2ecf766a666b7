// The swap under a kill: an installation in a child process is ended at random moments (by
// SIGKILL, mid-download and later) and just before each of its file-system calls (around every
// rename). After each, the executable is the old or the new file, whole and executable, never
// missing, and once the next start has settled what the killed run left, the new file has its
// signature beside it and the old one none.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/linux_file_system.h"
#include "support/piped_child.h"
#include "support/temp_dir.h"
#include "update_fixture.h"
#include "updates/self_update.h"

namespace tolm::updates {
namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Generous for a loaded machine: only a hung child comes near it.
constexpr auto kDeadline = std::chrono::seconds(60);

// The installing child, its standard output read line by line.
class Child {
 public:
  // `temporary`: the child's temporary folder, which a child that is ended cannot remove itself.
  Child(const fs::path& target, uint64_t exit_at, const fs::path& temporary) {
    const tolm::testing::PipedChild child =
        tolm::testing::start_piped_child({TOLM_UPDATE_KILL_CHILD, target.string(), std::to_string(exit_at)},
                                         {.set_variables = {{"TMPDIR", temporary.string()}}, .removed_variables = {}});
    pid_ = child.pid;
    out_ = child.output;
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    kill();
    if (out_ >= 0) ::close(out_);
  }

  // The next line, or "" when the output ended or the deadline passed.
  std::string read_line() {
    const auto deadline = Clock::now() + kDeadline;
    std::string line;
    while (Clock::now() < deadline) {
      pollfd fd{out_, POLLIN, 0};
      if (::poll(&fd, 1, 1000) <= 0) continue;
      char byte = 0;
      if (::read(out_, &byte, 1) != 1) return "";
      if (byte == '\n') return line;
      line += byte;
    }
    ADD_FAILURE() << "the child wrote nothing for " << kDeadline.count() << " s";
    return "";
  }

  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    wait();
  }
  // The exit status, -1 when it did not exit by itself.
  int wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

class KillTest : public ::testing::Test {
 protected:
  KillTest() { reset(); }

  void reset() {
    for (const auto& entry : fs::directory_iterator(dir.path())) fs::remove(entry.path());
    tolm::testing::write_file(target, testing::kOldProgram);
    fs::permissions(target, fs::perms(0755));
  }

  // The executable whole and executable, the old or the new file; after the next start's
  // settling nothing but it, the recovery copy and the signature is left, and the signature is
  // there exactly when the executable is the new file, and verifies it.
  void expect_whole(const std::string& label, const PublicKey& key) {
    ASSERT_TRUE(fs::is_regular_file(target)) << label << ": the executable is missing";
    const std::string bytes = tolm::testing::read_file(target);
    const bool replaced = bytes == release;
    EXPECT_TRUE(replaced || bytes == testing::kOldProgram) << label << ": " << bytes.size() << " bytes";
    EXPECT_EQ(fs::status(target).permissions() & fs::perms(0111), fs::perms(0111)) << label;
    settle_update_leftovers(files, target, &key);
    for (const auto& entry : fs::directory_iterator(target.parent_path())) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "tolm" || name == "tolm.previous" || name == "tolm.minisig") << label << ": " << name;
    }
    ASSERT_EQ(fs::exists(signature_path(target)), replaced) << label;
    if (!replaced) return;
    const Result<SignatureFile> signature = read_signature(tolm::testing::read_file(signature_path(target)));
    ASSERT_TRUE(signature.ok()) << label;
    EXPECT_EQ(*check_file_signature(key, *signature, target), SignatureCheck::kValid) << label;
  }

  tolm::testing::TempDir dir;
  // Holds what the children leave in their temporary folders (their loopback services' files).
  tolm::testing::TempDir children;
  const fs::path target = dir.path() / "tolm";
  const std::string release = testing::kill_test_release();
  platform::LinuxFileSystem files;
};

TEST_F(KillTest, AKilledInstallationLeavesTheOldOrTheNewExecutableWhole) {
  // A clean run gives the number of file-system calls and the time an installation takes.
  uint64_t calls = 0;
  Clock::duration took{};
  {
    Child child(target, 0, children.path());
    ASSERT_TRUE(child.read_line().starts_with("ready "));
    const auto start = Clock::now();
    const std::string done = child.read_line();
    took = Clock::now() - start;
    ASSERT_EQ(child.wait(), 0);
    ASSERT_TRUE(done.starts_with("calls ")) << done;
    calls = std::stoull(done.substr(6));
    EXPECT_EQ(tolm::testing::read_file(target), release);
  }
  ASSERT_GT(calls, 25u);

  std::mt19937 random(20261217);
  constexpr int kRuns = 50;
  for (int run = 0; run < kRuns; ++run) {
    reset();
    // Even runs end just before one of the last 25 file-system calls in turn (the check, the
    // copies, the renames and flushes after the download's writes), odd runs at a random moment.
    const bool at_call = run % 2 == 0;
    const uint64_t exit_at = at_call ? calls - static_cast<uint64_t>(run / 2) : 0;
    Child child(target, exit_at, children.path());
    const std::string ready = child.read_line();
    ASSERT_TRUE(ready.starts_with("ready ")) << "run " << run;
    const Result<PublicKey> key = read_configured_key(ready.substr(6));
    ASSERT_TRUE(key.ok()) << "run " << run;
    std::string label = "run " + std::to_string(run);
    if (at_call) {
      label += ", ended before call " + std::to_string(exit_at);
      child.read_line();
      child.wait();
    } else {
      const auto delay = std::chrono::duration_cast<std::chrono::microseconds>(took) *
                         std::uniform_real_distribution<double>(0.0, 1.1)(random);
      label += ", killed after " + std::to_string(delay.count()) + " us";
      std::this_thread::sleep_for(delay);
      child.kill();
    }
    expect_whole(label, *key);
  }
}

}  // namespace
}  // namespace tolm::updates
