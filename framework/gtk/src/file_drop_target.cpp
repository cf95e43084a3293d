/*
 * Takes file drags on a webview away from the page and reports them as framework events. The GTK
 * drag signals drive one DropState: motion reports enter or over, a drop asks for the URI list,
 * and the arrival of that list ends the drag and reports the paths. A leave is reported from an
 * idle callback, so that a drop right behind it can silence it. Drags without a URI list pass
 * through untouched.
 */
#include "file_drop_target.hpp"

#include <utility>
#include <vector>

#include "framework/core/file_drop.hpp"
#include "framework/names.hpp"

namespace fw::gtk {

namespace {

struct DropState {
  DropEmit emit;
  bool inside = false;    // a drag of files is over the webview
  bool dropping = false;  // its data was asked for by a drop
  double x = 0, y = 0;
  // Idle source that will report the leave, or zero when none is pending.
  guint leave_source = 0;
};

GdkAtom uri_list() { return gdk_atom_intern_static_string("text/uri-list"); }

bool carries_files(GdkDragContext* context) {
  for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next) {
    if (GDK_POINTER_TO_ATOM(t->data) == uri_list()) return true;
  }
  return false;
}

// Copy wins whenever it is offered, even if the source suggests a move: an offer of copy and move
// gives copy, an offer of move alone falls back to the suggestion.
GdkDragAction action_for(GdkDragContext* context) {
  GdkDragAction offered = gdk_drag_context_get_actions(context);
  if (offered & GDK_ACTION_COPY) return GDK_ACTION_COPY;
  return gdk_drag_context_get_suggested_action(context);
}

void cancel_leave(DropState& s) {
  // The id is zeroed with the removal, so a second call does nothing instead of removing a source
  // GLib no longer knows.
  if (s.leave_source) g_source_remove(std::exchange(s.leave_source, 0));
}

gboolean on_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  auto& s = *static_cast<DropState*>(data);
  if (!carries_files(context)) return FALSE;
  cancel_leave(s);
  // The first motion of a drag reports an enter, later ones an over. A motion that arrives before
  // the idle leave has run cancels it and goes on as an over.
  bool entering = !s.inside;
  s.inside = true;
  s.x = x;
  s.y = y;
  gdk_drag_status(context, action_for(context), time);
  s.emit(entering ? names::kDragEnter : names::kDragOver, file_drop::position_payload(x, y));
  g_signal_stop_emission_by_name(widget, "drag-motion");
  return TRUE;
}

// The toolkit sends a leave right before every drop too: the leave is told
// only when no drop follows it.
void on_leave(GtkWidget* widget, GdkDragContext*, guint, gpointer data) {
  auto& s = *static_cast<DropState*>(data);
  if (!s.inside) return;
  g_signal_stop_emission_by_name(widget, "drag-leave");
  cancel_leave(s);
  s.leave_source = g_idle_add(
      +[](gpointer data) -> gboolean {
        auto& s = *static_cast<DropState*>(data);
        // Returning G_SOURCE_REMOVE ends this source, so its id must be forgotten before
        // cancel_leave can see it.
        s.leave_source = 0;
        if (s.dropping) return G_SOURCE_REMOVE;
        s.inside = false;
        s.emit(names::kDragLeave, "null");
        return G_SOURCE_REMOVE;
      },
      data);
}

gboolean on_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  auto& s = *static_cast<DropState*>(data);
  if (!carries_files(context)) return FALSE;
  s.inside = true;
  // Set before the data is requested: on_data ignores data without this flag, and the pending idle
  // leave stays silent because of it.
  s.dropping = true;
  s.x = x;
  s.y = y;
  gtk_drag_get_data(widget, context, uri_list(), time);
  g_signal_stop_emission_by_name(widget, "drag-drop");
  return TRUE;
}

void on_data(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* selection, guint, guint time,
             gpointer data) {
  auto& s = *static_cast<DropState*>(data);
  if (!s.dropping) return;  // asked for by WebKit
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  std::vector<std::string> uris;
  if (gchar** list = gtk_selection_data_get_uris(selection)) {
    for (gchar** u = list; *u; ++u) uris.emplace_back(*u);
    g_strfreev(list);
  }
  s.dropping = false;
  s.inside = false;
  cancel_leave(s);
  // The FALSE tells the drag source not to delete its data, so the dropped files stay where they
  // are.
  gtk_drag_finish(context, TRUE, FALSE, time);
  s.emit(names::kDragDrop, file_drop::drop_payload(file_drop::local_paths(uris), s.x, s.y));
}

}  // namespace

void take_file_drops(WebKitWebView* webview, DropEmit emit) {
  auto* state = new DropState{std::move(emit)};
  // The webview owns the state and frees it with itself. A leave still queued at that point would
  // run on freed memory, so it is cancelled first.
  g_object_set_data_full(
      G_OBJECT(webview), names::kFileDropData, state, +[](gpointer data) {
        auto* s = static_cast<DropState*>(data);
        cancel_leave(*s);
        delete s;
      });
  g_signal_connect(webview, "drag-motion", G_CALLBACK(on_motion), state);
  g_signal_connect(webview, "drag-leave", G_CALLBACK(on_leave), state);
  g_signal_connect(webview, "drag-drop", G_CALLBACK(on_drop), state);
  g_signal_connect(webview, "drag-data-received", G_CALLBACK(on_data), state);
}

}  // namespace fw::gtk
