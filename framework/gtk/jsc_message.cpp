/*
 * Turns JavaScriptCore values into the bridge's JSON and message types. message_from_jsc passes a
 * text to wire::parse_message and reads an object property by property, while its arguments and
 * json_from_jsc go through the recursive convert. Property reads return new references, which
 * ValueRef releases on every way out, early errors included.
 */
#include "framework/gtk/jsc_message.hpp"

#include <glib.h>

#include <cmath>
#include <memory>

namespace fw::gtk {

namespace {

// The outermost value has depth 0, so 256 levels below it are accepted and the next is refused.
// The limit also stops an object that contains itself, which would otherwise recurse without end.
constexpr int kMaxDepth = 256;

// Takes over one reference, so it suits values from the property getters but not a borrowed
// argument. A copy would release the same reference twice.
struct ValueRef {
  JSCValue* value;
  ~ValueRef() { g_object_unref(value); }
};

std::string text_of(JSCValue* v) {
  // The returned text is allocated for the caller, hence g_free after the copy; a null result
  // reads as empty.
  char* s = jsc_value_to_string(v);
  std::string out = s ? s : "";
  g_free(s);
  return out;
}

Result<Json> convert(JSCValue* v, int depth) {
  if (depth > kMaxDepth) return fail("malformed bridge message: nested too deeply");
  // An undefined member is therefore kept as null, where JSON.stringify would leave it out.
  if (jsc_value_is_null(v) || jsc_value_is_undefined(v)) return Json(nullptr);
  if (jsc_value_is_boolean(v)) return Json(static_cast<bool>(jsc_value_to_boolean(v)));
  if (jsc_value_is_number(v)) {
    double d = jsc_value_to_double(v);
    // Integral values read as integers, as a JSON reader would give them.
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) <= 9007199254740992.0) {
      // 3.0 becomes unsigned 3 and -3.0 signed -3. Beyond 2^53, where doubles no longer hold every
      // whole number, the value stays floating point.
      if (d >= 0) return Json(static_cast<std::uint64_t>(d));
      return Json(static_cast<std::int64_t>(d));
    }
    // JSON has no NaN or infinity; null is also what JSON.stringify writes for them.
    if (!std::isfinite(d)) return Json(nullptr);
    return Json(d);
  }
  if (jsc_value_is_string(v)) return Json(text_of(v));
  // Must be tested before the object case, because a JavaScript array is an object as well.
  if (jsc_value_is_array(v)) {
    ValueRef length{jsc_value_object_get_property(v, "length")};
    int n = jsc_value_to_int32(length.value);
    Json out = Json::array();
    for (int i = 0; i < n; ++i) {
      ValueRef item{jsc_value_object_get_property_at_index(v, static_cast<guint>(i))};
      auto j = convert(item.value, depth + 1);
      if (!j) return j;
      out.push_back(std::move(*j));
    }
    return out;
  }
  if (jsc_value_is_object(v)) {
    Json out = Json::object();
    gchar** names = jsc_value_object_enumerate_properties(v);
    // Frees the name list on the early return too. The list may be null for an object without
    // properties, which the loop condition allows for.
    std::unique_ptr<gchar*, void (*)(gchar**)> hold(names, g_strfreev);
    for (gchar** name = names; name && *name; ++name) {
      ValueRef item{jsc_value_object_get_property(v, *name)};
      auto j = convert(item.value, depth + 1);
      if (!j) return j;
      out[*name] = std::move(*j);
    }
    return out;
  }
  return fail("malformed bridge message: a value JSON cannot hold");
}

// A string property, or nullopt when absent or not a string.
std::optional<std::string> string_property(JSCValue* object, const char* name) {
  if (!jsc_value_object_has_property(object, name)) return std::nullopt;
  ValueRef v{jsc_value_object_get_property(object, name)};
  if (!jsc_value_is_string(v.value)) return std::nullopt;
  return text_of(v.value);
}

}  // namespace

Result<Json> json_from_jsc(JSCValue* value) { return convert(value, 0); }

Result<wire::Message> message_from_jsc(JSCValue* value) {
  if (jsc_value_is_string(value)) return wire::parse_message(text_of(value));
  if (!jsc_value_is_object(value) || jsc_value_is_array(value)) return fail("malformed bridge message");
  auto cmd = string_property(value, "cmd");
  auto key = string_property(value, "key");
  // Both must be present as strings, while a missing or non-string href simply becomes empty.
  if (!cmd || !key) return fail("malformed bridge message");
  wire::Message m;
  m.command = std::move(*cmd);
  m.key = std::move(*key);
  m.href = string_property(value, "href").value_or("");
  // "bytes" wins when "args" is present too. If it is there but not a string, the message is
  // refused and "args" is not tried.
  if (jsc_value_object_has_property(value, "bytes")) {
    auto bytes = string_property(value, "bytes");
    if (!bytes) return fail("malformed bridge message");
    auto data = wire::decode_bytes(*bytes);
    if (!data) return fail(data.error());
    m.args = Bytes{std::move(*data)};
  } else if (jsc_value_object_has_property(value, "args")) {
    ValueRef args{jsc_value_object_get_property(value, "args")};
    auto j = convert(args.value, 0);
    if (!j) return fail(j.error());
    m.args = std::move(*j);
  } else {
    // Without arguments the message carries an empty object, not null, so a lookup by name still
    // finds an object.
    m.args = Json::object();
  }
  return m;
}

}  // namespace fw::gtk
