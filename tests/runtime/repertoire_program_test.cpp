// The repertoire window in the real program on an X server of the test's
// own: Ctrl+K opens it over a library with two charts, a click on the first
// song's "Fav" is saved in the catalog file, and a click on a title opens
// that chart. What to click is found in the diagnostics report's buttons;
// the pointer and keys come from xdotool.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include "json/read.h"
#include "model/chart.h"
#include "process.h"
#include "storage/chart_file.h"
#include "storage/store.h"
#include "support/local_access.h"
#include "support/scratch_dir.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string kProgram = VARNOK_BINARY_DIR "/src/bin/varnok";

double number(const json::Value* v) {
  if (!v) return 0;
  if (v->is_float()) return v->as_float();
  if (v->is_unsigned()) return static_cast<double>(v->as_unsigned());
  if (v->is_signed()) return static_cast<double>(v->as_signed());
  return 0;
}

struct Button {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Button&) const = default;
};

class RepertoireProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(xvfb_.ready()) << "Xvfb did not start";
    unsetenv("SDL_VIDEODRIVER");
    profile_ = test_support::program_local_access(data_);
    const fs::path library = profile_ / "Vazarediri";
    fs::create_directories(library / "Jazz");
    for (const auto& [path, title] : {std::pair{"Jazz/Blue.json", "Blue Bossa"}, std::pair{"Alpha.json", "Alpha"}}) {
      model::Chart chart = model::Chart::make_default();
      chart.title = title;
      ASSERT_TRUE(storage::export_chart(library / path, chart));
    }
    program_ = std::make_unique<runtime_test::Child>(
        std::vector<std::string>{kProgram, "--data-dir", data_.string(), "--diagnostics", report_.string()});
    for (int i = 0; i < 200 && id_.empty(); ++i) {
      if (i > 0) std::this_thread::sleep_for(100ms);
      id_ = runtime_test::capture("xdotool search --onlyvisible --classname com.quillet.editor 2>/dev/null");
      id_ = id_.substr(0, id_.find('\n'));
    }
    ASSERT_FALSE(id_.empty()) << "no window";
    ASSERT_TRUE(wait_for_session([](const storage::Session&) { return true; }));
  }
  void TearDown() override {
    if (!program_) return;
    kill(program_->pid(), SIGTERM);
    int status = 0;
    waitpid(program_->pid(), &status, 0);
    program_->forget();
  }

  void key(const std::string& combo) {
    runtime_test::capture("xdotool windowfocus --sync " + id_ + " key " + combo + " 2>&1");
  }
  void click(const Button& b) {
    const int x = static_cast<int>(b.x + b.width / 2), y = static_cast<int>(b.y + b.height / 2);
    // The pointer comes to rest on the button before it is pressed, as a
    // hand's would.
    runtime_test::capture("xdotool mousemove --window " + id_ + " " + std::to_string(x) + " " + std::to_string(y) +
                          " 2>&1");
    std::this_thread::sleep_for(200ms);
    runtime_test::capture("xdotool click 1 2>&1");
  }
  bool wait_for_session(const std::function<bool(const storage::Session&)>& done) {
    for (int i = 0; i < 100; ++i) {
      auto session = storage::Store(profile_).load();
      if (session && done(*session)) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }
  // The button labelled `label` (the `index`th of them) once the window
  // has taken its size: a later frame shows it at the same place, or no
  // frame has come for a second.
  std::optional<Button> button(const std::string& label, std::size_t index = 0) {
    std::optional<Button> last;
    std::uint64_t last_frame = 0;
    int quiet = 0;
    for (int i = 0; i < 150; ++i) {
      std::ifstream in(report_);
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      std::optional<Button> now;
      std::uint64_t frame = 0;
      if (auto report = json::parse(text)) {
        frame = static_cast<std::uint64_t>(number(report->find("frames")));
        std::size_t seen = 0;
        const json::Value* list = report->find("buttons");
        for (const json::Value& b : list && list->is_array() ? list->as_array() : json::Array{}) {
          const json::Value* l = b.find("label");
          if (!l || !l->is_string() || l->as_string() != label || seen++ != index) continue;
          now = Button{number(b.find("x")), number(b.find("y")), number(b.find("width")), number(b.find("height"))};
        }
      }
      quiet = frame == last_frame ? quiet + 1 : 0;
      if (now && now == last && (frame != last_frame || quiet >= 10)) return now;
      if (frame != last_frame || !now) {
        last = now;
        last_frame = frame;
      }
      std::this_thread::sleep_for(100ms);
    }
    return std::nullopt;
  }
  bool wait_for_file(const fs::path& path, std::string_view content) {
    for (int i = 0; i < 100; ++i) {
      if (test_support::read_file(path).find(content) != std::string::npos) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  test_support::ScratchDir dir_;
  runtime_test::Xvfb xvfb_;
  fs::path data_ = dir_ / "D";
  fs::path profile_;  // opened at start through local access
  fs::path report_ = dir_ / "report.json";
  std::unique_ptr<runtime_test::Child> program_;
  std::string id_;
};

TEST_F(RepertoireProgram, OpenMarkAFavouriteAndOpenAChart) {
  key("ctrl+k");
  const std::optional<Button> fav = button("Fav");
  ASSERT_TRUE(fav) << "the repertoire window lists the songs";
  ASSERT_TRUE(button("Blue Bossa"));
  click(*fav);  // Alpha's, first by title
  EXPECT_TRUE(wait_for_file(profile_ / "repertoire.json", "Alpha.json")) << "the favourite is saved";

  const std::optional<Button> blue = button("Blue Bossa");
  ASSERT_TRUE(blue);
  click(*blue);
  EXPECT_TRUE(wait_for_session([&](const storage::Session& s) {
    return s.active_file && s.active_file->filename() == "Blue.json";
  })) << "the chart opens";
}

}  // namespace
