// The platform web client: JSON POST requests over HTTPS and the classes of
// their replies. Calls block the calling thread, which drives the transfer
// itself; a client serves one operation at a time and is never shared
// between threads (each vault owns one).
#pragma once
#include <chrono>
#include <expected>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "shared-signin/signin_error.hpp"

namespace shared_signin {

// The largest reply body read (1 MiB). The platform's replies are a few
// hundred bytes; a 2xx body past this bound is a bad reply, and nothing more
// of it is read.
inline constexpr std::size_t kMaxReplyBody = std::size_t{1} << 20;

namespace detail {
struct ClientState;
struct Transfer;
}  // namespace detail

class HttpClient {
 public:
  // origin: scheme://host[:port] without a trailing slash. trusted_cert: a PEM
  // file trusted in place of the system store (test builds); empty: the system
  // store.
  explicit HttpClient(std::string origin, std::string trusted_cert = {});
  ~HttpClient();
  HttpClient(HttpClient&&) noexcept;
  HttpClient& operator=(HttpClient&&) noexcept;

  const std::string& origin() const;
  // Limit for the reply head, and again for reading the body.
  std::chrono::milliseconds request_timeout() const;
  detail::ClientState& state() { return *state_; }

 private:
  std::unique_ptr<detail::ClientState> state_;
};

// A reply whose head has arrived; its body is read by read_json_reply.
// It must not outlive the client that made it.
class HttpReply {
 public:
  ~HttpReply();
  HttpReply(HttpReply&&) noexcept;
  HttpReply& operator=(HttpReply&&) noexcept;
  explicit HttpReply(std::unique_ptr<detail::Transfer> transfer);
  int status() const;
  detail::Transfer& transfer() { return *transfer_; }

 private:
  std::unique_ptr<detail::Transfer> transfer_;
};

// The sign-in client for the platform web origin that the caller names.
HttpClient signin_http_client(std::string origin, std::string trusted_cert = {});

// True when the text may stand as an HTTP header value.
bool valid_header_value(std::string_view value);

// POST origin + path with the body (a JSON object) written compactly with
// sorted keys. A bearer token is sent exactly as given. Gives the reply once
// its head has arrived, or Unavailable.
std::expected<HttpReply, NetFailure> post_json(HttpClient& client, std::string_view path, const nlohmann::json& body,
                                               std::optional<std::string_view> bearer = std::nullopt);

// 401/403: Refused; other non-2xx: Unavailable (body not read); 2xx: the
// body as one JSON value, or BadReply (also past kMaxReplyBody). Only 301,
// 302, 303, 307 and 308 are followed, and only within the client's origin
// (scheme, host and port); any other 3xx is a 3xx that is not followed:
// Unavailable, with no second request.
std::expected<nlohmann::json, NetFailure> read_json_reply(HttpReply reply);

}  // namespace shared_signin
