#include "support/piped_child.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

namespace tolm::testing {
namespace {

// The test's environment with `setup`'s changes, as "NAME=VALUE" texts.
std::vector<std::string> child_environment(const ChildSetup& setup) {
  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    const auto changed = [&](const std::string& other) { return other == name; };
    if (std::any_of(setup.removed_variables.begin(), setup.removed_variables.end(), changed)) continue;
    if (std::any_of(setup.set_variables.begin(), setup.set_variables.end(),
                    [&](const auto& variable) { return variable.first == name; })) {
      continue;
    }
    variables.push_back(text);
  }
  for (const auto& [name, value] : setup.set_variables) variables.push_back(name + "=" + value);
  return variables;
}

}  // namespace

std::vector<char*> exec_pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (std::string& text : texts) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

PipedChild start_piped_child(const std::vector<std::string>& argv, const ChildSetup& setup) {
  std::vector<std::string> arguments = argv;
  std::vector<std::string> environment = child_environment(setup);
  const std::vector<char*> argument_pointers = exec_pointers(arguments);
  const std::vector<char*> environment_pointers = exec_pointers(environment);
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], 1);
    if (setup.discard_errors) {
      const int null = ::open("/dev/null", O_WRONLY);
      if (null >= 0) ::dup2(null, 2);
    }
    ::execve(argument_pointers[0], argument_pointers.data(), environment_pointers.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    return {};
  }
  return {pid, fds[0]};
}

}  // namespace tolm::testing
