// The tree keyboard on a hand-made tree, one headless frame per case:
//
//   Vazarediri/ open
//     Songs/ open
//       Blue.json
//       Red.json
//     Jazz/               (its listing is known: Autumn.json)
//     Empty/ open
//       <Empty folder>
//     top.json
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "controller_fixture.h"
#include "explorer/tree_keyboard.h"
#include "explorer/tree_panel.h"
#include "ui/headless.h"

namespace explorer_test {
namespace {

using explorer::DirListing;
using explorer::TreeAction;
using ui::Event;
using ui::Key;
using ui::Modifiers;

// Every other path is joined onto this one, so listings, selections and expected actions are built
// from the same constants and compare equal.
const Path kRoot = "/home/ana/Vazarediri";
const Path kSongs = kRoot / "Songs";
const Path kBlue = kSongs / "Blue.json";
const Path kRed = kSongs / "Red.json";
const Path kJazz = kRoot / "Jazz";
const Path kEmpty = kRoot / "Empty";
const Path kTop = kRoot / "top.json";

// Wraps the list in the `Entries` alternative, the state of a folder whose content is known. An
// empty list is still a known listing, which is what gives an open folder its placeholder row.
DirListing entries(std::vector<ExplorerEntry> list) { return DirListing{DirListing::Entries{std::move(list)}}; }

// Songs and Empty start expanded and Jazz closed. The listings are written straight into the
// explorer, so a folder opened by a key shows its children without a request being answered first.
struct Tree {
  Tree() : w(kRoot, {kSongs, kEmpty}) {
    w.explorer.listings[kRoot] = entries(
        {folder_entry(kRoot, "Songs"), folder_entry(kRoot, "Jazz"), folder_entry(kRoot, "Empty"), file_entry(kRoot, "top.json")});
    w.explorer.listings[kSongs] = entries({file_entry(kSongs, "Blue.json"), file_entry(kSongs, "Red.json")});
    w.explorer.listings[kJazz] = entries({file_entry(kJazz, "Autumn.json")});
    w.explorer.listings[kEmpty] = entries({});
    // The rows are derived from the listings, so they have to be rebuilt after the assignments
    // above; until then the keyboard would walk rows that do not match the drawing.
    w.explorer.rebuild_rows();
    w.drain();
  }

  // One frame with `presses` queued and the tree focused (or not); returns
  // the keyboard's actions and leaves the unconsumed key presses in `left`.
  std::vector<TreeAction> frame(const std::vector<Event>& presses, bool focused = true) {
    // All presses are queued before the frame starts, so the keyboard sees them together. The
    // cases about which key wins depend on that.
    for (const Event& e : presses) h.push(e);
    std::vector<TreeAction> actions;
    h.frame([&](ui::Context& ctx) {
      // The focus is requested inside the frame and ahead of `keyboard`, which takes no key
      // without it.
      if (focused) ctx.focus(explorer::tree_focus_id());
      actions = w.explorer.keyboard(ctx);
      // Counted after `keyboard` has run, so only what it did not consume remains. The reset
      // matters because one `Tree` may run several frames.
      left = 0;
      for (const Event& e : ctx.input().events()) left += e.kind == Event::Kind::Key && e.pressed ? 1 : 0;
    });
    return actions;
  }

  ui::Headless h;
  Wired w;
  int left = 0;
};

Event press(Key k, Modifiers m = {}) { return Event::key_press(k, m); }
// The third argument marks the press as an auto-repeat, as when a key is held down.
Event again(Key k) { return Event::key_press(k, {}, true); }

TEST(TreeKeyboard, TheTreeIsAsDrawn) {
  Tree t;
  EXPECT_THAT(describe_rows(t.w.explorer),
              testing::ElementsAre("Vazarediri/ open", "  Songs/ open", "    Blue.json", "    Red.json", "  Jazz/",
                                   "  Empty/ open", "    <Empty folder>", "  top.json"));
}

// `selected` is both the starting selection and the one expected afterwards. Without one, the
// commands act on the root.
struct BindingCase {
  const char* name;
  std::optional<Path> selected;
  std::vector<Event> presses;
  std::vector<TreeAction> actions;
  int left;  // presses the keyboard left for the editor
};

// One command ends the call, and presses it did not match stay in the input. With Delete and Down
// queued on Blue.json, the result is one `remove` and `left` is 1, because the arrows are never
// reached. A command that matches but has nothing to do, such as F2 on the root, still consumes
// its key: no action and `left` is 0.
TEST(TreeKeyboard, CommandGroupsFireInOrderAndEndTheCall) {
  const Modifiers cmd = Modifiers::cmd(), cmd_shift = Modifiers::cmd_shift();
  const std::vector<BindingCase> cases = {
      {"Ctrl+Shift+N is not taken by Ctrl+N", kBlue, {press(Key::N, cmd_shift)}, {TreeAction::new_folder(kSongs)}, 0},
      {"Ctrl+N on a file: its folder", kBlue, {press(Key::N, cmd)}, {TreeAction::new_chart(kSongs)}, 0},
      {"Ctrl+N on a folder: the folder", kJazz, {press(Key::N, cmd)}, {TreeAction::new_chart(kJazz)}, 0},
      {"Ctrl+Shift+N with nothing selected: the root", std::nullopt, {press(Key::N, cmd_shift)},
       {TreeAction::new_folder(kRoot)}, 0},
      {"F2 renames", kBlue, {press(Key::F2)}, {TreeAction::rename(kBlue)}, 0},
      {"Return renames a chart, it does not open it", kBlue, {press(Key::Enter)}, {TreeAction::rename(kBlue)}, 0},
      {"Return with F2 stays for the editor", kBlue, {press(Key::F2), press(Key::Enter)}, {TreeAction::rename(kBlue)},
       1},
      {"Delete", kBlue, {press(Key::Delete)}, {TreeAction::remove(kBlue)}, 0},
      {"Ctrl+Backspace", kJazz, {press(Key::Backspace, cmd)}, {TreeAction::remove(kJazz)}, 0},
      {"Backspace alone is no binding", kBlue, {press(Key::Backspace)}, {}, 1},
      {"Delete before the arrows: Down stays", kBlue, {press(Key::Delete), press(Key::ArrowDown)},
       {TreeAction::remove(kBlue)}, 1},
      {"F2 on the root: consumed, nothing asked", kRoot, {press(Key::F2)}, {}, 0},
      {"Delete with nothing selected means the root", std::nullopt, {press(Key::Delete)}, {}, 0},
      {"Ctrl+Down opens a chart", kBlue, {press(Key::ArrowDown, cmd)}, {TreeAction::open(kBlue)}, 0},
      {"Ctrl+Down on a folder: consumed, nothing", kSongs, {press(Key::ArrowDown, cmd)}, {}, 0},
      {"A path gone from the rows is still renamed", kJazz / "Autumn.json", {press(Key::F2)},
       {TreeAction::rename(kJazz / "Autumn.json")}, 0},
  };
  // Each case gets its own tree, so a selection or a fold from one cannot leak into the next.
  for (const BindingCase& c : cases) {
    SCOPED_TRACE(c.name);
    Tree t;
    t.w.explorer.selected = c.selected;
    EXPECT_EQ(t.frame(c.presses), c.actions);
    EXPECT_EQ(t.left, c.left);
    EXPECT_EQ(t.w.explorer.selected, c.selected) << "a binding moves no selection";
  }
}

// `selected` is the selection expected after the frame, `current` the one before it.
struct MoveCase {
  const char* name;
  Path current;
  std::vector<Event> presses;
  std::optional<Path> selected;
  bool expansion_changed = false;
};

TEST(TreeKeyboard, ArrowsMoveOverTheRowsAndFold) {
  const std::vector<MoveCase> cases = {
      {"Down from the root", kRoot, {press(Key::ArrowDown)}, kSongs},
      {"Down from a path not among the rows counts from 0", kRoot / "Gone.json", {press(Key::ArrowDown)}, kSongs},
      {"Up from a path not among the rows", kRoot / "Gone.json", {press(Key::ArrowUp)}, kRoot},
      {"Down on the last row stays", kTop, {press(Key::ArrowDown)}, kTop},
      {"Up on the first row stays", kRoot, {press(Key::ArrowUp)}, kRoot},
      {"Down wins over Up", kBlue, {press(Key::ArrowUp), press(Key::ArrowDown)}, kRed},
      {"Down skips the placeholder", kEmpty, {press(Key::ArrowDown)}, kTop},
      {"Up skips the placeholder", kTop, {press(Key::ArrowUp)}, kEmpty},
      {"auto-repeats in one frame move one row", kRoot,
       {press(Key::ArrowDown), again(Key::ArrowDown), again(Key::ArrowDown)}, kSongs},
      {"Right on a closed folder only opens it", kJazz, {press(Key::ArrowRight)}, kJazz, true},
      {"Right on an open folder steps to its first child", kSongs, {press(Key::ArrowRight)}, kBlue},
      {"Right on an open empty folder does nothing", kEmpty, {press(Key::ArrowRight)}, kEmpty},
      {"Right on a file does nothing", kBlue, {press(Key::ArrowRight)}, kBlue},
      {"Left on a file steps to its folder", kBlue, {press(Key::ArrowLeft)}, kSongs},
      {"Left on an open folder folds it", kSongs, {press(Key::ArrowLeft)}, kSongs, true},
      {"Left on a closed folder steps to its parent", kJazz, {press(Key::ArrowLeft)}, kRoot},
      {"Left on the open root folds it, as a click does", kRoot, {press(Key::ArrowLeft)}, kRoot, true},
      {"Right wins over Left on a folder", kJazz, {press(Key::ArrowLeft), press(Key::ArrowRight)}, kJazz, true},
      {"Down and Right: Right applies to the row current before", kJazz,
       {press(Key::ArrowDown), press(Key::ArrowRight)}, kEmpty, true},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.name);
    Tree t;
    t.w.explorer.selected = c.current;
    const std::vector<TreeAction> actions = t.frame(c.presses);
    EXPECT_EQ(t.w.explorer.selected, c.selected);
    // Unlike the commands, an arrow that loses to another one is consumed too, so Up beside Down
    // does not reach the editor.
    EXPECT_EQ(t.left, 0) << "every arrow is consumed";
    if (c.expansion_changed) {
      // Moves write the selection directly and return nothing; only opening or folding a folder is
      // reported to the caller.
      EXPECT_EQ(actions, std::vector<TreeAction>{TreeAction::expansion_changed()});
    } else {
      EXPECT_TRUE(actions.empty());
    }
  }
}

TEST(TreeKeyboard, FoldingRebuildsTheRows) {
  Tree t;
  t.w.explorer.selected = kJazz;
  t.frame({press(Key::ArrowRight)});
  EXPECT_TRUE(t.w.explorer.expanded.contains(kJazz));
  // The new child must be among the rows as soon as the frame that opened Jazz ends, since the
  // second Right looks for the first child there.
  ASSERT_TRUE(explorer::row_index_of(t.w.explorer.rows, kJazz / "Autumn.json"));
  t.frame({press(Key::ArrowRight)});
  EXPECT_EQ(t.w.explorer.selected, kJazz / "Autumn.json");
  EXPECT_TRUE(t.w.explorer.scroll_to_selected);

  t.w.explorer.selected = kSongs;
  t.frame({press(Key::ArrowLeft)});
  EXPECT_FALSE(t.w.explorer.expanded.contains(kSongs));
  EXPECT_FALSE(explorer::row_index_of(t.w.explorer.rows, kBlue));
}

TEST(TreeKeyboard, LeftOnTheFoldedRootGoesNowhere) {
  Tree t;
  t.w.explorer.selected = kRoot;
  // The first Left folds the root. The second finds it closed and without a parent row to step to,
  // so the key is consumed and the selection stays.
  t.frame({press(Key::ArrowLeft)});
  EXPECT_TRUE(t.frame({press(Key::ArrowLeft)}).empty());
  EXPECT_EQ(t.w.explorer.selected, kRoot);
  EXPECT_EQ(t.left, 0);
}

TEST(TreeKeyboard, MovesAskForTheReveal) {
  Tree t;
  t.w.explorer.selected = kTop;
  t.frame({press(Key::ArrowDown)});
  EXPECT_TRUE(t.w.explorer.scroll_to_selected) << "set even when the selection stays";
}

TEST(TreeKeyboard, NothingIsConsumedWithoutTheFocusOrACurrentRow) {
  Tree t;
  t.w.explorer.selected = kRoot;
  // Without the focus both an arrow and a command key pass through untouched, hence 2 presses
  // left.
  EXPECT_TRUE(t.frame({press(Key::ArrowDown), press(Key::F2)}, false).empty());
  EXPECT_EQ(t.left, 2);
  EXPECT_EQ(t.w.explorer.selected, kRoot);

  // An explorer without a root has no row to fall back on when nothing is selected, so even with
  // the focus the arrow stays in the input.
  Wired none(std::nullopt);
  ui::Headless h;
  h.push(press(Key::ArrowDown));
  int left = 0;
  h.frame([&](ui::Context& ctx) {
    ctx.focus(explorer::tree_focus_id());
    EXPECT_TRUE(none.explorer.keyboard(ctx).empty());
    left = static_cast<int>(ctx.input().events().size());
  });
  EXPECT_EQ(left, 1);
}

TEST(TreeKeyboard, RowLookups) {
  Tree t;
  const std::vector<explorer::TreeRow> rows = explorer::collect_visible_rows(t.w.explorer.rows);
  // Eight rows are drawn but seven collected: the placeholder is dropped. That is why top.json has
  // index 6 and not 7.
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(explorer::row_index_of(rows, kRoot / "Gone.json"), std::nullopt);
  EXPECT_EQ(explorer::row_index_of(rows, kTop), 6u);
  EXPECT_EQ(explorer::first_child_row(rows, kSongs)->path, kBlue);
  // Empty is open, but its one row is the placeholder, so there is no child for Right to step to.
  EXPECT_FALSE(explorer::first_child_row(rows, kEmpty));
}

}  // namespace
}  // namespace explorer_test
