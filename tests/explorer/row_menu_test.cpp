// The row context menu through the headless pass on a real explorer: which
// items each row shows, what they append, and "Copy path".
#include <gmock/gmock.h>

#include "explorer/row_menu.h"
#include "panel_fixture.h"

namespace explorer_test {
namespace {

using testing::ElementsAre;
using ui::PointerButton;

// The labels of the menu's items drawn in the last frame, in order.
std::vector<std::string> menu_items(Panel& panel) {
  std::vector<std::string> out;
  // Walking the nodes outside and the labels inside keeps the order in which the menu was drawn,
  // not that of the label list, so the ElementsAre checks below also test item order. An item
  // drawn twice is listed twice.
  for (const ui::AccessNode& n : panel.h.context().accessibility()) {
    for (std::string_view item : {explorer::kMenuNewChart, explorer::kMenuNewFolder, explorer::kMenuRename,
                                  explorer::kMenuDelete, explorer::kMenuCopyPath}) {
      if (n.role == ui::Role::Button && n.label == item) out.push_back(n.label);
    }
  }
  return out;
}

// Gives the centre of the first button with this label, or nullopt when the last frame drew none.
// A frame must have run since the menu opened.
std::optional<ui::Vec2> item_at(Panel& panel, std::string_view label) {
  for (const ui::AccessNode& n : panel.h.context().accessibility()) {
    if (n.role == ui::Role::Button && n.label == label) return n.rect.center();
  }
  return std::nullopt;
}

// Opens the row's menu and clicks `label` in it.
void choose(Panel& panel, const Path& row, std::string_view label) {
  panel.click(row, PointerButton::Secondary);
  const std::optional<ui::Vec2> at = item_at(panel, label);
  // A failed assertion returns from this helper only, which guards the dereference below. The
  // calling test runs on.
  ASSERT_TRUE(at) << label << " is not in the menu of " << row;
  panel.h.advance(1);
  panel.h.move_to(*at);
  panel.run();
  panel.h.click(*at);
  panel.run();
}

// Members are built in declaration order, so the folder and chart exist on disk before the panel
// is constructed.
struct MenuFixture : testing::Test {
  Library lib;
  Path songs = lib.folder("Songs");
  Path blue = lib.chart("Songs/Blue.json");
  Panel panel{lib.root, {lib.root / "Songs"}};
  // A fatal failure in SetUp skips the test body, so no test clicks a row that hasn't appeared.
  void SetUp() override { ASSERT_TRUE(panel.shows({songs, blue})); }
};

TEST_F(MenuFixture, TheRootShowsOnlyCreationAndCopyPath) {
  panel.click(lib.root, PointerButton::Secondary);
  EXPECT_THAT(menu_items(panel), ElementsAre(explorer::kMenuNewChart, explorer::kMenuNewFolder, explorer::kMenuCopyPath));
}

TEST_F(MenuFixture, AFileAndAFolderShowEveryItem) {
  for (const Path& row : {blue, songs}) {
    SCOPED_TRACE(row);
    panel.click(row, PointerButton::Secondary);
    // Spelled out instead of using the constants, so a change to the visible text or its shortcut
    // hint fails here.
    EXPECT_THAT(menu_items(panel), ElementsAre("New chart here\u2026        Ctrl N",
                                               "New folder here\u2026        Ctrl Shift N",
                                               "Rename\u2026        F2 / Return", "Delete\u2026        Delete / Ctrl Backspace",
                                               "Copy path"));
    // Closes this row's menu before the next row gets its click.
    panel.h.key(ui::Key::Escape, {});
    panel.run();
  }
}

struct ChoiceCase {
  const char* name;
  bool on_file;
  std::string_view item;
  TreeAction::Kind kind;
  // New items go into a folder: both Blue.json and Songs give Songs. Rename on Blue.json gives
  // Blue.json.
  bool target_is_songs;  // else the row itself
};

TEST_F(MenuFixture, ItemsAppendTheirActionAndCloseTheMenu) {
  const std::vector<ChoiceCase> cases = {
      {"new chart beside a file: its folder", true, explorer::kMenuNewChart, TreeAction::Kind::NewChart, true},
      {"new folder beside a file: its folder", true, explorer::kMenuNewFolder, TreeAction::Kind::NewFolder, true},
      {"new chart on a folder: the folder itself", false, explorer::kMenuNewChart, TreeAction::Kind::NewChart, true},
      {"rename a file", true, explorer::kMenuRename, TreeAction::Kind::Rename, false},
      {"delete a folder", false, explorer::kMenuDelete, TreeAction::Kind::Delete, false},
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Path row = c.on_file ? blue : songs;
    // Drops what earlier frames left, so the check below sees this choice alone.
    panel.take_frames();
    choose(panel, row, c.item);
    const Path target = c.target_is_songs ? songs : row;
    // One inner list with one action, though choose runs several frames: frames without actions
    // leave no entry.
    EXPECT_THAT(panel.take_frames(), ElementsAre(ElementsAre(TreeAction{c.kind, target})));
    EXPECT_THAT(menu_items(panel), testing::IsEmpty()) << "the click closes the menu";
  }
}

TEST_F(MenuFixture, CopyPathPutsTheFullPathOnTheClipboard) {
  choose(panel, blue, explorer::kMenuCopyPath);
  EXPECT_EQ(panel.h.viewport().clipboard, blue.string());
  EXPECT_THAT(panel.take_frames(), testing::IsEmpty());
  EXPECT_THAT(menu_items(panel), testing::IsEmpty());
}

TEST_F(MenuFixture, PlaceholdersHaveNoMenu) {
  const Path empty = lib.folder("Empty");
  // The folder was made after the panel came up, so it's marked open and the tree refreshed before
  // its placeholder can appear.
  panel.explorer.expanded.insert(empty);
  panel.explorer.refresh();
  ASSERT_TRUE(panel.until([&] {
    for (const explorer::TreeRow& r : panel.explorer.rows) {
      // The placeholder carries its folder's path, so only the flag tells the two rows apart.
      if (r.placeholder && r.path == empty) return true;
    }
    return false;
  }));
  // The placeholder row lies right below its folder's row.
  const ui::Rect folder = *panel.row_rect(empty);
  // Half a row plus 2 below the folder's bottom edge: with a row 20 high ending at y 100, the
  // click lands at 112, inside the next row (100 to 120). This relies on both rows having about
  // the same height.
  const ui::Vec2 at{folder.min.x + 60, folder.max.y + folder.height() / 2 + 2};
  panel.h.advance(1);
  panel.h.move_to(at);
  panel.run();
  panel.h.click(at, PointerButton::Secondary);
  panel.run();
  EXPECT_THAT(menu_items(panel), testing::IsEmpty());
}

}  // namespace
}  // namespace explorer_test
