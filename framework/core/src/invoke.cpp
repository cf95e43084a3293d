/*
 * Gives handlers typed access to a call's arguments and carries the answer back. arg, opt_arg and
 * text_view find their value through lookup, which first folds separately sent bytes into the
 * arguments; the checks in args then test the type and word the error. A failure becomes a text
 * that names the key and the command. Reply passes the outcome to its sink.
 */
#include "framework/invoke.hpp"

#include <cmath>

#include "text/base64.hpp"

namespace fw {

void Reply::resolve(const Json& value) {
  // Moving the sink out first leaves this Reply empty, so a second resolve or reject on it does
  // nothing.
  if (auto sink = std::move(sink_)) {
    // Texts that are not UTF-8 must not abort the answer: they are replaced.
    sink->settle(true, value.dump(-1, ' ', false, Json::error_handler_t::replace));
  }
}

void Reply::reject(std::string text) {
  if (auto sink = std::move(sink_)) sink->settle(false, std::move(text));
}

namespace args {

namespace {
std::string number_text(const Json& v) {
  std::string s = v.dump();
  if (v.is_number_float() && s.find_first_of(".eE") == std::string::npos) s += ".0";
  return s;
}
}  // namespace

std::string describe(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + v.dump() + "`";
    case Json::value_t::number_float: return "floating point `" + number_text(v) + "`";
    case Json::value_t::string: return "string " + v.dump(-1, ' ', false, Json::error_handler_t::replace);
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "unknown value";
  }
}

namespace {
std::unexpected<std::string> invalid_type(const Json& v, std::string_view wanted) {
  return base::fail("invalid type: " + describe(v) + ", expected " + std::string(wanted));
}
}  // namespace

base::Result<std::string> as_string(const Json& v) {
  if (!v.is_string()) return invalid_type(v, "a string");
  return v.get<std::string>();
}

// Integers pass too and become doubles; above 2^53 they may be rounded.
base::Result<double> as_number(const Json& v) {
  if (!v.is_number()) return invalid_type(v, "f64");
  return v.get<double>();
}

base::Result<std::uint64_t> as_u64(const Json& v) {
  // Json counts an unsigned value as an integer as well, so this test comes first: a value above
  // the signed range would turn negative below.
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  if (v.is_number_integer()) {
    // A plain 5 from read_json arrives here, because that reader stores it as signed. A -1 is
    // refused as an invalid value, while 5.0 is a float and fails below as an invalid type.
    if (v.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(v.get<std::int64_t>());
    return base::fail("invalid value: " + describe(v) + ", expected u64");
  }
  return invalid_type(v, "u64");
}

base::Result<bool> as_bool(const Json& v) {
  if (!v.is_boolean()) return invalid_type(v, "a boolean");
  return v.get<bool>();
}

std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

}  // namespace args

namespace {

// A type without a branch of its own falls to the last one, which returns the whole value; Json
// relies on that.
template <class T>
base::Result<T> convert(const Json& v) {
  if constexpr (std::is_same_v<T, std::string>)
    return args::as_string(v);
  else if constexpr (std::is_same_v<T, double>)
    return args::as_number(v);
  else if constexpr (std::is_same_v<T, std::uint64_t>)
    return args::as_u64(v);
  else if constexpr (std::is_same_v<T, bool>)
    return args::as_bool(v);
  else
    return v;
}

// The value under key: nullptr when absent; an error for a bytes payload.
base::Result<const Json*> lookup(const Invoke& call, std::string_view key) {
  // Must run before args is read, since it puts sent bytes under their key. It changes args at
  // most once, so pointers from earlier lookups stay good.
  call.payload();
  if (std::holds_alternative<Bytes>(call.args)) {
    return base::fail(args::invalid_args(key, call.command,
                                         "command " + call.command + " expected a value for key " + std::string(key) +
                                             " but the IPC call used a bytes payload"));
  }
  const Json& obj = std::get<Json>(call.args);
  // Arguments that are not an object count as lacking the key.
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  if (it == obj.end()) return nullptr;
  return &*it;
}

}  // namespace

// Gives the bytes without base64, so ask before payload, arg, opt_arg or text_view: those drop
// sent, after which this returns nullopt and earlier views are no longer valid.
std::optional<std::string_view> Invoke::sent_bytes(std::string_view key) const {
  if (!sent || sent->key != key) return std::nullopt;
  return sent->bytes();
}

// Writes to args and sent although it is const, so two threads must not read one Invoke at the
// same time. A member already under the key stays, and the sent bytes are then dropped.
const Payload& Invoke::payload() const {
  if (sent) {
    if (Json* obj = std::get_if<Json>(&args); obj && obj->is_object() && !obj->contains(sent->key)) {
      (*obj)[sent->key] = text::encode_base64(sent->bytes());
    }
    sent.reset();
  }
  return args;
}

template <class T>
base::Result<T> Invoke::arg(std::string_view key) const {
  auto found = lookup(*this, key);
  if (!found) return base::fail(found.error());
  // Only an absent key is missing. A null goes on to convert, where arg<std::string> fails with
  // "invalid type: null, expected a string".
  if (*found == nullptr) {
    return base::fail(
        args::invalid_args(key, command, "command " + command + " missing required key " + std::string(key)));
  }
  auto value = convert<T>(**found);
  if (!value) return base::fail(args::invalid_args(key, command, value.error()));
  return value;
}

template <class T>
base::Result<std::optional<T>> Invoke::opt_arg(std::string_view key) const {
  auto found = lookup(*this, key);
  if (!found) return base::fail(found.error());
  // Null counts as absent, for Json too; a value of the wrong type is still an error.
  if (*found == nullptr || (*found)->is_null()) return std::optional<T>{};
  auto value = convert<T>(**found);
  if (!value) return base::fail(args::invalid_args(key, command, value.error()));
  return std::optional<T>(std::move(*value));
}

base::Result<std::string_view> Invoke::text_view(std::string_view key) const {
  auto found = lookup(*this, key);
  if (!found) return base::fail(found.error());
  if (*found == nullptr) {
    return base::fail(
        args::invalid_args(key, command, "command " + command + " missing required key " + std::string(key)));
  }
  if (!(*found)->is_string()) {
    auto refused = args::as_string(**found);
    return base::fail(args::invalid_args(key, command, refused.error()));
  }
  // The view points into args without a copy, so it must not outlive the call or a change to its
  // arguments.
  return std::string_view((*found)->get_ref<const std::string&>());
}

// The template bodies are in this source, so others can use only the types listed here. A new type
// needs its lines here and a branch in convert.
template base::Result<std::string> Invoke::arg<std::string>(std::string_view) const;
template base::Result<double> Invoke::arg<double>(std::string_view) const;
template base::Result<std::uint64_t> Invoke::arg<std::uint64_t>(std::string_view) const;
template base::Result<bool> Invoke::arg<bool>(std::string_view) const;
template base::Result<Json> Invoke::arg<Json>(std::string_view) const;
template base::Result<std::optional<std::string>> Invoke::opt_arg<std::string>(std::string_view) const;
template base::Result<std::optional<double>> Invoke::opt_arg<double>(std::string_view) const;
template base::Result<std::optional<std::uint64_t>> Invoke::opt_arg<std::uint64_t>(std::string_view) const;
template base::Result<std::optional<bool>> Invoke::opt_arg<bool>(std::string_view) const;
template base::Result<std::optional<Json>> Invoke::opt_arg<Json>(std::string_view) const;

}  // namespace fw
