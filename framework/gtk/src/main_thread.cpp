/*
 * Queues functions as GLib sources on the default main context, or runs them inline when already
 * on the main thread.
 */
#include "main_thread.hpp"

#include <glib.h>

#include "framework/app.hpp"

namespace fw::gtk {

base::Result<void> MainThread::post(std::function<void()> fn) {
  if (ended()) return base::fail(kLoopEnded);
  // The source owns this copy. Its destroy notify frees it, also when the source is removed
  // without having run.
  auto* job = new std::function<void()>(std::move(fn));
  // Always queued (never run inline), so requests keep their order.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      job, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  return {};
}

base::Result<void> MainThread::run(std::function<void()> fn) {
  if (here()) {
    fn();
    return {};
  }
  return post(std::move(fn));
}

}  // namespace fw::gtk
