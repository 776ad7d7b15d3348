// The tree panel driven by clicks through the headless pass on a real
// explorer: opening charts, folding folders, the inline buttons, placeholders
// and their retry, the reveal of a selection, and the virtualised rows.
#include <gmock/gmock.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>
#include <cmath>

#include "panel_fixture.h"

namespace explorer_test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using ui::PointerButton;

// ElementsAre cannot deduce a type from a bare braced list, so this names it as the vector of one
// frame's actions. Each argument to ElementsAre then stands for one frame that reported something.
std::vector<TreeAction> frame_of(std::initializer_list<TreeAction> actions) { return actions; }

TEST(TreePanel, AClickOnAChartOpensItAndFocusesTheTree) {
  Library lib;
  const Path song = lib.chart("Blue Bossa.json");
  Panel panel(lib.root);
  ASSERT_TRUE(panel.shows({song}));

  panel.click(song);
  // Exactly one frame with exactly one action: an open that was repeated in the next frame, or
  // that came with an expansion change, would fail here.
  EXPECT_THAT(panel.take_frames(), ElementsAre(frame_of({TreeAction::open(song)})));
  EXPECT_EQ(panel.explorer.selected, song);
  EXPECT_EQ(panel.h.context().focused_widget(), explorer::tree_focus_id());
}

TEST(TreePanel, AFolderClickedInTwoFramesOpensThenClosesWithOneExpansionChangeEach) {
  Library lib;
  const Path band = lib.folder("Band");
  const Path inside = lib.chart("Band/Encore.json");
  Panel panel(lib.root);
  ASSERT_TRUE(panel.shows({band}));

  panel.click(band);
  EXPECT_THAT(panel.take_frames(), ElementsAre(frame_of({TreeAction::expansion_changed()})));
  EXPECT_TRUE(panel.explorer.expanded.contains(band));
  ASSERT_TRUE(panel.shows({inside}));  // its listing was asked for and arrived

  panel.click(band);
  EXPECT_THAT(panel.take_frames(), ElementsAre(frame_of({TreeAction::expansion_changed()})));
  EXPECT_FALSE(panel.explorer.expanded.contains(band));
  // row_rect gives an empty optional for a path without a row, so this checks that the folder's
  // content left the tree when it closed.
  EXPECT_FALSE(panel.row_rect(inside));
  EXPECT_EQ(panel.explorer.selected, band);
}

TEST(TreePanel, ADoubleClickTogglesAFolderTwiceAndOpensAChartTwice) {
  Library lib;
  const Path band = lib.folder("Band");
  const Path song = lib.chart("Song.json");
  Panel panel(lib.root);
  ASSERT_TRUE(panel.shows({band, song}));

  for (const Path& row : {band, song}) {
    const ui::Vec2 at = panel.centre(row);
    // A second passes before each row's pair of clicks, so that the first click on the chart is
    // not counted together with those on the folder. Within a pair only 0.1 s passes.
    panel.h.advance(1);
    panel.h.move_to(at);
    panel.run();
    panel.h.click(at);
    panel.h.advance(0.1);
    panel.h.click(at);
    panel.run();
  }
  // Every click of a pair counts by itself. The folder opens on the first and closes on the
  // second, which is why it ends up folded below, and the chart is asked for twice.
  EXPECT_THAT(panel.take_frames(),
              ElementsAre(frame_of({TreeAction::expansion_changed()}), frame_of({TreeAction::expansion_changed()}),
                          frame_of({TreeAction::open(song)}), frame_of({TreeAction::open(song)})));
  EXPECT_FALSE(panel.explorer.expanded.contains(band));
}

TEST(TreePanel, InlineButtonsOfAHoveredFolderTakeTheClick) {
  Library lib;
  const Path band = lib.folder("Band");
  Panel panel(lib.root);
  ASSERT_TRUE(panel.shows({band}));
  const ui::Rect root_row = *panel.row_rect(lib.root);
  const ui::Rect band_row = *panel.row_rect(band);

  struct Case {
    Path row;
    ui::Rect rect;
    // The distance leftwards from the row's right edge to the point clicked. For a row ending at x
    // = 200, 32 gives 168 and must hit new chart, and 12 gives 188 and must hit new folder.
    float from_right;
    TreeAction expected;
  };
  for (const Case& c : {Case{lib.root, root_row, 32, TreeAction::new_chart(lib.root)},
                        Case{lib.root, root_row, 12, TreeAction::new_folder(lib.root)},
                        Case{band, band_row, 32, TreeAction::new_chart(band)},
                        Case{band, band_row, 12, TreeAction::new_folder(band)}}) {
    const ui::Vec2 at{c.rect.max.x - c.from_right, c.rect.center().y};
    panel.h.advance(1);
    panel.h.move_to(at);
    // The buttons belong to the hovered row, so one pass runs with the pointer in place before the
    // press.
    panel.run();
    panel.h.click(at);
    panel.run();
    EXPECT_THAT(panel.take_frames(), ElementsAre(frame_of({c.expected}))) << c.row;
  }
  // A click taken by a button must not reach the row beneath it as well. If it did, the row would
  // be selected, the band folder would unfold or the root would fold.
  EXPECT_EQ(panel.explorer.selected, std::nullopt);
  EXPECT_FALSE(panel.explorer.expanded.contains(band));
  EXPECT_TRUE(panel.explorer.expanded.contains(lib.root));
}

TEST(TreePanel, ARightClickSelectsWithoutOpening) {
  Library lib;
  const Path band = lib.folder("Band");
  const Path song = lib.chart("Song.json");
  Panel panel(lib.root);
  ASSERT_TRUE(panel.shows({band, song}));

  panel.click(song, PointerButton::Secondary);
  EXPECT_EQ(panel.explorer.selected, song);
  EXPECT_EQ(panel.h.context().focused_widget(), explorer::tree_focus_id());
  // The right click opened the row's menu; a click elsewhere would only close it.
  const auto access = panel.h.context().accessibility();
  EXPECT_TRUE(std::ranges::any_of(access, [](const ui::AccessNode& n) { return n.label == "Copy path"; }));
  // The open menu has to go first, or the next right click would be spent on closing it instead of
  // reaching the folder's row.
  panel.h.key(ui::Key::Escape, {});
  panel.run();
  panel.click(band, PointerButton::Secondary);
  EXPECT_EQ(panel.explorer.selected, band);
  EXPECT_FALSE(panel.explorer.expanded.contains(band));
  // The selection changes inside the explorer without an action, so neither right click leaves a
  // frame to take.
  EXPECT_THAT(panel.take_frames(), IsEmpty());
}

TEST(TreePanel, PlaceholdersAreInertButTheErrorRowAsksAgainAtOnce) {
  Library lib;
  const Path empty = lib.folder("Empty");
  const Path broken = lib.folder("Broken");
  const Path song = lib.chart("Broken/Song.json");
  // The two folders start out expanded, so their content is listed without a click.
  Panel panel(lib.root, {empty, broken});
  ASSERT_TRUE(panel.shows({song}));
  // Both folders' listings must be in: the empty one answers on its own time.
  ASSERT_TRUE(panel.until([&] {
    for (const explorer::TreeRow& row : panel.explorer.rows)
      if (row.label == "Empty folder") return true;
    return false;
  }));
  // The worker answered; a listing that failed is put in its place.
  panel.explorer.listings.insert_or_assign(broken,
                                           explorer::DirListing{explorer::DirListing::Failed{"Permission denied"}});
  // The drawn rows are made from the listings, and writing to the map alone does not change them.
  // The rebuild swaps the song's row for the error row.
  panel.explorer.rebuild_rows();
  panel.run();

  // Finds where to click a row that row_rect cannot place. It looks the label up in the explorer's
  // rows and steps down from the row above, which must itself publish a region. The root is at
  // index 0, so a placeholder always has a row before it. A label that is not there records a
  // failure and gives the point (0, 0).
  auto placeholder_centre = [&](const std::string& label) {
    const std::vector<explorer::TreeRow>& rows = panel.explorer.rows;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].label == label) {
        // Placeholders publish no region: the row lies one pitch below the one above it.
        const ui::Rect above = *panel.row_rect(rows[i - 1].path);
        const float pitch = explorer::kRowHeight + panel.h.context().style().spacing.item_spacing.y;
        return ui::Vec2{above.min.x + 60, above.center().y + pitch};
      }
    }
    ADD_FAILURE() << "no row " << label;
    return ui::Vec2{};
  };
  EXPECT_EQ(panel.regions().size(), 3u);  // the root and the two folders: placeholders publish none

  // Selecting the root beforehand makes a change visible: a placeholder click that selected
  // something or cleared the selection would show in the check below.
  panel.explorer.selected = lib.root;
  // The empty row gets both buttons, but the error row only the secondary one, because a primary
  // click there is the retry tested afterwards.
  for (const PointerButton button : {PointerButton::Primary, PointerButton::Secondary}) {
    const ui::Vec2 at = placeholder_centre("Empty folder");
    panel.h.advance(1);
    panel.h.click(at, button);
    panel.run();
    const ui::Vec2 error_at = placeholder_centre("Could not read: Permission denied");
    panel.h.advance(1);
    panel.h.click(error_at, PointerButton::Secondary);
    panel.run();
  }
  EXPECT_THAT(panel.take_frames(), IsEmpty());
  EXPECT_EQ(panel.explorer.selected, lib.root);
  EXPECT_TRUE(panel.explorer.expanded.contains(empty));

  const ui::Vec2 error_at = placeholder_centre("Could not read: Permission denied");
  panel.h.advance(1);
  panel.h.click(error_at);
  // The frames are stepped by hand so that the listing can be looked at right after the release,
  // while it is still loading. A later pass may already hold the worker's answer.
  panel.h.frame(panel.body());  // the press
  panel.h.frame(panel.body());  // the release: the listing is dropped and asked for at once
  ASSERT_TRUE(panel.explorer.listings.contains(broken));
  EXPECT_TRUE(std::holds_alternative<explorer::DirListing::Loading>(panel.explorer.listings.at(broken).state));
  // The folder on disk was readable all along, so the retry replaces the failure put in by hand
  // and the song comes back. The explorer handles this itself, without an action or a change of
  // selection.
  EXPECT_TRUE(panel.shows({song}));
  EXPECT_THAT(panel.take_frames(), IsEmpty());
  EXPECT_EQ(panel.explorer.selected, lib.root);
}

// Sixty charts: more rows than the panel shows.
struct LongLibrary {
  LongLibrary() {
    // The numbers start at 1 and the indices at 0, so charts[49] is "Song 50.json". The tests
    // below take the rows to be in number order: in plain text order "Song 7.json" would come
    // after "Song 60.json".
    for (int i = 1; i <= 60; ++i) charts.push_back(lib.chart("Song " + std::to_string(i) + ".json"));
  }
  Library lib;
  std::vector<Path> charts;
};

TEST(TreePanel, RevealScrollsASelectionBelowOrAboveIntoViewAndLeavesAVisibleOneAlone) {
  LongLibrary l;
  Panel panel(l.lib.root);
  ASSERT_TRUE(panel.shows(l.charts));
  // The root is the first row, so its top is the view's top only while nothing is scrolled. It has
  // to be measured before the first reveal.
  const float view_top = panel.row_rect(l.lib.root)->min.y;
  const float view_bottom = 680 - kMargin;

  // Asks for one reveal and returns where the row then lies, or nothing if it is not drawn. The
  // request holds for a single pass, which must clear the flag.
  auto reveal = [&](const Path& path) {
    panel.explorer.selected = path;
    panel.explorer.scroll_to_selected = true;
    panel.run();
    EXPECT_FALSE(panel.explorer.scroll_to_selected);
    return panel.row_rect(path);
  };
  const std::optional<ui::Rect> below = reveal(l.charts[49]);
  ASSERT_TRUE(below);
  EXPECT_FLOAT_EQ(below->max.y, view_bottom);  // its bottom edge touches the view's

  // This chart lies nine rows above the one just revealed at the bottom edge, so it is already in
  // view. The second reveal must give the same place, and the unmoved charts[49] shows that the
  // first one did not scroll either.
  const std::optional<ui::Rect> inside = reveal(l.charts[40]);
  ASSERT_TRUE(inside);
  const std::optional<ui::Rect> again = reveal(l.charts[40]);
  EXPECT_EQ(inside, again);
  EXPECT_EQ(panel.row_rect(l.charts[49]), below);  // nothing moved

  const std::optional<ui::Rect> above = reveal(l.charts[5]);
  ASSERT_TRUE(above);
  EXPECT_FLOAT_EQ(above->min.y, view_top);  // its top at the view's top

  const ui::Rect before = *panel.row_rect(l.charts[5]);
  // A selection that has no row cannot be scrolled to. The request is still used up and the scroll
  // position stays, and the same goes for no selection at all further down.
  panel.explorer.selected = l.lib.root / "Gone.json";
  panel.explorer.scroll_to_selected = true;
  panel.run();
  EXPECT_FALSE(panel.explorer.scroll_to_selected);
  EXPECT_EQ(panel.row_rect(l.charts[5]), before);

  panel.explorer.selected.reset();
  panel.explorer.scroll_to_selected = true;
  panel.run();
  EXPECT_FALSE(panel.explorer.scroll_to_selected);
}

TEST(TreePanel, OnlyTheRowsInViewPlusOnePublishRegions) {
  LongLibrary l;
  Panel panel(l.lib.root);
  ASSERT_TRUE(panel.shows(l.charts));
  const float top = panel.row_rect(l.lib.root)->min.y;
  const float pitch = explorer::kRowHeight + 4;
  // The rows needed to cover the view, rounded up, plus one. With a pitch of 27, a view 100 high
  // gives 100 / 27 = 3.7, rounded up to 4, and so 5 rows.
  const std::size_t in_view = static_cast<std::size_t>(std::ceil((680 - kMargin - top) / pitch)) + 1;

  std::vector<Path> published;
  for (const ExplorerHitRegion& r : panel.regions()) published.push_back(r.path);
  ASSERT_EQ(published.size(), in_view);
  EXPECT_EQ(published.front(), l.lib.root);
  for (std::size_t i = 1; i < in_view; ++i) {
    EXPECT_EQ(published[i], panel.explorer.rows[i].path);
    // rect[1] is the region's top edge, so row i must start i pitches below the root, with no gap
    // or overlap from the rows left out.
    EXPECT_FLOAT_EQ(panel.regions()[i].rect[1], top + static_cast<float>(i) * pitch);
  }

  // At the bottom the range ends at the last row and keeps its length.
  panel.explorer.selected = l.charts.back();
  panel.explorer.scroll_to_selected = true;
  panel.run();
  ASSERT_EQ(panel.regions().size(), in_view);
  EXPECT_EQ(panel.regions().back().path, l.charts.back());
  // There are 61 rows with the root. If 24 were in view, the first one published at the bottom
  // would be rows[37]: the start moves back so that the count stays the same.
  EXPECT_EQ(panel.regions().front().path, panel.explorer.rows[panel.explorer.rows.size() - in_view].path);
}

TEST(TreePanel, RowRangeAndRevealOffsets) {
  using explorer::visible_range;
  using explorer::RowRange;
  // The top and bottom of the view within the content, the number of rows, and the range expected,
  // whose end is one past the last row.
  struct Case {
    float top, bottom;
    std::size_t rows;
    RowRange expected;
  };
  // With a pitch of 27, a view from 30 to 135 starts in row 1 and ends at 135 / 27 = 5, plus one
  // is 6. From 1200 to 1400 the range would be 44 to 53. Its end is held at 50 and its start moves
  // back to 41, keeping nine rows. With 3 rows or none, the range is just what there is.
  for (const Case& c : {Case{0, 100, 50, {0, 5}}, Case{27, 100, 50, {1, 5}}, Case{30, 135, 50, {1, 6}},
                        Case{1200, 1400, 50, {41, 50}}, Case{0, 500, 3, {0, 3}}, Case{0, 100, 0, {0, 0}}}) {
    EXPECT_EQ(visible_range(c.top, c.bottom, 27, c.rows), c.expected) << c.top << " " << c.bottom;
  }
  // Row 10 spans 270 to 293 in a view 100 high.
  EXPECT_FLOAT_EQ(explorer::reveal_offset(10, 27, 0, 100), 193);    // below
  // A row below the view is brought up until its bottom touches the view's, 293 - 100 = 193. A row
  // above comes down until its top does, 10 * 27 = 270.
  EXPECT_FLOAT_EQ(explorer::reveal_offset(10, 27, 300, 100), 270);  // above
  // The view from 200 to 300 already holds 270 to 293, so the offset comes back unchanged.
  EXPECT_FLOAT_EQ(explorer::reveal_offset(10, 27, 200, 100), 200);  // inside
}

TEST(TreePanel, ExplorerImportStatesOverrideTheBadgeTheHoverTextAndTheRegion) {
  Library lib;
  const Path scan = lib.chart("Scan.json", ImportState::Queued);
  const Path plain = lib.chart("Plain.json");
  Panel panel(lib.root);
  ASSERT_TRUE(panel.shows({scan, plain}));
  for (const ExplorerHitRegion& r : panel.regions()) {
    if (r.path == scan) {
      EXPECT_EQ(r.import_state, 0);
    }
  }
  EXPECT_FALSE(panel.h.next_repaint_in());  // nothing turns

  // These entries win over the state read from the chart's file: the first replaces Queued, and
  // the second gives a state to a chart that has none.
  panel.explorer.import_states.insert_or_assign(scan, ImportState::Processing);
  panel.explorer.import_states.insert_or_assign(plain, ImportState::Error);
  panel.h.advance(1);
  panel.run();
  for (const ExplorerHitRegion& r : panel.regions()) {
    if (r.path == scan) {
      EXPECT_EQ(r.import_state, 1);
    } else if (r.path == plain) {
      EXPECT_EQ(r.import_state, 4);
    }
  }
  // The turning arc: sixteen points on a circle of radius 5 around the badge.
  const ui::Rect row = *panel.row_rect(scan);
  const ui::Color32 processing = ui::Color32::rgb(185, 164, 236);
  const auto arcs = panel.h.shapes_of(processing);
  ASSERT_EQ(arcs.size(), 1u);
  // Only part of the circle is drawn, so the centre of its box shifts as it turns. It cannot leave
  // the circle's radius, which the tolerance allows for.
  EXPECT_NEAR(arcs[0].rect.center().y, row.center().y, 5.5);
  EXPECT_NEAR(arcs[0].rect.center().x, row.min.x + 4 + 10 + 18, 5.5);
  ASSERT_TRUE(panel.h.next_repaint_in());
  // The next frame has to come within 0.05 s for the arc to keep turning, but not at once, which
  // would redraw without a pause. The small addend takes up rounding.
  EXPECT_LE(*panel.h.next_repaint_in(), 0.05 + 1e-9);
  EXPECT_GT(*panel.h.next_repaint_in(), 0);

  // The hover text follows the override.
  panel.h.move_to(panel.centre(scan));
  panel.run();
  // The hover text waits until the pointer has rested on the row, so time passes between the pass
  // that places the pointer and the frame that is read.
  panel.h.advance(0.6);
  panel.frame();
  const ui::Context& ctx = panel.h.context();
  ImGuiContext* outer = ImGui::GetCurrentContext();
  // The headless pass has an ImGui context of its own. It is made current to read its windows and
  // font, and the outer one is put back before the panel runs again.
  ImGui::SetCurrentContext(ctx.imgui());
  float tooltip_width = -1;
  for (ImGuiWindow* win : GImGui->Windows) {
    if ((win->Flags & ImGuiWindowFlags_Tooltip) && win->Active) {
      // The window does not keep its text, so the width of its content stands in for it. Without
      // an active tooltip the width stays -1 and the comparison below fails.
      tooltip_width = win->DC.CursorMaxPos.x - win->DC.CursorStartPos.x;
    }
  }
  ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
  const float processing_width = font->CalcTextSizeA(font->FontSize, FLT_MAX, 0, "Processing").x;
  const float queued_width = font->CalcTextSizeA(font->FontSize, FLT_MAX, 0, "Queued").x;
  ImGui::SetCurrentContext(outer);
  // If both words had the same width, the next check could not tell the override from the file's
  // state.
  EXPECT_NE(processing_width, queued_width);
  EXPECT_FLOAT_EQ(tooltip_width, processing_width);

  // Once no processing row is drawn, nothing asks for frames.
  panel.explorer.import_states.erase(scan);
  panel.h.advance(1);
  panel.run();
  panel.h.move_to({900, 600});
  panel.h.advance(1);
  panel.run();
  EXPECT_FALSE(panel.h.next_repaint_in());
}

}  // namespace
}  // namespace explorer_test
