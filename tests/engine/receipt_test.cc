/*
 * Checks how an install plan is read from JSON, how it is written to install.json, and which
 * message a bad file gives. Small helpers keep an object as a list of key and raw JSON text pairs,
 * edit that list and join it into one line, so a test can break a single member of an otherwise
 * good plan. One table-driven test feeds such texts to deserialize_plan and compares the whole
 * error, column included. The other tests go through a temporary folder with save_receipt and
 * load_receipt. The text constants and sample_plan describe the same plan, so a change to one has
 * to be made in the other.
 */
#include "engine/receipt.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/linux_file_system.h"
#include "support/temp_dir.h"

namespace tolm::engine {
namespace {
namespace fs = std::filesystem;
using Json = nlohmann::json;
using testing::read_file;
using testing::TempDataDir;
using testing::write_file;

// The members of one object as written, so that a case can drop, replace, repeat or add one.
using Members = std::vector<std::pair<std::string, std::string>>;

// Values are pasted in as they are, so each must already be valid JSON, with text carrying its own
// quotes; keys get quotes but no escaping. The size test leaves out the comma for the first
// member, when the text is still just "{". For example, java with 17 gives {"java":17}, and an
// empty list gives {}.
std::string object_text(const Members& members) {
  std::string text = "{";
  for (const auto& [key, value] : members) text += (text.size() > 1 ? ",\"" : "\"") + key + "\":" + value;
  return text + "}";
}

// Takes the list by value, as the two helpers below do, so shared lists such as kArtifact stay
// unchanged. Every member with the key goes, and an unknown key leaves the list as it was.
Members without(Members members, const std::string& key) {
  std::erase_if(members, [&](const auto& member) { return member.first == key; });
  return members;
}

// Replaces the first match in place, which keeps the member order and so the columns the error
// cases expect. A key that is not there is added at the end.
Members with(Members members, const std::string& key, const std::string& value) {
  for (auto& member : members) {
    if (member.first == key) {
      member.second = value;
      return members;
    }
  }
  members.emplace_back(key, value);
  return members;
}

// Appends without looking for the key, which is what lets a case write the same key twice.
Members also(Members members, const std::string& key, const std::string& value) {
  members.emplace_back(key, value);
  return members;
}

// The order matters: native is last, so dropping it leaves "size":5} as the end of the object, the
// text the missing-field case searches for.
const Members kArtifact = {{"url", R"("https://libraries.minecraft.net/a/b/1/b-1.jar")"},
                           {"path", R"("cache/libraries/a/b/1/b-1.jar")"},
                           {"hash", R"("C0FFEE")"},
                           {"kind", R"("sha1")"},
                           {"size", "5"},
                           {"native", "false"}};

// The cases rely on this order. One reverses the members by index, from plan[6] to plan[0], and
// the message for trailing text quotes 536870942}, which needs disk to come last.
Members plan_members(const std::string& artifact) {
  return {{"version", R"({"id":"1.20.1","mainClass":"net.minecraft.client.main.Main"})"},
          {"artifacts", "[" + artifact + "]"},
          {"classpath", R"(["cache/libraries/a/b/1/b-1.jar"])"},
          {"java", "17"},
          {"runtime", R"({"checksum":"ab","link":"https://github.com/x.tar.gz","size":10})"},
          {"bytes", "15"},
          {"disk", "536870942"}};
}

// The value that kPlan must read as, field for field; it is also the default expectation of the
// table below.
Plan sample_plan() {
  Plan plan;
  plan.version = Json{{"id", "1.20.1"}, {"mainClass", "net.minecraft.client.main.Main"}};
  plan.artifacts = {Artifact{"https://libraries.minecraft.net/a/b/1/b-1.jar", "cache/libraries/a/b/1/b-1.jar", "C0FFEE",
                             "sha1", 5, false}};
  plan.classpath = {"cache/libraries/a/b/1/b-1.jar"};
  plan.java = 17;
  plan.runtime = Json{{"checksum", "ab"}, {"link", "https://github.com/x.tar.gz"}, {"size", 10}};
  plan.bytes = 15;
  plan.disk = 536870942;
  return plan;
}

// " at line 1 column C" for the place just past the last `snippet` in a one-line text.
std::string just_past(const std::string& text, const std::string& snippet) {
  // Searching from the end picks the later of two equal snippets, as the repeated java key needs.
  // The column counts from 1 and is that of the snippet's last character: in {"java":-1} the
  // snippet "java":-1 starts at offset 1 and has 9 characters, giving column 10.
  const size_t at = text.rfind(snippet);
  // An EXPECT, because the ASSERT macros return without a value and cannot be used in a function
  // that returns a string.
  EXPECT_NE(at, std::string::npos) << snippet;
  return " at line 1 column " + std::to_string(at + snippet.size());
}

// Built during static initialisation, so it must stay below kArtifact, which has to be constructed
// first.
const std::string kPlan = object_text(plan_members(object_text(kArtifact)));
// The values of kArtifact in the same order but without keys, since position alone tells the
// fields apart in this form.
const std::string kArrayArtifact =
    R"(["https://libraries.minecraft.net/a/b/1/b-1.jar","cache/libraries/a/b/1/b-1.jar",)"
    R"("C0FFEE","sha1",5,false])";

TEST(Receipt, ReadsAPlanOrTheExactMessage) {
  const Members plan = plan_members(object_text(kArtifact));
  // The text of UINT64_MAX, 2^64 - 1. A double cannot hold it exactly, so a reader that went
  // through floating point would fail the comparison.
  const std::string max = "18446744073709551615";
  struct Case {
    const char* name;
    std::string text;
    std::string message;  // empty: reads as `expected`
    std::string place;    // for a failure: the text just before the place the message names
    // The default lets a case that should give the sample plan, or that should fail, leave this
    // out.
    Plan expected = sample_plan();
  } cases[] = {
      {"the plan as written", kPlan, "", ""},
      {"unknown keys at both levels are skipped",
       object_text(also(plan_members(object_text(also(kArtifact, "mirror", R"({"url":[1,null]})"))), "extra",
                        R"([{"java":-1}])")),
       "", ""},
      {"members in any order", object_text({plan[6], plan[5], plan[4], plan[3], plan[2], plan[1], plan[0]}), "", ""},
      {"white space after the document", kPlan + " \t\r\n", "", ""},
      {"the array form of both records",
       R"([{"id":"1.20.1","mainClass":"net.minecraft.client.main.Main"},[)" + kArrayArtifact +
           R"(],["cache/libraries/a/b/1/b-1.jar"],17,{"checksum":"ab","link":"https://github.com/x.tar.gz",)"
           R"("size":10},15,536870942])",
       "", ""},
      {"the largest 64-bit numbers are kept", object_text(with(with(plan, "bytes", max), "disk", max)), "", "",
       [&] {
         Plan p = sample_plan();
         p.bytes = UINT64_MAX;
         p.disk = UINT64_MAX;
         return p;
       }()},
      {"a version and runtime of any JSON type",
       object_text(with(with(plan, "version", R"([1.5,-2,"x",null,true])"), "runtime", "null")), "", "",
       [] {
         Plan p = sample_plan();
         p.version = Json::array({1.5, -2, "x", nullptr, true});
         // A JSON null is a value here, so a runtime of null is present and differs from a missing
         // member.
         p.runtime = nullptr;
         return p;
       }()},

      {"a plan without disk", object_text(without(plan, "disk")), "missing field `disk`", "}"},
      {"an artifact without native", object_text(plan_members(object_text(without(kArtifact, "native")))),
       "missing field `native`", R"("size":5})"},
      {"java given twice", object_text(also(plan, "java", "17")), "duplicate field `java`", R"("java")"},
      {"java -1", object_text(with(plan, "java", "-1")),
       "invalid value: integer `-1`, expected an unsigned 64-bit integer", R"("java":-1)"},
      {"java 17.5", object_text(with(plan, "java", "17.5")),
       "invalid type: floating point `17.5`, expected an unsigned 64-bit integer", R"("java":17.5)"},
      {"bytes one above the 64-bit range", object_text(with(plan, "bytes", "18446744073709551616")),
       "invalid value: integer `18446744073709551616`, expected an unsigned 64-bit integer", "551616"},
      {"a native flag written as text", object_text(plan_members(object_text(with(kArtifact, "native", R"("true")")))),
       "invalid type: string \"true\", expected a boolean", R"("native":"true")"},
      {"a classpath entry that is not text", object_text(with(plan, "classpath", "[7]")),
       "invalid type: integer `7`, expected a string", "[7"},
      {"a second JSON value", kPlan + " {}", "syntax error while parsing value - unexpected '{'; expected end of input",
       kPlan + " {"},
      {"other text after the document", kPlan + " x",
       "syntax error while parsing value - invalid literal; last read: '536870942} x'; expected end of input",
       kPlan + " x"},
      {"a plan of eight elements", R"([{},[],[],17,null,15,536870942,0])",
       "invalid length 8, expected a Plan with 7 elements", R"([{},[],[],17,null,15,536870942,0])"},
      {"a plan of six elements", R"([{},[],[],17,null,15])", "invalid length 6, expected a Plan with 7 elements",
       R"([{},[],[],17,null,15])"},
      {"an artifact of seven elements",
       object_text(plan_members(kArrayArtifact.substr(0, kArrayArtifact.size() - 1) + ",0]")),
       "invalid length 7, expected an Artifact with 6 elements", "false,0]"},
      {"a document that is not a record", R"("install")", "invalid type: string \"install\", expected a Plan",
       R"("install")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<Plan> read = deserialize_plan(c.text);
    if (c.message.empty()) {
      // Must stop the test on failure, because the next line dereferences the result. It also ends
      // the loop, so later cases do not run.
      ASSERT_TRUE(read.ok()) << read.error();
      EXPECT_EQ(*read, c.expected);
    } else {
      ASSERT_FALSE(read.ok());
      // Compares the complete text, wording and place together. For the plan without disk the
      // snippet is "}", whose last occurrence is the end of the document, so the error is expected
      // at the closing brace.
      EXPECT_EQ(read.error(), c.message + just_past(c.text, c.place));
    }
  }
}

TEST(Receipt, IsWrittenInDeclaredOrderAndReadsBackEqual) {
  TempDataDir dir;
  Plan plan;
  // The keys are deliberately out of order. nlohmann::json sorts object keys by byte value, so
  // they come out as Z, id, type, with the capital first, while the plan's own fields keep their
  // fixed order.
  plan.version = Json{{"type", "release"}, {"id", "1.20.1"}, {"Z", {{"b", 1}, {"a", -2.5}}}};
  // The two sizes are the ends of the unsigned 64-bit range, 0 and 2^64 - 1, and the two entries
  // cover both values of the native flag.
  plan.artifacts = {Artifact{"https://u/x.jar", "cache/x.jar", "ab", "sha1", 0, true},
                    Artifact{"https://u/y.jar", "cache/y.jar", "CD", "sha256", UINT64_MAX, false}};
  plan.classpath = {"cache/y.jar"};
  plan.java = 8;
  plan.runtime = Json{{"size", 3}, {"link", "l"}};
  plan.bytes = 3;
  plan.disk = 536870918;
  platform::LinuxFileSystem files;
  ASSERT_TRUE(save_receipt(files, storage::LinkGuard(dir.path()), dir.path(), plan).ok());
  // An exact comparison: two spaces per level, one array element per line, and no newline after
  // the last brace. A change in field order or layout fails here even if the file still reads
  // back.
  EXPECT_EQ(read_file(dir / "install.json"), R"({
  "version": {
    "Z": {
      "a": -2.5,
      "b": 1
    },
    "id": "1.20.1",
    "type": "release"
  },
  "artifacts": [
    {
      "url": "https://u/x.jar",
      "path": "cache/x.jar",
      "hash": "ab",
      "kind": "sha1",
      "size": 0,
      "native": true
    },
    {
      "url": "https://u/y.jar",
      "path": "cache/y.jar",
      "hash": "CD",
      "kind": "sha256",
      "size": 18446744073709551615,
      "native": false
    }
  ],
  "classpath": [
    "cache/y.jar"
  ],
  "java": 8,
  "runtime": {
    "link": "l",
    "size": 3
  },
  "bytes": 3,
  "disk": 536870918
})");
  // Takes the folder rather than the file, as save_receipt does, and closes the round trip.
  const Result<Plan> read = load_receipt(dir.path());
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(*read, plan);
}

TEST(Receipt, TheLaunchReadingNamesAMissingOrAnInvalidReceipt) {
  TempDataDir dir;
  EXPECT_EQ(load_receipt(dir / "absent").error(), "Installation receipt is missing. Reinstall to repair.");
  // Makes install.json itself a directory. The path then exists but is no file, and this counts as
  // missing rather than invalid.
  fs::create_directories(dir / "folder" / "install.json");
  EXPECT_EQ(load_receipt(dir / "folder").error(), "Installation receipt is missing. Reinstall to repair.");
  // deserialize_plan would name the absent disk field and its column; load_receipt gives one
  // general message instead.
  write_file(dir / "broken" / "install.json", object_text(without(plan_members(object_text(kArtifact)), "disk")));
  EXPECT_EQ(load_receipt(dir / "broken").error(), "Installation receipt is invalid.");
  // The one-line form loads as well as the indented form save_receipt writes, so layout plays no
  // part in reading.
  write_file(dir / "good" / "install.json", kPlan);
  const Result<Plan> read = load_receipt(dir / "good");
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(*read, sample_plan());
}

}  // namespace
}  // namespace tolm::engine
