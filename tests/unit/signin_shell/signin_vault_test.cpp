// The shell hands the sign-in library this build's settings.
#include "src/signin/signin_vault.hpp"

#include <gtest/gtest.h>

#include "shared-signin/handoff_url.hpp"
#include "vorel/settings.hpp"

namespace {

// Expected values come straight from vorel::settings and the library, apart from the literal
// account "shared", so a build with another domain or origin still passes.
TEST(ShellVault, CarriesTheBuildSettings) {
  auto names = vorel::secret_store_names();
  EXPECT_EQ(names.service, shared_signin::service_name_for_domain(vorel::settings::domain));
  EXPECT_EQ(names.account, "shared");

  auto settings = vorel::signin_settings();
  EXPECT_EQ(settings.service, names.service);
  EXPECT_EQ(settings.web_origin, vorel::settings::web_origin);
  EXPECT_EQ(settings.trusted_cert, vorel::settings::trusted_cert);

  // The vault has to use the same service name as secret_store_names(), or its records would sit
  // under a name the settings don't point to.
  auto vault = vorel::make_shell_vault(shared_signin::SigninDir("/d", true));
  EXPECT_EQ(vault.service, names.service);
  EXPECT_EQ(vault.directory, shared_signin::SigninDir("/d", true));
  EXPECT_EQ(vault.client.origin(), vorel::settings::web_origin);
  // The next address is percent-encoded as a query value, so "/" arrives as %2F.
  EXPECT_EQ(shared_signin::session_handoff_url("x", "/", vault.client.origin()),
            std::string(vorel::settings::web_origin) + "/api/sso/session?ticket=x&next=%2F");
}

}  // namespace
