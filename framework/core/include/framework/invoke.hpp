// One page call of a command, as the bridge hands it to a handler.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "framework/json.hpp"

namespace fw {

class App;
class Window;

// A raw byte body sent instead of a JSON value.
struct Bytes {
  std::vector<std::uint8_t> data;
};
using Payload = std::variant<Json, Bytes>;

// A large base64 text that the page's script sent as the bytes it stands
// for, to spare encoding, carrying and decoding it: the arguments' member
// `key` is the bytes' standard base64 text.
struct SentBytes {
  std::string key;
  std::string message;  // the message that holds the bytes
  std::size_t offset = 0;
  std::string_view bytes() const { return std::string_view(message).substr(offset); }
};

// Settles one page promise exactly once; safe to call from any thread (the
// answer is handed to the main thread). Later calls are ignored.
class Reply {
 public:
  struct Sink {
    virtual ~Sink() = default;
    virtual void settle(bool ok, std::string text) = 0;  // ok: JSON text; else error text
  };
  Reply() = default;
  explicit Reply(std::shared_ptr<Sink> sink) : sink_(std::move(sink)) {}
  void resolve(const Json& value);
  void reject(std::string text);
  bool settled() const { return sink_ == nullptr; }

 private:
  std::shared_ptr<Sink> sink_;
};

struct Invoke {
  std::string command;
  // Mutable only so that reading a member as text can write sent bytes
  // into it (see payload()).
  mutable Payload args;
  std::shared_ptr<Window> window;  // the calling window
  App* app = nullptr;              // the application handle (outlives every call)
  Reply reply;
  mutable std::optional<SentBytes> sent;

  // The bytes that key's base64 text stands for, when the page's script sent
  // them as bytes; otherwise nothing, and the key reads as text.
  std::optional<std::string_view> sent_bytes(std::string_view key) const;
  // The arguments, with sent bytes written as their base64 text.
  const Payload& payload() const;

  // Takes a page key by the bridge's rules; failures carry the whole
  // "invalid args `{key}` for command `{cmd}`: {reason}" text.
  // Supported types: std::string, double, std::uint64_t, bool, Json.
  template <class T>
  base::Result<T> arg(std::string_view key) const;
  template <class T>
  base::Result<std::optional<T>> opt_arg(std::string_view key) const;
  // A required text key read in place, without a copy (large values); the
  // view lives as long as this call's arguments.
  base::Result<std::string_view> text_view(std::string_view key) const;

  // Takes several keys at once, in order, and stops at the first that fails
  // with that key's text. Each type names how its key is taken:
  // std::optional<T> by opt_arg<T>, std::string_view by text_view, any
  // other T by arg<T>.
  //   auto args = call.take<std::string, std::optional<double>>("text", "rate");
  //   if (!args) return call.reject(args.error());
  //   auto& [text, rate] = *args;
  template <class... Ts, class... Keys>
  base::Result<std::tuple<Ts...>> take(const Keys&... keys) const;

  void resolve(const Json& value) { reply.resolve(value); }
  void reject(std::string text) { reply.reject(std::move(text)); }
  // Resolves with the value or rejects with the error text.
  void answer(const base::Result<Json>& result) {
    if (result)
      resolve(*result);
    else
      reject(result.error());
  }
  // Resolves with null or rejects with the error text.
  void answer(const base::Result<void>& result) {
    if (result)
      resolve(nullptr);
    else
      reject(result.error());
  }

 private:
  template <class T>
  base::Result<T> take_one(std::string_view key) const;
};

namespace detail {
template <class T>
struct OptionalOf {};
template <class T>
struct OptionalOf<std::optional<T>> {
  using type = T;
};
}  // namespace detail

template <class T>
base::Result<T> Invoke::take_one(std::string_view key) const {
  if constexpr (requires { typename detail::OptionalOf<T>::type; }) {
    return opt_arg<typename detail::OptionalOf<T>::type>(key);
  } else if constexpr (std::is_same_v<T, std::string_view>) {
    return text_view(key);
  } else {
    return arg<T>(key);
  }
}

template <class... Ts, class... Keys>
base::Result<std::tuple<Ts...>> Invoke::take(const Keys&... keys) const {
  static_assert(sizeof...(Ts) == sizeof...(Keys), "one type for each key");
  static_assert((std::is_convertible_v<Keys, std::string_view> && ...), "keys are texts");
  std::optional<std::string> failed;
  auto one = [&]<class T>(std::string_view key) -> T {
    if (failed) return T{};
    auto value = take_one<T>(key);
    if (!value) {
      failed = std::move(value.error());
      return T{};
    }
    return std::move(*value);
  };
  // A braced list runs its parts left to right, so the keys are taken in order.
  std::tuple<Ts...> values{one.template operator()<Ts>(std::string_view(keys))...};
  if (failed) return base::fail(std::move(*failed));
  return values;
}

// The JSON reader's texts, exposed for the handlers' own checks and tests.
namespace args {
// "invalid type: {found}, expected {wanted}" / "invalid value: {found}, expected {wanted}"
std::string describe(const Json& value);
base::Result<std::string> as_string(const Json& v);
base::Result<double> as_number(const Json& v);
base::Result<std::uint64_t> as_u64(const Json& v);
base::Result<bool> as_bool(const Json& v);
std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason);
}  // namespace args

}  // namespace fw
