#include "platform/linux/posix_process_spawner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>

#include "base/os_error.h"
#include "platform/linux/engine_environment.h"
#include "platform/linux/file_descriptor.h"
#include "platform/linux/pidfd.h"

extern char** environ;

namespace tolm::platform {
namespace {

// How far the game's threads are raised above the normal nice value.
constexpr int kRaisedPriorityStep = 5;

struct Pipe {
  UniqueFd read_end;
  UniqueFd write_end;
};

Result<Pipe> open_pipe() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return last_os_failure();
  return Pipe{UniqueFd(ends[0]), UniqueFd(ends[1])};
}

// Whether `fd` is ready to read within `timeout_ms` (-1: no limit), retried after a signal.
bool wait_readable(int fd, int timeout_ms) {
  pollfd ready{fd, POLLIN, 0};
  int count = 0;
  while ((count = ::poll(&ready, 1, timeout_ms)) < 0 && errno == EINTR) {
  }
  return count > 0;
}

// How many bytes the pipe `fd` holds at most: all that can be left in it when its writer ends.
size_t pipe_capacity(int fd) {
  constexpr size_t kDefaultPipeCapacity = 65'536;
  const int size = ::fcntl(fd, F_GETPIPE_SZ);
  return size > 0 ? static_cast<size_t>(size) : kDefaultPipeCapacity;
}

// A program behind its pidfd: one this process started (its child, waited for through the pidfd)
// or one it adopted (waited for by the pidfd turning readable, without an exit code).
class PosixProcess final : public Process {
 public:
  PosixProcess(pid_t pid, UniqueFd pidfd, UniqueFd out, UniqueFd err, bool child)
      : pid_(pid), pidfd_(std::move(pidfd)), streams_{Stream{std::move(out)}, Stream{std::move(err)}}, child_(child) {}

  int pid() const override { return pid_; }
  int pidfd() const override { return pidfd_.get(); }

  Result<size_t> read(OutputStream stream, char* buffer, size_t capacity) override {
    Stream& piped = streams_[stream == OutputStream::kStdout ? 0 : 1];
    const int fd = piped.fd.get();
    if (fd < 0) return os_failure(EBADF);
    if (!piped.program_ended) {
      std::array<pollfd, 2> ready{pollfd{fd, POLLIN, 0}, pollfd{pidfd_.get(), POLLIN, 0}};
      while (::poll(ready.data(), ready.size(), -1) < 0) {
        if (errno != EINTR) return last_os_failure();
      }
      if ((ready[1].revents & (POLLIN | POLLHUP)) != 0) {
        piped.program_ended = true;
        piped.left = pipe_capacity(fd);
      }
    }
    // After the program's end only what the pipe held then is read; a writer it left behind could
    // otherwise keep the stream going for ever.
    if (piped.program_ended) {
      if (piped.left == 0 || !wait_readable(fd, 0)) return size_t{0};
      capacity = std::min(capacity, piped.left);
    }
    for (;;) {
      const ssize_t n = ::read(fd, buffer, capacity);
      if (n >= 0) {
        if (piped.program_ended) piped.left -= static_cast<size_t>(n);
        return static_cast<size_t>(n);
      }
      if (errno != EINTR) return last_os_failure();
    }
  }

  Result<int> wait() override {
    if (!child_) {
      if (!wait_readable(pidfd_.get(), -1)) return last_os_failure();
      return 0;
    }
    siginfo_t info{};
    while (::waitid(P_PIDFD, static_cast<id_t>(pidfd_.get()), &info, WEXITED) != 0) {
      if (errno != EINTR) return last_os_failure();
    }
    return info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
  }

  Status kill() override {
    if (send_pidfd_signal(pidfd_.get(), SIGKILL) == 0 || errno == ESRCH) return ok_status();
    return last_os_failure();
  }

 private:
  // One piped stream, read by one thread at a time.
  struct Stream {
    UniqueFd fd;
    bool program_ended = false;  // the pidfd was seen readable
    size_t left = 0;             // bytes still to read after that
  };

  pid_t pid_;
  UniqueFd pidfd_;
  std::array<Stream, 2> streams_;
  bool child_;
};

// Field 22 of /proc/<pid>/stat, the start time in clock ticks after boot. The fields are counted
// after the last ')', since the program's name in parentheses may hold spaces and parentheses.
std::optional<uint64_t> read_start_time(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  if (!file) return std::nullopt;
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const size_t name_end = text.rfind(')');
  if (name_end == std::string::npos) return std::nullopt;
  std::istringstream fields(text.substr(name_end + 1));
  constexpr int kFieldsAfterName = 20;  // state (field 3) up to starttime (field 22)
  std::string field;
  for (int i = 0; i < kFieldsAfterName; ++i) {
    if (!(fields >> field)) return std::nullopt;
  }
  uint64_t ticks = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), ticks);
  if (error != std::errc() || end != field.data() + field.size()) return std::nullopt;
  return ticks;
}

// posix_spawn's file actions and attributes, destroyed on every path out.
class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
};

Status from_error_number(int error) {
  if (error != 0) return os_failure(error);
  return ok_status();
}

// The child's descriptors: /dev/null as standard input unless it inherits this one, the pipes' writing ends as its
// output, nothing else (this process's descriptors without close-on-exec among them).
Status plan_descriptors(SpawnSetup& setup, const SpawnRequest& request, const Pipe* out, const Pipe* err) {
  if (!request.inherit_stdin) {
    TOLM_TRY(from_error_number(posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0)));
  }
  if (out != nullptr)
    TOLM_TRY(from_error_number(posix_spawn_file_actions_adddup2(&setup.actions, out->write_end.get(), 1)));
  if (err != nullptr)
    TOLM_TRY(from_error_number(posix_spawn_file_actions_adddup2(&setup.actions, err->write_end.get(), 2)));
  TOLM_TRY(from_error_number(posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3)));
  if (!request.working_folder.empty()) {
    TOLM_TRY(from_error_number(posix_spawn_file_actions_addchdir_np(&setup.actions, request.working_folder.c_str())));
  }
  return ok_status();
}

// The child starts with no blocked signals and every signal this process caught or ignored at its
// default, whatever this process set.
Status plan_attributes(SpawnSetup& setup, const SpawnRequest& request) {
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigfillset(&defaults);
  sigdelset(&defaults, SIGKILL);
  sigdelset(&defaults, SIGSTOP);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (request.new_session) flags |= POSIX_SPAWN_SETSID;
  TOLM_TRY(from_error_number(posix_spawnattr_setsigmask(&setup.attributes, &none)));
  TOLM_TRY(from_error_number(posix_spawnattr_setsigdefault(&setup.attributes, &defaults)));
  return from_error_number(posix_spawnattr_setflags(&setup.attributes, flags));
}

std::vector<char*> pointers(const std::vector<std::string>& texts) {
  std::vector<char*> result;
  result.reserve(texts.size() + 1);
  for (const std::string& text : texts) result.push_back(const_cast<char*>(text.c_str()));
  result.push_back(nullptr);
  return result;
}

// The child's environment: the request's, or this process's without the settings the shell made
// for its own web engine; either way without the removed variables.
std::vector<std::string> environment_of(const SpawnRequest& request) {
  std::vector<std::string> entries;
  std::vector<std::string> removed = request.removed_variables;
  if (request.environment) {
    entries = *request.environment;
  } else {
    for (char** entry = environ; *entry != nullptr; ++entry) entries.emplace_back(*entry);
    const std::vector<std::string>& engine = engine_variables_set();
    removed.insert(removed.end(), engine.begin(), engine.end());
  }
  std::erase_if(entries, [&](const std::string& entry) {
    const std::string_view name = std::string_view(entry).substr(0, entry.find('='));
    return std::find(removed.begin(), removed.end(), name) != removed.end();
  });
  return entries;
}

}  // namespace

void PosixProcessSpawner::raise_priority(int pid) {
  // Linux keeps a nice value per thread, so each thread present now is raised; a refusal (a user
  // without CAP_SYS_NICE may not go below 0) leaves it where it was.
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    const std::string name = task.path().filename().string();
    char* end = nullptr;
    const long tid = std::strtol(name.c_str(), &end, 10);
    if (end == name.c_str() || *end != '\0') continue;
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    if (now == -1 && errno != 0) continue;
    (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), now - kRaisedPriorityStep);
  }
}

Result<std::unique_ptr<Process>> PosixProcessSpawner::spawn(const SpawnRequest& request) {
  if (request.argv.empty()) return os_failure(EINVAL);
  std::optional<Pipe> out;
  std::optional<Pipe> err;
  if (request.pipe_stdout) {
    TOLM_ASSIGN_OR_RETURN(out, open_pipe());
  }
  if (request.pipe_stderr) {
    TOLM_ASSIGN_OR_RETURN(err, open_pipe());
  }
  SpawnSetup setup;
  TOLM_TRY(plan_descriptors(setup, request, out ? &*out : nullptr, err ? &*err : nullptr));
  TOLM_TRY(plan_attributes(setup, request));

  const std::vector<char*> argv = pointers(request.argv);
  const std::vector<std::string> entries = environment_of(request);
  const std::vector<char*> environment = pointers(entries);
  char* const* envp = environment.data();
  pid_t pid = -1;
  TOLM_TRY(from_error_number(posix_spawn(&pid, argv[0], &setup.actions, &setup.attributes, argv.data(), envp)));
  // Nothing else waits for this child, so its pid stays its own until the pidfd holds it.
  UniqueFd pidfd(open_pidfd(pid));
  if (pidfd.get() < 0) {
    // A child that cannot be watched is not left running unseen.
    const Failure failure = last_os_failure();
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return failure;
  }
  return std::unique_ptr<Process>(std::make_unique<PosixProcess>(pid, std::move(pidfd),
                                                                 out ? std::move(out->read_end) : UniqueFd(),
                                                                 err ? std::move(err->read_end) : UniqueFd(), true));
}

std::optional<uint64_t> PosixProcessSpawner::start_time(int pid) const {
  if (pid <= 0) return std::nullopt;
  return read_start_time(pid);
}

std::unique_ptr<Process> PosixProcessSpawner::adopt(int pid, uint64_t start_time) {
  if (pid <= 0) return nullptr;
  // The pidfd holds whichever process had the pid when it was opened; a start time read after
  // that and equal to the recorded one proves it is the recorded process.
  UniqueFd pidfd(open_pidfd(pid));
  if (pidfd.get() < 0 || read_start_time(pid) != start_time) return nullptr;
  // Ended, and left unreaped by a parent that no longer waits for it.
  if (wait_readable(pidfd.get(), 0)) return nullptr;
  return std::make_unique<PosixProcess>(pid, std::move(pidfd), UniqueFd(), UniqueFd(), false);
}

}  // namespace tolm::platform
