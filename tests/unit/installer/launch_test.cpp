#include "src/mirvok/launch.hpp"

#include <gtest/gtest.h>

#include "sandbox.hpp"
#include "src/main/commands.hpp"
#include "vorel/settings.hpp"

namespace {

using namespace installer_test;
using fw::Json;

class Launch : public ::testing::Test {
 protected:
  Sandbox box;
  ExitWatchApp app;
  Outcome launch(const std::string& path) {
    return call(vorel::vorel_mirvok_launch, app, "vorel_mirvok_launch", {{"path", path}});
  }
};

TEST_F(Launch, Refusals) {
  const fs::path plain = box.home / "Applications" / "Tool.AppImage";
  fs::create_directories(plain.parent_path());
  write_file(plain, recorder_text(), fs::perms(0755));
  const fs::path branded = box.home / "vorel-apps" / "Kit.AppImage";
  fs::create_directories(branded.parent_path());
  write_file(branded, "not runnable", fs::perms(0644));
  struct Case {
    std::string path, answer;
  };
  const std::vector<Case> cases = {
      {plain.string(), "not a Vorel program"},
      {"", "not a Vorel program"},
      {"/nowhere/vorel/Tool.AppImage", "not installed"},
      {"\"/nowhere/VOREL-Tool.AppImage\"", "not installed"},
      {"/nowhere/" + std::string(vorel::settings::brand_fa) + ".AppImage", "not installed"},
      {branded.string(), "Permission denied (os error 13)"},
  };
  for (const auto& c : cases) {
    auto got = launch(c.path);
    EXPECT_FALSE(got.ok) << c.path;
    EXPECT_EQ(got.text, c.answer) << c.path;
  }
  EXPECT_FALSE(fs::exists(box.record_path("Tool.AppImage")));
  auto missing = call(vorel::vorel_mirvok_launch, app, "vorel_mirvok_launch", Json::object());
  EXPECT_EQ(
      missing.text,
      "invalid args `path` for command `vorel_mirvok_launch`: command vorel_mirvok_launch missing required key path");
}

TEST_F(Launch, StartsTheProgramWithoutArguments) {
  const fs::path program = box.home / "Applications" / "Vorel-Tool.AppImage";
  fs::create_directories(program.parent_path());
  write_file(program, recorder_text(), fs::perms(0755));
  auto got = launch("\"\"" + program.string() + "\"");
  ASSERT_TRUE(got.ok) << got.text;
  EXPECT_EQ(got.text, "null");
  ASSERT_TRUE(wait_for_file(box.record_path("Vorel-Tool.AppImage")));
  EXPECT_EQ(box.record_of("Vorel-Tool.AppImage"), std::vector<std::string>{"Vorel-Tool.AppImage"});
}

// Makes dir the working directory for one scope.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }
  ~WorkingDirectory() { fs::current_path(old_); }
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

 private:
  fs::path old_;
};

TEST_F(Launch, BareNameIsNotLookedUpOnPath) {
  // A program of that name on PATH must not run in place of the checked file.
  box.add_recorder("vorel-tool");
  auto got = launch("vorel-tool");
  EXPECT_EQ(got.text, "not installed");
  EXPECT_FALSE(fs::exists(box.record_path("vorel-tool")));

  // With one in the working directory too, the checked one is what runs.
  const fs::path here = box.root / "here";
  fs::create_directories(here);
  write_file(here / "vorel-tool",
             "#!/bin/sh\necho here > \"$VOREL_RECORD_DIR/vorel-tool.log.part\"\n"
             "mv \"$VOREL_RECORD_DIR/vorel-tool.log.part\" \"$VOREL_RECORD_DIR/vorel-tool.log\"\n",
             fs::perms(0755));
  WorkingDirectory cd(here);
  got = launch("vorel-tool");
  ASSERT_TRUE(got.ok) << got.text;
  ASSERT_TRUE(wait_for_file(box.record_path("vorel-tool")));
  EXPECT_EQ(box.record_of("vorel-tool"), std::vector<std::string>{"here"});
}

}  // namespace
