// Windows by label. A Window is a thread-safe handle: every operation may be
// called from any thread. On the main thread it runs at once; elsewhere it is
// handed to the main thread through the event loop and not waited for. An
// operation fails only when it cannot be handed over (the loop has ended or
// the window is gone), with the framework's error text.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "base/result.hpp"

typedef struct _WebKitWebView WebKitWebView;

namespace fw {

class App;

// An address inside the application's own page protocol, such as "index.html".
struct AppPage {
  std::string path;
};
using WindowAddress = std::variant<std::string /* web address */, AppPage>;

struct WindowConfig {
  std::string label;
  WindowAddress address = AppPage{"index.html"};
  std::string title;
  double width = 800, height = 600;                   // inner size, logical pixels
  std::optional<std::pair<double, double>> min_size;  // inner size
  bool maximized = false;
  bool visible = true;
  bool focused = true;
  bool decorations = true;
  bool resizable = true;
  std::string init_script;  // top frame only, at document start, after the bridge's global script
  bool drag_drop = true;    // the framework's native file drop handling
};

enum class WindowEvent { Focused, Unfocused, Destroyed };

class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;

  virtual base::Result<void> show() = 0;
  virtual base::Result<void> hide() = 0;
  virtual base::Result<void> focus() = 0;
  virtual base::Result<void> set_size(double width, double height) = 0;  // inner size, logical pixels
  virtual base::Result<void> center() = 0;
  virtual base::Result<void> close() = 0;
  virtual base::Result<void> maximize() = 0;
  virtual base::Result<void> unmaximize() = 0;
  virtual base::Result<void> set_fullscreen(bool on) = 0;
  virtual base::Result<void> set_decorations(bool on) = 0;

  // The top page's current address. Off the main thread this waits for the
  // main thread's answer.
  virtual base::Result<std::string> url() const = 0;
  virtual base::Result<void> load_url(const std::string& address) = 0;
  // Clears every kind of website data of any age; not awaited.
  virtual base::Result<void> clear_browsing_data() = 0;
  // Runs fn with the webview on the main thread (at once when called there).
  virtual base::Result<void> with_webview(std::function<void(WebKitWebView*)> fn) = 0;
  // Handlers run on the main thread; the registration takes effect when the
  // event loop processes it.
  virtual base::Result<void> on_event(std::function<void(WindowEvent)> handler) = 0;
};

}  // namespace fw
