// The page files served to the web view out of the embedded asset table.
#pragma once

#include <optional>
#include <string_view>

#include "platform/linux/desktop_app.h"

namespace tolm::lib {

// The decompressed file and MIME type for a URL path ("/" is index.html); nothing when the path
// names no embedded file or its stream is damaged.
std::optional<platform::desktop::PageFile> embedded_page_file(std::string_view path);

}  // namespace tolm::lib
