// The text form of an answer to the page or to the test harness: {"ok":VALUE} or
// {"error":"TEXT"}, compact, keys as the value holds them. Plain function; any thread.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "base/result.h"

namespace tolm {

// The value is written straight into the text, never copied into an envelope first: a snapshot
// of a large library is the biggest answer the program sends, and it is sent after every change.
// A value from written_json (platform/json_text.h) is written as its text. Text that is not
// UTF-8 is written with U+FFFD in place of the bad bytes.
std::string reply_text(const Result<nlohmann::json>& result);

}  // namespace tolm
