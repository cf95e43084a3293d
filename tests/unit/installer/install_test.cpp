#include "src/mirvok/install.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

#include "sandbox.hpp"
#include "src/main/commands.hpp"

namespace {

using namespace installer_test;
using fw::Json;

TEST(PackageKind, DecidedInOrder) {
  using K = vorel::mirvok::PackageKind;
  struct Case {
    std::string path;
    std::optional<std::string> kind;
    std::optional<K> want;  // nullopt: "unknown package kind"
  };
  const std::vector<Case> cases = {
      {"/t/x.deb", std::nullopt, K::deb},
      {"/t/x.deb", "appimage", K::appimage},
      {"/t/x.deb", "AppImage", K::appimage},
      {"/t/x.deb", "appimage ", K::deb},
      {"/t/x.deb", "deb", K::deb},
      {"/t/Tool.APPIMAGE", "deb", K::appimage},
      {"/t/x.exe", std::nullopt, std::nullopt},
      {"/t/x.msi", "msi", std::nullopt},
      {"/t/x.exe", "APPIMAGE", K::appimage},
  };
  for (const auto& c : cases) {
    auto got = vorel::mirvok::package_kind(c.path, c.kind);
    if (c.want) {
      ASSERT_TRUE(got) << c.path;
      EXPECT_EQ(*got, *c.want) << c.path << " " << c.kind.value_or("null");
    } else {
      ASSERT_FALSE(got) << c.path;
      EXPECT_EQ(got.error(), "unknown package kind");
    }
  }
}

class MirvokInstall : public ::testing::Test {
 protected:
  Sandbox box;
  ExitWatchApp app;

  fs::path folder() const { return box.tmp / "vorel-mirvok"; }
  fs::path apps() const { return box.home / "Applications"; }
  // A begin and chunks of the given bytes; gives the download's path.
  fs::path download(std::string name, std::string_view bytes, Json total = nullptr) {
    auto b = call(vorel::vorel_mirvok_begin, app, "vorel_mirvok_begin", {{"filename", name}, {"total", total}});
    EXPECT_TRUE(b.ok) << b.text;
    for (std::size_t i = 0; i < bytes.size(); i += 64) {
      auto c = call(vorel::vorel_mirvok_chunk, app, "vorel_mirvok_chunk", {{"data", b64(bytes.substr(i, 64))}});
      EXPECT_TRUE(c.ok) << c.text;
    }
    return Json::parse(b.text).get<std::string>();
  }
  Outcome install(Json kind = nullptr) {
    return call(vorel::vorel_mirvok_install, app, "vorel_mirvok_install", {{"kind", kind}});
  }
};

TEST_F(MirvokInstall, AppImageIsCopiedAndMadeRunnable) {
  auto file = download("Tool-1.2.AppImage", recorder_text());
  auto done = install();
  ASSERT_TRUE(done.ok) << done.text;
  const fs::path installed = apps() / "Tool-1.2.AppImage";
  EXPECT_EQ(done.text, Json({{"exit", 0}, {"path", installed.string()}}).dump());
  EXPECT_EQ(done.text.find("\"exit\""), 1u) << "sorted keys";
  EXPECT_EQ(read_file(installed), recorder_text());
  EXPECT_EQ(mode_of(installed), 0755u);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(install().text, "no download in progress");
  // Nothing but the program is left in the folder.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(apps())) names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"Tool-1.2.AppImage"});
}

TEST_F(MirvokInstall, SameNameIsReplacedAndLinksAreNotFollowed) {
  fs::create_directories(apps());
  write_file(box.root / "outside", "keep");
  fs::create_symlink(box.root / "outside", apps() / "Tool.AppImage");
  download("Tool.AppImage", "new bytes");
  auto done = install();
  ASSERT_TRUE(done.ok) << done.text;
  EXPECT_FALSE(fs::is_symlink(apps() / "Tool.AppImage"));
  EXPECT_EQ(read_file(apps() / "Tool.AppImage"), "new bytes");
  EXPECT_EQ(read_file(box.root / "outside"), "keep");
  download("Tool.AppImage", "newer");
  ASSERT_TRUE(install().ok);
  EXPECT_EQ(read_file(apps() / "Tool.AppImage"), "newer");
}

TEST_F(MirvokInstall, KindAppImageOverridesTheDebSuffix) {
  box.add_recorder("pkexec");
  download("x.deb", "deb bytes");
  auto done = install("AppImage");
  ASSERT_TRUE(done.ok) << done.text;
  EXPECT_EQ(mode_of(apps() / "x.deb"), 0755u);
  EXPECT_FALSE(fs::exists(box.record_path("pkexec")));
}

TEST_F(MirvokInstall, DebGoesToThePackageTool) {
  box.add_recorder("pkexec");
  struct Case {
    const char* exit_code;
    const char* signal;
    std::string answer;
  };
  const std::vector<Case> cases = {
      {"0", nullptr, R"({"exit":0})"},
      {"1", nullptr, R"({"exit":1})"},
      {"0", "TERM", R"({"exit":-1})"},
  };
  for (const auto& c : cases) {
    ::setenv("VOREL_RECORD_EXIT", c.exit_code, 1);
    if (c.signal)
      ::setenv("VOREL_RECORD_SIGNAL", c.signal, 1);
    else
      ::unsetenv("VOREL_RECORD_SIGNAL");
    auto file = download("x.deb", "deb bytes", 9);
    auto done = install("deb");
    EXPECT_TRUE(done.ok);
    EXPECT_EQ(done.text, c.answer);
    EXPECT_EQ(box.record_of("pkexec"), (std::vector<std::string>{"pkexec", "apt-get", "install", "-y", file.string()}));
    EXPECT_FALSE(fs::exists(file)) << "deleted after the package tool ended";
  }
}

TEST_F(MirvokInstall, FailuresKeepOrDeleteTheDownload) {
  struct Case {
    const char* what;
    std::string name;
    std::string bytes;
    Json total;
    std::function<void()> before;
    std::string answer;
    bool kept;
  };
  const std::vector<Case> cases = {
      {"short of the total", "a.AppImage", std::string(900, 'x'), 1000, [] {}, "incomplete download", false},
      {"nothing pushed", "a.AppImage", "", nullptr, [] {}, "incomplete download", false},
      {"longer than the count", "a.AppImage", "abc", nullptr,
       [&] { std::ofstream(folder() / "a.AppImage", std::ios::app) << "more"; }, "incomplete download", false},
      {"setup program", "a.exe", "abc", 3, [] {}, "unknown package kind", true},
      {"no home", "a.AppImage", "abc", nullptr, [] { ::unsetenv("HOME"); }, "no home", true},
      {"no package tool", "a.deb", "abc", nullptr, [&] { ::setenv("PATH", box.bin.c_str(), 1); },
       "No such file or directory (os error 2)", true},
      {"applications folder blocked", "a.AppImage", "abc", nullptr, [&] { write_file(apps(), "file"); },
       "File exists (os error 17)", true},
  };
  const std::string home = box.home, path = std::getenv("PATH");
  for (const auto& c : cases) {
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("PATH", path.c_str(), 1);
    std::error_code ec;
    fs::remove_all(apps(), ec);
    auto file = download(c.name, c.bytes, c.total);
    c.before();
    auto done = install();
    EXPECT_FALSE(done.ok) << c.what;
    EXPECT_EQ(done.text, c.answer) << c.what;
    EXPECT_EQ(fs::exists(file), c.kept) << c.what;
    EXPECT_EQ(install().text, "no download in progress") << c.what;
  }
}

// A same-named begin while an AppImage is copied starts a new file and
// leaves the one under the copy alone: the verified download installs in
// full, and the new download's file stays for its own install.
TEST_F(MirvokInstall, SameNamedBeginDuringTheCopyLeavesBothWhole) {
  auto file = download("tool.AppImage", std::string(5000, 'x'));
  int source = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(source, 0);
  // The job has verified the file and holds it open; now the page begins again.
  auto again = download("tool.AppImage", "yz");
  EXPECT_EQ(again, file);
  auto done = vorel::mirvok::install_appimage(file, source, 5000);
  ::close(source);
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(read_file(apps() / "tool.AppImage"), std::string(5000, 'x'));
  EXPECT_EQ(read_file(file), "yz");

  // The new download installs in full.
  auto whole = install();
  ASSERT_TRUE(whole.ok) << whole.text;
  EXPECT_EQ(read_file(apps() / "tool.AppImage"), "yz");
}

}  // namespace
