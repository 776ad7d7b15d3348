// The command line, read exactly as given: whole, case-sensitive option
// names, values taken whatever they are, "--help" ending the reading; and the
// claim on the data folder that follows it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/command_line.h"
#include "runtime/desktop.h"
#include "storage/store.h"
#include "support/scratch_dir.h"

namespace {

using runtime::CommandLine;
using runtime::read_command_line;

// The size counts bytes, not characters: the dash alone takes three in UTF-8. Three newlines with
// the last at the very end mean that the final line is terminated too.
TEST(CommandLine, UsageIsThreeLinesOfOneHundredBytes) {
  EXPECT_EQ(runtime::kUsage.size(), 100u);
  EXPECT_EQ(std::count(runtime::kUsage.begin(), runtime::kUsage.end(), '\n'), 3);
  EXPECT_TRUE(runtime::kUsage.starts_with("Varnok \xE2\x80\x94 native chord chart editor\n"));
  EXPECT_TRUE(runtime::kUsage.ends_with("--diagnostics <report.json> (testing only)\n"));
}

// The arguments leave out the program name: the first element is already read as an option. The
// views point at string literals, which outlive the table.
struct Case {
  const char* what;
  std::vector<std::string_view> args;
  CommandLine want;
};

TEST(CommandLine, ArgumentTable) {
  // The default folder is handed in, so the table does not depend on the environment. It is the
  // expected folder wherever no --data-dir with a value was read.
  const std::filesystem::path home = "/home/u/Library/Application Support/Quillet";
  auto line = [&](bool help, std::filesystem::path dir, std::optional<std::filesystem::path> report = {}) {
    return CommandLine{help, std::move(dir), std::move(report)};
  };
  // An unknown argument is skipped alone, without the one after it. In the row with the link,
  // skipping two would swallow --data-dir and leave the default folder instead of /a. A known
  // option takes its value unseen: "--data-dir", "--diagnostics" gives a folder named
  // --diagnostics and no report.
  const Case cases[] = {
      {"no arguments", {}, line(false, home)},
      {"a data folder", {"--data-dir", "/d"}, line(false, "/d")},
      {"a report path", {"--diagnostics", "r.json"}, line(false, home, "r.json")},
      {"--data-dir last is ignored", {"--data-dir"}, line(false, home)},
      {"--diagnostics last is ignored", {"--diagnostics"}, line(false, home)},
      {"the value is the next argument whatever it is", {"--data-dir", "--diagnostics"}, line(false, "--diagnostics")},
      {"even --help as a value", {"--diagnostics", "--help"}, line(false, home, "--help")},
      {"a later folder replaces an earlier one", {"--data-dir", "/a", "--data-dir", "/b"}, line(false, "/b")},
      {"a later report replaces an earlier one", {"--diagnostics", "a", "--diagnostics", "b"}, line(false, home, "b")},
      {"an = form is not the option", {"--data-dir=/a"}, line(false, home)},
      {"nor a one-letter form", {"-d", "/a"}, line(false, home)},
      {"nor the word without dashes", {"data-dir", "/a"}, line(false, home)},
      {"nor another case", {"--Data-Dir", "/a", "--HELP"}, line(false, home)},
      {"nor a prefix", {"--data", "/a", "--diag", "r"}, line(false, home)},
      {"unknown arguments are skipped", {"varnok://score/0123456789abcdef0123456789abcdef", "--data-dir", "/a", "x"},
       line(false, "/a")},
      {"an empty value is a value", {"--data-dir", ""}, line(false, "")},
      {"bytes that are not UTF-8 are kept", {"--data-dir", "/d\xff"}, line(false, "/d\xff")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_command_line(c.args, home), c.want) << c.what;
  }
}

TEST(CommandLine, HelpEndsTheReading) {
  const std::filesystem::path home = "/h";
  struct HelpCase {
    const char* what;
    std::vector<std::string_view> args;
  };
  const HelpCase cases[] = {
      {"alone", {"--help"}},
      {"after a data folder", {"--data-dir", "/a", "--help"}},
      {"after a report path", {"--diagnostics", "r.json", "--help"}},
      {"before other options", {"--help", "--data-dir", "/a", "--diagnostics", "r"}},
  };
  // Earlier options are consumed together with their values, so --help is met in option position
  // here. Directly after --diagnostics it would be the report path, as in the table above.
  for (const HelpCase& c : cases) {
    CommandLine got = read_command_line(c.args, home);
    EXPECT_TRUE(got.help) << c.what;
  }
  // Options after it are not read.
  CommandLine after = read_command_line(std::vector<std::string_view>{"--help", "--diagnostics", "r"}, home);
  EXPECT_FALSE(after.diagnostics);
}

// Before the window: the data folder is claimed for this editor. Without HOME
// the default folder lies in the temporary folder and must be the user's own;
// a folder given on the command line is the user's choice and is not checked.
TEST(ClaimDataFolder, TheFallbackFolderIsCheckedAndTheFolderLocked) {
  test_support::ScratchDir temporary;
  const char* home = std::getenv("HOME");
  // The text is copied because changing the environment may invalidate what getenv returned.
  // Afterwards the pointers serve only to tell a variable that was unset from one that was empty.
  const std::string kept_home = home ? home : "";
  const char* tmpdir = std::getenv("TMPDIR");
  const std::string kept_tmpdir = tmpdir ? tmpdir : "";
  unsetenv("HOME");
  setenv("TMPDIR", temporary.path().c_str(), 1);

  // A plain file now stands where the default path needs a folder, so the claim has to fail and
  // name that very component.
  test_support::write_file(temporary / "Library", "not a folder");
  const auto refused = runtime::claim_data_folder(storage::Store::default_dir());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Refusing the data folder: " + (temporary / "Library").string() + " is not a folder.");
  // The blocking file is still there: a folder named outright does not depend on the default path.
  // The test has not created this folder beforehand.
  EXPECT_TRUE(runtime::claim_data_folder(temporary / "chosen"));

  // With the file out of the way, the same default path can be claimed.
  std::filesystem::remove(temporary / "Library");
  const auto claimed = runtime::claim_data_folder(storage::Store::default_dir());
  ASSERT_TRUE(claimed) << claimed.error();
  // Mode 0700 gives access to the owner alone, which matters for a folder lying in a shared
  // temporary place.
  EXPECT_EQ(test_support::mode_of(storage::Store::default_dir()), 0700u);
  // The first result is still in scope and holds its claim, so a second one on the same folder
  // fails even within one process.
  EXPECT_FALSE(runtime::claim_data_folder(storage::Store::default_dir())) << "held by the first claim";

  // HOME was removed above, so nothing needs undoing if it was unset before. TMPDIR was given a
  // value, so it has to be unset again in that case.
  if (home) setenv("HOME", kept_home.c_str(), 1);
  if (tmpdir) setenv("TMPDIR", kept_tmpdir.c_str(), 1); else unsetenv("TMPDIR");
}

}  // namespace
