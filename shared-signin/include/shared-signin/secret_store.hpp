// The secret-store entry of the shared record on the freedesktop Secret
// Service (libsecret). Its attributes and label are shared with the platform's
// other desktop programs. Each call is one bounded blocking exchange; safe on
// any thread; never waits on an unlock prompt.
#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace shared_signin {

struct SecretStoreNames {
  std::string service;
  std::string account;
};

// The domain in reverse-domain order followed by ".desktop.signin".
std::string service_name_for_domain(std::string_view domain);
// The service name for the platform's domain, with the account "shared".
SecretStoreNames secret_store_names_for_domain(std::string_view domain);

// Our own tag in the item's "application" attribute and label.
inline constexpr std::string_view kSecretClientName = "vorel-shared-signin";
inline constexpr std::string_view kSecretClientVersion = "0.1.0";
inline constexpr std::string_view kSecretTarget = "default";
// Upper bound of one exchange with the Secret Service.
inline constexpr std::chrono::seconds kSecretCallBound{5};

struct SecretEntry {
  std::string service;
  std::string account;
};

// No contact with the Secret Service yet.
base::Result<SecretEntry> make_secret_entry(std::string service, std::string account);

// "account@service:target (name vversion)".
std::string secret_item_label(const SecretEntry& entry);

// The secret's bytes, nullopt when no item matches.
base::Result<std::optional<std::string>> read_secret(const SecretEntry& entry);
// Replaces the secret of the matching item, or creates the item.
base::Result<void> store_secret(const SecretEntry& entry, std::string_view secret);
// Deletes every item found by service and account; none is success.
base::Result<void> delete_secret(const SecretEntry& entry);

}  // namespace shared_signin
