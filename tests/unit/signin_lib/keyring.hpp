// Helpers of the cases that need the private keyring of with-keyring.sh.
#pragma once
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace signin_test {

// Only the presence of the variable counts, not its value.
inline bool private_keyring() { return std::getenv("VOREL_TEST_PRIVATE_KEYRING") != nullptr; }

// A macro and not a function, because GTEST_SKIP returns from the function it stands in, and that
// has to be the test body itself. The do-while makes it one statement, so it also fits an if
// without braces.
#define REQUIRE_PRIVATE_KEYRING()                                                        \
  do {                                                                                   \
    if (!::signin_test::private_keyring()) GTEST_SKIP() << "runs under with-keyring.sh"; \
  } while (0)

struct SeenItem {
  std::string label;
  std::map<std::string, std::string> attributes;
  std::string secret;
};

// Every item whose "service" attribute is the given one, read without our
// schema, as another client would see them.
inline std::vector<SeenItem> items_of_service(const std::string& service) {
  std::vector<SeenItem> out;
  GError* error = nullptr;
  // The session is opened here because secrets are transferred through it. On failure the running
  // test is marked as failed and the caller gets an empty list.
  SecretService* svc = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (!svc) {
    ADD_FAILURE() << error->message;
    g_error_free(error);
    return out;
  }
  // The table has no free functions and only borrows its texts, so service has to live until the
  // search below returns.
  GHashTable* attrs = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attrs, const_cast<char*>("service"), const_cast<char*>(service.c_str()));
  // Without SECRET_SEARCH_ALL only one match would come back, and a duplicate item would stay
  // hidden.
  GList* items = secret_service_search_sync(
      svc, nullptr, attrs, static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), nullptr,
      &error);
  g_hash_table_unref(attrs);
  for (GList* l = items; l; l = l->next) {
    SecretItem* item = SECRET_ITEM(l->data);
    SeenItem seen;
    gchar* label = secret_item_get_label(item);
    seen.label = label ? label : "";
    g_free(label);
    GHashTable* a = secret_item_get_attributes(item);
    GHashTableIter it;
    gpointer k, v;
    g_hash_table_iter_init(&it, a);
    while (g_hash_table_iter_next(&it, &k, &v)) seen.attributes[static_cast<char*>(k)] = static_cast<char*>(v);
    g_hash_table_unref(a);
    if (SecretValue* value = secret_item_get_secret(item)) {
      gsize len = 0;
      const gchar* bytes = secret_value_get(value, &len);
      // Taken by length, so a NUL byte inside the secret is kept.
      seen.secret.assign(bytes, len);
      secret_value_unref(value);
    }
    out.push_back(std::move(seen));
  }
  g_list_free_full(items, g_object_unref);
  if (error) g_error_free(error);
  g_object_unref(svc);
  return out;
}

// A service name of its own for each case, so cases never see each other.
inline std::string fresh_service(const std::string& tag) {
  // The process id keeps parallel runs apart, the counter the calls within one process.
  static int counter = 0;
  return "localhost.vorel.test-" + tag + "-" + std::to_string(getpid()) + "-" + std::to_string(++counter) +
         ".desktop.signin";
}

}  // namespace signin_test
