// The bridge's two transports between a window's world script and the gate:
// the script message handler (small calls) and POSTs to the own-page
// protocol's call path (large ones), with the answers going back the way
// each call came.
#pragma once
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "framework/core/bridge_gate.hpp"
#include "framework/core/call_budget.hpp"
#include "framework/core/refusal_log.hpp"
#include "main_thread.hpp"
#include "web_window.hpp"

namespace fw::gtk {

class BridgeTransport {
 public:
  using FindWindow = std::function<std::shared_ptr<WebWindow>(WebKitWebView*)>;

  // The most bytes of call bodies that one window may have in reading at
  // once: two calls at the bound. Further calls wait for room.
  static constexpr std::size_t kWindowBudget = 128u * 1024 * 1024;

  BridgeTransport(MainThread& main, BridgeGate& gate, RefusalLog& refusals, FindWindow find_window);

  // A message through the window's script message handler (main thread).
  void receive(WebWindow& window, WebKitScriptMessageReply* reply, JSCValue* value);
  // A request to the call path of the own-page scheme: true when it was a
  // call (and is answered or refused), false when it is to be served as a page.
  bool receive_fetch(WebKitURISchemeRequest* request);

 private:
  std::shared_ptr<CallBudget> budget(const std::string& label);

  MainThread& main_;
  BridgeGate& gate_;
  RefusalLog& refusals_;
  FindWindow find_window_;
  // By window label; a window's entry goes when nothing of it is read.
  std::map<std::string, std::shared_ptr<CallBudget>> budgets_;
};

}  // namespace fw::gtk
