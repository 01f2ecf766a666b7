// The platform module: the values and texts every module shares (results, system-error texts,
// times, identifiers, UTF-8), and the interfaces behind which the desktop and the operating
// system sit. Implementations that need the desktop live under platform/linux/ and are linked
// only by the executables.
#pragma once

#include "platform/credential_store.h"
#include "platform/os_error.h"
#include "platform/process_spawner.h"
#include "platform/result.h"
#include "platform/shell.h"
#include "platform/time_text.h"
#include "platform/utf8.h"
#include "platform/uuid.h"
