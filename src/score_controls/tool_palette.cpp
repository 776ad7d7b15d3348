// The score toolbar's tool palette.
//
//   1. Colours and glyphs
//   2. One palette button
//   3. The note-value strip and the modifiers
//   4. The palette
#include "score_controls/tool_palette.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cctype>

#include "motion/motion.h"
#include "score_controls/note_glyph.h"
#include "score_view/music_glyph.h"
#include "theme/ui_theme.h"
#include "ui/flow.h"
#include "ui/paint.h"
#include "ui/panels.h"
#include "ui/widgets.h"

namespace score_controls {

namespace {

using notation::NoteDuration;
using score_view::ScoreTool;

// --- 1. Colours and glyphs -------------------------------------------------------------------

struct PaletteColours {
  // colours() fills these by position, so a reordered field needs all three of its returns
  // reordered too. hint colours the shortcut key in a button's corner, selected and hovered are
  // button backgrounds, and strip is the backing of the sliding value strip.
  ui::Color32 hint, glyph, glyph_selected, selected, hovered, strip;
};

PaletteColours colours(const ui::Context& ctx) {
  using ui::Color32;
  switch (theme::current(ctx)) {
    case theme::Theme::Light:
      return {Color32::rgb(100, 109, 98), Color32::rgb(35, 39, 37),    Color32::rgb(105, 68, 157),
              Color32::rgb(222, 213, 241), Color32::rgb(225, 230, 223), Color32::rgb(225, 230, 223)};
    case theme::Theme::Sepia:
      return {Color32::rgb(120, 98, 70),   Color32::rgb(62, 48, 33),    Color32::rgb(128, 73, 41),
              Color32::rgb(221, 203, 181), Color32::rgb(226, 211, 185), Color32::rgb(226, 211, 185)};
    case theme::Theme::Dark: break;
  }
  return {Color32::rgb(150, 150, 150), Color32::rgb(205, 205, 205), Color32::rgb(195, 180, 238),
          Color32::rgb(30, 30, 30),    Color32::rgb(20, 20, 20),    Color32::rgb(9, 9, 9)};
}

struct ToolText {
  std::string_view text, key;
};
// Indexed by palette button number, so the order is fixed: entries 4 to 9 match the note values 0
// to 5 that value_of gives. Those six must end in " note", since tool_hover_text cuts that many
// characters off in rest mode.
constexpr std::array<ToolText, 10> kTools = {{
    {"Select", "V"},
    {"Draw", "N"},
    {"Erase", "E"},
    {"Toggle notes / rests", "R"},
    {"Whole note", "1"},
    {"Half note", "2"},
    {"Quarter note", "3"},
    {"Eighth note", "4"},
    {"Sixteenth note", "5"},
    {"Thirty-second note", "6"},
}};

// Button 4 gives value 0 (whole) and button 9 gives 5 (thirty-second). Buttons 0 to 3 hold no
// value, so the callers deal with them first.
NoteDuration value_of(int index) { return static_cast<NoteDuration::Value>(index - 4); }

// The rest of a plain value in the music font (SMuFL rests, whole to 32nd).
void paint_rest_glyph(ui::Context& ctx, paint::Painter& painter, NoteDuration value, ui::Vec2 c, paint::Color colour) {
  static constexpr std::array<std::string_view, 6> kRests = {"\uE4E3", "\uE4E4", "\uE4E5",
                                                             "\uE4E6", "\uE4E7", "\uE4E8"};
  constexpr float kHalf = 23.0f / 2;
  // base() drops a dot or triplet, which keeps the index within the six glyphs. The box is 23
  // units square about c.
  score_view::paint_music_glyph(painter, ctx.measurer(), kRests[value.base().value],
                                {c - ui::Vec2{kHalf, kHalf}, c + ui::Vec2{kHalf, kHalf}}, colour);
}

void outline(paint::Painter& painter, ui::Vec2 c, std::initializer_list<ui::Vec2> points, paint::Color colour) {
  std::vector<ui::Vec2> path;
  for (const ui::Vec2 p : points) path.push_back(c + p);
  path.push_back(path.front());
  painter.line(std::move(path), {1.4f, colour});
}

void stroke(paint::Painter& painter, ui::Vec2 c, ui::Vec2 a, ui::Vec2 b, paint::Color colour) {
  painter.line_segment(c + a, c + b, {1.1f, colour});
}

void paint_glyph(ui::Context& ctx, paint::Painter& painter, int index, bool rest_mode, ui::Vec2 c, paint::Color colour) {
  switch (index) {
    case 0: outline(painter, c, {{-6, -10}, {8, 2}, {1.5f, 3}, {-1, 10}}, colour); return;
    case 1:
      outline(painter, c, {{-7, 8}, {-5, 2}, {5, -8}, {9, -4}, {-1, 6}}, colour);
      stroke(painter, c, {2.5f, -5.5f}, {6.5f, -1.5f}, colour);
      return;
    case 2:
      outline(painter, c, {{-8, 2}, {1, -7}, {8, 0}, {1, 7}, {-3, 7}}, colour);
      stroke(painter, c, {-4, -2}, {3, 5}, colour);
      stroke(painter, c, {-3, 10}, {10, 10}, colour);
      return;
    // The toggle shows a quarter rest in both modes; on this button only the selected colours tell
    // whether rest mode is on.
    case 3: paint_rest_glyph(ctx, painter, NoteDuration::Quarter, c, colour); return;
    default: break;
  }
  if (rest_mode) {
    paint_rest_glyph(ctx, painter, value_of(index), c, colour);
  } else {
    paint_note_glyph(painter, ctx.measurer(), value_of(index), colour, c);
  }
}

bool tool_selected(const score_view::ScoreEditState& state, int index) {
  switch (index) {
    case 0: return state.tool == ScoreTool::Select;
    case 1: return state.tool == ScoreTool::Draw;
    case 2: return state.tool == ScoreTool::Erase;
    case 3: return state.rest_mode;
    // Compares the base, so a dotted quarter still lights the quarter button. The value and rest
    // buttons are judged apart from the tool, so one of each can be lit at the same time.
    default: return state.duration.base() == value_of(index);
  }
}

void apply_click(ui::Context& ctx, score_view::ScoreEditState& state, int index) {
  switch (index) {
    case 0: state.tool = ScoreTool::Select; return;
    case 1: state.tool = ScoreTool::Draw; return;
    case 2: state.tool = ScoreTool::Erase; return;
    case 3:
      // Switching in either direction also picks Draw and clears the selection.
      state.rest_mode = !state.rest_mode;
      state.tool = ScoreTool::Draw;
      state.clear_selection();
      return;
    default: break;
  }
  // A dotted or triplet value of the same base stays as it is.
  if (state.duration.base() != value_of(index)) state.duration = value_of(index);
  // The id is the one value_strip reads. The current value's button and the strip's buttons both
  // come through here, so a click on either triggers the reveal, even when the value stays the
  // same.
  motion::trigger(ctx, ui::Id::key(kDurationRevealId), std::nullopt);
}

std::string lower(std::string_view text) {
  std::string out(text);
  // tolower is undefined for a negative char, so each byte is made unsigned first.
  std::ranges::transform(out, out.begin(), [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  return out;
}

// Reads ImGui's flags for the scope open at the moment of the call, so the answer is about the
// surrounding scope and not about one button.
bool enabled_here() { return (GImGui->CurrentItemFlags & ImGuiItemFlags_Disabled) == 0; }

}  // namespace

// --- 2. One palette button -------------------------------------------------------------------

std::string tool_hover_text(int index, bool rest_mode) {
  const ToolText& t = kTools[static_cast<std::size_t>(std::clamp(index, 0, 9))];
  // A value's own text names it alone; in rest mode it names the rest and its key.
  if (index >= 4 && !rest_mode) return std::string(t.text);
  // In rest mode button 5 turns "Half note" into "half" plus " rest", and the lines below make it
  // "half rest · 2". Buttons 0 to 3 keep their text and get the key in both modes, as in "Draw ·
  // N".
  std::string text = index >= 4 ? lower(t.text.substr(0, t.text.size() - std::string_view(" note").size())) + " rest"
                                : std::string(t.text);
  text += " · ";
  text += t.key;
  return text;
}

void tool_button(ui::Context& ctx, score_view::ScoreEditState& state, int index, ui::Rect rect,
                 const ui::Response& response) {
  index = std::clamp(index, 0, 9);
  const PaletteColours c = colours(ctx);
  // Taken before the click is applied at the end, so this pass paints and describes the button as
  // it was and the change shows on the next one.
  const bool selected = tool_selected(state, index);
  paint::Painter painter = ui::painter(ctx);
  if (selected) {
    painter.rect_filled(rect, 7, c.selected.premultiplied());
  } else if (response.hovered) {
    painter.rect_filled(rect, 7, c.hovered.premultiplied());
  }
  const ui::Vec2 centre{rect.center().x - 4, rect.center().y};
  paint_glyph(ctx, painter, index, state.rest_mode, centre, (selected ? c.glyph_selected : c.glyph).premultiplied());
  const ToolText& t = kTools[static_cast<std::size_t>(index)];
  auto key = ui::layout(ctx, t.key, {paint::FontFamily::Proportional, 12}, c.hint);
  painter.text(rect.max - ui::Vec2{3, 3} - key->size, key);
  ui::hover_text(ctx, response, tool_hover_text(index, state.rest_mode));
  ctx.describe({.id = response.id, .role = ui::Role::Button, .label = std::string(t.text), .selected = selected,
                .enabled = enabled_here(), .rect = rect});
  if (response.clicked || (enabled_here() && ui::activated_from_keyboard(ctx, response.id))) apply_click(ctx, state, index);
}

// --- 3. The note-value strip and the modifiers -----------------------------------------------

float strip_button_x(float strip_x, int k, float smooth) { return strip_x + 48 * static_cast<float>(k) * smooth - 48; }

namespace {

void value_strip(ui::Context& ctx, score_view::ScoreEditState& state, ui::Rect current) {
  const ui::Id id = ui::Id::key(kDurationRevealId);
  const motion::Reveal reveal = motion::reveal(ctx, id);
  if (reveal.value <= 0) return;
  const bool enabled = enabled_here();
  const ui::Vec2 at{current.max.x + 4, current.min.y};
  const ui::Rect area = ui::Rect::from_min_size(at, {kStripWidth, kToolHeight});
  ui::anchored_area(ctx, "score_duration_strip", area, ui::Corner::TopLeft, {}, [&] {
    ui::DisabledScope off(ctx, !enabled);
    ui::FadeScope fade(ctx, std::min(reveal.value, 1.0f));
    // Buttons take clicks only once the reveal is nearly complete and still active; before that
    // they sense hover alone.
    const bool interactive = enabled && reveal.active && reveal.value >= 0.95f;
    ImGui::Dummy({kStripWidth, kToolHeight});
    // Buttons start to the left of the area, over the current value's cell, and this clip hides
    // the part that has not yet slid out.
    const ui::Rect clip = area.intersect(ctx.screen_rect());
    ImGui::PushClipRect({clip.min.x, clip.min.y}, {clip.max.x, clip.max.y}, true);
    paint::Painter painter = ui::painter(ctx, clip);
    painter.rect_filled({at, {at.x + kStripWidth * reveal.eased, at.y + kToolHeight}}, 7,
                        colours(ctx).strip.premultiplied());
    // Copied before the loop: a click inside it changes state.duration, and testing that instead
    // would change which buttons are drawn in the rest of this pass.
    const NoteDuration base = state.duration.base();
    int k = 0;
    for (int v = 0; v < 6; ++v) {
      if (v == base.value) continue;
      // k counts the places in the strip, v the values. With a quarter in force (2), values 0, 1,
      // 3, 4 and 5 take places 1 to 5.
      ++k;
      // At a reveal of 1, place 1 sits at at.x and place 5 at at.x + 192, whose right edge of 192
      // + 44 = 236 is kStripWidth. At 0 they all lie at at.x - 48, the left edge of the current
      // button.
      const ui::Rect r = ui::Rect::from_min_size({strip_button_x(at.x, k, reveal.eased), at.y}, {kToolWidth, kToolHeight});
      const ui::Response response = ui::interact(ctx, ui::widget_id("score_duration_strip", v), r,
                                                 interactive ? ui::Sense::click_only() : ui::Sense::hover());
      // Hover restarts only a reveal that is still active, so the pointer does not bring back a
      // strip on its way out.
      if (reveal.active && response.hovered) motion::restart(ctx, id);
      tool_button(ctx, state, 4 + v, r, response);
    }
    ImGui::PopClipRect();
  });
}

// The dot or triplet button in a 44 × 34 cell.
void modifier(ui::Context& ctx, score_view::ScoreEditState& state, bool triplet) {
  const std::uint8_t code = state.duration.code();
  // Codes 0 to 5 are plain, 6 to 11 dotted and 12 up triplet, so at most one of the two buttons is
  // selected.
  const bool selected = triplet ? code >= 12 : (code >= 6 && code < 12);
  const ui::Response r = ui::button(ctx, triplet ? "3" : "·",
                                    {.style = ui::TextStyle{paint::FontFamily::Proportional, triplet ? 18.0f : 27.0f},
                                     .min_size = {kToolWidth, kToolHeight}, .selected = selected,
                                     .id = triplet ? "score_triplet" : "score_dot"});
  ui::hover_text(ctx, r, triplet ? "Tresillo · T" : "Puntillo · .");
  if (!r.clicked) return;
  if (selected) {
    state.duration = state.duration.base();
  } else {
    state.duration = triplet ? state.duration.triplet() : state.duration.dotted();
  }
}

// A 44 × 34 click area at the cursor holding palette button `index`.
ui::Rect palette_button(ui::Context& ctx, score_view::ScoreEditState& state, int index) {
  const ui::Rect rect = ui::allocate(ctx, {kToolWidth, kToolHeight});
  const ui::Response r = ui::interact(ctx, ui::widget_id("score_tool", index), rect, ui::Sense::click_only().focus());
  tool_button(ctx, state, index, rect, r);
  return rect;
}

void gap(float width) {
  ImGui::SameLine(0, 0);
  ImGui::Dummy({width, 1});
  ImGui::SameLine(0, 0);
}

}  // namespace

// --- 4. The palette --------------------------------------------------------------------------

void tool_palette(ui::Context& ctx, score_view::ScoreEditState& state) {
  gap(10);
  for (int i = 0; i < 3; ++i) {
    palette_button(ctx, state, i);
    ImGui::SameLine(0, 0);
  }
  gap(5);
  palette_button(ctx, state, 3);
  gap(5);
  // A dotted quarter has base 2 and so shows button 6. The returned cell anchors the strip just to
  // its right.
  const ui::Rect current = palette_button(ctx, state, 4 + state.duration.base().value);
  value_strip(ctx, state, current);
  ImGui::SameLine(0, 0);
  modifier(ctx, state, false);
  ImGui::SameLine(0, 0);
  modifier(ctx, state, true);
}

}  // namespace score_controls
