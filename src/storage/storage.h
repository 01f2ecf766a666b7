// The storage module: how the program touches its files. Atomic writes and the one pretty JSON
// form, path and link safety, capped text reads and the scan of other launchers' folders.
#pragma once

#include "storage/atomic_file.h"
#include "storage/instances.h"
#include "storage/path_safety.h"
#include "storage/text_files.h"
