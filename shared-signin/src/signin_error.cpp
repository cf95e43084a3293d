#include "shared-signin/signin_error.hpp"

namespace shared_signin {

SigninError SigninError::from(NetFailure failure) {
  switch (failure) {
    case NetFailure::Refused: return refused();
    case NetFailure::Unavailable: return with_message("unavailable");
    case NetFailure::BadReply: return with_message("bad-reply");
  }
  return with_message("unavailable");
}

std::string SigninError::text() const {
  switch (kind) {
    case Kind::Busy: return "busy";
    case Kind::Refused: return "refused";
    case Kind::NoVault: return "no-vault";
    case Kind::Message: return message;
  }
  return message;
}

std::string_view net_failure_name(NetFailure failure) {
  switch (failure) {
    case NetFailure::Refused: return "refused";
    case NetFailure::Unavailable: return "unavailable";
    case NetFailure::BadReply: return "bad-reply";
  }
  return "unavailable";
}

}  // namespace shared_signin
