/*
 * Sharing is on unless the trimmed variable is exactly 0; unset means on.
 */
#include "src/signin/signin_shell.hpp"
#include "text/text.hpp"

namespace vorel {

bool shared_signin_enabled() {
  auto value = text::env_text("VOREL_SHARED_SIGNIN");
  if (!value) return true;
  return text::trim(*value) != "0";
}

}  // namespace vorel
