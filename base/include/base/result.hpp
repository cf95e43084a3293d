// Failures are values: a call gives its value or one error text.
#pragma once
#include <expected>
#include <string>

namespace base {

template <class T>
using Result = std::expected<T, std::string>;

inline std::unexpected<std::string> fail(std::string text) { return std::unexpected<std::string>(std::move(text)); }

}  // namespace base
