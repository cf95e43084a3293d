/*
 * Tests a lock made of one file, device.lock, in a private directory: whoever creates the file
 * holds the lock, and releasing removes it. The cases follow an acquire through its outcomes:
 * success, Busy after repeated attempts until the time-out, take-over of a file older than 20 s,
 * and Io for a directory that must not be used. File ages are set by hand to avoid long waits. The
 * last two tests work as a pair, one starting the other in child processes to show that the lock
 * also holds between processes.
 */
#include "shared-signin/device_lock.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <optional>
#include <thread>

#include "scratch.hpp"

extern char** environ;

using namespace shared_signin;
using namespace std::chrono_literals;
using vtest::ScratchDir;

namespace {

// Moves both access and modification time back by the given age; a negative age puts them in the
// future. AT_SYMLINK_NOFOLLOW makes a link itself old, not the file it points to, and the stale
// link case depends on that.
void age_file(const std::string& path, std::chrono::seconds age) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  timespec times[2] = {now, now};
  times[0].tv_sec -= age.count();
  times[1].tv_sec -= age.count();
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

mode_t mode_of(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  // Drops the file type but keeps the set-id and sticky bits, so a comparison with 0700 also
  // proves that none of those is set. After a failed stat the zeroed structure gives 0, which
  // matches no expected mode.
  return st.st_mode & 07777;
}

TEST(DeviceLock, CreatesThePrivateDirectoryAndWritesThePid) {
  ScratchDir scratch;
  std::string dir = scratch / "a/b/vorel-signin-x";
  // A time-out of zero still allows one full attempt, and the missing parent directories are
  // created on the way.
  auto lock = acquire_device_lock(dir, 0ms);
  ASSERT_TRUE(lock) << lock.error().text;
  EXPECT_TRUE(lock->held());
  EXPECT_EQ(lock->path(), dir + "/device.lock");
  EXPECT_EQ(vtest::read_file(dir + "/device.lock"), std::to_string(getpid()) + "\n");
  EXPECT_EQ(mode_of(dir), 0700u);
  release_device_lock(*lock);
  EXPECT_FALSE(lock->held());
  EXPECT_FALSE(std::filesystem::exists(dir + "/device.lock"));
}

TEST(DeviceLock, MakesAnExistingDirectoryPrivateOnEveryAcquire) {
  ScratchDir scratch;
  std::string dir = scratch / "d";
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  // Needed as a separate step because mkdir would cut the mode by the process's umask.
  ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
  auto lock = acquire_device_lock(dir, 0ms);
  ASSERT_TRUE(lock) << lock.error().text;
  EXPECT_EQ(mode_of(dir), 0700u);
}

TEST(DeviceLock, SecondReleaseDeletesNothing) {
  ScratchDir scratch;
  auto lock = acquire_device_lock(scratch.path(), 0ms);
  ASSERT_TRUE(lock);
  release_device_lock(*lock);
  // Another holder's file must survive a repeated release of the old guard.
  vtest::write_file(scratch / "device.lock", "999\n");
  // The guard has to remember that it has let go: its path now names a file that belongs to
  // someone else.
  release_device_lock(*lock);
  EXPECT_TRUE(std::filesystem::exists(scratch / "device.lock"));
}

// The inner block ends the guard's life with no explicit release, so the file can only be gone
// through its destructor.
TEST(DeviceLock, GuardReleasesWhenDropped) {
  ScratchDir scratch;
  {
    auto lock = acquire_device_lock(scratch.path(), 0ms);
    ASSERT_TRUE(lock);
  }
  EXPECT_FALSE(std::filesystem::exists(scratch / "device.lock"));
}

TEST(DeviceLock, HeldLockEndsBusyAfterTheTimeOut) {
  ScratchDir scratch;
  auto first = acquire_device_lock(scratch.path(), 0ms);
  ASSERT_TRUE(first);
  auto start = std::chrono::steady_clock::now();
  // The same process asks again and is still refused, so the lock does not let its own process in
  // twice.
  auto second = acquire_device_lock(scratch.path(), 200ms);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().kind, LockFailure::Kind::Busy);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
}

// With a time-out shorter than one pause, a held lock ends Busy after
// exactly one pause of 40 ms (the median of several tries, against a busy
// machine's odd late wake-up).
TEST(DeviceLock, AttemptsComeEveryFortyMilliseconds) {
  ScratchDir scratch;
  auto first = acquire_device_lock(scratch.path(), 0ms);
  ASSERT_TRUE(first);
  std::vector<std::chrono::steady_clock::duration> took;
  for (int i = 0; i < 9; ++i) {
    auto start = std::chrono::steady_clock::now();
    // The first attempt fails at once and the pause of 40 ms runs past the limit of 20 ms, so Busy
    // is expected at about 40 ms.
    auto second = acquire_device_lock(scratch.path(), 20ms);
    took.push_back(std::chrono::steady_clock::now() - start);
    ASSERT_FALSE(second);
  }
  std::sort(took.begin(), took.end());
  // Index 4 is the middle of nine sorted values. A second pause would bring the time to 80 ms,
  // hence the upper bound.
  EXPECT_GE(took[4], 40ms);
  EXPECT_LT(took[4], 80ms);
}

TEST(DeviceLock, LockFileOlderThanTwentySecondsIsTakenOverAtOnce) {
  ScratchDir scratch;
  std::string file = scratch / "device.lock";
  vtest::write_file(file, "1\n");
  age_file(file, 21s);
  // A zero time-out proves the take-over needs no second round.
  auto lock = acquire_device_lock(scratch.path(), 0ms);
  ASSERT_TRUE(lock) << lock.error().text;
  EXPECT_EQ(vtest::read_file(file), std::to_string(getpid()) + "\n");
}

TEST(DeviceLock, LockFileYoungerThanTwentySecondsMakesAcquireBusy) {
  ScratchDir scratch;
  std::string file = scratch / "device.lock";
  vtest::write_file(file, "1\n");
  age_file(file, 16s);  // still under 20 s when the 3 s wait ends
  auto start = std::chrono::steady_clock::now();
  auto lock = acquire_device_lock(scratch.path(), 3000ms);
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().kind, LockFailure::Kind::Busy);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 3000ms);
  // A waiter that gives up must leave the holder's file as it was.
  EXPECT_EQ(vtest::read_file(file), "1\n");
}

// Staleness is judged afresh at every attempt: a file 19 s old turns stale
// during a 3 s wait and is taken over then.
TEST(DeviceLock, LockFileTurningStaleDuringTheWaitIsTakenOver) {
  ScratchDir scratch;
  std::string file = scratch / "device.lock";
  vtest::write_file(file, "1\n");
  age_file(file, 19s);
  // At 19.1 s the file is still too young. The next acquire sees it pass 20 s after roughly 0.9 s,
  // well within its 3 s.
  ASSERT_FALSE(acquire_device_lock(scratch.path(), 100ms));
  auto lock = acquire_device_lock(scratch.path(), 3000ms);
  ASSERT_TRUE(lock) << lock.error().text;
  EXPECT_EQ(vtest::read_file(file), std::to_string(getpid()) + "\n");
}

// Runs an acquire on a thread of its own and gives its outcome, or nullopt
// when it has not ended within the patience: a wait that never ends fails
// its case instead of stalling the suite (the thread is then left behind).
std::optional<std::expected<DeviceLock, LockFailure>> acquire_within(const std::string& dir,
                                                                     std::chrono::milliseconds timeout,
                                                                     std::chrono::seconds patience) {
  // The directory and time-out are captured by value, because the detached thread may still run
  // after the caller's strings are gone. A future from std::async would not do here: its
  // destructor waits for the task, and so would stall just like the acquire. The future must also
  // be taken before the task is moved into the thread.
  std::packaged_task<std::expected<DeviceLock, LockFailure>()> task(
      [dir, timeout] { return acquire_device_lock(dir, timeout); });
  auto outcome = task.get_future();
  std::thread(std::move(task)).detach();
  if (outcome.wait_for(patience) != std::future_status::ready) return std::nullopt;
  return outcome.get();
}

// Stale entries of other kinds under the lock's name: what can be removed
// is taken over at once; what cannot ends the wait Busy at the time-out,
// as a held lock does, and stays.
struct StaleEntry {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture anything and get the path
  // as their argument.
  void (*plant)(const std::string& path);
  bool taken_over;
};

class DeviceLockStaleEntry : public ::testing::TestWithParam<StaleEntry> {};

TEST_P(DeviceLockStaleEntry, IsTakenOverOrWaitedOut) {
  ScratchDir scratch;
  std::string file = scratch / "device.lock";
  GetParam().plant(file);
  // An ASSERT inside plant leaves only that function, so the test has to stop itself here.
  if (HasFatalFailure()) return;
  age_file(file, 21s);
  // What can be removed must be taken over in the first attempt, hence zero; the others get 100 ms
  // to run out. The 30 s only bound a hang.
  auto lock = acquire_within(scratch.path(), GetParam().taken_over ? 0ms : 100ms, 30s);
  // Two layers are checked: the optional says whether the acquire ended at all, and the expected
  // inside it says how.
  ASSERT_TRUE(lock) << "the acquire never ended";
  if (GetParam().taken_over) {
    ASSERT_TRUE(*lock) << lock->error().text;
    EXPECT_EQ(vtest::read_file(file), std::to_string(getpid()) + "\n");
  } else {
    ASSERT_FALSE(*lock);
    EXPECT_EQ(lock->error().kind, LockFailure::Kind::Busy);
    // Looks at the entry itself without following a link, to prove that the directory is still
    // there.
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::symlink_status(file)));
  }
  EXPECT_EQ(vtest::read_file(scratch / "target"), "") << "a link's target is never written";
}

// Opening a fifo for writing blocks while nobody reads from it, so that row would hang an acquire
// that simply opened the name. Directories stay whether empty or not, although an empty one could
// be removed with rmdir.
INSTANTIATE_TEST_SUITE_P(
    Table, DeviceLockStaleEntry,
    ::testing::Values(
        StaleEntry{"fifo", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, true},
        StaleEntry{"link",
                   [](const std::string& path) {
                     std::string target = std::filesystem::path(path).parent_path() / "target";
                     vtest::write_file(target, "");
                     std::filesystem::create_symlink(target, path);
                   },
                   true},
        StaleEntry{"empty_directory", [](const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0700), 0); }, false},
        StaleEntry{"directory_with_a_file",
                   [](const std::string& path) {
                     ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
                     vtest::write_file(path + "/1", "1\n");
                   },
                   false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DeviceLock, LockFileFromTheFutureIsNotStale) {
  ScratchDir scratch;
  std::string file = scratch / "device.lock";
  vtest::write_file(file, "1\n");
  // The file's time lies an hour ahead, so its age is negative. Computed without a sign it would
  // look enormous, and a held lock would be taken over.
  age_file(file, -3600s);
  auto lock = acquire_device_lock(scratch.path(), 100ms);
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().kind, LockFailure::Kind::Busy);
}

TEST(DeviceLock, ReleaseByAnotherThreadLetsAWaiterIn) {
  ScratchDir scratch;
  auto first = acquire_device_lock(scratch.path(), 0ms);
  ASSERT_TRUE(first);
  // The guard is released on a thread other than the one that acquired it, so ownership must not
  // be tied to a thread. The 10 s allowed to the waiter are far more than the 100 ms it needs.
  std::thread releaser([&] {
    std::this_thread::sleep_for(100ms);
    release_device_lock(*first);
  });
  auto second = acquire_device_lock(scratch.path(), 10000ms);
  // Has to come before anything that could leave the test: the thread uses the first guard by
  // reference, and destroying an unjoined std::thread ends the process.
  releaser.join();
  EXPECT_TRUE(second) << second.error().text;
}

struct RefusedDir {
  const char* name;
  void (*prepare)(const std::string& dir);
};

class DeviceLockRefuses : public ::testing::TestWithParam<RefusedDir> {};

TEST_P(DeviceLockRefuses, DirectoryNotSafelyOurs) {
  ScratchDir scratch;
  std::string dir = scratch / "vorel-signin-x";
  GetParam().prepare(dir);
  // A skip or a failed ASSERT in prepare returns only from prepare; without this check the test
  // would go on with a directory that was never set up.
  if (IsSkipped() || HasFatalFailure()) return;
  auto lock = acquire_device_lock(dir, 0ms);
  ASSERT_FALSE(lock);
  // The kind is Io and not Busy, so a caller can tell a directory that is refused from a lock that
  // is merely held.
  EXPECT_EQ(lock.error().kind, LockFailure::Kind::Io);
  // For the symlink row this path leads through the link, so it also proves that nothing was
  // created in the real directory.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir + "/device.lock")));
}

INSTANTIATE_TEST_SUITE_P(Table, DeviceLockRefuses,
                         ::testing::Values(RefusedDir{"symlink_to_directory",
                                                      [](const std::string& dir) {
                                                        std::filesystem::create_directory(dir + ".real");
                                                        std::filesystem::create_directory_symlink(dir + ".real", dir);
                                                      }},
                                           RefusedDir{"owned_by_another_user",
                                                      [](const std::string& dir) {
                                                        ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
                                                        if (geteuid() != 0)
                                                          GTEST_SKIP()
                                                              << "needs root to hand the directory to another user";
                                                        // Root may write to the directory whoever owns it,
                                                        // so the refusal has to come from comparing the
                                                        // owner and not from a failed file operation.
                                                        ASSERT_EQ(chown(dir.c_str(), 65534, 65534), 0);
                                                      }},
                                           RefusedDir{"a_plain_file",
                                                      [](const std::string& dir) { vtest::write_file(dir, "x"); }}),
                         [](const auto& info) { return std::string(info.param.name); });

// Runs in child processes of LocksExcludeEachOtherAcrossProcesses.
TEST(DeviceLockChild, HoldInLoop) {
  const char* dir = std::getenv("VOREL_TEST_LOCK_DIR");
  // In an ordinary run the variable is absent and the test is skipped; only the parent test's
  // children have it.
  if (!dir) GTEST_SKIP() << "child of the cross-process lock test";
  std::string marker = std::string(dir) + "/holder";
  for (int i = 0; i < 25; ++i) {
    auto lock = acquire_device_lock(dir, 30000ms);
    ASSERT_TRUE(lock);
    // O_EXCL makes the open fail when the marker exists, so two holders at the same time show up
    // here. It comes after the acquire, which also creates the directory that the marker lies in.
    int fd = open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0) << "two holders at once";
    close(fd);
    // Holds on for a moment to give an overlap the chance to show. Four children with 25 rounds
    // each add up to about 0.2 s of holding, far below the 30 s time-out.
    std::this_thread::sleep_for(2ms);
    // The marker must go before the lock is released, or the next holder could still find it and
    // report an overlap that never happened.
    ASSERT_EQ(unlink(marker.c_str()), 0);
    release_device_lock(*lock);
  }
}

TEST(DeviceLock, LocksExcludeEachOtherAcrossProcesses) {
  ScratchDir scratch;
  std::string dir = scratch / "shared";
  std::string env_dir = "VOREL_TEST_LOCK_DIR=" + dir;
  std::vector<char*> envp;
  // The variable is added only to the list handed to the children, so this process's own
  // environment stays unchanged. The list holds bare pointers, so env_dir has to live until the
  // last spawn.
  for (char** e = environ; *e; ++e) envp.push_back(*e);
  envp.push_back(env_dir.data());
  envp.push_back(nullptr);
  // The children run this same test binary, narrowed by the filter to the one looping test.
  std::string self = std::filesystem::read_symlink("/proc/self/exe");
  std::string filter = "--gtest_filter=DeviceLockChild.HoldInLoop";
  char* argv[] = {self.data(), filter.data(), nullptr};

  std::vector<pid_t> children;
  for (int i = 0; i < 4; ++i) {
    pid_t pid;
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    // Sends the children's standard output away, so their gtest reports do not mix with the
    // parent's.
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    ASSERT_EQ(posix_spawn(&pid, self.c_str(), &quiet, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&quiet);
    children.push_back(pid);
  }
  // Waiting starts only after all four are running; waiting inside the spawn loop would run them
  // one after another, and they would never compete.
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A failed assertion in a child makes its gtest run exit with a code other than 0, which is
    // how an overlap seen there reaches this process.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child " << pid << " saw an overlap or failed";
  }
  EXPECT_FALSE(std::filesystem::exists(dir + "/device.lock"));
}

}  // namespace
