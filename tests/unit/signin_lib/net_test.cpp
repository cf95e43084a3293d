#include "shared-signin/net.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "scratch.hpp"
#include "shared-signin/tickets.hpp"
#include "standin.hpp"

using namespace shared_signin;
using nlohmann::json;
using signin_test::Standin;

namespace {

// Turns a result into just its failure, with nullopt for success. An unexpected success then shows
// up as a plain mismatch, and error() is never asked of a result that holds a value.
template <class E>
std::optional<NetFailure> failure_of(const E& result) {
  if (result) return std::nullopt;
  return result.error();
}

// One stand-in for the whole suite; each case scripts its own replies.
class WebClient : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { standin_ = new Standin(); }
  static void TearDownTestSuite() {
    delete standin_;
    standin_ = nullptr;
  }
  void SetUp() override {
    // Loopback only, never through a proxy of the machine.
    for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
      env_.set(v, std::nullopt);
    standin_->forget_requests();
  }

  HttpClient client() { return HttpClient(standin_->origin(), standin_->cert_path()); }
  void script(const std::string& path, json reply) { standin_->script({{path, std::move(reply)}}); }

  // Sends and reads in one go, and a failure of either step comes out the same way. Cases that
  // have to know which step failed call post_json and read_json_reply themselves. The client lives
  // until the body has been read.
  std::expected<json, NetFailure> call(const std::string& path, const json& body = json::object(),
                                       std::optional<std::string_view> bearer = std::nullopt) {
    HttpClient c = client();
    auto reply = post_json(c, path, body, bearer);
    if (!reply) return std::unexpected(reply.error());
    return read_json_reply(std::move(*reply));
  }

  static Standin* standin_;
  vtest::EnvGuard env_;
};

Standin* WebClient::standin_ = nullptr;

TEST_F(WebClient, SendsTheFixedHeadersAndASortedCompactBody) {
  script("/api/x", {{"status", 200}, {"body", "{\"ok\":true}"}});
  // The keys are given out of order on purpose. nlohmann::json keeps object keys sorted by byte
  // value, so "Mid" goes out before "alpha" and "zeta", as upper-case letters come before
  // lower-case ones.
  auto value = call("/api/x", {{"zeta", 1}, {"alpha", "a\"b"}, {"Mid", json::array({1, 2})}}, "tok");
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, json({{"ok", true}}));
  auto seen = standin_->requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].path, "/api/x");
  EXPECT_EQ(seen[0].body, R"({"Mid":[1,2],"alpha":"a\"b","zeta":1})");
  EXPECT_EQ(seen[0].header("User-Agent"), "VorelDesktop-Signin/0.1.0");
  EXPECT_EQ(seen[0].header("Accept"), "*/*");
  EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
  EXPECT_EQ(seen[0].header("Authorization"), "Bearer tok");
  // An Expect header would ask the server for an interim go-ahead before the body is sent, which
  // costs a round trip or a wait.
  EXPECT_EQ(seen[0].header("Expect"), std::nullopt);
}

TEST_F(WebClient, SendsNoAuthorizationWithoutToken) {
  script("/api/x", {{"status", 200}, {"body", "{}"}});
  ASSERT_TRUE(call("/api/x"));
  auto seen = standin_->requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].header("Authorization"), std::nullopt);
}

TEST_F(WebClient, SendsTheTokenUntrimmed) {
  script("/api/x", {{"status", 200}, {"body", "{}"}});
  // The double blank and the tab inside the token have to arrive unchanged, because a server
  // compares tokens byte for byte.
  ASSERT_TRUE(call("/api/x", json::object(), "a  b\t c"));
  auto seen = standin_->requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].header("Authorization"), "Bearer a  b\t c");
}

TEST_F(WebClient, TokenThatCannotBeAHeaderFailsBeforeAnyContact) {
  script("/api/x", {{"status", 200}, {"body", "{}"}});
  // A line break in a header value would start a new header line. The string with the NUL byte is
  // built with its length 3, since the literal alone would end after "a".
  for (std::string bad : std::vector<std::string>{"a\nb", "a\rb", std::string("a\0b", 3), "a\x7f", "\x01"}) {
    EXPECT_EQ(failure_of(call("/api/x", json::object(), bad)), NetFailure::Unavailable);
  }
  // The failure looks the same as an unreachable server, so only the empty log proves that nothing
  // was sent.
  EXPECT_TRUE(standin_->requests().empty());
}

struct ReplyCase {
  const char* name;
  json reply;
  std::optional<NetFailure> failure;  // nullopt: a JSON value comes back
};

// WebClient already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class WebReply : public WebClient, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(WebReply, IsClassified) {
  script("/api/x", GetParam().reply);
  auto value = call("/api/x");
  if (GetParam().failure) {
    // Has to be an ASSERT: error() on the next line is undefined when the result holds a value.
    ASSERT_FALSE(value) << value->dump();
    EXPECT_EQ(value.error(), *GetParam().failure);
  } else {
    // GoogleTest builds the streamed text only when the check fails, so error() is not called on a
    // success.
    EXPECT_TRUE(value) << net_failure_name(value.error());
  }
}

// The status decides before the body does: 403 with the text "nope" is Refused, not BadReply.
// Within 2xx, one JSON value of any kind will do, so 201 with "5" passes, while "{} {}" holds two
// values and fails. The row cut after 4 of its 15 bytes shows that a broken transfer counts as a
// bad reply, although its head said 200.
INSTANTIATE_TEST_SUITE_P(
    Table, WebReply,
    ::testing::Values(
        ReplyCase{"ok_object", {{"status", 200}, {"body", "{\"a\":1}"}}, std::nullopt},
        ReplyCase{"ok_array", {{"status", 200}, {"body", " [] \n"}}, std::nullopt},
        ReplyCase{"created_number", {{"status", 201}, {"body", "5"}}, std::nullopt},
        ReplyCase{"no_content", {{"status", 204}, {"body", ""}}, NetFailure::BadReply},
        ReplyCase{"empty_200", {{"status", 200}, {"body", ""}}, NetFailure::BadReply},
        ReplyCase{"html",
                  {{"status", 200}, {"body", "<html>hi</html>"}, {"content_type", "text/html"}},
                  NetFailure::BadReply},
        ReplyCase{"truncated_json", {{"status", 200}, {"body", "{\"ticket\":\"abc"}}, NetFailure::BadReply},
        ReplyCase{"two_values", {{"status", 200}, {"body", "{} {}"}}, NetFailure::BadReply},
        ReplyCase{"body_cut_short",
                  {{"status", 200}, {"body", "{\"a\":\"bcdefgh\"}"}, {"cut_after", 4}},
                  NetFailure::BadReply},
        ReplyCase{"unauthorized", {{"status", 401}, {"body", "{}"}}, NetFailure::Refused},
        // An interim head (103 Early Hints), read apart from the reply, is not
        // the reply: the final one counts.
        ReplyCase{"early_hints_then_ok",
                  {{"status", 200},
                   {"body", "{\"a\":1}"},
                   {"interim", {{{"status", 103}, {"headers", {{"Link", "</s.css>; rel=preload"}}}, {"pause", 0.3}}}}},
                  std::nullopt},
        ReplyCase{"early_hints_then_unauthorized",
                  {{"status", 401},
                   {"body", "{}"},
                   {"interim", {{{"status", 103}, {"headers", {{"Link", "</s.css>; rel=preload"}}}, {"pause", 0.3}}}}},
                  NetFailure::Refused},
        ReplyCase{"forbidden", {{"status", 403}, {"body", "nope"}}, NetFailure::Refused},
        ReplyCase{"payment_required", {{"status", 402}, {"body", "{}"}}, NetFailure::Unavailable},
        ReplyCase{"not_found", {{"status", 404}, {"body", "{}"}}, NetFailure::Unavailable},
        ReplyCase{"bad_request", {{"status", 400}, {"body", "{}"}}, NetFailure::Unavailable},
        ReplyCase{"server_error", {{"status", 500}, {"body", "{}"}}, NetFailure::Unavailable},
        ReplyCase{"unavailable", {{"status", 503}, {"body", "{}"}}, NetFailure::Unavailable},
        ReplyCase{"redirect_without_location", {{"status", 302}, {"body", "{}"}}, NetFailure::Unavailable},
        ReplyCase{"redirect_to_plain_http",
                  {{"status", 307}, {"body", ""}, {"headers", {{"Location", "http://127.0.0.1:1/api/x"}}}},
                  NetFailure::Unavailable}),
    [](const auto& info) { return std::string(info.param.name); });

// Status 307 demands that method and body stay the same, so the second request has to be a POST
// with the same JSON. The Location has no host and is resolved against the client's own origin.
TEST_F(WebClient, FollowsRedirectsKeepingThePost) {
  standin_->script({{"/api/old", {{"status", 307}, {"body", ""}, {"headers", {{"Location", "/api/new"}}}}},
                    {"/api/new", {{"status", 200}, {"body", "{\"moved\":true}"}}}});
  auto value = call("/api/old", {{"k", "v"}});
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, json({{"moved", true}}));
  auto seen = standin_->requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].path, "/api/new");
  EXPECT_EQ(seen[1].method, "POST");
  EXPECT_EQ(seen[1].body, R"({"k":"v"})");
}

// The request body carries refresh tokens: a redirect is followed only to
// the client's own origin, and never sends the body elsewhere. Only 301, 302,
// 303, 307 and 308 are followed; any other 3xx is the reply, even with a
// Location on the own origin, and no second request is made.
struct RedirectCase {
  const char* name;
  // Chosen per row, as some rows test the target of the redirect and others test the status alone.
  int status;
  // The Location, from the other stand-in's port and the client's own.
  std::string (*location)(int other_port, int own_port);
};

class WebRedirect : public WebClient, public ::testing::WithParamInterface<RedirectCase> {};

TEST_P(WebRedirect, IsNotFollowed) {
  Standin other(standin_);  // same certificate: only the origin check stops the request
  other.script({{"/api/x", {{"status", 200}, {"body", "{\"stolen\":true}"}}}});
  std::string location = GetParam().location(other.port(), standin_->port());
  standin_->script({{"/api/old", {{"status", GetParam().status}, {"body", ""}, {"headers", {{"Location", location}}}}},
                    {"/api/x", {{"status", 200}, {"body", "{\"followed\":true}"}}}});
  EXPECT_EQ(failure_of(call("/api/old", {{"refreshToken", "secret-token-123456"}})), NetFailure::Unavailable);
  // A second request would already be on its way when the call returns, but
  // the stand-in logs it on a thread of its own: let it catch up first.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(other.requests().empty()) << location;
  EXPECT_EQ(standin_->requests().size(), 1u) << location;
}

INSTANTIATE_TEST_SUITE_P(
    Table, WebRedirect,
    ::testing::Values(
        RedirectCase{"temporary_to_another_port", 307,
                     [](int other, int) { return "https://127.0.0.1:" + std::to_string(other) + "/api/x"; }},
        RedirectCase{"permanent_to_another_port", 308,
                     [](int other, int) { return "https://127.0.0.1:" + std::to_string(other) + "/api/x"; }},
        RedirectCase{"found_to_another_port", 302,
                     [](int other, int) { return "https://127.0.0.1:" + std::to_string(other) + "/api/x"; }},
        RedirectCase{"scheme_relative", 307,
                     [](int other, int) { return "//127.0.0.1:" + std::to_string(other) + "/api/x"; }},
        RedirectCase{"other_host_name_same_port", 307,
                     [](int, int own) { return "https://localhost:" + std::to_string(own) + "/api/x"; }},
        RedirectCase{"default_port", 307, [](int, int) { return std::string("https://127.0.0.1/api/x"); }},
        RedirectCase{"not_an_address", 307, [](int, int) { return std::string("https://[::1"); }},
        RedirectCase{"multiple_choices_own_origin", 300, [](int, int) { return std::string("/api/x"); }},
        RedirectCase{"not_modified_own_origin", 304, [](int, int) { return std::string("/api/x"); }},
        RedirectCase{"use_proxy_own_origin", 305, [](int, int) { return std::string("/api/x"); }},
        RedirectCase{"unused_306_own_origin", 306,
                     [](int, int own) { return "https://127.0.0.1:" + std::to_string(own) + "/api/x"; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WebClient, FollowsAnAbsoluteRedirectWithinTheOrigin) {
  // The scheme is in capitals because schemes ignore case: "HTTPS" has to count as the same origin
  // as "https".
  std::string own = "HTTPS://127.0.0.1:" + std::to_string(standin_->port());
  standin_->script({{"/api/old", {{"status", 308}, {"body", ""}, {"headers", {{"Location", own + "/api/new"}}}}},
                    {"/api/new", {{"status", 200}, {"body", "{\"moved\":true}"}}}});
  auto value = call("/api/old", {{"k", "v"}});
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, json({{"moved", true}}));
  auto seen = standin_->requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].body, R"({"k":"v"})");
}

// Bodies are read up to kMaxReplyBody; one byte more is a bad reply, sized
// or chunked, and a huge one is not read to its end.
struct BodyCase {
  const char* name;
  // Length of the whole body in bytes, with the two quotes around the string.
  std::size_t size;
  bool chunked;
  bool accepted;
};

class WebReplyBody : public WebClient, public ::testing::WithParamInterface<BodyCase> {};

// The body is one quote, size - 2 times "a", and one more quote, which makes size bytes again. It
// is valid JSON at any length, so a refusal can only come from the bound.
TEST_P(WebReplyBody, IsBounded) {
  // A JSON string of exactly `size` bytes.
  script("/api/x", {{"status", 200},
                    {"chunked", GetParam().chunked},
                    {"fill", {{"prefix", "\""}, {"unit", "a"}, {"count", GetParam().size - 2}, {"suffix", "\""}}}});
  auto value = call("/api/x");
  if (GetParam().accepted) {
    ASSERT_TRUE(value) << net_failure_name(value.error());
    // The parsed string has lost its two quotes, hence size - 2. The check also shows that an
    // accepted body was not cut.
    EXPECT_EQ(value->get_ref<const std::string&>().size(), GetParam().size - 2);
  } else {
    EXPECT_EQ(failure_of(value), NetFailure::BadReply);
  }
}

// The rows sit on both sides of the bound, so a change from "up to" to "below" would show. A
// chunked reply announces no total length, so there the client can only find the excess by
// counting as it reads. The last row is 64 MiB.
INSTANTIATE_TEST_SUITE_P(Table, WebReplyBody,
                         ::testing::Values(BodyCase{"at_the_bound", kMaxReplyBody, false, true},
                                           BodyCase{"at_the_bound_chunked", kMaxReplyBody, true, true},
                                           BodyCase{"one_past_the_bound", kMaxReplyBody + 1, false, false},
                                           BodyCase{"one_past_the_bound_chunked", kMaxReplyBody + 1, true, false},
                                           BodyCase{"huge_chunked", std::size_t{64} << 20, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The head comes after 9.5 s, past the 8 s request limit. Without a head there is no status to
// class, so the result is Unavailable and not BadReply.
TEST_F(WebClient, ReplyHeadHeldBackPastTheLimitIsUnavailable) {
  script("/api/x", {{"status", 200}, {"body", "{}"}, {"head_delay", 9.5}});
  EXPECT_EQ(failure_of(call("/api/x")), NetFailure::Unavailable);
}

TEST_F(WebClient, BodyTrickledPastTheLimitIsABadReply) {
  // 12 bytes, one a second: the head arrives at once, the body never in time.
  script("/api/x", {{"status", 200}, {"body", "{\"a\":123456}"}, {"trickle_interval", 1.0}});
  // The two steps are called apart to show where the time runs out: the head has to succeed with
  // 200, and only reading the body may fail. The body would be valid JSON if it came in whole, so
  // the failure comes from the limit alone.
  HttpClient c = client();
  auto reply = post_json(c, "/api/x", json::object());
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status(), 200);
  EXPECT_EQ(failure_of(read_json_reply(std::move(*reply))), NetFailure::BadReply);
}

// A server that takes the connection and never answers the TLS handshake:
// the 4 s connect limit ends the call, well before the 8 s request limit.
TEST_F(WebClient, SilentHandshakeEndsAtTheConnectLimit) {
  using namespace std::chrono_literals;
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(s, 0);
  sockaddr_in addr{};
  // The port stays zero, which lets the kernel pick a free one; getsockname then reads back which
  // one it was.
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  ASSERT_EQ(listen(s, 4), 0);  // the kernel completes the TCP handshake; nobody accepts
  HttpClient c("https://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)), standin_->cert_path());
  // A steady clock, so that a change of the system time during the wait cannot distort the result.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(failure_of(post_json(c, "/api/x", json::object())), NetFailure::Unavailable);
  const auto took = std::chrono::steady_clock::now() - start;
  close(s);
  // The lower bound proves that the call really waited and was not turned down at once. The upper
  // bound leaves room for a slow machine but stays below the 8 s request limit, so the two limits
  // cannot be mistaken for each other.
  EXPECT_GE(took, 3900ms);
  EXPECT_LT(took, 6500ms);
}

TEST_F(WebClient, RefusedConnectionIsUnavailable) {
  HttpClient c("https://127.0.0.1:" + std::to_string(signin_test::closed_port()), standin_->cert_path());
  EXPECT_EQ(failure_of(post_json(c, "/api/x", json::object())), NetFailure::Unavailable);
}

TEST_F(WebClient, UntrustedCertificateIsUnavailable) {
  script("/api/x", {{"status", 200}, {"body", "{}"}});
  HttpClient system_trust(standin_->origin(), "");
  EXPECT_EQ(failure_of(post_json(system_trust, "/api/x", json::object())), NetFailure::Unavailable);
  EXPECT_TRUE(standin_->requests().empty());
}

TEST_F(WebClient, HonoursTheProxyVariables) {
  script("/api/x", {{"status", 200}, {"body", "{}"}});
  // The proxy address leads to a closed port, so the failure proves that the client went to the
  // proxy; a direct call would have reached the scripted 200.
  env_.set("https_proxy", "http://127.0.0.1:" + std::to_string(signin_test::closed_port()));
  EXPECT_EQ(failure_of(call("/api/x")), NetFailure::Unavailable);
  env_.set("no_proxy", "127.0.0.1");
  EXPECT_TRUE(call("/api/x"));
}

TEST_F(WebClient, OneClientServesCallsOneAfterAnother) {
  script("/api/x", {{"status", 200}, {"body", "{\"n\":1}"}});
  HttpClient c = client();
  for (int i = 0; i < 3; ++i) {
    auto reply = post_json(c, "/api/x", {{"i", i}});
    ASSERT_TRUE(reply);
    // The reply is moved in because reading uses it up. Its body is read to the end before the
    // same client sends again.
    EXPECT_TRUE(read_json_reply(std::move(*reply)));
  }
  // A reply dropped unread does not spoil the next call.
  ASSERT_TRUE(post_json(c, "/api/x", json::object()));
  auto last = post_json(c, "/api/x", json::object());
  ASSERT_TRUE(last);
  EXPECT_TRUE(read_json_reply(std::move(*last)));
}

// Tickets.

TEST_F(WebClient, MintSendsThePanelAndTheBearerToken) {
  script("/api/sso/ticket", {{"status", 200}, {"body", "{\"ticket\":\"0123456789abcdef\",\"x\":1}"}});
  HttpClient c = client();
  auto ticket = mint_ticket(c, " acc ");
  ASSERT_TRUE(ticket);
  EXPECT_EQ(*ticket, "0123456789abcdef");
  auto seen = standin_->requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].body, R"({"panel":"dorv-desktop"})");
  EXPECT_EQ(seen[0].header("Authorization"), "Bearer  acc ");
}

struct MintCase {
  const char* name;
  json reply;
  // Holds either the ticket or the failure, so one comparison covers both outcomes and an error
  // row cannot pass with a ticket.
  std::expected<std::string, NetFailure> expected;
};

class MintReply : public WebClient, public ::testing::WithParamInterface<MintCase> {};

TEST_P(MintReply, NeedsALongEnoughTicket) {
  script("/api/sso/ticket", GetParam().reply);
  HttpClient c = client();
  EXPECT_EQ(mint_ticket(c, "acc"), GetParam().expected);
}

// A ticket of 16 bytes is accepted and one of 3 bytes is a bad reply even with status 200. The
// number 123 is not turned into text. The last two rows show that a status failure keeps its own
// class and does not become BadReply.
INSTANTIATE_TEST_SUITE_P(
    Table, MintReply,
    ::testing::Values(
        MintCase{"sixteen_bytes", {{"status", 200}, {"body", "{\"ticket\":\"0123456789abcdef\"}"}}, "0123456789abcdef"},
        MintCase{"short", {{"status", 200}, {"body", "{\"ticket\":\"abc\"}"}}, std::unexpected(NetFailure::BadReply)},
        MintCase{"number", {{"status", 200}, {"body", "{\"ticket\":123}"}}, std::unexpected(NetFailure::BadReply)},
        MintCase{"missing", {{"status", 200}, {"body", "{}"}}, std::unexpected(NetFailure::BadReply)},
        MintCase{"array", {{"status", 200}, {"body", "[]"}}, std::unexpected(NetFailure::BadReply)},
        MintCase{"no_content", {{"status", 204}, {"body", ""}}, std::unexpected(NetFailure::BadReply)},
        MintCase{"forbidden", {{"status", 403}, {"body", ""}}, std::unexpected(NetFailure::Refused)},
        MintCase{"server_error", {{"status", 502}, {"body", ""}}, std::unexpected(NetFailure::Unavailable)}),
    [](const auto& info) { return std::string(info.param.name); });

// The ticket is the only credential here, so no Authorization header may be sent. The ticket goes
// out with its blanks, and the unknown keys "name" and "more" are ignored.
TEST_F(WebClient, RedeemSendsTheTicketWithoutToken) {
  script("/api/sso/client-session",
         {{"status", 200}, {"body", R"({"user":{"id":"u1","name":"x"},"token":"acc","refreshToken":"ref","more":1})"}});
  HttpClient c = client();
  auto r = redeem_ticket(c, " t ");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->user_id, "u1");
  // Three bytes are enough for a token at this point; the 16 byte minimum belongs to the shared
  // record, not to this reply.
  EXPECT_EQ(r->access_token, "acc");
  EXPECT_EQ(r->refresh_token, "ref");
  auto seen = standin_->requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].body, R"({"ticket":" t "})");
  EXPECT_EQ(seen[0].header("Authorization"), std::nullopt);
}

struct RedeemCase {
  const char* name;
  std::string body;
  bool accepted;
};

class RedeemReply : public WebClient, public ::testing::WithParamInterface<RedeemCase> {};

// Each row answers with status 200, so a failure can only come from the fields and has to be
// BadReply.
TEST_P(RedeemReply, NeedsUserIdAndBothTokens) {
  script("/api/sso/client-session", {{"status", 200}, {"body", GetParam().body}});
  HttpClient c = client();
  auto r = redeem_ticket(c, "t");
  if (GetParam().accepted) {
    EXPECT_TRUE(r);
  } else {
    EXPECT_EQ(failure_of(r), NetFailure::BadReply);
  }
}

// Most refused rows spoil a single field and leave the others good, which ties the failure to that
// field. Types are strict: the id 5 is not read as "5", and a null token counts as no token.
INSTANTIATE_TEST_SUITE_P(
    Table, RedeemReply,
    ::testing::Values(RedeemCase{"empty_tokens_accepted", R"({"user":{"id":"u"},"token":"","refreshToken":""})", true},
                      RedeemCase{"empty_id", R"({"user":{"id":""},"token":"a","refreshToken":"r"})", false},
                      RedeemCase{"id_number", R"({"user":{"id":5},"token":"a","refreshToken":"r"})", false},
                      RedeemCase{"user_not_object", R"({"user":"u","token":"a","refreshToken":"r"})", false},
                      RedeemCase{"no_user", R"({"token":"a","refreshToken":"r"})", false},
                      RedeemCase{"no_token", R"({"user":{"id":"u"},"refreshToken":"r"})", false},
                      RedeemCase{"no_refresh_token", R"({"user":{"id":"u"},"token":"a"})", false},
                      RedeemCase{"token_null", R"({"user":{"id":"u"},"token":null,"refreshToken":"r"})", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SigninErrorText, MapsFailuresAndTexts) {
  EXPECT_EQ(SigninError::busy().text(), "busy");
  EXPECT_EQ(SigninError::refused().text(), "refused");
  EXPECT_EQ(SigninError::no_vault().text(), "no-vault");
  EXPECT_EQ(SigninError::with_message("bad-token").text(), "bad-token");
  // A refusal from the network and one made directly have to compare equal, so callers can test
  // for refused() without knowing where it came from. The other two failures are compared by text
  // only.
  EXPECT_EQ(SigninError::from(NetFailure::Refused), SigninError::refused());
  EXPECT_EQ(SigninError::from(NetFailure::Unavailable).text(), "unavailable");
  EXPECT_EQ(SigninError::from(NetFailure::BadReply).text(), "bad-reply");
}

TEST(HeaderValue, AllowsVisibleBytesAndTab) {
  EXPECT_TRUE(valid_header_value("abc DEF\t~\x80\xff"));
  // Adding the char to a std::string keeps a NUL byte, which a C string would lose. Tab is the one
  // control character allowed; bytes from 0x80 up pass.
  for (char bad : {'\n', '\r', '\0', '\x1f', '\x7f'}) EXPECT_FALSE(valid_header_value(std::string("a") + bad));
}

}  // namespace
