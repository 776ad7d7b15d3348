// The chord editor in a real window on an X server of the test's own: the
// program's window loop in this process, a Light chart on the profile
// opened at start, a double click on a chord cell sent with xdotool at the place the
// diagnostics report gives for it. The dialog then lies over the editor,
// which is blurred and dimmed: the screenshot "chord_editor_window.png" is
// left in the build folder, and sampled pixels of the sheet show the dim.
#include <gtest/gtest.h>

#include <stb_image_write.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <thread>

#include "json/read.h"
#include "runtime/desktop.h"
#include "runtime/process.h"
#include "runtime/window_loop.h"
#include "storage/store.h"
#include "support/local_access.h"
#include "support/scratch_dir.h"

namespace {

using namespace std::chrono_literals;

double number(const json::Value& v) {
  if (v.is_float()) return v.as_float();
  if (v.is_unsigned()) return static_cast<double>(v.as_unsigned());
  if (v.is_signed()) return static_cast<double>(v.as_signed());
  return -1;
}

struct Cell {
  double x = 0, y = 0;
};

struct Report {
  bool editor_open = false;
  std::optional<Cell> chord;  // the centre of bar 2's chord
};

std::optional<Report> read_report(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto parsed = json::parse(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  Report r;
  if (const json::Value* app = parsed->find("app"); app && app->is_object()) {
    if (const json::Value* open = app->find("editor_open"); open && open->is_bool()) r.editor_open = open->as_bool();
  }
  if (const json::Value* layout = parsed->find("layout"); layout && layout->is_array()) {
    for (const json::Value& o : layout->as_array()) {
      if (o.find("kind")->as_string() != "chord" || number(*o.find("bar")) != 1) continue;
      r.chord = Cell{number(*o.find("x")) + number(*o.find("width")) / 2,
                     number(*o.find("y")) + number(*o.find("height")) / 2};
    }
  }
  return r;
}

TEST(DialogWindow, TheChordEditorOverTheBlurredDimmedEditor) {
  runtime_test::Xvfb xvfb;
  ASSERT_TRUE(xvfb.ready()) << "Xvfb did not start";
  unsetenv("SDL_VIDEODRIVER");
  test_support::ScratchDir dir;
  const std::filesystem::path data = dir / "D", report = dir / "R.json";
  storage::Session session;
  session.theme = theme::Theme::Light;
  session.chart = model::Chart::make_default();
  session.chart.bars = model::BarList(*model::Chart::parse_text("| C | Dm7 | G7 | C |", 4));
  ASSERT_TRUE(storage::Store(test_support::program_local_access(data)).save(session));

  auto loop = runtime::WindowLoop::open(runtime::kAppName, runtime::desktop_window_options());
  ASSERT_TRUE(loop) << loop.error();
  runtime::AppCreator creator = [&](runtime::CreationContext& c) {
    runtime::StartValues values{data, report, std::chrono::steady_clock::now(), app::session_files(), {}};
    return std::unique_ptr<runtime::App>(runtime::create_app(std::move(values), c));
  };
  (*loop)->create_app(creator);
  (*loop)->capture_frames(true);

  // Frames until the report places the chord, and the window is found.
  std::optional<Report> last;
  std::string window;
  const auto deadline = runtime_test::Clock::now() + 20s;
  while (runtime_test::Clock::now() < deadline && !(last && last->chord && !window.empty())) {
    (*loop)->step(0.02);
    last = read_report(report);
    if (window.empty()) {
      window = runtime_test::capture("xdotool search --onlyvisible --classname com.quillet.editor 2>/dev/null");
      window = window.substr(0, window.find('\n'));
    }
  }
  ASSERT_TRUE(last && last->chord) << "no chord cell in the report";
  ASSERT_FALSE(window.empty()) << "no window";

  int w = 0, h = 0;
  std::vector<std::uint8_t> rgba = (*loop)->read_pixels(w, h);
  ASSERT_EQ(w, 1024);
  auto at = [&](int x, int y) {
    const std::size_t i = (static_cast<std::size_t>(y) * w + x) * 4;
    return ui::Color32{rgba[i], rgba[i + 1], rgba[i + 2], 255};
  };
  // Below the chords in the central area, above the notation mode bar.
  const ui::Color32 sheet = at(1000, 600);
  EXPECT_GT(sheet.r, 240) << "the Light sheet before the dialog";

  // The double click, while this thread keeps drawing frames.
  const std::string x = std::to_string(static_cast<int>(last->chord->x));
  const std::string y = std::to_string(static_cast<int>(last->chord->y));
  runtime_test::Child clicker({"xdotool", "mousemove", "--window", window, x, y, "sleep", "0.3", "click", "--repeat",
                               "2", "--delay", "60", "1"});
  const auto opened_by = runtime_test::Clock::now() + 20s;
  while (runtime_test::Clock::now() < opened_by && !(last && last->editor_open)) {
    (*loop)->step(0.02);
    last = read_report(report);
  }
  ASSERT_TRUE(last && last->editor_open) << "the chord editor did not open";
  // The dialog measures itself on its first frames.
  for (int i = 0; i < 6; ++i) (*loop)->step(0.02);
  (*loop)->run_frame();

  rgba = (*loop)->read_pixels(w, h);
  ASSERT_EQ(w, 1024);
  ASSERT_EQ(h, 680);
  stbi_write_png(VARNOK_BINARY_DIR "/chord_editor_window.png", w, h, 4, rgba.data(), w * 4);
  // The sheet's even colour, blurred, stays itself; the dim (black at alpha
  // 200) leaves 55/255 of it.
  // Points of the sheet's colour: under the chords, and the breadcrumb bar's empty rest.
  for (const auto& [px, py] : {std::pair{1000, 600}, std::pair{900, 600}, std::pair{1000, 40}}) {
    const ui::Color32 c = at(px, py);
    const int want = sheet.r * 55 / 255;
    EXPECT_NEAR(c.r, want, 4) << px << "," << py;
    EXPECT_NEAR(c.g, want, 4) << px << "," << py;
  }
  // The dialog's card in the middle: its near-black fill (7, 7, 8).
  bool card = false;
  for (int yy = 200; yy < 480 && !card; ++yy) {
    const ui::Color32 c = at(512, yy);
    card = c.r == 7 && c.g == 7 && c.b == 8;
  }
  EXPECT_TRUE(card) << "the dialog's card";
}

}  // namespace
