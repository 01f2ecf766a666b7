#include "support/fake_services.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "base/utf8.h"
#include "network/service_hosts.h"
#include "support/network_seam.h"

namespace tolm::testing {
namespace {

constexpr size_t kChunk = 65'536;
// Where the type a multipart request was sent with waits while the library reads its body.
constexpr const char* kSentType = "X-Fake-Sent-Content-Type";

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
  void operator()(X509* cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

void require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

void add_extension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
  require(extension != nullptr && X509_add_ext(cert, extension, -1) == 1, "extension");
  X509_EXTENSION_free(extension);
}

// A certificate for `key` named `common_name`, signed by `issuer_key` (itself when no issuer).
Cert make_certificate(EVP_PKEY* key, const std::string& common_name, X509* issuer, EVP_PKEY* issuer_key,
                      const std::vector<std::string>& dns_names) {
  static std::atomic<long> serial{1};
  Cert cert(X509_new());
  require(cert != nullptr, "new");
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial++);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7 * 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name.c_str()), -1,
                             -1, 0);
  X509_set_issuer_name(cert.get(), issuer != nullptr ? X509_get_subject_name(issuer) : name);
  X509* signer = issuer != nullptr ? issuer : cert.get();
  if (dns_names.empty()) {
    add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    std::string alt;
    for (const std::string& dns : dns_names) alt += (alt.empty() ? "DNS:" : ",DNS:") + dns;
    add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    add_extension(cert.get(), signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
    add_extension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    add_extension(cert.get(), signer, NID_subject_alt_name, alt);
  }
  add_extension(cert.get(), signer, NID_subject_key_identifier, "hash");
  require(X509_sign(cert.get(), issuer_key != nullptr ? issuer_key : key, EVP_sha256()) > 0, "sign");
  return cert;
}

void write_pem(const std::filesystem::path& path, X509* cert) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  require(file != nullptr, "write");
  const bool written = PEM_write_X509(file, cert) == 1;
  require(std::fclose(file) == 0 && written, "write");
}

std::string_view content_of(const Reply& reply) {
  if (!reply.shared_body) return reply.body;
  const std::string& all = *reply.shared_body;
  return std::string_view(all).substr(std::min<uint64_t>(reply.shared_offset, all.size()));
}

std::string take_header(Reply& reply, std::string_view name) {
  std::string value;
  auto& headers = reply.headers;
  for (auto it = headers.begin(); it != headers.end();) {
    if (ascii_lower(it->first) == ascii_lower(name)) {
      value = it->second;
      it = headers.erase(it);
    } else {
      ++it;
    }
  }
  return value;
}

// Waits `duration`, or less when the server stops.
void stall(std::chrono::milliseconds duration, const std::atomic<bool>& stopping) {
  const auto until = std::chrono::steady_clock::now() + duration;
  while (!stopping.load() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
        std::chrono::milliseconds(10), until - std::chrono::steady_clock::now()));
  }
}

}  // namespace

std::optional<std::string> LoggedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (ascii_lower(key) == ascii_lower(name)) return value;
  }
  return std::nullopt;
}

void Latch::open() {
  std::lock_guard lock(mutex_);
  open_ = true;
  changed_.notify_all();
}

bool Latch::wait_until_reached(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [this] { return reached_; });
}

void Latch::hold(const std::atomic<bool>& stopping) {
  std::unique_lock lock(mutex_);
  reached_ = true;
  changed_.notify_all();
  while (!open_ && !stopping.load()) changed_.wait_for(lock, std::chrono::milliseconds(20));
}

Reply Reply::text(int status, std::string body) {
  Reply reply;
  reply.status = status;
  reply.body = std::move(body);
  return reply;
}

Reply Reply::redirect(int status, std::string location) {
  Reply reply;
  reply.status = status;
  reply.headers.emplace_back("Location", std::move(location));
  return reply;
}

Reply file_reply(const std::shared_ptr<const std::string>& bytes, const LoggedRequest& request) {
  Reply reply;
  reply.shared_body = bytes;
  const std::optional<std::string> range = request.header("Range");
  if (!range || !range->starts_with("bytes=") || !range->ends_with("-")) return reply;
  const uint64_t from = std::stoull(range->substr(6, range->size() - 7));
  if (from >= bytes->size()) {
    reply.status = 416;
    reply.shared_body.reset();
    reply.headers.emplace_back("Content-Range", "bytes */" + std::to_string(bytes->size()));
    return reply;
  }
  reply.status = 206;
  reply.shared_offset = from;
  reply.headers.emplace_back(
      "Content-Range",
      "bytes " + std::to_string(from) + "-" + std::to_string(bytes->size() - 1) + "/" + std::to_string(bytes->size()));
  return reply;
}

class FakeServices::Server {
 public:
  Server(X509* leaf, EVP_PKEY* key, FakeServices& owner) : https_(leaf, key), owner_(owner) {
    https_.new_task_queue = [] { return new httplib::ThreadPool(48); };
    https_.set_keep_alive_max_count(1'000'000);
    https_.set_tcp_nodelay(true);
    https_.set_keep_alive_timeout(3);
    https_.set_read_timeout(30);
    https_.set_write_timeout(60);
    https_.set_payload_max_length(64 << 20);
    // The library would parse a multipart body into its parts and keep no body; under another
    // type it is read as it came, and respond() logs the type that was sent.
    https_.set_pre_routing_handler([](const httplib::Request& request, httplib::Response&) {
      auto& headers = const_cast<httplib::Request&>(request).headers;
      for (auto it = headers.begin(); it != headers.end(); ++it) {
        if (ascii_lower(it->first) == "content-type" && ascii_lower(it->second).starts_with("multipart/")) {
          headers.emplace(kSentType, it->second);
          headers.erase(it);
          headers.emplace("Content-Type", "application/octet-stream");
          break;
        }
      }
      return httplib::Server::HandlerResponse::Unhandled;
    });
    const auto handle = [this](const httplib::Request& request, httplib::Response& response) {
      respond(request, response);
    };
    https_.Get(".*", handle);
    https_.Post(".*", handle);
    https_.Put(".*", handle);
    https_.Patch(".*", handle);
    https_.Delete(".*", handle);
    port_ = https_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("FakeServices: no port");
    thread_ = std::thread([this] { https_.listen_after_bind(); });
    // stop() is ignored until the loop runs, so a quick stop would leave it running forever.
    while (!https_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~Server() {
    https_.stop();
    thread_.join();
  }
  uint16_t port() const { return static_cast<uint16_t>(port_); }

 private:
  void respond(const httplib::Request& request, httplib::Response& response) {
    // The replies are scripted in full: the library must not cut ranges out of them itself.
    const_cast<httplib::Request&>(request).ranges.clear();
    LoggedRequest logged;
    logged.method = request.method;
    std::string host = ascii_lower(request.get_header_value("Host"));
    if (const size_t colon = host.rfind(':'); colon != std::string::npos) host.resize(colon);
    logged.host = host;
    const size_t question = request.target.find('?');
    logged.path = request.target.substr(0, question);
    if (question != std::string::npos) logged.query = request.target.substr(question + 1);
    const std::string sent_type = request.get_header_value(kSentType);
    for (const auto& [name, value] : request.headers) {
      if (name == kSentType) continue;
      const bool replaced = !sent_type.empty() && ascii_lower(name) == "content-type";
      logged.headers.emplace_back(name, replaced ? sent_type : value);
    }
    logged.body = request.body;
    logged.connection = request.remote_port;

    Reply reply = owner_.answer(logged);
    const std::atomic<bool>& stopping = owner_.stopping_;
    stall(reply.delay, stopping);
    response.status = reply.status;
    std::string content_type = take_header(reply, "Content-Type");
    if (content_type.empty()) content_type = "application/octet-stream";
    for (const auto& [name, value] : reply.headers) response.set_header(name, value);

    const auto shared = std::make_shared<Reply>(std::move(reply));
    const std::string_view whole = content_of(*shared);
    const uint64_t length = shared->declared_length.value_or(whole.size());
    const std::string_view content = shared->chunked ? whole : whole.substr(0, length);
    const auto write = [shared, content, &stopping](size_t offset, httplib::DataSink& sink) {
      for (uint64_t sent = offset; sent < content.size();) {
        uint64_t end = std::min<uint64_t>(content.size(), sent + kChunk);
        if (shared->pause.count() > 0 && sent < shared->pause_at) end = std::min(end, shared->pause_at);
        if (shared->latch && sent < shared->latch_at) end = std::min(end, shared->latch_at);
        if (!sink.write(content.data() + sent, end - sent)) return false;
        sent = end;
        if (shared->pause.count() > 0 && sent == shared->pause_at) stall(shared->pause, stopping);
        if (shared->latch && sent == shared->latch_at) shared->latch->hold(stopping);
      }
      return true;
    };
    if (shared->chunked) {
      response.set_chunked_content_provider(content_type, [write](size_t offset, httplib::DataSink& sink) {
        if (!write(offset, sink)) return false;
        sink.done();
        return true;
      });
    } else if (length == 0) {
      response.set_content("", content_type);
    } else {
      // A declared length beyond the body: the body goes out, then the connection is cut.
      response.set_content_provider(length, content_type,
                                    [write, content, length](size_t offset, size_t, httplib::DataSink& sink) {
                                      return write(offset, sink) && content.size() == length;
                                    });
    }
  }

  httplib::SSLServer https_;
  FakeServices& owner_;
  int port_ = 0;
  std::thread thread_;
};

FakeServices::FakeServices(const std::vector<std::string>& extra_hosts) {
  Key ca_key(EVP_EC_gen("P-256"));
  Key leaf_key(EVP_EC_gen("P-256"));
  require(ca_key != nullptr && leaf_key != nullptr, "key");
  const Cert ca = make_certificate(ca_key.get(), "TOLM test authority", nullptr, nullptr, {});
  std::vector<std::string> names(network::kAllowedHosts.begin(), network::kAllowedHosts.end());
  names.insert(names.end(), network::kSkinServiceHosts.begin(), network::kSkinServiceHosts.end());
  names.insert(names.end(), network::kSignInServiceHosts.begin(), network::kSignInServiceHosts.end());
  names.insert(names.end(), extra_hosts.begin(), extra_hosts.end());
  const Cert leaf = make_certificate(leaf_key.get(), "TOLM test services", ca.get(), ca_key.get(), names);
  ca_file_ = dir_ / "test-authority.pem";
  write_pem(ca_file_, ca.get());
  server_ = std::make_unique<Server>(leaf.get(), leaf_key.get(), *this);
  port_ = server_->port();
  set_connection_seam(seam());
}

FakeServices::~FakeServices() {
  reset_connection_seam();
  stopping_ = true;
  server_.reset();
}

network::ConnectionSeam FakeServices::seam() const {
  return network::ConnectionSeam{{"::127.0.0.1:" + std::to_string(port_)}, ca_file_.string()};
}

void FakeServices::on(const std::string& host, const std::string& path, std::vector<Reply> replies) {
  auto next = std::make_shared<size_t>(0);
  on(host, path, [replies = std::move(replies), next](const LoggedRequest&) {
    const size_t index = std::min(*next, replies.size() - 1);
    ++*next;
    return replies[index];
  });
}

void FakeServices::on(const std::string& host, const std::string& path, Handler handler) {
  std::lock_guard lock(mutex_);
  routes_.emplace_back(host + path, std::move(handler));
}

void FakeServices::serve_file(const std::string& host, const std::string& path,
                              std::shared_ptr<const std::string> bytes) {
  on(host, path, [bytes = std::move(bytes)](const LoggedRequest& request) { return file_reply(bytes, request); });
}

Reply FakeServices::answer(const LoggedRequest& request) {
  std::unique_lock lock(mutex_);
  log_.push_back(request);
  for (auto it = routes_.rbegin(); it != routes_.rend(); ++it) {
    if (it->first == request.host + request.path) return it->second(request);
  }
  return Reply::text(404, "");
}

std::vector<LoggedRequest> FakeServices::requests() const {
  std::lock_guard lock(mutex_);
  return log_;
}

std::vector<LoggedRequest> FakeServices::requests(const std::string& host, const std::string& path) const {
  std::vector<LoggedRequest> matching;
  for (LoggedRequest& request : requests()) {
    if (request.host == host && request.path == path) matching.push_back(std::move(request));
  }
  return matching;
}

}  // namespace tolm::testing
