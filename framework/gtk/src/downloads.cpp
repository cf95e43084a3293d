#include "downloads.hpp"

#include <glib/gstdio.h>
#include <sys/stat.h>

#include <cstring>

#include "framework/core/download_policy.hpp"

namespace fw::gtk {

namespace {

struct Downloads {
  KeepDownload keep;
  RefusalLog& log;
};

gboolean decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  auto* self = static_cast<Downloads*>(data);
  const char* xdg = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  std::string dir = downloads::folder(xdg ? std::optional<std::string_view>(xdg) : std::nullopt, g_get_home_dir());
  if (g_mkdir_with_parents(dir.c_str(), 0755) != 0) {
    self->log.refused("a download was cancelled: no download folder (" + escaped_name(std::strerror(errno)) + ")");
    webkit_download_cancel(download);
    return TRUE;
  }
  auto taken = [](const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 || errno != ENOENT;
  };
  auto path = downloads::free_path(dir, downloads::plain_file_name(suggested ? suggested : ""), taken);
  if (!path) {
    self->log.refused("a download was cancelled: no free name in the download folder");
    webkit_download_cancel(download);
    return TRUE;
  }
  // Should the name be taken after all before WebKit creates the file, the
  // download fails rather than replace it.
  webkit_download_set_allow_overwrite(download, FALSE);
  char* uri = g_filename_to_uri(path->c_str(), nullptr, nullptr);
  if (!uri) {
    webkit_download_cancel(download);
    return TRUE;
  }
  webkit_download_set_destination(download, uri);
  g_free(uri);
  return TRUE;
}

// WebKit tells a download's web view and its request, not the frame that
// started it nor that frame's origin. A blob: address names the origin of
// the document that made the blob, so a frame of another origin shows
// there; a data: address names none; a web address names the origin that
// sends the bytes. keep() judges by these against the page the view shows.
void download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  auto* self = static_cast<Downloads*>(data);
  WebKitWebView* view = webkit_download_get_web_view(download);
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  std::string_view address = uri ? uri : "";
  if (!view || !self->keep(view, address)) {
    webkit_download_cancel(download);
    self->log.refused("a download of `" + escaped_name(address) +
                      "` was cancelled: not from a page that may call commands in its window");
    return;
  }
  g_signal_connect(download, "decide-destination", G_CALLBACK(decide_destination), self);
}

}  // namespace

gulong take_downloads(WebKitWebContext* context, KeepDownload keep, RefusalLog& log) {
  auto* self = new Downloads{std::move(keep), log};
  return g_signal_connect_data(
      context, "download-started", G_CALLBACK(download_started), self,
      +[](gpointer data, GClosure*) { delete static_cast<Downloads*>(data); }, GConnectFlags(0));
}

}  // namespace fw::gtk
