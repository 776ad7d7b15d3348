// The texts of the version rows and copies, and a local version's age.
#include <gtest/gtest.h>

#include <chrono>

#include "book/repertoire_window.h"
#include "support/scratch_dir.h"

namespace book {
namespace {

// Minutes do not roll over into hours: 7200 s reads as 120 min. A negative age, as from a clock
// that runs behind, shows as zero.
TEST(VersionRows, LabelsCountWholeMinutesAndSeconds) {
  EXPECT_EQ(version_row_label(1, 59), "1 · hace 0 min 59 s");
  EXPECT_EQ(version_row_label(2, 61), "2 · hace 1 min 1 s");
  EXPECT_EQ(version_row_label(3, 7200), "3 · hace 120 min 0 s");
  EXPECT_EQ(version_row_label(4, -5), "4 · hace 0 min 0 s");
}

TEST(VersionRows, CopyTitlesKeepTheFirst185Characters) {
  EXPECT_EQ(copy_title(""), " · copia");
  EXPECT_EQ(copy_title("Blue"), "Blue · copia");
  const std::string long_title(190, 'a');
  EXPECT_EQ(copy_title(long_title), std::string(185, 'a') + " · copia");
  // Characters, not bytes: 200 "é" keep 185 of them whole.
  std::string accented;
  for (int i = 0; i < 200; ++i) accented += "é";
  // Each "é" takes two bytes in UTF-8, so 185 characters are 370 bytes. A cut at 185 bytes would
  // split one in half.
  EXPECT_EQ(copy_title(accented), accented.substr(0, 370) + " · copia");
}

// Only the last extension goes, so "Blue.bak.json" keeps ".bak". A name that is nothing but
// ".json" has no extension and stays whole, and a path ending in a slash has no name. Trimming
// also covers Unicode spaces such as U+00A0 and U+3000.
TEST(VersionRows, EntryNamesAndTrimming) {
  EXPECT_EQ(entry_name("Jazz/Blue.json"), "Blue");
  EXPECT_EQ(entry_name("Blue.bak.json"), "Blue.bak");
  EXPECT_EQ(entry_name("Jazz/.json"), ".json");
  EXPECT_EQ(entry_name("Jazz/"), "");
  EXPECT_EQ(entry_name("Bad\xff.json"), "Bad\xef\xbf\xbd");
  EXPECT_EQ(trim_white("\u00a0 Set 1\t\u3000"), "Set 1");
  EXPECT_EQ(trim_white("   "), "");
}

TEST(VersionRows, LocalAgesFromTheModificationTime) {
  test_support::ScratchDir dir;
  const auto file = dir / "00000001700000000000.json";
  test_support::write_file(file, "{}");
  // File times use their own clock, so the system time is converted first. The extra 250 ms make
  // the age a fraction: 61 - 0.25 = 60.75 s, which must come out as 60 and not be rounded up.
  const auto written = std::chrono::file_clock::from_sys(std::chrono::sys_seconds{std::chrono::seconds{1'700'000'000}} +
                                                         std::chrono::milliseconds{250});
  std::filesystem::last_write_time(file, written);
  EXPECT_EQ(file_age(file, 1'700'000'061), 60);  // 60.75 s, in whole seconds
  EXPECT_EQ(file_age(file, 1'699'999'000), 0);   // in the future
  // A file that is gone gives age 0 instead of an error.
  EXPECT_EQ(file_age(dir / "gone.json", 1'700'000'061), 0);
}

}  // namespace
}  // namespace book
