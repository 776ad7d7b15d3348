// The file tree in a real window on an X server of the test's own, driven with
// xdotool as a user would: a profile whose library holds nested folders and
// charts in every import state; a click on a folder row and one on a chart
// row, both found from the report's "explorer" rows. Screenshots of the tree
// in the three themes are left in the build folder.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "explorer/row_menu.h"
#include "json/read.h"
#include "panel_fixture.h"
#include "runtime/process.h"
#include "storage/store.h"

namespace explorer_test {
namespace {

using namespace std::chrono_literals;
using runtime_test::capture;
using runtime_test::Child;

const std::string kProbe = VARNOK_BINARY_DIR "/tests/explorer/tree_probe";

// The parser keeps floats, unsigned and signed integers apart, and a coordinate may arrive as any
// of them. Anything that is not a number gives -1.
double number(const json::Value& v) {
  if (v.is_float()) return v.as_float();
  if (v.is_unsigned()) return static_cast<double>(v.as_unsigned());
  if (v.is_signed()) return static_cast<double>(v.as_signed());
  return -1;
}

// Positions are relative to the probe's window, as xdotool's --window expects them. Menu items use
// this type too and leave the last two fields at their defaults.
struct Row {
  double x = 0, y = 0, width = 0, height = 0;
  bool directory = false;
  std::string import_state;  // empty for none
};

struct Report {
  std::optional<std::string> active_file;
  std::optional<std::string> selected;
  std::vector<std::string> expanded;
  std::map<std::string, Row> rows;  // by path
  std::map<std::string, Row> menu;  // the open row menu's items, by label
};

// Turns the probe's report into a Report, or into nothing if it does not parse to an object or has
// no "explorer" array; until() then simply tries again. A null file or selection is not a string
// and stays empty. Each row must carry its path, position, size and directory flag, as these are
// read without a check.
std::optional<Report> read_report(const Path& path) {
  const auto parsed = json::parse(test_support::read_file(path));
  if (!parsed || !parsed->is_object()) return std::nullopt;
  Report r;
  if (const json::Value* a = parsed->find("active_file"); a && a->is_string()) r.active_file = a->as_string();
  if (const json::Value* a = parsed->find("selected"); a && a->is_string()) r.selected = a->as_string();
  if (const json::Value* e = parsed->find("expanded_folders"); e && e->is_array()) {
    for (const json::Value& p : e->as_array()) r.expanded.push_back(p.as_string());
  }
  const json::Value* rows = parsed->find("explorer");
  if (!rows || !rows->is_array()) return std::nullopt;
  for (const json::Value& o : rows->as_array()) {
    Row row{number(*o.find("x")), number(*o.find("y")), number(*o.find("width")), number(*o.find("height")),
            o.find("directory")->as_bool(), ""};
    if (const json::Value* s = o.find("import_state"); s && s->is_string()) row.import_state = s->as_string();
    r.rows.emplace(o.find("path")->as_string(), row);
  }
  if (const json::Value* menu = parsed->find("menu"); menu && menu->is_array()) {
    for (const json::Value& o : menu->as_array()) {
      r.menu.emplace(o.find("label")->as_string(),
                     Row{number(*o.find("x")), number(*o.find("y")), number(*o.find("width")), number(*o.find("height"))});
    }
  }
  return r;
}

// Each test gets its own X server, profile and probe process. start() launches the probe and finds
// its window, until() polls the report and keeps the matching one in last_, and the pointer
// helpers take their positions from there. A test therefore has to wait for a row or menu item
// with until() before it clicks it. stop() ends the probe, and the profile stays for the next
// start().
class TreeWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(xvfb_.ready()) << "Xvfb did not start";
    // The probe inherits this environment. With the variable gone, SDL is not held to a driver set
    // outside and can open its window on the X server.
    unsetenv("SDL_VIDEODRIVER");
    root_ = profile_ / "Vazarediri";
    // Writes a chart below the library's root and makes its folders first. The title is the file
    // name without its extension, so "Band/Setlist.json" is titled "Setlist".
    auto chart = [&](const Path& relative, std::optional<ImportState> state = std::nullopt) {
      std::filesystem::create_directories((root_ / relative).parent_path());
      test_support::write_file(root_ / relative, chart_in_state(relative.stem().string(), state));
    };
    chart("Band/Live/Encore.json");
    chart("Band/Setlist.json", ImportState::Review);
    chart("Imports/Queued scan.json", ImportState::Queued);
    chart("Imports/Processing scan.json", ImportState::Processing);
    chart("Imports/Completed scan.json", ImportState::Completed);
    chart("Imports/Review scan.json", ImportState::Review);
    chart("Imports/Failed scan.json", ImportState::Error);
    chart("Autumn Leaves.json");
    std::filesystem::create_directories(root_ / "Empty");
  }

  void start(const std::string& theme, const std::string& png, const std::string& dialog = "") {
    // A report left by an earlier probe would satisfy the wait below before the new one has drawn
    // anything.
    std::filesystem::remove(report_);
    // The probe reads its options in pairs, so an empty png still takes its place as a value, and
    // it means no screenshots.
    std::vector<std::string> args{kProbe, profile_.string(), report_.string(), "--theme", theme, "--png", png};
    if (!dialog.empty()) args.insert(args.end(), {"--dialog", dialog});
    probe_ = std::make_unique<Child>(args);
    ASSERT_TRUE(until([&](const Report& r) { return r.rows.contains((root_ / "Band").string()); }))
        << "the tree was not drawn";
    // The window may be found later than the first report, so the search is repeated up to a
    // hundred times, 50 ms apart. It runs only while window_ is empty.
    for (int i = 0; i < 100 && window_.empty(); ++i) {
      if (i > 0) std::this_thread::sleep_for(50ms);
      window_ = capture("xdotool search --onlyvisible --classname com.quillet.editor 2>/dev/null");
      // The search prints one window id per line, and the commands need a single one, so the first
      // is kept.
      window_ = window_.substr(0, window_.find('\n'));
    }
    ASSERT_FALSE(window_.empty());
  }
  void stop() {
    probe_.reset();
    // start() looks for a window only while this is empty; an id left here would send the next
    // probe's clicks to a window that is gone.
    window_.clear();
  }

  // Waits until the report satisfies `done`.
  template <class F>
  bool until(F done) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (std::optional<Report> r = read_report(report_); r && done(*r)) {
        // Only a report that satisfies the condition is kept. After a timeout last_ still holds
        // the one from the previous wait.
        last_ = *r;
        return true;
      }
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  // The pointer onto the middle of a row's name, as the report places it.
  std::string over(const std::string& path) {
    // at() throws for a path that has no row in the last report. The point is 60 right of the
    // row's left edge and half way down, cut to whole pixels: y = 100 and height 23 give 111.
    const Row& row = last_.rows.at(path);
    return "xdotool mousemove --window " + window_ + " " + std::to_string(static_cast<int>(row.x + 60)) + " " +
           std::to_string(static_cast<int>(row.y + row.height / 2));
  }
  void click(const std::string& path, int button = 1) {
    // over() only builds the command, and the pause and the click are chained onto it. The 0.2 s
    // leave the probe time to draw the row as hovered before the press.
    capture(over(path) + " sleep 0.2 click " + std::to_string(button));
  }
  void click_item(const std::string& label) {
    const Row& item = last_.menu.at(label);
    capture("xdotool mousemove --window " + window_ + " " + std::to_string(static_cast<int>(item.x + item.width / 2)) +
            " " + std::to_string(static_cast<int>(item.y + item.height / 2)) + " sleep 0.2 click 1");
  }
  void key(const std::string& name) { capture("xdotool key --window " + window_ + " " + name); }

  // Waits until the screenshot has been refreshed with what is shown now,
  // and keeps it in the build folder.
  void keep_screenshot(const std::string& png, const std::string& name) {
    // Stays at the clock's epoch when there is no screenshot yet, so the first one written counts
    // as new.
    std::filesystem::file_time_type before{};
    if (std::filesystem::exists(png)) before = std::filesystem::last_write_time(png);
    // Longer than the quarter second the probe leaves between two screenshots, so one that was
    // held back can be written with the present state.
    std::this_thread::sleep_for(600ms);
    // Waits up to about five seconds more for a file with another write time. If none comes, the
    // screenshot that is there is kept, and only a missing file fails the test.
    for (int i = 0; i < 100 && (!std::filesystem::exists(png) || std::filesystem::last_write_time(png) == before); ++i) {
      std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(std::filesystem::exists(png));
    std::filesystem::copy_file(png, std::string(VARNOK_BINARY_DIR "/") + name,
                               std::filesystem::copy_options::overwrite_existing);
  }

  // The order of these members matters. profile_ and report_ are built from dir_, and probe_ comes
  // after the server and the folder, so it is destroyed before either of them.
  runtime_test::Xvfb xvfb_;
  test_support::ScratchDir dir_;
  Path profile_ = dir_ / "guest";
  Path root_;
  Path report_ = dir_ / "report.json";
  std::unique_ptr<Child> probe_;
  std::string window_;
  Report last_;
};

TEST_F(TreeWindow, ClicksUnfoldAFolderAndOpenAChartAndTheSessionKeepsTheOpenFolders) {
  const std::string png = (dir_ / "tree.png").string();
  start("dark", png);
  const std::string band = (root_ / "Band").string(), imports = (root_ / "Imports").string();
  const std::string setlist = (root_ / "Band/Setlist.json").string();
  EXPECT_TRUE(last_.rows.at(band).directory);
  // The profile has no session yet, so the folder starts out folded and its chart has no row.
  EXPECT_FALSE(last_.rows.contains(setlist));

  click(band);
  ASSERT_TRUE(until([&](const Report& r) { return r.rows.contains(setlist); })) << "the folder did not open";
  EXPECT_TRUE(last_.rows.contains((root_ / "Band/Live").string()));
  EXPECT_EQ(last_.rows.at(setlist).import_state, "review");
  EXPECT_FALSE(last_.rows.at(setlist).directory);
  EXPECT_EQ(last_.rows.at(setlist).height, 23);

  click(setlist);
  // The probe sets the active file when the worker has read the chart, not at the click, so this
  // waits for the whole way through the explorer.
  ASSERT_TRUE(until([&](const Report& r) { return r.active_file == setlist; })) << "the chart did not open";

  click(imports);
  ASSERT_TRUE(until([&](const Report& r) { return r.rows.contains((root_ / "Imports/Queued scan.json").string()); }));
  const std::map<std::string, std::string> states{{"Queued scan.json", "queued"},
                                                  {"Processing scan.json", "processing"},
                                                  {"Completed scan.json", "completed"},
                                                  {"Review scan.json", "review"},
                                                  {"Failed scan.json", "error"}};
  for (const auto& [name, state] : states) EXPECT_EQ(last_.rows.at((root_ / "Imports" / name).string()).import_state, state);

  // The session file holds the open folders the explorer reports.
  const std::expected<storage::Session, std::string> session = storage::Store(profile_).load();
  ASSERT_TRUE(session) << session.error();
  std::vector<std::string> stored;
  for (const Path& p : session->expanded_folders) stored.push_back(p.string());
  EXPECT_EQ(stored, last_.expanded);
  // The root counts as an open folder and comes first, followed by the two that were clicked.
  EXPECT_EQ(stored, (std::vector<std::string>{root_.string(), band, imports}));
  EXPECT_EQ(session->workspace_root, root_);

  capture(over(band));  // the inline buttons show on the hovered folder
  keep_screenshot(png, "explorer_tree_dark.png");
  stop();

  // The other themes, the same folders open again from the session.
  for (const std::string theme : {"light", "sepia"}) {
    start(theme, png);
    // Nothing was clicked in this probe. A row inside Imports can only be there because the folder
    // was opened from the stored session.
    ASSERT_TRUE(until([&](const Report& r) { return r.rows.contains((root_ / "Imports/Failed scan.json").string()); }))
        << theme;
    capture(over(imports));
    keep_screenshot(png, "explorer_tree_" + theme + ".png");
    stop();
  }
}

}  // namespace
}  // namespace explorer_test

namespace explorer_test {
namespace {

TEST_F(TreeWindow, CopyPathFromARowMenuReachesTheClipboard) {
  const std::string png = (dir_ / "menu.png").string();
  start("dark", png);
  const std::string autumn = (root_ / "Autumn Leaves.json").string();
  click(autumn, 3);
  ASSERT_TRUE(until([&](const Report& r) { return r.menu.contains("Copy path"); })) << "the menu did not open";
  EXPECT_EQ(last_.menu.size(), 5u);
  // A reference into last_, good only until the next successful until() replaces the report. It is
  // used up before that.
  const Row& first = last_.menu.at(std::string(explorer::kMenuNewChart));
  std::this_thread::sleep_for(300ms);  // past the probe's quarter-second between screenshots
  capture("xdotool mousemove --window " + window_ + " " + std::to_string(static_cast<int>(first.x + 40)) + " " +
          std::to_string(static_cast<int>(first.y + first.height / 2)));  // a frame with an item hovered
  keep_screenshot(png, "explorer_row_menu.png");
  click_item("Copy path");
  // The probe lists only the items of an open menu, so an empty list means that it has closed.
  ASSERT_TRUE(until([&](const Report& r) { return r.menu.empty(); })) << "the click did not close the menu";
  std::string copied;
  // On X the program that owns the selection hands out its content on request, so the probe must
  // keep running until the text has been read. The copy may also come a little after the menu
  // closes, hence the repeated tries.
  for (int i = 0; i < 100 && copied != autumn; ++i) {
    if (i > 0) std::this_thread::sleep_for(50ms);
    copied = capture("xclip -o -selection clipboard 2>/dev/null");
  }
  EXPECT_EQ(copied, autumn);
  stop();
}

// Screenshots of the dialogs' bodies, for a look: no frame around them yet.
TEST_F(TreeWindow, DialogBodiesForALook) {
  for (const std::string dialog : {"new", "rename", "delete"}) {
    // A file for each dialog, so that keep_screenshot cannot take the picture of the one before.
    const std::string png = (dir_ / (dialog + ".png")).string();
    start("dark", png, dialog);
    capture(over((root_ / "Band").string()));
    keep_screenshot(png, "explorer_dialog_" + dialog + ".png");
    stop();
  }
}

TEST_F(TreeWindow, LeftTwiceFromAChartClosesItsFolder) {
  start("dark", "");
  const std::string band = (root_ / "Band").string();
  const std::string setlist = (root_ / "Band/Setlist.json").string();
  click(band);
  ASSERT_TRUE(until([&](const Report& r) { return r.rows.contains(setlist); }));
  // The click also selects the chart and gives the tree the focus, without which the keys below
  // would not reach it.
  click(setlist);
  ASSERT_TRUE(until([&](const Report& r) { return r.active_file == setlist; }));
  key("Left");
  ASSERT_TRUE(until([&](const Report& r) { return r.selected == band; })) << "Left did not step to the folder";
  // The first Left only moves the selection from the chart to its folder, which stays open. The
  // second one, on the folder itself, folds it.
  EXPECT_TRUE(last_.rows.contains(setlist));
  key("Left");
  ASSERT_TRUE(until([&](const Report& r) { return !r.rows.contains(setlist); })) << "the folder did not close";
  EXPECT_TRUE(last_.rows.contains(band));
  EXPECT_FALSE(last_.rows.contains((root_ / "Band/Live").string()));
  // The root is still open, so it is the one entry left.
  EXPECT_EQ(last_.expanded, (std::vector<std::string>{root_.string()}));
  stop();
}

}  // namespace
}  // namespace explorer_test
