// A drag source for the end-to-end tests: one small window whose whole
// area starts a real XDND drag when the test presses and moves the pointer
// over it (xdotool). Offers the file addresses given after --uri as
// text/uri-list and, with --text, a text as text/plain.
//   e2e_drag_source --title <title> [--uri <file address>]... [--text <text>]
// Writes "ready" on standard output once its window is shown, and one line
// "finished <0|1>" whenever a drag ends (1: the target took it).
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Offer {
  std::vector<std::string> uris;
  std::string text;
  bool has_text = false;
};

enum Target : guint { kUris = 1, kText = 2 };

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  Offer offer;
  std::string title = "drag source";
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--title"))
      title = argv[i + 1];
    else if (!std::strcmp(argv[i], "--uri"))
      offer.uris.emplace_back(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--text"))
      offer.text = argv[i + 1], offer.has_text = true;
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), 160, 160);
  GtkWidget* box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(window), box);

  std::vector<GtkTargetEntry> targets;
  if (!offer.uris.empty()) targets.push_back({const_cast<gchar*>("text/uri-list"), 0, kUris});
  if (offer.has_text) targets.push_back({const_cast<gchar*>("text/plain"), 0, kText});
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, targets.data(), static_cast<gint>(targets.size()),
                      static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_MOVE));
  g_signal_connect(box, "drag-data-get",
                   G_CALLBACK(+[](GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint info, guint, gpointer p) {
                     auto* o = static_cast<Offer*>(p);
                     if (info == kUris) {
                       std::vector<gchar*> list;
                       for (auto& u : o->uris) list.push_back(u.data());
                       list.push_back(nullptr);
                       gtk_selection_data_set_uris(data, list.data());
                     } else {
                       gtk_selection_data_set_text(data, o->text.c_str(), -1);
                     }
                   }),
                   &offer);
  g_signal_connect(box, "drag-failed",
                   G_CALLBACK(+[](GtkWidget*, GdkDragContext*, GtkDragResult, gpointer) -> gboolean {
                     std::printf("finished 0\n");
                     std::fflush(stdout);
                     return TRUE;  // no snap-back animation
                   }),
                   nullptr);
  g_signal_connect(box, "drag-end", G_CALLBACK(+[](GtkWidget*, GdkDragContext* c, gpointer) {
                     bool taken = gdk_drag_drop_succeeded(c);
                     if (taken) {
                       std::printf("finished 1\n");
                       std::fflush(stdout);
                     }
                   }),
                   nullptr);
  g_signal_connect(window, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
                     std::printf("ready\n");
                     std::fflush(stdout);
                     return FALSE;
                   }),
                   nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
