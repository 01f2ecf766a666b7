// The storage module: how the program touches its files. Atomic writes and the one pretty JSON
// form, path and link safety, capped text reads and the scan of other launchers' folders, file
// digests, the tree walk and verified copies, records written only once the files they vouch for
// are on the disk, and safe archive extraction.
#pragma once

#include "storage/archive.h"
#include "storage/atomic_file.h"
#include "storage/file_type.h"
#include "storage/flush_batch.h"
#include "storage/hashing.h"
#include "storage/instances.h"
#include "storage/path_safety.h"
#include "storage/text_files.h"
#include "storage/tree_copy.h"
#include "storage/tree_walk.h"
