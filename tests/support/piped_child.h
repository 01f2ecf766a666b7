// A test's helper program started as a child process whose standard output comes back through a
// pipe, for tests that read what it reports and end it (by a kill) at chosen moments.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace tolm::testing {

// How the child's environment and standard error differ from the test's own.
struct ChildSetup {
  std::vector<std::pair<std::string, std::string>> set_variables;
  std::vector<std::string> removed_variables;
  bool discard_errors = false;  // standard error to /dev/null
};

struct PipedChild {
  pid_t pid = -1;
  int output = -1;  // the read end of the child's standard output; the caller closes it
};

// Runs `argv` (argv[0] is the program's path, never looked up in PATH) in a child process. The
// environment is prepared before the fork, so the child only redirects and executes; a child that
// cannot execute ends with status 127. Both members are -1 when no pipe or process could be made.
PipedChild start_piped_child(const std::vector<std::string>& argv, const ChildSetup& setup = {});

// The texts as the null-ended array of pointers that exec and posix_spawn take; valid while
// `texts` lives unchanged.
std::vector<char*> exec_pointers(std::vector<std::string>& texts);

}  // namespace tolm::testing
