// The snapshot: the one JSON object the page renders the window from, built anew for every
// request and never cached. Its nine keys, in byte order: capabilities, configuration, data,
// freeDisk, operation, ramMB, root, running, version.
#pragma once

#include <nlohmann/json.hpp>

#include "base/reply_text.h"
#include "commands/context.h"
#include "model/core.h"

namespace tolm::commands {

// Takes the locks on state, operation and running one after the other, each only to copy (the
// library is serialised once, from its copy, after the lock is released), so
// its parts may come from slightly different moments. `operation` is null until the first record
// of the process; `ramMB` is the total memory in whole MiB, 0 when it cannot be read; only three
// booleans of the build configuration leave the program. The value is the snapshot's compact
// text, written, which reply_text sends as it is. No failure; any thread.
ReplyValue build_snapshot(model::Core& core, const DispatchContext& context);

}  // namespace tolm::commands
