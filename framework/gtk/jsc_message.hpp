// Reads a bridge message that the page script posted as a plain object,
// without a round trip through JSON text (which costs most of a large call).
#pragma once
#include <jsc/jsc.h>

#include "framework/core/bridge_message.hpp"

namespace fw::gtk {

// The object's value as JSON; fails on nesting deeper than the bridge takes.
Result<Json> json_from_jsc(JSCValue* value);

// {cmd, key, href, args | bytes} as an object; a text message goes through
// wire::parse_message.
Result<wire::Message> message_from_jsc(JSCValue* value);

}  // namespace fw::gtk
