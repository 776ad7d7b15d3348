/*
 * Checks the order in which find_tool looks for a program: the environment variable first, then
 * the candidate paths, then the folders of PATH with the given names. The tests that search build
 * small programs in a scratch folder and set the variables through an EnvGuard, because the lookup
 * depends on state of the whole process. The last two tests check the ready-made tool
 * descriptions, which bundle a variable, candidates and names and can be passed to find_tool as
 * they are.
 */
#include "import/external/tools.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "import/external/env_guard.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using import::external::find_tool;
using test_support::EnvGuard;
using test_support::ScratchDir;
using test_support::write_file;

// The order counts: within one folder the earlier name wins, so mscore beats musescore in the
// "both" case below.
const std::vector<std::string> kMuseScoreNames = {"mscore", "musescore", "MuseScore4"};

// The tests compare paths and do not run the script, so a shebang line is content enough.
void make_program(const fs::path& path) {
  fs::create_directories(path.parent_path());
  write_file(path, "#!/bin/sh\n");
  ::chmod(path.c_str(), 0755);
}

// Runs with the current folder set to `folder`.
class InFolder {
 public:
  // The old folder is saved before the body changes it. The current folder belongs to the whole
  // process, so without the destructor later tests would resolve relative paths here.
  explicit InFolder(const fs::path& folder) : before_(fs::current_path()) { fs::current_path(folder); }
  ~InFolder() { fs::current_path(before_); }

 private:
  fs::path before_;
};

TEST(FindTool, TheVariableIsTakenUnchecked) {
  EnvGuard env;
  ScratchDir dir;
  make_program(dir / "a" / "mscore");
  env.set("PATH", (dir / "a").string());
  const std::vector<fs::path> candidates = {dir / "a" / "mscore"};

  env.set("VARNOK_MUSESCORE", "/nowhere/mscore");
  EXPECT_EQ(find_tool("VARNOK_MUSESCORE", candidates, kMuseScoreNames), fs::path("/nowhere/mscore"));
  // Set but empty still counts as set: the answer is an empty path, neither nullopt nor the
  // candidate. Unsetting the variable is what lets the search go on.
  env.set("VARNOK_MUSESCORE", "");
  EXPECT_EQ(find_tool("VARNOK_MUSESCORE", candidates, kMuseScoreNames), fs::path(""));
  env.unset("VARNOK_MUSESCORE");
  EXPECT_EQ(find_tool("VARNOK_MUSESCORE", candidates, kMuseScoreNames), dir / "a" / "mscore");
}

TEST(FindTool, CandidatesInOrderBeforeThePath) {
  EnvGuard env;
  // A value inherited from the shell would win over the candidates and PATH, so it is cleared
  // first.
  env.unset("VARNOK_AUDIVERIS");
  ScratchDir dir;
  fs::create_directories(dir / "folder" / "audiveris");  // a folder, not a program
  make_program(dir / "Audiveris.app" / "Contents" / "MacOS" / "Audiveris");
  make_program(dir / "later");
  make_program(dir / "bin" / "audiveris");
  ::symlink((dir / "later").c_str(), (dir / "link").c_str());
  env.set("PATH", (dir / "bin").string());

  const std::vector<std::string> names = {"audiveris", "Audiveris"};
  // The first entry does not exist and the second is a folder, so the third is the first real
  // program. The entry after it and the copy in bin are not reached.
  EXPECT_EQ(find_tool("VARNOK_AUDIVERIS",
                      {dir / "missing", dir / "folder" / "audiveris", dir / "Audiveris.app/Contents/MacOS/Audiveris",
                       dir / "later"},
                      names),
            dir / "Audiveris.app/Contents/MacOS/Audiveris");
  // The answer is the path of the link itself, not of the program it points to.
  EXPECT_EQ(find_tool("VARNOK_AUDIVERIS", {dir / "missing", dir / "link"}, names), dir / "link")
      << "links are followed";
  EXPECT_EQ(find_tool("VARNOK_AUDIVERIS", {dir / "missing"}, names), dir / "bin" / "audiveris");
  // bin is still on PATH and holds audiveris, so it is the empty name list that stops the search.
  EXPECT_EQ(find_tool("VARNOK_AUDIVERIS", {dir / "missing"}, {}), std::nullopt) << "no names, no search";
}

TEST(FindTool, SearchPathFolders) {
  EnvGuard env;
  env.unset("VARNOK_MUSESCORE");
  ScratchDir dir;
  make_program(dir / "current" / "mscore");
  make_program(dir / "both" / "musescore");
  make_program(dir / "both" / "mscore");
  make_program(dir / "third" / "mscore");
  fs::create_directories(dir / "dironly" / "mscore");
  make_program(dir / "dironly" / "MuseScore4");
  // Declared after dir and so destroyed before it: the process has left the scratch folder by the
  // time dir goes away.
  InFolder here(dir / "current");

  struct Case {
    std::string path;
    std::optional<fs::path> expected;
  };
  // This folder is never created, so its piece of PATH matches nothing and the result shows where
  // the empty piece stands in the order.
  const std::string a = (dir / "empty-a").string();
  const Case cases[] = {
      // The empty piece is the current folder, tried after the first folder
      // and before the third.
      {a + "::" + (dir / "third").string(), fs::path("mscore")},
      {(dir / "third").string() + "::" + a, dir / "third" / "mscore"},
      {a + ":" + (dir / "third").string() + ":", dir / "third" / "mscore"},
      {":" + a, fs::path("mscore")},
      {a + ":", fs::path("mscore")},
      {"", fs::path("mscore")},
      // Every name in a folder before the next folder.
      {(dir / "both").string() + ":" + (dir / "third").string(), dir / "both" / "mscore"},
      // A folder named like the program is skipped.
      {(dir / "dironly").string(), dir / "dironly" / "MuseScore4"},
      {a, std::nullopt},
  };
  for (const Case& c : cases) {
    env.set("PATH", c.path);
    EXPECT_EQ(find_tool("VARNOK_MUSESCORE", {}, kMuseScoreNames), c.expected) << "PATH=" << c.path;
  }
  // Unset differs from empty: PATH="" above finds mscore in the current folder, while no PATH
  // finds nothing, though that program is still there.
  env.unset("PATH");
  EXPECT_EQ(find_tool("VARNOK_MUSESCORE", {}, kMuseScoreNames), std::nullopt);
}

TEST(FindTool, TheToolsFolderFollowsHome) {
  EnvGuard env;
  ScratchDir dir;
  env.set("HOME", dir.path().string());
  // An existing PATH could lead to tools installed on the machine, so it points to a folder that
  // does not exist.
  env.set("PATH", (dir / "nothing").string());
  for (const char* v : {"VARNOK_AUDIVERIS", "VARNOK_PREPARE_PRINTED", "VARNOK_HANDWRITTEN"}) env.unset(v);
  const fs::path tools = dir / "Library/Application Support/Quillet/Import";
  EXPECT_EQ(import::external::import_tools_folder(), tools);

  // The same lookup succeeds below once the file exists, so an earlier miss must not be
  // remembered.
  EXPECT_EQ(find_tool(import::external::prepare_printed_tool()), std::nullopt);
  make_program(tools / "prepare-printed");
  make_program(tools / "recognize-handwritten");
  make_program(tools / "audiveris");
  EXPECT_EQ(find_tool(import::external::prepare_printed_tool()), tools / "prepare-printed");
  EXPECT_EQ(find_tool(import::external::handwritten_tool()), tools / "recognize-handwritten");
  EXPECT_EQ(find_tool(import::external::audiveris_tool()), tools / "audiveris");
  env.set("VARNOK_HANDWRITTEN", "/elsewhere/hw");
  EXPECT_EQ(find_tool(import::external::handwritten_tool()), fs::path("/elsewhere/hw"));
  EXPECT_TRUE(import::external::prepare_printed_tool().names.empty()) << "the tools folder only";
}

TEST(FindTool, MuseScoreOnLinux) {
  // Only the description is compared, so the test does not need MuseScore installed. List order is
  // compared too, since the first match wins.
  const auto tool = import::external::musescore_tool();
  EXPECT_EQ(tool.variable, "VARNOK_MUSESCORE");
  EXPECT_EQ(tool.candidates, (std::vector<fs::path>{"/usr/bin/mscore3", "/usr/bin/musescore3"}));
  EXPECT_EQ(tool.names, kMuseScoreNames);
}

}  // namespace
