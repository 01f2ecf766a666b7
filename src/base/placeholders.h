// Texts with values put in: "{}" takes the next value in order, "{0}" to "{9}" the value of that
// index, so one value may stand twice ("{0} needs {1}. Add {1}, or disable {0}."). Pure; any
// thread.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace tolm {

// `pattern` with each placeholder replaced by its value. A placeholder without a value (a "{}"
// after the values ran out, an index past the last) and any other brace stay as written.
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> values);

}  // namespace tolm
