// Reads the body of a call posted to the own-page protocol without a
// blocking read on the main thread: first the header lines, in small
// asynchronous steps, which decide whether the rest is read at all; then the
// rest, by a worker, straight into the buffer that the call's command will
// use. Every hook runs on the main thread.
#pragma once
#include <gio/gio.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "framework/core/call_budget.hpp"
#include "gobject_ref.hpp"

namespace fw::gtk {

enum class CallReadFault { TooLarge, Unreadable };

struct CallRead {
  // How many bytes at the front are the header lines; nothing while more
  // may still come.
  std::function<std::optional<std::size_t>(std::string_view)> head_size;
  // Gets the header lines, or all that came when the body ended before
  // them; true when the rest is to be read.
  std::function<bool(std::string_view head)> judge;
  // The whole body, at most the bound.
  std::function<void(std::string body)> done;
  std::function<void(CallReadFault)> failed;
};

// The size of the header-reading steps.
inline constexpr std::size_t kHeadStep = 4096;

// Starts reading stream. declared is the body's length as the request
// states it (0 when it does not); max the most bytes a body may have. The
// rest of an accepted body is read once budget (when given) holds room for
// it; what it held is given back when the reading ends.
void read_call(GObjectRef<GInputStream> stream, std::size_t declared, std::size_t max, CallRead hooks,
               std::shared_ptr<CallBudget> budget);

}  // namespace fw::gtk
