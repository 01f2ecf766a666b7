// The media session on a real bus: each test starts a private dbus-daemon and publishes players on
// it, from tolm_fake_player processes (other programs) or from its own process (the launcher's
// page), and reads and drives them as the music view does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/base64.h"
#include "media_bus.h"
#include "music_clients.h"
#include "musiclinks/musiclinks.h"
#include "platform/linux/mpris_sessions.h"
#include "support/fake_services.h"
#include "support/temp_dir.h"

namespace tolm::musiclinks {
namespace {
using nlohmann::json;
using testing::PlayerSetup;
using Clock = std::chrono::steady_clock;

PlayerSetup spotify_paused() {
  PlayerSetup setup;
  setup.suffix = "spotify";
  setup.desktop_entry = "spotify";
  setup.status = "Paused";
  setup.title = "Paused Song";
  setup.artists = {"Someone"};
  return setup;
}

PlayerSetup chrome_playing() {
  PlayerSetup setup;
  setup.suffix = "chromium.instance4242";
  setup.desktop_entry = "google-chrome";
  setup.status = "Playing";
  setup.title = "Live Video";
  setup.artists = {"First", "Second"};
  setup.album = "Channel";
  return setup;
}

PlayerSetup player(const std::string& suffix, const std::string& status) {
  PlayerSetup setup;
  setup.suffix = suffix;
  setup.status = status;
  setup.title = suffix + " title";
  return setup;
}

class MediaSessionTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start"; }

  void start(const PlayerSetup& setup) { ASSERT_TRUE(bus.start_player(setup)) << setup.suffix; }

  json now(const std::string& prefer) { return now(prefer, music); }
  json now(const std::string& prefer, const MusicLinks& links) {
    const Result<json> answer = read_media_session(links, prefer);
    EXPECT_TRUE(answer.ok()) << answer.error();
    return answer.ok() ? *answer : json();
  }

  // A property of a player read back with gdbus.
  std::string property(const std::string& suffix, const std::string& name) {
    return testing::run_command("gdbus call --session --dest org.mpris.MediaPlayer2." + suffix +
                                " --object-path /org/mpris/MediaPlayer2 --method org.freedesktop.DBus.Properties.Get"
                                " org.mpris.MediaPlayer2.Player " +
                                name)
        .text;
  }

  testing::PrivateBus bus;
  const platform::MprisSessions media;
  testing::MusicClients clients;
  const MusicLinks music{media, clients.links, clients.art};
  testing::TempDir files;
};

TEST_F(MediaSessionTest, TheFakePlayerLooksLikeAnMprisPlayer) {
  start(spotify_paused());
  const testing::CommandOutput shown = testing::run_command(
      "gdbus introspect --session --dest org.mpris.MediaPlayer2.spotify --object-path /org/mpris/MediaPlayer2");
  ASSERT_TRUE(shown.ok) << shown.text;
  EXPECT_NE(shown.text.find("interface org.mpris.MediaPlayer2 {"), std::string::npos) << shown.text;
  EXPECT_NE(shown.text.find("interface org.mpris.MediaPlayer2.Player {"), std::string::npos) << shown.text;
  EXPECT_NE(shown.text.find("readonly s PlaybackStatus = 'Paused';"), std::string::npos) << shown.text;
  EXPECT_NE(shown.text.find("readonly s DesktopEntry = 'spotify';"), std::string::npos) << shown.text;
}

TEST_F(MediaSessionTest, AnyPrefersAnotherProgramsPlayingPlayer) {
  start(spotify_paused());
  start(chrome_playing());
  EXPECT_EQ(now("any"), json({{"active", true},
                              {"album", "Channel"},
                              {"app", "google-chrome"},
                              {"art", nullptr},
                              {"artist", "First, Second"},
                              {"playing", true},
                              {"source", "Google Chrome"},
                              {"spotify", false},
                              {"title", "Live Video"}}));
  // Without a playing one, Spotify; a player without a desktop entry is named by its bus name.
  PlayerSetup stopped = player("vlc.instance77", "Stopped");
  testing::PrivateBus other;
  ASSERT_TRUE(other.start_player(stopped));
  ASSERT_TRUE(other.start_player(spotify_paused()));
  const json shown = now("any");
  EXPECT_EQ(shown["app"], "spotify");
  EXPECT_EQ(shown["spotify"], true);
  EXPECT_EQ(shown["playing"], false);
  EXPECT_EQ(now("vlc")["source"], "VLC");
  EXPECT_EQ(now("vlc")["app"], "vlc");
}

TEST_F(MediaSessionTest, TheProgramsOwnPlayerIsSkippedOnlyByAny) {
  testing::InProcessPlayer page(bus.address(), player("webview", "Playing"));
  ASSERT_TRUE(page.ready());
  EXPECT_EQ(now("any"), json({{"active", false}}));
  EXPECT_EQ(now("")["app"], "webview");
  EXPECT_EQ(now("webview")["app"], "webview");

  // A player whose app names the launcher is its own wherever it runs.
  PlayerSetup named = player("tolm", "Playing");
  named.desktop_entry = "app.TOLM.launcher";
  start(named);
  EXPECT_EQ(now("any"), json({{"active", false}}));
}

TEST_F(MediaSessionTest, AnyOtherPreferIsAnAppTextInAnyCase) {
  start(chrome_playing());
  PlayerSetup company = player("companyplayer", "Paused");
  start(company);
  EXPECT_EQ(now("ANY")["app"], "companyplayer") << "upper case is not the any rule";
  EXPECT_EQ(now("Google-CHROME")["app"], "google-chrome");
  EXPECT_EQ(now("spotify"), json({{"active", false}})) << "no Spotify although others play";
  start(spotify_paused());
  EXPECT_EQ(now("Spotify")["app"], "spotify");
  EXPECT_EQ(now("")["app"], "google-chrome") << "the current player plays";
}

TEST_F(MediaSessionTest, CoverArtIsReadUnderItsCapFromPicturesAndDataUrls) {
  std::string big(600'000, 'x');
  big.replace(0, 8, "\x89PNG\r\n\x1a\n");
  testing::write_file(files / "big.png", big);
  testing::write_file(files / "with space.jpg", "\xFF\xD8\xFF\xE0");

  const json art = read_cover_art(music, "file://" + (files / "big.png").string());
  ASSERT_TRUE(art.is_string());
  const std::string text = art.get<std::string>();
  ASSERT_TRUE(text.starts_with("data:image/png;base64,"));
  EXPECT_EQ(decode_base64(std::string_view(text).substr(22)), big.substr(0, 524'288));
  EXPECT_EQ(read_cover_art(music, "file://localhost" + (files / "with%20space.jpg").string()),
            "data:image/jpeg;base64,/9j/4A==");

  const json inline_big = read_cover_art(music, "data:image/png;base64," + encode_base64(big));
  ASSERT_TRUE(inline_big.is_string());
  EXPECT_EQ(decode_base64(std::string_view(inline_big.get<std::string>()).substr(22)), big.substr(0, 524'288));
  EXPECT_EQ(read_cover_art(music, "data:,abc%21"), "data:image/jpeg;base64,YWJjIQ==");
  EXPECT_EQ(read_cover_art(music, "data:image/png;base64,@@@@"), nullptr);
  EXPECT_EQ(read_cover_art(music, "ftp://i.scdn.co/a.png"), nullptr);
}

TEST_F(MediaSessionTest, AFileThatIsNoPictureIsNeverReadAsCoverArt) {
  testing::write_file(files / "tiny", "abc");
  testing::write_file(files / "notes.txt", "API_KEY=secret\n");
  testing::write_file(files / "half.png", "\x89PNG\r\n");
  struct Case {
    const char* what;
    std::string address;
  };
  for (const Case& c : {Case{"a file of three bytes", "file://" + (files / "tiny").string()},
                        Case{"a text file", "file://" + (files / "notes.txt").string()},
                        Case{"the PNG signature's first six bytes", "file://" + (files / "half.png").string()},
                        Case{"the environment under /proc", "file:///proc/self/environ"},
                        Case{"a folder", "file://" + files.path().string()},
                        Case{"a missing file", "file://" + (files / "missing").string()}}) {
    EXPECT_EQ(read_cover_art(music, c.address), nullptr) << c.what;
  }
  PlayerSetup shown = chrome_playing();
  shown.art_url = "file:///proc/self/environ";
  start(shown);
  EXPECT_EQ(now("any")["art"], nullptr);
}

TEST_F(MediaSessionTest, AFifoAsCoverArtGivesNullAtOnce) {
  const std::string fifo = (files / "art").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto art = std::async(std::launch::async, [&] { return read_cover_art(music, "file://" + fifo); });
  const bool answered = art.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  if (!answered) {
    // Let a read that waits for a writer end, so the test can report it.
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
  }
  ASSERT_TRUE(answered) << "the read waited on the FIFO";
  EXPECT_EQ(art.get(), nullptr);

  // The same through the player's own address.
  PlayerSetup with_fifo = chrome_playing();
  with_fifo.art_url = "file://" + fifo;
  start(with_fifo);
  EXPECT_EQ(now("any")["art"], nullptr);
}

TEST_F(MediaSessionTest, WebArtComesOnlyFromTheImageHostsAndOnceForTheSameAddress) {
  testing::FakeServices services({"i.scdn.co", "example.com"});
  // Clients made after the services, so that their connections close before the services stop.
  testing::MusicClients web;
  const MusicLinks on_web{media, web.links, web.art};
  services.on("i.scdn.co", "/image/cover", {testing::Reply::text(200, "\x89PNG....")});
  services.on("example.com", "/cover.png", {testing::Reply::text(200, "\x89PNG....")});
  services.on("i.scdn.co", "/image/moved", {testing::Reply::redirect(302, "https://i.scdn.co/image/cover")});
  PlayerSetup shown = spotify_paused();
  shown.art_url = "https://i.scdn.co/image/cover";
  start(shown);
  const std::string expected = "data:image/png;base64," + encode_base64("\x89PNG....");
  EXPECT_EQ(now("any", on_web)["art"], expected);
  EXPECT_EQ(now("any", on_web)["art"], expected);
  EXPECT_EQ(services.requests("i.scdn.co", "/image/cover").size(), 1u) << "fetched again for the next poll";

  EXPECT_EQ(read_cover_art(on_web, "https://example.com/cover.png"), nullptr);
  EXPECT_EQ(read_cover_art(on_web, "https://i.scdn.co:8443/image/cover"), nullptr);
  EXPECT_EQ(read_cover_art(on_web, "https://i.scdn.co/image/moved"), nullptr) << "a redirect is not followed";
  EXPECT_TRUE(services.requests("example.com", "/cover.png").empty());
  EXPECT_EQ(services.requests("i.scdn.co", "/image/cover").size(), 1u);
}

// Pictures go over the art client the services hold: one after another they share its
// connection instead of each opening one of its own.
TEST_F(MediaSessionTest, WebArtGoesOverTheArtClientItIsGiven) {
  testing::FakeServices services({"i.scdn.co"});
  // Clients made after the services, so that their connections close before the services stop.
  testing::MusicClients web;
  const MusicLinks on_web{media, web.links, web.art};
  services.on("i.scdn.co", "/image/a", {testing::Reply::text(200, "\x89PNG a")});
  services.on("i.scdn.co", "/image/b", {testing::Reply::text(200, "\x89PNG b")});
  EXPECT_EQ(read_cover_art(on_web, "https://i.scdn.co/image/a"), "data:image/png;base64," + encode_base64("\x89PNG a"));
  EXPECT_EQ(read_cover_art(on_web, "https://i.scdn.co/image/b"), "data:image/png;base64," + encode_base64("\x89PNG b"));
  const std::vector<testing::LoggedRequest> requests = services.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].connection, requests[0].connection);
}

TEST_F(MediaSessionTest, ControlPicksAPlayerBeforeItReadsTheAction) {
  EXPECT_EQ(control_media_session(music, "any", "pause").error(),
            "Nothing is playing. Open Spotify (or any music app) and start a song.");
  EXPECT_EQ(control_media_session(music, "any", "next").error(), kNothingPlaying);
  start(chrome_playing());
  EXPECT_EQ(control_media_session(music, "any", "pause").error(), "Unknown media action.");
  EXPECT_EQ(control_media_session(music, "spotify", "next").error(), kNothingPlaying);
}

TEST_F(MediaSessionTest, ToggleFlipsThePlayersStatusAndARefusedCommandIsNotSent) {
  PlayerSetup setup = chrome_playing();
  setup.can_go_next = false;
  setup.record = files / "calls";
  start(setup);
  EXPECT_EQ(control_media_session(music, "any", "toggle").value(), json({{"ok", true}}));
  EXPECT_EQ(property("chromium.instance4242", "PlaybackStatus"), "(<'Paused'>,)\n");
  EXPECT_EQ(control_media_session(music, "any", "previous").value(), json({{"ok", true}}));
  EXPECT_EQ(control_media_session(music, "any", "next").value(), json({{"ok", false}}));
  EXPECT_EQ(testing::read_file(files / "calls"), "PlayPause\nPrevious\n");
  EXPECT_EQ(now("any")["playing"], false);
}

TEST_F(MediaSessionTest, APlayerThatNeverAnswersFailsWithinItsTimeLimit) {
  PlayerSetup silent = chrome_playing();
  silent.silent = true;
  start(silent);
  const auto started = Clock::now();
  const Result<json> answer = control_media_session(music, "any", "toggle");
  const auto waited = Clock::now() - started;
  ASSERT_FALSE(answer.ok()) << answer->dump();
  EXPECT_EQ(answer.error(), "Timeout was reached");
  EXPECT_GE(waited, std::chrono::milliseconds(1900));
  EXPECT_LT(waited, std::chrono::seconds(30));
}

// Long enough for a call of the 2 s limit on a loaded machine, and well short of what reading the
// players one after another took (about 4 s for each frozen one) or of a connection that waits
// for ever.
constexpr auto kWithinTheLimit = std::chrono::seconds(6);

struct Timed {
  Result<json> answer;
  Clock::duration took;
  bool answered;  // within 20 s; else `release` let it end
};

// Runs `call` on a thread of its own; when it has not answered within 20 s, `release` is run so
// that it can end and the test can report it.
Timed timed(
    const std::function<Result<json>()>& call, const std::function<void()>& release = [] {}) {
  const auto started = Clock::now();
  auto future = std::async(std::launch::async, call);
  const bool answered = future.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  if (!answered) release();
  Result<json> answer = future.get();
  return {std::move(answer), Clock::now() - started, answered};
}

TEST_F(MediaSessionTest, ABusThatAcceptsAndNeverAnswersIsUnavailableWithinTheLimit) {
  ASSERT_TRUE(bus.freeze());
  const std::vector<std::function<Result<json>()>> calls = {
      [&] { return read_media_session(music, "any"); },
      [&] { return control_media_session(music, "any", "toggle"); },
      [&] { return read_media_session(music, "any"); },
  };
  for (const auto& call : calls) {
    const Timed reply = timed(call, [&] { bus.thaw(); });
    ASSERT_TRUE(reply.answered) << "the call waited on the silent bus";
    EXPECT_LT(reply.took, kWithinTheLimit);
    ASSERT_FALSE(reply.answer.ok()) << reply.answer->dump();
    EXPECT_EQ(reply.answer.error(), "Desktop media controls are unavailable.");
  }
  bus.thaw();
  EXPECT_EQ(now("any"), json({{"active", false}})) << "once the bus answers, so do the calls";
}

TEST_F(MediaSessionTest, ABusThatFallsSilentAnswersWithinTheLimit) {
  start(chrome_playing());
  EXPECT_EQ(now("any")["title"], "Live Video");
  ASSERT_TRUE(bus.freeze());
  const Timed reply = timed([&] { return read_media_session(music, "any"); }, [&] { bus.thaw(); });
  ASSERT_TRUE(reply.answered) << "the call waited on the silent bus";
  EXPECT_LT(reply.took, kWithinTheLimit);
  ASSERT_FALSE(reply.answer.ok()) << reply.answer->dump();
  EXPECT_EQ(reply.answer.error(), "Timeout was reached");
}

TEST_F(MediaSessionTest, FrozenPlayersBesideAPlayingOneAnswerAboutItWithinTheLimit) {
  for (const char* suffix : {"frozen1", "frozen2", "frozen3", "frozen4"}) {
    ASSERT_TRUE(bus.start_player(player(suffix, "Playing"), true)) << suffix;
  }
  PlayerSetup playing = chrome_playing();
  playing.record = files / "calls";
  start(playing);

  const Timed shown = timed([&] { return read_media_session(music, "any"); });
  ASSERT_TRUE(shown.answered);
  EXPECT_LT(shown.took, kWithinTheLimit);
  ASSERT_TRUE(shown.answer.ok()) << shown.answer.error();
  EXPECT_EQ((*shown.answer)["title"], "Live Video");
  EXPECT_EQ((*shown.answer)["app"], "google-chrome");

  const Timed toggled = timed([&] { return control_media_session(music, "any", "toggle"); });
  ASSERT_TRUE(toggled.answered);
  EXPECT_LT(toggled.took, kWithinTheLimit);
  EXPECT_EQ(toggled.answer.value(), json({{"ok", true}}));
  EXPECT_EQ(testing::read_file(files / "calls"), "PlayPause\n");

  // A frozen player that is picked by name fails with what the bus says, as soon.
  const Timed picked = timed([&] { return read_media_session(music, "frozen2"); });
  EXPECT_LT(picked.took, kWithinTheLimit);
  ASSERT_FALSE(picked.answer.ok()) << picked.answer->dump();
  EXPECT_EQ(picked.answer.error(), "Timeout was reached");
}

// A player that did not answer is never the current one, and a control of one picked by name is
// answered with the unavailable text rather than the bus's own words.
TEST_F(MediaSessionTest, AFrozenPlayerIsPassedOverAndItsControlUnavailable) {
  ASSERT_TRUE(bus.start_player(player("frozen1", "Playing"), true));
  const struct Case {
    const char* prefer;
    const char* action;  // nullptr: read the session
    std::string answer;  // the reply's JSON text or the failure's text
  } cases[] = {
      {"", nullptr, R"({"active":false})"},
      {"", "next", "Nothing is playing. Open Spotify (or any music app) and start a song."},
      {"any", "toggle", "Nothing is playing. Open Spotify (or any music app) and start a song."},
      {"frozen1", "toggle", "Desktop media controls are unavailable."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.prefer) + " " + (c.action != nullptr ? c.action : "read"));
    const Timed reply = timed([&] {
      return c.action != nullptr ? control_media_session(music, c.prefer, c.action)
                                 : read_media_session(music, c.prefer);
    });
    EXPECT_LT(reply.took, kWithinTheLimit);
    EXPECT_EQ(reply.answer.ok() ? reply.answer->dump() : reply.answer.error(), c.answer);
  }

  // Of the players that answered, the first is current though it neither plays nor pauses.
  start(player("stopped", "Stopped"));
  const Timed shown = timed([&] { return read_media_session(music, ""); });
  ASSERT_TRUE(shown.answer.ok()) << shown.answer.error();
  EXPECT_EQ((*shown.answer)["title"], "stopped title");
}

TEST_F(MediaSessionTest, TextsAndListsAPlayerPublishesAreCutForThePage) {
  PlayerSetup huge = player("huge", "Playing");
  huge.desktop_entry = std::string(300, 'd');
  std::string title;
  for (int i = 0; i < 500'000; ++i) title += "\xC3\xA9";  // é, two bytes each
  huge.title = title;
  for (int i = 0; i < 100'000; ++i) huge.artists.push_back("Artist " + std::to_string(i));
  huge.album = std::string(250, 'a');
  testing::InProcessPlayer published(bus.address(), std::move(huge));
  ASSERT_TRUE(published.ready());

  const json shown = now("");
  EXPECT_EQ(shown["title"], title.substr(0, 400)) << "200 characters, not bytes";
  EXPECT_EQ(shown["artist"], "Artist 0, Artist 1, Artist 2, Artist 3, Artist 4");
  EXPECT_EQ(shown["album"], std::string(200, 'a'));
  EXPECT_EQ(shown["app"], std::string(200, 'd'));
}

TEST_F(MediaSessionTest, AnyLeavesTheProgramsOwnPlayerOutSoAPausedOneCanResume) {
  testing::InProcessPlayer page(bus.address(), player("webview", "Playing"));
  ASSERT_TRUE(page.ready());
  PlayerSetup paused = player("vlc", "Paused");
  paused.record = files / "calls";
  start(paused);
  EXPECT_EQ(now("any")["app"], "vlc");
  EXPECT_EQ(now("")["app"], "webview") << "the current player, own included";
  EXPECT_EQ(control_media_session(music, "any", "toggle").value(), json({{"ok", true}}));
  EXPECT_EQ(testing::read_file(files / "calls"), "PlayPause\n");
}

TEST_F(MediaSessionTest, APlayerThatQuitsDuringACallIsAnsweredAsGone) {
  PlayerSetup leaving = chrome_playing();
  leaving.quit_on = "PlaybackStatus";
  start(leaving);
  EXPECT_EQ(now("any"), json({{"active", false}}));

  PlayerSetup closing = player("vlc", "Playing");
  closing.quit_on = "PlayPause";
  start(closing);
  EXPECT_EQ(control_media_session(music, "any", "toggle").error(), "Desktop media controls are unavailable.");
  EXPECT_EQ(now("any"), json({{"active", false}}));
}

TEST(MediaSessionWithoutBus, AnswersThatTheControlsAreUnavailable) {
  testing::TempDir nowhere;
  const testing::ScopedEnvironmentVariable env("DBUS_SESSION_BUS_ADDRESS",
                                               "unix:path=" + (nowhere / "no-bus").string());
  const platform::MprisSessions media;
  testing::MusicClients clients;
  const MusicLinks music{media, clients.links, clients.art};
  EXPECT_EQ(read_media_session(music, "any").error(), "Desktop media controls are unavailable.");
  EXPECT_EQ(control_media_session(music, "any", "toggle").error(), "Desktop media controls are unavailable.");
}

TEST(SourceName, TheFirstRowWhoseMarkTheAppHoldsWins) {
  struct Case {
    const char* app;
    const char* source;
  };
  for (const Case& c :
       {Case{"spotify", "Spotify"}, Case{"google-chrome-spotify", "Spotify"},
        Case{"com.github.th_ch.youtube_music", "Music app"}, Case{"YouTubeMusic", "YouTube Music"},
        Case{"Microsoft.ZuneMusic", "Media Player"}, Case{"org.gnome.Totem.media", "Media Player"},
        Case{"msedge", "Microsoft Edge"}, Case{"firefox", "Firefox"}, Case{"brave-browser", "Brave"},
        Case{"opera", "Opera"}, Case{"vlc", "VLC"}, Case{"itunes", "Apple Music"}, Case{"", "Music app"}}) {
    EXPECT_EQ(source_name(c.app), c.source) << c.app;
  }
}

}  // namespace
}  // namespace tolm::musiclinks
