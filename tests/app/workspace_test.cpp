// The workspace on a full editor in a pass without a window: the panels'
// rectangles in their order, wide and narrow; the keypad's height; the file
// tree's drag range; Zen Mode; the message bar; the app menu; the studio
// toolbar's rules; the floating title and the breadcrumb fade.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <map>

#include "app/title_field.h"
#include "app/workspace.h"
#include "breadcrumb/breadcrumb.h"
#include "editor_harness.h"
#include "storage/chart_fixtures.h"
#include "studio/toolbar.h"
#include "support/fake_profiles.h"

namespace app_test {
namespace {

// The toolkit window of a panel as it stood in the last frame; none when it
// was not drawn then.
std::optional<ui::Rect> panel_rect(ui::Context& ctx, const char* name) {
  // Window lookup works on the toolkit's current context, so the editor's own context is made
  // current for the lookup and the earlier one is put back before returning.
  ImGuiContext* before = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(ctx.imgui());
  std::optional<ui::Rect> out;
  ImGuiWindow* w = ImGui::FindWindowByName(name);
  // The toolkit keeps a window's record after it stops being drawn, so finding one by name proves
  // nothing; Active tells whether it was drawn in the last frame.
  if (w && w->Active) out = ui::Rect::from_min_size({w->Pos.x, w->Pos.y}, {w->Size.x, w->Size.y});
  ImGui::SetCurrentContext(before);
  return out;
}

// The names panels() looks up. A panel missing from this list goes unseen by the tests that
// compare the whole map, so a new panel has to be added here too.
constexpr const char* kPanels[] = {"breadcrumb",    "workspace_actions", "transport",       "live_progression",
                                   "varnok_keys",   "notation_mode",     "score_navigation", "file_explorer",
                                   "message",       "central_panel"};

// A panel that was not drawn gets no entry, so comparing the whole map checks both where the
// panels stand and that no other listed panel is showing.
std::map<std::string, ui::Rect> panels(Harness& h) {
  std::map<std::string, ui::Rect> out;
  for (const char* name : kPanels) {
    if (auto r = panel_rect(h.h.context(), name)) out[name] = *r;
  }
  return out;
}

// Matches the whole label, not a part of it. The nodes are copies, so a rectangle taken from one
// can still be used after later frames have replaced the list.
std::vector<ui::AccessNode> nodes(const ui::Context& ctx, std::string_view label) {
  std::vector<ui::AccessNode> out;
  for (const ui::AccessNode& n : ctx.accessibility()) {
    if (n.label == label) out.push_back(n);
  }
  return out;
}

// Takes two corners, not a position and a size: R(60, 74, 280, 636) is 220 wide and 562 high.
ui::Rect R(float x0, float y0, float x1, float y1) { return {{x0, y0}, {x1, y1}}; }

// The editor is settled before it is returned, so a test can look up nodes and click at once. The
// reference comes from the harness, which has to outlive its use.
VaroviApp& editor_in(Harness& h, bool sidebar = true) {
  Session s;
  s.chart = chart_of(8, "Blue Bossa");
  s.sidebar_visible = sidebar;
  VaroviApp& e = h.make(std::move(s));
  h.settle();
  return e;
}

TEST(Workspace, PanelRectanglesWideAndNarrow) {
  struct Case {
    const char* what;
    ui::Vec2 size;
    // Runs on an editor that has already been laid out, so each case also checks that a running
    // editor takes up the change.
    std::function<void(VaroviApp&)> set;
    std::map<std::string, ui::Rect> want;
  };
  // The rectangles follow from fixed bars. At 680 high, 30 and 44 are taken at the top, so the
  // content starts at 74, and the notation bar's 44 ends it at 636. The navigation strip takes 60
  // at the left and the tree 220, up to x = 280. The keypad pushes the notation bar up: 680 - 222
  // = 458, then 458 - 44 = 414. An open transport row adds 46 under the toolbar: 74 + 46 = 120.
  const Case cases[] = {
      {"1024 x 680", {1024, 680}, [](VaroviApp&) {},
       {{"breadcrumb", R(0, 0, 1024, 30)},
        {"workspace_actions", R(0, 30, 1024, 74)},
        {"notation_mode", R(0, 636, 1024, 680)},
        {"score_navigation", R(0, 74, 60, 636)},
        {"file_explorer", R(60, 74, 280, 636)},
        {"central_panel", R(280, 74, 1024, 636)}}},
      {"the keypad: 41 % of 606 is above 222", {1024, 680}, [](VaroviApp& e) { e.keypad_open = true; },
       {{"breadcrumb", R(0, 0, 1024, 30)},
        {"workspace_actions", R(0, 30, 1024, 74)},
        {"varnok_keys", R(0, 458, 1024, 680)},
        {"notation_mode", R(0, 414, 1024, 458)},
        {"score_navigation", R(0, 74, 60, 414)},
        {"file_explorer", R(60, 74, 280, 414)},
        {"central_panel", R(280, 74, 1024, 414)}}},
      {"the wide layout has no transport row", {1024, 680}, [](VaroviApp& e) { e.compact_transport_open = true; },
       {{"breadcrumb", R(0, 0, 1024, 30)},
        {"workspace_actions", R(0, 30, 1024, 74)},
        {"notation_mode", R(0, 636, 1024, 680)},
        {"score_navigation", R(0, 74, 60, 636)},
        {"file_explorer", R(60, 74, 280, 636)},
        {"central_panel", R(280, 74, 1024, 636)}}},
      {"700 wide", {700, 680}, [](VaroviApp&) {},
       {{"breadcrumb", R(0, 0, 700, 30)},
        {"workspace_actions", R(0, 30, 700, 74)},
        {"notation_mode", R(0, 636, 700, 680)},
        {"score_navigation", R(0, 74, 60, 636)},
        {"file_explorer", R(60, 74, 280, 636)},
        {"central_panel", R(280, 74, 700, 636)}}},
      {"700 wide, the transport opened", {700, 680}, [](VaroviApp& e) { e.compact_transport_open = true; },
       {{"breadcrumb", R(0, 0, 700, 30)},
        {"workspace_actions", R(0, 30, 700, 74)},
        {"transport", R(0, 74, 700, 120)},
        {"notation_mode", R(0, 636, 700, 680)},
        {"score_navigation", R(0, 120, 60, 636)},
        {"file_explorer", R(60, 120, 280, 636)},
        {"central_panel", R(280, 120, 700, 636)}}},
      {"the files panel hidden", {700, 680}, [](VaroviApp& e) { e.session.sidebar_visible = false; },
       {{"breadcrumb", R(0, 0, 700, 30)},
        {"workspace_actions", R(0, 30, 700, 74)},
        {"notation_mode", R(0, 636, 700, 680)},
        {"score_navigation", R(0, 74, 60, 636)},
        {"central_panel", R(60, 74, 700, 636)}}},
  };
  for (const Case& c : cases) {
    // Each case gets a new harness, so flags and panel sizes from one case cannot reach the next.
    Harness h(Harness::with_fonts(c.size));
    VaroviApp& e = editor_in(h);
    c.set(e);
    h.settle();
    EXPECT_EQ(panels(h), c.want) << c.what;
  }
}

TEST(Workspace, KeypadHeightsAndTheFileTreeRange) {
  struct Case {
    float available, keypad;
  };
  // The keypad takes 41 % of the available height, held within [125, 222]. 400 gives 164; 200
  // would give 82 and is raised to 125; 800 would give 328 and is cut to 222. The last two inputs
  // lie where the share just meets each limit.
  for (const Case& c : {Case{400, 164}, Case{200, 125}, Case{800, 222}, Case{304.878f, 125}, Case{541.5f, 222}}) {
    EXPECT_NEAR(app::keypad_height(c.available), c.keypad, 0.01f) << c.available;
  }
  EXPECT_EQ(app::file_tree_max_width(964), 400) << "55 % of 964 is above the cap";
  // 55 % of 640 is 352, under the cap of 400, so the share itself counts. Both 964 and 640 are
  // window widths, 1024 and 700, less the 60 of the navigation strip.
  EXPECT_FLOAT_EQ(app::file_tree_max_width(640), 352);
  // 55 % of 200 is only 110, so the lower limit of 155 wins.
  EXPECT_EQ(app::file_tree_max_width(200), 155);

  // In the editor: 474 points high leaves 400 under the top rows.
  Harness h(Harness::with_fonts({1024, 474}));
  VaroviApp& e = editor_in(h);
  e.keypad_open = true;
  h.settle();
  // 41 % of those 400 points is 164, so the keypad's top edge stands at 474 - 164 = 310.
  EXPECT_EQ(panels(h)["varnok_keys"], R(0, 474 - 164, 1024, 474));

  // Opening the typed chord entry takes the keypad away; closing it brings it back.
  e.text_entry_open = true;
  h.settle();
  EXPECT_FALSE(panels(h).contains("varnok_keys"));
  EXPECT_TRUE(panels(h).contains("live_progression"));
  e.text_entry_open = false;
  // The test never sets keypad_open again, so the keypad has to return from the state the editor
  // kept, and within a single frame.
  h.frame();
  EXPECT_TRUE(panels(h).contains("varnok_keys"));
}

// The tree's right edge is dragged within [155, w]: 400 at 1024 wide, 55 %
// of the width left (640) at 700.
TEST(Workspace, TheFileTreeIsDraggedWithinItsRange) {
  struct Case {
    // The tree's width, not the x of its edge; the checks add the 60 of the navigation strip to
    // its left.
    float width, widest;
  };
  for (const Case& c : {Case{1024, 400}, Case{700, 352}}) {
    Harness h(Harness::with_fonts({c.width, 680}));
    editor_in(h);
    // Press, two moves and release each get a frame of their own, so the toolkit sees a pointer
    // that travels while held. The height 300 lies within the tree, which spans 74 to 636 here.
    auto drag = [&](float from, float dx) {
      h.h.press({from, 300});
      h.frame();
      h.h.move_to({from + dx / 2, 300});
      h.frame();
      h.h.move_to({from + dx, 300});
      h.frame();
      h.h.release({from + dx, 300});
      h.settle();
      return panels(h)["file_explorer"];
    };
    // The tree starts with its edge at 60 + 220 = 280, so a press at 278 grabs it from 2 points
    // inside. Moving 600 would go far past the limit, and the edge stops at 460 or 412.
    EXPECT_EQ(drag(278, 600).max.x, 60 + c.widest) << c.width;
    // Each drag starts from where the last one left the edge, so the order of these three matters.
    EXPECT_EQ(drag(60 + c.widest - 2, -600).max.x, 60 + 155) << c.width;
    // Within the range the edge moves by exactly the pointer's distance: grabbed at 213 and moved
    // 40, it goes from 215 to 255, keeping the 2 points of offset.
    EXPECT_EQ(drag(60 + 155 - 2, 40).max.x, 60 + 195) << c.width;
    // The width stays from frame to frame.
    h.settle();
    EXPECT_EQ(panels(h)["file_explorer"].max.x, 60 + 195);
  }
}

TEST(Workspace, ZenModeShowsTheSheetAlone) {
  Harness h(Harness::with_fonts());
  VaroviApp& e = editor_in(h);
  // The keypad, the typed entry and the message are all asked for first, so the single panel below
  // shows that Zen Mode overrides each of them.
  e.keypad_open = true;
  e.text_entry_open = true;
  e.status_message = "Something to say.";
  e.session.zen = true;
  h.settle();
  // The lone panel fills the harness's default 1024 x 680 from the very top; no bar keeps its
  // space.
  EXPECT_EQ(panels(h), (std::map<std::string, ui::Rect>{{"central_panel", R(0, 0, 1024, 680)}}));
  const auto* regions =
      h.h.context().memory().get_this_frame<std::vector<breadcrumb::BreadcrumbRegion>>(breadcrumb::kRegionsKey);
  // The list has to be published even in Zen Mode, only with nothing in it; a null pointer would
  // mean it was not stored this frame.
  ASSERT_NE(regions, nullptr);
  EXPECT_TRUE(regions->empty());
  EXPECT_FALSE(e.heading()) << "no floating title";
}

TEST(Workspace, TheMessageBarAndItsLockedHint) {
  Harness h(Harness::with_fonts());
  VaroviApp& e = editor_in(h);
  e.status_message = "Could not save chart: the disk is full.";
  h.settle();
  const ui::Rect bar = panels(h)["message"];
  EXPECT_EQ(bar.max.y, 636) << "above the notation mode bar";
  // Only a lower bound is checked for the height, while the bottom edge is exact: 680 less the 44
  // of the notation bar.
  EXPECT_GE(bar.height(), 20);
  ASSERT_EQ(nodes(h.h.context(), "\u00d7").size(), 1u);
  EXPECT_TRUE(nodes(h.h.context(), app::kLockedHint).empty());
  h.h.click(nodes(h.h.context(), "\u00d7")[0].rect.center());
  h.settle();
  // Dismissing clears the message itself, not just the panel, so a later frame has nothing to show
  // again.
  EXPECT_FALSE(e.status_message);
  EXPECT_FALSE(panels(h).contains("message"));

  // With the editor locked, the hint takes the place of the close button, so the message stays in
  // view.
  e.locked = true;
  e.status_message = "Invalid saved chart JSON: EOF at line 1 column 3";
  h.settle();
  EXPECT_TRUE(nodes(h.h.context(), "\u00d7").empty()) << "no way to dismiss it";
  EXPECT_EQ(nodes(h.h.context(), app::kLockedHint).size(), 1u);
}

TEST(Workspace, AppMenuItemsRunTheirCommands) {
  using app::MenuCommand;
  // Compared as a list, so the order of the entries counts as well as which command each label
  // runs.
  const std::vector<std::pair<std::string_view, MenuCommand::Tag>> want{
      {"Crear desde plantilla", MenuCommand::NewFromTemplate}, {"Escribir acordes", MenuCommand::TypeVarovi},
      {"Repertorio", MenuCommand::RepertoireHistory},          {"Duplicar compases", MenuCommand::DuplicateMeasures},
      {"Exportar PDF", MenuCommand::ExportPdf},                {"MusicXML", MenuCommand::ExportMusicXml},
      {"MIDI", MenuCommand::ExportMidi},                       {"Imprimir", MenuCommand::Print},
      {"Compartir", MenuCommand::ShareScore},                  {"Importar", MenuCommand::ImportMusicFile},
      {"Biblioteca", MenuCommand::ShowFileExplorer},           {"Modo zen", MenuCommand::ZenMode},
  };
  std::vector<std::pair<std::string_view, MenuCommand::Tag>> got;
  for (const app::AppMenuItem& item : app::app_menu_entries()) got.emplace_back(item.label, item.command);
  EXPECT_EQ(got, want);
  // 300 - 138 leaves 162. For 200 the rest is 62 and for 100 it is negative, so both fall back to
  // 90.
  EXPECT_EQ(app::app_menu_max_height(300), 162);
  EXPECT_EQ(app::app_menu_max_height(200), 90);
  EXPECT_EQ(app::app_menu_max_height(100), 90);

  // Through the "···" button: "Biblioteca" hides the files panel and closes the menu.
  Harness h(Harness::with_fonts());
  VaroviApp& e = editor_in(h);
  // at(0) throws when the button is not found, so the test fails there instead of reading past an
  // empty list.
  auto open_menu = [&] {
    h.h.click(nodes(h.h.context(), studio::kMenuLabel).at(0).rect.center());
    h.settle();
  };
  open_menu();
  // With the menu open at this width two nodes carry "Repertorio", so that label alone does not
  // single out the menu's row.
  for (const auto& [label, command] : want) EXPECT_EQ(nodes(h.h.context(), label).size(), label == "Repertorio" ? 2u : 1u) << label;
  h.h.click(nodes(h.h.context(), "Biblioteca").at(0).rect.center());
  h.settle();
  EXPECT_FALSE(e.session.sidebar_visible);
  EXPECT_TRUE(nodes(h.h.context(), "Biblioteca").empty()) << "the menu closed";
  // The first command closed the menu, so it has to be opened again before the next row can be
  // clicked.
  open_menu();
  h.h.click(nodes(h.h.context(), "Modo zen").at(0).rect.center());
  h.settle();
  EXPECT_TRUE(e.session.zen);
}

// The menu's list is at most max(content height - 138, 90) high and scrolls.
TEST(Workspace, TheAppMenuListHeight) {
  for (const auto& [height, most] : {std::pair{300.0f, 162.0f}, std::pair{200.0f, 90.0f}}) {
    Harness h(Harness::with_fonts({1024, height}));
    editor_in(h);
    h.h.click(nodes(h.h.context(), studio::kMenuLabel).at(0).rect.center());
    h.settle();
    const std::vector<ui::AccessNode> first = nodes(h.h.context(), "Crear desde plantilla");
    ASSERT_EQ(first.size(), 1u);
    // The last visible row ends where the list does.
    ImGuiContext* before = ImGui::GetCurrentContext();
    // GImGui stands for the current context, so the popup stack can be read only while the
    // editor's context is the current one.
    ImGui::SetCurrentContext(h.h.context().imgui());
    ASSERT_FALSE(GImGui->OpenPopupStack.empty());
    const ImGuiWindow* popup = GImGui->OpenPopupStack.back().Window;
    // The rows beyond the limit scroll inside the list, so the popup's content height shows the
    // limited height and not that of all the rows. Half a point is left for rounding.
    const float list = popup->ContentSize.y;
    ImGui::SetCurrentContext(before);
    EXPECT_NEAR(list, most, 0.5f) << height;
  }
}

TEST(StudioToolbar, TextoFrom350PointsAndTheKeypadWindowRequest) {
  for (const auto& [width, shown] : {std::pair{349.0f, false}, std::pair{350.0f, true}}) {
    Harness h(Harness::with_fonts({width, 680}));
    editor_in(h);
    EXPECT_EQ(nodes(h.h.context(), studio::kTextLabel).size(), shown ? 1u : 0u) << width;
  }
  // Keeps only the requests to resize the window; commands of other kinds are passed over.
  auto inner_sizes = [](Harness& h) {
    std::vector<ui::Vec2> out;
    for (const ui::ViewportCommand& c : h.h.viewport().commands) {
      if (c.kind == ui::ViewportCommand::Kind::InnerSize) out.push_back(c.size);
    }
    return out;
  };
  // 549 and 550 sit on either side of the limit: below 550 the keypad asks for a taller window,
  // from 550 on it does not.
  for (const auto& [height, asks] : {std::pair{500.0f, true}, std::pair{549.0f, true}, std::pair{550.0f, false}}) {
    Harness h(Harness::with_fonts({800, height}));
    VaroviApp& e = editor_in(h);
    e.text_entry_open = true;
    h.settle();
    // Commands sent while the editor settled are dropped, so what is left comes from the click.
    h.h.viewport().commands.clear();
    h.h.click(nodes(h.h.context(), studio::kKeypadLabel).at(0).rect.center());
    h.settle();
    EXPECT_TRUE(e.keypad_open);
    EXPECT_FALSE(e.text_entry_open) << "the keypad closes typed entry";
    // The request keeps the width of 800 and asks for a height of 650, the same from 500 as from
    // 549.
    const std::vector<ui::Vec2> want = asks ? std::vector<ui::Vec2>{{800, 650}} : std::vector<ui::Vec2>{};
    EXPECT_EQ(inner_sizes(h), want) << height;
    h.h.viewport().commands.clear();
    h.h.click(nodes(h.h.context(), studio::kKeypadLabel).at(0).rect.center());
    h.settle();
    EXPECT_FALSE(e.keypad_open);
    EXPECT_TRUE(inner_sizes(h).empty()) << "closing never resizes";
  }
}

TEST(StudioToolbar, MusicaIsDisabledWhileTheDocumentTakesNoEdits) {
  Harness h(Harness::with_fonts());
  VaroviApp& e = editor_in(h);
  auto musica_enabled = [&] {
    const std::vector<ui::AccessNode> n = nodes(h.h.context(), studio::kMusicLabel);
    EXPECT_EQ(n.size(), 1u);
    // A failed EXPECT does not end the lambda, so the empty list is checked again before its first
    // node is read.
    return !n.empty() && n[0].enabled;
  };
  EXPECT_TRUE(musica_enabled());
  // The import state belongs to the notation's source, so the chart is given a source before its
  // state can be set to Queued.
  model::Chart queued = storage_test::with_source(e.session.chart, 8);
  queued.notation.source->import_state = notation::ImportState::Queued;
  e.session.chart = queued;
  h.settle();
  EXPECT_FALSE(musica_enabled()) << "while the score is recognised";
  e.session.chart.notation.source->import_state = notation::ImportState::Completed;
  h.settle();
  EXPECT_TRUE(musica_enabled());
  e.pending_open = "/lib/other.json";
  h.settle();
  EXPECT_FALSE(musica_enabled()) << "while an open is pending";
  // The pending open is cleared first, so that Zen Mode alone can be what disables the button
  // below.
  e.pending_open.reset();

  // Zen Mode hides the whole toolbar; drawn anyway, the button is disabled.
  e.session.zen = true;
  // No settle follows this frame: a normal pass in Zen Mode draws no toolbar, and the probe's
  // nodes would be gone before they are read.
  h.h.frame([&](ui::Context& ctx) {
    ui::PanelLayout layout(ctx, ctx.screen_rect());
    layout.panel("toolbar_probe", {.side = ui::Side::Top, .size = 44}, [&] { studio::toolbar(e, ctx, 1024, true, {}); });
  });
  EXPECT_FALSE(musica_enabled()) << "in Zen Mode";
}

TEST(StudioToolbar, PlayButtonLooks) {
  auto t = std::make_shared<playback::Transport>(playback::sequence::Sequence{});
  using playback::TransportIcon;
  EXPECT_EQ(studio::play_button_look(nullptr, false), (studio::PlayButtonLook{TransportIcon::Play, false, "Reproducir"}));
  EXPECT_EQ(studio::play_button_look(nullptr, true),
            (studio::PlayButtonLook{TransportIcon::Play, false, "Reproducir selecci\u00f3n"}));
  // A transport that has just been made counts as playing, even with an empty sequence. Once
  // paused it gives the same look as no transport at all.
  EXPECT_EQ(studio::play_button_look(t.get(), false), (studio::PlayButtonLook{TransportIcon::Pause, true, "Pausa"}));
  t->toggle_pause();
  EXPECT_EQ(studio::play_button_look(t.get(), true),
            (studio::PlayButtonLook{TransportIcon::Play, false, "Reproducir selecci\u00f3n"}));
  // The popup is 308 wide in a wide window and 170 in a very narrow one; at 300 it is 258, which
  // is 42 less. The height goes the same way: 680 gives 575, and 150 ends at 100.
  EXPECT_EQ(studio::music_popup_width(1024), 308);
  EXPECT_EQ(studio::music_popup_width(300), 258);
  EXPECT_EQ(studio::music_popup_width(100), 170);
  EXPECT_EQ(studio::music_popup_max_height(680), 575);
  EXPECT_EQ(studio::music_popup_max_height(150), 100);
}

TEST(StudioToolbar, NarrowLayoutPlayAndAudio) {
  Harness h(Harness::with_fonts({700, 680}));
  VaroviApp& e = editor_in(h);
  EXPECT_EQ(nodes(h.h.context(), studio::kRepertoireLabel).size(), 0u);
  EXPECT_EQ(nodes(h.h.context(), "Reproducir").size(), 1u);
  const ui::AccessNode audio = nodes(h.h.context(), studio::kAudioLabel).at(0);
  h.h.click(audio.rect.center());
  h.settle();
  EXPECT_TRUE(e.compact_transport_open);
  // The count stays at one because the toolbar gives up its play button once the transport row has
  // its own. The position checks below tell which of the two is left.
  EXPECT_TRUE(nodes(h.h.context(), "Reproducir").size() == 1u) << "the transport row's own play button";
  // The toolbar ends at 74 and the opened row is 46 high, so the button's top has to lie between
  // 74 and 120.
  EXPECT_LT(nodes(h.h.context(), "Reproducir")[0].rect.min.y, 74 + 46) << "in the transport row, not the toolbar";
  EXPECT_GT(nodes(h.h.context(), "Reproducir")[0].rect.min.y, 74);
}

}  // namespace
}  // namespace app_test
