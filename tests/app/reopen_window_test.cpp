// The program itself, in a window of SDL's offscreen driver: a chart changed
// on disk while the program was closed replaces the document at start, the
// chart the session held goes to "previous-chart.json", and closing the
// window stores the session showing the file's chart, saved.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "runtime/process.h"
#include "storage/chart_file.h"
#include "storage/store.h"
#include "support/local_access.h"
#include "support/scratch_dir.h"

namespace {

using namespace std::chrono_literals;
using runtime_test::Child;

const std::string kProgram = VARNOK_BINARY_DIR "/src/bin/varnok";

model::Chart titled(const std::string& title, const std::string& root) {
  model::Chart c = model::Chart::make_default();
  c.title = title;
  c.bars.clear();
  model::Bar bar;
  bar.varovi.push_back(model::Chord::make(root, "major", 4.0));
  c.bars.push_back(std::move(bar));
  return *model::Chart::normalize(std::move(c));
}

template <class F>
bool eventually(F&& f) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!f()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

TEST(ReopenWindow, AFileChangedWhileClosedReplacesTheDocumentAndTheExitStoresIt) {
  test_support::ScratchDir dir;
  const std::filesystem::path data = dir / "D";
  const storage::Store store(test_support::program_local_access(data));
  const std::filesystem::path file = store.library_dir() / "Song.json";
  std::filesystem::create_directories(store.library_dir());
  ASSERT_TRUE(storage::export_chart(file, titled("Changed elsewhere", "G")));
  storage::Session session;
  session.chart = titled("As left", "C");
  session.active_file = file;
  session.workspace_root = store.library_dir();
  session.tabs = {{session.chart, file, false}};
  ASSERT_TRUE(store.save(session));

  Child program({kProgram, "--data-dir", data.string()});
  const std::filesystem::path previous = store.folder() / "previous-chart.json";
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(previous); })) << "the file was not read again";
  auto kept = storage::import_chart(previous);
  ASSERT_TRUE(kept) << kept.error();
  EXPECT_EQ(kept->title, "As left");

  program.stop();  // a close request: the editor's exit runs
  auto stored = store.load();
  ASSERT_TRUE(stored) << stored.error();
  EXPECT_EQ(stored->chart.title, "Changed elsewhere");
  EXPECT_EQ(stored->active_file, file);
  EXPECT_FALSE(stored->document_dirty);
  EXPECT_EQ(storage::import_chart(file)->title, "Changed elsewhere") << "the file is left as it was";
}

}  // namespace
