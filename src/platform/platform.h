// The platform module: the values and texts every module shares (results, system-error texts,
// times, identifiers, UTF-8), and the interfaces behind which the desktop and the operating
// system sit. Implementations that need the desktop live under platform/linux/ and are linked
// only by the executables.
#pragma once

#include "base/os_error.h"
#include "base/result.h"
#include "base/time_text.h"
#include "base/utf8.h"
#include "base/uuid.h"
#include "platform/credential_store.h"
#include "platform/process_spawner.h"
#include "platform/shell.h"
