// OpenOriginal with a fake xdg-open first on PATH and the temporary folder
// inside a scratch folder, so the copies can be counted.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "score_fixture.h"

namespace app_test {
namespace {

namespace fs = std::filesystem;

// Runs the open-original action against a shell script that stands in for xdg-open. PATH and
// TMPDIR are process-wide, so they are changed in SetUp and put back or cleared in TearDown.
class OpenOriginal : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(bin_);
    fs::create_directories(tmp_);
    // getenv returns null for an unset variable, and a std::string cannot be built from null,
    // hence the empty fallback. The value has to be saved before PATH is overwritten below.
    old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin_.string() + ":" + old_path_).c_str(), 1);
    ::setenv("TMPDIR", tmp_.c_str(), 1);
    model::Chart chart = scored_chart();
    chart.notation.source = pdf_source(notation::ImportState::Queued);  // the gate lets it pass
    h_.make(scored_session(*model::Chart::normalize(chart)));
  }
  void TearDown() override {
    ::setenv("PATH", old_path_.c_str(), 1);
    ::unsetenv("TMPDIR");
  }
  // The fake viewer: copies what it is shown, then exits with `status`
  // once the file "release" exists (at once unless `wait`).
  void viewer(int status, bool wait = false) {
    // Calling this again overwrites the script, which is how a test changes the exit status
    // halfway. The copy named "shown" lets a test read what the viewer was given.
    const fs::path script = bin_ / "xdg-open";
    std::ofstream(script) << "#!/bin/sh\ncp \"$1\" '" << (dir_ / "shown").string() << "'\n"
                          << (wait ? "while [ ! -e '" + (dir_ / "release").string() + "' ]; do sleep 0.01; done\n" : "")
                          << "exit " << status << "\n";
    // Without the execute bit the script could not be started through PATH.
    fs::permissions(script, fs::perms::owner_all);
  }
  // Directory order is unspecified, so comparing the result with a list is only reliable while at
  // most one copy is expected.
  std::vector<fs::path> copies() {
    std::vector<fs::path> out;
    for (const auto& entry : fs::directory_iterator(tmp_)) {
      if (entry.path().filename().string().starts_with("varnok-original-")) out.push_back(entry.path());
    }
    return out;
  }
  // Frames until the viewer's exit is taken.
  void settle() {
    VaroviApp& e = h_.editor();
    // An opening leaves original_openings during some frame after the viewer has exited, so frames
    // must keep running. The limit of 6000 rounds with 5 ms sleeps gives up after 30 seconds or a
    // little more.
    for (int i = 0; i < 6000 && !e.original_openings.empty(); ++i) {
      h_.frame();
      if (!e.original_openings.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A failed ASSERT returns from settle() only; the calling test carries on with its next line.
    ASSERT_TRUE(e.original_openings.empty()) << "the viewer never exited";
  }
  void open() {
    h_.editor().apply_score_action(score_view::action::OpenOriginal{});
    settle();
  }

  // dir_ must stay ahead of bin_ and tmp_, whose initialisers read it. Members are destroyed in
  // reverse, so the harness goes before the scratch folder.
  test_support::ScratchDir dir_;
  fs::path bin_ = dir_ / "bin", tmp_ = dir_ / "tmp";
  std::string old_path_;
  Harness h_;
};

TEST_F(OpenOriginal, ASuccessKeepsOnePrivateCopyUntilTheNext) {
  viewer(0);
  VaroviApp& e = h_.editor();
  open();
  EXPECT_FALSE(e.status_message);
  ASSERT_TRUE(e.score.original_file);
  const fs::path first = e.score.original_file->path();
  EXPECT_EQ(first.parent_path(), tmp_);
  const std::string name = first.filename().string();
  // The six X characters stand for a part that varies, so only the length can be compared: 26
  // characters in all.
  EXPECT_EQ(name.size(), std::string("varnok-original-XXXXXX.pdf").size());
  EXPECT_TRUE(name.ends_with(".pdf"));
  struct stat st {};
  ASSERT_EQ(::stat(first.c_str(), &st), 0);
  // Read and write for the owner and nothing for anyone else.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::ifstream shown(dir_ / "shown", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(shown), {}), "%PDF-");

  open();
  EXPECT_EQ(copies().size(), 1u) << "the second copy replaced the first";
  EXPECT_NE(e.score.original_file->path(), first);
  // Opening the original is not an edit, so it leaves nothing to undo.
  EXPECT_TRUE(e.undo.empty());
}

// Covers two ways to fail: the viewer starts and exits with 1, and the viewer cannot be started at
// all. Both must leave the copy of the earlier success on disk and in original_file.
TEST_F(OpenOriginal, FailuresDeleteTheirCopyAndKeepTheEarlierOne) {
  viewer(0);
  VaroviApp& e = h_.editor();
  open();
  const fs::path first = e.score.original_file->path();

  viewer(1);
  open();
  EXPECT_EQ(e.status_message, "Could not open the original.");
  EXPECT_EQ(copies(), std::vector<fs::path>{first});
  EXPECT_EQ(e.score.original_file->path(), first);

  fs::remove(bin_ / "xdg-open");
  ::setenv("PATH", bin_.c_str(), 1);  // no xdg-open anywhere
  // Clears the message of the previous failure, so the one checked next comes from this attempt.
  e.status_message.reset();
  open();
  EXPECT_EQ(e.status_message, std::string(std::strerror(ENOENT)));
  EXPECT_EQ(copies(), std::vector<fs::path>{first});
}

// original_file is set only once the viewer has exited, so while the script waits the opening
// stays listed and neither a file nor a message appears.
TEST_F(OpenOriginal, FramesRunWhileTheViewerStaysOpen) {
  viewer(0, true);
  VaroviApp& e = h_.editor();
  e.apply_score_action(score_view::action::OpenOriginal{});
  for (int i = 0; i < 5; ++i) h_.frame();
  EXPECT_EQ(e.original_openings.size(), 1u);
  EXPECT_FALSE(e.score.original_file);
  EXPECT_FALSE(e.status_message);
  // Constructing the stream creates the file, and its existence is what ends the script's loop.
  std::ofstream(dir_ / "release") << "";
  settle();
  EXPECT_TRUE(e.score.original_file);
}

TEST_F(OpenOriginal, WithoutASourceOrWithABrokenOne) {
  VaroviApp& e = h_.editor();
  e.session.chart.notation.source->data = "not base64!";
  model::Chart probe = e.session.chart;
  // Decoding a copy of the chart yields the expected error text, so the test does not repeat the
  // decoder's wording.
  const auto bytes = probe.notation.source->bytes();
  ASSERT_FALSE(bytes);
  const std::string message = bytes.error();
  e.apply_score_action(score_view::action::OpenOriginal{});
  EXPECT_EQ(e.status_message, message);
  e.session.chart.notation.source.reset();
  e.apply_score_action(score_view::action::OpenOriginal{});
  EXPECT_EQ(e.status_message, "No saved original.");
  // Both refusals come before a copy is written or an opening is recorded, so there is no need to
  // settle.
  EXPECT_TRUE(copies().empty());
  EXPECT_TRUE(e.original_openings.empty());
}

}  // namespace
}  // namespace app_test
