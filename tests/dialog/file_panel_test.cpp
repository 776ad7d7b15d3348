// The open and save panels driven headless: what they list, going through
// folders, the filter, a typed path, cancelling, several files, the replace
// question and a folder that cannot be read.
#include <gtest/gtest.h>

#include <imgui.h>

#include <fstream>

#include "dialog/file_panel.h"
#include "support/scratch_dir.h"
#include "ui/headless.h"

namespace {

namespace fs = std::filesystem;
using dialog::FilePanelRequest;
using dialog::PanelEntry;
using ui::Key;
using ui::Modifiers;

// The tests fill a scratch folder, put a question to the panel and steer it through the labels it
// reports to the accessibility list. The Library fixture holds the folder, the headless UI and the
// latest answer; its helpers post input to h_ and then call frames(), which draws the panel and
// moves an answer into answer_. Nothing in frames() clears answer_, so a test that asks twice
// resets it in between.
const dialog::FileFilter kCharts{"Quillet chart", {"json", "quillet"}};

// The temporary stream closes at the end of the statement, so the file is complete before a
// listing looks for it. The parent folder has to exist already.
void touch(const fs::path& p) { std::ofstream(p) << "{}"; }

class Library : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "Jazz" / "Ballads");
    fs::create_directories(dir_ / "blues");
    // Each name tests one rule: "so what.QUILLET" the case of an extension, "notes.txt" the
    // filter, and ".hidden.json" the leading dot, because its extension alone would be admitted.
    for (const char* name : {"Autumn.json", "so what.QUILLET", "notes.txt", ".hidden.json"}) touch(dir_ / name);
    touch(dir_ / "Jazz" / "Naima.json");
  }

  // One editor frame: the panel over everything, its answer taken at once.
  void frames() {
    h_.run_until_settled([&](ui::Context& ctx) {
      dialog::show_file_panel(ctx);
      // take_answer has to be given the name that ask() used; while it returns nothing, answer_
      // keeps its value.
      if (auto a = dialog::take_answer(ctx, "asker")) answer_ = std::move(*a);
    });
  }
  void ask(FilePanelRequest request) {
    dialog::ask(h_.context(), "asker", std::move(request));
    frames();
  }
  // Where the panel drew the widget with this label in the last frame.
  ui::Vec2 at(std::string_view label) {
    // The whole label must match and the first such node wins. A miss is recorded as a failure but
    // does not stop the test, which goes on with the point {}.
    for (const ui::AccessNode& n : h_.context().accessibility()) {
      if (n.label == label) return n.rect.center();
    }
    ADD_FAILURE() << "nothing labelled " << label;
    return {};
  }
  bool shows(std::string_view label) {
    for (const ui::AccessNode& n : h_.context().accessibility()) {
      // A part of a label is enough here, unlike in at(): "Open chart" may stand inside a longer
      // title, and a message can be found by its ending.
      if (n.label.find(label) != std::string::npos) return true;
    }
    return false;
  }
  void click(std::string_view label, Modifiers mods = {}) {
    // The modifiers stay set while frames() draws, so the panel still sees them when it handles
    // the click; they are cleared afterwards so that the next click is a plain one.
    h_.set_modifiers(mods);
    h_.click(at(label));
    frames();
    h_.set_modifiers({});
    h_.advance(1);  // no double click with the next one
  }
  void double_click(std::string_view label) {
    // The point is looked up once and used for both clicks, so the second lands on the same spot
    // whatever the first one changed. The short advance keeps the two together as a double click.
    const ui::Vec2 p = at(label);
    h_.click(p);
    frames();
    h_.advance(0.1);
    h_.click(p);
    frames();
    h_.advance(1);
  }
  // The path field: the panel's first text field.
  ui::Vec2 path_field() {
    // Relies on the path field being reported before any other text field, such as the name field
    // of a save panel.
    for (const ui::AccessNode& n : h_.context().accessibility()) {
      if (n.role == ui::Role::TextField) return n.rect.center();
    }
    ADD_FAILURE() << "no path field";
    return {};
  }
  void type_path(std::string_view text) {
    h_.click(path_field());
    frames();
    // Selecting everything first makes the typed text replace the old path instead of being added
    // to it.
    h_.key(Key::A, Modifiers::cmd());
    h_.type(text);
    h_.key(Key::Enter, Modifiers::none());
    frames();
  }

  test_support::ScratchDir dir_;
  ui::Headless h_;
  std::optional<dialog::FilePanelAnswer> answer_;
};

TEST_F(Library, ListsFoldersThenAdmittedFilesByName) {
  const auto listed = dialog::list_folder(dir_.path(), kCharts);
  ASSERT_TRUE(listed) << listed.error();
  // The order ignores case: by bytes "Jazz" would come before "blues". Folders stand before files
  // even where a file name sorts earlier, as "Autumn.json" does.
  EXPECT_EQ(*listed, (std::vector<PanelEntry>{{"blues", true}, {"Jazz", true}, {"Autumn.json", false},
                                              {"so what.QUILLET", false}}));
  const auto everything = dialog::list_folder(dir_.path(), std::nullopt);
  // Two folders and three files: "notes.txt" joins the two charts.
  EXPECT_EQ(everything->size(), 5u) << "no filter: every file but the hidden one";
  const auto missing = dialog::list_folder(dir_ / "gone", kCharts);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "The folder “gone” cannot be read: No such file or directory.");
  const auto file = dialog::list_folder(dir_ / "notes.txt", kCharts);
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error(), "The folder “notes.txt” cannot be read: Not a directory.");
}

TEST_F(Library, GoesIntoFoldersAndUpAndOpensAFile) {
  ask({.title = "Open chart", .folder = dir_.path(), .filter = kCharts});
  EXPECT_TRUE(dialog::file_panel_open(h_.context()));
  EXPECT_TRUE(shows("Open chart"));
  EXPECT_FALSE(shows("notes.txt"));
  EXPECT_FALSE(shows(".hidden"));
  // The panel labels a folder with a trailing slash, while list_folder returns the bare name.
  double_click("Jazz/");
  EXPECT_TRUE(shows("Naima.json"));
  EXPECT_TRUE(shows("Ballads/"));
  EXPECT_FALSE(shows("Autumn.json"));
  click(dialog::kUp);
  EXPECT_TRUE(shows("Autumn.json"));
  click("Autumn.json");
  // One click selects the file without answering; the answer comes with the Open button.
  EXPECT_FALSE(answer_);
  click(dialog::kOpen);
  ASSERT_TRUE(answer_);
  EXPECT_EQ(answer_->paths, (std::vector<fs::path>{dir_ / "Autumn.json"}));
  EXPECT_FALSE(dialog::file_panel_open(h_.context()));
}

TEST_F(Library, TypedPathOpensAFolderOrChoosesAFile) {
  ask({.title = "Open chart", .folder = dir_.path(), .filter = kCharts});
  type_path((dir_ / "Jazz").string());
  EXPECT_TRUE(shows("Naima.json"));
  // Relative paths start from the folder shown, now Jazz, so this names the existing notes.txt one
  // level up. It is refused by the filter, not for being absent.
  type_path("../notes.txt");
  EXPECT_FALSE(answer_);
  EXPECT_TRUE(shows("“notes.txt” is not a Quillet chart."));
  type_path("Ballads/none.json");
  EXPECT_TRUE(shows("does not exist."));
  // The refused path before this left the panel in Jazz, which is why the bare name resolves to
  // Jazz/Naima.json.
  type_path("Naima.json");
  ASSERT_TRUE(answer_);
  EXPECT_EQ(answer_->paths, (std::vector<fs::path>{dir_ / "Jazz" / "Naima.json"}));
}

TEST_F(Library, CancelAndEscapeAnswerWithNothing) {
  ask({.title = "Open chart", .folder = dir_.path(), .filter = kCharts});
  click(dialog::kCancel);
  ASSERT_TRUE(answer_);
  EXPECT_TRUE(answer_->cancelled());
  answer_.reset();
  ask({.title = "Open chart", .folder = dir_.path(), .filter = kCharts});
  h_.key(Key::Escape, Modifiers::none());
  frames();
  ASSERT_TRUE(answer_);
  EXPECT_TRUE(answer_->cancelled());
  // A second question replaces an open panel; the first asker is cancelled.
  dialog::ask(h_.context(), "first", {.title = "Open chart", .folder = dir_.path()});
  dialog::ask(h_.context(), "second", {.title = "Open chart", .folder = dir_.path()});
  // No frame is drawn between the two questions, so the first asker's cancelled answer must be
  // there as soon as the second question is put.
  auto first = dialog::take_answer(h_.context(), "first");
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->cancelled());
  EXPECT_TRUE(dialog::file_panel_open(h_.context()));
}

TEST_F(Library, SeveralFilesWithCtrlAndShift) {
  // Sorts between the two files clicked below, so it can reach the answer only through the Shift
  // range.
  touch(dir_ / "Blue Bossa.json");
  ask({.title = "Import scores", .folder = dir_.path(), .filter = kCharts, .multiple = true});
  click("Autumn.json");
  click("so what.QUILLET", Modifiers::shift_only());
  click(dialog::kOpen);
  ASSERT_TRUE(answer_);
  EXPECT_EQ(answer_->paths, (std::vector<fs::path>{dir_ / "Autumn.json", dir_ / "Blue Bossa.json",
                                                    dir_ / "so what.QUILLET"}));
  answer_.reset();
  ask({.title = "Import scores", .folder = dir_.path(), .filter = kCharts, .multiple = true});
  click("so what.QUILLET");
  click("Autumn.json", Modifiers::cmd());
  click(dialog::kOpen);
  ASSERT_TRUE(answer_);
  // Files added one by one come back in the order of the clicks, not in that of the list.
  EXPECT_EQ(answer_->paths, (std::vector<fs::path>{dir_ / "so what.QUILLET", dir_ / "Autumn.json"}));
}

TEST_F(Library, SaveAsksBeforeReplacing) {
  ask({.kind = FilePanelRequest::Kind::Save, .title = "Save chart", .folder = dir_.path(),
       .filter = dialog::FileFilter{"Quillet chart", {"json"}}, .suggested_name = "Autumn.json"});
  click(dialog::kSave);
  EXPECT_FALSE(answer_);
  EXPECT_TRUE(shows("“Autumn.json” already exists. Do you want to replace it?"));
  // While the question is up, Cancel closes just the question; answer_ stays empty and the name
  // field is shown again.
  click(dialog::kCancel);
  EXPECT_FALSE(answer_) << "back to the panel";
  EXPECT_TRUE(shows(dialog::kName));
  click(dialog::kSave);
  click(dialog::kReplace);
  ASSERT_TRUE(answer_);
  EXPECT_EQ(answer_->paths, (std::vector<fs::path>{dir_ / "Autumn.json"}));

  // A new name gets the filter's extension, and is answered at once.
  answer_.reset();
  ask({.kind = FilePanelRequest::Kind::Save, .title = "Save chart", .folder = dir_.path(),
       .filter = dialog::FileFilter{"Quillet chart", {"json"}}, .suggested_name = "Giant Steps"});
  click(dialog::kSave);
  ASSERT_TRUE(answer_);
  // "Giant Steps" has no extension and becomes "Giant Steps.json"; no such file exists, so there
  // is no question.
  EXPECT_EQ(answer_->paths, (std::vector<fs::path>{dir_ / "Giant Steps.json"}));
}

TEST_F(Library, UnreadableFolderSaysSoInside) {
  ask({.title = "Open chart", .folder = dir_ / "gone", .filter = kCharts});
  EXPECT_TRUE(shows("The folder “gone” cannot be read: No such file or directory."));
  EXPECT_TRUE(dialog::file_panel_open(h_.context()));
  // The way up works although the folder itself is missing, because its parent can be read.
  click(dialog::kUp);
  EXPECT_TRUE(shows("Autumn.json"));
}

}  // namespace

namespace {

// A panel asked without a folder opens in the home folder instead of
// failing to make an empty path absolute.
TEST_F(Library, NoFolderOpensTheHomeFolder) {
  const char* old = std::getenv("HOME");
  // Copied because setenv may invalidate the pointer from getenv; afterwards old serves only to
  // tell whether HOME was set at all.
  const std::string kept = old ? old : "";
  setenv("HOME", dir_.path().c_str(), 1);
  ask({.kind = FilePanelRequest::Kind::Save, .title = "Export", .filter = kCharts});
  // Restored before the checks, so a failing one cannot leave HOME changed; ask() has drawn its
  // frames by now.
  if (old) setenv("HOME", kept.c_str(), 1); else unsetenv("HOME");
  EXPECT_TRUE(dialog::file_panel_open(h_.context()));
  EXPECT_TRUE(shows("Autumn.json"));
}

}  // namespace
