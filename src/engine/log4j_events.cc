#include "engine/log4j_events.h"

#include <charconv>
#include <chrono>
#include <optional>

#include "base/utf8.h"
#include "platform/clock.h"

namespace tolm::engine {
namespace {

constexpr size_t kMaxEventBytes = 1'048'576;
constexpr size_t kMaxTagBytes = 65'536;
constexpr size_t kMaxNameBytes = 32;
constexpr size_t kMaxEntityBytes = 12;
constexpr std::string_view kEventName = "log4j:event";

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool is_blank(std::string_view text) {
  for (const char c : text) {
    if (!is_space(c)) return false;
  }
  return true;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// The text of the entity between '&' and ';': one of the five XML names or a character reference.
std::optional<std::string> entity_text(std::string_view name) {
  if (name == "lt") return "<";
  if (name == "gt") return ">";
  if (name == "amp") return "&";
  if (name == "quot") return "\"";
  if (name == "apos") return "'";
  if (name.size() < 2 || name[0] != '#') return std::nullopt;
  const bool hex = name[1] == 'x' || name[1] == 'X';
  const std::string_view digits = name.substr(hex ? 2 : 1);
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  uint32_t scalar = 0;
  for (const char c : digits) {
    uint32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint32_t>(c - '0');
    } else if (hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f') {
      digit = static_cast<uint32_t>((c | 0x20) - 'a' + 10);
    } else {
      return std::nullopt;
    }
    scalar = scalar * (hex ? 16 : 10) + digit;
  }
  // A reference to no character at all reads as the replacement character.
  if (scalar == 0 || (scalar >= 0xD800 && scalar <= 0xDFFF) || scalar > 0x10FFFF) scalar = 0xFFFD;
  std::string text;
  append_utf8(text, scalar);
  return text;
}

// An attribute value with its entities replaced; none when one is not an entity. As XML reads it,
// each white space character written as it is reads as a space; a line break given by reference
// reads as one too, since the value stands on the line of the event's header.
std::optional<std::string> attribute_text(std::string_view value) {
  std::string text;
  for (size_t at = 0; at < value.size(); ++at) {
    if (value[at] != '&') {
      text += is_space(value[at]) ? ' ' : value[at];
      continue;
    }
    const size_t end = value.find(';', at);
    if (end == std::string_view::npos) return std::nullopt;
    const std::optional<std::string> entity = entity_text(value.substr(at + 1, end - at - 1));
    if (!entity) return std::nullopt;
    text += *entity == "\n" || *entity == "\r" ? " " : *entity;
    at = end;
  }
  return text;
}

// `text` cut at its line feeds, a carriage return before one dropped with it.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  for (;;) {
    const size_t feed = text.find('\n');
    std::string_view line = text.substr(0, feed);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (feed == std::string_view::npos) return lines;
    text.remove_prefix(feed + 1);
  }
}

}  // namespace

std::string local_event_time(int64_t milliseconds) {
  return platform::local_time_text(std::chrono::system_clock::time_point(std::chrono::milliseconds(milliseconds)),
                                   "%H:%M:%S");
}

void Log4jEvents::take(std::string_view text, std::vector<std::string>& lines) {
  for (size_t at = 0; at < text.size();) {
    // Within a plain line that has begun, nothing but its end matters.
    if (mode_ == Mode::kLine && line_plain_) {
      const size_t feed = text.find('\n', at);
      const size_t end = feed == std::string_view::npos ? text.size() : feed;
      line_.append(text.substr(at, end - at));
      at = end;
      if (at == text.size()) break;
    }
    read(text[at++], lines);
  }
}

void Log4jEvents::finish(std::vector<std::string>& lines) {
  if (mode_ != Mode::kLine) pass_through(raw_.size(), lines);
  if (line_plain_ || (!line_.empty() && !closing_line_)) lines.push_back(line_);
  start_line("", false);
}

void Log4jEvents::read(char c, std::vector<std::string>& lines) {
  if (mode_ == Mode::kLine) {
    read_line(c, lines);
    return;
  }
  if (mode_ == Mode::kName) {
    read_name(c, lines);
    return;
  }
  raw_ += c;
  if (raw_.size() > kMaxEventBytes) {
    pass_through(raw_.size(), lines);
  } else if (mode_ == Mode::kTag) {
    read_tag(c, lines);
  } else if (mode_ == Mode::kContent) {
    read_content(c, lines);
  } else if (mode_ == Mode::kEntity) {
    read_entity(c, lines);
  } else {
    read_cdata(c, lines);
  }
}

void Log4jEvents::read_line(char c, std::vector<std::string>& lines) {
  if (c == '\n') {
    // Blank lines right after an event are the layout's own: log4j 1.2 ends each event with one.
    const bool closing = closing_line_ && !line_plain_;
    if (!closing) lines.push_back(line_);
    start_line("", closing);
    return;
  }
  if (c == '<' && !line_plain_) {
    raw_ = line_ + '<';
    line_.clear();
    name_.clear();
    mode_ = Mode::kName;
    return;
  }
  line_ += c;
  line_plain_ = line_plain_ || !is_space(c);
}

void Log4jEvents::start_line(std::string_view text, bool closing) {
  line_ = text;
  line_plain_ = !is_blank(line_);
  closing_line_ = closing;
}

void Log4jEvents::read_name(char c, std::vector<std::string>& lines) {
  const bool ends_name = is_space(c) || c == '>' || c == '/' || c == '<';
  if (!ends_name && name_.size() < kMaxNameBytes) {
    name_ += c;
    raw_ += c;
    return;
  }
  if (ends_name && ascii_lower(name_) == kEventName) {
    tag_start_ = raw_.size() - name_.size() - 1;
    tag_ = name_;
    quote_ = 0;
    open_.clear();
    mode_ = Mode::kTag;
    read(c, lines);
    return;
  }
  // Not an event: the line is plain text from its start.
  start_line(raw_, false);
  raw_.clear();
  mode_ = Mode::kLine;
  read_line(c, lines);
}

void Log4jEvents::read_tag(char c, std::vector<std::string>& lines) {
  if (quote_ != 0) {
    if (c == quote_) quote_ = 0;
    tag_ += c;
  } else if (c == '"' || c == '\'') {
    quote_ = c;
    tag_ += c;
  } else if (c == '>') {
    take_tag(lines);
    return;
  } else {
    tag_ += c;
    if (tag_ == "![CDATA[") {
      tag_.clear();
      brackets_ = 0;
      mode_ = Mode::kCData;
      return;
    }
  }
  if (tag_.size() > kMaxTagBytes) pass_through(raw_.size(), lines);
}

void Log4jEvents::read_content(char c, std::vector<std::string>& lines) {
  if (c == '<') {
    tag_.clear();
    quote_ = 0;
    tag_start_ = raw_.size() - 1;
    mode_ = Mode::kTag;
  } else if (c == '&') {
    entity_.clear();
    mode_ = Mode::kEntity;
  } else {
    add_text(std::string_view(&c, 1), lines);
  }
}

void Log4jEvents::read_entity(char c, std::vector<std::string>& lines) {
  if (c != ';') {
    entity_ += c;
    if (entity_.size() > kMaxEntityBytes) pass_through(raw_.size(), lines);
    return;
  }
  const std::optional<std::string> text = entity_text(entity_);
  if (!text) {
    pass_through(raw_.size(), lines);
    return;
  }
  mode_ = Mode::kContent;
  add_text(*text, lines);
}

void Log4jEvents::read_cdata(char c, std::vector<std::string>& lines) {
  // "]]>" ends the section; brackets are held back until what follows them is known.
  if (c == ']') {
    ++brackets_;
    return;
  }
  const bool ends = c == '>' && brackets_ >= 2;
  std::string text(ends ? brackets_ - 2 : brackets_, ']');
  brackets_ = 0;
  if (ends) {
    mode_ = Mode::kContent;
  } else {
    text += c;
  }
  add_text(text, lines);
}

void Log4jEvents::take_tag(std::vector<std::string>& lines) {
  const std::string tag = std::move(tag_);
  tag_.clear();
  mode_ = Mode::kContent;
  if (open_.empty()) {
    if (!take_start_tag(tag)) pass_through(raw_.size(), lines);
    return;
  }
  if (tag.starts_with('/')) {
    if (ascii_lower(trimmed(std::string_view(tag).substr(1))) != open_.back().second) {
      pass_through(raw_.size(), lines);
      return;
    }
    const Element closed = open_.back().first;
    open_.pop_back();
    if (closed == Element::kEvent) end_event(lines);
    return;
  }
  const std::string_view body = tag;
  const size_t name_end = std::min(body.find_first_of(" \t\r\n/"), body.size());
  const std::string name = ascii_lower(body.substr(0, name_end));
  const bool empty_element = body.ends_with('/');
  if (name == kEventName) {
    // A new event before this one ended: this one is text, the new one is read from its tag.
    const std::string rest = raw_.substr(tag_start_);
    pass_through(tag_start_, lines);
    if (line_plain_) lines.push_back(line_);
    start_line("", false);
    raw_ = rest;
    mode_ = Mode::kContent;
    if (!take_start_tag(tag)) pass_through(raw_.size(), lines);
    return;
  }
  const Element parent = open_.back().first;
  if (name.empty() || name[0] == '!' || name[0] == '?' || parent == Element::kMessage ||
      parent == Element::kThrowable) {
    pass_through(raw_.size(), lines);
    return;
  }
  Element element = Element::kOther;
  if (parent == Element::kEvent && name == "log4j:message") element = Element::kMessage;
  if (parent == Element::kEvent && name == "log4j:throwable") element = Element::kThrowable;
  if (element == Element::kMessage) message_.clear();
  if (element == Element::kThrowable) throwable_.clear();
  if (!empty_element) open_.emplace_back(element, name);
}

bool Log4jEvents::take_start_tag(std::string_view tag) {
  reset_event();
  std::string_view rest = tag.substr(kEventName.size());
  bool timestamp = false;
  bool level = false;
  bool thread = false;
  for (;;) {
    while (!rest.empty() && is_space(rest.front())) rest.remove_prefix(1);
    if (rest.empty()) break;
    const size_t name_end = rest.find_first_of(" \t\r\n=");
    if (name_end == 0 || name_end == std::string_view::npos) return false;
    const std::string name = ascii_lower(rest.substr(0, name_end));
    rest.remove_prefix(name_end);
    while (!rest.empty() && is_space(rest.front())) rest.remove_prefix(1);
    if (rest.empty() || rest.front() != '=') return false;
    rest.remove_prefix(1);
    while (!rest.empty() && is_space(rest.front())) rest.remove_prefix(1);
    if (rest.empty() || (rest.front() != '"' && rest.front() != '\'')) return false;
    const size_t close = rest.find(rest.front(), 1);
    if (close == std::string_view::npos) return false;
    const std::optional<std::string> value = attribute_text(rest.substr(1, close - 1));
    if (!value) return false;
    rest.remove_prefix(close + 1);
    if (name == "timestamp") {
      timestamp_ = *value;
      timestamp = true;
    } else if (name == "level") {
      level_ = *value;
      level = true;
    } else if (name == "thread") {
      thread_ = *value;
      thread = true;
    }
  }
  if (!timestamp || !level || !thread || timestamp_.empty()) return false;
  for (const char c : timestamp_) {
    if (c < '0' || c > '9') return false;
  }
  const std::from_chars_result read =
      std::from_chars(timestamp_.data(), timestamp_.data() + timestamp_.size(), milliseconds_);
  if (read.ec != std::errc() || milliseconds_ > kMaxEventTimestamp) return false;
  open_.emplace_back(Element::kEvent, std::string(kEventName));
  return true;
}

void Log4jEvents::add_text(std::string_view text, std::vector<std::string>& lines) {
  switch (open_.back().first) {
    case Element::kMessage:
      message_ += text;
      return;
    case Element::kThrowable:
      throwable_ += text;
      return;
    case Element::kOther:
      return;
    case Element::kEvent:
      if (!is_blank(text)) pass_through(raw_.size(), lines);
      return;
  }
}

void Log4jEvents::end_event(std::vector<std::string>& lines) {
  const std::vector<std::string_view> message = lines_of(message_);
  lines.push_back("[" + clock_(milliseconds_) + "] [" + thread_ + "/" + level_ + "]: " + std::string(message.front()));
  for (size_t i = 1; i < message.size(); ++i) lines.emplace_back(message[i]);
  if (!throwable_.empty()) {
    std::vector<std::string_view> thrown = lines_of(throwable_);
    if (thrown.back().empty()) thrown.pop_back();
    for (const std::string_view line : thrown) lines.emplace_back(line);
  }
  reset_event();
  raw_.clear();
  mode_ = Mode::kLine;
  start_line("", true);
}

void Log4jEvents::pass_through(size_t end, std::vector<std::string>& lines) {
  std::string_view text = std::string_view(raw_).substr(0, end);
  for (size_t feed = text.find('\n'); feed != std::string_view::npos; feed = text.find('\n')) {
    lines.emplace_back(text.substr(0, feed));
    text.remove_prefix(feed + 1);
  }
  start_line(text, false);
  raw_.clear();
  reset_event();
  mode_ = Mode::kLine;
}

void Log4jEvents::reset_event() {
  open_.clear();
  tag_.clear();
  quote_ = 0;
  entity_.clear();
  brackets_ = 0;
  timestamp_.clear();
  level_.clear();
  thread_.clear();
  message_.clear();
  throwable_.clear();
}

}  // namespace tolm::engine
