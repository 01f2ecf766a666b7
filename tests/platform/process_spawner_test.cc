// Programs started from an argument vector: exit codes through the pidfd, output through pipes,
// the child's folder, environment and descriptors, and the restart's use of the spawner.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/posix_process_spawner.h"
#include "platform/linux/restart.h"
#include "support/stop_file.h"
#include "support/temp_dir.h"

namespace tolm::platform {
namespace {

// Everything the program writes to the piped stream, up to its end.
std::string read_all(Process& process, OutputStream stream) {
  std::string text;
  char buffer[256];
  for (;;) {
    const Result<size_t> n = process.read(stream, buffer, sizeof buffer);
    if (!n.ok()) return "(read failed: " + n.error() + ")";
    if (*n == 0) return text;
    text.append(buffer, *n);
  }
}

// The program's output and exit code, or the spawn's failure.
struct Outcome {
  std::string out;
  std::string err;
  std::optional<int> code;
  std::string failure;
};

SpawnRequest request_for(std::vector<std::string> argv) {
  SpawnRequest request;
  request.argv = std::move(argv);
  return request;
}

Outcome run(SpawnRequest request) {
  request.pipe_stdout = true;
  request.pipe_stderr = true;
  PosixProcessSpawner spawner;
  Result<std::unique_ptr<Process>> process = spawner.spawn(request);
  Outcome result;
  if (!process.ok()) {
    result.failure = process.error();
    return result;
  }
  result.out = read_all(**process, OutputStream::kStdout);
  result.err = read_all(**process, OutputStream::kStderr);
  const Result<int> code = (*process)->wait();
  if (code.ok()) result.code = *code;
  return result;
}

TEST(PosixProcessSpawner, ExitCodesArriveThroughThePidfd) {
  EXPECT_EQ(run(request_for({"/bin/true"})).code, 0);
  EXPECT_EQ(run(request_for({"/bin/false"})).code, 1);
}

TEST(PosixProcessSpawner, ArgumentsArePassedAsTheyAreNeverThroughAShell) {
  const Outcome echoed = run(request_for({"/bin/echo", "two words", "$HOME", "; false"}));
  EXPECT_EQ(echoed.out, "two words $HOME ; false\n");
  EXPECT_EQ(echoed.code, 0);
  const Outcome listed = run(request_for({"/bin/ls", "/no/such/folder"}));
  EXPECT_NE(listed.err.find("/no/such/folder"), std::string::npos) << listed.err;
  EXPECT_EQ(listed.out, "");
  EXPECT_EQ(listed.code, 2);
}

TEST(PosixProcessSpawner, WorkingFolderEnvironmentAndInput) {
  testing::TempDir dir;
  SpawnRequest pwd = request_for({"/bin/pwd"});
  pwd.working_folder = dir.path();
  EXPECT_EQ(run(pwd).out, dir.path().string() + "\n");
  SpawnRequest env = request_for({"/usr/bin/env"});
  env.environment = std::vector<std::string>{"ONLY=this"};
  EXPECT_EQ(run(env).out, "ONLY=this\n");
  // Standard input is empty, so a program that reads it ends at once.
  const Outcome cat = run(request_for({"/bin/cat"}));
  EXPECT_EQ(cat.out, "");
  EXPECT_EQ(cat.code, 0);
}

TEST(PosixProcessSpawner, InheritedInputRemovedVariablesAndSignalDefaults) {
  // This process's standard input, a pipe holding a line, is the child's when asked.
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const int saved_input = ::dup(STDIN_FILENO);
  ASSERT_EQ(::write(ends[1], "typed\n", 6), 6);
  ::close(ends[1]);
  ::dup2(ends[0], STDIN_FILENO);
  ::close(ends[0]);
  SpawnRequest cat = request_for({"/bin/cat"});
  cat.inherit_stdin = true;
  const Outcome typed = run(cat);
  ::dup2(saved_input, STDIN_FILENO);
  ::close(saved_input);
  EXPECT_EQ(typed.out, "typed\n");

  SpawnRequest env = request_for({"/usr/bin/env"});
  env.environment =
      std::vector<std::string>{"JAVA_TOOL_OPTIONS=-Dx", "KEEP=1", "_JAVA_OPTIONS=-Dy", "JDK_JAVA_OPTIONS=z"};
  env.removed_variables = {"JAVA_TOOL_OPTIONS", "_JAVA_OPTIONS", "JDK_JAVA_OPTIONS"};
  EXPECT_EQ(run(env).out, "KEEP=1\n");

  // A signal this process ignores or blocks reaches the child at its default.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction before {};
  ::sigaction(SIGTERM, &ignore, &before);
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGHUP);
  sigset_t mask_before;
  ::pthread_sigmask(SIG_BLOCK, &blocked, &mask_before);
  const Outcome status = run(request_for({"/bin/grep", "-E", "^Sig(Blk|Ign)", "/proc/self/status"}));
  ::pthread_sigmask(SIG_SETMASK, &mask_before, nullptr);
  ::sigaction(SIGTERM, &before, nullptr);
  ASSERT_EQ(status.out.rfind("SigBlk:\t0000000000000000\nSigIgn:\t", 0), 0u) << status.out;
  const unsigned long long ignored = std::stoull(status.out.substr(status.out.rfind('\t') + 1), nullptr, 16);
  EXPECT_EQ(ignored & (1ULL << (SIGTERM - 1)), 0u) << status.out;
}

TEST(PosixProcessSpawner, RaisingAProcessIsBestEffort) {
  PosixProcessSpawner spawner;
  Result<std::unique_ptr<Process>> sleeper = spawner.spawn(request_for({"/bin/sleep", "600"}));
  ASSERT_TRUE(sleeper.ok()) << sleeper.error();
  const int pid = (*sleeper)->pid();
  const int before = ::getpriority(PRIO_PROCESS, static_cast<id_t>(pid));
  spawner.raise_priority(pid);
  const int after = ::getpriority(PRIO_PROCESS, static_cast<id_t>(pid));
  // Only a privileged user may go above the normal priority; anyone else keeps it.
  EXPECT_TRUE(after == before - 5 || (::geteuid() != 0 && after == before)) << before << " " << after;
  spawner.raise_priority(999999999);  // no such process: nothing happens
  ::kill(pid, SIGKILL);
  EXPECT_EQ(*(*sleeper)->wait(), 128 + SIGKILL);
}

TEST(PosixProcessSpawner, NoOtherDescriptorReachesTheChild) {
  const int leaked = ::fcntl(STDOUT_FILENO, F_DUPFD, 100);  // without close-on-exec
  ASSERT_GE(leaked, 100);
  const Outcome listed = run(request_for({"/bin/ls", "/proc/self/fd"}));
  ::close(leaked);
  EXPECT_EQ(listed.code, 0);
  EXPECT_EQ(listed.out.find(std::to_string(leaked)), std::string::npos) << listed.out;
}

TEST(PosixProcessSpawner, FailuresAndSignals) {
  EXPECT_EQ(run(request_for({"/no/such/program"})).failure, "No such file or directory (os error 2)");
  EXPECT_EQ(run(request_for({})).failure, "Invalid argument (os error 22)");
  // No PATH search: a bare name is a file in the working folder.
  EXPECT_EQ(run(request_for({"true"})).failure, "No such file or directory (os error 2)");

  PosixProcessSpawner spawner;
  Result<std::unique_ptr<Process>> sleeper = spawner.spawn(request_for({"/bin/sleep", "600"}));
  ASSERT_TRUE(sleeper.ok()) << sleeper.error();
  ASSERT_EQ(::kill((*sleeper)->pid(), SIGKILL), 0);
  EXPECT_EQ(*(*sleeper)->wait(), 128 + SIGKILL);
  EXPECT_EQ((*sleeper)->read(OutputStream::kStdout, nullptr, 0).error(), "Bad file descriptor (os error 9)");
}

TEST(PosixProcessSpawner, AKillEndsTheProgramAndAKillAfterItsEndStillSucceeds) {
  PosixProcessSpawner spawner;
  Result<std::unique_ptr<Process>> sleeper = spawner.spawn(request_for({"/bin/sleep", "600"}));
  ASSERT_TRUE(sleeper.ok()) << sleeper.error();
  EXPECT_TRUE((*sleeper)->kill().ok());
  EXPECT_EQ(*(*sleeper)->wait(), 128 + SIGKILL);
  // Waited for, the process is gone (ESRCH): that counts as ended, not as a failure.
  EXPECT_TRUE((*sleeper)->kill().ok());
}

TEST(PosixProcessSpawner, AStreamEndsWithTheProgramThoughAProcessItLeftBehindKeepsWriting) {
  testing::TempDir dir;
  testing::StopFile stop(dir.path() / "stop", std::chrono::seconds(30));
  // The shell writes its own line and ends; the loop it left behind holds standard output open.
  SpawnRequest request =
      request_for({"/bin/sh", "-c", "(while [ ! -e \"$0\" ]; do echo left; sleep 0.02; done) & echo own; exit 0",
                   stop.path().string()});
  request.pipe_stdout = true;
  PosixProcessSpawner spawner;
  Result<std::unique_ptr<Process>> program = spawner.spawn(request);
  ASSERT_TRUE(program.ok()) << program.error();
  const std::string out = read_all(**program, OutputStream::kStdout);
  EXPECT_FALSE(stop.stop()) << "the stream lasted as long as the loop left behind";
  // The loop runs beside the shell, so its lines may come before or after the shell's own.
  EXPECT_NE(("\n" + out).find("\nown\n"), std::string::npos) << out;
  EXPECT_EQ(*(*program)->wait(), 0);
}

TEST(PosixProcessSpawner, AnAdoptedProgramIsTheOneThatStartedThen) {
  PosixProcessSpawner spawner;
  EXPECT_EQ(spawner.start_time(999'999'999), std::nullopt);
  EXPECT_EQ(spawner.adopt(999'999'999, 1), nullptr) << "no such process";
  Result<std::unique_ptr<Process>> sleeper = spawner.spawn(request_for({"/bin/sleep", "600"}));
  ASSERT_TRUE(sleeper.ok()) << sleeper.error();
  const int pid = (*sleeper)->pid();
  const std::optional<uint64_t> started = spawner.start_time(pid);
  ASSERT_TRUE(started.has_value());
  EXPECT_NE(spawner.start_time(::getpid()), std::nullopt);
  EXPECT_EQ(spawner.adopt(pid, *started + 1), nullptr) << "a pid that names another process now";

  const std::unique_ptr<Process> adopted = spawner.adopt(pid, *started);
  ASSERT_NE(adopted, nullptr);
  EXPECT_EQ(adopted->pid(), pid);
  EXPECT_EQ(adopted->read(OutputStream::kStdout, nullptr, 0).error(), "Bad file descriptor (os error 9)");
  EXPECT_TRUE(adopted->kill().ok());
  EXPECT_EQ(*adopted->wait(), 0) << "no exit code for a program this process did not start";
  // Ended but not yet waited for by its parent: nothing to adopt.
  EXPECT_EQ(spawner.adopt(pid, *started), nullptr);
  EXPECT_EQ(*(*sleeper)->wait(), 128 + SIGKILL);
}

// Records what it is asked to start and starts nothing.
class RecordingSpawner final : public ProcessSpawner {
 public:
  Result<std::unique_ptr<Process>> spawn(const SpawnRequest& request) override {
    requests.push_back(request);
    return fail("not started");
  }
  std::optional<uint64_t> start_time(int) const override { return std::nullopt; }
  std::unique_ptr<Process> adopt(int, uint64_t) override { return nullptr; }
  std::vector<SpawnRequest> requests;
};

TEST(Restart, TheSuccessorIsThisProgramToldWhoseEndItWaitsFor) {
  RecordingSpawner spawner;
  EXPECT_EQ(desktop::start_successor(spawner).error(), "not started");
  ASSERT_EQ(spawner.requests.size(), 1u);
  const SpawnRequest& request = spawner.requests[0];
  char executable[4096] = {};
  ASSERT_GT(::readlink("/proc/self/exe", executable, sizeof executable - 1), 0);
  EXPECT_EQ(request.argv, (std::vector<std::string>{executable, "--restart-of", std::to_string(::getpid())}));
  EXPECT_TRUE(request.new_session);
  EXPECT_FALSE(request.environment.has_value()) << "the successor keeps this environment";
  EXPECT_TRUE(request.working_folder.empty());
}

// Forks a child that calls wait_for_predecessor with `arguments`, writes one byte on `done` once
// it returns, and ends. The child calls only what is safe after a fork.
pid_t start_waiter(int argc, const char* const* argv, int done) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    desktop::wait_for_predecessor(argc, argv);
    const char byte = 'x';
    ::_exit(::write(done, &byte, 1) == 1 ? 0 : 1);
  }
  return pid;
}

// Whether a byte arrives on `fd` within `limit`.
bool byte_arrives(int fd, std::chrono::milliseconds limit) {
  pollfd readable{fd, POLLIN, 0};
  char byte = 0;
  return ::poll(&readable, 1, static_cast<int>(limit.count())) == 1 && ::read(fd, &byte, 1) == 1;
}

// Whether process `pid` is blocked in poll(2) within `limit`: its /proc syscall file names the
// call it waits in.
bool blocks_in_poll(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
    std::string number;
    if (file >> number && (number == std::to_string(SYS_poll) || number == std::to_string(SYS_ppoll))) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

constexpr std::chrono::seconds kGenerous{30};

TEST(Restart, OnlyAPredecessorThatIsStillTheParentIsWaitedFor) {
  int done[2];
  ASSERT_EQ(::pipe2(done, O_CLOEXEC), 0);
  // A living process that is not the waiter's parent: it is this test's other child.
  PosixProcessSpawner spawner;
  Result<std::unique_ptr<Process>> other = spawner.spawn(request_for({"/bin/sleep", "600"}));
  ASSERT_TRUE(other.ok()) << other.error();
  const std::string not_the_parent = std::to_string((*other)->pid());
  const std::string self = std::to_string(::getpid());
  const std::vector<std::vector<const char*>> at_once = {{"tolm"},
                                                         {"tolm", "--restart-of"},
                                                         {"tolm", "--restart-of", "12x"},
                                                         {"tolm", "--restart-of", not_the_parent.c_str()},
                                                         {"tolm", "--wait-of", self.c_str()}};
  for (const std::vector<const char*>& arguments : at_once) {
    SCOPED_TRACE(arguments.size() > 2 ? arguments[2] : arguments.back());
    const pid_t waiter = start_waiter(static_cast<int>(arguments.size()), arguments.data(), done[1]);
    ASSERT_GT(waiter, 0);
    EXPECT_TRUE(byte_arrives(done[0], kGenerous)) << "returned while that process still runs";
    ::kill(waiter, SIGKILL);
    ::waitpid(waiter, nullptr, 0);
  }
  EXPECT_TRUE((*other)->kill().ok());
  (void)(*other)->wait();

  // The successor of a parent that still runs: it waits in poll until the parent has ended.
  int release[2];
  int told[2];
  ASSERT_EQ(::pipe2(release, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(told, O_CLOEXEC), 0);
  const pid_t parent = ::fork();
  ASSERT_GE(parent, 0);
  if (parent == 0) {
    ::close(release[1]);  // so that the test's close is the end of the stream
    char own[16] = {};
    std::to_chars(own, own + sizeof own - 1, ::getpid());
    const char* const arguments[] = {"tolm", "--restart-of", own};
    const pid_t successor = start_waiter(3, arguments, done[1]);
    (void)!::write(told[1], &successor, sizeof successor);
    char byte = 0;
    (void)!::read(release[0], &byte, 1);  // until the test closes its end
    ::_exit(0);
  }
  ::close(release[0]);
  ::close(told[1]);
  pid_t successor = -1;
  ASSERT_EQ(::read(told[0], &successor, sizeof successor), static_cast<ssize_t>(sizeof successor));
  EXPECT_TRUE(blocks_in_poll(successor, kGenerous)) << "the successor did not wait";
  EXPECT_FALSE(byte_arrives(done[0], std::chrono::milliseconds(0))) << "returned before its parent ended";
  ::close(release[1]);
  ASSERT_EQ(::waitpid(parent, nullptr, 0), parent);
  EXPECT_TRUE(byte_arrives(done[0], kGenerous)) << "still waiting after its parent ended";
  for (const int fd : {done[0], done[1], told[0]}) ::close(fd);
}

}  // namespace
}  // namespace tolm::platform
