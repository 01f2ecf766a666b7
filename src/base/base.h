// The base module: the values and texts every module shares, apart from the operating system:
// results and the texts of system errors, UTF-8, UUIDs, JSON text and members, RFC 3339 times,
// percent decoding, texts with placeholders, saturating sums, answers for the page, the texts
// that name the platform, named locks, a mutex with its thread-safety annotations and the
// version. Plain values and functions; nothing here calls the system beyond the standard library.
#pragma once

#include "base/json_member.h"
#include "base/json_reader.h"
#include "base/json_text.h"
#include "base/keyed_locks.h"
#include "base/mutex.h"
#include "base/not_built.h"
#include "base/os_error.h"
#include "base/percent_decoding.h"
#include "base/placeholders.h"
#include "base/platform_texts.h"
#include "base/reply_text.h"
#include "base/result.h"
#include "base/saturating.h"
#include "base/thread_annotations.h"
#include "base/time_text.h"
#include "base/utf8.h"
#include "base/uuid.h"
#include "base/version.h"
