#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <variant>

#include "model/model.h"
#include "storage/atomic_file.h"
#include "support/library_fixture.h"
#include "support/temp_dir.h"

namespace tolm::model {
namespace {
constexpr const char* kNewerSchema = "This data schema requires a newer TOLM version.";
namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDataDir;
using testing::write_file;

constexpr const char* kStateGameId = testing::kGameId;
constexpr const char* kPreferences = R"("preferences":{"snapshots":false,"setupDone":false})";

// A library with the given games (JSON text of the array's elements) and otherwise the six keys
// of the empty library.
std::string library_with(const std::string& games) {
  return std::string(R"({"schema":1,"games":[)") + games + R"(],"accounts":[],"selectedGame":null,)" +
         R"("selectedAccount":null,)" + kPreferences + "}";
}

// A game object with the six required keys, then `more` members.
std::string game_with(const std::string& more = "") {
  return std::string(R"({"id":")") + kStateGameId +
         R"(","name":"Survival","version":"1.21.4","memory":4096,"installed":false,)"
         R"("created":"2025-01-02T03:04:05+00:00")" +
         (more.empty() ? "" : "," + more) + "}";
}

// " at line 1 column C" for the place just past the first `snippet` in a one-line text.
std::string just_past(const std::string& text, const std::string& snippet) {
  const size_t at = text.find(snippet);
  EXPECT_NE(at, std::string::npos) << snippet;
  return " at line 1 column " + std::to_string(at + snippet.size());
}

Game minimal_game() { return testing::sample_game(); }

Data library_of(const Game& game) {
  Data data;
  data.games.push_back(game);
  return data;
}

TEST(StateFile, ReadsRecordsOrTheExactMessage) {
  struct Case {
    const char* name;
    std::string text;
    std::string message;  // the failure, or empty when `expected` is read
    // For a failure: the text just before the place the message names, on the fixture's one
    // line; empty when `message` names its place itself.
    std::variant<std::function<Data()>, std::string> expected;
  } cases[] = {
      {"the six keys of the empty library", library_with(""), "", [] { return Data{}; }},
      {"selections and preferences may be absent or null except the two required",
       R"({"schema":1,"games":[],"accounts":[],"preferences":{"snapshots":true,"setupDone":true}})", "",
       [] {
         Data data;
         data.preferences.snapshots = true;
         data.preferences.setup_done = true;
         return data;
       }},
      {"defaults of absent game fields", library_with(game_with()), "", [] { return library_of(minimal_game()); }},
      {"width null and absent are both none", library_with(game_with(R"("width":null,"height":720)")), "",
       [] {
         Game game = minimal_game();
         game.height = 720;
         return library_of(game);
       }},
      {"the largest 64-bit playtime", library_with(game_with(R"("playtime":18446744073709551615)")), "",
       [] {
         Game game = minimal_game();
         game.playtime = 18446744073709551615u;
         return library_of(game);
       }},
      {"unknown keys anywhere are dropped",
       R"({"schema":1,"extra":{"a":[1,{"b":null}]},"games":[)" + game_with(R"("Name":"x","colour":"red")") +
           R"(],"accounts":[{"id":"a","name":"Steve","kind":"offline","uuid":"u","skin":7}],)"
           R"("preferences":{"snapshots":false,"setupDone":false,"theme":"dark"}})",
       "",
       [] {
         Data data = library_of(minimal_game());
         data.accounts.push_back(Account{"a", "Steve", "offline", "u", std::nullopt, std::nullopt, {}});
         return data;
       }},
      {"an account with null verified and access and no capes",
       R"({"schema":1,"games":[],"accounts":[{"id":"a","name":"Alex","kind":"microsoft","uuid":"u",)"
       R"("verified":null,"access":null,"capes":[]}],)" +
           std::string(kPreferences) + "}",
       "",
       [] {
         Data data;
         data.accounts.push_back(Account{"a", "Alex", "microsoft", "u", std::nullopt, std::nullopt, {}});
         return data;
       }},
      {"schema 2 is read (and refused later)",
       R"({"schema":2,"games":[],"accounts":[],)" + std::string(kPreferences) + "}", "",
       [] {
         Data data;
         data.schema = 2;
         return data;
       }},
      {"schema 0 is read (and refused later)",
       R"({"schema":0,"games":[],"accounts":[],)" + std::string(kPreferences) + "}", "",
       [] {
         Data data;
         data.schema = 0;
         return data;
       }},

      {"a game without created", library_with(R"({"id":"x","name":"n","version":"v","memory":1,"installed":true})"),
       "missing field `created`", "true}"},
      {"the first missing key in declared order",
       library_with(R"({"id":"x","version":"v","memory":1,"installed":true})"), "missing field `name`", "true}"},
      {"a key in other letter case is unknown",
       library_with(R"({"id":"x","Name":"n","version":"v","memory":1,"installed":true,"created":"c"})"),
       "missing field `name`", R"("c"})"},
      {"a key written twice, even with equal values", library_with(game_with(R"("name":"Survival")")),
       "duplicate field `name`", R"(+00:00","name")"},
      {"null for a text with a default", library_with(game_with(R"("notes":null)")),
       "invalid type: null, expected a string", R"("notes":null)"},
      {"null for a list with a default", library_with(game_with(R"("tags":null)")),
       "invalid type: null, expected an array", R"("tags":null)"},
      {"null for a number with a default", library_with(game_with(R"("playtime":null)")),
       "invalid type: null, expected an unsigned 64-bit integer", R"("playtime":null)"},
      {"a list element that is not a string", library_with(game_with(R"("jvmArgs":["-Xss2m",1])")),
       "invalid type: integer `1`, expected a string", R"("-Xss2m",1)"},
      {"a size one above the 32-bit range", library_with(game_with(R"("width":4294967296)")),
       "invalid value: integer `4294967296`, expected an unsigned 32-bit integer", "4294967296"},
      {"playtime one above the 64-bit range", library_with(game_with(R"("playtime":18446744073709551616)")),
       "invalid value: integer `18446744073709551616`, expected an unsigned 64-bit integer", "551616"},
      {"a negative number", library_with(game_with(R"("playtime":-5)")),
       "invalid value: integer `-5`, expected an unsigned 64-bit integer", R"("playtime":-5)"},
      {"minus zero", library_with(game_with(R"("playtime":-0)")),
       "invalid value: integer `-0`, expected an unsigned 64-bit integer", R"("playtime":-0)"},
      {"a number with an exponent", library_with(game_with(R"("playtime":1e3)")),
       "invalid type: floating point `1e3`, expected an unsigned 64-bit integer", "1e3"},
      {"schema -1", R"({"schema":-1})", "invalid value: integer `-1`, expected an unsigned 32-bit integer", "-1"},
      {"schema 1.0", R"({"schema":1.0})", "invalid type: floating point `1.0`, expected an unsigned 32-bit integer",
       "1.0"},
      {"schema as text", R"({"schema":"1"})", "invalid type: string \"1\", expected an unsigned 32-bit integer",
       R"("1")"},
      {"a boolean as a text", library_with(game_with(R"("loader":true)")),
       "invalid type: boolean `true`, expected a string", R"("loader":true)"},
      {"a game that is not an object", library_with("[]"), "invalid type: array, expected a Game object", "[[]"},
      {"a file without preferences", R"({"schema":1,"games":[],"accounts":[]})", "missing field `preferences`", "[]}"},
      {"preferences without setupDone", R"({"schema":1,"games":[],"accounts":[],"preferences":{"snapshots":true}})",
       "missing field `setupDone`", "true}"},
      {"an unknown key whose value is malformed", R"({"schema":1,"extra":[1,}])",
       "syntax error while parsing value - unexpected '}'; expected '[', '{', or a literal", "1,}"},
      {"a text that is not UTF-8", library_with(game_with("\"notes\":\"\xFF\"")),
       "syntax error while parsing value - invalid string: ill-formed UTF-8 byte; last read: '\"\xFF'", "\xFF"},
      {"nesting beyond the limit", R"({"x":)" + std::string(200, '[') + std::string(200, ']') + "}",
       "recursion limit exceeded", R"({"x":)" + std::string(kMaxJsonDepth, '[')},
      {"a byte-order mark", "\xEF\xBB\xBF" + library_with(""), "byte-order mark is not allowed", "\xEF"},
      // Lines count from 1 and columns from 1 on each line; column 0 is just past a line break.
      {"a place on a later line", "{\n  \"schema\": 1,\n  \"games\": [],\n  \"accounts\": {}\n}",
       "invalid type: object, expected an array at line 4 column 16", ""},
      {"text after the root object", library_with("") + "\n{}",
       "syntax error while parsing value - unexpected '{'; expected end of input at line 2 column 1", ""},
      {"an empty file", "",
       "syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal at line 1 column 0",
       ""},
      {"only white space", " \t\r\n ",
       "syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal at line 2 column 1",
       ""},
  };
  for (const Case& c : cases) {
    const Result<Data> read = deserialize_data(c.text);
    if (c.message.empty()) {
      ASSERT_TRUE(read.ok()) << c.name << ": " << read.error();
      EXPECT_EQ(*read, std::get<0>(c.expected)()) << c.name;
    } else {
      ASSERT_FALSE(read.ok()) << c.name;
      const std::string& place = std::get<1>(c.expected);
      EXPECT_EQ(read.error(), place.empty() ? c.message : c.message + just_past(c.text, place)) << c.name;
    }
  }
}

// A full library in the one form the program writes: every member, declared order.
constexpr const char* kFullLibrary = R"({
  "schema": 1,
  "games": [
    {
      "id": "0f8fad5b-d9cb-469f-a165-70867728950e",
      "folder": "Grüße - 1.21.4",
      "name": "Grüße",
      "version": "1.21.4",
      "loader": "quilt:0.26.4",
      "memory": 6144,
      "width": 1920,
      "height": 1080,
      "jvmArgs": [
        "-XX:+UseG1GC",
        "-Dfile.encoding=UTF-8"
      ],
      "installed": true,
      "verified": "2025-03-01T10:00:00.250+00:00",
      "created": "2025-01-02T03:04:05+00:00",
      "lastPlayed": "2025-03-02T18:30:00+00:00",
      "playtime": 18446744073709551615,
      "notes": "Line one\nsays \"hi\" \\ a/b\t\u0001",
      "tags": [
        "survival",
        "modded"
      ]
    },
    {
      "id": "7c9e6679-7425-40de-944b-e07fc1f90ae7",
      "folder": null,
      "name": "Fabric",
      "version": "1.20.1",
      "loader": "fabric:0.16.9",
      "memory": 2048,
      "width": null,
      "height": null,
      "jvmArgs": [],
      "installed": false,
      "verified": null,
      "created": "2025-01-03T00:00:00+00:00",
      "lastPlayed": null,
      "playtime": 0,
      "notes": "",
      "tags": []
    },
    {
      "id": "16fd2706-8baf-433b-82eb-8c7fada847da",
      "folder": "Imported",
      "name": "Imported",
      "version": "1.19.2",
      "loader": "0.14.21",
      "memory": 4096,
      "width": null,
      "height": null,
      "jvmArgs": [],
      "installed": false,
      "verified": null,
      "created": "2025-01-04T00:00:00+00:00",
      "lastPlayed": null,
      "playtime": 0,
      "notes": "",
      "tags": []
    }
  ],
  "accounts": [
    {
      "id": "069a79f444e94726a5befca90e38aaf5",
      "name": "Notch",
      "kind": "microsoft",
      "uuid": "069a79f444e94726a5befca90e38aaf5",
      "verified": "2025-03-01T09:00:00+00:00",
      "access": "Xbox Game Pass",
      "capes": [
        "Migrator",
        "Pan"
      ]
    },
    {
      "id": "b3a1c6a2-5f0e-4a8b-9c7d-1e2f3a4b5c6d",
      "name": "Steve",
      "kind": "offline",
      "uuid": "5627dd98-e6be-3c21-b8a8-e92344183641"
    }
  ],
  "selectedGame": "0f8fad5b-d9cb-469f-a165-70867728950e",
  "selectedAccount": "069a79f444e94726a5befca90e38aaf5",
  "preferences": {
    "snapshots": true,
    "setupDone": true,
    "reducedMotion": false
  }
})";

TEST(StateFile, FullLibraryRoundTripsByteForByte) {
  TempDataDir data;
  const Result<Data> read = deserialize_data(kFullLibrary);
  ASSERT_TRUE(read.ok()) << read.error();
  ASSERT_TRUE(testing::store_state(data / "state.json", *read).ok());
  EXPECT_EQ(read_file(data / "state.json"), kFullLibrary);
}

TEST(StateFile, EmptyLibraryIsWrittenWithEveryMemberAndNulls) {
  TempDataDir data;
  ASSERT_TRUE(testing::store_state(data / "state.json", Data{}).ok());
  EXPECT_EQ(read_file(data / "state.json"),
            "{\n  \"schema\": 1,\n  \"games\": [],\n  \"accounts\": [],\n  \"selectedGame\": null,\n"
            "  \"selectedAccount\": null,\n  \"preferences\": {\n    \"snapshots\": false,\n"
            "    \"setupDone\": false,\n    \"reducedMotion\": false\n  }\n}");
}

TEST(StateFile, TextWithoutAJsonFormWritesNothing) {
  TempDataDir data;
  write_file(data / "state.json", "old");
  Game game = minimal_game();
  game.notes = "\xFF";
  const Status saved = testing::store_state(data / "state.json", library_of(game));
  EXPECT_EQ(saved.error(), "[json.exception.type_error.316] invalid UTF-8 byte at index 0: 0xFF");
  EXPECT_EQ(read_file(data / "state.json"), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(data.path()), fs::directory_iterator()), 1);
}

TEST(PageForms, SameMembersAsTheFileKeysInByteOrder) {
  Data one_account;
  one_account.accounts = {Account{"a", "Steve", "offline", "u", std::nullopt, std::nullopt, {}}};
  std::string accounts;
  append_data_page_text(accounts, one_account);
  EXPECT_TRUE(accounts.starts_with(R"({"accounts":[{"id":"a","kind":"offline","name":"Steve","uuid":"u"}],)"))
      << accounts;
  EXPECT_EQ(game_page_text(minimal_game()),
            std::string(R"({"created":"2025-01-02T03:04:05+00:00","folder":null,"height":null,"id":")") + kStateGameId +
                R"(","installed":false,"jvmArgs":[],"lastPlayed":null,"loader":null,"memory":4096,"name":"Survival",)"
                R"("notes":"","playtime":0,"tags":[],"verified":null,"version":"1.21.4","width":null})");
  std::string empty;
  append_data_page_text(empty, Data{});
  EXPECT_EQ(empty,
            R"({"accounts":[],"games":[],"preferences":{"reducedMotion":false,"setupDone":false,"snapshots":false},)"
            R"("schema":1,"selectedAccount":null,"selectedGame":null})");
}

// The page form of the full library as the page has always been sent it: the snapshot's `data`
// must not change by a byte however it is built.
TEST(PageForms, FullLibraryIsSentByteForByteAsBefore) {
  const Result<Data> read = deserialize_data(kFullLibrary);
  ASSERT_TRUE(read.ok()) << read.error();
  const std::string expected =
      R"({"accounts":[{"access":"Xbox Game Pass","capes":["Migrator","Pan"],"id":"069a79f444e94726a5befca90e38aaf5",)"
      R"("kind":"microsoft","name":"Notch","uuid":"069a79f444e94726a5befca90e38aaf5","verified":"2025-03-01T09:00:00+00:00"},)"
      R"({"id":"b3a1c6a2-5f0e-4a8b-9c7d-1e2f3a4b5c6d","kind":"offline","name":"Steve","uuid":"5627dd98-e6be-3c21-b8a8-e92344183641"}],)"
      R"("games":[{"created":"2025-01-02T03:04:05+00:00","folder":"Grüße - 1.21.4","height":1080,)"
      R"("id":"0f8fad5b-d9cb-469f-a165-70867728950e","installed":true,"jvmArgs":["-XX:+UseG1GC","-Dfile.encoding=UTF-8"],)"
      R"("lastPlayed":"2025-03-02T18:30:00+00:00","loader":"quilt:0.26.4","memory":6144,"name":"Grüße",)"
      R"("notes":"Line one\nsays \"hi\" \\ a/b\t\u0001","playtime":18446744073709551615,"tags":["survival","modded"],)"
      R"("verified":"2025-03-01T10:00:00.250+00:00","version":"1.21.4","width":1920},)"
      R"({"created":"2025-01-03T00:00:00+00:00","folder":null,"height":null,"id":"7c9e6679-7425-40de-944b-e07fc1f90ae7",)"
      R"("installed":false,"jvmArgs":[],"lastPlayed":null,"loader":"fabric:0.16.9","memory":2048,"name":"Fabric","notes":"",)"
      R"("playtime":0,"tags":[],"verified":null,"version":"1.20.1","width":null},)"
      R"({"created":"2025-01-04T00:00:00+00:00","folder":"Imported","height":null,"id":"16fd2706-8baf-433b-82eb-8c7fada847da",)"
      R"("installed":false,"jvmArgs":[],"lastPlayed":null,"loader":"0.14.21","memory":4096,"name":"Imported","notes":"",)"
      R"("playtime":0,"tags":[],"verified":null,"version":"1.19.2","width":null}],)"
      R"("preferences":{"reducedMotion":false,"setupDone":true,"snapshots":true},"schema":1,)"
      R"("selectedAccount":"069a79f444e94726a5befca90e38aaf5","selectedGame":"0f8fad5b-d9cb-469f-a165-70867728950e"})";
  std::string text = "[";
  append_data_page_text(text, *read);
  EXPECT_EQ(text, "[" + expected) << "the text is appended to what the buffer holds";
}

// The JSON library's strict writer's failure text for `text`, or "" when it writes it.
std::string strict_failure(const std::string& text) {
  try {
    (void)nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    return "";
  } catch (const nlohmann::json::exception& e) {
    return e.what();
  }
}

// The forms written as text are what the JSON library writes for the values they hold, for every
// character class a string can hold (bad UTF-8 included: replaced the library's way in the page
// form, refused with the library's text in the file form) and every shape of record.
TEST(PageForms, WrittenTextMatchesTheValueForEveryCharacter) {
  constexpr auto kReplace = nlohmann::json::error_handler_t::replace;
  std::string controls;
  for (char c = 0; c < 0x20; ++c) controls.push_back(c);
  const std::string texts[] = {
      "",
      controls + "\x7f",
      "quote \" backslash \\ slash / tab\t",
      "Gr\xc3\xbc\xc3\x9f\x65 \xe2\x82\xac \xf0\x9f\x8e\xae",  // 2-, 3- and 4-byte sequences
      "bad \xff byte",
      "cut \xe2\x82",             // a sequence cut short
      "overlong \xc0\xaf",        // "/" in two bytes
      "surrogate \xed\xa0\x80",   // U+D800 encoded
      "beyond \xf4\x90\x80\x80",  // above U+10FFFF
      "late bad byte \xc3\xbc\x80\"",
  };
  for (const std::string& t : texts) {
    Data data;
    Game game = minimal_game();
    game.name = t;
    game.folder = t;
    game.notes = t;
    game.loader = t;
    game.verified = t;
    game.last_played = t;
    game.jvm_args = {t, "-Xss1M"};
    game.tags = {t};
    game.width = 4294967295u;
    game.height = 0;
    game.playtime = 18446744073709551615u;
    data.games = {game, minimal_game()};
    data.accounts = {Account{t, t, "microsoft", t, t, t, {t, "Pan"}}, Account{"b", "Alex", "offline", "u", t, {}, {}},
                     Account{"c", "Sam", "offline", "u", {}, t, {}}};
    data.selected_game = t;
    data.preferences = {true, false, true};
    SCOPED_TRACE(::testing::PrintToString(t));
    std::string text;
    append_data_page_text(text, data);
    const nlohmann::json page = nlohmann::json::parse(text);
    EXPECT_EQ(text, page.dump()) << "the library writes other bytes for the same value";
    const nlohmann::json replaced = nlohmann::json::parse(nlohmann::json(t).dump(-1, ' ', false, kReplace));
    EXPECT_EQ(page["games"][0]["name"], replaced);
    EXPECT_EQ(page["games"][0]["tags"], nlohmann::json::array({replaced}));
    EXPECT_EQ(page["accounts"][0]["capes"], nlohmann::json::array({replaced, "Pan"}));
    EXPECT_EQ(page["selectedGame"], replaced);

    std::string file;
    const Status written = append_data_file_text(file, data);
    const std::string refused = strict_failure(t);
    EXPECT_EQ(written.ok() ? "" : written.error(), refused);
    if (written.ok()) {
      EXPECT_EQ(file, nlohmann::ordered_json::parse(file).dump(2));
      const Result<Data> read = deserialize_data(file);
      ASSERT_TRUE(read.ok()) << read.error();
      EXPECT_EQ(*read, data);
    }
  }
}

TEST(LoadState, OnlyAMissingFileGivesTheEmptyLibrary) {
  const std::string schema_two = R"({"schema":2,"games":[],"accounts":[],)" + std::string(kPreferences) + "}";
  struct Case {
    const char* name;
    std::function<void(const fs::path& dir)> make;
    const char* message;  // nullptr: the empty library
  } cases[] = {
      {"no file", [](const fs::path&) {}, nullptr},
      {"a folder in its place", [](const fs::path& dir) { fs::create_directory(dir / "state.json"); },
       "Is a directory (os error 21)"},
      {"a link to nothing", [](const fs::path& dir) { fs::create_symlink(dir / "gone.json", dir / "state.json"); },
       "<dir>/state.json: Links and junctions are not permitted here."},
      {"a link to a library",
       [](const fs::path& dir) {
         write_file(dir / "real.json", R"({"schema":1,"games":[],"accounts":[],)" + std::string(kPreferences) + "}");
         fs::create_symlink(dir / "real.json", dir / "state.json");
       },
       "<dir>/state.json: Links and junctions are not permitted here."},
      {"a file that does not read as the library",
       [](const fs::path& dir) { write_file(dir / "state.json", R"({"schema":1})"); },
       "missing field `games` at line 1 column 12"},
      {"schema 2", [&](const fs::path& dir) { write_file(dir / "state.json", schema_two); }, kNewerSchema},
      {"schema 0",
       [&](const fs::path& dir) { write_file(dir / "state.json", std::string(schema_two).replace(10, 1, "0")); },
       kNewerSchema},
  };
  for (const Case& c : cases) {
    TempDataDir data;
    c.make(data.path());
    const Result<Data> loaded = load_state(data.path());
    if (c.message == nullptr) {
      ASSERT_TRUE(loaded.ok()) << c.name << ": " << loaded.error();
      EXPECT_EQ(*loaded, Data{}) << c.name;
    } else {
      std::string message = c.message;
      if (const size_t at = message.find("<dir>"); at != std::string::npos) {
        message.replace(at, 5, data.path().string());
      }
      EXPECT_EQ(loaded.ok() ? "(loaded)" : loaded.error(), message) << c.name;
    }
  }
  TempDataDir data;
  write_file(data / "state.json", kFullLibrary);
  const Result<Data> loaded = load_state(data.path());
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(loaded->games.size(), 3u);
}

}  // namespace
}  // namespace tolm::model
