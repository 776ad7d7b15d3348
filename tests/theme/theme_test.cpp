/*
 * Follows a theme value from its stored forms (name, byte and JSON) through the mapping of design
 * colours to its effect on a toolkit context. The mapping takes the theme as an argument, while
 * the apply tests store it in a headless context during a frame and read the style back once that
 * frame has ended. Colour lookups through a context depend on what was applied there before, with
 * Dark standing in when nothing was.
 */
#include <gtest/gtest.h>

#include <imgui.h>

#include "json/read.h"
#include "theme/theme.h"
#include "theme/ui_theme.h"
#include "ui/headless.h"

namespace {

using theme::Theme;
using ui::Color32;

// Both stored forms must lead back to the same theme. Bytes are fixed numbers, and one beyond the
// known range gives nullopt rather than a default, so the caller decides what to fall back to.
TEST(ThemeNames, StoredNamesAndBytes) {
  for (Theme t : {Theme::Light, Theme::Dark, Theme::Sepia}) {
    EXPECT_EQ(Theme::variant_from_name(t.name()), t);
    EXPECT_EQ(Theme::from_byte(t.byte()), t);
  }
  EXPECT_EQ(Theme().value, Theme::Dark);
  EXPECT_EQ(Theme(Theme::Light).byte(), 0);
  EXPECT_EQ(Theme(Theme::Sepia).byte(), 2);
  EXPECT_EQ(Theme::from_byte(3), std::nullopt);
}

// A theme is read from a bare string or from a map with one key whose value is null. Names are
// case-sensitive, so "Dark" is refused. Error texts are compared word for word, and rewording one
// in from_json fails here.
TEST(ThemeNames, ReadingStoredValues) {
  struct Case {
    const char* json;
    std::expected<Theme, std::string> result;
  } cases[] = {
      {R"("sepia")", Theme::Sepia},
      {R"({"light":null})", Theme::Light},
      {R"("Dark")", std::unexpected("unknown variant `Dark`, expected one of `light`, `dark`, `sepia`")},
      {R"("")", std::unexpected("unknown variant ``, expected one of `light`, `dark`, `sepia`")},
      {R"({"dark":1})", std::unexpected("invalid type: integer `1`, expected unit")},
      {R"({"dark":null,"light":null})", std::unexpected("invalid value: map, expected map with a single key")},
      {R"(1)", std::unexpected("invalid type: integer `1`, expected string or map")},
  };
  for (const Case& c : cases) {
    auto value = json::parse(c.json);
    // Stops the test on a failed parse, because the next line dereferences the value.
    ASSERT_TRUE(value) << c.json;
    EXPECT_EQ(Theme::from_json(*value), c.result) << c.json;
  }
  EXPECT_EQ(Theme(Theme::Sepia).to_json(), json::Value("sepia"));
}

// Dark hands these opaque colours back unchanged except 0x141615, which becomes black. The same
// colour at alpha 128 stays as it is in all three themes.
TEST(ThemeColors, MappingTable) {
  struct Case {
    Color32 design;
    Color32 light, dark, sepia;
  } cases[] = {
      {Color32::hex(0x141615), Color32::hex(0xfafbf9), Color32::hex(0x000000), Color32::hex(0xf4ead5)},
      {Color32::hex(0xffffff), Color32::hex(0x232725), Color32::hex(0xffffff), Color32::hex(0x3e3021)},
      {Color32::hex(0xff0000), Color32::hex(0xe1e6df), Color32::hex(0xff0000), Color32::hex(0xe2d3b9)},
      {Color32::hex(0x705b9a), Color32::hex(0xded5f1), Color32::hex(0x705b9a), Color32::hex(0xddcbb5)},
      {Color32::hex(0xf0b9aa), Color32::hex(0xa4392b), Color32::hex(0xf0b9aa), Color32::hex(0x973621)},
      {Color32::rgba(0x14, 0x16, 0x15, 128), Color32::rgba(0x14, 0x16, 0x15, 128),
       Color32::rgba(0x14, 0x16, 0x15, 128), Color32::rgba(0x14, 0x16, 0x15, 128)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(theme::map_color(Theme::Light, c.design), c.light) << std::hex << c.design.rgb_value();
    EXPECT_EQ(theme::map_color(Theme::Dark, c.design), c.dark) << std::hex << c.design.rgb_value();
    EXPECT_EQ(theme::map_color(Theme::Sepia, c.design), c.sepia) << std::hex << c.design.rgb_value();
  }
}

TEST(ThemeApply, NothingAppliedIsDark) {
  ui::Headless h;
  h.frame([](ui::Context& ctx) {
    EXPECT_EQ(theme::current(ctx), Theme::Dark);
    EXPECT_EQ(theme::color(ctx, Color32::hex(0x141615)), Color32::hex(0x000000));
  });
}

TEST(ThemeApply, CommonColoursAndPreference) {
  ui::Headless h;
  h.frame([](ui::Context& ctx) { Theme(Theme::Sepia).apply(ctx); });
  const ui::Context& ctx = h.context();
  EXPECT_EQ(theme::current(ctx), Theme::Sepia);
  // The key holds exactly a std::uint8_t, and Memory must be asked for that type.
  EXPECT_EQ(*ctx.memory().get<std::uint8_t>(theme::kMemoryKey), 2);
  // Sepia runs on the toolkit's light preference, which is why dark_mode is false below.
  EXPECT_EQ(ctx.theme_preference(), ui::ThemePreference::Light);
  const ui::Visuals& v = ctx.style().visuals;
  EXPECT_FALSE(v.dark_mode);
  EXPECT_EQ(v.override_text_color, Color32::hex(0x3e3021));
  EXPECT_EQ(v.panel_fill, Color32::hex(0xf4ead5));
  EXPECT_EQ(v.window_fill, Color32::hex(0xf0e5d0));
  EXPECT_EQ(v.extreme_bg_color, Color32::hex(0xf4ead5));
  EXPECT_EQ(v.faint_bg_color, Color32::hex(0xebdfc8));
  EXPECT_EQ(v.selection.bg_fill, Color32::hex(0xdbc49b));
  EXPECT_EQ(v.selection.stroke.color, Color32::hex(0x7f4f1a));
  // Only the colour of the selection stroke is themed; its width stays that of the light visuals.
  EXPECT_EQ(v.selection.stroke.width, ui::Visuals::light().selection.stroke.width);
  // Sepia gives all five widget states the same strokes and fills.
  for (const ui::WidgetVisuals* w : {&v.widgets.noninteractive, &v.widgets.inactive, &v.widgets.hovered,
                                     &v.widgets.active, &v.widgets.open}) {
    EXPECT_EQ(w->bg_stroke.color, Color32::hex(0xaa9677));
    EXPECT_EQ(w->fg_stroke.color, Color32::hex(0x3e3021));
    EXPECT_EQ(w->bg_fill, Color32::hex(0xe2d3b9));
    EXPECT_EQ(w->weak_bg_fill, Color32::hex(0xe2d3b9));
  }
  EXPECT_EQ(h.context().repaint_hub().pending(), 1u);  // apply asks for a frame
}

TEST(ThemeApply, DarkWidgetStates) {
  ui::Headless h;
  h.frame([](ui::Context& ctx) { Theme(Theme::Dark).apply(ctx); });
  const ui::Visuals& v = h.context().style().visuals;
  EXPECT_TRUE(v.dark_mode);
  EXPECT_EQ(v.panel_fill, Color32::hex(0x000000));
  EXPECT_EQ(v.weak_text_color, Color32::hex(0x969696));
  // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(v.window_stroke, (ui::Stroke{1, Color32::hex(0x202020)}));
  EXPECT_EQ(v.widgets.hovered.bg_stroke.color, Color32::hex(0x373737));
  EXPECT_EQ(v.widgets.hovered.fg_stroke.color, Color32::hex(0xe1e1e1));
  EXPECT_EQ(v.widgets.active.bg_fill, Color32::hex(0x1e1e1e));
  EXPECT_EQ(v.widgets.open.weak_bg_fill, Color32::hex(0x1e1e1e));
}

// Applying Light must undo every widget colour and the weak text colour set before it, not just
// overwrite the ones Light names itself.
TEST(ThemeApply, SepiaThenLightLeavesNothingOfSepia) {
  ui::Headless h;
  h.frame([](ui::Context& ctx) { Theme(Theme::Sepia).apply(ctx); });
  h.frame([](ui::Context& ctx) { Theme(Theme::Light).apply(ctx); });
  h.frame([](ui::Context&) {});  // the toolkit's style follows from the next frame
  const ui::Visuals& v = h.context().style().visuals;
  EXPECT_EQ(v.widgets, ui::Visuals::light().widgets);
  EXPECT_EQ(v.panel_fill, Color32::hex(0xfafbf9));
  EXPECT_EQ(v.weak_text_color, std::nullopt);

  // The current ImGui context is a global. It is switched so that GetStyle reads this headless
  // context, and put back at the end for whoever runs next.
  ImGuiContext* outer = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(h.context().imgui());
  ImGuiStyle standard;
  ImGui::StyleColorsLight(&standard);
  const ImGuiStyle& s = ImGui::GetStyle();
  for (ImGuiCol c : {ImGuiCol_Button, ImGuiCol_ButtonHovered, ImGuiCol_ButtonActive, ImGuiCol_FrameBgHovered}) {
    // One step of an 8-bit channel is 1/255, about 0.0039, so this tolerance allows for rounding
    // to bytes but not for a colour that is off by a whole step.
    EXPECT_NEAR(s.Colors[c].x, standard.Colors[c].x, 0.003f) << c;
    EXPECT_NEAR(s.Colors[c].w, standard.Colors[c].w, 0.003f) << c;
  }
  EXPECT_NEAR(s.Colors[ImGuiCol_WindowBg].x, 0xfa / 255.0f, 1e-6f);
  EXPECT_NEAR(s.Colors[ImGuiCol_Text].z, 0x25 / 255.0f, 1e-6f);
  ImGui::SetCurrentContext(outer);
}

// The spacing and delay are set under the dark preference and read after Light is applied, so they
// have to survive the change of theme.
TEST(ThemeApply, KeepsSpacingAndInteraction) {
  ui::Headless h;
  ui::Style base = h.context().style();
  base.spacing.item_spacing = {5, 2};
  base.tooltip_delay = 0.3;
  h.context().set_style(ui::ThemePreference::Dark, base);
  h.frame([](ui::Context& ctx) { Theme(Theme::Light).apply(ctx); });
  EXPECT_EQ(h.context().style().spacing.item_spacing, (ui::Vec2{5, 2}));
  EXPECT_EQ(h.context().style().tooltip_delay, 0.3);
}

}  // namespace
