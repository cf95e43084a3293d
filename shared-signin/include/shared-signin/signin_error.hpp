// Outcomes of failed sign-in operations and of web calls.
#pragma once
#include <expected>
#include <string>
#include <string_view>

namespace shared_signin {

// The failure of one web call.
enum class NetFailure { Refused, Unavailable, BadReply };

struct SigninError {
  enum class Kind { Busy, Refused, NoVault, Message };
  Kind kind = Kind::Message;
  std::string message;  // only for Kind::Message

  static SigninError busy() { return {Kind::Busy, {}}; }
  static SigninError refused() { return {Kind::Refused, {}}; }
  static SigninError no_vault() { return {Kind::NoVault, {}}; }
  static SigninError with_message(std::string text) { return {Kind::Message, std::move(text)}; }
  static SigninError from(NetFailure failure);

  // "busy", "refused", "no-vault" or the carried text.
  std::string text() const;
  bool operator==(const SigninError&) const = default;
};

template <class T>
using SigninResult = std::expected<T, SigninError>;

std::string_view net_failure_name(NetFailure failure);

}  // namespace shared_signin
