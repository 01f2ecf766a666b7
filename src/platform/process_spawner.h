// Starting other programs: the game's Java process, and the program's own successor at a
// restart. A program is started from an argument vector, never through a shell, so no argument
// is ever read as shell syntax. The program's spawner is PosixProcessSpawner
// (platform/linux/posix_process_spawner.h); tests of the callers pass a fake.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace tolm::platform {

struct SpawnRequest {
  // The program's path (argv[0], not looked up in PATH; a relative path counts from the working
  // folder) and its arguments, each passed as it is.
  std::vector<std::string> argv;
  // Where the program starts; empty: this process's working folder.
  std::filesystem::path working_folder;
  // Its whole environment as "NAME=value" entries; none: this process's environment.
  std::optional<std::vector<std::string>> environment;
  // Variables left out of the environment it gets (by name, every entry of each).
  std::vector<std::string> removed_variables;
  // A pipe in place of the inherited standard output / standard error, read through
  // Process::read. No descriptor above 2 is inherited.
  bool pipe_stdout = false;
  bool pipe_stderr = false;
  // This process's standard input passed on; otherwise the program reads /dev/null.
  bool inherit_stdin = false;
  // Starts the program in a session of its own, so that it outlives the end of this one.
  bool new_session = false;
};

enum class OutputStream { kStdout, kStderr };

// A started program. Dropping the object closes the pipes and the pidfd; it neither waits for
// nor stops the program. Each of read (per stream), wait and kill may run on a thread of its own
// at the same time as the others; one call of each kind at a time.
class Process {
 public:
  virtual ~Process() = default;

  virtual int pid() const = 0;
  // A descriptor that becomes readable when the program has ended (a Linux pidfd), for waiting
  // in an event loop; owned by this object.
  virtual int pidfd() const = 0;

  // Reads the next bytes the program wrote to a piped stream: their count, 0 at its end. The
  // stream ends when every writer has closed it, or once the program has ended and what the
  // stream held then has been read: a process the program left behind that keeps writing to the
  // inherited stream does not keep it open. Fails with the system's text, EBADF's for a stream
  // that was not piped.
  virtual Result<size_t> read(OutputStream stream, char* buffer, size_t capacity) = 0;

  // Blocks until the program has ended and answers its exit code, or 128 + the number of the
  // signal that ended it; 0 for an adopted program, whose exit code only its parent learns. Once
  // only.
  virtual Result<int> wait() = 0;

  // Ends the program at once (SIGKILL through the pidfd, so never another process that took its
  // number). A program that has already ended, or been waited for, counts as ended: success.
  // Fails with the system's text.
  virtual Status kill() = 0;
};

class ProcessSpawner {
 public:
  virtual ~ProcessSpawner() = default;

  // Starts the program. Fails with the system's text for what failed: EINVAL's for an empty
  // argv, ENOENT's or EACCES's for a program that does not exist or may not be run. Any thread.
  virtual Result<std::unique_ptr<Process>> spawn(const SpawnRequest& request) = 0;

  // Best effort: runs every thread of the started program `pid` a step above the normal
  // scheduling priority. A refusal (no privilege to raise it) is ignored. Any thread.
  virtual void raise_priority(int pid) { (void)pid; }

  // When the process `pid` started, in clock ticks after the system's boot: with the pid it
  // names one process for as long as the system runs, so a pid another process has taken since
  // is told apart. None when no process has that pid. Any thread.
  virtual std::optional<uint64_t> start_time(int pid) const = 0;

  // Takes hold again of a program that an earlier run of this program started (a game that
  // outlived the launcher): the process `pid`, while it runs and started at `start_time`; null
  // when it has ended or its pid names another process now. The Process has no pipes, its wait
  // answers 0 once it has ended and its kill signals exactly it. Any thread.
  virtual std::unique_ptr<Process> adopt(int pid, uint64_t start_time) = 0;
};

}  // namespace tolm::platform
