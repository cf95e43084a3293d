#include <gtest/gtest.h>

#include "src/main/download_slot.hpp"

namespace {

struct Case {
  std::string given;
  std::string want;  // the cleaned name, or the error text
  bool ok;
};

TEST(CheckInstallerName, CleansAndChecksKinds) {
  const std::string n124(124, 'a');
  const std::vector<Case> cases = {
      {"../../x.deb", "x.deb", true},
      {"C:\\dl\\setup.EXE", "setup.EXE", true},
      {"..deb", "unsupported installer kind", false},
      {"my app (1).AppImage", "myapp1.AppImage", true},
      {n124 + ".deb", n124 + ".deb", true},
      {n124 + "a.deb", "bad installer name", false},
      {"", "bad installer name", false},
      {"...", "bad installer name", false},
      {"dir/", "bad installer name", false},
      {"\xd9\x88tool.msi", "tool.msi", true},
      {"Tool.AppImage..", "Tool.AppImage", true},
      {"..hidden.exe", "hidden.exe", true},
      {"tool.tar.gz", "unsupported installer kind", false},
      {"tool.deb.txt", "unsupported installer kind", false},
      {"a/b\\c/Setup.MSI", "Setup.MSI", true},
      {"x_y-z.appimage", "x_y-z.appimage", true},
  };
  for (const auto& c : cases) {
    auto got = vorel::check_installer_name(c.given);
    ASSERT_EQ(got.has_value(), c.ok) << c.given;
    EXPECT_EQ(c.ok ? *got : got.error(), c.want) << c.given;
  }
}

}  // namespace
