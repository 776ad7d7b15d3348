/*
 * Tests the exclusive lock on a library folder, held through the file `.quillet-lock` inside it,
 * and the search from a path up to the nearest folder that has such a file. A lock lasts as long
 * as its `LibraryLock` object, so the tests use blocks, resets and assignments to end it at a
 * known point. Whether it is held is mostly asked from outside, by running the `flock` command in
 * a child process. The tests therefore need that command and `/proc/self/fd`.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "support/scratch_dir.h"
#include "sync/library_lock.h"

// POSIX leaves it to the program to declare this variable; the child gets its environment from it.
extern char** environ;

namespace {

using library_sync::LibraryLock;
using library_sync::lock_for_path;
using test_support::entries;
using test_support::mode_of;
using test_support::read_file;
using test_support::ScratchDir;
using test_support::write_file;

// Whether `flock -n <file> true`, run as a child process, gets the lock.
bool another_process_can_lock(const std::filesystem::path& lock_file) {
  const std::string file = lock_file.string();
  // With `-n` the command exits with 1 at once when the lock is taken, instead of waiting.
  // Otherwise it runs `true` and exits with 0.
  const char* argv[] = {"flock", "-n", file.c_str(), "true", nullptr};
  pid_t child = 0;
  // `posix_spawnp` looks the command up in PATH and returns the error number itself instead of
  // setting `errno`.
  if (::posix_spawnp(&child, "flock", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
    ADD_FAILURE() << "cannot run flock";
    return false;
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // Only 0 and 1 answer the question. Another status, such as for a file that cannot be opened,
  // must fail the test instead of passing as "locked".
  if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 1)) {
    ADD_FAILURE() << "flock ended with status " << status;
  }
  // The child's lock ended with the child, so asking does not disturb later checks.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The count includes the descriptor that the iterator itself has open. It is there in each call,
// so two counts can still be compared.
int open_descriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// The mask can only be read by setting it, so it is 0 for a moment and then restored. It belongs
// to the process: files made by another thread in between would get too wide a mode.
mode_t current_umask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

TEST(LibraryLock, CreatesTheFolderAndTheLockFile) {
  ScratchDir dir;
  // Neither folder exists yet, so `acquire` has to create both levels.
  const auto library = dir / "profile" / "Vazarediri";
  {
    auto lock = LibraryLock::acquire(library);
    ASSERT_TRUE(lock) << lock.error();
    EXPECT_TRUE(std::filesystem::is_regular_file(library / ".quillet-lock"));
    // The file is asked for with 0666 and the folders with 0777, less the umask: with 022 that
    // gives 0644 and 0755.
    EXPECT_EQ(mode_of(library / ".quillet-lock"), 0666u & ~current_umask());
    EXPECT_EQ(mode_of(dir / "profile"), 0777u & ~current_umask());
    EXPECT_FALSE(another_process_can_lock(library / ".quillet-lock"));
  }
  // Released on drop; the file stays as the library's mark.
  EXPECT_TRUE(another_process_can_lock(library / ".quillet-lock"));
  EXPECT_EQ(std::filesystem::file_size(library / ".quillet-lock"), 0u);
}

TEST(LibraryLock, LeavesAnExistingLockFileAsItIs) {
  ScratchDir dir;
  write_file(dir / ".quillet-lock", "not ours to truncate");
  // The lock is a temporary and is released at the end of this statement.
  ASSERT_TRUE(LibraryLock::acquire(dir.path()));
  EXPECT_EQ(read_file(dir / ".quillet-lock"), "not ours to truncate");
}

// The second thread's acquisition returns only after the first lock is gone.
TEST(LibraryLock, ExcludesAnotherThread) {
  ScratchDir dir;
  std::mutex mutex;
  std::vector<std::string> events;
  // Both threads append, so the list needs the mutex until `waiter` is joined.
  auto record = [&](std::string event) {
    std::lock_guard guard(mutex);
    events.push_back(std::move(event));
  };

  auto held = LibraryLock::acquire(dir.path());
  ASSERT_TRUE(held) << held.error();
  std::atomic<bool> started{false};
  std::thread waiter([&] {
    started = true;
    auto lock = LibraryLock::acquire(dir.path());
    record(lock ? "second acquired" : "second failed: " + lock.error());
  });
  while (!started) std::this_thread::yield();
  // A working lock passes whatever the timing; the pause only makes a broken one likely to show.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // give the waiter time to get it wrongly
  // Recorded before the release. The other way round, the waiter could get the lock and write its
  // line first.
  record("first released");
  // Assigning an error destroys the lock held in the expected value, which releases it.
  held = std::unexpected(std::string("dropped"));
  waiter.join();
  EXPECT_EQ(events, (std::vector<std::string>{"first released", "second acquired"}));
}

// A child process's acquisition waits for this process's lock.
TEST(LibraryLock, ExcludesAnotherProcess) {
  ScratchDir dir;
  auto held = LibraryLock::acquire(dir.path());
  ASSERT_TRUE(held) << held.error();
  EXPECT_FALSE(another_process_can_lock(dir / ".quillet-lock"));

  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  // The child inherits the descriptor behind `held`, and an `flock` lock belongs to the open file
  // both share. Closing it in the parent alone would leave the lock in place, so the child gets
  // through only if the release unlocks explicitly.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child reports one byte and leaves with `_exit`, so it runs neither the remaining tests nor
  // the cleanup of objects copied from the parent, such as the scratch folder.
  if (child == 0) {
    ::close(ends[0]);
    auto lock = LibraryLock::acquire(dir.path());
    const char answer = lock ? 'L' : 'E';
    (void)::write(ends[1], &answer, 1);
    ::_exit(0);
  }
  ::close(ends[1]);
  pollfd waiting{ends[0], POLLIN, 0};
  // Zero means that 100 ms passed without an answer, so the child is still waiting.
  EXPECT_EQ(::poll(&waiting, 1, 100), 0) << "the child took the lock while it was held";

  held = std::unexpected(std::string("dropped"));
  char answer = 0;
  // Waits for the child's byte. The parent has closed its own writing end, so a child that died
  // without answering gives 0 here instead of a hang.
  EXPECT_EQ(::read(ends[0], &answer, 1), 1);
  EXPECT_EQ(answer, 'L');
  ::close(ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
}

TEST(LibraryLock, MovesWithItsOwner) {
  ScratchDir dir;
  const auto lock_file = dir / "a" / ".quillet-lock";
  auto first = LibraryLock::acquire(dir / "a");
  ASSERT_TRUE(first);
  // Only the new owner may release now; the old object is destroyed on the next line while the
  // lock must stay.
  std::optional<LibraryLock> moved(std::move(*first));
  first = std::unexpected(std::string("dropped"));  // the moved-from lock releases nothing
  EXPECT_FALSE(another_process_can_lock(lock_file));

  auto other = LibraryLock::acquire(dir / "b");
  ASSERT_TRUE(other);
  *moved = std::move(*other);  // gives up a's lock, takes over b's
  EXPECT_TRUE(another_process_can_lock(lock_file));
  EXPECT_FALSE(another_process_can_lock(dir / "b" / ".quillet-lock"));
  moved.reset();
  EXPECT_TRUE(another_process_can_lock(dir / "b" / ".quillet-lock"));
}

TEST(LibraryLock, Failures) {
  ScratchDir dir;
  write_file(dir / "plain", "");
  // A folder in the place of the lock file, which the system refuses to open for writing.
  std::filesystem::create_directories(dir / "odd" / ".quillet-lock");
  struct Case {
    std::filesystem::path folder;
    std::string message;  // empty: any system text
  } cases[] = {
      {dir / "plain", ""},
      {dir / "plain" / "library", ""},
      {dir / "odd", (dir / "odd" / ".quillet-lock").string() + ": " + std::system_category().message(EISDIR)},
  };
  // Compared again after the loop: a failed `acquire` must not leave a descriptor open.
  const int before = open_descriptors();
  for (const auto& c : cases) {
    auto lock = LibraryLock::acquire(c.folder);
    ASSERT_FALSE(lock) << c.folder;
    if (c.message.empty()) {
      EXPECT_FALSE(lock.error().empty()) << c.folder;
    } else {
      EXPECT_EQ(lock.error(), c.message) << c.folder;
    }
  }
  EXPECT_EQ(open_descriptors(), before);
}

// The lock file is never opened through a symbolic link: a dangling one
// would have it created wherever the link points. A link, a FIFO or a folder
// of that name is refused with a message naming it, and a library found
// through such a link refuses its lock rather than going unlocked.
TEST(LibraryLock, ALockFileThatIsNoPlainFileIsRefused) {
  ScratchDir dir;
  const auto dangling = dir / "dangling", linked = dir / "linked", fifo = dir / "fifo";
  std::filesystem::create_directories(dangling);
  std::filesystem::create_symlink(dir / "elsewhere" / "planted", dangling / ".quillet-lock");
  // The folder the link points into does exist, so following the link could really create
  // `planted`. Its absence at the end therefore means something.
  std::filesystem::create_directories(dir / "elsewhere");
  std::filesystem::create_directories(linked);
  write_file(dir / "elsewhere" / "real-lock", "");
  std::filesystem::create_symlink(dir / "elsewhere" / "real-lock", linked / ".quillet-lock");
  std::filesystem::create_directories(fifo);
  // Opening a FIFO for one direction normally waits for the other end, so this case would also
  // show an `acquire` that hangs.
  ASSERT_EQ(::mkfifo((fifo / ".quillet-lock").c_str(), 0600), 0);

  const int before = open_descriptors();
  for (const auto& folder : {dangling, linked}) {
    const std::string link = (folder / ".quillet-lock").string();
    auto lock = LibraryLock::acquire(folder);
    ASSERT_FALSE(lock);
    EXPECT_EQ(lock.error(), link + ": The library lock file is a symbolic link.");
    auto marked = library_sync::ensure_lock_file(folder);
    ASSERT_FALSE(marked);
    EXPECT_EQ(marked.error(), lock.error());
    // An error, not an empty result: empty would mean "no library here" and let the caller go on
    // without a lock.
    auto found = lock_for_path(folder / "song.json");
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error(), lock.error());
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere" / "planted"));
  auto piped = LibraryLock::acquire(fifo);
  ASSERT_FALSE(piped);
  EXPECT_EQ(piped.error(), (fifo / ".quillet-lock").string() + ": Not a regular file");
  EXPECT_EQ(open_descriptors(), before);
}

// A library restored without its hidden files gets its lock file back, and
// is then found by `lock_for_path` again; no lock is held afterwards.
TEST(LibraryLock, EnsureLockFileMarksALibraryWithoutLockingIt) {
  ScratchDir dir;
  const auto library = dir / "profile" / "Vazarediri";
  std::filesystem::create_directories(library / "set");
  write_file(library / "set" / "song.json", "{}");
  auto none = lock_for_path(library / "set" / "song.json");
  ASSERT_TRUE(none);
  // Success with an empty value: the search worked and found no library.
  EXPECT_FALSE(none->has_value());

  ASSERT_TRUE(library_sync::ensure_lock_file(library));
  ASSERT_TRUE(library_sync::ensure_lock_file(library));  // an existing one is kept
  EXPECT_TRUE(std::filesystem::is_regular_file(library / ".quillet-lock"));
  EXPECT_TRUE(another_process_can_lock(library / ".quillet-lock"));
  auto found = lock_for_path(library / "set" / "song.json");
  ASSERT_TRUE(found) << found.error();
  EXPECT_TRUE(found->has_value());
  // `found` still holds the lock here, while `ensure_lock_file` above left it free.
  EXPECT_FALSE(another_process_can_lock(library / ".quillet-lock"));
}

TEST(LockForPath, FindsTheNearestLibrary) {
  ScratchDir dir;
  const auto outer = dir / "outer";
  const auto inner = outer / "sets" / "inner";
  // These two calls only leave the lock files behind; both locks are gone at the end of their
  // statements.
  ASSERT_TRUE(LibraryLock::acquire(outer));
  ASSERT_TRUE(LibraryLock::acquire(inner));
  std::filesystem::create_directories(dir / "fake" / ".quillet-lock");  // a folder does not mark a library
  std::filesystem::create_directories(outer / "jazz" / "ballads");
  write_file(outer / "jazz" / "ballads" / "song.json", "{}");

  struct Case {
    std::filesystem::path path;
    std::optional<std::filesystem::path> root;
  } cases[] = {
      {outer / "jazz" / "ballads" / "song.json", outer},  // two folders below
      {outer / "jazz" / "not-yet.json", outer},           // need not exist
      {outer / "jazz" / "ballads", outer},
      {outer, outer},
      {outer / "sets" / "song.json", outer},
      {inner / "song.json", inner},
      {inner, inner},
      {dir / "fake" / "song.json", std::nullopt},
      {dir / "elsewhere" / "song.json", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(library_sync::library_root_of(c.path), c.root);
    // Released at the end of each round. Otherwise the next case with the same root would wait for
    // this process's own lock.
    auto lock = lock_for_path(c.path);
    ASSERT_TRUE(lock) << lock.error();
    ASSERT_EQ(lock->has_value(), c.root.has_value());
    if (c.root) {
      EXPECT_FALSE(another_process_can_lock(*c.root / ".quillet-lock"));
      const auto other_root = *c.root == outer ? inner : outer;
      // Only the nearest library is locked, so work in `inner` does not hold up `outer`, nor the
      // reverse.
      EXPECT_TRUE(another_process_can_lock(other_root / ".quillet-lock"));
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere"));  // none creates nothing
}

TEST(LockForPath, NoLibraryCreatesNothing) {
  ScratchDir dir;
  std::filesystem::create_directories(dir / "a" / "b");
  auto lock = lock_for_path(dir / "a" / "b" / "song.json");
  ASSERT_TRUE(lock) << lock.error();
  EXPECT_FALSE(lock->has_value());
  // The listings show that a search without a result leaves no lock file at any level it passed.
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"a"});
  EXPECT_EQ(entries(dir / "a"), std::vector<std::string>{"b"});
  EXPECT_TRUE(entries(dir / "a" / "b").empty());
}

}  // namespace
