/*
 * Passes each line straight to the shared sign-in library's logger.
 */
#include "shared-signin/log.hpp"
#include "src/signin/signin_shell.hpp"

namespace vorel {

void signin_log(std::string_view line) { shared_signin::signin_log(line); }

}  // namespace vorel
