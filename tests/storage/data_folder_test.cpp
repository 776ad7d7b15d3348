// The data folder's lock, and the checks of the fallback data folder in the
// temporary folder. Another user's folder is faked by checking against a
// user id that is not ours.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "storage/data_folder.h"
#include "storage/store.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::mode_of;
using test_support::ScratchDir;

// The check makes what is missing as well as judging it: starting from an empty temporary folder,
// it has to create three nested levels, each with mode 0700 and not just the innermost.
TEST(FallbackDataFolder, MadePrivateWhereMissing) {
  ScratchDir temporary;
  ASSERT_TRUE(storage::check_fallback_data_dir(temporary.path(), getuid()));
  for (const char* folder : {"Library", "Library/Application Support", "Library/Application Support/Quillet"}) {
    EXPECT_TRUE(fs::is_directory(temporary / folder)) << folder;
    EXPECT_EQ(mode_of(temporary / folder), 0700u) << folder;
  }
  // Ours already: used as it is, also when others may read it (an older run's).
  chmod((temporary / "Library").c_str(), 0755);
  // The second call finds the three levels in place. It must accept mode 0755 and leave it alone,
  // since only write access for others is refused, as the 0777 case of the next test shows.
  EXPECT_TRUE(storage::check_fallback_data_dir(temporary.path(), getuid()));
  EXPECT_EQ(mode_of(temporary / "Library"), 0755u);
}

TEST(FallbackDataFolder, RefusedUnlessTheUsersOwn) {
  struct Case {
    const char* what;
    void (*plant)(const fs::path& temporary);
    uid_t user;  // whom the folders must belong to
    std::string message;
  };
  const uid_t me = getuid();
  const Case cases[] = {
      {"another user's", [](const fs::path& t) { fs::create_directories(t / "Library/Application Support"); }, me + 1,
       "/Library belongs to another user."},
      {"writable by others",
       [](const fs::path& t) {
         fs::create_directories(t / "Library/Application Support");
         // Set by chmod because the umask would take write bits away from a mode given at
         // creation. The expected message names this inner folder, so the check goes down level by
         // level and Library itself has passed.
         chmod((t / "Library/Application Support").c_str(), 0777);
       },
       me, "/Library/Application Support can be changed by other users."},
      {"a file", [](const fs::path& t) { test_support::write_file(t / "Library", "x"); }, me,
       "/Library is not a folder."},
      {"a link to a folder",
       [](const fs::path& t) {
         fs::create_directories(t / "elsewhere");
         // The link leads to a folder that is the user's own, so the refusal has to come from
         // looking at the link itself and not at what it leads to.
         fs::create_directory_symlink(t / "elsewhere", t / "Library");
       },
       me, "/Library is not a folder."},
  };
  for (const Case& c : cases) {
    ScratchDir temporary;
    c.plant(temporary.path());
    const auto checked = storage::check_fallback_data_dir(temporary.path(), c.user);
    ASSERT_FALSE(checked) << c.what;
    EXPECT_EQ(checked.error(), temporary.path().string() + c.message) << c.what;
    EXPECT_FALSE(fs::exists(temporary / "Library/Application Support/Quillet")) << c.what << ": nothing made inside";
    // Matters for the link case: a check that followed the link would have made its folders in
    // here.
    EXPECT_FALSE(fs::exists(temporary / "elsewhere/Application Support")) << c.what;
  }
}

TEST(FallbackDataFolder, TheTemporaryFolderStandsInForHome) {
  const char* saved = std::getenv("TMPDIR");
  // Copied because the setenv and unsetenv calls below may invalidate the pointer that getenv
  // returned.
  const std::string kept = saved ? saved : "";
  setenv("TMPDIR", "/var/tmp/x", 1);
  EXPECT_EQ(storage::temporary_folder(), "/var/tmp/x");
  // A TMPDIR that is set but empty counts as unset and gives /tmp.
  setenv("TMPDIR", "", 1);
  EXPECT_EQ(storage::temporary_folder(), "/tmp");
  unsetenv("TMPDIR");
  EXPECT_EQ(storage::temporary_folder(), "/tmp");
  if (saved) setenv("TMPDIR", kept.c_str(), 1);
}

TEST(DataFolderLock, OneHolderAtATime) {
  ScratchDir dir;
  // Neither level exists yet, so taking the lock has to make both before it can create the lock
  // file.
  const fs::path data = dir / "new" / "data";
  auto first = storage::DataFolderLock::take(data);
  ASSERT_TRUE(first) << first.error();
  EXPECT_TRUE(first->holds_lock());
  EXPECT_TRUE(fs::is_regular_file(data / storage::EDITOR_LOCK_FILE)) << "the folder is made as needed";

  // Another holder, here or in another process, is refused at once.
  const auto second = storage::DataFolderLock::take(data);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "Varnok is already running with the data folder " + data.string() + ".");
  const std::string probe = "flock -n " + (data / storage::EDITOR_LOCK_FILE).string() + " true";
  // A missing flock command would also give a nonzero status; the probe that expects 0 further
  // down shows that the command does run.
  EXPECT_NE(std::system(probe.c_str()), 0);

  // Dropping it lets the next one in.
  { const storage::DataFolderLock released = std::move(*first); }
  // The lock was moved into the scoped object, whose destructor released it at the closing brace,
  // although `first` itself is still in scope.
  EXPECT_EQ(std::system(probe.c_str()), 0);
  EXPECT_TRUE(storage::DataFolderLock::take(data));
}

TEST(DataFolderLock, AFolderThatCannotBeMade) {
  ScratchDir dir;
  test_support::write_file(dir / "file", "x");
  const auto taken = storage::DataFolderLock::take(dir / "file" / "data");
  ASSERT_FALSE(taken);
  // Only the start of the message is compared; the reason after the colon is left open.
  EXPECT_TRUE(taken.error().starts_with("Could not lock the data folder " + (dir / "file" / "data").string() + ": "))
      << taken.error();
}

}  // namespace
