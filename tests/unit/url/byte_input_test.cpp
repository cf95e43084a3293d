// The parser walks UTF-8 bytes and takes runs of them at once; these inputs
// sit where that could go wrong and the text tables cannot reach (malformed
// bytes beside removed tabs and newlines, an "@" after the authority).
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "url/url.hpp"

namespace {

struct ByteCase {
  const char* input;
  std::optional<std::string> href;  // nullopt: failure
};

const ByteCase kByteCases[] = {
    // A removed newline must not join the bytes around it into "é".
    {"https://h/\xC3\n\xA9", "https://h/%EF%BF%BD%EF%BF%BD"},
    {"https://h/\xC3\xA9", "https://h/%C3%A9"},
    {" https://h/\xC3 ", "https://h/%EF%BF%BD"},
    {"https://h/?\xE2\x82", "https://h/?%EF%BF%BD"},
    {"https://h/#\xF0\x9F\x98\x80\t!", "https://h/#%F0%9F%98%80!"},
    {"https://\tex\nample.COM/", "https://example.com/"},
    // "@" only counts before the authority's end.
    {"https://a/b@c", "https://a/b@c"},
    {"https://a?b@c", "https://a/?b@c"},
    {"https://u:p@h/", "https://u:p@h/"},
    {"https://u@v@h/", "https://u%40v@h/"},
    {"https://@/", std::nullopt},
    {"https://[::1]:8080/x", "https://[::1]:8080/x"},
    {"https://[::1:8080/", std::nullopt},
    {"https://h:443/a/./b/../c", "https://h/a/c"},
    {"https://h/a/%2E%2e/b", "https://h/b"},
    {"https://a.b.c.1./", std::nullopt},
    {"http://h/?a#b#c", "http://h/?a#b#c"},
    {"http://h/?'\"", "http://h/?%27%22"},
    {"sc://h/?'\"", "sc://h/?'%22"},
    {"data:text/plain, x ?y", "data:text/plain, x%20?y"},
    {"https:\\\\h\\a\\b", "https://h/a/b"},
};

TEST(ParserBytes, Table) {
  for (const auto& c : kByteCases) {
    const auto u = url::parse(c.input);
    const std::optional<std::string> href = u ? std::optional<std::string>(u->href()) : std::nullopt;
    EXPECT_EQ(href, c.href) << "input \"" << c.input << "\"";
  }
}

}  // namespace
