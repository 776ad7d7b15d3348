// The chart history walks a real bare repository built with the git command
// line, and reads its versions back.
#include <gtest/gtest.h>

#include <cstdio>

#include "book/chart_history.h"
#include "git_library_fixture.h"
#include "support/git_hash.h"

namespace book {
namespace {

using book_test::GitLibrary;

// Runs the worker on the calling thread, so its answer has to be in the channel by the time it
// returns; try_recv does not wait. The second try_recv catches a worker that answers twice.
// Without an answer the check fails and an empty list is returned, so the caller can go on.
std::vector<HistoryVersion> history(const std::string& repository, const std::string& chart) {
  auto [sender, receiver] = channel::channel<std::vector<HistoryVersion>>();
  history_worker({repository, chart, std::move(sender)});
  std::optional<std::vector<HistoryVersion>> answer = receiver.try_recv();
  EXPECT_TRUE(answer.has_value()) << "the worker sends exactly one answer";
  EXPECT_FALSE(receiver.try_recv().has_value());
  return answer.value_or(std::vector<HistoryVersion>{});
}

std::string hex(const std::array<std::uint8_t, 20>& id) {
  std::string out;
  // Two digits and the terminating null. The padding in %02x keeps small bytes at two digits, 5 as
  // "05", so 20 bytes give 40 characters.
  char digits[3];
  for (std::uint8_t b : id) {
    std::snprintf(digits, sizeof digits, "%02x", b);
    out += digits;
  }
  return out;
}

// Each number gives a different text and so a different blob id. The final newline is part of the
// hashed bytes.
std::string version(int n) { return "{\"title\": \"v" + std::to_string(n) + "\"}\n"; }

TEST(ChartHistory, NothingWithoutTheChartTheBranchOrTheRepository) {
  GitLibrary git;
  git.write("Other.json", version(1));
  ASSERT_TRUE(git.commit(1'700'000'000));
  EXPECT_TRUE(history(git.bare.string(), "New.json").empty());
  EXPECT_TRUE(history((git.dir / "missing.git").string(), "Other.json").empty());
  // The branch is not "library".
  ASSERT_TRUE(git.git("branch -q -m library main"));
  // The commit with Other.json still exists under the branch's new name, but it is not reached
  // from there.
  EXPECT_TRUE(history(git.bare.string(), "Other.json").empty());
}

TEST(ChartHistory, EachContentOnceAtItsNewestCommitNewestFirst) {
  GitLibrary git;
  const std::int64_t t0 = 1'700'000'000;
  // A, B, back to A, then a pass that changes another chart only.
  git.write("Jazz/Blue.json", version(1));
  ASSERT_TRUE(git.commit(t0));
  git.write("Jazz/Blue.json", version(2));
  ASSERT_TRUE(git.commit(t0 + 10));
  git.write("Jazz/Blue.json", version(1));
  ASSERT_TRUE(git.commit(t0 + 20));
  git.write("Other.json", version(9));
  ASSERT_TRUE(git.commit(t0 + 30));
  const std::vector<HistoryVersion> found = history(git.bare.string(), "Jazz/Blue.json");
  // Four commits give two entries: version(1) stands in the commits at t0, t0 + 20 and t0 + 30 and
  // is listed once, version(2) only in the one at t0 + 10.
  ASSERT_EQ(found.size(), 2u);
  // An entry's time is that of the newest commit that still holds the content, even one that did
  // not touch the chart.
  EXPECT_EQ(found[0].time, t0 + 30);  // A, still in the newest commit
  EXPECT_EQ(hex(found[0].blob), test_support::git_hash_object(version(1)));
  EXPECT_EQ(found[1].time, t0 + 10);
  EXPECT_EQ(hex(found[1].blob), test_support::git_hash_object(version(2)));
  EXPECT_EQ(found[0].repository, git.bare.string());
  // A folder at the path is no version, nor is a path below a file.
  EXPECT_TRUE(history(git.bare.string(), "Jazz").empty());
  EXPECT_TRUE(history(git.bare.string(), "Other.json/x.json").empty());
}

TEST(ChartHistory, FiftyPassesListTheNewestForty) {
  GitLibrary git;
  for (int i = 0; i < 50; ++i) {
    git.write("Blue.json", version(i));
    ASSERT_TRUE(git.commit(1'700'000'000 + i));
  }
  const std::vector<HistoryVersion> found = history(git.bare.string(), "Blue.json");
  // Of the versions 0 to 49 the newest forty are 49 down to 10, so the last entry carries the time
  // of commit 10.
  ASSERT_EQ(found.size(), 40u);
  EXPECT_EQ(hex(found.front().blob), test_support::git_hash_object(version(49)));
  EXPECT_EQ(hex(found.back().blob), test_support::git_hash_object(version(10)));
  EXPECT_EQ(found.back().time, 1'700'000'010);
}

TEST(ChartHistory, RenamesAndRestoresCountByPathAndContent) {
  GitLibrary git;
  git.write("Old.json", version(1));
  ASSERT_TRUE(git.commit(1'700'000'000));
  git.remove("Old.json");
  git.write("New.json", version(2));
  ASSERT_TRUE(git.commit(1'700'000'100));
  // Deleted, then restored with the same content.
  git.remove("New.json");
  ASSERT_TRUE(git.commit(1'700'000'200));
  git.write("New.json", version(2));
  ASSERT_TRUE(git.commit(1'700'000'300));
  const std::vector<HistoryVersion> found = history(git.bare.string(), "New.json");
  // version(1) was only ever stored at Old.json, so it does not count for New.json. The restored
  // version(2) has the same blob as before its deletion and merges into one entry with the later
  // time.
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].time, 1'700'000'300);
}

TEST(ChartHistory, AVersionReadsBackAsText) {
  GitLibrary git;
  git.write("Blue.json", version(7));
  ASSERT_TRUE(git.commit(1'700'000'000));
  git.write("Bad.json", std::string("{\"title\": \"\xff\"}"));
  ASSERT_TRUE(git.commit(1'700'000'001));
  const std::vector<HistoryVersion> found = history(git.bare.string(), "Blue.json");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(read_history_blob(found[0]), version(7));

  const std::vector<HistoryVersion> bad = history(git.bare.string(), "Bad.json");
  // Listing does not look at the text, so a chart with broken bytes still appears; only reading it
  // gives the error.
  ASSERT_EQ(bad.size(), 1u);
  // The byte 0xff follows the eleven characters {"title": ", which take the indexes 0 to 10.
  EXPECT_EQ(read_history_blob(bad[0]).error(), "invalid utf-8 sequence of 1 bytes from index 11");

  HistoryVersion missing = found[0];
  // First an id that matches no object in a repository that exists, then a repository that does
  // not exist; both have to give an error text.
  missing.blob.fill(0xab);
  EXPECT_FALSE(read_history_blob(missing).error().empty());
  missing.repository = (git.dir / "gone.git").string();
  EXPECT_FALSE(read_history_blob(missing).error().empty());
}

TEST(ChartHistory, Utf8ErrorTexts) {
  struct Case {
    std::string text;
    // No value means the text is valid UTF-8.
    std::optional<std::string> error;
  };
  // "Incomplete" is for a text that ends inside a sequence that was right so far, "invalid" for
  // one broken by a wrong byte. The index counts the good bytes before it. In "a\xe2\x82z" the z
  // breaks a sequence after two fitting bytes, hence 2 bytes from index 1; \xed may not be
  // followed by \xa0, so only 1 byte counts there.
  const Case cases[] = {
      {"plain · text", std::nullopt},
      {"ab\xc3", "incomplete utf-8 byte sequence from index 2"},
      {"ab\xe2\x82", "incomplete utf-8 byte sequence from index 2"},
      {"a\xe2\x82z", "invalid utf-8 sequence of 2 bytes from index 1"},
      {"\xc0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"\xed\xa0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // a surrogate
      {"x\x80", "invalid utf-8 sequence of 1 bytes from index 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(utf8_error_text(c.text), c.error) << c.text;
}

}  // namespace
}  // namespace book
