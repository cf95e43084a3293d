#include "framework/core/json_reader.hpp"

#include <cmath>
#include <optional>

// GCC 12 misreads simdjson's inline iterators as dangling pointers.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#include <simdjson.h>

namespace fw {

namespace {

// A whole number written as floating point means the integer JSON.stringify
// would write for it, so both spellings take the same keys.
Json number_of(double v) {
  if (std::isfinite(v) && v == std::floor(v)) {
    if (v >= 0 && v < 18446744073709551616.0) return Json(static_cast<std::uint64_t>(v));
    if (v < 0 && v >= -9223372036854775808.0) return Json(static_cast<std::int64_t>(v));
  }
  return Json(v);
}

base::Result<Json> convert(simdjson::dom::element e, int depth) {
  using simdjson::dom::element_type;
  if (depth > kMaxJsonDepth) return base::fail(kTooDeep);
  switch (e.type()) {
    case element_type::ARRAY: {
      simdjson::dom::array array;
      if (e.get_array().get(array)) return base::fail("bad array");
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
      if (e.get_object().get(object)) return base::fail("bad object");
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
      if (e.get_int64().get(v)) return base::fail("bad number");
      return Json(v);
    }
    case element_type::UINT64: {
      std::uint64_t v = 0;
      if (e.get_uint64().get(v)) return base::fail("bad number");
      return Json(v);
    }
    case element_type::DOUBLE: {
      double v = 0;
      if (e.get_double().get(v)) return base::fail("bad number");
      return number_of(v);
    }
    case element_type::STRING: {
      std::string_view v;
      if (e.get_string().get(v)) return base::fail("bad string");
      return Json(std::string(v));
    }
    case element_type::BOOL: {
      bool v = false;
      if (e.get_bool().get(v)) return base::fail("bad boolean");
      return Json(v);
    }
    case element_type::NULL_VALUE: return Json(nullptr);
  }
  return base::fail("unknown value");
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of a "\uXXXX" escape at text[at], or -1.
int escape_at(std::string_view text, std::size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
  int v = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    int h = hex_value(text[i]);
    if (h < 0) return -1;
    v = v * 16 + h;
  }
  return v;
}

// Rewrites escapes of unpaired surrogates as "\ufffd" (the same length).
// Backslashes occur only inside strings, where each starts one escape.
bool mend_lone_surrogates(std::string& text) {
  bool changed = false;
  for (std::size_t at = text.find('\\'); at != std::string::npos; at = text.find('\\', at)) {
    int unit = escape_at(text, at);
    if (unit < 0) {
      at += 2;  // any other escape, "\\" included
      continue;
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      int next = escape_at(text, at + 6);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        at += 12;
        continue;
      }
    } else if (unit < 0xDC00 || unit > 0xDFFF) {
      at += 6;
      continue;
    }
    text.replace(at, 6, "\\ufffd");
    changed = true;
    at += 6;
  }
  return changed;
}

// The general reader's value with the fast reader's meaning of numbers.
void normalise_numbers(Json& value) {
  if (value.is_number_float()) {
    value = number_of(value.get<double>());
  } else if (value.is_structured()) {
    for (auto& item : value) normalise_numbers(item);
  }
}

// What the fast reader refuses but JSON.stringify writes: integers beyond
// 64 bits and lone surrogate escapes. Rare, so a copy and the general reader.
base::Result<Json> read_slowly(std::string_view original) {
  std::string text(original);
  mend_lone_surrogates(text);
  if (too_deep_member(text)) return base::fail(kTooDeep);
  Json value = Json::parse(text, nullptr, false);
  if (value.is_discarded()) return base::fail("not JSON");
  normalise_numbers(value);
  return value;
}

base::Result<Json> parse_padded(const char* data, std::size_t size) {
  // One parser per thread keeps its buffers between calls.
  thread_local simdjson::dom::parser parser;
  simdjson::dom::element root;
  auto error = parser.parse(data, size, false).get(root);
  if (error == simdjson::NUMBER_ERROR || error == simdjson::STRING_ERROR) {
    return read_slowly(std::string_view(data, size));
  }
  if (error == simdjson::DEPTH_ERROR) return base::fail(kTooDeep);
  if (error) return base::fail(simdjson::error_message(error));
  return convert(root, 0);
}

}  // namespace

base::Result<Json> read_json(std::string_view text) {
  simdjson::padded_string padded(text);
  return parse_padded(padded.data(), padded.size());
}

base::Result<Json> read_json_in_place(std::string& text, std::size_t offset) {
  if (offset > text.size()) return base::fail("not JSON");
  text.reserve(text.size() + simdjson::SIMDJSON_PADDING);
  return parse_padded(text.data() + offset, text.size() - offset);
}

std::optional<std::string> too_deep_member(std::string_view text, int limit) {
  int depth = 0;
  std::size_t member_start = std::string_view::npos, member_end = 0;
  bool top_object = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') {
      std::size_t start = i;
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\\') ++i;
      }
      // A string at depth 1 of an object that a colon follows names a member.
      if (depth == 1 && top_object) {
        std::size_t j = i + 1;
        while (j < text.size() && (text[j] == ' ' || text[j] == '\t' || text[j] == '\n' || text[j] == '\r')) ++j;
        if (j < text.size() && text[j] == ':') {
          member_start = start;
          member_end = i + 1;
        }
      }
    } else if (c == '[' || c == '{') {
      if (depth == 0) top_object = c == '{';
      if (++depth > limit) {
        if (!top_object || member_start == std::string_view::npos) return std::string();
        Json name = Json::parse(text.substr(member_start, member_end - member_start), nullptr, false);
        return name.is_string() ? name.get<std::string>() : std::string();
      }
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return std::nullopt;
}

}  // namespace fw

#pragma GCC diagnostic pop
