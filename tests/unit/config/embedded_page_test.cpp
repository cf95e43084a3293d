/*
 * Follows the start page from its Brotli bytes to the answer of an address lookup: first the
 * decompressed text is compared with the page in the source tree, then the same text is expected
 * from the table and from the context built on it. The LookupOrder fixture compresses small pages
 * of its own, since a table with one page cannot show which fallback step found it. The last test
 * feeds damaged streams to the decompressor.
 */
#include "config/embedded_page.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <fstream>
#include <iterator>

#include "config/app_config.hpp"

namespace {

using vorel::config::AssetTable;
using vorel::config::StoredAsset;

// Binary mode keeps line feeds as stored, which a byte comparison needs. A file that cannot be
// opened reads as empty, so a wrong VOREL_SOURCE_DIR shows up as a mismatch and not as an error of
// its own.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(EmbeddedPage, DecompressesToThePlaceholder) {
  auto text = vorel::config::brotli_decompress(vorel::config::index_html_brotli());
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text, read_file(VOREL_SOURCE_DIR "/config/page/index.html"));
  EXPECT_LT(vorel::config::index_html_brotli().size(), text->size());
  // Three parts, each ending with a line feed; an empty body and nothing else.
  EXPECT_TRUE(text->starts_with("<!doctype html>\n<!--"));
  EXPECT_TRUE(text->ends_with("-->\n<html><body></body></html>\n"));
  // The bare "http" rules out an absolute web address anywhere in the page, comments included.
  for (const char* absent : {"<script", "<style", "<title", "<link", "<meta", "http"}) {
    EXPECT_EQ(text->find(absent), std::string::npos) << absent;
  }
}

TEST(EmbeddedPage, EveryAddressGivesThePlaceholder) {
  auto table = vorel::config::embedded_assets();
  auto page = vorel::config::brotli_decompress(vorel::config::index_html_brotli()).value();
  for (const char* path :
       {"", "/", "/index.html", "index.html", "/a/b/", "/x?y=1#z", "?q", "#f", "/missing.css", "/index", "//"}) {
    SCOPED_TRACE(path);
    auto asset = table.lookup(path);
    ASSERT_TRUE(asset);
    EXPECT_EQ(asset->bytes, page);
    EXPECT_EQ(asset->mime_type, "text/html");
  }
}

TEST(EmbeddedPage, ContextServesTheTable) {
  auto context = vorel::build_app_context();
  ASSERT_TRUE(context.assets);
  auto asset = context.assets("/index.html");
  ASSERT_TRUE(asset);
  EXPECT_EQ(asset->bytes, read_file(VOREL_SOURCE_DIR "/config/page/index.html"));
}

// A table of several entries shows the fallback order of the lookup.
class LookupOrder : public ::testing::Test {
 protected:
  static std::vector<std::uint8_t> compress_text(std::string_view text) {
    // Brotli's size bound returns 0 when it cannot be represented; the 16 spare bytes keep the
    // buffer from being empty.
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
    // In and out: the buffer's capacity before the call, the number of bytes written after it. The
    // resize below cuts the unused tail.
    std::size_t size = out.size();
    EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                                      reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()));
    out.resize(size);
    return out;
  }

  AssetTable make(std::initializer_list<std::pair<const char*, const char*>> pages) {
    std::map<std::string, StoredAsset, std::less<>> entries;
    for (auto [path, text] : pages) {
      stored_.push_back(compress_text(text));
      entries.emplace(path, StoredAsset{stored_.back(), "text/html"});
    }
    return AssetTable(std::move(entries));
  }

  // A deque leaves earlier elements in place when one is appended, so bytes referred to by a table
  // entry stay put while make() adds pages and until the fixture ends.
  std::deque<std::vector<std::uint8_t>> stored_;
};

// "/about" has an exact entry, which beats "/about.html"; "/docs" has none and takes "/docs.html";
// "/guide" has neither and takes "/guide/index.html"; "/nothing" ends at "/index.html". Query,
// fragment and a trailing slash are dropped first, and a missing leading slash is supplied.
TEST_F(LookupOrder, PathThenHtmlThenIndexThenRoot) {
  auto table = make({{"/index.html", "root"},
                     {"/about", "about"},
                     {"/about.html", "about.html"},
                     {"/docs.html", "docs.html"},
                     {"/guide/index.html", "guide"}});
  struct Case {
    const char* path;
    const char* page;
  } cases[] = {
      {"/about", "about"},
      {"/about/", "about"},
      {"/about?x#y", "about"},
      {"/docs", "docs.html"},
      {"docs", "docs.html"},
      {"/guide", "guide"},
      {"/guide/", "guide"},
      {"/guide/index.html", "guide"},
      {"/nothing", "root"},
      {"/", "root"},
      {"", "root"},
      {"/index.html", "root"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto asset = table.lookup(c.path);
    ASSERT_TRUE(asset);
    EXPECT_EQ(asset->bytes, c.page);
  }
}

// "/a" is still found through "/a.html", but without "/index.html" the last fallback has nothing
// to give, so the lookup comes back empty.
TEST_F(LookupOrder, NothingWithoutAnIndex) {
  auto table = make({{"/a.html", "a"}});
  EXPECT_TRUE(table.lookup("/a"));
  EXPECT_FALSE(table.lookup("/b"));
  EXPECT_FALSE(table.lookup("/"));
}

TEST(EmbeddedPage, BrokenStreamsFail) {
  auto good = vorel::config::index_html_brotli();
  std::vector<std::uint8_t> truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
  EXPECT_FALSE(vorel::config::brotli_decompress(truncated));
  std::vector<std::uint8_t> trailing(good.begin(), good.end());
  // The stream itself is complete here; a single byte after its end must make the whole input
  // fail.
  trailing.push_back(0);
  EXPECT_FALSE(vorel::config::brotli_decompress(trailing));
  const std::array<std::uint8_t, 4> junk = {0xff, 0xff, 0xff, 0xff};
  EXPECT_FALSE(vorel::config::brotli_decompress(junk));
}

}  // namespace
