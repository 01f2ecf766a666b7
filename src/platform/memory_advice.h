// Advice to the system about memory the program is about to fill.
#pragma once

#include <cstddef>

namespace tolm::platform {

// Asks that the whole 2 MiB stretches of [data, data + size) be backed by huge pages when first
// written, so that filling a large fresh buffer takes a page fault per 2 MiB rather than per
// 4 KiB. Advice only: nothing changes when the system declines. Any thread.
void prefer_huge_pages(void* data, size_t size);

}  // namespace tolm::platform
