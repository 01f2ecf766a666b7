#include "base/time_text.h"

#include <cstdio>

namespace tolm {
namespace {

using std::chrono::days;
using std::chrono::nanoseconds;
using std::chrono::seconds;

struct Civil {
  std::chrono::year_month_day date;
  std::chrono::hh_mm_ss<nanoseconds> clock;
};

Civil split(SystemTime time) {
  const auto ns = std::chrono::time_point_cast<nanoseconds>(time);
  const auto day = std::chrono::floor<days>(ns);
  return Civil{std::chrono::year_month_day(day), std::chrono::hh_mm_ss<nanoseconds>(ns - day)};
}

bool digits(std::string_view text, size_t at, size_t count, int& out) {
  if (at + count > text.size()) return false;
  out = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    out = out * 10 + (text[i] - '0');
  }
  return true;
}

// Date and time of day to the second, in the given layout of six numbers.
std::string format_fields(const Civil& c, const char* layout) {
  char text[32];
  std::snprintf(text, sizeof text, layout, static_cast<int>(c.date.year()), static_cast<unsigned>(c.date.month()),
                static_cast<unsigned>(c.date.day()), static_cast<long>(c.clock.hours().count()),
                static_cast<long>(c.clock.minutes().count()), static_cast<long long>(c.clock.seconds().count()));
  return text;
}

}  // namespace

std::string format_rfc3339(SystemTime time) {
  const Civil c = split(time);
  std::string text = format_fields(c, "%04d-%02u-%02uT%02ld:%02ld:%02lld");
  const long long ns = c.clock.subseconds().count();
  if (ns != 0) {
    char fraction[32];
    if (ns % 1'000'000 == 0) {
      std::snprintf(fraction, sizeof fraction, ".%03lld", ns / 1'000'000);
    } else if (ns % 1'000 == 0) {
      std::snprintf(fraction, sizeof fraction, ".%06lld", ns / 1'000);
    } else {
      std::snprintf(fraction, sizeof fraction, ".%09lld", ns);
    }
    text += fraction;
  }
  return text + "+00:00";
}

std::optional<SystemTime> parse_rfc3339(std::string_view text) {
  int year, month, day, hour, minute, second;
  if (!digits(text, 0, 4, year) || text.size() < 19 || text[4] != '-' || !digits(text, 5, 2, month) || text[7] != '-' ||
      !digits(text, 8, 2, day) || (text[10] != 'T' && text[10] != 't' && text[10] != ' ') ||
      !digits(text, 11, 2, hour) || text[13] != ':' || !digits(text, 14, 2, minute) || text[16] != ':' ||
      !digits(text, 17, 2, second)) {
    return std::nullopt;
  }
  size_t at = 19;
  long long ns = 0;
  if (at < text.size() && text[at] == '.') {
    ++at;
    size_t count = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      if (count < 9) ns = ns * 10 + (text[at] - '0');
      ++count;
      ++at;
    }
    if (count == 0) return std::nullopt;
    for (size_t i = count; i < 9; ++i) ns *= 10;
  }
  int offset_minutes = 0;
  if (at < text.size() && (text[at] == 'Z' || text[at] == 'z')) {
    ++at;
  } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    int oh, om;
    if (!digits(text, at + 1, 2, oh) || at + 3 >= text.size() || text[at + 3] != ':' || !digits(text, at + 4, 2, om) ||
        oh > 23 || om > 59) {
      return std::nullopt;
    }
    offset_minutes = (oh * 60 + om) * (text[at] == '-' ? -1 : 1);
    at += 6;
  } else {
    return std::nullopt;
  }
  if (at != text.size()) return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                         std::chrono::day(static_cast<unsigned>(day))};
  // Second 60 is accepted as a leap second and folded into the next minute.
  if (!date.ok() || hour > 23 || minute > 59 || second > 60) return std::nullopt;
  const auto whole = std::chrono::sys_days(date) + std::chrono::hours(hour) + std::chrono::minutes(minute) +
                     seconds(second) - std::chrono::minutes(offset_minutes);
  // The clock counts nanoseconds in 64 bits (about the years 1678 to 2261): a time outside that
  // range has no value of the clock and counts as unreadable.
  const auto limit = std::chrono::duration_cast<seconds>(SystemTime::duration::max()).count() - 1;
  if (whole.time_since_epoch().count() > limit || whole.time_since_epoch().count() < -limit) return std::nullopt;
  return std::chrono::time_point_cast<SystemTime::duration>(whole) + nanoseconds(ns);
}

}  // namespace tolm
