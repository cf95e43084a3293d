// Downloads: whose a download is, where it goes and under which name.
#include "framework/core/download_policy.hpp"

#include <gtest/gtest.h>

#include <set>

namespace {

namespace dl = fw::downloads;

// The origin decides: scheme, host and port must all equal the committed page's, while path and
// query play no part. A blob address is judged by the origin written after "blob:", so port 8443
// or plain http on the same host is refused. Addresses without such an origin, like data: or
// blob:null, are refused too.
TEST(Downloads, BelongToTheShownPageOnlyThroughTheirOwnAddress) {
  constexpr std::string_view shown = "https://app.example.test/panel?x=1";
  struct Case {
    std::string_view request;
    std::string_view committed;
    bool ours;
  } cases[] = {
      {"blob:https://app.example.test/2f1c-77", shown, true},
      {"https://app.example.test/files/a.bin", shown, true},
      {"blob:vorel://localhost/2f1c", "vorel://localhost/index.html", true},
      // A frame of another origin makes blobs of its own origin.
      {"blob:https://evil.example.test/2f1c", shown, false},
      {"blob:https://app.example.test:8443/2f1c", shown, false},
      {"blob:http://app.example.test/2f1c", shown, false},
      {"blob:null/2f1c", shown, false},
      {"https://evil.example.test/a.bin", shown, false},
      {"data:text/plain,evil", shown, false},
      {"data:text/plain;base64,ZXZpbA==", shown, false},
      {"about:blank", shown, false},
      {"blob:", shown, false},
      {"", shown, false},
      // Before the first document commits nothing is the page's.
      {"blob:https://app.example.test/2f1c", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(dl::from_shown_page(c.request, c.committed), c.ours) << c.request;
}

// Only what follows the last slash is kept, so "../../.bashrc" becomes ".bashrc". If that leaves
// nothing, "." or "..", the name falls back to "download".
TEST(Downloads, NamesAreReducedToAPlainFileName) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"report.pdf", "report.pdf"},
      {"../../.bashrc", ".bashrc"},
      {"/etc/profile", "profile"},
      {"a/b/evil.desktop", "evil.desktop"},
      {"dir/", "download"},
      {"..", "download"},
      {".", "download"},
      {"", "download"},
      {"with space.txt", "with space.txt"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(dl::plain_file_name(in), out) << in;
}

// An unset, empty or home-equal folder gives way to Downloads under home. A trailing slash on
// either side does not hide that equality.
TEST(Downloads, GoToTheDownloadFolderButNeverTheHomeFolderItself) {
  struct Case {
    std::optional<std::string_view> xdg;
    std::string_view home;
    std::string_view folder;
  } cases[] = {
      {"/home/u/Fetched", "/home/u", "/home/u/Fetched"},
      {std::nullopt, "/home/u", "/home/u/Downloads"},
      {"", "/home/u", "/home/u/Downloads"},
      {"/home/u", "/home/u", "/home/u/Downloads"},
      {"/home/u/", "/home/u", "/home/u/Downloads"},
      {"/home/u", "/home/u/", "/home/u/Downloads"},
      {std::nullopt, "/", "/Downloads"},
  };
  for (const auto& c : cases) EXPECT_EQ(dl::folder(c.xdg, c.home), c.folder) << c.xdg.value_or("(none)");
}

// The plain name is tried first, then (1), (2) and up. The number goes before the last dot, but a
// dot that begins the name starts no extension, hence ".bashrc (1)".
TEST(Downloads, ATakenNameGetsTheFirstFreeNumber) {
  struct Case {
    std::string_view name;
    std::set<std::string> taken;
    std::string path;
  } cases[] = {
      {"keep.txt", {}, "/d/keep.txt"},
      {"keep.txt", {"/d/keep.txt"}, "/d/keep (1).txt"},
      {"keep.txt", {"/d/keep.txt", "/d/keep (1).txt", "/d/keep (2).txt"}, "/d/keep (3).txt"},
      {"keep.txt", {"/d/keep (1).txt"}, "/d/keep.txt"},
      {"archive.tar.gz", {"/d/archive.tar.gz"}, "/d/archive.tar (1).gz"},
      {".bashrc", {"/d/.bashrc"}, "/d/.bashrc (1)"},
      {"README", {"/d/README"}, "/d/README (1)"},
  };
  for (const auto& c : cases) {
    auto got = dl::free_path("/d", c.name, [&](const std::string& p) { return c.taken.contains(p); });
    EXPECT_EQ(got, c.path) << c.name;
  }
  // Here each candidate is reported as taken, so the search must end by itself: after 10000
  // questions it gives up with nullopt. The comma expression counts the question, then answers
  // true.
  int asked = 0;
  auto none = dl::free_path("/d/", "x.bin", [&](const std::string&) { return ++asked, true; });
  EXPECT_EQ(none, std::nullopt);
  EXPECT_EQ(asked, 10000);
}

}  // namespace
