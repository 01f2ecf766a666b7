// The platform module: only the interfaces behind which the desktop and the operating system
// sit (files, their identity, locks and status, processes, the clock and sleeper, credentials,
// the shell, disks, the machine and its memory, game windows, the loopback listener and the
// server network, the desktop's media players, link handlers and user folders). The values
// every module shares are base's (base/base.h). The Linux implementations live under
// platform/linux/ and are linked only by the executables.
#pragma once

#include "platform/clock.h"
#include "platform/credential_store.h"
#include "platform/desktop_apps.h"
#include "platform/disk_space.h"
#include "platform/file_identity.h"
#include "platform/file_locks.h"
#include "platform/file_system.h"
#include "platform/folder_lookup.h"
#include "platform/game_windows.h"
#include "platform/loopback.h"
#include "platform/media_sessions.h"
#include "platform/memory_advice.h"
#include "platform/output_file.h"
#include "platform/path_status.h"
#include "platform/posix_file.h"
#include "platform/process_spawner.h"
#include "platform/server_network.h"
#include "platform/shell.h"
#include "platform/sleeper.h"
#include "platform/system_info.h"
#include "platform/user_folders.h"
