#pragma once
#include <nlohmann/json.hpp>

namespace fw {
// std::map-backed: objects built as maps are written with sorted keys.
using Json = nlohmann::json;
// Insertion-ordered, for records whose key order is fixed.
using OrderedJson = nlohmann::ordered_json;
}  // namespace fw
