// The harness run as a process on a temporary data directory: its reply lines, its standard
// error and the lines of its events file.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "model/data_dir.h"
#include "support/temp_dir.h"

namespace tolm::harness {

inline std::string quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

struct ProcessRun {
  int status = -1;
  std::vector<std::string> lines;  // standard output
  std::string errors;              // standard error
};

class HarnessTest : public ::testing::Test {
 protected:
  std::filesystem::path data_dir() const { return root.path() / model::kApplicationId; }
  std::filesystem::path events() const { return root.path() / "events.jsonl"; }

  // One run of the harness with these arguments, from a shell without APPDATA.
  ProcessRun run(const std::vector<std::string>& arguments) {
    std::string command = "env -u APPDATA XDG_DATA_HOME=" + quoted(root.path().string()) + " " + quoted(TOLM_DISPATCH);
    for (const std::string& argument : arguments) command += " " + quoted(argument);
    command += " 2>" + quoted((root.path() / "stderr.txt").string());
    ProcessRun result;
    FILE* pipe = ::popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    if (pipe == nullptr) return result;
    std::string output;
    std::array<char, 4096> buffer{};
    while (const size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) output.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::istringstream stream(output);
    for (std::string line; std::getline(stream, line);) result.lines.push_back(line);
    result.errors = testing::read_file(root.path() / "stderr.txt");
    return result;
  }

  std::vector<nlohmann::json> event_lines() const {
    std::vector<nlohmann::json> lines;
    std::istringstream stream(testing::read_file(events()));
    for (std::string line; std::getline(stream, line);) lines.push_back(nlohmann::json::parse(line));
    return lines;
  }

  testing::TempDir root;
};

}  // namespace tolm::harness
