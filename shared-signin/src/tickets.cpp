#include "shared-signin/tickets.hpp"

namespace shared_signin {

namespace {

const nlohmann::json* member(const nlohmann::json& value, const char* key) {
  if (!value.is_object()) return nullptr;
  auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

const std::string* string_member(const nlohmann::json& value, const char* key) {
  const nlohmann::json* m = member(value, key);
  return m && m->is_string() ? m->get_ptr<const std::string*>() : nullptr;
}

}  // namespace

std::expected<std::string, NetFailure> mint_ticket(HttpClient& client, std::string_view access_token) {
  auto reply = post_json(client, "/api/sso/ticket", {{"panel", kTicketPanel}}, access_token);
  if (!reply) return std::unexpected(reply.error());
  auto value = read_json_reply(std::move(*reply));
  if (!value) return std::unexpected(value.error());
  const std::string* ticket = string_member(*value, "ticket");
  if (!ticket || ticket->size() < kMinTicketLength) return std::unexpected(NetFailure::BadReply);
  return *ticket;
}

std::expected<Redemption, NetFailure> redeem_ticket(HttpClient& client, std::string_view ticket) {
  auto reply = post_json(client, "/api/sso/client-session", {{"ticket", ticket}});
  if (!reply) return std::unexpected(reply.error());
  auto value = read_json_reply(std::move(*reply));
  if (!value) return std::unexpected(value.error());
  const nlohmann::json* user = member(*value, "user");
  const std::string* id = user ? string_member(*user, "id") : nullptr;
  if (!id || id->empty()) return std::unexpected(NetFailure::BadReply);
  const std::string* token = string_member(*value, "token");
  if (!token) return std::unexpected(NetFailure::BadReply);
  const std::string* refresh = string_member(*value, "refreshToken");
  if (!refresh) return std::unexpected(NetFailure::BadReply);
  return Redemption{*id, *token, *refresh};
}

}  // namespace shared_signin
