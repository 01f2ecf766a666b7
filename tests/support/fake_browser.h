// A browser for the sign-in, behind a recording shell: open_uri (recorded as RecordingShell
// records it, and failing as it is told to) checks the authorization address, its nine
// parameters in order, and then plays its script on a thread of its own against the loopback
// listener named by the address's redirect_uri: requests for the site icon, wrong or repeated
// parameters, a denial, an error, a POST, a silent connection, or the real callback, which asks
// the fake authorization page and follows its redirect. Each step's raw answer is kept.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/recording_shell.h"

namespace tolm::testing {

enum class BrowserStep {
  kFavicon,       // GET /favicon.ico
  kWrongState,    // the callback with another state
  kRepeatedCode,  // code given twice
  kDenied,        // error=access_denied
  kError,         // error=server_error
  kPost,          // POST of a callback
  kSilent,        // connects and sends nothing until the listener hangs up
  kCallback,      // the authorization page's redirect, followed
};

struct BrowserVisit {
  BrowserStep step;
  std::string reply;                    // every byte the listener answered before closing
  std::chrono::milliseconds lasted{0};  // from connecting to the close
};

class FakeBrowserShell : public RecordingShell {
 public:
  explicit FakeBrowserShell(std::vector<BrowserStep> script = {BrowserStep::kCallback});
  ~FakeBrowserShell() override;

  Status open_uri(const std::string& uri) override;

  // Waits until the browser was opened and has played every step; false after `timeout`.
  bool wait_until_done(std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // Waits until open_uri was called; false after `timeout`.
  bool wait_until_opened(std::chrono::milliseconds timeout = std::chrono::seconds(30));

  std::vector<BrowserVisit> visits() const;
  // What the address did not have, one line each.
  std::vector<std::string> problems() const;
  // The port of the redirect address, once opened.
  std::optional<int> port() const;

 private:
  void play(std::string uri);
  void note(const std::string& problem);

  const std::vector<BrowserStep> script_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool opened_ = false;
  bool done_ = false;
  std::vector<BrowserVisit> visits_;
  std::vector<std::string> problems_;
  std::optional<int> port_;
  std::thread thread_;
};

}  // namespace tolm::testing
