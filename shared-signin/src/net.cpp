#include "shared-signin/net.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace shared_signin {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr std::string_view kUserAgent = "VorelDesktop-Signin/0.1.0";

struct Config {
  bool full = true;  // false: the plain fallback client
  milliseconds connect_timeout{4000};
  milliseconds request_timeout{8000};
};

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool is_followed_redirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool starts_with_nocase(std::string_view line, std::string_view prefix) {
  if (line.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = line[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

std::string lower_ascii(std::string text) {
  for (char& ch : text)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return text;
}

// Scheme, host and port of an address, relative ones resolved against base;
// nullopt when it does not parse.
std::optional<std::string> origin_of(const char* base, std::string_view address) {
  CURLU* url = curl_url();
  if (!url) return std::nullopt;
  std::optional<std::string> out;
  std::string target(address);
  bool ok = (!base || curl_url_set(url, CURLUPART_URL, base, 0) == CURLUE_OK) &&
            curl_url_set(url, CURLUPART_URL, target.c_str(), 0) == CURLUE_OK;
  char *scheme = nullptr, *host = nullptr, *port = nullptr;
  if (ok && curl_url_get(url, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
      curl_url_get(url, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
      curl_url_get(url, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
    out = lower_ascii(std::string(scheme) + "://" + host + ":" + port);
  }
  curl_free(scheme);
  curl_free(host);
  curl_free(port);
  curl_url_cleanup(url);
  return out;
}

std::string_view header_value(std::string_view line) {
  line.remove_prefix(line.find(':') + 1);
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ' || line.back() == '\t'))
    line.remove_suffix(1);
  return line;
}

}  // namespace

namespace detail {

struct ClientState {
  std::string origin;
  std::string trusted_cert;
  Config config;
  CURLM* multi = nullptr;  // keeps the connection cache between calls

  ~ClientState() {
    if (multi) curl_multi_cleanup(multi);
  }

  // Options of one request; false when the HTTP library refuses one.
  bool configure(CURL* easy) const {
    bool ok = true;
    auto set = [&](CURLoption option, auto value) { ok = ok && curl_easy_setopt(easy, option, value) == CURLE_OK; };
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, 10L);
    // The bodies carry refresh tokens: never let a redirect take them off TLS.
    set(CURLOPT_PROTOCOLS_STR, "https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
    // A proxy's CONNECT answer is no reply head of ours.
    set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    if (!trusted_cert.empty()) set(CURLOPT_CAINFO, trusted_cert.c_str());
    if (config.full) {
      set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(config.connect_timeout.count()));
      set(CURLOPT_USERAGENT, kUserAgent.data());
    }
    return ok;
  }
};

struct Transfer {
  std::string origin;  // of the client, as origin_of gives it
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  bool added = false;
  std::string request_body;
  std::string body;

  int block_status = 0;  // status line of the header block being read
  bool block_location = false;
  int status = 0;  // final status, once head_done
  bool head_done = false;
  bool done = false;
  bool body_too_large = false;
  milliseconds body_timeout{8000};
  CURLcode result = CURLE_OK;

  Transfer() = default;
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  ~Transfer() {
    if (added) curl_multi_remove_handle(multi, easy);
    if (easy) curl_easy_cleanup(easy);
    if (headers) curl_slist_free_all(headers);
  }

  // False stops the transfer: a redirect off the client's origin is never
  // followed, since the request body carries tokens.
  bool header_line(std::string_view line) {
    if (line.starts_with("HTTP/")) {
      auto space = line.find(' ');
      block_status = space == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(space + 1, 3)).c_str());
      block_location = false;
    } else if (starts_with_nocase(line, "location:")) {
      block_location = true;
      if (block_status >= 300 && block_status <= 399) {
        char* current = nullptr;
        curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &current);
        if (origin_of(current, header_value(line)) != origin) return false;
      }
    } else if (line == "\r\n" || line == "\n") {
      // End of one head: interim answers and redirects being followed are
      // not the reply.
      if (block_status >= 200 && !(is_followed_redirect(block_status) && block_location)) {
        status = block_status;
        head_done = true;
        // Any other 3xx is the reply: the transfer ends here, before the
        // HTTP library could follow a Location of it.
        if (block_status >= 300 && block_status <= 399) return false;
      }
    }
    return true;
  }

  // False once the body would pass the bound; the transfer then stops.
  bool body_data(std::string_view data) {
    if (data.size() > kMaxReplyBody - body.size()) {
      body_too_large = true;
      return false;
    }
    body.append(data);
    return true;
  }

  // Runs the transfer until ready() holds, it ends, or the deadline passes
  // (false).
  template <class Ready>
  bool drive(Clock::time_point deadline, Ready ready) {
    for (;;) {
      int running = 0;
      if (curl_multi_perform(multi, &running) != CURLM_OK) {
        done = true;
        result = CURLE_SEND_ERROR;
      }
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) {
          done = true;
          result = msg->data.result;
        }
      }
      if (ready() || done) return true;
      auto now = Clock::now();
      if (now >= deadline) return false;
      auto wait = std::chrono::duration_cast<milliseconds>(deadline - now).count() + 1;
      curl_multi_poll(multi, nullptr, 0, static_cast<int>(std::min<long long>(wait, 1000)), nullptr);
    }
  }
};

}  // namespace detail

namespace {

size_t on_header(char* data, size_t size, size_t count, void* user) {
  bool go_on = static_cast<detail::Transfer*>(user)->header_line(std::string_view(data, size * count));
  return go_on ? size * count : 0;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  bool go_on = static_cast<detail::Transfer*>(user)->body_data(std::string_view(data, size * count));
  return go_on ? size * count : 0;
}

}  // namespace

HttpClient::HttpClient(std::string origin, std::string trusted_cert) : state_(std::make_unique<detail::ClientState>()) {
  global_init();
  state_->origin = std::move(origin);
  state_->trusted_cert = std::move(trusted_cert);
  state_->multi = curl_multi_init();
  CURL* probe = curl_easy_init();
  if (!state_->multi || !probe) std::abort();
  if (!state_->configure(probe)) {
    // The HTTP library refused an option: plain defaults with a long limit.
    state_->config = Config{false, milliseconds{0}, milliseconds{30000}};
    curl_easy_reset(probe);
    if (!state_->configure(probe)) std::abort();
  }
  curl_easy_cleanup(probe);
}

HttpClient::~HttpClient() = default;
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;

const std::string& HttpClient::origin() const { return state_->origin; }
milliseconds HttpClient::request_timeout() const { return state_->config.request_timeout; }

HttpReply::HttpReply(std::unique_ptr<detail::Transfer> transfer) : transfer_(std::move(transfer)) {}
HttpReply::~HttpReply() = default;
HttpReply::HttpReply(HttpReply&&) noexcept = default;
HttpReply& HttpReply::operator=(HttpReply&&) noexcept = default;
int HttpReply::status() const { return transfer_->status; }

HttpClient signin_http_client(std::string origin, std::string trusted_cert) {
  return HttpClient(std::move(origin), std::move(trusted_cert));
}

bool valid_header_value(std::string_view value) {
  return std::ranges::all_of(value, [](unsigned char c) { return c == '\t' || (c >= 0x20 && c != 0x7f); });
}

// Runs on the calling thread; the token never reaches a log.
std::expected<HttpReply, NetFailure> post_json(HttpClient& client, std::string_view path, const nlohmann::json& body,
                                               std::optional<std::string_view> bearer) {
  detail::ClientState& state = client.state();
  auto start = Clock::now();
  std::string authorization;
  if (bearer) {
    if (!valid_header_value(*bearer)) return std::unexpected(NetFailure::Unavailable);
    authorization = "Authorization: Bearer ";
    authorization += *bearer;
  }

  auto t = std::make_unique<detail::Transfer>();
  auto origin = origin_of(nullptr, state.origin);
  if (!origin) return std::unexpected(NetFailure::Unavailable);
  t->origin = std::move(*origin);
  t->multi = state.multi;
  t->body_timeout = state.config.request_timeout;
  t->easy = curl_easy_init();
  if (!t->easy) return std::unexpected(NetFailure::Unavailable);
  t->request_body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);

  std::string address = state.origin;
  address += path;
  for (const char* h : {"Accept: */*", "Content-Type: application/json", "Expect:"}) {
    curl_slist* next = curl_slist_append(t->headers, h);
    if (!next) return std::unexpected(NetFailure::Unavailable);
    t->headers = next;
  }
  if (bearer) {
    curl_slist* next = curl_slist_append(t->headers, authorization.c_str());
    if (!next) return std::unexpected(NetFailure::Unavailable);
    t->headers = next;
  }

  bool ok = state.configure(t->easy);
  auto set = [&](CURLoption option, auto value) { ok = ok && curl_easy_setopt(t->easy, option, value) == CURLE_OK; };
  set(CURLOPT_URL, address.c_str());
  set(CURLOPT_POST, 1L);
  set(CURLOPT_POSTFIELDS, t->request_body.c_str());
  set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->request_body.size()));
  set(CURLOPT_HTTPHEADER, t->headers);
  set(CURLOPT_HEADERFUNCTION, on_header);
  set(CURLOPT_HEADERDATA, t.get());
  set(CURLOPT_WRITEFUNCTION, on_body);
  set(CURLOPT_WRITEDATA, t.get());
  if (!ok) return std::unexpected(NetFailure::Unavailable);
  if (curl_multi_add_handle(t->multi, t->easy) != CURLM_OK) return std::unexpected(NetFailure::Unavailable);
  t->added = true;

  auto deadline = start + state.config.request_timeout;
  if (!t->drive(deadline, [&] { return t->head_done; }) || !t->head_done)
    return std::unexpected(NetFailure::Unavailable);
  return HttpReply(std::move(t));
}

std::expected<nlohmann::json, NetFailure> read_json_reply(HttpReply reply) {
  detail::Transfer& t = reply.transfer();
  if (t.status == 401 || t.status == 403) return std::unexpected(NetFailure::Refused);
  if (t.status < 200 || t.status > 299) return std::unexpected(NetFailure::Unavailable);
  // A body announced beyond the bound is not read at all.
  curl_off_t announced = -1;
  if (curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK &&
      announced > static_cast<curl_off_t>(kMaxReplyBody))
    return std::unexpected(NetFailure::BadReply);
  // The body has the client's request limit again, counted from here.
  auto deadline = Clock::now() + t.body_timeout;
  if (!t.drive(deadline, [] { return false; }) || t.result != CURLE_OK || t.body_too_large)
    return std::unexpected(NetFailure::BadReply);
  // The JSON reader would skip a byte-order mark, which is no JSON text.
  if (t.body.starts_with("\xEF\xBB\xBF")) return std::unexpected(NetFailure::BadReply);
  auto value = nlohmann::json::parse(t.body, nullptr, false);
  if (value.is_discarded()) return std::unexpected(NetFailure::BadReply);
  return value;
}

}  // namespace shared_signin
