// The model module: the managed application state Core, the library records and their state
// file, the current operation record, the data directory and its layouts, a game's transaction
// record, and the strict JSON reader and whole-file reading the program's own files share.
#pragma once

#include "model/busy_lease.h"
#include "model/core.h"
#include "model/data_dir.h"
#include "model/data_layout.h"
#include "model/guarded.h"
#include "model/library.h"
#include "model/operation.h"
#include "model/progress.h"
#include "model/records.h"
#include "model/state_file.h"
#include "model/strict_json.h"
#include "model/transaction.h"
#include "model/whole_file.h"
