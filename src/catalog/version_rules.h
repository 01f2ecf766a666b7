// The rules of version metadata: whether a library or an argument applies on an operating
// system, and which download of a library holds its natives there. The operating system is a
// value, so one table can describe several; the program passes platform::host_operating_system().
// Pure functions; any thread.
#pragma once

#include <nlohmann/json.hpp>

#include "platform/system_info.h"

namespace tolm::catalog {

// Whether the element guarded by `rules` (the value of its "rules" member, null when absent)
// applies on `os`. A value that is not an array allows. Otherwise the last rule that applies
// decides, "allow" for true and any other action for false; with none that applies (an empty
// list included) the answer is false. A rule applies when each condition it gives as text holds:
// "os"."name" equals the name; "os"."arch" names the machine ("amd64" and "x86_64" are one
// name, so "x86" never applies on a 64-bit PC); "os"."version" is a regular expression (RE2
// syntax) found in the version (a pattern RE2 refuses never matches); and its "features", when an
// object, hold only false (no feature flag is ever set).
bool rule_matches(const nlohmann::json& rules, const platform::OperatingSystem& os);

// The download entry of `library`'s natives on `os`, or nullptr when it has none there. The
// classifier is "natives".<os name> (text, "${arch}" read as "64"); its entry under
// "downloads"."classifiers" is taken when present and not null, else the one named
// "natives-<os name>", else "natives-<os name>-64". The entry itself is not checked.
const nlohmann::json* native_download(const nlohmann::json& library, const platform::OperatingSystem& os);

}  // namespace tolm::catalog
