/*
 * Answers requests for the application's own scheme. A request on the call path is first offered
 * to the invoke callback; whatever it declines, and any other path, is looked up as an asset and
 * sent from memory or failed as not found. Both callbacks live as long as the scheme's
 * registration.
 */
#include "page_scheme.hpp"

#include <string>

#include "framework/names.hpp"
#include "gobject_ref.hpp"

namespace fw::gtk {

GInputStream* stream_of(std::string bytes) {
  // The memory stream reads these bytes in place without copying, so the string is attached to the
  // stream and freed along with it.
  auto* owned = new std::string(std::move(bytes));
  GInputStream* stream =
      g_memory_input_stream_new_from_data(owned->data(), static_cast<gssize>(owned->size()), nullptr);
  g_object_set_data_full(G_OBJECT(stream), "bytes", owned, [](gpointer p) { delete static_cast<std::string*>(p); });
  return stream;
}

void finish_with_error(WebKitURISchemeRequest* request, GIOErrorEnum code, const std::string& message) {
  GError* error = g_error_new_literal(G_IO_ERROR, code, message.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  // WebKit copies the error, so this one is still ours to free.
  g_error_free(error);
}

namespace {
struct Handlers {
  std::function<std::optional<Asset>(std::string_view)> lookup;
  std::function<bool(WebKitURISchemeRequest*)> invoke;
};

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto& handlers = *static_cast<Handlers*>(data);
  const auto& lookup = handlers.lookup;
  std::string path = webkit_uri_scheme_request_get_path(request);
  while (!path.empty() && path.front() == '/') path.erase(0, 1);
  // Only a call takes the call path; a navigation there, or any request
  // that is not a call, gets a page like every other address.
  if (path == names::kInvokePath && handlers.invoke && handlers.invoke(request)) return;
  // Leading slashes are gone by now: "/" becomes index.html and "/js/a.js" is looked up as
  // js/a.js.
  if (path.empty()) path = "index.html";
  std::optional<Asset> asset = lookup ? lookup(path) : std::nullopt;
  if (!asset) return finish_with_error(request, G_IO_ERROR_NOT_FOUND, "no such page: " + path);
  // The size must be read before the bytes are moved into the stream.
  auto size = static_cast<gint64>(asset->bytes.size());
  auto stream = GObjectRef<GInputStream>::adopt(stream_of(std::move(asset->bytes)));
  webkit_uri_scheme_request_finish(request, stream.get(), size, asset->mime_type.c_str());
}
}  // namespace

void register_page_scheme(WebKitWebContext* context, const char* scheme,
                          std::function<std::optional<Asset>(std::string_view)> assets,
                          std::function<bool(WebKitURISchemeRequest*)> invoke) {
  webkit_web_context_register_uri_scheme(context, scheme, serve, new Handlers{std::move(assets), std::move(invoke)},
                                         [](gpointer p) { delete static_cast<Handlers*>(p); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Marks the scheme as secure like https, so its pages do not count as insecure content, and lets
  // cross-origin requests be made to it.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
}

}  // namespace fw::gtk
