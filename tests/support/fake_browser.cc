#include "support/fake_browser.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "network/https_client.h"
#include "support/sign_in_hosts.h"

namespace tolm::testing {
namespace {

using Steady = std::chrono::steady_clock;

constexpr std::string_view kAuthorizeAddress = "https://login.microsoftonline.com/consumers/oauth2/v2.0/authorize?";

struct Connection {
  int fd = -1;
  ~Connection() {
    if (fd >= 0) ::close(fd);
  }
};

// Connects to 127.0.0.1:port, sends `request` and reads until the listener closes (at most 20 s).
BrowserVisit visit(BrowserStep step, int port, const std::string& request) {
  BrowserVisit result{step, "", {}};
  Connection connection{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  timeval limit{20, 0};
  ::setsockopt(connection.fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  const auto started = Steady::now();
  if (::connect(connection.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    result.reply = "(connection refused)";
    return result;
  }
  if (!request.empty()) (void)::send(connection.fd, request.data(), request.size(), MSG_NOSIGNAL);
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::recv(connection.fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    result.reply.append(buffer, static_cast<size_t>(n));
  }
  result.lasted = std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - started);
  return result;
}

std::string get_request(const std::string& target, int port) {
  return "GET " + target + " HTTP/1.1\r\nHost: localhost:" + std::to_string(port) + "\r\nAccept: text/html\r\n\r\n";
}

std::string value_in(const std::vector<std::pair<std::string, std::string>>& pairs, const std::string& name) {
  for (const auto& [key, value] : pairs) {
    if (key == name) return value;
  }
  return "";
}

}  // namespace

FakeBrowserShell::FakeBrowserShell(std::vector<BrowserStep> script) : script_(std::move(script)) {}

FakeBrowserShell::~FakeBrowserShell() {
  if (thread_.joinable()) thread_.join();
}

Status FakeBrowserShell::open_uri(const std::string& uri) {
  TOLM_TRY(RecordingShell::open_uri(uri));
  if (thread_.joinable()) thread_.join();  // the browser of an earlier sign-in
  {
    std::lock_guard lock(mutex_);
    opened_ = true;
    done_ = false;
  }
  changed_.notify_all();
  thread_ = std::thread([this, uri] { play(uri); });
  return ok_status();
}

bool FakeBrowserShell::wait_until_done(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [this] { return done_; });
}

bool FakeBrowserShell::wait_until_opened(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [this] { return opened_; });
}

std::vector<BrowserVisit> FakeBrowserShell::visits() const {
  std::lock_guard lock(mutex_);
  return visits_;
}

std::vector<std::string> FakeBrowserShell::problems() const {
  std::lock_guard lock(mutex_);
  return problems_;
}

std::optional<int> FakeBrowserShell::port() const {
  std::lock_guard lock(mutex_);
  return port_;
}

void FakeBrowserShell::note(const std::string& problem) {
  std::lock_guard lock(mutex_);
  problems_.push_back(problem);
}

void FakeBrowserShell::play(std::string uri) {
  const auto finish = [this] {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    changed_.notify_all();
  };
  if (!uri.starts_with(kAuthorizeAddress)) {
    note("not the authorization address: " + uri);
    return finish();
  }
  const std::string query = uri.substr(kAuthorizeAddress.size());
  const auto pairs = decode_form(query);
  std::vector<std::string> names;
  for (const auto& pair : pairs) names.push_back(pair.first);
  const std::vector<std::string> expected = {"client_id", "response_type", "redirect_uri",   "response_mode",
                                             "scope",     "state",         "code_challenge", "code_challenge_method",
                                             "prompt"};
  if (names != expected) note("parameters out of order: " + query);
  if (value_in(pairs, "client_id") != kTestClientId) note("client_id");
  if (value_in(pairs, "response_type") != "code") note("response_type");
  if (value_in(pairs, "response_mode") != "query") note("response_mode");
  if (query.find("&scope=XboxLive.signin+offline_access&") == std::string::npos) note("scope");
  if (value_in(pairs, "code_challenge").size() != 43) note("code_challenge");
  if (value_in(pairs, "code_challenge_method") != "S256") note("code_challenge_method");
  if (value_in(pairs, "prompt") != "select_account") note("prompt");
  const std::string state = value_in(pairs, "state");
  if (state.size() != 32 || state.find_first_not_of("0123456789abcdef") != std::string::npos) note("state");
  const std::string redirect = value_in(pairs, "redirect_uri");
  constexpr std::string_view kLocal = "http://localhost:";
  int port = 0;
  if (!redirect.starts_with(kLocal) || !redirect.ends_with("/")) {
    note("redirect_uri " + redirect);
    return finish();
  }
  port = std::stoi(redirect.substr(kLocal.size()));
  if (std::to_string(port) + "/" != redirect.substr(kLocal.size())) note("redirect_uri " + redirect);
  {
    std::lock_guard lock(mutex_);
    port_ = port;
  }

  for (const BrowserStep step : script_) {
    std::string request;
    switch (step) {
      case BrowserStep::kFavicon:
        request = get_request("/favicon.ico", port);
        break;
      case BrowserStep::kWrongState:
        request = get_request("/?code=M.C5_guess&state=" + std::string(32, '0'), port);
        break;
      case BrowserStep::kRepeatedCode:
        request = get_request("/?code=M.C5_a&code=M.C5_b&state=" + state, port);
        break;
      case BrowserStep::kDenied:
        request = get_request("/?error=access_denied&error_description=The+user+declined.&state=" + state, port);
        break;
      case BrowserStep::kError:
        request = get_request("/?error=server_error&state=" + state, port);
        break;
      case BrowserStep::kPost:
        request = "POST /?code=M.C5_post&state=" + state + " HTTP/1.1\r\nHost: localhost:" + std::to_string(port) +
                  "\r\nContent-Length: 0\r\n\r\n";
        break;
      case BrowserStep::kSilent:
        break;
      case BrowserStep::kCallback: {
        const Result<network::HttpsClient> client = network::HttpsClient::build({});
        const Result<network::Url> address = network::Url::parse(uri);
        Result<network::Response> page =
            client.ok() && address.ok() ? client->send(*address, {}) : Result<network::Response>(fail("no client"));
        const std::optional<std::string> location = page.ok() ? page->header("Location") : std::nullopt;
        if (!location || !location->starts_with(redirect + "?")) {
          note("the authorization page did not redirect to the listener");
          return finish();
        }
        request = get_request(location->substr(redirect.size() - 1), port);
        break;
      }
    }
    BrowserVisit done = visit(step, port, request);
    std::lock_guard lock(mutex_);
    visits_.push_back(std::move(done));
  }
  finish();
}

}  // namespace tolm::testing
