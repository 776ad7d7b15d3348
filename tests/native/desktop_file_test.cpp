// The setup hook that registers the "varnok" URL scheme for the user.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/scratch_dir.h"

namespace {

const std::string kHook = std::string(VARNOK_SOURCE_DIR) + "/scripts/setup.d/url-scheme";

// system() returns a wait status, not the exit code, so it has to be unpacked. A command ended by
// a signal gives -1, which no exit code can equal.
int run(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Quotes a text as one shell word. A single quote inside closes the string, adds an escaped quote
// and opens it again: it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

class DesktopFile : public testing::Test {
 protected:
  void SetUp() override {
    // Child processes inherit this, so the hook writes into the scratch folder. XDG_DATA_HOME is
    // removed because it would take precedence over the path below HOME.
    setenv("HOME", home_.path().c_str(), 1);
    unsetenv("XDG_DATA_HOME");
  }
  std::filesystem::path applications() const {
    return home_.path() / ".local/share/applications";
  }
  std::filesystem::path desktop_file() const {
    return applications() / "com.quillet.editor.desktop";
  }
  // Each test gets its own fixture object and therefore starts with a new home.
  test_support::ScratchDir home_;
};

TEST_F(DesktopFile, InstalledForTheUserAndValid) {
  ASSERT_EQ(run(quoted(kHook)), 0);
  const std::string text = test_support::read_file(desktop_file());
  // The line breaks on both sides make this match a whole line, not a part of a longer one.
  EXPECT_NE(text.find("\nMimeType=x-scheme-handler/varnok;\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nExec=\"" + std::string(VARNOK_SOURCE_DIR) +
                      "/build/release/src/bin/varnok\" %u\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(run("desktop-file-validate " + quoted(desktop_file().string())), 0);
  // The desktop's cache of handlers names it.
  const std::string cache = test_support::read_file(applications() / "mimeinfo.cache");
  EXPECT_NE(cache.find("x-scheme-handler/varnok=com.quillet.editor.desktop;"), std::string::npos)
      << cache;
}

TEST_F(DesktopFile, RunningAgainChangesNothing) {
  ASSERT_EQ(run(quoted(kHook)), 0);
  // Taken before the second run: equal times show that the file was not even rewritten with the
  // same text.
  const auto written = std::filesystem::last_write_time(desktop_file());
  const std::string first = test_support::read_file(desktop_file());
  ASSERT_EQ(run(quoted(kHook)), 0);
  EXPECT_EQ(test_support::read_file(desktop_file()), first);
  EXPECT_EQ(std::filesystem::last_write_time(desktop_file()), written);
  EXPECT_EQ(test_support::entries(applications()),
            (std::vector<std::string>{"com.quillet.editor.desktop", "mimeinfo.cache"}));
}

TEST_F(DesktopFile, ProgramPathsThatNeedQuoting) {
  // Both rounds write the same desktop file, so the text read after the loop holds the second
  // path.
  for (const std::string path : {"/opt/my apps/varnok", "/tmp/$HOME/\"x\"/`y`/a\\b/100%/varnok"}) {
    ASSERT_EQ(run(quoted(kHook) + " " + quoted(path)), 0) << path;
    EXPECT_EQ(run("desktop-file-validate " + quoted(desktop_file().string())), 0) << path;
  }
  const std::string text = test_support::read_file(desktop_file());
  EXPECT_NE(text.find(R"(Exec="/tmp/\\$HOME/\\"x\\"/\\`y\\`/a\\\\b/100%%/varnok" %u)"),
            std::string::npos)
      << text;
  // A line break in the path has to be refused with a nonzero exit code.
  EXPECT_NE(run(quoted(kHook) + " " + quoted("/tmp/two\nlines")), 0);
}

}  // namespace
