// Notes drawn with the pointer in the real program on an X server of the
// test's own: xdotool clicks a "staff" region taken from the diagnostics
// report's "layout", the note is saved in the chart file, and a drag on its
// "note" region raises it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include "json/read.h"
#include "process.h"
#include "storage/chart_file.h"
#include "storage/store.h"
#include "support/local_access.h"
#include "support/scratch_dir.h"

namespace {

using namespace std::chrono_literals;

const std::string kProgram = VARNOK_BINARY_DIR "/src/bin/varnok";

struct Box {
  float x = 0, y = 0, w = 0, h = 0;
};

class ScoreProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(xvfb_.ready()) << "Xvfb did not start";
    unsetenv("SDL_VIDEODRIVER");
    // Drawing a note sounds it: with no sound card here the player's error
    // would open the sound dialog over the score.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The profile opened at start, its current chart showing its staff.
    const storage::Store store(test_support::program_local_access(data_));
    std::filesystem::create_directories(store.library_dir());
    model::Chart chart = model::Chart::make_default();
    chart.notation.visible = true;
    chart.bars.resize(4);
    chart_ = store.library_dir() / "Score.json";
    ASSERT_TRUE(storage::export_chart(chart_, chart));
    storage::Session session;
    session.chart = chart;
    session.active_file = chart_;
    session.workspace_root = store.library_dir();
    ASSERT_TRUE(store.save(session));

    program_ = std::make_unique<runtime_test::Child>(
        std::vector<std::string>{kProgram, "--data-dir", data_.string(), "--diagnostics", report_.string()});
    for (int i = 0; i < 200 && id_.empty(); ++i) {
      if (i > 0) std::this_thread::sleep_for(100ms);
      id_ = runtime_test::capture("xdotool search --onlyvisible --classname com.quillet.editor 2>/dev/null");
      id_ = id_.substr(0, id_.find('\n'));
    }
    ASSERT_FALSE(id_.empty()) << "no window";
  }
  void TearDown() override {
    if (!program_) return;
    kill(program_->pid(), SIGTERM);
    int status = 0;
    waitpid(program_->pid(), &status, 0);
    program_->forget();
  }
  static double number(const json::Value& v) {
    return v.is_float() ? v.as_float() : v.is_signed() ? static_cast<double>(v.as_signed()) : static_cast<double>(v.as_unsigned());
  }
  // Waits up to 10 s for a region of the report's layout.
  std::optional<Box> region(std::string_view kind, std::size_t bar) {
    for (int i = 0; i < 100; ++i) {
      std::ifstream in(report_);
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (auto report = json::parse(text); report && report->find("layout")) {
        for (const json::Value& r : report->find("layout")->as_array()) {
          if (r.find("kind")->as_string() != kind || number(*r.find("bar")) != static_cast<double>(bar)) continue;
          return Box{static_cast<float>(number(*r.find("x"))), static_cast<float>(number(*r.find("y"))),
                     static_cast<float>(number(*r.find("width"))), static_cast<float>(number(*r.find("height")))};
        }
      }
      std::this_thread::sleep_for(100ms);
    }
    return std::nullopt;
  }
  // Waits up to 10 s for the chart file to satisfy `done`.
  bool file_until(const std::function<bool(const model::Chart&)>& done) {
    for (int i = 0; i < 100; ++i) {
      auto chart = storage::import_chart(chart_);
      if (chart && done(*chart)) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }
  void pointer(const std::string& steps) { runtime_test::capture("xdotool " + steps + " 2>&1"); }
  static std::string at(float x, float y) {
    return std::to_string(static_cast<int>(x)) + " " + std::to_string(static_cast<int>(y));
  }

  runtime_test::Xvfb xvfb_;
  test_support::ScratchDir dir_;
  std::filesystem::path data_ = dir_ / "D";
  std::filesystem::path report_ = dir_ / "R.json";
  std::filesystem::path chart_;
  std::unique_ptr<runtime_test::Child> program_;
  std::string id_;
};

TEST_F(ScoreProgram, AClickOnTheStaffDrawsANoteAndADragRaisesIt) {
  const auto staff = region("staff", 0);
  ASSERT_TRUE(staff) << "no staff region in the report";
  const float x = staff->x + staff->w * 0.3f, y = staff->y + staff->h / 2;
  pointer("mousemove --window " + id_ + " " + at(x, y) + " sleep 0.2 click 1");
  std::uint8_t drawn = 0;
  ASSERT_TRUE(file_until([&](const model::Chart& c) {
    if (c.bars[0].notation.notes.size() != 1) return false;
    drawn = c.bars[0].notation.notes[0].pitch;
    return true;
  })) << "the drawn note never reached the chart file";

  const auto note = region("note", 0);
  ASSERT_TRUE(note);
  const float nx = note->x + note->w / 2, ny = note->y + note->h / 2;
  std::string drag = "mousemove --window " + id_ + " " + at(nx, ny) + " sleep 0.2 mousedown 1";
  for (int i = 1; i <= 8; ++i) drag += " sleep 0.05 mousemove --window " + id_ + " " + at(nx + 2, ny - 4.0f * i);
  drag += " sleep 0.2 mouseup 1";
  pointer(drag);
  EXPECT_TRUE(file_until([&](const model::Chart& c) {
    return c.bars[0].notation.notes.size() == 1 && c.bars[0].notation.notes[0].pitch > drawn;
  })) << "the drag did not raise the note";
}

}  // namespace
