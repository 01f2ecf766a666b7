// The game's output as the log keeps it: log4j XML events read back into the game's plain lines,
// whatever the reads split, and a stream's bytes cut into valid UTF-8 lines.
#include <gtest/gtest.h>
#include <time.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "engine/log4j_events.h"
#include "engine/output_lines.h"

namespace tolm::engine {
namespace {

using Lines = std::vector<std::string>;

// The time of day in UTC, so that the expected lines do not depend on the machine's zone.
std::string utc_time(int64_t milliseconds) {
  // The division drops the milliseconds and the remainder drops whole days: 1700000000000 becomes
  // 1,700,000,000 seconds, then 80,000 into the day, which prints as 22:13:20.
  const int64_t seconds = milliseconds / 1000 % 86'400;
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(seconds / 3600),
                static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  return text;
}

// What a reader (Log4jEvents or OutputLines) gives for `input` taken in the pieces that `cuts`
// (ascending offsets) make.
template <class Reader>
Lines read_in_pieces(const std::string& input, const std::vector<size_t>& cuts = {}) {
  // A new reader for each call, so no half-read line or event carries over from one way of cutting
  // to the next.
  Reader reader(utc_time);
  Lines lines;
  size_t from = 0;
  // The offsets must ascend and stay within the input: `cut - from` is unsigned, so a smaller cut
  // after a larger one would wrap and take the rest of the input. Cuts {3, 5} of 8 bytes give the
  // pieces [0,3), [3,5) and [5,8).
  for (const size_t cut : cuts) {
    reader.take(std::string_view(input).substr(from, cut - from), lines);
    from = cut;
  }
  // The piece after the last cut; without cuts it is the whole input.
  reader.take(std::string_view(input).substr(from), lines);
  // Input may end inside a line or an event. What the reader still holds back then, such as the
  // event cut off in its message, comes out only here.
  reader.finish(lines);
  return lines;
}

Lines read_events(const std::string& input, const std::vector<size_t>& cuts = {}) {
  return read_in_pieces<Log4jEvents>(input, cuts);
}

// An event as the game's client prints it, with the message (and throwable) as given.
std::string event(const std::string& attributes, const std::string& message,
                  const std::optional<std::string>& throwable = std::nullopt) {
  // The line feeds and indentation between the elements are part of the test: the reader has to
  // skip them, while stray text in the same place makes it pass the event through. The message
  // goes into one CDATA section, so it must not hold "]]>" itself.
  std::string text = "<log4j:Event " + attributes + ">\n  <log4j:Message><![CDATA[" + message + "]]></log4j:Message>\n";
  if (throwable) text += "  <log4j:Throwable><![CDATA[" + *throwable + "]]></log4j:Throwable>\n";
  return text + "</log4j:Event>\n";
}

// This time stamp is 22:13:20 in UTC, the time that the expected lines of the cases using it begin
// with.
constexpr const char* kClient =
    R"(logger="net.minecraft.client.Minecraft" timestamp="1700000000000" level="INFO" thread="Render thread")";

struct EventCase {
  const char* label;
  std::string input;
  Lines lines;
};

// Both event tests use these cases: one reads each input on its own, the other joins the small
// ones into a single stream.
std::vector<EventCase> event_cases() {
  // The message text alone is 1 MiB, so the tags around it take the whole event over that size.
  const std::string big(1'048'576, 'x');
  // Two expectations are easy to misread. In the white space case a literal tab and the references
  // to a line feed and a carriage return become spaces, but the referenced tab stays a tab. In the
  // time stamp cases 9223372036854 ms is the last whole millisecond that 64-bit nanoseconds can
  // hold and 9223372036855 is one too many; leading zeros do not count against a number.
  return {
      {"a message", event(kClient, "Setting user: Steve"), {"[22:13:20] [Render thread/INFO]: Setting user: Steve"}},
      {"a throwable as its lines, a message's further lines as they are",
       event(R"(logger="x" timestamp="1700000001999" level="ERROR" thread="main")", "Crashed\nwith two lines",
             "java.lang.IllegalStateException: boom\n\tat a.b.C.d(C.java:1)\n"),
       {"[22:13:21] [main/ERROR]: Crashed", "with two lines", "java.lang.IllegalStateException: boom",
        "\tat a.b.C.d(C.java:1)"}},
      {"log4j 1.2's own names, its NDC, location, properties and the blank line after each event",
       "<log4j:event logger=\"a\" timestamp=\"0\" level=\"WARN\" thread=\"main\">\n"
       "<log4j:message><![CDATA[hi]]></log4j:message>\n<log4j:NDC><![CDATA[context]]></log4j:NDC>\n"
       "<log4j:throwable><![CDATA[java.lang.Error: x\n\tat y\n]]></log4j:throwable>\n"
       "<log4j:locationInfo class=\"a\" method=\"b\" file=\"c\" line=\"1\"/>\n"
       "<log4j:properties>\n<log4j:data name=\"k\" value=\"v\"/>\n</log4j:properties>\n</log4j:event>\n\n"
       "after\n",
       {"[00:00:00] [main/WARN]: hi", "java.lang.Error: x", "\tat y", "after"}},
      {"character data with entities, and an attribute in single quotes with them",
       "<log4j:Event timestamp='0' level='INFO' thread='Worker &quot;1&quot;'>"
       "<log4j:Message>a &lt;b&gt; &amp; &#233;&#x263A;&apos;</log4j:Message></log4j:Event>\n",
       {"[00:00:00] [Worker \"1\"/INFO]: a <b> & \u00e9\u263a'"}},
      {"white space and line breaks in an attribute, literal or referenced, as spaces on the one line",
       "<log4j:Event timestamp=\"0\" level=\"INFO\" thread=\"Render\n\tthread &#10;&#13;&#9;\">"
       "<log4j:Message>x</log4j:Message></log4j:Event>\n",
       {"[00:00:00] [Render  thread   \t/INFO]: x"}},
      {"a message holding ]]>, which log4j writes as two sections",
       "<log4j:Event timestamp=\"0\" level=\"INFO\" thread=\"t\"><log4j:Message><![CDATA[x ]]>]]&gt;<![CDATA[ y]] "
       "z]]]></log4j:Message></log4j:Event>\n",
       {"[00:00:00] [t/INFO]: x ]]> y]] z]"}},
      {"text outside events passes as it stands; blank lines between plain lines stay",
       "plain\n<b>bold</b>\n\n  indented <log4j:Event\n</log4j:Event>\n",
       {"plain", "<b>bold</b>", "", "  indented <log4j:Event", "</log4j:Event>"}},
      {"events on one line each, and text after an event's end",
       "<log4j:Event timestamp=\"0\" level=\"INFO\" thread=\"a\"><log4j:Message><![CDATA[one]]></log4j:Message>"
       "</log4j:Event>  <log4j:Event timestamp=\"1000\" level=\"INFO\" thread=\"b\"><log4j:Message>two"
       "</log4j:Message></log4j:Event> tail\n",
       {"[00:00:00] [a/INFO]: one", "[00:00:01] [b/INFO]: two", " tail"}},
      {"an event without a time stamp is passed through",
       "<log4j:Event level=\"INFO\" thread=\"main\">\n  <log4j:Message><![CDATA[m]]></log4j:Message>\n"
       "</log4j:Event>\n",
       {"<log4j:Event level=\"INFO\" thread=\"main\">", "  <log4j:Message><![CDATA[m]]></log4j:Message>",
        "</log4j:Event>"}},
      {"a time stamp that is no number, and text between an event's elements, are passed through",
       "<log4j:Event timestamp=\"soon\" level=\"INFO\" thread=\"m\"></log4j:Event>\n"
       "<log4j:Event timestamp=\"0\" level=\"INFO\" thread=\"m\">stray<log4j:Message>x</log4j:Message>"
       "</log4j:Event>\n",
       {"<log4j:Event timestamp=\"soon\" level=\"INFO\" thread=\"m\"></log4j:Event>",
        "<log4j:Event timestamp=\"0\" level=\"INFO\" thread=\"m\">stray<log4j:Message>x</log4j:Message>"
        "</log4j:Event>"}},
      {"a time stamp later than a time point holds is passed through; the latest one it holds is read",
       "<log4j:Event timestamp=\"9223372036855\" level=\"INFO\" thread=\"m\"><log4j:Message>late</log4j:Message>"
       "</log4j:Event>\n"
       "<log4j:Event timestamp=\"999999999999999\" level=\"INFO\" thread=\"m\"><log4j:Message>later"
       "</log4j:Message></log4j:Event>\n"
       "<log4j:Event timestamp=\"0009223372036854\" level=\"INFO\" thread=\"m\"><log4j:Message>last"
       "</log4j:Message></log4j:Event>\n",
       {"<log4j:Event timestamp=\"9223372036855\" level=\"INFO\" thread=\"m\"><log4j:Message>late</log4j:Message>"
        "</log4j:Event>",
        "<log4j:Event timestamp=\"999999999999999\" level=\"INFO\" thread=\"m\"><log4j:Message>later"
        "</log4j:Message></log4j:Event>",
        "[23:47:16] [m/INFO]: last"}},
      {"a mismatched end tag and markup inside a message are passed through",
       "<log4j:Event timestamp=\"0\" level=\"INFO\" thread=\"m\"><log4j:Message>x</log4j:Throwable>\n"
       "<log4j:Event timestamp=\"0\" level=\"INFO\" thread=\"m\"><log4j:Message>a<b/></log4j:Message>\n",
       {"<log4j:Event timestamp=\"0\" level=\"INFO\" thread=\"m\"><log4j:Message>x</log4j:Throwable>",
        "<log4j:Event timestamp=\"0\" level=\"INFO\" thread=\"m\"><log4j:Message>a<b/></log4j:Message>"}},
      {"an event that a new one cuts off is passed through; the new one is read",
       "<log4j:Event timestamp=\"0\" level=\"INFO\" thread=\"m\">\n  <log4j:Message><![CDATA[first]]>"
       "</log4j:Message>\n" +
           event(kClient, "second"),
       {"<log4j:Event timestamp=\"0\" level=\"INFO\" thread=\"m\">",
        "  <log4j:Message><![CDATA[first]]></log4j:Message>", "[22:13:20] [Render thread/INFO]: second"}},
      {"an event the stream ends in is passed through",
       "<log4j:Event timestamp=\"0\" level=\"INFO\" thread=\"m\">\n  <log4j:Message><![CDATA[cut",
       {"<log4j:Event timestamp=\"0\" level=\"INFO\" thread=\"m\">", "  <log4j:Message><![CDATA[cut"}},
      {"an event of more than 1 MiB is passed through",
       "<log4j:Event timestamp=\"0\" level=\"INFO\" thread=\"m\"><log4j:Message><![CDATA[" + big +
           "]]></log4j:Message></log4j:Event>\nnext\n",
       {"<log4j:Event timestamp=\"0\" level=\"INFO\" thread=\"m\"><log4j:Message><![CDATA[" + big +
            "]]></log4j:Message></log4j:Event>",
        "next"}},
  };
}

TEST(Log4jEvents, EventsReadAsTheGamesPlainLines) {
  for (const EventCase& c : event_cases()) {
    EXPECT_EQ(read_events(c.input), c.lines) << c.label;
  }
}

// The pump hands the reader whatever each read gave: every cut of the stream reads the same.
TEST(Log4jEvents, EveryCutOfTheStreamReadsTheSame) {
  std::string stream;
  Lines expected;
  for (const EventCase& c : event_cases()) {
    // The whole stream is read again for each cut, so the cost grows with the square of its
    // length; the input of more than 1 MiB would make that far too slow.
    if (c.input.size() > 4096) continue;
    stream += c.input;
    // The line feed keeps an input that ends in mid-line from running into the next case's first
    // line.
    if (!stream.ends_with('\n')) stream += '\n';
  }
  // The uncut reading of the joined stream is the measure, not the cases' own lines put together:
  // this test asks only whether cuts change the result, and the test above checks the result
  // itself.
  expected = read_events(stream);
  // Guards against an empty comparison: if the stream read as next to nothing, all cuts would
  // agree and prove little.
  ASSERT_GT(expected.size(), 20u);
  // Cuts at 0 and at the end are left out because they would only add an empty piece. The
  // assertion stops at the first difference, so one mistake does not print thousands of failures.
  for (size_t cut = 1; cut < stream.size(); ++cut) {
    ASSERT_EQ(read_events(stream, {cut}), expected) << "cut at byte " << cut;
  }
  // A single cut makes the reader carry its state over once. With a cut before each byte after the
  // first, it must carry the state through a whole tag, entity or section end.
  std::vector<size_t> every;
  for (size_t cut = 1; cut < stream.size(); ++cut) every.push_back(cut);
  EXPECT_EQ(read_events(stream, every), expected) << "one byte at a time";
}

TEST(Log4jEvents, TheTimeIsTheEventsOwnInLocalTime) {
  const char* zone = std::getenv("TZ");
  // The value is copied before setenv, which may invalidate the pointer that getenv gave. An empty
  // optional means that TZ was not set, which differs from TZ set to an empty string when it is
  // put back.
  const std::optional<std::string> saved = zone != nullptr ? std::optional<std::string>(zone) : std::nullopt;
  ::setenv("TZ", "EST5", 1);
  ::tzset();
  // EST5 is five hours behind UTC without summer time, so 22:13:20 becomes 17:13:20 and the 999 ms
  // are dropped. Time 0 falls on 19:00 of the day before.
  EXPECT_EQ(local_event_time(1'700'000'000'999), "17:13:20");
  EXPECT_EQ(local_event_time(0), "19:00:00");
  EXPECT_EQ(local_event_time(kMaxEventTimestamp), "18:47:16");
  // The zone belongs to the whole process, so it has to be put back for the tests that follow. The
  // checks above are EXPECTs for that reason: a failed ASSERT would return before this point.
  if (saved) {
    ::setenv("TZ", saved->c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

Lines output_lines(const std::string& bytes, const std::vector<size_t>& cuts = {}) {
  return read_in_pieces<OutputLines>(bytes, cuts);
}

TEST(OutputLines, BytesBecomeValidLinesAndEventsPlainOnes) {
  const std::string mib(1'048'576, 'a');
  // In the case of the unsplit character, the line has 1,048,575 bytes before a character of two
  // bytes. Only its first byte would fit into 1 MiB, so the whole character goes, and the "x"
  // after it goes with the rest of the line.
  const struct Case {
    const char* label;
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"line feeds end lines; a last line without one still counts", "one\ntwo\n\nthree", {"one", "two", "", "three"}},
      {"a carriage return before the line feed goes with it",
       "dos\r\nmac\rmid\r\r\nend\r",
       {"dos", "mac\rmid\r", "end\r"}},
      {"bytes that are not UTF-8 become U+FFFD, the line and the ones after it kept",
       "Caf\xe9 au lait\n\xff\xfe\nnext\n",
       {"Caf\ufffd au lait", "\ufffd\ufffd", "next"}},
      {"a line is cut after 1 MiB and the rest of it discarded", mib + "rest\nnext\n", {mib, "next"}},
      {"a cut never splits a character", mib.substr(1) + "\xc3\xa9" + "x\nnext\n", {mib.substr(1), "next"}},
      {"events with the carriage returns of a Windows console",
       "<log4j:Event timestamp=\"0\" level=\"INFO\" thread=\"main\">\r\n  <log4j:Message><![CDATA[Caf\xe9]]>"
       "</log4j:Message>\r\n  <log4j:Throwable><![CDATA[java.lang.Error\r\n\tat x\r\n]]></log4j:Throwable>\r\n"
       "</log4j:Event>\r\nplain\r\n",
       {"[00:00:00] [main/INFO]: Caf\ufffd", "java.lang.Error", "\tat x", "plain"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(output_lines(c.bytes), c.lines) << c.label;
    // The long inputs are read uncut only; cutting them at each of about a million offsets would
    // read 1 MiB as many times.
    if (c.bytes.size() < 1024) {
      for (size_t cut = 1; cut < c.bytes.size(); ++cut) {
        EXPECT_EQ(output_lines(c.bytes, {cut}), c.lines) << c.label << ", cut at byte " << cut;
      }
    }
  }
}

}  // namespace
}  // namespace tolm::engine
