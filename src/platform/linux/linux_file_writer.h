// An OutputFile behind the FileWriter interface, for the Linux file calls that hand one out.
#pragma once

#include <string_view>
#include <utility>

#include "platform/file_system.h"
#include "platform/output_file.h"

namespace tolm::platform {

class LinuxFileWriter final : public FileWriter {
 public:
  explicit LinuxFileWriter(OutputFile file) : file_(std::move(file)) {}
  Status write(std::string_view bytes) override { return file_.write(bytes); }
  Status sync() override { return file_.sync(); }
  Status start_write_back() override { return file_.start_write_back(); }
  Status close() override { return file_.close(); }

 private:
  OutputFile file_;
};

}  // namespace tolm::platform
