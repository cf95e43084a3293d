/*
 * Checks how dropped file addresses become local paths and how those paths and the pointer
 * position are written as JSON payloads.
 */
#include "framework/core/file_drop.hpp"

#include <gtest/gtest.h>

#include "framework/json.hpp"
#include "framework/names.hpp"

namespace {

using fw::Json;
namespace drop = fw::file_drop;

// Addresses that give no path are skipped without failing the rest. An empty host and localhost
// both count as local, and percent escapes are decoded, so %20 becomes a space.
TEST(FileDrop, OnlyLocalFileAddressesGivePaths) {
  struct Case {
    std::vector<std::string> uris;
    std::vector<std::string> paths;
  };
  const Case cases[] = {
      {{"file:///tmp/a.txt"}, {"/tmp/a.txt"}},
      {{"file:///tmp/with%20space", "file://localhost/etc/hosts"}, {"/tmp/with space", "/etc/hosts"}},
      {{"https://app.vorel.localhost/x", "file:///b", "mailto:a@b"}, {"/b"}},
      {{"file://other-host/c"}, {}},
      {{"file:relative", "", "not a uri"}, {}},
      {{}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(drop::local_paths(c.uris), c.paths) << (c.uris.empty() ? "" : c.uris[0]);
}

TEST(FileDrop, PayloadsCarryPathsAndThePosition) {
  // Payloads are compared as parsed JSON, so key order and spacing do not matter.
  EXPECT_EQ(Json::parse(drop::position_payload(12, 34.5)), (Json{{"position", {{"x", 12}, {"y", 34.5}}}}));
  EXPECT_EQ(Json::parse(drop::drop_payload({"/tmp/a b", "/c"}, 1, 2)),
            (Json{{"paths", {"/tmp/a b", "/c"}}, {"position", {{"x", 1}, {"y", 2}}}}));
  // A path that is not UTF-8 still gives valid JSON.
  auto odd = Json::parse(drop::drop_payload({"/tmp/\xff"}, 0, 0));
  // The lone byte ff comes back as U+FFFD, whose UTF-8 form is EF BF BD.
  EXPECT_EQ(odd["paths"][0], "/tmp/\xEF\xBF\xBD");
  EXPECT_EQ(std::string(fw::names::kDragDrop), "vorel://drag-drop");
}

}  // namespace
