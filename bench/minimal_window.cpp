// The baseline for the shell's benchmarks: the least a GTK 3 + WebKitGTK 4.1
// program needs to show a page and answer page messages, with no bridge,
// access test or dispatcher. Usage: bench_minimal_window <url> [cert host...]
// The page finds window.webkit.messageHandlers.bare, which answers at once,
// a scheme "bare" that takes POST bodies, and a hop through a script world
// like the shell's: a "bare-hop:call" event on the document with a text
// detail is posted by a world script to a handler of that world and answered
// with a "bare-hop:reply" event.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

// Both handlers answer at once with an empty success.
static gboolean answer_at_once(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
  JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), "{\"ok\":true,\"v\":null}");
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  return TRUE;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    g_printerr("usage: %s <url> [<trusted-cert.pem> <host>...]\n", argv[0]);
    return 2;
  }
  gtk_init(nullptr, nullptr);
  WebKitWebContext* context = webkit_web_context_get_default();
  if (argc >= 4) {
    GTlsCertificate* cert = g_tls_certificate_new_from_file(argv[2], nullptr);
    for (int i = 3; cert && i < argc; ++i) webkit_web_context_allow_tls_certificate_for_host(context, cert, argv[i]);
    if (cert) g_object_unref(cert);
  }
  // A second bare transport: POST bodies to an own scheme, read and dropped.
  webkit_web_context_register_uri_scheme(
      context, "bare",
      +[](WebKitURISchemeRequest* request, gpointer) {
        if (GInputStream* body = webkit_uri_scheme_request_get_http_body(request)) {
          char buffer[65536];
          while (g_input_stream_read(body, buffer, sizeof buffer, nullptr, nullptr) > 0) {
          }
          g_object_unref(body);
        }
        static const char answer[] = "{\"ok\":true,\"v\":null}";
        GInputStream* stream = g_memory_input_stream_new_from_data(answer, sizeof answer - 1, nullptr);
        WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, sizeof answer - 1);
        webkit_uri_scheme_response_set_content_type(response, "application/json");
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
        webkit_uri_scheme_response_set_http_headers(response, headers);
        webkit_uri_scheme_request_finish_with_response(request, response);
        g_object_unref(response);
        g_object_unref(stream);
      },
      nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "bare");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bare");
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "bare", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::bare", G_CALLBACK(answer_at_once), nullptr);
  static const char hop[] =
      "(function(){var h=window.webkit.messageHandlers.barehop;"
      "document.addEventListener('bare-hop:call',function(e){var d=e.detail;"
      "h.postMessage(d).then(function(r){document.dispatchEvent(new "
      "CustomEvent('bare-hop:reply',{detail:d+'\\n'+r}));});});})();";
  WebKitUserScript* script =
      webkit_user_script_new_for_world(hop, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, "bare-world", nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "barehop", "bare-world");
  g_signal_connect(content, "script-message-with-reply-received::barehop", G_CALLBACK(answer_at_once), nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_main();
  return 0;
}
