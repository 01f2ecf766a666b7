// The two texts by which a failed system call reaches the user: the system's own message for
// an error number with " (os error N)", and the form used while walking a folder tree.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include "base/result.h"

namespace tolm {

// strerror(code) alone, e.g. "No such file or directory".
std::string os_error_message(int code);

// os_error_message(code) + " (os error " + code + ")", e.g. "No such file or directory (os error 2)".
std::string os_error_text(int code);

// os_error_text of an std::error_code of the system or generic category; other categories give
// their own message unchanged.
std::string os_error_text(const std::error_code& ec);

// os_error_text(code) as a Failure that carries `code`.
Failure os_failure(int code);

// os_error_text(ec) as a Failure, carrying the error number for the system and generic
// categories.
Failure os_failure(const std::error_code& ec);

// os_failure(errno), read at the moment of the call.
Failure last_os_failure();

// "IO error for operation on " + path + ": " + text.
std::string walk_error_text(const std::filesystem::path& path, const std::string& text);

}  // namespace tolm
