/*
 * Checks the names and settings of a sign-in vault, then stores, reads, replaces and deletes its
 * shared record in a real Secret Service keyring. The keyring tests take a service name from
 * fresh_service, act through the library's calls, and compare the outcome with items_of_service,
 * which shows the stored items themselves. Some items are planted past the library, to show how it
 * treats entries written by other programs. The locked-keyring test leaves the default collection
 * locked when it ends, so tests that need an open keyring cannot follow it in the same session.
 */
#include <gtest/gtest.h>

#include <optional>

#include "keyring.hpp"
#include "scratch.hpp"
#include "shared-signin/vault.hpp"

using namespace shared_signin;
using signin_test::fresh_service;
using signin_test::items_of_service;

namespace {

const std::string kToken = "abcdefghijklmnop";

// The directory does not exist and nothing is expected to answer at the origin. A store call that
// depended on a lock file or on the network would fail with this vault.
SigninVault test_vault(std::string service) {
  return SigninVault{std::move(service), "shared", "/nonexistent", std::chrono::milliseconds(300),
                     HttpClient("https://127.0.0.1:1", "")};
}

// The labels are reversed and ".desktop.signin" is appended: "vorel.localhost" becomes
// "localhost.vorel" plus the suffix. A domain of one label reverses to itself.
TEST(SecretStoreNames, ReverseTheDomain) {
  EXPECT_EQ(service_name_for_domain("vorel.localhost"), "localhost.vorel.desktop.signin");
  EXPECT_EQ(service_name_for_domain("a.b.example.com"), "com.example.b.a.desktop.signin");
  EXPECT_EQ(service_name_for_domain("single"), "single.desktop.signin");
  auto names = secret_store_names_for_domain("a.b.example.com");
  EXPECT_EQ(names.service, "com.example.b.a.desktop.signin");
  EXPECT_EQ(names.account, "shared");
}

// The library knows no platform of its own: the vault holds what its caller gave.
TEST(SecretStoreNames, VaultTakesTheCallersSettings) {
  auto vault = make_signin_vault({"com.example.desktop.signin", "https://app.example.com:8443", ""}, "/d");
  EXPECT_EQ(vault.service, "com.example.desktop.signin");
  EXPECT_EQ(vault.account, "shared");
  EXPECT_EQ(vault.directory, SigninDir("/d"));
  // The lock wait is not among the caller's settings; make_signin_vault fills in 3000 ms.
  // test_vault builds its vault by hand with 300 ms instead.
  EXPECT_EQ(vault.lock_timeout, std::chrono::milliseconds(3000));
  EXPECT_EQ(vault.client.origin(), "https://app.example.com:8443");
}

// An empty service or an empty account gives no entry. The test does not ask for the private
// keyring, so making an entry has to work without one.
TEST(SecretStoreNames, EntryNeedsBothNamesAndMakesNoContact) {
  EXPECT_TRUE(make_secret_entry("s", "shared"));
  EXPECT_FALSE(make_secret_entry("", "shared"));
  EXPECT_FALSE(make_secret_entry("s", ""));
  EXPECT_EQ(secret_item_label({"svc.desktop.signin", "shared"}),
            "shared@svc.desktop.signin:default (vorel-shared-signin v0.1.0)");
}

TEST(Keyring, StoreReadReplaceDelete) {
  REQUIRE_PRIVATE_KEYRING();
  auto vault = test_vault(fresh_service("cycle"));
  // The answer has two layers: the outer one says whether the store could be read, the inner one
  // whether it held a record. An empty store is a success without a record, so both are checked.
  auto none = read_shared_record(vault);
  ASSERT_TRUE(none) << none.error();
  EXPECT_FALSE(*none);

  SharedRecord first{1, "user1", kToken, 11};
  ASSERT_TRUE(store_shared_record(vault, shared_record_to_json(first)));
  auto got = read_shared_record(vault);
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(*got, first);

  // Looking at the item itself shows what other programs see; a read through the library could
  // hide a wrong attribute or label.
  auto items = items_of_service(vault.service);
  ASSERT_EQ(items.size(), 1u);
  // Exactly the four attributes of the shared entry and no schema name of
  // ours. gnome-keyring marks any item made without a schema as generic once
  // it has read its keyring file back, other programs' items alike.
  auto attrs = items[0].attributes;
  if (auto schema = attrs.find("xdg:schema"); schema != attrs.end()) {
    EXPECT_EQ(schema->second, "org.freedesktop.Secret.Generic");
    // attrs is a copy, so dropping the schema here leaves items[0] whole, and the count below
    // covers just the shared entry's own attributes.
    attrs.erase(schema);
  }
  EXPECT_EQ(attrs.size(), 4u);
  EXPECT_EQ(items[0].label, "shared@" + vault.service + ":default (vorel-shared-signin v0.1.0)");
  EXPECT_EQ(items[0].attributes["service"], vault.service);
  EXPECT_EQ(items[0].attributes["username"], "shared");
  EXPECT_EQ(items[0].attributes["target"], "default");
  EXPECT_EQ(items[0].attributes["application"], "vorel-shared-signin");
  EXPECT_EQ(items[0].secret, shared_record_to_json(first));

  // User, token and the last field all differ from the first record, so a partly replaced entry
  // would show. Service and account are the same, so the item count must stay at one.
  SharedRecord second{1, "user2", kToken + "x", 22};
  ASSERT_TRUE(store_shared_record(vault, shared_record_to_json(second)));
  EXPECT_EQ(*read_shared_record(vault), second);
  EXPECT_EQ(items_of_service(vault.service).size(), 1u);

  ASSERT_TRUE(delete_shared_record(vault));
  EXPECT_TRUE(items_of_service(vault.service).empty());
  EXPECT_FALSE(*read_shared_record(vault));
  EXPECT_TRUE(delete_shared_record(vault)) << "a missing entry counts as deleted";
}

// Text that does not parse as a record is a successful read with no record, not an error. The read
// must not remove it either: the item is still there afterwards with the same bytes.
TEST(Keyring, TextThatIsNoRecordReadsAsNoneAndStays) {
  REQUIRE_PRIVATE_KEYRING();
  auto vault = test_vault(fresh_service("junk"));
  // The second text is well-formed JSON, but its version is 2 where the records stored in these
  // tests carry 1. The third is not UTF-8, and its length is given explicitly.
  for (std::string junk :
       std::vector<std::string>{"not json", "{\"v\":2,\"user_id\":\"u\",\"refresh_token\":\"abcdefghijklmnop\"}",
                                std::string("\xff\xfe", 2)}) {
    // Each round overwrites the text of the round before in the same entry, which is why one item
    // is expected every time.
    ASSERT_TRUE(store_shared_record(vault, junk));
    auto got = read_shared_record(vault);
    ASSERT_TRUE(got) << got.error();
    EXPECT_FALSE(*got);
    auto items = items_of_service(vault.service);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].secret, junk);
  }
}

// An item written by another client with only "service" and "username".
TEST(Keyring, FindsAnItemWithoutTargetAndUpdatesIt) {
  REQUIRE_PRIVATE_KEYRING();
  auto vault = test_vault(fresh_service("foreign"));
  SharedRecord r{1, "other", kToken, 5};
  std::string text = shared_record_to_json(r);
  GError* error = nullptr;
  // The table is made without free functions, so it only borrows its keys and values. They must
  // outlive it, and releasing the table frees none of them.
  GHashTable* attrs = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attrs, const_cast<char*>("service"), vault.service.data());
  g_hash_table_insert(attrs, const_cast<char*>("username"), const_cast<char*>("shared"));
  // A length of -1 makes libsecret measure the text up to its null character.
  SecretValue* value = secret_value_new(text.c_str(), -1, "text/plain");
  ASSERT_TRUE(secret_service_store_sync(nullptr, nullptr, attrs, SECRET_COLLECTION_DEFAULT, "foreign item", value,
                                        nullptr, &error));
  secret_value_unref(value);
  g_hash_table_unref(attrs);

  EXPECT_EQ(*read_shared_record(vault), r);
  SharedRecord newer{1, "other", kToken, 6};
  ASSERT_TRUE(store_shared_record(vault, shared_record_to_json(newer)));
  auto items = items_of_service(vault.service);
  ASSERT_EQ(items.size(), 1u) << "the found item is updated, not doubled";
  // The old label shows that the planted item itself was updated. Deleting it and making a new one
  // would have left the library's own label.
  EXPECT_EQ(items[0].label, "foreign item");
  EXPECT_EQ(*read_shared_record(vault), newer);
  ASSERT_TRUE(delete_shared_record(vault));
  EXPECT_TRUE(items_of_service(vault.service).empty());
}

// Items of other programs, made the way they make them: with secret-tool and
// through libsecret without a schema, each tagging "application" its own way.
void store_as_another_program(const std::string& service, const std::map<std::string, std::string>& extra,
                              const std::string& secret, bool with_secret_tool) {
  std::map<std::string, std::string> attrs = extra;
  // Assigned after the copy of extra, so a caller cannot replace the service or the username by
  // accident.
  attrs["service"] = service;
  attrs["username"] = "shared";
  if (with_secret_tool) {
    // secret-tool reads the secret from standard input, and printf %s adds no newline that would
    // become part of it. Everything is put in single quotes without escaping, so neither the
    // secret nor an attribute may contain one; JSON with its double quotes passes unchanged.
    std::string command = "printf %s '" + secret + "' | secret-tool store --label=other";
    for (const auto& [k, v] : attrs) command += " '" + k + "' '" + v + "'";
    // A failed assertion here leaves only this helper, and the calling test runs on. The callers
    // count the items afterwards, which catches a missing one.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    return;
  }
  GHashTable* table = g_hash_table_new(g_str_hash, g_str_equal);
  // The loop variables are references into attrs, so the pointers put into the table stay valid
  // until attrs goes out of scope.
  for (const auto& [k, v] : attrs)
    g_hash_table_insert(table, const_cast<char*>(k.c_str()), const_cast<char*>(v.c_str()));
  SecretValue* value = secret_value_new(secret.c_str(), -1, "text/plain");
  GError* error = nullptr;
  // The outcome is kept and asserted last, because a failing ASSERT returns at once and would skip
  // the two releases.
  bool ok =
      secret_service_store_sync(nullptr, nullptr, table, SECRET_COLLECTION_DEFAULT, "other", value, nullptr, &error);
  secret_value_unref(value);
  g_hash_table_unref(table);
  ASSERT_TRUE(ok) << (error ? error->message : "");
}

// Removing only the first match would not sign the user out, since the next read would find
// another item. The planted items differ in their attributes, so the store keeps them apart, and
// the delete has to go on until a lookup finds nothing.
TEST(Keyring, DeleteRemovesEveryItemTheLookupCanFind) {
  REQUIRE_PRIVATE_KEYRING();
  auto vault = test_vault(fresh_service("many"));
  std::string text = shared_record_to_json({1, "u", kToken, 1});
  store_as_another_program(vault.service, {{"target", "default"}, {"application", "tool-a"}}, text, true);
  store_as_another_program(vault.service, {{"target", "default"}, {"application", "tool-b"}}, text, false);
  store_as_another_program(vault.service, {{"application", "tool-c"}}, text, false);  // no target
  store_as_another_program(vault.service, {{"target", "elsewhere"}}, text, true);     // found once the rest are gone
  // This fifth store must land in one of the four planted items. A count of five would mean that
  // it had added its own.
  ASSERT_TRUE(store_shared_record(vault, text));
  auto before = items_of_service(vault.service);
  ASSERT_EQ(before.size(), 4u) << "the store updates a found item";
  ASSERT_TRUE(*read_shared_record(vault));

  ASSERT_TRUE(delete_shared_record(vault));
  EXPECT_TRUE(items_of_service(vault.service).empty());
  auto after = read_shared_record(vault);
  ASSERT_TRUE(after) << after.error();
  EXPECT_FALSE(*after);
}

// An item without "target" (made first) beside one with it: read and update
// use the one with "target", and the other stays as it was. The store lists
// matching items in an order of its own, so pairs are planted until it lists
// the one without "target" first, the order in which a lookup that tried
// such items first would take it.
TEST(Keyring, ItemWithTargetComesBeforeOneWithout) {
  REQUIRE_PRIVATE_KEYRING();
  std::string without = shared_record_to_json({1, "without", kToken, 1});
  std::string with = shared_record_to_json({1, "with", kToken, 2});
  std::optional<SigninVault> vault;
  // Each attempt uses a fresh service name, so the pairs of earlier attempts do not show up in the
  // listing. The limit of 50 keeps the test from running forever.
  for (int attempt = 0; attempt < 50 && !vault; ++attempt) {
    auto planted = test_vault(fresh_service("both"));
    store_as_another_program(planted.service, {{"application", "tool-c"}}, without, false);
    store_as_another_program(planted.service, {{"target", "default"}, {"application", "tool-a"}}, with, false);
    auto listed = items_of_service(planted.service);
    ASSERT_EQ(listed.size(), 2u);
    // Filling vault ends the loop and keeps exactly the pair listed in the wanted order.
    if (!listed[0].attributes.contains("target")) vault = std::move(planted);
  }
  // Without this order the test would prove nothing, so it fails here instead of passing by luck.
  ASSERT_TRUE(vault) << "the store never listed the item without target first";
  auto got = read_shared_record(*vault);
  ASSERT_TRUE(got) << got.error();
  ASSERT_TRUE(*got);
  EXPECT_EQ((*got)->user_id, "with");

  std::string newer = shared_record_to_json({1, "newer", kToken, 3});
  ASSERT_TRUE(store_shared_record(*vault, newer));
  auto items = items_of_service(vault->service);
  ASSERT_EQ(items.size(), 2u);
  for (const auto& item : items) {
    bool has_target = item.attributes.contains("target");
    // Both halves count: the new text must be in the item with "target", and the old text must
    // still be in the other.
    EXPECT_EQ(item.secret, has_target ? newer : without) << item.label;
  }
}

// Both vaults share the account name "shared", so only the service keeps them apart. A delete that
// matched on the account alone would take the record of b as well.
TEST(Keyring, EntriesOfOtherServicesAreLeftAlone) {
  REQUIRE_PRIVATE_KEYRING();
  auto a = test_vault(fresh_service("a"));
  auto b = test_vault(fresh_service("b"));
  ASSERT_TRUE(store_shared_record(a, shared_record_to_json({1, "ua", kToken, 1})));
  ASSERT_TRUE(store_shared_record(b, shared_record_to_json({1, "ub", kToken, 2})));
  ASSERT_TRUE(delete_shared_record(a));
  EXPECT_FALSE(*read_shared_record(a));
  EXPECT_EQ((*read_shared_record(b))->user_id, "ub");
}

// With the default collection locked nothing may wait on an unlock prompt.
TEST(KeyringLocked, EveryOperationFailsAtOnce) {
  REQUIRE_PRIVATE_KEYRING();
  auto vault = test_vault(fresh_service("locked"));
  // Stored while the keyring is still open, so the failures below come from the lock and not from
  // a missing entry.
  ASSERT_TRUE(store_shared_record(vault, shared_record_to_json({1, "u", kToken, 1})));

  GError* error = nullptr;
  SecretService* svc = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
  ASSERT_TRUE(svc);
  SecretCollection* coll = secret_collection_for_alias_sync(svc, "default", SECRET_COLLECTION_NONE, nullptr, &error);
  ASSERT_TRUE(coll);
  // The list only borrows coll, and g_list_free frees just the list nodes, so coll still needs its
  // own unref below.
  GList* objects = g_list_append(nullptr, coll);
  // The call returns how many objects it locked. At least 1 proves that the collection really is
  // locked before the checks start.
  ASSERT_GE(secret_service_lock_sync(svc, objects, nullptr, nullptr, &error), 1);
  g_list_free(objects);
  g_object_unref(coll);
  g_object_unref(svc);

  auto read = read_shared_record(vault);
  ASSERT_FALSE(read);
  // A locked store must be reported as an error. If it read as "no record", callers would take a
  // locked keyring for a signed-out user.
  EXPECT_EQ(read.error(), "secret store is locked");
  EXPECT_FALSE(store_shared_record(vault, "x"));
  EXPECT_FALSE(delete_shared_record(vault));
}

// Run bare: no Secret Service on the bus address at all.
TEST(NoSecretService, EveryOperationFails) {
  // The reverse of the other keyring tests: this one is skipped when the private keyring is there,
  // because it needs a session without a Secret Service.
  if (signin_test::private_keyring()) GTEST_SKIP() << "runs outside the private keyring";
  vtest::ScratchDir scratch;
  vtest::EnvGuard env;
  // The / binds before the +, so this is the prefix followed by a path inside the scratch
  // directory, where no socket exists.
  env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + scratch / "no-bus");
  auto vault = test_vault(fresh_service("nobus"));
  EXPECT_FALSE(read_shared_record(vault));
  EXPECT_FALSE(store_shared_record(vault, "x"));
  EXPECT_FALSE(delete_shared_record(vault));
}

}  // namespace
