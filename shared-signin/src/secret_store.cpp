#include "shared-signin/secret_store.hpp"

#include <libsecret/secret.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace shared_signin {

namespace {

const SecretSchema* signin_schema() {
  // Matched by the attributes alone, so items written by other clients with
  // the same attributes are found too.
  static const SecretSchema schema = {
      "io.vorel.desktop.SharedSignin",
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {
          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"target", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
  };
  return &schema;
}

// A cancellable that a helper thread cancels once the bound has passed: the
// _sync calls run a private main context, where no timeout source would fire.
class BoundedCall {
 public:
  explicit BoundedCall(std::chrono::milliseconds bound) : cancellable_(g_cancellable_new()) {
    timer_ = std::thread([this, bound] {
      std::unique_lock lock(mutex_);
      if (!cv_.wait_for(lock, bound, [this] { return finished_; })) g_cancellable_cancel(cancellable_);
    });
  }
  ~BoundedCall() {
    {
      std::lock_guard lock(mutex_);
      finished_ = true;
    }
    cv_.notify_all();
    timer_.join();
    g_object_unref(cancellable_);
  }
  BoundedCall(const BoundedCall&) = delete;
  BoundedCall& operator=(const BoundedCall&) = delete;
  GCancellable* get() const { return cancellable_; }

 private:
  GCancellable* cancellable_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool finished_ = false;
  std::thread timer_;
};

std::string error_text(GError* error, std::string_view fallback) {
  if (!error) return std::string(fallback);
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return "secret store did not answer in time";
  return error->message ? error->message : std::string(fallback);
}

GHashTable* attributes(const SecretEntry& entry, bool with_target, bool with_application) {
  GHashTable* table = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
  g_hash_table_insert(table, g_strdup("service"), g_strdup(entry.service.c_str()));
  g_hash_table_insert(table, g_strdup("username"), g_strdup(entry.account.c_str()));
  if (with_target) g_hash_table_insert(table, g_strdup("target"), g_strdup(kSecretTarget.data()));
  if (with_application) g_hash_table_insert(table, g_strdup("application"), g_strdup(kSecretClientName.data()));
  return table;
}

// The service with its default collection, only when that collection is
// unlocked: a locked one would make the next call wait on a prompt.
struct Session {
  SecretService* service = nullptr;
  SecretCollection* collection = nullptr;
  Session() = default;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  Session(Session&& other) noexcept : service(other.service), collection(other.collection) {
    other.service = nullptr;
    other.collection = nullptr;
  }
  ~Session() {
    if (collection) g_object_unref(collection);
    if (service) g_object_unref(service);
  }
};

base::Result<Session> open_session(GCancellable* cancellable) {
  Session session;
  g_autoptr(GError) error = nullptr;
  session.service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, cancellable, &error);
  if (!session.service) return base::fail(error_text(error, "secret service not reachable"));
  session.collection =
      secret_collection_for_alias_sync(session.service, "default", SECRET_COLLECTION_NONE, cancellable, &error);
  if (error) return base::fail(error_text(error, "no default collection"));
  if (!session.collection) return base::fail("secret store has no default collection");
  if (secret_collection_get_locked(session.collection)) return base::fail("secret store is locked");
  return session;
}

struct ItemRef {
  SecretItem* item = nullptr;
  ItemRef() = default;
  explicit ItemRef(SecretItem* i) : item(i) {}
  ItemRef(const ItemRef&) = delete;
  ItemRef& operator=(const ItemRef&) = delete;
  ItemRef(ItemRef&& other) noexcept : item(other.item) { other.item = nullptr; }
  ~ItemRef() {
    if (item) g_object_unref(item);
  }
};

base::Result<std::vector<ItemRef>> search(const Session& session, GHashTable* attrs, GCancellable* cancellable) {
  g_autoptr(GError) error = nullptr;
  GList* found =
      secret_service_search_sync(session.service, signin_schema(), attrs, SECRET_SEARCH_ALL, cancellable, &error);
  g_hash_table_unref(attrs);
  std::vector<ItemRef> items;
  for (GList* l = found; l; l = l->next) items.emplace_back(SECRET_ITEM(l->data));
  g_list_free(found);
  if (error) return base::fail(error_text(error, "secret store search failed"));
  return items;
}

// The item by service, account and target, else by service and account.
base::Result<ItemRef> find_item(const Session& session, const SecretEntry& entry, GCancellable* cancellable) {
  for (bool with_target : {true, false}) {
    auto items = search(session, attributes(entry, with_target, false), cancellable);
    if (!items) return std::unexpected(items.error());
    if (!items->empty()) return std::move(items->front());
  }
  return ItemRef();
}

}  // namespace

std::string service_name_for_domain(std::string_view domain) {
  std::vector<std::string_view> labels;
  std::size_t pos = 0;
  while (true) {
    std::size_t dot = domain.find('.', pos);
    labels.push_back(domain.substr(pos, dot == std::string_view::npos ? std::string_view::npos : dot - pos));
    if (dot == std::string_view::npos) break;
    pos = dot + 1;
  }
  std::string out;
  for (auto it = labels.rbegin(); it != labels.rend(); ++it) {
    if (!out.empty()) out += '.';
    out += *it;
  }
  return out + ".desktop.signin";
}

SecretStoreNames secret_store_names_for_domain(std::string_view domain) {
  return {service_name_for_domain(domain), "shared"};
}

base::Result<SecretEntry> make_secret_entry(std::string service, std::string account) {
  if (service.empty() || account.empty()) return base::fail("secret-store service and account must not be empty");
  return SecretEntry{std::move(service), std::move(account)};
}

std::string secret_item_label(const SecretEntry& entry) {
  std::string label = entry.account + "@" + entry.service + ":" + std::string(kSecretTarget);
  label += " (";
  label += kSecretClientName;
  label += " v";
  label += kSecretClientVersion;
  label += ")";
  return label;
}

base::Result<std::optional<std::string>> read_secret(const SecretEntry& entry) {
  BoundedCall call(kSecretCallBound);
  auto session = open_session(call.get());
  if (!session) return std::unexpected(session.error());
  auto item = find_item(*session, entry, call.get());
  if (!item) return std::unexpected(item.error());
  if (!item->item) return std::optional<std::string>();
  if (secret_item_get_locked(item->item)) return base::fail("secret-store item is locked");
  g_autoptr(GError) error = nullptr;
  if (!secret_item_load_secret_sync(item->item, call.get(), &error))
    return base::fail(error_text(error, "secret could not be read"));
  SecretValue* value = secret_item_get_secret(item->item);
  if (!value) return base::fail("secret could not be read");
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  std::string secret(bytes ? bytes : "", bytes ? length : 0);
  secret_value_unref(value);
  return std::optional<std::string>(std::move(secret));
}

base::Result<void> store_secret(const SecretEntry& entry, std::string_view secret) {
  BoundedCall call(kSecretCallBound);
  auto session = open_session(call.get());
  if (!session) return std::unexpected(session.error());
  auto item = find_item(*session, entry, call.get());
  if (!item) return std::unexpected(item.error());

  // A locked item (in another collection) would need an unlock prompt.
  if (item->item && secret_item_get_locked(item->item)) return base::fail("secret-store item is locked");
  SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
  g_autoptr(GError) error = nullptr;
  bool ok;
  if (item->item) {
    ok = secret_item_set_secret_sync(item->item, value, call.get(), &error);
  } else {
    // Without a schema: the item carries exactly the four attributes that the
    // platform's other programs write and look for.
    GHashTable* attrs = attributes(entry, true, true);
    std::string label = secret_item_label(entry);
    SecretItem* created = secret_item_create_sync(session->collection, nullptr, attrs, label.c_str(), value,
                                                  SECRET_ITEM_CREATE_NONE, call.get(), &error);
    g_hash_table_unref(attrs);
    ok = created != nullptr;
    if (created) g_object_unref(created);
  }
  secret_value_unref(value);
  if (!ok) return base::fail(error_text(error, "secret could not be stored"));
  return {};
}

base::Result<void> delete_secret(const SecretEntry& entry) {
  BoundedCall call(kSecretCallBound);
  auto session = open_session(call.get());
  if (!session) return std::unexpected(session.error());
  // Every item that find_item could come to: those by service and account
  // include those that also match the target. Programs that tag theirs
  // differently each leave one, and any left would read as signed in.
  auto items = search(*session, attributes(entry, false, false), call.get());
  if (!items) return std::unexpected(items.error());
  for (const ItemRef& item : *items)
    if (secret_item_get_locked(item.item)) return base::fail("secret-store item is locked");
  for (const ItemRef& item : *items) {
    g_autoptr(GError) error = nullptr;
    if (!secret_item_delete_sync(item.item, call.get(), &error))
      return base::fail(error_text(error, "secret could not be deleted"));
  }
  return {};
}

}  // namespace shared_signin
