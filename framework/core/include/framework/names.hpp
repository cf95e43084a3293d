// The names the framework fixes. Pages and the shell's scripts rely on them,
// so each keeps its value; this header is their one home. The framework's
// two page scripts carry placeholders instead, filled in from kScriptNames
// when a window is made (tests/js reads the same table from this file).
#pragma once

namespace fw::names {

// The own-page protocol, "<scheme>://<host>/<path>", and the path that takes
// calls.
inline constexpr char kScheme[] = "vorel";
inline constexpr char kSchemeHost[] = "localhost";
inline constexpr char kInvokePath[] = "__invoke";

// The script world of the framework's bridge script, and the message handler
// registered in it.
inline constexpr char kBridgeWorld[] = "vorel-bridge";
inline constexpr char kMessageHandler[] = "vorel";

// Page globals: the page API (when exposed) and the framework's internals;
// and, in the bridge's world only, the function events are delivered to.
inline constexpr char kApiGlobal[] = "__VOREL__";
inline constexpr char kInternalsGlobal[] = "__VOREL_INTERNALS__";
inline constexpr char kEventGlobal[] = "__vorelEvent";

// The DOM events between the page API and the bridge's world.
inline constexpr char kCallEvent[] = "vorel-bridge:call";
inline constexpr char kReplyEvent[] = "vorel-bridge:reply";
inline constexpr char kReadyEvent[] = "vorel-bridge:ready";
inline constexpr char kHelloEvent[] = "vorel-bridge:hello";
inline constexpr char kDeliveryEvent[] = "vorel-bridge:event";

// The events that tell a window's pages about a drag of files.
inline constexpr char kDragEnter[] = "vorel://drag-enter";
inline constexpr char kDragOver[] = "vorel://drag-over";
inline constexpr char kDragDrop[] = "vorel://drag-drop";
inline constexpr char kDragLeave[] = "vorel://drag-leave";

// The Content-Type parameter that marks a call posted to the own-page
// protocol: "text/plain;vorel-call=<key>".
inline constexpr char kCallParameter[] = "vorel-call=";

// The start of the line printed when the program cannot start.
inline constexpr char kStartupError[] = "error while running vorel desktop shell";

// The key under which a webview holds its file drop state.
inline constexpr char kFileDropData[] = "vorel-file-drop";

// The placeholders of the page scripts and the names they stand for.
struct ScriptName {
  const char* placeholder;
  const char* value;
};
inline constexpr ScriptName kScriptNames[] = {
    {"@MESSAGE_HANDLER@", kMessageHandler}, {"@API_GLOBAL@", kApiGlobal},   {"@INTERNALS_GLOBAL@", kInternalsGlobal},
    {"@EVENT_GLOBAL@", kEventGlobal},       {"@CALL_EVENT@", kCallEvent},   {"@REPLY_EVENT@", kReplyEvent},
    {"@READY_EVENT@", kReadyEvent},         {"@HELLO_EVENT@", kHelloEvent}, {"@DELIVERY_EVENT@", kDeliveryEvent},
};

}  // namespace fw::names
