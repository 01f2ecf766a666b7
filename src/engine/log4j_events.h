// The game's console output as the player knows it. A client started with its version's logging
// configuration prints each log record as a log4j XML event (the legacy XMLLayout form):
//
//   <log4j:Event logger="net.minecraft.client.Minecraft" timestamp="1700000000000" level="INFO" thread="Render thread">
//     <log4j:Message><![CDATA[Setting user: Steve]]></log4j:Message>
//     <log4j:Throwable><![CDATA[java.lang.IllegalStateException: boom
//   	at a.b.C.d(C.java:1)
//   ]]></log4j:Throwable>
//   </log4j:Event>
//
// Log4jEvents turns that stream back into the plain lines of the game's own latest.log,
// "[HH:MM:SS] [thread/LEVEL]: message", each further line of the message and of the throwable on
// a line of its own. Text outside events is passed on as it stands, line by line.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolm::engine {

// An event's time stamp (milliseconds since 1970-01-01 UTC, at most kMaxEventTimestamp) as the
// plain line shows it, "HH:MM:SS".
using EventClock = std::function<std::string(int64_t milliseconds)>;

// The latest time stamp a system_clock time point holds (April 2262); an event stamped later is
// malformed.
inline constexpr int64_t kMaxEventTimestamp =
    std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::duration::max()).count();

// The time stamp in this machine's local time, as the game's own log writes it.
std::string local_event_time(int64_t milliseconds);

// One stream's reader, fed as the bytes come: pure, apart from the clock it is given. An event is
// recognised where "<log4j:Event" begins a line (after white space), element names in either
// letter case; it may span any number of reads and lines. Message and throwable text is read from
// CDATA sections and from character data with the five XML entities and character references; the
// logger, NDC, location and properties are left out. In the thread and level, white space written
// as it is and a line break written as a reference read as a space. An event that proves
// malformed (a broken tag, text or markup where the format has none, a start tag without
// timestamp, level or thread, a time stamp that is not a number up to kMaxEventTimestamp, a
// mismatched end tag, a new event before its end, more than 1 MiB, or the stream ending first) is
// passed on as its raw text, line by line, and reading goes on after it. The rest of the line that
// closes an event, and the lines after it up to the next that is not blank, are dropped when they
// are only white space. One thread at a time.
class Log4jEvents {
 public:
  explicit Log4jEvents(EventClock clock) : clock_(std::move(clock)) {}

  // Reads the next piece of the stream (UTF-8, split anywhere) and appends each line it completes
  // to `lines`, without its line feed.
  void take(std::string_view text, std::vector<std::string>& lines);

  // The stream has ended: appends what is still open, an event's raw text or a last line.
  void finish(std::vector<std::string>& lines);

 private:
  enum class Mode { kLine, kName, kTag, kContent, kEntity, kCData };
  enum class Element { kEvent, kMessage, kThrowable, kOther };

  void read(char c, std::vector<std::string>& lines);
  void read_line(char c, std::vector<std::string>& lines);
  void read_name(char c, std::vector<std::string>& lines);
  void read_tag(char c, std::vector<std::string>& lines);
  void read_content(char c, std::vector<std::string>& lines);
  void read_entity(char c, std::vector<std::string>& lines);
  void read_cdata(char c, std::vector<std::string>& lines);
  void start_line(std::string_view text, bool closing);
  void take_tag(std::vector<std::string>& lines);
  bool take_start_tag(std::string_view tag);
  void add_text(std::string_view text, std::vector<std::string>& lines);
  void end_event(std::vector<std::string>& lines);
  // Passes raw_[0, end) on as lines and reads on as plain text; the last, unended line stays open.
  void pass_through(size_t end, std::vector<std::string>& lines);
  void reset_event();

  EventClock clock_;
  Mode mode_ = Mode::kLine;
  std::string line_;                                   // the plain line being read
  bool line_plain_ = false;                            // line_ holds more than white space
  bool closing_line_ = false;                          // only blank text came since an event's end
  std::string raw_;                                    // the event's text as it came
  std::string name_;                                   // the first tag's name, while it is read
  std::string tag_;                                    // the text between '<' and '>' of the tag being read
  size_t tag_start_ = 0;                               // where that tag begins in raw_
  char quote_ = 0;                                     // the quote of an attribute value being read in tag_
  std::string entity_;                                 // the text between '&' and ';'
  size_t brackets_ = 0;                                // ']' just read in a CDATA section
  std::vector<std::pair<Element, std::string>> open_;  // the elements open, outermost first, by name
  std::string timestamp_, level_, thread_, message_, throwable_;
  int64_t milliseconds_ = 0;  // the event's time stamp, once its start tag has been read
};

}  // namespace tolm::engine
