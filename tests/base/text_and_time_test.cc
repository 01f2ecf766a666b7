/*
 * Pins down the exact results of the shared text, time, JSON and result helpers. Timestamps and
 * UUIDs are written and parsed back, the UTF-8 helpers are given ill-formed bytes, and the JSON
 * writers are held to the JSON library's output. The reply tests follow a value or a failure from
 * Result to the text that goes out, and the last tests follow a failure through the propagation
 * macros and a change of value type. The tests share no state.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <set>
#include <string_view>
#include <vector>

#include "base/base.h"

namespace tolm {
namespace {

using namespace std::chrono;

// Adds in nanoseconds and then casts to the tick of SystemTime, so a case can give its offset from
// midnight in any unit down to that.
SystemTime at(sys_days day, nanoseconds since_midnight) {
  return time_point_cast<SystemTime::duration>(sys_time<nanoseconds>(day) + since_midnight);
}

TEST(Rfc3339, FractionOnlyWhenNonZeroWithThreeSixOrNineDigits) {
  const sys_days day = 2026y / December / 15;
  struct Case {
    nanoseconds offset;
    const char* text;
  } cases[] = {
      {hours(21) + minutes(37) + seconds(50), "2026-12-15T21:37:50+00:00"},
      {seconds(5) + milliseconds(250), "2026-12-15T00:00:05.250+00:00"},
      {seconds(5) + microseconds(1), "2026-12-15T00:00:05.000001+00:00"},
      {seconds(5) + nanoseconds(7), "2026-12-15T00:00:05.000000007+00:00"},
  };
  for (const Case& c : cases) {
    // The fraction takes the shortest of three, six or nine digits that loses nothing: 250 ms
    // gives .250, 1 µs gives .000001 and 7 ns gives .000000007. Writing the parsed time again
    // shows that the parser kept those digits.
    EXPECT_EQ(format_rfc3339(at(day, c.offset)), c.text);
    const auto parsed = parse_rfc3339(c.text);
    ASSERT_TRUE(parsed.has_value()) << c.text;
    EXPECT_EQ(format_rfc3339(*parsed), c.text);
  }
}

TEST(Rfc3339, ParsesOffsetsAndRefusesMalformedText) {
  // An offset of -01:30 is behind UTC, so 90 minutes are added: 23:30 on the leap day becomes
  // 01:00 on 1 March.
  EXPECT_EQ(format_rfc3339(*parse_rfc3339("2024-02-29T23:30:00-01:30")), "2024-03-01T01:00:00+00:00");
  EXPECT_EQ(format_rfc3339(*parse_rfc3339("2024-01-01T00:00:00Z")), "2024-01-01T00:00:00+00:00");
  // A single fraction digit means tenths, hence .500. A signed 64-bit count of nanoseconds from
  // 1970 ends in 2262, so the year 2200 still fits one.
  EXPECT_EQ(format_rfc3339(*parse_rfc3339("2200-06-01T00:00:00.5Z")), "2200-06-01T00:00:00.500+00:00");
  // The malformed ones are empty text, a day the month lacks, no offset, hour 24, a point without
  // digits, an offset without its colon, and trailing text.
  for (const char* bad : {"", "2024-02-30T00:00:00Z", "2024-01-01T00:00:00", "2024-01-01T24:00:00Z",
                          "2024-01-01T00:00:00.Z", "2024-01-01T00:00:00+0100", "2024-01-01T00:00:00Zx",
                          // Beyond what the clock can count.
                          "3838-12-16T10:00:00Z", "9999-12-31T23:59:59.999999999Z", "1000-01-01T00:00:00Z"}) {
    EXPECT_FALSE(parse_rfc3339(bad).has_value()) << bad;
  }
}

TEST(Uuid, Version4LowerCaseHyphenatedAndFresh) {
  // The third group begins with the version, 4, and the fourth with 8, 9, a or b, the digits whose
  // top two bits are the variant 10.
  const std::regex shape("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string id = new_uuid_v4();
    EXPECT_TRUE(std::regex_match(id, shape)) << id;
    EXPECT_TRUE(is_uuid_text(id));
    seen.insert(id);
  }
  // Version 4 leaves 122 random bits, so a repeat among 200 would point to the generator and not
  // to chance.
  EXPECT_EQ(seen.size(), 200u);
  EXPECT_FALSE(is_uuid_text("3f2b8c1e-9a4d-4e6f-b1c2-0d9e8f7a6b5"));
  EXPECT_FALSE(is_uuid_text("3f2b8c1e-9a4d-4e6f-b1c2_0d9e8f7a6b5c"));
}

TEST(Uuid, ParsesHyphenatedAndPlainFormsInEitherCase) {
  const char* const forms[] = {"b50ad385-829d-3141-a216-7e7d7539ba7f", "B50AD385-829D-3141-A216-7E7D7539BA7F",
                               "b50ad385829d3141a2167e7d7539ba7f"};
  for (const char* form : forms) {
    const auto bytes = parse_uuid(form);
    ASSERT_TRUE(bytes.has_value()) << form;
    EXPECT_EQ((*bytes)[0], 0xb5);
    EXPECT_EQ((*bytes)[15], 0x7f);
    EXPECT_EQ(format_uuid(*bytes), "b50ad385-829d-3141-a216-7e7d7539ba7f");
  }
  // Length alone does not decide: the third and fifth texts have the accepted lengths, 32 and 36,
  // and fail on the letter g and on a missing hyphen.
  for (const char* bad : {"", "b50ad385-829d-3141-a216-7e7d7539ba7", "b50ad385829d3141a2167e7d7539ba7g",
                          "b50ad385829d3141a2167e7d7539ba7f00", "b50ad385-829d3141-a216-7e7d7539ba7f0",
                          "{b50ad385-829d-3141-a216-7e7d7539ba7f}"}) {
    EXPECT_FALSE(parse_uuid(bad).has_value()) << bad;
  }
}

TEST(Utf8, ValidityCountsAndCuts) {
  EXPECT_TRUE(is_valid_utf8("Grüße, 世界 🎮"));
  // In turn: an overlong slash, a surrogate (U+D800), a value past U+10FFFF, a sequence cut short,
  // a lone continuation byte, and a byte that UTF-8 does not use.
  for (const char* bad : {"\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82", "\x80", "\xFF"}) {
    EXPECT_FALSE(is_valid_utf8(bad)) << bad;
  }
  // The four characters take 1, 2, 3 and 4 bytes, so a count or cut made in bytes would give a
  // different answer.
  EXPECT_EQ(count_scalars("aé世🎮"), 4u);
  EXPECT_EQ(first_scalars("aé世🎮", 2), "aé");
  EXPECT_EQ(first_scalars("ab", 5), "ab");
  EXPECT_EQ(last_scalars("aé世🎮", 2), "世🎮");
  EXPECT_EQ(last_scalars("aé", 0), "");
}

TEST(Utf8, LossyDecodingReplacesMaximalInvalidSubparts) {
  // Unicode's recommended practice: one U+FFFD for each maximal subpart of an ill-formed sequence.
  EXPECT_EQ(decode_utf8_lossy("a\xFF"
                              "b"),
            "a\uFFFD"
            "b");
  // E2 82 is a good start of a three-byte character and is replaced once. C0 can't start a
  // character, so C0 AF further down counts as two faults.
  EXPECT_EQ(decode_utf8_lossy("\xE2\x82"
                              "x"),
            "\uFFFD"
            "x");
  EXPECT_EQ(decode_utf8_lossy("\xF0\x9F\x8E"), "\uFFFD");
  EXPECT_EQ(decode_utf8_lossy("\xC0\xAF"), "\uFFFD\uFFFD");
  EXPECT_EQ(decode_utf8_lossy("ok é"), "ok é");
}

// ASCII is read eight bytes at a time: a fault or a longer sequence at each place of a word, and
// at the end, is found as well as at the start.
TEST(Utf8, LossyDecodingAndValidityAtEveryPlaceOfAWord) {
  const struct {
    const char* inserted;
    const char* decoded;
    bool valid;
  } cases[] = {
      {"\xFF", "\uFFFD", false},  {"\xE2\x82", "\uFFFD", false},      {"\xC0\xAF", "\uFFFD\uFFFD", false},
      {"\u00E9", "\u00E9", true}, {"\U0001F3AE", "\U0001F3AE", true},
  };
  for (const auto& c : cases) {
    // Up to 17 bytes before it, the insertion meets each offset in two eight-byte words and the
    // first places of a third.
    for (size_t before = 0; before <= 17; ++before) {
      // With nothing after it, a cut sequence meets the end of the text; nine bytes leave more
      // than a whole word to read on.
      for (const size_t after : {0, 1, 9}) {
        const std::string head(before, 'a');
        const std::string tail(after, 'b');
        EXPECT_EQ(decode_utf8_lossy(head + c.inserted + tail), head + c.decoded + tail) << before << "+" << after;
        EXPECT_EQ(is_valid_utf8(head + c.inserted + tail), c.valid) << before << "+" << after;
      }
    }
  }
  EXPECT_EQ(decode_utf8_lossy(std::string(40, 'x')), std::string(40, 'x'));
  EXPECT_TRUE(is_valid_utf8(""));
}

TEST(Utf8, CaseMapping) {
  // The ASCII helpers leave letters outside ASCII as they are; unicode_lower maps those too.
  EXPECT_EQ(ascii_upper("con.txt é"), "CON.TXT é");
  EXPECT_EQ(ascii_lower("ÄBC"), "Äbc");
  EXPECT_EQ(unicode_lower("ÄÖÜ ÉCOLE Σ"), "äöü école σ");
}

TEST(Utf8, TrimsUnicodeWhiteSpaceAtBothEnds) {
  // The last four spaces take two or three bytes each in UTF-8, so the trim has to work in whole
  // characters.
  EXPECT_EQ(trim_white_space(" \t\r\n key \u00a0\u2003\u3000\u2029"), "key");
  EXPECT_EQ(trim_white_space("\u0085a b\u202f"), "a b");
  EXPECT_EQ(trim_white_space(" \u00a0 "), "");
  EXPECT_EQ(trim_white_space(""), "");
  // Zero-width space and the byte-order mark are not white space.
  EXPECT_EQ(trim_white_space("\u200bkey\ufeff"), "\u200bkey\ufeff");
  EXPECT_EQ(trim_white_space("\u00e9 "), "\u00e9");
}

TEST(Utf8, SplitAtWhiteSpace) {
  using Pieces = std::vector<std::string_view>;
  EXPECT_EQ(split_at_white_space(">=1.20\u00a0<1.21"), (Pieces{">=1.20", "<1.21"}));
  // White space at the ends, or several in a row, gives no empty pieces.
  EXPECT_EQ(split_at_white_space("\u3000a\t\u2029 b\u0085"), (Pieces{"a", "b"}));
  EXPECT_EQ(split_at_white_space(" \u00a0 "), Pieces{});
  EXPECT_EQ(split_at_white_space(""), Pieces{});
  // Zero-width space is no white space; a stray byte stays in its piece.
  EXPECT_EQ(split_at_white_space("a\u200bb \xff c"), (Pieces{"a\u200bb", "\xff", "c"}));
}

// The hand-written JSON text is the JSON library's, byte for byte: each kind of character at
// every place in a text (the writer looks at eight bytes at a time), and bad UTF-8 replaced.
TEST(JsonText, StringsAreWrittenAsTheJsonLibraryWritesThem) {
  using nlohmann::json;
  const std::string kinds[] = {
      "\"",   "\\",   "\n",           "\b",      "\f", "\r",       "\t",           std::string(1, '\0'),
      "\x01", "\x1f", "\x7f",         " ",       "/",  "\xc3\xbc", "\xe2\x82\xac", "\xf0\x9f\x8e\xae",
      "\xff", "\xc3", "\xed\xa0\x80", "\xc0\xaf"};
  for (const std::string& kind : kinds) {
    for (size_t at = 0; at <= 17; ++at) {
      const std::string text = std::string(at, 'a') + kind + std::string(17 - at, 'b');
      std::string out = "[";
      // The text is appended to what out already holds, here a bracket, and the return value tells
      // whether it was valid UTF-8.
      const bool utf8 = append_json_string(out, text);
      // The replace handler is needed because the library's default throws on bad UTF-8; the false
      // leaves characters beyond ASCII unescaped.
      EXPECT_EQ(out, "[" + json(text).dump(-1, ' ', false, json::error_handler_t::replace))
          << ::testing::PrintToString(text);
      EXPECT_EQ(utf8, is_valid_utf8(text)) << ::testing::PrintToString(text);
    }
  }
  // Plain text is written in one piece up to a length and in parts beyond it.
  for (const size_t length : {0, 95, 96, 97, 300}) {
    const std::string text(length, 'p');
    std::string out = "[";
    EXPECT_TRUE(append_json_string(out, text));
    EXPECT_EQ(out, "[\"" + text + "\"") << length;
  }
}

TEST(JsonText, TheWriterWritesCompactAndPrettyFormsAsTheJsonLibrary) {
  using nlohmann::json;
  // The same calls drive both forms. In an object a key comes before its value; commas, colons and
  // line breaks are left to the writer.
  const auto write = [](JsonTextWriter& w) {
    w.begin_object();
    w.key("empty object");
    w.begin_object();
    w.end_object();
    w.fixed_key("empty array");
    w.begin_array();
    w.end_array();
    w.key("list");
    w.begin_array();
    // This is 2^64 - 1, which neither a signed 64-bit integer nor a double can hold exactly.
    w.number(18446744073709551615u);
    w.boolean(false);
    w.null();
    w.begin_object();
    w.key("n\u00e4me");
    w.text("v");
    w.fixed_key("k");
    w.text("");
    w.end_object();
    w.end_array();
    w.end_object();
  };
  // ordered_json keeps members in the order written; plain json sorts its keys and would put
  // "empty array" first.
  const nlohmann::ordered_json value = nlohmann::ordered_json::parse(R"({"empty object":{},"empty array":[],
                                     "list":[18446744073709551615,false,null,{"n\u00e4me":"v","k":""}]})");
  std::string compact, pretty;
  JsonTextWriter compact_writer(compact, JsonTextWriter::Form::kCompact);
  JsonTextWriter pretty_writer(pretty, JsonTextWriter::Form::kPretty);
  write(compact_writer);
  write(pretty_writer);
  EXPECT_EQ(compact, value.dump());
  EXPECT_EQ(pretty, value.dump(2));
  EXPECT_TRUE(pretty_writer.utf8_outcome().ok());

  // Indents deeper than the writer keeps ready-made.
  std::string deep;
  JsonTextWriter deep_writer(deep, JsonTextWriter::Form::kPretty);
  json nested = json::array({1});
  for (int depth = 0; depth < 40; ++depth) deep_writer.begin_array();
  deep_writer.number(1);
  for (int depth = 0; depth < 40; ++depth) deep_writer.end_array();
  // 39 wraps around the [1] made above give 40 levels, as many as the begin_array calls.
  for (int depth = 1; depth < 40; ++depth) nested = json::array({nested});
  EXPECT_EQ(deep, nested.dump(2));
}

// A written value goes out as its text; every other value as the JSON library writes it.
TEST(JsonText, RepliesCarryWrittenTextAsItIs) {
  using nlohmann::json;
  // With b before a, the reply shows whether the text was kept: parsing it and dumping it again
  // would put a first.
  const ReplyValue written = ReplyValue::written(R"({"b":1,"a":[true]})");
  EXPECT_TRUE(written.is_written());
  EXPECT_FALSE(ReplyValue(json::binary({1, 2})).is_written());
  EXPECT_EQ(reply_text(written), R"({"ok":{"b":1,"a":[true]}})");
  EXPECT_EQ(written.readable(), json({{"a", {true}}, {"b", 1}}));
  // The stray byte FF goes out as U+FFFD, which is EF BF BD in UTF-8, and the reply is still sent
  // as valid text.
  EXPECT_EQ(reply_text(json({{"k", "\xff"}})), "{\"ok\":{\"k\":\"\xef\xbf\xbd\"}}");
  EXPECT_EQ(reply_text(Result<json>(fail("No."))), R"({"error":"No."})");

  // Its pieces, sent one after the other, are the same text, the written value not copied.
  const Result<ReplyValue> answers[] = {written, ReplyValue(json({{"k", "\xff"}})), Result<ReplyValue>(fail("No."))};
  for (const Result<ReplyValue>& answer : answers) {
    const ReplyPieces pieces = reply_pieces(answer);
    EXPECT_EQ(pieces.head + std::string(pieces.body) + pieces.tail, reply_text(answer));
  }
  // The result is kept in a variable because the body of its pieces points into the text it holds.
  const Result<ReplyValue> held = written;
  // Equal addresses show that nothing was copied, which comparing the texts could not.
  EXPECT_EQ(reply_pieces(held).body.data(), held->written_text()->data());
}

// The page tells an installed project, one with nothing that fits and a link with no app to open it
// by the reply's reason; every other failure goes out as its text alone.
TEST(JsonText, FailedRepliesNameOnlyTheKindsThePageActsOn) {
  using nlohmann::json;
  const struct {
    FailureKind kind;
    const char* text;
  } cases[] = {
      {FailureKind::kAlreadyPresent, R"({"error":"No.","reason":"already-present"})"},
      {FailureKind::kNoFittingVersion, R"({"error":"No.","reason":"no-fitting-version"})"},
      {FailureKind::kNoHandler, R"({"error":"No.","reason":"no-handler"})"},
      {FailureKind::kOther, R"({"error":"No."})"},
      {FailureKind::kCancelled, R"({"error":"No."})"},
      {FailureKind::kMissing, R"({"error":"No."})"},
      {FailureKind::kUnsent, R"({"error":"No."})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(reply_text(Result<json>(fail("No.", c.kind))), c.text) << static_cast<int>(c.kind);
  }
  // The system error code 28 belongs to the failure but is left out of the reply.
  EXPECT_EQ(reply_text(Result<json>(Failure{"Disk full.", 28, FailureKind::kOther})), R"({"error":"Disk full."})");
}

TEST(OsError, SystemTextWithCode) {
  // The numbers and wording are those of Linux with its usual C library; another platform may
  // phrase them differently.
  EXPECT_EQ(os_error_text(2), "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_text(std::make_error_code(std::errc::permission_denied)), "Permission denied (os error 13)");
  EXPECT_EQ(walk_error_text("/data/games", "Permission denied (os error 13)"),
            "IO error for operation on /data/games: Permission denied (os error 13)");
}

TEST(ResultValue, CarriesValueOrMessageAndPropagates) {
  const auto half = [](int n) -> Result<int> {
    if (n % 2) return fail("Odd number.");
    return n / 2;
  };
  const auto quarter = [&](int n) -> Result<int> {
    // On a failure the macro returns it from quarter at once, so the second halving runs only with
    // a value in h.
    TOLM_ASSIGN_OR_RETURN(const int h, half(n));
    return half(h);
  };
  EXPECT_EQ(*quarter(8), 2);
  // 6 halves to 3, and the second call fails on that; its message comes out of quarter unchanged.
  EXPECT_EQ(quarter(6).error(), "Odd number.");
  const auto check = [&](int n) -> Status {
    TOLM_TRY(quarter(n));
    return ok_status();
  };
  EXPECT_TRUE(check(4).ok());
  // 2 halves to 1, which the second halving refuses. The macro passes the failure of a Result<int>
  // on as a Status.
  EXPECT_EQ(check(2).error(), "Odd number.");
}

// A result of one value type taken as another (a JSON value as an answer) keeps the failure whole.
TEST(ResultValue, ConvertsTheValueAndKeepsTheFailureWithItsCause) {
  const Result<ReplyValue> value = Result<nlohmann::json>(nlohmann::json{{"a", 1}});
  ASSERT_TRUE(value.ok());
  EXPECT_EQ(reply_text(value), R"({"ok":{"a":1}})");
  // Message, system code and kind are separate parts of a failure; a conversion that passed on the
  // message alone would lose the other two.
  const Result<ReplyValue> system = Result<nlohmann::json>(Failure{"Disk full.", 28, FailureKind::kOther});
  EXPECT_EQ(system.error(), "Disk full.");
  EXPECT_EQ(system.os_error(), 28);
  const Result<ReplyValue> cancelled = Result<nlohmann::json>(fail("Cancelled.", FailureKind::kCancelled));
  EXPECT_EQ(cancelled.kind(), FailureKind::kCancelled);
}

}  // namespace
}  // namespace tolm
