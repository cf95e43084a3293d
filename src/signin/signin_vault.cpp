/*
 * Binds the shared sign-in library to this build: the service name is derived from the domain, the
 * web origin and trusted certificate come from the settings.
 */
#include "src/signin/signin_vault.hpp"

#include "vorel/settings.hpp"

namespace vorel {

shared_signin::SecretStoreNames secret_store_names() {
  return shared_signin::secret_store_names_for_domain(settings::domain);
}

shared_signin::SigninSettings signin_settings() {
  return {secret_store_names().service, std::string(settings::web_origin), std::string(settings::trusted_cert)};
}

shared_signin::SigninVault make_shell_vault(shared_signin::SigninDir directory) {
  return shared_signin::make_signin_vault(signin_settings(), std::move(directory));
}

}  // namespace vorel
