#include "storage/store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "json/read.h"
#include "storage/file_io.h"
#include "storage/chart_fixtures.h"
#include "support/scratch_dir.h"
#include "support/small_file_system.h"
#include "sync/settings.h"

namespace {

namespace fs = std::filesystem;
using storage::SessionPaths;
using storage::Store;
using test_support::entries;
using test_support::mode_of;
using test_support::read_file;
using test_support::ScratchDir;
using test_support::write_file;
using storage_test::chart_file;

// Whether the library lock of `library` is free now. flock locks belong to an
// open file, so a second open in this process contends like another process.
bool lock_is_free(const fs::path& library) {
  const int fd = ::open((library / ".quillet-lock").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

// Inode, size and change time, or zeros for no file.
std::tuple<ino_t, off_t, long, long> file_identity(const fs::path& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return {};
  return {st.st_ino, st.st_size, st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
}

ino_t inode_of(const fs::path& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A save step that records what it was asked to write, and whether the
// library lock was held meanwhile.
struct SaveSpy {
  fs::path library;
  std::vector<SessionPaths> saved;
  bool lock_held = false;
  std::optional<std::string> fail;
  storage::Notices notices;  // what the opening it served noted

  storage::SaveSession step() {
    return [this](const SessionPaths& paths) -> std::expected<void, std::string> {
      saved.push_back(paths);
      lock_held = !lock_is_free(library);
      if (fail) return std::unexpected(*fail);
      return {};
    };
  }
};

class EnvGuard {
 public:
  explicit EnvGuard(const char* name) : name_(name) {
    if (const char* value = std::getenv(name)) old_ = value;
  }
  ~EnvGuard() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// ---------------------------------------------------------------------------
// The data folder

TEST(DataFolder, UnderHomeOrTheTemporaryFolder) {
  const EnvGuard home("HOME");
  const EnvGuard tmpdir("TMPDIR");
  ::setenv("HOME", "/home/ana", 1);
  EXPECT_EQ(Store::default_dir(), "/home/ana/Library/Application Support/Quillet");
  ::setenv("HOME", "", 1);
  EXPECT_EQ(Store::default_dir(), "Library/Application Support/Quillet");
  ::unsetenv("HOME");
  ::setenv("TMPDIR", "/var/tmp/ana", 1);
  EXPECT_EQ(Store::default_dir(), "/var/tmp/ana/Library/Application Support/Quillet");
  ::unsetenv("TMPDIR");
  EXPECT_EQ(Store::default_dir(), "/tmp/Library/Application Support/Quillet");
}

// ---------------------------------------------------------------------------
// Opening a profile

TEST(OpenLibrary, ANewProfileGetsItsLibraryFolderAndSession) {
  ScratchDir dir;
  const Store store(dir / "guest");
  SaveSpy spy{store.library_dir()};
  auto paths = store.prepare_library(SessionPaths{}, spy.step(), spy.notices);
  ASSERT_TRUE(paths) << paths.error();

  ASSERT_EQ(spy.saved.size(), 1u);
  EXPECT_TRUE(spy.lock_held);
  EXPECT_EQ(spy.saved[0].workspace_root, dir / "guest" / "Vazarediri");
  EXPECT_EQ(*paths, spy.saved[0]);
  EXPECT_TRUE(fs::is_regular_file(dir / "guest" / "Vazarediri" / ".quillet-lock"));
  EXPECT_TRUE(lock_is_free(store.library_dir()));
}

TEST(OpenLibrary, ASessionOfThisLibraryIsReturnedAsReadWithoutSaving) {
  ScratchDir dir;
  const Store store(dir / "guest");
  SessionPaths session;
  session.workspace_root = dir / "guest" / "Vazarediri/";  // another spelling of the same folder
  session.active_file = dir / "guest" / "Vazarediri" / "a.json";
  SaveSpy spy{store.library_dir()};
  auto paths = store.prepare_library(session, spy.step(), spy.notices);
  ASSERT_TRUE(paths) << paths.error();
  EXPECT_EQ(*paths, session);
  EXPECT_TRUE(spy.saved.empty());
  EXPECT_TRUE(spy.notices.empty());
  // The folder is re-created with its lock file, which marks it as a
  // library: a library restored without hidden files is locked again.
  EXPECT_TRUE(fs::is_directory(store.library_dir()));
  EXPECT_TRUE(fs::is_regular_file(store.library_dir() / ".quillet-lock"));
  EXPECT_TRUE(lock_is_free(store.library_dir()));
}

// The Part's migration: an older folder with a.json and sub/b.json, a library
// that already holds a different a.json.
struct Migration : testing::Test {
  ScratchDir dir;
  fs::path older = dir / "Biblioteca";
  Store store{dir / "guest"};
  fs::path library = store.library_dir();
  SessionPaths session;

  void SetUp() override {
    fs::create_directories(older / "sub" / "deep");
    write_file(older / "a.json", chart_file("old a"));
    write_file(older / "sub" / "b.json", chart_file("old b"));
    fs::create_directories(library);
    session.workspace_root = older;
    session.active_file = older / "a.json";
    session.expanded_folders = {older / "sub" / "deep", older, dir / "elsewhere"};
    session.tab_files = {older / "sub" / "b.json", std::nullopt, dir / "elsewhere" / "x.json"};
    session.closed_tab_files = {older / "gone.json"};
  }
};

TEST_F(Migration, ChartsAreCopiedAndTheStoredPathsFollowThem) {
  write_file(library / "a.json", chart_file("library a"));
  SaveSpy spy{library};
  auto paths = store.prepare_library(session, spy.step(), spy.notices);
  ASSERT_TRUE(paths) << paths.error();

  EXPECT_EQ(read_file(library / "a.json"), chart_file("library a"));
  EXPECT_EQ(read_file(library / "a (2).json"), chart_file("old a"));
  EXPECT_EQ(read_file(library / "sub" / "b.json"), chart_file("old b"));
  SessionPaths expected;
  expected.workspace_root = library;
  expected.active_file = library / "a (2).json";
  expected.expanded_folders = {library / "sub" / "deep", library, dir / "elsewhere"};
  expected.tab_files = {library / "sub" / "b.json", std::nullopt, dir / "elsewhere" / "x.json"};
  expected.closed_tab_files = {library / "gone.json"};
  EXPECT_EQ(*paths, expected);
  ASSERT_EQ(spy.saved.size(), 1u);
  EXPECT_EQ(spy.saved[0], expected);
  EXPECT_TRUE(spy.lock_held);
  EXPECT_TRUE(lock_is_free(library));
  // The older folder is never changed.
  EXPECT_EQ(entries(older), (std::vector<std::string>{"a.json", "sub"}));
}

TEST_F(Migration, AnEqualChartIsNotWrittenAndThePathPointsAtIt) {
  write_file(library / "a.json", chart_file("old a"));
  const ino_t before = inode_of(library / "a.json");
  SaveSpy spy{library};
  auto paths = store.prepare_library(session, spy.step(), spy.notices);
  ASSERT_TRUE(paths) << paths.error();
  EXPECT_EQ(inode_of(library / "a.json"), before);
  EXPECT_FALSE(fs::exists(library / "a (2).json"));
  EXPECT_EQ(paths->active_file, library / "a.json");
}

TEST_F(Migration, AMissingOlderFolderWithAGitLibraryIsReportedAndNothingIsSaved) {
  fs::remove_all(older);
  fs::create_directories(dir / "guest" / "library.git");
  SaveSpy spy{library};
  auto paths = store.prepare_library(session, spy.step(), spy.notices);
  ASSERT_FALSE(paths);
  EXPECT_EQ(paths.error(),
            "Previous library unavailable: " + older.string() + ". Reconnect it to migrate your scores.");
  EXPECT_TRUE(spy.saved.empty());
  EXPECT_TRUE(lock_is_free(library));
}

TEST_F(Migration, AMissingOlderFolderWithoutAGitLibraryStillMovesThePaths) {
  fs::remove_all(older);
  SaveSpy spy{library};
  auto paths = store.prepare_library(session, spy.step(), spy.notices);
  ASSERT_TRUE(paths) << paths.error();
  EXPECT_EQ(paths->active_file, library / "a.json");
  EXPECT_EQ(paths->tab_files[0], library / "sub" / "b.json");
  EXPECT_EQ(paths->workspace_root, library);
  EXPECT_EQ(spy.saved.size(), 1u);
}

TEST_F(Migration, AnOlderFolderThatIsAFileOrALinkIsRefused) {
  fs::rename(older, dir / "real");
  fs::create_directory_symlink(dir / "real", older);
  SaveSpy spy{library};
  auto linked = store.prepare_library(session, spy.step(), spy.notices);
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.error(), "Invalid library folder: " + older.string());

  fs::remove(older);
  write_file(older, "not a folder");
  auto file = store.prepare_library(session, spy.step(), spy.notices);
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error(), "Invalid library folder: " + older.string());
  EXPECT_TRUE(spy.saved.empty());
  EXPECT_TRUE(lock_is_free(library));
}

TEST_F(Migration, AnOlderFolderHoldingTheLibraryIsNotCopiedIntoItself) {
  session.workspace_root = dir.path();
  write_file(dir / "top.json", chart_file("top"));
  SaveSpy spy{library};
  auto paths = store.prepare_library(session, spy.step(), spy.notices);
  ASSERT_TRUE(paths) << paths.error();
  EXPECT_EQ(read_file(library / "top.json"), chart_file("top"));
  EXPECT_EQ(read_file(library / "Biblioteca" / "a.json"), chart_file("old a"));
  EXPECT_FALSE(fs::exists(library / "guest"));
}

TEST_F(Migration, AFailedSaveIsReportedAndReleasesTheLock) {
  SaveSpy spy{library, {}, false, "Could not save chart: No space left on device"};
  auto paths = store.prepare_library(session, spy.step(), spy.notices);
  ASSERT_FALSE(paths);
  EXPECT_EQ(paths.error(), "Could not save chart: No space left on device");
  EXPECT_TRUE(lock_is_free(library));
}

// A chart that cannot be read stays in the older folder, named in a notice,
// and the stored paths to it stay as they were; the rest moves in.
TEST_F(Migration, ChartsThatCannotBeReadStayBehindAndTheRestMovesIn) {
  write_file(older / "latin1.json", "{\"title\":\"Canci\xf3n\"}");
  write_file(older / "cloud-sync.json", R"({"addresses":[],"certificate":[],"token":"t","library_id":"l"})");
  session.active_file = older / "latin1.json";
  SaveSpy spy{library};
  auto paths = store.prepare_library(session, spy.step(), spy.notices);
  ASSERT_TRUE(paths) << paths.error();

  std::sort(spy.notices.begin(), spy.notices.end());
  EXPECT_EQ(spy.notices, (std::vector<std::string>{
                             "Not copied into the library: " + (older / "cloud-sync.json").string() +
                                 ": Invalid chart JSON: missing field `bars`",
                             "Not copied into the library: " + (older / "latin1.json").string() +
                                 ": File must contain UTF-8 text.",
                         }));
  EXPECT_EQ(paths->workspace_root, library);
  EXPECT_EQ(paths->active_file, older / "latin1.json");
  EXPECT_EQ(paths->tab_files[0], library / "sub" / "b.json");
  EXPECT_EQ(read_file(library / "a.json"), chart_file("old a"));
  EXPECT_FALSE(fs::exists(library / "latin1.json"));
  EXPECT_EQ(read_file(older / "latin1.json"), "{\"title\":\"Canci\xf3n\"}");
  ASSERT_EQ(spy.saved.size(), 1u);
  EXPECT_EQ(spy.saved[0], *paths);
}

// ---------------------------------------------------------------------------
// Opening a profile with its session file

TEST(LoadLibrary, ANewProfileGetsTheDefaultSessionInItsLibrary) {
  ScratchDir dir;
  const Store store(dir / "guest");
  auto session = store.load_library();
  ASSERT_TRUE(session) << session.error();
  storage::Session expected;
  expected.workspace_root = store.library_dir();
  EXPECT_TRUE(*session == expected);
  EXPECT_TRUE(fs::is_regular_file(store.library_dir() / ".quillet-lock"));
  EXPECT_TRUE(lock_is_free(store.library_dir()));
  auto stored = store.load();
  ASSERT_TRUE(stored) << stored.error();
  EXPECT_TRUE(*stored == expected);

  // The next opening takes the short path: nothing is written.
  const ino_t before = inode_of(store.session_file());
  auto again = store.load_library();
  ASSERT_TRUE(again) << again.error();
  EXPECT_TRUE(*again == expected);
  EXPECT_EQ(inode_of(store.session_file()), before);
}

TEST(LoadLibrary, AnOlderBareChartBecomesASessionInTheLibrary) {
  ScratchDir dir;
  const Store store(dir.path());
  write_file(store.session_file(), chart_file("Bare"));
  auto session = store.load_library();
  ASSERT_TRUE(session) << session.error();
  EXPECT_EQ(session->chart, storage_test::titled("Bare"));
  EXPECT_EQ(session->workspace_root, store.library_dir());
  auto stored = store.load();
  ASSERT_TRUE(stored) << stored.error();
  EXPECT_TRUE(*stored == *session);
  EXPECT_EQ(read_file(store.session_file()).rfind("{\"theme\":\"dark\",\"chart\":", 0), 0u);
}

TEST_F(Migration, TheSessionFileFollowsTheCopiedCharts) {
  write_file(library / "a.json", chart_file("library a"));
  storage::Session stored;
  stored.workspace_root = older;
  stored.expanded_folders = session.expanded_folders;
  stored.tabs = {{storage_test::titled("One"), older / "a.json", true},
                 {storage_test::titled("Two"), older / "sub" / "b.json", false}};
  stored.closed_tabs = {{storage_test::titled("Three"), dir / "elsewhere" / "x.json", false}};
  stored.active_tab = 1;
  ASSERT_TRUE(store.save(stored));

  auto opened = store.load_library();
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(opened->workspace_root, library);
  EXPECT_EQ(opened->tabs[0].active_file, library / "a (2).json");
  EXPECT_EQ(opened->tabs[1].active_file, library / "sub" / "b.json");
  EXPECT_EQ(opened->active_file, library / "sub" / "b.json");
  EXPECT_EQ(opened->closed_tabs[0].active_file, dir / "elsewhere" / "x.json");
  EXPECT_EQ(opened->expanded_folders,
            (std::vector<fs::path>{library / "sub" / "deep", library, dir / "elsewhere"}));
  EXPECT_EQ(opened->chart, storage_test::titled("Two"));
  EXPECT_TRUE(opened->tabs[0].document_dirty);
  auto reread = store.load();
  ASSERT_TRUE(reread) << reread.error();
  EXPECT_TRUE(*reread == *opened);
  EXPECT_EQ(read_file(library / "a (2).json"), chart_file("old a"));
}

TEST_F(Migration, FailuresLeaveTheSessionFileUntouched) {
  const struct {
    const char* name;
    std::function<void()> arrange;
    std::string message;
  } cases[] = {
      {"an unreadable session file", [&] { write_file(store.session_file(), "{\"chart\":{\"bars\":[}"); },
       "Invalid saved chart JSON: " + json::parse("{\"chart\":{\"bars\":[}").error().text()},
      {"a session whose older library is out of reach",
       [&] {
         storage::Session stored;
         stored.workspace_root = dir / "unplugged";
         stored.active_file = dir / "unplugged" / "a.json";
         ASSERT_TRUE(store.save(stored));
         fs::create_directories(dir / "guest" / "library.git");
       },
       "Previous library unavailable: " + (dir / "unplugged").string() + ". Reconnect it to migrate your scores."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(library);
    c.arrange();
    const std::string before = read_file(store.session_file());
    const ino_t inode = inode_of(store.session_file());
    auto opened = store.load_library();
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), c.message);
    EXPECT_EQ(read_file(store.session_file()), before);
    EXPECT_EQ(inode_of(store.session_file()), inode);
    EXPECT_TRUE(lock_is_free(library));
  }
  // The unreadable file of the first case stopped before anything else.
  fs::remove_all(library);
  fs::remove_all(dir / "guest" / "library.git");
  write_file(store.session_file(), "{\"chart\":{\"bars\":[}");
  ASSERT_FALSE(store.load_library());
  EXPECT_FALSE(fs::exists(library));

  // The editor keeps a copy aside before it writes over it.
  ASSERT_TRUE(store.backup_corrupt());
  const auto names = entries(dir / "guest");
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[1], "chart.json");
  EXPECT_EQ(read_file(dir / "guest" / names[0]), "{\"chart\":{\"bars\":[}");
  EXPECT_EQ(read_file(store.session_file()), "{\"chart\":{\"bars\":[}");
}

// Opening a profile through its session file: what it notes comes back with
// the session, the healthy session file is not touched, and the temporary
// files of writers that are gone are removed.
TEST(OpenProfile, NoticesComeWithTheSessionAndStrayTemporaryFilesGo) {
  ScratchDir dir;
  const Store store(dir / "guest");
  const fs::path library = store.library_dir();
  storage::Session stored;
  stored.workspace_root = library;
  stored.chart = storage_test::titled("Kept");
  ASSERT_TRUE(store.save(stored));
  fs::create_directories(library / "set");
  // The library was restored without its hidden files: no lock file.
  EXPECT_FALSE(fs::exists(library / ".quillet-lock"));
  const pid_t gone = [] {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
  }();
  const std::string stray = storage::unique_file_name(".quillet", 1, static_cast<std::uint64_t>(gone), 0, "tmp");
  for (const fs::path& folder : {dir / "guest", library, library / "set"}) write_file(folder / stray, "cut off");
  write_file(dir / "guest" / "server.json", "[");
  const std::string before = read_file(store.session_file());
  const ino_t inode = inode_of(store.session_file());

  auto opened = store.open_profile();
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_TRUE(opened->session == *store.load());
  EXPECT_EQ(opened->notice, "Sync server settings left as they are: " + (dir / "guest" / "server.json").string() +
                                ": EOF while parsing a list at line 1 column 1");
  EXPECT_EQ(read_file(store.session_file()), before);
  EXPECT_EQ(inode_of(store.session_file()), inode);
  EXPECT_TRUE(fs::is_regular_file(library / ".quillet-lock"));
  EXPECT_EQ(entries(dir / "guest"), (std::vector<std::string>{"Vazarediri", "chart.json", "server.json"}));
  EXPECT_EQ(entries(library), (std::vector<std::string>{".quillet-lock", "set"}));
  EXPECT_TRUE(entries(library / "set").empty());
}

// A profile on a read-only disk opens: a lock file that is there is not
// opened for writing, and one that is missing and cannot be made is told.
class ReadOnlyProfile : public test_support::SmallFileSystem {};

TEST_F(ReadOnlyProfile, OpensWithOrWithoutItsLockFile) {
  const Store with(path("with")), without(path("without"));
  for (const Store* store : {&with, &without}) {
    storage::Session session;
    session.workspace_root = store->library_dir();
    ASSERT_TRUE(store->save(session));
    fs::create_directories(store->library_dir());
  }
  write_file(with.library_dir() / ".quillet-lock", "");
  remount_read_only();

  auto opened = with.open_profile();
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(opened->notice, std::nullopt);
  auto missing = without.open_profile();
  ASSERT_TRUE(missing) << missing.error();
  EXPECT_EQ(missing->notice, "The library has no lock file: " + (without.library_dir() / ".quillet-lock").string() +
                                 ": " + std::system_category().message(EROFS));
}

TEST(OpenProfile, TheNoticeShowsTheFirstFewAndCountsTheRest) {
  EXPECT_EQ(storage::notice_text({}), std::nullopt);
  EXPECT_EQ(storage::notice_text({"a"}), "a");
  EXPECT_EQ(storage::notice_text({"a", "b", "c"}), "a\nb\nc");
  EXPECT_EQ(storage::notice_text({"a", "b", "c", "d", "e"}), "a\nb\nc\n... and 2 more.");
}

// ---------------------------------------------------------------------------
// The sync settings while opening a profile

struct SyncSettings : testing::Test {
  ScratchDir dir;
  Store store{dir / "profile"};
  fs::path library = store.library_dir();
  fs::path server_file = dir / "profile" / "server.json";
  fs::path sync_file = dir / "profile" / "sync.json";

  library_sync::ServerSettings server(const fs::path& root) {
    library_sync::ServerSettings s;
    s.root = root;
    s.token = "server-secret";
    s.library_id = "lib";
    s.certificate = {1, 2};
    s.private_key = {3, 4};
    s.port = 7843;
    return s;
  }
  library_sync::Pairing pairing(std::optional<fs::path> workspace) {
    library_sync::Pairing p;
    p.addresses = {"studio.local:7843"};
    p.token = "pairing-secret";
    p.library_id = "lib";
    p.workspace = std::move(workspace);
    return p;
  }
  void SetUp() override { fs::create_directories(dir / "profile"); }
};

TEST_F(SyncSettings, TheServersOldRootIsCopiedInAndBothFilesPointAtTheLibrary) {
  const fs::path old_root = dir / "served";
  fs::create_directories(old_root / "set");
  write_file(old_root / "set" / "song.json", chart_file("song"));
  ASSERT_TRUE(library_sync::save_server_settings(server_file, server(old_root)));
  ASSERT_TRUE(library_sync::save_pairing(sync_file, pairing(dir / "served")));
  write_file(dir / "profile" / "cloud-sync.json", "left alone");

  SaveSpy spy{library};
  auto paths = store.prepare_library(SessionPaths{}, spy.step(), spy.notices);
  ASSERT_TRUE(paths) << paths.error();

  EXPECT_EQ(read_file(library / "set" / "song.json"), chart_file("song"));
  auto rewritten = library_sync::ServerSettings::from_json_bytes(read_file(server_file));
  ASSERT_TRUE(rewritten) << rewritten.error();
  EXPECT_TRUE(*rewritten == server(library));
  auto paired = library_sync::Pairing::from_json_bytes(read_file(sync_file));
  ASSERT_TRUE(paired) << paired.error();
  EXPECT_TRUE(*paired == pairing(library));
  EXPECT_EQ(mode_of(server_file), 0600u);
  EXPECT_EQ(mode_of(sync_file), 0600u);
  EXPECT_EQ(read_file(dir / "profile" / "cloud-sync.json"), "left alone");
}

TEST_F(SyncSettings, AServerAlreadyOnTheLibraryIsNotRewrittenButSyncJsonIsStillAligned) {
  ASSERT_TRUE(library_sync::save_server_settings(server_file, server(dir / "profile" / "Vazarediri/")));
  const ino_t before = inode_of(server_file);
  ASSERT_TRUE(library_sync::save_pairing(sync_file, pairing(std::nullopt)));

  SaveSpy spy{library};
  ASSERT_TRUE(store.prepare_library(SessionPaths{}, spy.step(), spy.notices));
  EXPECT_EQ(inode_of(server_file), before);
  auto paired = library_sync::Pairing::from_json_bytes(read_file(sync_file));
  ASSERT_TRUE(paired);
  EXPECT_EQ(paired->workspace, library);
}

TEST_F(SyncSettings, WithoutServerJsonSyncJsonIsLeftAsItIs) {
  ASSERT_TRUE(library_sync::save_pairing(sync_file, pairing(dir / "elsewhere")));
  const std::string before = read_file(sync_file);
  SaveSpy spy{library};
  ASSERT_TRUE(store.prepare_library(SessionPaths{}, spy.step(), spy.notices));
  EXPECT_EQ(read_file(sync_file), before);
}

// Settings that cannot be read, or whose server root is gone, are left as
// they are and named; the profile still opens.
TEST_F(SyncSettings, UnreadableSettingsAreLeftAsTheyAreAndNamed) {
  const std::string server_name = server_file.string(), sync_name = sync_file.string();
  const struct {
    const char* name;
    std::function<void()> arrange;
    std::string notice;
  } cases[] = {
      {"server.json over the cap",
       [&] {
         ASSERT_TRUE(library_sync::save_server_settings(server_file, server(library)));
         ASSERT_EQ(::truncate(server_file.c_str(), static_cast<off_t>(storage::SETTINGS_FILE_CAP + 1)), 0);
       },
       "Sync server settings left as they are: " + server_name + ": File exceeds the 96 MB limit."},
      {"server.json that is not a record", [&] { write_file(server_file, R"({"root":"/r"})"); },
       "Sync server settings left as they are: " + server_name + ": missing field `token` at line 1 column 13"},
      {"server.json that is a FIFO", [&] { ASSERT_EQ(::mkfifo(server_file.c_str(), 0600), 0); },
       "Sync server settings left as they are: " + server_name + ": Not a regular file"},
      {"sync.json that is not a record",
       [&] {
         ASSERT_TRUE(library_sync::save_server_settings(server_file, server(library)));
         write_file(sync_file, "[");
       },
       "Pairing settings left as they are: " + sync_name + ": EOF while parsing a list at line 1 column 1"},
      {"sync.json over the cap",
       [&] {
         ASSERT_TRUE(library_sync::save_server_settings(server_file, server(library)));
         ASSERT_TRUE(library_sync::save_pairing(sync_file, pairing(library)));
         ASSERT_EQ(::truncate(sync_file.c_str(), static_cast<off_t>(storage::SETTINGS_FILE_CAP + 1)), 0);
       },
       "Pairing settings left as they are: " + sync_name + ": File exceeds the 96 MB limit."},
      {"the server's old root is missing",
       [&] { ASSERT_TRUE(library_sync::save_server_settings(server_file, server(dir / "gone"))); },
       "Sync server settings left as they are: " + server_name + ": " + (dir / "gone").string() +
           ": No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(server_file);
    fs::remove(sync_file);
    c.arrange();
    // The files as they were: the same inode, size and change time (some are
    // 96 MiB, too large to compare byte by byte in every build).
    const auto server_before = file_identity(server_file), sync_before = file_identity(sync_file);
    SaveSpy spy{library};
    auto paths = store.prepare_library(SessionPaths{}, spy.step(), spy.notices);
    ASSERT_TRUE(paths) << paths.error();
    EXPECT_EQ(spy.notices, std::vector<std::string>{c.notice});
    EXPECT_EQ(spy.saved.size(), 1u);
    EXPECT_EQ(file_identity(server_file), server_before);
    EXPECT_EQ(file_identity(sync_file), sync_before);
    EXPECT_TRUE(lock_is_free(library));
  }
}

TEST_F(SyncSettings, MessagesNeverShowTheSecrets) {
  // A token and a private key written as text where the reader wants
  // something else.
  write_file(server_file, R"({"root":"/r","token":"t","library_id":"i","certificate":[],)"
                          R"("private_key":"-----BEGIN PRIVATE KEY----- c2VjcmV0","port":1})");
  SaveSpy spy{library};
  ASSERT_TRUE(store.prepare_library(SessionPaths{}, spy.step(), spy.notices));
  ASSERT_EQ(spy.notices.size(), 1u);
  EXPECT_EQ(spy.notices[0].find("c2VjcmV0"), std::string::npos) << spy.notices[0];

  ASSERT_TRUE(library_sync::save_server_settings(server_file, server(library)));
  write_file(sync_file, R"({"addresses":[],"certificate":[],"library_id":"i","token":["pairing-secret"]})");
  SaveSpy again{library};
  ASSERT_TRUE(store.prepare_library(SessionPaths{}, again.step(), again.notices));
  ASSERT_EQ(again.notices.size(), 1u);
  EXPECT_EQ(again.notices[0].find("pairing-secret"), std::string::npos) << again.notices[0];
}

// ---------------------------------------------------------------------------
// The rescue copy of an unreadable session file

TEST(BackupCorrupt, KeepsAPrivateCopyBesideTheSessionFile) {
  ScratchDir dir;
  const Store store(dir.path());
  const std::string broken = std::string("{\"chart\":") + std::string(20000, 'x') + "\xff";
  write_file(store.session_file(), broken);

  ASSERT_TRUE(store.backup_corrupt());
  ASSERT_TRUE(store.backup_corrupt());
  const auto names = entries(dir.path());
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[2], "chart.json");
  const std::regex pattern("chart-recovered-[0-9]+-" + std::to_string(::getpid()) + "-[0-9]+\\.json");
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_TRUE(std::regex_match(names[i], pattern));
    EXPECT_EQ(read_file(dir / names[i]), broken);
    EXPECT_EQ(mode_of(dir / names[i]), 0600u);
  }
  EXPECT_EQ(read_file(store.session_file()), broken);
}

TEST(BackupCorrupt, NothingToKeepAndFailures) {
  ScratchDir dir;
  const Store store(dir.path());
  ASSERT_TRUE(store.backup_corrupt());
  EXPECT_TRUE(entries(dir.path()).empty());

  // A session "file" that opens but cannot be read: no copy is left behind.
  fs::create_directory(store.session_file());
  auto unreadable = store.backup_corrupt();
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error(), "Could not preserve previous file: " + store.session_file().string() + ": Is a directory");
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"chart.json"});

  const Store nowhere(dir / "chart.json" / "inner");
  fs::remove(store.session_file());
  write_file(store.session_file(), "x");
  auto not_a_folder = nowhere.backup_corrupt();
  ASSERT_FALSE(not_a_folder);
  EXPECT_EQ(not_a_folder.error(),
            "Could not preserve previous file: " + nowhere.session_file().string() + ": Not a directory");

  // A FIFO is refused, not waited on.
  fs::remove(store.session_file());
  ASSERT_EQ(::mkfifo(store.session_file().c_str(), 0600), 0);
  auto fifo = store.backup_corrupt();
  ASSERT_FALSE(fifo);
  EXPECT_EQ(fifo.error(), "Could not preserve previous file: " + store.session_file().string() + ": Not a regular file");
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"chart.json"});
}

// The editor puts the session file aside only when it cannot be read: one
// that reads was not what kept the profile from opening, and is kept.
TEST(BackupCorrupt, ASessionFileThatReadsIsKept) {
  ScratchDir dir;
  const Store store(dir.path());
  storage::Session session;
  session.chart.title = "Mine";
  ASSERT_TRUE(store.save(session));
  const std::string before = read_file(store.session_file());
  auto kept = store.backup_corrupt();
  ASSERT_FALSE(kept);
  EXPECT_EQ(kept.error(), "The session file " + store.session_file().string() + " can be read; it is kept as it is.");
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"chart.json"});
  EXPECT_EQ(read_file(store.session_file()), before);
}

}  // namespace
