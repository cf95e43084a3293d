// Loads a web-platform-tests URL table. JavaScript strings may hold lone
// surrogates, which a URL parser sees as U+FFFD (the API takes scalar
// values); the JSON reader refuses them, so they are rewritten first.
#pragma once
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

namespace wpt {

inline bool hex4(const std::string& s, std::size_t i, unsigned& v) {
  if (i + 4 > s.size()) return false;
  v = 0;
  for (std::size_t k = i; k < i + 4; ++k) {
    const char c = s[k];
    unsigned d;
    if (c >= '0' && c <= '9')
      d = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f')
      d = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      d = static_cast<unsigned>(c - 'A' + 10);
    else
      return false;
    v = v * 16 + d;
  }
  return true;
}

inline std::string replace_lone_surrogates(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out.push_back(text[i]);
      continue;
    }
    unsigned v = 0;
    if (text[i + 1] != 'u' || !hex4(text, i + 2, v)) {
      out.append(text, i, 2);  // any other escape, "\\" included
      ++i;
      continue;
    }
    unsigned low = 0;
    const bool high = v >= 0xD800 && v <= 0xDBFF;
    const bool paired = high && i + 12 <= text.size() && text.compare(i + 6, 2, "\\u") == 0 && hex4(text, i + 8, low) &&
                        low >= 0xDC00 && low <= 0xDFFF;
    if (paired) {
      out.append(text, i, 12);
      i += 11;
    } else if (v >= 0xD800 && v <= 0xDFFF) {
      out += "\\uFFFD";
      i += 5;
    } else {
      out.append(text, i, 6);
      i += 5;
    }
  }
  return out;
}

inline nlohmann::json load(const std::string& name) {
  std::ifstream in(std::string(VOREL_WPT_DIR) + "/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return nlohmann::json::parse(replace_lone_surrogates(ss.str()));
}

}  // namespace wpt
