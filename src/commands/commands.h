// The commands module: the dispatcher of the page's operations with its gates, the op rows and
// their handlers (ops/), the starters of the long operations, and the snapshot.
#pragma once

#include "commands/arguments.h"
#include "commands/content_run.h"
#include "commands/context.h"
#include "commands/dispatcher.h"
#include "commands/messages.h"
#include "commands/migration_gate.h"
#include "commands/op_table.h"
#include "commands/operation_runner.h"
#include "commands/services.h"
#include "commands/snapshot.h"
#include "commands/starters.h"
