/*
 * Translates between the toolkit's colour slots and the Visuals of a Style, in both directions.
 * Visuals::dark and Visuals::light read a fresh toolkit style through standard, while
 * to_toolkit_style starts from the same standard colours and overwrites the slots the visuals
 * name. Where both directions touch a slot they mirror each other, so a change to one mapping
 * needs the same change in the other, or the standard visuals stop reproducing the toolkit's own
 * look.
 */
#include "ui/style.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

Color32 from_vec(const ImVec4& c) {
  auto byte = [](float f) { return static_cast<std::uint8_t>(std::lround(std::clamp(f, 0.0f, 1.0f) * 255.0f)); };
  return {byte(c.x), byte(c.y), byte(c.z), byte(c.w)};
}

ImVec4 to_vec(Color32 c) { return ImVec4(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f); }

// The standard visuals read from the toolkit's standard colours, slot by slot
// as `to_toolkit_style` writes them back.
Visuals standard(bool dark) {
  // A local style, so reading the standard colours leaves the toolkit's current style untouched.
  ImGuiStyle s;
  if (dark) ImGui::StyleColorsDark(&s); else ImGui::StyleColorsLight(&s);
  const ImVec4* c = s.Colors;
  Visuals v;
  v.dark_mode = dark;
  v.panel_fill = from_vec(c[ImGuiCol_WindowBg]);
  v.window_fill = from_vec(c[ImGuiCol_PopupBg]);
  v.extreme_bg_color = from_vec(c[ImGuiCol_FrameBg]);
  v.faint_bg_color = from_vec(c[ImGuiCol_TableRowBgAlt]);
  v.selection = {from_vec(c[ImGuiCol_TextSelectedBg]), {1, from_vec(c[ImGuiCol_NavHighlight])}};
  v.window_stroke = {s.WindowBorderSize, from_vec(c[ImGuiCol_Border])};
  v.window_rounding = s.WindowRounding;

  Color32 text = from_vec(c[ImGuiCol_Text]);
  Color32 border = from_vec(c[ImGuiCol_Border]);
  // The interactive states share the border and text colours and the frame rounding; they differ
  // in their two fills and the stroke width.
  auto state = [&](ImGuiCol fill, ImGuiCol weak, float stroke_width) {
    return WidgetVisuals{from_vec(c[fill]), from_vec(c[weak]), {stroke_width, border}, {1, text}, s.FrameRounding};
  };
  v.widgets.noninteractive = {v.panel_fill, v.panel_fill, {1, from_vec(c[ImGuiCol_Separator])}, {1, text},
                              s.FrameRounding};
  // The resting fill comes from the scroll bar's grab because the frame background is already held
  // by extreme_bg_color.
  v.widgets.inactive = state(ImGuiCol_ScrollbarGrab, ImGuiCol_Button, s.FrameBorderSize);
  // Replaces the text colour the helper filled in, since to_toolkit_style writes this stroke to
  // the check mark and the slider's grab.
  v.widgets.inactive.fg_stroke.color = from_vec(c[ImGuiCol_CheckMark]);
  v.widgets.hovered = state(ImGuiCol_FrameBgHovered, ImGuiCol_ButtonHovered, 1);
  v.widgets.active = state(ImGuiCol_FrameBgActive, ImGuiCol_ButtonActive, 1);
  v.widgets.open = state(ImGuiCol_HeaderHovered, ImGuiCol_HeaderActive, 1);
  return v;
}

}  // namespace

Visuals Visuals::dark() { return standard(true); }
Visuals Visuals::light() { return standard(false); }

void to_toolkit_style(const Style& style, ImGuiStyle& out) {
  // Resets everything first, so sizes or colours set on `out` earlier do not survive; later
  // adjustments have to be made after this call.
  out = ImGuiStyle();
  const Visuals& v = style.visuals;
  if (v.dark_mode) ImGui::StyleColorsDark(&out); else ImGui::StyleColorsLight(&out);
  ImVec4* c = out.Colors;
  const WidgetStates& w = v.widgets;

  // Both text colours are optional: when unset, the slot keeps the standard colour of the chosen
  // darkness.
  if (v.override_text_color) c[ImGuiCol_Text] = to_vec(*v.override_text_color);
  if (v.weak_text_color) c[ImGuiCol_TextDisabled] = to_vec(*v.weak_text_color);
  c[ImGuiCol_WindowBg] = to_vec(v.panel_fill);
  c[ImGuiCol_PopupBg] = to_vec(v.window_fill);
  c[ImGuiCol_MenuBarBg] = to_vec(v.window_fill);
  c[ImGuiCol_FrameBg] = to_vec(v.extreme_bg_color);
  c[ImGuiCol_TableRowBgAlt] = to_vec(v.faint_bg_color);
  c[ImGuiCol_TextSelectedBg] = to_vec(v.selection.bg_fill);
  // Header shares the selection fill, so selected rows and selected text look alike; standard
  // reads the fill back from TextSelectedBg.
  c[ImGuiCol_Header] = to_vec(v.selection.bg_fill);
  c[ImGuiCol_NavHighlight] = to_vec(v.selection.stroke.color);
  c[ImGuiCol_Border] = to_vec(v.window_stroke.color);
  c[ImGuiCol_Separator] = to_vec(w.noninteractive.bg_stroke.color);

  c[ImGuiCol_Button] = to_vec(w.inactive.weak_bg_fill);
  c[ImGuiCol_ButtonHovered] = to_vec(w.hovered.weak_bg_fill);
  c[ImGuiCol_ButtonActive] = to_vec(w.active.weak_bg_fill);
  c[ImGuiCol_FrameBgHovered] = to_vec(w.hovered.bg_fill);
  c[ImGuiCol_FrameBgActive] = to_vec(w.active.bg_fill);
  c[ImGuiCol_ScrollbarGrab] = to_vec(w.inactive.bg_fill);
  c[ImGuiCol_ScrollbarGrabHovered] = to_vec(w.hovered.bg_fill);
  c[ImGuiCol_ScrollbarGrabActive] = to_vec(w.active.bg_fill);
  c[ImGuiCol_SliderGrab] = to_vec(w.inactive.fg_stroke.color);
  c[ImGuiCol_SliderGrabActive] = to_vec(w.active.fg_stroke.color);
  c[ImGuiCol_CheckMark] = to_vec(w.inactive.fg_stroke.color);
  c[ImGuiCol_HeaderHovered] = to_vec(w.open.bg_fill);
  c[ImGuiCol_HeaderActive] = to_vec(w.open.weak_bg_fill);

  out.WindowBorderSize = out.PopupBorderSize = v.window_stroke.width;
  out.WindowRounding = out.PopupRounding = v.window_rounding;
  // The toolkit has one frame border width and one rounding for all states, so those of the
  // inactive state stand for the others.
  out.FrameBorderSize = w.inactive.bg_stroke.width;
  out.FrameRounding = w.inactive.rounding;
  out.ItemSpacing = ImVec2(style.spacing.item_spacing.x, style.spacing.item_spacing.y);
  out.FramePadding = ImVec2(style.spacing.button_padding.x, style.spacing.button_padding.y);
  out.WindowPadding = ImVec2(style.spacing.window_margin.x, style.spacing.window_margin.y);
}

}  // namespace ui
