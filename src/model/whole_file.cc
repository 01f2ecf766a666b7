/*
 * Hands the path and kWholeFileCap to the platform's regular-file reader.
 */
#include "model/whole_file.h"

#include "platform/posix_file.h"

namespace tolm::model {

Result<std::string> read_whole_file(const std::filesystem::path& path) {
  return platform::read_regular_file(path, kWholeFileCap);
}

}  // namespace tolm::model
