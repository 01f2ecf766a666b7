// The storage-migration gate. Once a storage relocation has written its pointer, the data
// directory that start-up would resolve is no longer the one this process uses; until the
// restart only the migration-exempt ops are answered. The gate remembers nothing: it resolves
// the data directory again for every request.
#pragma once

#include "base/result.h"
#include "model/core.h"
#include "model/data_dir.h"

namespace tolm::commands {

// Passes a request when Core has no shell (no desktop), or when the data directory resolved
// afresh from the local data folder and Core.data_dir canonicalise to the same folder, or when
// neither can be canonicalised. Fails with the local data folder's or resolve_data_dir's message
// (for every op, exempt or not), or, when the two differ or only one canonicalises and the op is
// not `exempt`, with kMigrationComplete. Takes no lock; any thread.
Status apply_migration_gate(const model::Core& core, const model::FolderVariables& folders, bool exempt);

}  // namespace tolm::commands
