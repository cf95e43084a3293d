#include "src/mirvok/installed.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "sandbox.hpp"
#include "src/main/commands.hpp"

namespace {

using namespace installer_test;
using fw::Json;

TEST(InstalledNames, NameAndVersionFromTheFileName) {
  struct Case {
    std::string key, name, version;
  };
  const std::vector<Case> cases = {
      {"Tool-1.2.3-x86_64.AppImage", "Tool-1.2.3-x86_64", "1.2.3"},
      {"x86_64.AppImage", "x86_64", "64"},
      {"Tool.AppImage", "Tool", ""},
      {"Tool-build2.AppImage", "Tool-build2", "2"},
      {"tool.appimage", "tool.appimage", ""},
      {"Foo.AppImage.AppImage", "Foo", ""},
      {"app-..1.0..-x.AppImage", "app-..1.0..-x", ""},
      {"v10.AppImage", "v10", "10"},
      {"a.1.b-3.4.AppImage", "a.1.b-3.4", "3.4"},
      {"2024.01.05.AppImage", "2024.01.05", "2024.01.05"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vorel::mirvok::app_name(c.key), c.name) << c.key;
    EXPECT_EQ(vorel::mirvok::app_version(c.key), c.version) << c.key;
  }
}

class Installed : public ::testing::Test {
 protected:
  Sandbox box;
  ExitWatchApp app;
  fs::path apps() const { return box.home / "Applications"; }
  Json list() {
    auto got = call(vorel::vorel_mirvok_installed, app, "vorel_mirvok_installed");
    EXPECT_TRUE(got.ok);
    return Json::parse(got.text);
  }
};

TEST_F(Installed, ListsAppImagesOfTheFolder) {
  fs::create_directories(apps());
  for (std::string name : {"Tool-1.2.3-x86_64.AppImage", "x86_64.AppImage", "Tool.AppImage", "Tool-build2.AppImage",
                           "tool.appimage", "Foo.AppImage.AppImage", "readme.txt", "Tool.AppImage.old"}) {
    write_file(apps() / name, "x");
  }
  fs::create_directory(apps() / "Kit.AppImage");
  fs::create_symlink(box.root / "nowhere", apps() / "Gone.AppImage");

  Json got = list();
  ASSERT_TRUE(got.is_array());
  std::vector<std::string> keys;
  for (const auto& e : got) {
    keys.push_back(e["key"]);
    EXPECT_EQ(e["location"], (apps() / e["key"].get<std::string>()).string());
    EXPECT_EQ(e.size(), 4u);
  }
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"Foo.AppImage.AppImage", "Gone.AppImage", "Kit.AppImage",
                                            "Tool-1.2.3-x86_64.AppImage", "Tool-build2.AppImage", "Tool.AppImage",
                                            "tool.appimage", "x86_64.AppImage"}));
  auto entry =
      std::find_if(got.begin(), got.end(), [](const Json& e) { return e["key"] == "Tool-1.2.3-x86_64.AppImage"; });
  ASSERT_NE(entry, got.end());
  EXPECT_EQ(entry->dump(), Json({{"key", "Tool-1.2.3-x86_64.AppImage"},
                                 {"location", (apps() / "Tool-1.2.3-x86_64.AppImage").string()},
                                 {"name", "Tool-1.2.3-x86_64"},
                                 {"version", "1.2.3"}})
                               .dump());
  EXPECT_EQ(entry->dump().find("\"key\""), 1u);
}

TEST_F(Installed, NothingToListIsAnEmptyArray) {
  EXPECT_EQ(list(), Json::array()) << "no folder";
  ::unsetenv("HOME");
  EXPECT_EQ(list(), Json::array()) << "no HOME";
  ::setenv("HOME", "\xff\xfe", 1);
  EXPECT_EQ(list(), Json::array()) << "HOME not UTF-8";
}

TEST_F(Installed, NamesThatAreNotUtf8AreShownLeniently) {
  fs::create_directories(apps());
  write_file(apps() / "T\xffol.AppImage", "x");
  Json got = list();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]["key"], "T\xef\xbf\xbdol.AppImage");
}

}  // namespace
