/*
 * Parses JSON text with simdjson and copies the tree into Json values. Both public readers see to
 * the padding that simdjson needs behind the text, then share parse_padded, which parses and hands
 * the root to the recursive convert. Strings and keys are copied on the way, so a result points
 * neither into the text nor into the parser. Failures come back as error texts.
 */
#include "framework/core/json_reader.hpp"

// GCC 12 misreads simdjson's inline iterators as dangling pointers.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#include <simdjson.h>

namespace fw {

namespace {

// The root has depth 0, so a value at depth 256 still passes and one at 257 fails. The limit
// bounds the recursion of convert.
constexpr int kMaxDepth = 256;

Result<Json> convert(simdjson::dom::element e, int depth) {
  using simdjson::dom::element_type;
  if (depth > kMaxDepth) return fail("nested too deeply");
  switch (e.type()) {
    case element_type::ARRAY: {
      simdjson::dom::array array;
      if (e.get_array().get(array)) return fail("bad array");
      Json out = Json::array();
      for (simdjson::dom::element item : array) {
        auto j = convert(item, depth + 1);
        if (!j) return j;
        out.push_back(std::move(*j));
      }
      return out;
    }
    case element_type::OBJECT: {
      simdjson::dom::object object;
      if (e.get_object().get(object)) return fail("bad object");
      Json out = Json::object();
      for (auto field : object) {
        auto j = convert(field.value, depth + 1);
        if (!j) return j;
        // A repeated key keeps its last value, as the general reader does.
        out[std::string(field.key)] = std::move(*j);
      }
      return out;
    }
    case element_type::INT64: {
      std::int64_t v = 0;
      if (e.get_int64().get(v)) return fail("bad number");
      return Json(v);
    }
    // simdjson uses this type only for integers above the signed 64-bit range: 9223372036854775808
    // comes here, 5 comes as INT64.
    case element_type::UINT64: {
      std::uint64_t v = 0;
      if (e.get_uint64().get(v)) return fail("bad number");
      return Json(v);
    }
    case element_type::DOUBLE: {
      double v = 0;
      if (e.get_double().get(v)) return fail("bad number");
      return Json(v);
    }
    case element_type::STRING: {
      std::string_view v;
      if (e.get_string().get(v)) return fail("bad string");
      return Json(std::string(v));
    }
    case element_type::BOOL: {
      bool v = false;
      if (e.get_bool().get(v)) return fail("bad boolean");
      return Json(v);
    }
    case element_type::NULL_VALUE: return Json(nullptr);
  }
  return fail("unknown value");
}

}  // namespace

namespace {
Result<Json> parse_padded(const char* data, std::size_t size) {
  // One parser per thread keeps its buffers between calls.
  thread_local simdjson::dom::parser parser;
  simdjson::dom::element root;
  // The false keeps simdjson from copying the text to pad it, so the caller must own
  // SIMDJSON_PADDING bytes past size. root points into this thread's parser and holds only until
  // its next parse, so it is converted before returning.
  if (auto error = parser.parse(data, size, false).get(root)) return fail(simdjson::error_message(error));
  return convert(root, 0);
}
}  // namespace

Result<Json> read_json(std::string_view text) {
  simdjson::padded_string padded(text);
  return parse_padded(padded.data(), padded.size());
}

Result<Json> read_json_in_place(std::string& text) {
  text.reserve(text.size() + simdjson::SIMDJSON_PADDING);
  return parse_padded(text.data(), text.size());
}

}  // namespace fw

#pragma GCC diagnostic pop
