// The breadcrumb bar: its segments for each kind of document, the fitting
// rules with a width function that counts characters, and the bar itself in
// a pass without a window (regions, actions, the document menu, the window
// drag).
#include <gtest/gtest.h>

#include <imgui.h>

#include <optional>

#include "breadcrumb/breadcrumb.h"
#include "ui/ui.h"

namespace {

namespace fs = std::filesystem;
using breadcrumb::BreadcrumbAction;
using breadcrumb::BreadcrumbContext;
using breadcrumb::BreadcrumbRegion;
using breadcrumb::RegionKind;
using breadcrumb::Segments;

// 6 points per character, whatever it is.
float char_width(std::string_view text) {
  float n = 0;
  // Bytes of the form 10xxxxxx continue a UTF-8 character and are skipped, so "é" (two bytes) and
  // "…" (three bytes) each count once.
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return 6 * n;
}

// A trailing slash is ignored, so "/lib/Songs/" gives "Songs". Paths that end in no real name,
// such as "/", ".." or ".", come back whole, and a byte that is not UTF-8 becomes U+FFFD.
TEST(FileNameLossy, Table) {
  struct Case {
    fs::path path;
    std::string want;
  };
  const Case cases[] = {
      {"/lib/Songs/a.json", "a.json"},
      {"/lib/Songs/", "Songs"},
      {"relative.json", "relative.json"},
      {"/", "/"},
      {"/lib/..", "/lib/.."},
      {"/lib/.", "/lib/."},
      {"", ""},
      {"/lib/caf\xe9.json", "caf\uFFFD.json"},
  };
  for (const Case& c : cases) EXPECT_EQ(breadcrumb::file_name_lossy(c.path), c.want) << c.path;
}

// Inside the root, the root's own name leads and the folders below it follow. Outside it, or
// without a root, only the file's parent folder is shown. The root is matched by whole path parts,
// so "/library" is not inside "/lib". Without a file, a blank title counts as "Untitled"; a real
// title becomes the document name, with "Unsaved" in front as its ancestor.
TEST(PathSegments, Table) {
  struct Case {
    const char* what;
    std::string_view title;
    std::optional<fs::path> root, file;
    Segments want;
  };
  const Case cases[] = {
      {"in the root", "", fs::path("/home/u/Vazarediri"), fs::path("/home/u/Vazarediri/a.json"),
       {{"Vazarediri"}, "a.json", "/home/u/Vazarediri/a.json"}},
      {"two folders deep", "", fs::path("/lib/"), fs::path("/lib/Songs/Jazz/a.json"),
       {{"lib", "Songs", "Jazz"}, "a.json", "/lib/Songs/Jazz/a.json"}},
      {"outside the root", "", fs::path("/lib"), fs::path("/elsewhere/x/a.json"), {{"x"}, "a.json", "/elsewhere/x/a.json"}},
      {"a sibling whose name starts like the root", "", fs::path("/lib"), fs::path("/library/a.json"),
       {{"library"}, "a.json", "/library/a.json"}},
      {"no root", "", std::nullopt, fs::path("/elsewhere/x/a.json"), {{"x"}, "a.json", "/elsewhere/x/a.json"}},
      {"in the filesystem root", "", fs::path("/lib"), fs::path("/a.json"), {{"/"}, "a.json", "/a.json"}},
      {"a bare name", "", std::nullopt, fs::path("a.json"), {{}, "a.json", "a.json"}},
      {"not UTF-8", "", fs::path("/lib"), fs::path("/lib/d\xff/b\xfe.json"),
       {{"lib", "d\uFFFD"}, "b\uFFFD.json", "/lib/d\uFFFD/b\uFFFD.json"}},
      {"unsaved, untitled", "Untitled", std::nullopt, std::nullopt, {{}, "Unsaved", "Untitled \u00b7 Unsaved"}},
      {"unsaved, blank title", "  \t", fs::path("/lib"), std::nullopt, {{}, "Unsaved", "Untitled \u00b7 Unsaved"}},
      {"unsaved, titled", "Blues", fs::path("/lib"), std::nullopt, {{"Unsaved"}, "Blues", "Blues \u00b7 Unsaved"}},
  };
  for (const Case& c : cases) {
    // The context holds plain pointers into the row's optionals, null when they are empty. The row
    // outlives the call, so they stay valid.
    BreadcrumbContext context{.title = c.title, .workspace_root = c.root ? &*c.root : nullptr,
                              .active_file = c.file ? &*c.file : nullptr};
    EXPECT_EQ(breadcrumb::path_segments(context), c.want) << c.what;
  }
}

// An ancestor takes its text plus 17 points, the document its text plus 25. The wanted values are
// whether "…" is shown, the index of the first ancestor kept (3 means none) and the document's
// width. For 79 + 23 + 41 points, 64 remain beside the document: "…", Songs and Jazz need 23 + 47
// + 41 = 111, but "…" and Jazz need exactly 64, so the index is 2.
TEST(FitSegments, OutermostAncestorsDropFirstBehindAnEllipsis) {
  const std::vector<std::string> ancestors{"Library", "Songs", "Jazz"};  // 42+17, 30+17, 24+17 = 147
  const std::string doc = "Blue.json";                                    // 54 + 25 = 79
  struct Case {
    float avail;
    breadcrumb::Fitted want;
  };
  const Case cases[] = {
      {300, {false, 0, 79}},
      {79 + 147, {false, 0, 79}},       // exactly all
      {79 + 146, {true, 1, 79}},        // "…" (23) + Songs + Jazz = 111 fits in 146
      {79 + 23 + 41, {true, 2, 79}},    // only the nearest folder after "…"
      {79 + 23 + 40, {true, 3, 79}},    // "…" alone
      {79 + 22, {false, 3, 79}},        // not even "…"
      {50, {false, 3, 50}},             // the document segment shrinks to what there is
      {0, {false, 3, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(breadcrumb::fit_segments(ancestors, doc, c.avail, char_width), c.want) << c.avail;
  }
}

// The ellipsis counts against the budget. At 89 points the whole name (90) just misses, 14
// characters fit, and one of them is "…", which leaves the 13 of "Blue Bossa.js". At 6 points only
// "…" fits, and at 5 not even that, so the result is empty.
TEST(ShownName, WholeElsePrefixFoundByBisectionElseEmpty) {
  struct Case {
    std::string_view name;
    float budget;
    std::string want;
  };
  const Case cases[] = {
      {"Blue Bossa.json", 90, "Blue Bossa.json"},  // 15 characters, 90 points
      {"Blue Bossa.json", 89, "Blue Bossa.js\u2026"},
      {"Blue Bossa.json", 24, "Blu\u2026"},
      {"Blue Bossa.json", 6, "\u2026"},
      {"Blue Bossa.json", 5, ""},
      {"\u00c1rbol de ca\u00f1a.json", 36, "\u00c1rbol\u2026"},  // cut between characters, not bytes
      {"", 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(breadcrumb::shown_name(c.name, c.budget, char_width), c.want) << c.budget;
  // The longest fitting prefix for every budget: one character more never fits.
  const std::string name = "Caf\u00e9 con le\u00f1a";
  // Starts at the width of "…" alone and stops below the full 78 points of this 13-character name,
  // so every budget in the loop forces a cut.
  for (float budget = 6; budget < char_width(name); budget += 1) {
    const std::string shown = breadcrumb::shown_name(name, budget, char_width);
    EXPECT_LE(char_width(shown), budget);
    // One more character would add 6 points and must exceed the budget. With the check above this
    // pins the longest prefix, which a bisection that stops one step early would miss.
    EXPECT_GT(char_width(shown) + 6, budget) << budget;
  }
}

// The bar as the editor draws it: in a top panel 30 points high, its
// content 80 points from the window's left edge.
class Bar : public ::testing::Test {
 protected:
  // Draws one whole frame: the bar inside its top panel, then an empty central panel. Actions pile
  // up in `actions_` over all frames, so a test that compares them again has to clear them first.
  void frame() {
    h_.frame([&](ui::Context& ctx) {
      ui::Rect area = ctx.screen_rect();
      // `width_` counts from the bar's left edge at 80, so the right edge of the area is 80 +
      // width_ and the bar gets exactly that much room.
      if (width_ > 0) area.max.x = 80 + width_;
      ui::PanelLayout panels(ctx, area);
      panels.panel("breadcrumb", {.side = ui::Side::Top, .size = 30, .frame = ui::PanelFrame{}}, [&] {
        ImGui::SetCursorScreenPos(ImVec2(80, 0));
        // Built anew each frame from the fixture's members, so a test changes the bar by setting a
        // member and running more frames. The pointers refer to those members and last for the
        // call.
        const BreadcrumbContext context{.title = title_, .tab_titles = tabs_,
                                        .workspace_root = root_ ? &*root_ : nullptr,
                                        .active_file = file_ ? &*file_ : nullptr, .active_tab = active_,
                                        .sidebar_visible = true};
        for (const BreadcrumbAction& a : breadcrumb::ui(ctx, context)) actions_.push_back(a);
      });
      panels.central(ui::PanelFrame{}, [] {});
    });
  }
  // In an immediate-mode interface the effect of one frame, such as a menu being opened, may show
  // only in a later one. Several frames let the bar come to rest before its regions are read.
  void settle() {
    for (int i = 0; i < 4; ++i) frame();
  }
  // The frames after the click give the bar time to react, so its action is in `actions_` on
  // return. Opening or closing the menu is followed by settle() as well.
  void click(ui::Vec2 at) {
    h_.click(at);
    frame();
    frame();
  }
  // Returns a copy of what the latest frame published, or an empty list when there is nothing.
  // Tests can therefore keep a rectangle and click on it after more frames have run.
  std::vector<BreadcrumbRegion> regions() {
    const auto* r = h_.context().memory().get_this_frame<std::vector<BreadcrumbRegion>>(breadcrumb::kRegionsKey);
    return r ? *r : std::vector<BreadcrumbRegion>{};
  }
  // Filters by kind and keeps the drawing order, so the index of a tab row is its place in the
  // menu.
  std::vector<BreadcrumbRegion> of(RegionKind kind) {
    std::vector<BreadcrumbRegion> out = regions();
    std::erase_if(out, [&](const BreadcrumbRegion& r) { return r.kind != kind; });
    return out;
  }

  ui::Headless h_;
  float width_ = 0;  // 0: to the window's right edge
  std::string title_ = "Blue Bossa";
  // The first title differs from its file name on purpose: the menu must show "a.json" and not
  // "Autumn". The third tab has no file and falls back to its title.
  std::vector<breadcrumb::TabTitle> tabs_{{"Autumn", fs::path("/lib/a.json")},
                                          {"Blue Bossa", fs::path("/lib/Songs/Blue Bossa.json")},
                                          {"Untitled", std::nullopt}};
  std::optional<fs::path> root_ = fs::path("/lib");
  std::optional<fs::path> file_ = fs::path("/lib/Songs/Blue Bossa.json");
  // The index of the tab whose path is `file_`. The bar gets both separately, and the document
  // region reports this index.
  std::size_t active_ = 1;
  std::vector<BreadcrumbAction> actions_;
};

// The toggle covers 80 to 108, and after a gap of 5 points the first ancestor starts at 113. From
// there each ancestor begins where the one before it ends. The document's width is its text plus
// 25, the same sum as in the fitting rules.
TEST_F(Bar, RegionsInDrawingOrderWithOneDocument) {
  settle();
  const std::vector<BreadcrumbRegion> r = regions();
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0], (BreadcrumbRegion{std::nullopt, "Files panel", RegionKind::Sidebar, {{80, 0}, {108, 30}}}));
  EXPECT_EQ(r[1].kind, RegionKind::Ancestor);
  EXPECT_EQ(r[1].label, "lib");
  EXPECT_FLOAT_EQ(r[1].rect.min.x, 113) << "5 points after the toggle";
  EXPECT_EQ(r[2].label, "Songs");
  EXPECT_FLOAT_EQ(r[2].rect.min.x, r[1].rect.max.x);
  EXPECT_EQ(r[3].kind, RegionKind::Document);
  EXPECT_EQ(r[3].index, 1u);
  EXPECT_EQ(r[3].label, "Blue Bossa.json");
  EXPECT_FLOAT_EQ(r[3].rect.width(), breadcrumb::segment_width(h_.context(), "Blue Bossa.json") + 25);
  EXPECT_TRUE(h_.draggable_at({r[3].rect.max.x + 20, 15})) << "the empty rest moves the window";
  EXPECT_FALSE(h_.draggable_at(r[3].rect.center()));
  EXPECT_TRUE(actions_.empty());
}

TEST_F(Bar, TheToggleTogglesAndAncestorsDoNothing) {
  settle();
  click(regions()[1].rect.center());
  EXPECT_TRUE(actions_.empty()) << "an ancestor";
  // The middle of the toggle, which spans 80 to 108 across and 0 to 30 down.
  click({94, 15});
  EXPECT_EQ(actions_, std::vector<BreadcrumbAction>{BreadcrumbAction::toggle_files()});
}

// The fixture only records actions and never applies them, so the active tab stays 1 after a
// switch to 0 is asked for. That keeps the document segment in place, and its rectangle from the
// start serves for all the later clicks.
TEST_F(Bar, TheDocumentMenuListsTheTabsAndSwitches) {
  settle();
  const ui::Rect doc = of(RegionKind::Document)[0].rect;
  click(doc.center());
  settle();
  std::vector<BreadcrumbRegion> rows = of(RegionKind::Tab);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].label, "a.json");
  EXPECT_EQ(rows[1].label, "Blue Bossa.json");
  EXPECT_EQ(rows[2].label, "Untitled") << "a tab without a file shows its title";
  EXPECT_EQ(rows[2].index, 2u);
  EXPECT_GE(rows[0].rect.min.y, doc.max.y) << "below the segment";
  EXPECT_EQ(regions().back().kind, RegionKind::Tab) << "the rows come last";
  EXPECT_TRUE(actions_.empty());

  click(rows[0].rect.center());
  EXPECT_EQ(actions_, std::vector<BreadcrumbAction>{BreadcrumbAction::switch_tab(0)});
  settle();
  EXPECT_TRUE(of(RegionKind::Tab).empty()) << "choosing closes the menu";

  // The current tab's own row still switches.
  actions_.clear();
  // Row 1 is the tab already shown. Choosing it must still report a switch, so the earlier action
  // is cleared first to leave only the new one.
  click(doc.center());
  settle();
  click(of(RegionKind::Tab)[1].rect.center());
  EXPECT_EQ(actions_, std::vector<BreadcrumbAction>{BreadcrumbAction::switch_tab(1)});

  // A second click on the segment closes the menu again.
  click(doc.center());
  settle();
  ASSERT_EQ(of(RegionKind::Tab).size(), 3u);
  // The menu is open now, so this click lands on the segment while its menu is showing. It must
  // close the menu and not open it afresh.
  click(doc.center());
  settle();
  EXPECT_TRUE(of(RegionKind::Tab).empty());
}

TEST_F(Bar, NarrowBarsDropAncestorsThenEverythingButTheDocument) {
  file_ = fs::path("/lib/Standards of the Great American Songbook/Bossa Nova and Samba/Blue Bossa.json");
  settle();  // the fonts are built with the first frame
  // The full width of the document segment, measured with the bar's real font, because the widths
  // below depend on its glyphs.
  const float doc = breadcrumb::segment_width(h_.context(), "Blue Bossa.json") + 25;
  // Room for the toggle and its gap, the whole document, "…" and the nearest folder, with a point
  // to spare. "lib" and the long Songbook folder no longer fit, so they are the ones that drop
  // out.
  width_ = 28 + 5 + doc + 3 + breadcrumb::segment_width(h_.context(), "\u2026") + 17 +
           breadcrumb::segment_width(h_.context(), "Bossa Nova and Samba") + 17 + 1;
  settle();
  std::vector<BreadcrumbRegion> kept = of(RegionKind::Ancestor);
  ASSERT_EQ(kept.size(), 2u);
  // The ellipsis is published as a region of the Ancestor kind, so it counts among the two kept.
  EXPECT_EQ(kept[0].label, "\u2026");
  EXPECT_EQ(kept[1].label, "Bossa Nova and Samba");

  // With the folder and "…" taken out, the few points left beside the document are less than the
  // 17 that "…" needs on top of its text. Every ancestor goes, but the document keeps its full
  // width.
  width_ = 28 + 5 + doc + 3 + 5;
  settle();
  EXPECT_TRUE(of(RegionKind::Ancestor).empty());
  ASSERT_EQ(of(RegionKind::Document).size(), 1u);
  EXPECT_FLOAT_EQ(of(RegionKind::Document)[0].rect.width(), doc);

  // No room at all: the document's region is still published, zero wide.
  width_ = 20;
  settle();
  const std::vector<BreadcrumbRegion> r = regions();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].rect.width(), 20);
  EXPECT_EQ(r[1].kind, RegionKind::Document);
  EXPECT_EQ(r[1].rect.width(), 0);
}

}  // namespace
