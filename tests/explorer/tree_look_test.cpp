// What the tree panel paints and tells: row geometry, the colours of the
// three themes, the sync label, accessibility, the header, and the panel
// without a library.
#include <gmock/gmock.h>

#include <variant>

#include "panel_fixture.h"
#include "theme/ui_theme.h"

namespace explorer_test {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using ui::Color32;
using ui::Rect;

// The edges are inclusive: a shape that exactly fills the outer rectangle counts as inside.
bool inside(const Rect& inner, const Rect& outer) {
  return inner.min.x >= outer.min.x && inner.max.x <= outer.max.x && inner.min.y >= outer.min.y &&
         inner.max.y <= outer.max.y;
}

// Texts painted in the last frame, with where they start.
std::vector<std::pair<std::string, ui::Vec2>> texts(const ui::Headless& h) {
  std::vector<std::pair<std::string, ui::Vec2>> out;
  for (const paint::ClippedShape& s : h.shapes()) {
    if (const auto* t = std::get_if<paint::Text>(&s.shape)) out.emplace_back(t->layout->text, t->pos);
  }
  return out;
}

// The root is depth 0, Band 1, Live 2 and Deep 3. Band and Live are expanded so that Deep has a
// row; the offsets are measured from that row's left edge.
TEST(TreeLook, DepthThreePutsTheChevronAt39AndTheNameAt62) {
  Library lib;
  const Path deep = lib.folder("Band/Live/Deep");
  Panel panel(lib.root, {lib.root / "Band", lib.root / "Band/Live"});
  ASSERT_TRUE(panel.shows({deep}));
  const Rect row = *panel.row_rect(deep);

  std::vector<float> chevrons;
  for (const paint::ClippedShape& s : panel.h.shapes()) {
    const auto* line = std::get_if<paint::Path>(&s.shape);
    // A chevron is recognised by its shape alone: an open line of three points with a 1.25 stroke.
    // 1.25 has an exact float value, so comparing with `!=` is reliable here.
    if (!line || line->stroke.width != 1.25f || line->points.size() != 3) continue;
    // The middle point of a collapsed chevron is its tip and lies on the row's centre line. This
    // keeps the chevrons of the other rows out of the result.
    if (line->points[1].y != row.center().y) continue;
    // A tip painted 40.5 from the row's left edge gives 40.5 - 1.5 = 39.
    chevrons.push_back(line->points[1].x - 1.5f - row.min.x);  // collapsed: the tip is 1.5 right of the centre
  }
  EXPECT_THAT(chevrons, ElementsAre(39.0f));
  // Without this flag the test would pass if the name were never painted, since the loop would
  // check nothing.
  bool named = false;
  for (const auto& [text, at] : texts(panel.h)) {
    if (text != "Deep") continue;
    named = true;
    EXPECT_FLOAT_EQ(at.x - row.min.x, 62);
  }
  EXPECT_TRUE(named);
}

// The palettes below are filled by position, so the order of these colours must match the order of
// the values there. Some roles share a colour: in Light and Sepia the queued badge equals the
// hover fill and the idle glyph equals the placeholder text.
struct Palette {
  theme::Theme theme;
  Color32 highlight, hover, text, placeholder, error, folder, idle_glyph, queued_badge;
};

// One panel shows all the states at once: Song selected, Band hovered, Scan queued, Empty with its
// placeholder and Broken with an error. The themes are then switched on that same panel.
TEST(TreeLook, EachThemePaintsItsColours) {
  Library lib;
  const Path band = lib.folder("Band");
  const Path empty = lib.folder("Empty");
  const Path broken = lib.folder("Broken");
  const Path song = lib.chart("Song.json");
  const Path scan = lib.chart("Scan.json", ImportState::Queued);
  Panel panel(lib.root, {empty, broken});
  ASSERT_TRUE(panel.shows({band, song, scan}));
  // An entry in the map is not enough, as a listing can also be in another state, such as
  // `Failed`; only `Entries` counts as listed.
  auto listed = [&](const Path& folder) {
    const auto found = panel.explorer.listings.find(folder);
    return found != panel.explorer.listings.end() &&
           std::holds_alternative<explorer::DirListing::Entries>(found->second.state);
  };
  // Both folders must have their real listing before Broken's is replaced below, so that its own
  // result is not still on the way and able to overwrite the failure.
  ASSERT_TRUE(panel.until([&] { return listed(empty) && listed(broken); }));
  panel.explorer.listings.insert_or_assign(broken, explorer::DirListing{explorer::DirListing::Failed{"gone"}});
  panel.explorer.rebuild_rows();
  panel.explorer.selected = song;
  panel.h.move_to(panel.centre(band));
  panel.run();

  for (const Palette& p : {
           Palette{theme::Theme::Light, Color32::rgb(239, 224, 185), Color32::rgb(225, 230, 223),
                   Color32::rgb(35, 39, 37), Color32::rgb(100, 109, 98), Color32::rgb(164, 57, 43),
                   Color32::rgb(135, 93, 26), Color32::rgb(100, 109, 98), Color32::rgb(225, 230, 223)},
           Palette{theme::Theme::Dark, Color32::rgb(30, 30, 30), Color32::rgb(20, 20, 20),
                   Color32::rgb(205, 205, 205), Color32::rgb(135, 135, 135), Color32::rgb(240, 185, 170),
                   Color32::rgb(192, 157, 92), Color32::rgb(190, 190, 190), Color32::rgb(145, 145, 145)},
           Palette{theme::Theme::Sepia, Color32::rgb(219, 196, 155), Color32::rgb(226, 211, 185),
                   Color32::rgb(62, 48, 33), Color32::rgb(120, 98, 70), Color32::rgb(151, 54, 33),
                   Color32::rgb(127, 79, 26), Color32::rgb(120, 98, 70), Color32::rgb(226, 211, 185)},
       }) {
    SCOPED_TRACE(std::string(p.theme.name()));
    p.theme.apply(panel.h.context());
    panel.run();
    // The rectangles are looked up again after each theme's run, so the checks use the positions
    // of the frame just painted.
    const Rect song_row = *panel.row_rect(song);
    const Rect band_row = *panel.row_rect(band);
    const Rect scan_row = *panel.row_rect(scan);
    // The `text` flag tells a label from a glyph of the same colour, which matters where two roles
    // share one.
    auto painted = [&](Color32 colour, const Rect& within, bool text) {
      for (const ui::PaintedShape& s : panel.h.shapes_of(colour)) {
        if (s.text == text && inside(s.rect, within)) return true;
      }
      return false;
    };
    // Backgrounds are matched by the exact row rectangle, so a small glyph in the same colour does
    // not pass for a fill.
    auto filled = [&](Color32 colour, const Rect& row) {
      for (const ui::PaintedShape& s : panel.h.shapes_of(colour)) {
        if (!s.text && s.rect == row) return true;
      }
      return false;
    };
    EXPECT_TRUE(filled(p.highlight, song_row));
    EXPECT_TRUE(filled(p.hover, band_row));
    EXPECT_FALSE(filled(p.hover, song_row));
    EXPECT_TRUE(painted(p.text, song_row, true));
    EXPECT_TRUE(painted(p.text, band_row, false));  // the chevron
    EXPECT_TRUE(painted(p.folder, band_row, false));
    // The pointer is on Band, so Scan has no hover fill. In Light and Sepia such a fill would have
    // the badge's colour and satisfy this check by itself.
    EXPECT_TRUE(painted(p.queued_badge, scan_row, false));
    bool placeholder = false, error = false;
    // The placeholder and the error are searched for in the whole panel, and only texts count,
    // because other shapes may share the colour.
    for (const ui::PaintedShape& s : panel.h.shapes_of(p.placeholder)) placeholder = placeholder || s.text;
    for (const ui::PaintedShape& s : panel.h.shapes_of(p.error)) error = error || s.text;
    EXPECT_TRUE(placeholder);
    EXPECT_TRUE(error);
    // The header's buttons show their glyphs in the idle colour above the rows.
    bool glyph = false;
    for (const ui::PaintedShape& s : panel.h.shapes_of(p.idle_glyph)) {
      // Ending at or above the root row's top edge limits the match to the header; glyphs in the
      // rows lie lower.
      glyph = glyph || (!s.text && s.rect.max.y <= panel.row_rect(lib.root)->min.y);
    }
    EXPECT_TRUE(glyph);
  }
}

// The row is selected, open and hovered at the same time. Fills are counted rather than merely
// found, so a second highlight painted over the first would fail. The two colours are the
// highlight and hover values of the Dark palette above.
TEST(TreeLook, ARowSelectedAndOpenIsHighlightedOnceAndKeepsItWhileHovered) {
  Library lib;
  const Path song = lib.chart("Song.json");
  Panel panel(lib.root);
  ASSERT_TRUE(panel.shows({song}));
  panel.explorer.selected = song;
  panel.active_file = song;
  panel.h.move_to(panel.centre(song));
  panel.run();
  const Rect row = *panel.row_rect(song);
  int highlights = 0, hovers = 0;
  for (const ui::PaintedShape& s : panel.h.shapes_of(Color32::rgb(30, 30, 30))) highlights += s.rect == row;
  for (const ui::PaintedShape& s : panel.h.shapes_of(Color32::rgb(20, 20, 20))) hovers += s.rect == row;
  EXPECT_EQ(highlights, 1);
  EXPECT_EQ(hovers, 0);

  // The open chart alone is highlighted too.
  panel.explorer.selected.reset();
  // The pointer leaves the row and the selection is cleared, so `active_file` is the only reason
  // left for the highlight.
  panel.h.move_to({900, 600});
  panel.run();
  highlights = 0;
  for (const ui::PaintedShape& s : panel.h.shapes_of(Color32::rgb(30, 30, 30))) highlights += s.rect == row;
  EXPECT_EQ(highlights, 1);
}

TEST(TreeLook, ChartsPendingSyncAreMarkedLocal) {
  Library lib;
  const Path song = lib.chart("Song.json");
  const Path other = lib.chart("Other.json");
  Panel panel(lib.root);
  ASSERT_TRUE(panel.shows({song, other}));
  // Pending paths are relative to the library root, whereas the rows hold full paths.
  const std::vector<Path> pending{"Song.json"};
  panel.explorer.sync_pending(pending);
  panel.h.advance(1);
  panel.run();
  std::vector<std::string> names;
  // Name and mark are painted as one text, so an exact match on "Other.json" also shows that this
  // chart carries no mark.
  for (const auto& [text, at] : texts(panel.h)) names.push_back(text);
  EXPECT_THAT(names, Contains("Song.json  \u00b7 local"));
  EXPECT_THAT(names, Contains("Other.json"));
}

TEST(TreeLook, RowsDescribeThemselves) {
  Library lib;
  const Path empty = lib.folder("Empty");
  const Path song = lib.chart("Song.json");
  Panel panel(lib.root, {empty});
  // The placeholder row appears only once Empty's listing has arrived, so this waits for the row
  // the expected list needs.
  ASSERT_TRUE(panel.until([&] {
    for (const explorer::TreeRow& row : panel.explorer.rows) {
      if (row.placeholder) return true;
    }
    return false;
  }));
  panel.explorer.selected = song;
  panel.run();
  // Label, selected, enabled.
  std::vector<std::string> rows;
  // Only cells are rows; the header's label and buttons have other roles. The placeholder is
  // described as well, but as disabled.
  for (const ui::AccessNode& n : panel.h.context().accessibility()) {
    if (n.role != ui::Role::Cell) continue;
    rows.push_back(n.label + (n.selected == true ? " selected" : "") + (n.enabled ? "" : " disabled"));
  }
  EXPECT_THAT(rows, ElementsAre("Vazarediri", "Empty", "Empty folder disabled", "Song.json selected"));
}

// An explorer whose requests nobody answers: the tree shows the root alone.
struct Unanswered {
  explicit Unanswered(std::optional<Path> root)
      : requests(channel::channel<explorer::ExplorerRequest>()),
        results(channel::channel<explorer::ExplorerResult>()),
        explorer(std::move(results.second), std::move(requests.first), std::move(root), {}) {}
  // The channels must be declared before `explorer`: members are initialised in declaration order,
  // and its constructor moves one half out of each pair. The halves left here keep the other ends
  // alive, so the explorer sees silence and not a closed channel.
  std::pair<channel::Sender<explorer::ExplorerRequest>, channel::Receiver<explorer::ExplorerRequest>> requests;
  std::pair<channel::Sender<explorer::ExplorerResult>, channel::Receiver<explorer::ExplorerResult>> results;
  Explorer explorer;
};

// Settling may take several frames, and a click's action is returned by just one of them, so the
// actions of every pass are collected.
std::vector<TreeAction> draw(ui::Headless& h, Explorer& explorer) {
  std::vector<TreeAction> all;
  h.run_until_settled([&](ui::Context& ctx) {
    ui::PanelLayout panels(ctx, ctx.screen_rect());
    panels.panel("file_explorer", {.side = ui::Side::Left, .size = kPanelWidth, .frame = ui::PanelFrame::margin(kMargin)},
                 [&] {
                   for (TreeAction& a : explorer.ui(ctx, std::nullopt)) all.push_back(std::move(a));
                 });
  });
  return all;
}

// Returns the first node with that role and label, or nothing, so it serves for checks of absence
// too.
std::optional<Rect> described(ui::Headless& h, ui::Role role, const std::string& label) {
  for (const ui::AccessNode& n : h.context().accessibility()) {
    if (n.role == role && n.label == label) return n.rect;
  }
  return std::nullopt;
}

TEST(TreeLook, TheHeaderNamesTheRootAndItsButtonsCreateInIt) {
  // A root whose last component is no usable name, as in "/" or a path ending in "..", is shown as
  // the whole path.
  for (const auto& [root, name] : std::vector<std::pair<Path, std::string>>{
           {"/home/ana/Vazarediri", "Vazarediri"}, {"/", "/"}, {"/home/ana/..", "/home/ana/.."}}) {
    ui::Headless h;
    Unanswered u(root);
    draw(h, u.explorer);
    EXPECT_TRUE(described(h, ui::Role::Label, name)) << root;
  }

  ui::Headless h;
  const Path root = "/home/ana/Vazarediri";
  Unanswered u(root);
  // The buttons are found through the accessibility nodes, which exist only after a draw; the
  // clicks in the loop need the rectangles from it.
  draw(h, u.explorer);
  std::vector<TreeAction> actions;
  for (const std::string label : {"New chart", "New folder"}) {
    const std::optional<Rect> button = described(h, ui::Role::Button, label);
    ASSERT_TRUE(button) << label;
    EXPECT_EQ(button->size(), (ui::Vec2{24, 24}));
    h.advance(1);
    h.click(button->center());
    // The click is only queued until the next draw, which handles it and returns the action.
    for (TreeAction& a : draw(h, u.explorer)) actions.push_back(std::move(a));
  }
  EXPECT_THAT(actions, ElementsAre(TreeAction::new_chart(root), TreeAction::new_folder(root)));
  // The last click left the pointer on "New folder": hovered, it is filled.
  const Rect folder_button = *described(h, ui::Role::Button, "New folder");
  bool filled = false;
  for (const ui::PaintedShape& s : h.shapes_of(Color32::rgb(20, 20, 20))) filled = filled || s.rect == folder_button;
  EXPECT_TRUE(filled);
  // The actions target the root although nothing is selected, and pressing the buttons selects
  // nothing either.
  EXPECT_EQ(u.explorer.selected, std::nullopt);
}

TEST(TreeLook, WithoutALibraryOnlyTheNoticeShowsAndTheLastRowsStayPublished) {
  Library lib;
  const Path song = lib.chart("Song.json");
  Panel panel(lib.root);
  ASSERT_TRUE(panel.shows({song}));
  const std::size_t published = panel.regions().size();
  // The two regions are the root row and Song.json.
  ASSERT_EQ(published, 2u);

  panel.explorer.root.reset();
  // A pending scroll request and a click are both left for the run without a root, to show that
  // neither brings the rows or the header back.
  panel.explorer.scroll_to_selected = true;
  panel.h.click({60, 60});
  panel.run();
  EXPECT_TRUE(described(panel.h, ui::Role::Label, "Vazarediri is unavailable."));
  EXPECT_FALSE(described(panel.h, ui::Role::Button, "New chart"));
  EXPECT_THAT(panel.take_frames(), IsEmpty());
  // Nothing new is published without a root, and the old rows are not cleared: both the regions
  // and the diagnostics still count 2. A reader of either cannot tell from the count that the
  // library is gone.
  EXPECT_EQ(panel.regions().size(), published);
  EXPECT_EQ(explorer::diagnostic_rows(panel.h.context()).as_array().size(), published);
}

}  // namespace
}  // namespace explorer_test
