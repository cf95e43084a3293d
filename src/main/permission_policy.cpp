#include "src/main/permission_policy.hpp"

#include <webkit2/webkit2.h>

#include "src/main/panel_address.hpp"
#include "url/url.hpp"
#include "vorel/settings.hpp"

namespace vorel {

bool allow_permission(const std::optional<std::string>& captured_host, PermissionKind kind,
                      std::optional<std::string_view> current_address) {
  if (!current_address) return false;
  auto page = url::parse(*current_address);
  if (!page || !page->host) return false;
  if (!captured_host || *page->host != *captured_host) return false;
  return kind == PermissionKind::Geolocation || kind == PermissionKind::UserMedia;
}

namespace {

PermissionKind kind_of(WebKitPermissionRequest* request) {
  GType type = G_TYPE_FROM_INSTANCE(request);
  if (g_type_is_a(type, webkit_geolocation_permission_request_get_type())) return PermissionKind::Geolocation;
  if (g_type_is_a(type, webkit_user_media_permission_request_get_type())) return PermissionKind::UserMedia;
  return PermissionKind::Other;
}

gboolean answer_permission_request(WebKitWebView* webview, WebKitPermissionRequest* request, gpointer) {
  std::optional<std::string> host;
  if (const auto& panel = panel_address()) host = panel->host();
  const gchar* uri = webkit_web_view_get_uri(webview);
  std::optional<std::string_view> address;
  if (uri) address = std::string_view(uri);
  if (allow_permission(host, kind_of(request), address)) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  // Handled here: no later handler and no default prompt.
  return TRUE;
}

}  // namespace

void enable_media_capture(WebKitWebView* webview) {
  WebKitSettings* settings = webkit_web_view_get_settings(webview);
  if (!settings) return;
  webkit_settings_set_enable_webrtc(settings, TRUE);
  webkit_settings_set_enable_media_stream(settings, TRUE);
  // A test build captures from WebKit's mock camera and microphone.
  if constexpr (::vorel::settings::mock_capture_devices)
    webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
}

void connect_permission_request(WebKitWebView* webview) {
  g_signal_connect(webview, "permission-request", G_CALLBACK(answer_permission_request), nullptr);
}

}  // namespace vorel
