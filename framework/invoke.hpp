// One page call of a command, as the bridge hands it to a handler.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "framework/json.hpp"
#include "framework/result.hpp"

namespace fw {

class App;
class Window;

// A raw byte body sent instead of a JSON value.
struct Bytes {
  std::vector<std::uint8_t> data;
};
using Payload = std::variant<Json, Bytes>;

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
  Payload args;
  std::shared_ptr<Window> window;  // the calling window
  App* app = nullptr;              // the application handle (outlives every call)
  Reply reply;

  // Takes a page key by the bridge's rules; failures carry the whole
  // "invalid args `{key}` for command `{cmd}`: {reason}" text.
  // Supported types: std::string, double, std::uint64_t, bool, Json.
  template <class T>
  Result<T> arg(std::string_view key) const;
  template <class T>
  Result<std::optional<T>> opt_arg(std::string_view key) const;
  // A required text key read in place, without a copy (large values); the
  // view lives as long as this call's arguments.
  Result<std::string_view> text_view(std::string_view key) const;

  void resolve(const Json& value) { reply.resolve(value); }
  void reject(std::string text) { reply.reject(std::move(text)); }
  // Resolves with the value or rejects with the error text.
  void answer(const Result<Json>& result) {
    if (result) resolve(*result); else reject(result.error());
  }
};

// The JSON reader's texts, exposed for the handlers' own checks and tests.
namespace args {
// "invalid type: {found}, expected {wanted}" / "invalid value: {found}, expected {wanted}"
std::string describe(const Json& value);
Result<std::string> as_string(const Json& v);
Result<double> as_number(const Json& v);
Result<std::uint64_t> as_u64(const Json& v);
Result<bool> as_bool(const Json& v);
std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason);
}  // namespace args

}  // namespace fw
