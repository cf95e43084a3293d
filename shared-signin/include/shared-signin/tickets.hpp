// One-time sign-in tickets: minting one for an access token and redeeming
// one for a user id and fresh tokens. Block the calling thread.
#pragma once
#include <expected>
#include <string>
#include <string_view>

#include "shared-signin/net.hpp"

namespace shared_signin {

inline constexpr std::string_view kTicketPanel = "dorv-desktop";
inline constexpr std::size_t kMinTicketLength = 16;

struct Redemption {
  std::string user_id;
  std::string access_token;
  std::string refresh_token;
};

// The access token is sent exactly as given.
std::expected<std::string, NetFailure> mint_ticket(HttpClient& client, std::string_view access_token);
std::expected<Redemption, NetFailure> redeem_ticket(HttpClient& client, std::string_view ticket);

}  // namespace shared_signin
