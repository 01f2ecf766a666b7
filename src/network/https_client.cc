#include "network/https_client.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

#include "base/utf8.h"
#include "network/connection_seam.h"
#include "network/root_certificates.h"

namespace tolm::network {
namespace {

// A multipart body that could not be put together: nothing is sent.
Failure upload_not_prepared() { return fail(kCouldNotPrepareUpload, FailureKind::kUnsent); }

using Clock = std::chrono::steady_clock;

constexpr const char* kCouldNotInitialize = "Could not initialize HTTPS.";
constexpr const char* kInvalidHeader = "Invalid request header.";
constexpr const char* kInvalidRedirect = "Invalid redirect target.";
// The body bytes held between libcurl and the reader before the transfer is paused.
constexpr size_t kBufferTarget = 65'536;
// Idle connection sets kept for reuse; more are closed when they come back.
constexpr size_t kIdleSessions = 32;

bool is_redirect(uint16_t status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

bool safe_header(const Header& header) {
  const auto bad = [](char c) { return c == '\r' || c == '\n' || c == '\0'; };
  return !header.name.empty() && header.name.find(':') == std::string::npos &&
         std::none_of(header.name.begin(), header.name.end(), bad) &&
         std::none_of(header.value.begin(), header.value.end(), bad);
}

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

bool append(Slist& list, const std::string& line) {
  curl_slist* grown = curl_slist_append(list.get(), line.c_str());
  if (grown == nullptr) return false;
  (void)list.release();
  list.reset(grown);
  return true;
}

// A request whose body is multipart/form-data.
bool is_multipart(const Request& request) { return request.method == Method::kPost && !request.parts.empty(); }

// The options of one easy handle, set in turn: after the first that fails the rest are skipped,
// and that failure is kept.
class EasyOptions {
 public:
  explicit EasyOptions(CURL* easy) : easy_(easy) {}

  template <class Value>
  void set(CURLoption option, Value value) {
    if (failure_ == CURLE_OK) failure_ = curl_easy_setopt(easy_, option, value);
  }
  CURLcode failure() const { return failure_; }

 private:
  CURL* const easy_;
  CURLcode failure_ = CURLE_OK;
};

// The built-in roots as one store.
X509_STORE* load_roots() {
  const std::string_view pem = embedded_root_certificates();
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (bio == nullptr) return nullptr;
  X509_STORE* store = X509_STORE_new();
  int added = 0;
  while (store != nullptr) {
    X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    if (cert == nullptr) break;
    if (X509_STORE_add_cert(store, cert) == 1) ++added;
    X509_free(cert);
  }
  ERR_clear_error();  // the end of the text reads as a PEM error
  BIO_free(bio);
  if (added == 0) {
    X509_STORE_free(store);
    return nullptr;
  }
  return store;
}

// The built-in roots, parsed once for the whole program, at the first TLS handshake that needs
// them: parsing the bundle takes tens of milliseconds and about two megabytes, which every
// client built for one operation would pay again, and which a launcher that never gets as far as
// a handshake (offline, every request fails before it) need not hold at all. The bundle is
// constant and the store is only read after this, so it backs the TLS contexts of every client
// on any thread; null when the roots do not load.
X509_STORE* built_in_roots() {
  static X509_STORE* const kRoots = load_roots();
  return kRoots;
}

}  // namespace

bool is_header_text(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return c == '\t' || (u >= 0x20 && u <= 0x7E);
  });
}

// One easy handle in a multi handle of its own: the multi handle keeps the idle connections, so a
// session that goes back to the pool keeps them for the next request on any thread.
struct Session {
  Session() : multi(curl_multi_init()), easy(curl_easy_init()) {
    if (multi != nullptr) curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, 8L);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session() {
    if (easy != nullptr) curl_easy_cleanup(easy);
    if (multi != nullptr) curl_multi_cleanup(multi);
  }
  CURLM* multi;
  CURL* easy;
  std::string body;  // the body bytes between libcurl and the reader, kept for the next request
};

class ClientCore {
 public:
  explicit ClientCore(ClientOptions client_options) : options(std::move(client_options)) {}
  ClientCore(const ClientCore&) = delete;
  ClientCore& operator=(const ClientCore&) = delete;
  ~ClientCore() {
    idle_.clear();
    if (share != nullptr) curl_share_cleanup(share);
  }

  std::unique_ptr<Session> acquire() {
    {
      std::lock_guard lock(pool_mutex_);
      if (!idle_.empty()) {
        std::unique_ptr<Session> session = std::move(idle_.back());
        idle_.pop_back();
        return session;
      }
    }
    auto session = std::make_unique<Session>();
    if (session->multi == nullptr || session->easy == nullptr) return nullptr;
    return session;
  }

  void release(std::unique_ptr<Session> session) {
    std::lock_guard lock(pool_mutex_);
    if (idle_.size() < kIdleSessions) idle_.push_back(std::move(session));
  }

  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<ClientCore*>(user)->share_locks_[static_cast<size_t>(data)].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<ClientCore*>(user)->share_locks_[static_cast<size_t>(data)].unlock();
  }
  // The context takes a reference of its own to the shared store.
  static CURLcode install_roots(CURL*, void* ssl_ctx, void*) {
    X509_STORE* roots = built_in_roots();
    if (roots == nullptr) return CURLE_SSL_CACERT_BADFILE;
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(ssl_ctx), roots);
    return CURLE_OK;
  }

  const ClientOptions options;
  CURLSH* share = nullptr;

 private:
  std::array<std::mutex, static_cast<size_t>(CURL_LOCK_DATA_LAST)> share_locks_;
  std::mutex pool_mutex_;
  std::vector<std::unique_ptr<Session>> idle_;
};

// One request and its response, driven by the reading thread through the session's multi handle.
class Transfer {
 public:
  Transfer(std::shared_ptr<ClientCore> core, std::unique_ptr<Session> session, Clock::time_point end_by)
      : core_(std::move(core)), session_(std::move(session)), end_by_(end_by) {}
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  ~Transfer() {
    if (added_) curl_multi_remove_handle(session_->multi, session_->easy);
    if (url_handle_ != nullptr) curl_url_cleanup(url_handle_);
    if (mime_ != nullptr) {
      curl_easy_setopt(session_->easy, CURLOPT_MIMEPOST, static_cast<curl_mime*>(nullptr));
      curl_mime_free(mime_);
    }
    core_->release(std::move(session_));
  }

  // Sets the session's handle up for `request` to `url` and adds it to the multi handle.
  Status begin(const Url& url, const Request& request);
  Status wait_for_head();
  Status prepare_parts(const std::vector<FormPart>& parts);
  Result<size_t> read(char* buffer, size_t capacity);

  uint16_t status() const { return status_; }
  const Headers& headers() const { return headers_; }
  std::optional<std::string> header(std::string_view name) const {
    for (const Header& h : headers_) {
      if (ascii_lower(h.name) == ascii_lower(name)) return h.value;
    }
    return std::nullopt;
  }
  std::optional<uint64_t> content_length() const {
    curl_off_t length = -1;
    if (curl_easy_getinfo(session_->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK || length < 0) {
      return std::nullopt;
    }
    return static_cast<uint64_t>(length);
  }

 private:
  // The steps of begin: the lists libcurl reads while the transfer runs, then the options.
  Status build_header_lists(const Request& request, const ConnectionSeam& seam);
  void set_connection_options(EasyOptions& options, const ConnectionSeam& seam);
  void set_exchange_options(EasyOptions& options);
  void set_method_options(EasyOptions& options, const Request& request);

  static size_t on_header(char* data, size_t size, size_t count, void* user);
  static size_t on_body(char* data, size_t size, size_t count, void* user);
  size_t buffered() const { return session_->body.size() - taken_; }
  // Runs the transfer until `ready` holds or the transfer ends; fails once `deadline()` passes.
  template <class Ready, class Deadline>
  Status drive(Ready ready, Deadline deadline);

  std::shared_ptr<ClientCore> core_;
  std::unique_ptr<Session> session_;
  const Clock::time_point end_by_;  // the whole request's limit
  CURLU* url_handle_ = nullptr;
  curl_mime* mime_ = nullptr;
  Slist request_headers_;
  Slist connect_to_;
  bool added_ = false;

  uint16_t status_ = 0;
  Headers headers_;
  bool head_complete_ = false;
  size_t taken_ = 0;
  bool paused_ = false;
  bool done_ = false;
  CURLcode result_ = CURLE_OK;
  std::string read_failure_;  // once set, every later read fails with it
};

size_t Transfer::on_header(char* data, size_t size, size_t count, void* user) {
  auto* self = static_cast<Transfer*>(user);
  const size_t n = size * count;
  const std::string_view line = trim(std::string_view(data, n));
  if (line.starts_with("HTTP/")) {
    // A new status line: an interim 1xx answer, or the next response of the same transfer.
    self->headers_.clear();
    self->head_complete_ = false;
    self->status_ = 0;
    const size_t space = line.find(' ');
    if (space != std::string_view::npos && line.size() >= space + 4) {
      uint16_t code = 0;
      for (const char c : line.substr(space + 1, 3)) {
        if (c < '0' || c > '9') return 0;
        code = static_cast<uint16_t>(code * 10 + (c - '0'));
      }
      self->status_ = code;
    }
  } else if (line.empty()) {
    if (self->status_ >= 200) self->head_complete_ = true;
  } else {
    const size_t colon = line.find(':');
    if (colon != std::string_view::npos) {
      self->headers_.push_back(
          Header{std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1)))});
    }
  }
  return n;
}

size_t Transfer::on_body(char* data, size_t size, size_t count, void* user) {
  auto* self = static_cast<Transfer*>(user);
  if (self->buffered() >= kBufferTarget) {
    self->paused_ = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  std::string& body = self->session_->body;
  if (self->taken_ == body.size()) {
    body.clear();
    self->taken_ = 0;
  }
  body.append(data, size * count);
  return size * count;
}

Status Transfer::begin(const Url& url, const Request& request) {
  curl_easy_reset(session_->easy);
  session_->body.clear();
  url_handle_ = url.copy_handle();
  if (url_handle_ == nullptr) return fail(kCouldNotInitialize);
  // Read once, so that the connection list and the CA file set below are of one seam.
  const ConnectionSeam seam = connection_seam();
  TOLM_TRY(build_header_lists(request, seam));
  EasyOptions options(session_->easy);
  set_connection_options(options, seam);
  set_exchange_options(options);
  set_method_options(options, request);
  if (options.failure() != CURLE_OK) return fail(curl_easy_strerror(options.failure()));
  if (curl_multi_add_handle(session_->multi, session_->easy) != CURLM_OK) return fail(kCouldNotInitialize);
  added_ = true;
  return ok_status();
}

Status Transfer::build_header_lists(const Request& request, const ConnectionSeam& seam) {
  for (const Header& h : request.headers) {
    if (!append(request_headers_, h.value.empty() ? h.name + ";" : h.name + ": " + h.value)) {
      return fail(kCouldNotInitialize);
    }
  }
  if (request.range_from && !append(request_headers_, "Range: bytes=" + std::to_string(*request.range_from) + "-")) {
    return fail(kCouldNotInitialize);
  }
  // libcurl would otherwise wait for a "100 Continue" before sending a larger body.
  if (!append(request_headers_, "Expect:")) return fail(kCouldNotInitialize);
  if (is_multipart(request)) TOLM_TRY(prepare_parts(request.parts));
  const bool with_body = request.method == Method::kPost || request.method == Method::kPut;
  if (with_body && !is_multipart(request) && !request.content_type.empty() &&
      !append(request_headers_, "Content-Type: " + request.content_type)) {
    return fail(kCouldNotInitialize);
  }
  for (const std::string& entry : seam.connect_to) {
    if (!append(connect_to_, entry)) return fail(kCouldNotInitialize);
  }
  return ok_status();
}

// Where and how the transfer may connect: https only, no redirect of libcurl's own, no proxy,
// certificates verified against the built-in roots (or the seam's CA file).
void Transfer::set_connection_options(EasyOptions& options, const ConnectionSeam& seam) {
  options.set(CURLOPT_CURLU, url_handle_);
  options.set(CURLOPT_PROTOCOLS_STR, "https");
  options.set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
  options.set(CURLOPT_FOLLOWLOCATION, 0L);
  options.set(CURLOPT_NOSIGNAL, 1L);
  // No proxy from the environment: nothing outside the program decides where it connects.
  options.set(CURLOPT_PROXY, "");
  options.set(CURLOPT_SHARE, core_->share);
  options.set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(core_->options.connect_timeout.count()));
  options.set(CURLOPT_SSL_VERIFYPEER, 1L);
  options.set(CURLOPT_SSL_VERIFYHOST, 2L);
  options.set(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  options.set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
  if (seam.ca_file.empty()) {
    options.set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
    options.set(CURLOPT_SSL_CTX_FUNCTION, &ClientCore::install_roots);
  } else {
    options.set(CURLOPT_CAINFO, seam.ca_file.c_str());
  }
  if (connect_to_) options.set(CURLOPT_CONNECT_TO, connect_to_.get());
}

// The headers sent and the callbacks that take the response's.
void Transfer::set_exchange_options(EasyOptions& options) {
  if (core_->options.user_agent) options.set(CURLOPT_USERAGENT, core_->options.user_agent->c_str());
  options.set(CURLOPT_HTTPHEADER, request_headers_.get());
  options.set(CURLOPT_HEADERFUNCTION, &Transfer::on_header);
  options.set(CURLOPT_HEADERDATA, this);
  options.set(CURLOPT_WRITEFUNCTION, &Transfer::on_body);
  options.set(CURLOPT_WRITEDATA, this);
}

void Transfer::set_method_options(EasyOptions& options, const Request& request) {
  switch (request.method) {
    case Method::kGet:
      options.set(CURLOPT_HTTPGET, 1L);
      break;
    case Method::kHead:
      options.set(CURLOPT_NOBODY, 1L);
      break;
    case Method::kPost:
      if (is_multipart(request)) {
        options.set(CURLOPT_MIMEPOST, mime_);
        break;
      }
      options.set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
      options.set(CURLOPT_COPYPOSTFIELDS, request.body.c_str());
      break;
    case Method::kPut:
      options.set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
      options.set(CURLOPT_COPYPOSTFIELDS, request.body.c_str());
      options.set(CURLOPT_CUSTOMREQUEST, "PUT");
      break;
    case Method::kDelete:
      options.set(CURLOPT_CUSTOMREQUEST, "DELETE");
      break;
  }
}

Status Transfer::prepare_parts(const std::vector<FormPart>& parts) {
  mime_ = curl_mime_init(session_->easy);
  if (mime_ == nullptr) return upload_not_prepared();
  for (const FormPart& part : parts) {
    curl_mimepart* field = curl_mime_addpart(mime_);
    if (field == nullptr || curl_mime_name(field, part.name.c_str()) != CURLE_OK ||
        curl_mime_data(field, part.data.data(), part.data.size()) != CURLE_OK) {
      return upload_not_prepared();
    }
    if (!part.file_name.empty() && curl_mime_filename(field, part.file_name.c_str()) != CURLE_OK) {
      return upload_not_prepared();
    }
    // libcurl writes a part's type into the body as it stands: a line break would start a header.
    if (!part.content_type.empty() &&
        (!is_header_text(part.content_type) || curl_mime_type(field, part.content_type.c_str()) != CURLE_OK)) {
      return upload_not_prepared();
    }
  }
  return ok_status();
}

template <class Ready, class Deadline>
Status Transfer::drive(Ready ready, Deadline deadline) {
  for (;;) {
    int running = 0;
    const CURLMcode mc = curl_multi_perform(session_->multi, &running);
    if (mc != CURLM_OK) return fail(curl_multi_strerror(mc));
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(session_->multi, &left)) {
      if (message->msg == CURLMSG_DONE) {
        done_ = true;
        result_ = message->data.result;
      }
    }
    if (ready() || done_) return ok_status();
    const auto now = Clock::now();
    const Clock::time_point until = deadline();
    if (now >= until) return fail(curl_easy_strerror(CURLE_OPERATION_TIMEDOUT));
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count() + 1;
    curl_multi_poll(session_->multi, nullptr, 0, static_cast<int>(std::min<int64_t>(wait, 1000)), nullptr);
  }
}

Status Transfer::wait_for_head() {
  const ClientOptions& options = core_->options;
  // Until the connection is up, libcurl's connect time-out governs; from then on the request
  // time-out bounds the wait for the status and headers.
  Clock::time_point deadline = Clock::now() + options.connect_timeout + options.request_timeout;
  bool connected = false;
  const Status waited = drive(
      [this] { return head_complete_; },
      [&] {
        curl_off_t pretransfer = 0;
        if (!connected && curl_easy_getinfo(session_->easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer) == CURLE_OK &&
            pretransfer > 0) {
          connected = true;
          deadline = Clock::now() + options.request_timeout;
        }
        return std::min(deadline, end_by_);
      });
  if (!waited.ok()) return waited;
  if (!head_complete_) return fail(curl_easy_strerror(result_ != CURLE_OK ? result_ : CURLE_GOT_NOTHING));
  return ok_status();
}

Result<size_t> Transfer::read(char* buffer, size_t capacity) {
  if (!read_failure_.empty()) return fail(read_failure_);
  if (buffered() == 0 && !done_) {
    if (paused_) {
      paused_ = false;
      curl_easy_pause(session_->easy, CURLPAUSE_CONT);
    }
    const Clock::time_point deadline = std::min(Clock::now() + core_->options.request_timeout, end_by_);
    const Status waited = drive([this] { return buffered() > 0; }, [deadline] { return deadline; });
    if (!waited.ok()) {
      read_failure_ = waited.error();
      return waited.failure();
    }
  }
  if (buffered() == 0) {
    if (done_ && result_ != CURLE_OK) {
      read_failure_ = curl_easy_strerror(result_);
      return fail(read_failure_);
    }
    return size_t{0};
  }
  const size_t n = std::min(capacity, buffered());
  std::memcpy(buffer, session_->body.data() + taken_, n);
  taken_ += n;
  return n;
}

Response::Response(std::unique_ptr<Transfer> transfer) : transfer_(std::move(transfer)) {}
Response::Response(Response&&) noexcept = default;
Response& Response::operator=(Response&&) noexcept = default;
Response::~Response() = default;

uint16_t Response::status() const { return transfer_->status(); }
std::optional<std::string> Response::header(std::string_view name) const { return transfer_->header(name); }
const Headers& Response::headers() const { return transfer_->headers(); }
std::optional<uint64_t> Response::content_length() const { return transfer_->content_length(); }
Result<size_t> Response::read(char* buffer, size_t capacity) { return transfer_->read(buffer, capacity); }

Result<HttpsClient> HttpsClient::build(ClientOptions options) {
  static std::once_flag global_once;
  static CURLcode global_result = CURLE_OK;
  std::call_once(global_once, [] {
    // The launcher never shows OpenSSL's own error texts (a failure is reported by curl's code), so
    // they stay unloaded: by default a thread's first error state loads and hashes all of them.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CRYPTO_STRINGS, nullptr);
    global_result = curl_global_init(CURL_GLOBAL_DEFAULT);
  });
  if (global_result != CURLE_OK) return fail(kCouldNotInitialize);

  auto core = std::make_shared<ClientCore>(std::move(options));
  core->share = curl_share_init();
  if (core->share == nullptr) return fail(kCouldNotInitialize);
  CURLSHcode rc = curl_share_setopt(core->share, CURLSHOPT_LOCKFUNC, &ClientCore::lock);
  if (rc == CURLSHE_OK) rc = curl_share_setopt(core->share, CURLSHOPT_UNLOCKFUNC, &ClientCore::unlock);
  if (rc == CURLSHE_OK) rc = curl_share_setopt(core->share, CURLSHOPT_USERDATA, core.get());
  if (rc == CURLSHE_OK) rc = curl_share_setopt(core->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  if (rc == CURLSHE_OK) rc = curl_share_setopt(core->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  if (rc != CURLSHE_OK) return fail(kCouldNotInitialize);
  return HttpsClient(std::move(core));
}

Result<Response> HttpsClient::send(const Url& url, const Request& request) const {
  if (!std::all_of(request.headers.begin(), request.headers.end(), safe_header)) return fail(kInvalidHeader);
  const Clock::time_point end_by =
      core_->options.total_timeout ? Clock::now() + *core_->options.total_timeout : Clock::time_point::max();
  std::vector<std::string> visited{url.text()};
  Url current = url;
  Request next = request;
  for (;;) {
    std::unique_ptr<Session> session = core_->acquire();
    if (session == nullptr) return fail(kCouldNotInitialize);
    auto transfer = std::make_unique<Transfer>(core_, std::move(session), end_by);
    TOLM_TRY(transfer->begin(current, next));
    TOLM_TRY(transfer->wait_for_head());
    const uint16_t status = transfer->status();
    const std::optional<std::string> location = transfer->header("location");
    if (!is_redirect(status) || !location || !core_->options.redirect_policy) {
      return Response(std::move(transfer));
    }
    const Result<Url> target = current.resolve(*location);
    if (!target.ok()) return fail(kInvalidRedirect);
    TOLM_TRY(core_->options.redirect_policy(*target, visited));
    if (request.redirect_policy) TOLM_TRY(request.redirect_policy(*target, visited));
    transfer.reset();  // the rest of the redirect's body is not wanted
    if ((status == 303 && next.method != Method::kHead) ||
        ((status == 301 || status == 302) && next.method == Method::kPost)) {
      next.method = Method::kGet;
      next.body.clear();
      next.content_type.clear();
      next.parts.clear();
    }
    // Keys and tokens are meant for the host they were given for; the range is the client's own.
    if (target->host() != current.host()) next.headers.clear();
    visited.push_back(target->text());
    current = *target;
  }
}

}  // namespace tolm::network
