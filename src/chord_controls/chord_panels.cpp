// The chord menus' panels.
//
//   1. The menus
//   2. Tensions
//   3. The bass drum
#include "chord_controls/chord_panels.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "chord_controls/tension_rules.h"
#include "ui/flow.h"
#include "ui/paint.h"
#include "ui/response.h"
#include "ui/scroll.h"
#include "ui/widgets.h"

namespace chord_controls {

// --- 1. The menus ----------------------------------------------------------------------------

std::string_view menu_title(ChordMenu menu) {
  switch (menu) {
    case ChordMenu::PreviousMeasure: return "Previous measure";
    case ChordMenu::NextMeasure: return "Next measure \u00b7 append at end";
    case ChordMenu::Tensions: return "Tensions";
    case ChordMenu::Bass: return "Bass";
    case ChordMenu::None: break;
  }
  return "";
}

// Opacity does two separate jobs: clamped, it sets the fade; unclamped, it is compared with
// kInteractiveOpacity, so at 0.9 the panel is nearly solid yet still drawn as not interactive.
std::optional<ChordChange> faded_panel(ui::Context& ctx, float opacity, bool enabled, ChordMenu menu,
                                       const model::Chord& chord, std::int32_t& bass_cursor, ui::Id id) {
  float shown = 1;
  if (std::isfinite(opacity)) shown = std::clamp(opacity, 0.0f, 1.0f);
  // A NaN opacity leaves the area as it is and never makes the panel react.
  const bool interactive = enabled && opacity >= kInteractiveOpacity;
  ui::FadeScope fade(ctx, shown);
  ImGui::BeginGroup();
  std::optional<ChordChange> change = ui(ctx, interactive, menu, chord, bass_cursor, id);
  ImGui::EndGroup();
  return change;
}

std::optional<ChordChange> ui(ui::Context& ctx, bool interactive, ChordMenu menu, const model::Chord& chord,
                              std::int32_t& bass_cursor, ui::Id id) {
  ui::DisabledScope off(ctx, !interactive);
  ui::label(ctx, menu_title(menu));
  ui::separator(ctx);
  if (menu == ChordMenu::Tensions) {
    const std::optional<TensionToggle> toggled = tension_rows(ctx, chord);
    if (!toggled) return std::nullopt;
    return chord_change::Tension{toggled->tension, toggled->checked};
  }
  return bass_drum(ctx, bass_cursor, id, interactive);
}

// --- 2. Tensions -----------------------------------------------------------------------------

std::string tension_text(std::string_view tension) {
  std::string out;
  for (const char c : tension) {
    // Only the lowercase b counts as a flat, so the bass "Bb" becomes "B♭" with its note letter
    // kept.
    if (c == 'b') {
      out += "\u266d";
    } else if (c == '#') {
      out += "\u266f";
    } else {
      out += c;
    }
  }
  return out;
}

bool tension_checked(const model::Chord& chord, std::string_view tension) {
  // A tension can live in two places: "6" is found in the quality "minor6" through
  // quality_without, "b9" only in the list. Whole names are compared, so a listed "b9" leaves "9"
  // unchecked.
  return quality_without(chord.quality, tension).has_value() ||
         std::ranges::find(chord.tensions, tension) != chord.tensions.end();
}

std::optional<TensionToggle> tension_checkbox(ui::Context& ctx, const model::Chord& chord, std::string_view tension) {
  // A local copy: the chord is const and the box is drawn from it again next frame, so a toggle
  // lasts only if the caller applies the returned change.
  bool checked = tension_checked(chord, tension);
  if (!ui::checkbox(ctx, tension_text(tension), checked).clicked) return std::nullopt;
  return TensionToggle{std::string(tension), checked};
}

namespace {

// Last frame's sizes of a column (its width, each item's width) and of the
// row (its height): an immediate-mode pass knows them only once drawn, so
// the centring follows one frame behind a change (a settle frame).
struct ColumnSizes {
  float width = 0, height = 0;
  std::array<float, 4> items{};  // the title, then up to three checkboxes
};

// GetID hashes the name together with the current ID stack, so "tension_column" names a group's
// own entry only while that group's title is pushed. The row and the column must therefore push
// the same title.
ui::Id sizes_id(std::string_view name) { return ui::Id::widget(ImGui::GetID(name.data(), name.data() + name.size())); }

// Moves the cursor so that an item `width` wide stands centred in a column
// `column` wide that starts at x0 (window coordinates).
void centre_next(float x0, float column, float width) {
  // A 40 wide item in a column of 60 starts 10 in; an item wider than last frame's column starts
  // at x0 instead of left of it.
  ImGui::SetCursorPosX(x0 + std::max(0.0f, (column - width) / 2));
}

}  // namespace

std::optional<TensionToggle> tension_group_column(ui::Context& ctx, const model::Chord& chord,
                                                  const TensionGroup& group) {
  std::optional<TensionToggle> toggled;
  ImGui::PushID(group.title.data(), group.title.data() + group.title.size());
  ColumnSizes& last = ctx.memory().get_or_insert(sizes_id("tension_column"), ColumnSizes{});
  ColumnSizes now;
  ImGui::BeginGroup();
  const float x0 = ImGui::GetCursorPosX();
  centre_next(x0, last.width, last.items[0]);
  ui::label(ctx, group.title);
  now.items[0] = ImGui::GetItemRectSize().x;
  for (std::size_t i = 0; i < group.count; ++i) {
    centre_next(x0, last.width, last.items[i + 1]);
    if (auto t = tension_checkbox(ctx, chord, group.tensions[i])) toggled = std::move(t);
    now.items[i + 1] = ImGui::GetItemRectSize().x;
  }
  ImGui::EndGroup();
  // Taken from the items, as the group's rectangle also counts the offsets centre_next put before
  // them.
  now.width = *std::max_element(now.items.begin(), now.items.end());
  now.height = ImGui::GetItemRectSize().y;
  last = now;
  ImGui::PopID();
  return toggled;
}

std::optional<TensionToggle> tension_groups_row(ui::Context& ctx, const model::Chord& chord) {
  std::optional<TensionToggle> toggled;
  float& row_height = ctx.memory().get_or_insert(sizes_id("tension_row"), 0.0f);
  ImGui::BeginGroup();
  const float top = ImGui::GetCursorPosY();
  float tallest = 0;
  for (std::size_t i = 0; i < TENSION_GROUPS.size(); ++i) {
    if (i > 0) ImGui::SameLine();
    const TensionGroup& group = TENSION_GROUPS[i];
    ImGui::PushID(group.title.data(), group.title.data() + group.title.size());
    // Read ahead of the call that updates them, because the column's place must be set before it
    // is drawn; there are none on the first frame. In a row of 96 a column of 48 starts 24 below
    // top.
    const ColumnSizes* last = ctx.memory().get<ColumnSizes>(sizes_id("tension_column"));
    ImGui::PopID();
    // The columns stand centred on the row's middle.
    if (last) ImGui::SetCursorPosY(top + std::max(0.0f, (row_height - last->height) / 2));
    if (auto t = tension_group_column(ctx, chord, group)) toggled = std::move(t);
    // The last item is now the column's group, whose height leaves out the offset it was given, so
    // centring cannot make the row grow from frame to frame.
    tallest = std::max(tallest, ImGui::GetItemRectSize().y);
  }
  ImGui::EndGroup();
  row_height = tallest;
  return toggled;
}

std::optional<TensionToggle> altered_row(ui::Context& ctx, const model::Chord& chord) {
  std::optional<TensionToggle> toggled;
  ImGui::PushID("altered");
  for (std::size_t i = 0; i < kAlteredTensions.size(); ++i) {
    // The row wraps when the next box would not fit.
    if (i > 0 && ui::available_width(ctx) > 60) ImGui::SameLine();
    if (auto t = tension_checkbox(ctx, chord, kAlteredTensions[i])) toggled = std::move(t);
  }
  ImGui::PopID();
  return toggled;
}

// Both rows are drawn whether or not the first reported a toggle, so the panel keeps its layout;
// if both report in one frame, the altered row's toggle wins.
std::optional<TensionToggle> tension_rows(ui::Context& ctx, const model::Chord& chord) {
  std::optional<TensionToggle> toggled = tension_groups_row(ctx, chord);
  ui::separator(ctx);
  if (auto t = altered_row(ctx, chord)) toggled = std::move(t);
  return toggled;
}

// --- 3. The bass drum ------------------------------------------------------------------------

namespace {

constexpr float kCurve = 0.42f;
constexpr float kHalfBand = kDrumRowPitch / 2;
// Counted in rows. At 2.6 the angle kCurve * d is 1.09 radians, short of a quarter turn, so the
// cosine that sets a row's height stays positive.
constexpr float kVisibleDistance = 2.6f;

ui::Id remainder_id(ui::Id id) { return id.with("bass_drum_remainder"); }

ui::Color32 scaled(ui::Color32 c, float f) {
  auto ch = [f](std::uint8_t v) { return static_cast<std::uint8_t>(std::min(255.0f, std::round(v * f))); };
  // Scaling the premultiplied channels alike keeps the hue and fades it.
  return ui::Color32::from_premultiplied(paint::Color::premultiplied(
      ch(c.premultiplied().r), ch(c.premultiplied().g), ch(c.premultiplied().b), ch(c.premultiplied().a)));
}

}  // namespace

std::string_view bass_choice(std::int64_t position) {
  const auto n = static_cast<std::int64_t>(BASS_CHOICES.size());
  // The % operator takes the sign of position, so n is added before a second %: -1 gives 21, "Cb",
  // and 22 gives 0, no bass.
  return BASS_CHOICES[static_cast<std::size_t>(((position % n) + n) % n)];
}

std::string drum_row_text(std::int64_t position) {
  const std::string_view bass = bass_choice(position);
  if (bass.empty()) return "No bass";
  return "/" + tension_text(bass);
}

std::vector<DrumRow> drum_rows(ui::Rect drum, float t, ui::Color32 text_color) {
  std::vector<DrumRow> rows;
  drum_rows_into(rows, drum, t, text_color);
  return rows;
}

// Places the rows as if on a cylinder: the sine sets the distance from the middle, the cosine the
// height. One row away, the centre lies about 28.2 points off instead of 29, the half height drops
// from 14.5 to 13.2 and the font from 22 to 20.4.
void drum_rows_into(std::vector<DrumRow>& rows, ui::Rect drum, float t, ui::Color32 text_color) {
  rows.clear();
  const float cy = drum.center().y;
  // A wider span than needed, cut by kVisibleDistance below: t = 0 tries -3 to 3 and keeps -2 to
  // 2, while t = 0.5 keeps -2 to 3.
  const auto first = static_cast<std::int64_t>(std::floor(t)) - 3;
  const auto last = static_cast<std::int64_t>(std::ceil(t)) + 3;
  for (std::int64_t n = first; n <= last; ++n) {
    const float d = static_cast<float>(n) - t;
    if (std::abs(d) > kVisibleDistance) continue;
    const float y = cy + kDrumRowPitch * std::sin(kCurve * d) / kCurve;
    const float half = kHalfBand * std::cos(kCurve * d);
    ui::Rect rect{{drum.min.x, std::max(y - half, drum.min.y)}, {drum.max.x, std::min(y + half, drum.max.y)}};
    const float k = std::max(std::cos(d / 2), 0.0f);
    rows.push_back(DrumRow{n, drum_row_text(n), rect, 22 * (0.42f + 0.58f * k), scaled(text_color, k * k)});
  }
}

// With 10 points kept and a delta of -50, a is 60: two steps, 2 points kept. Both trunc and fmod
// go toward zero, so an a of -40 is one step back with -11 kept.
DrumScroll drum_scroll(float remainder, float delta) {
  const float a = remainder - delta;
  return DrumScroll{static_cast<int>(std::trunc(a / kDrumRowPitch)), std::fmod(a, kDrumRowPitch)};
}

float drum_remainder(const ui::Context& ctx, ui::Id id) {
  const float* r = ctx.memory().get<float>(remainder_id(id));
  return r ? *r : 0;
}

// The rows are placed around the eased position t, while steps are measured from bass_cursor, so a
// click in mid-turn still goes to the row that was hit: cursor 3 and row 5 give a step of 2.
std::optional<ChordChange> bass_drum(ui::Context& ctx, std::int32_t& bass_cursor, ui::Id id, bool interactive) {
  const ui::Rect drum = ui::allocate(ctx, {kDrumWidth, kDrumHeight});
  const float t = ctx.animate_value(id.with("bass_drum_position"), static_cast<float>(bass_cursor), kDrumTurnSeconds);
  const ui::Style& style = ctx.style();
  paint::Painter painter = ui::painter(ctx, drum);
  const float cy = drum.center().y;
  painter.rect_filled({{drum.min.x, cy - kHalfBand}, {drum.max.x, cy + kHalfBand}}, 3,
                      style.visuals.selection.bg_fill.premultiplied());

  int step = 0;
  const auto id_hash = static_cast<std::int64_t>(id.value & 0x7fffffff);
  // Kept from frame to frame, so that a drum at rest allocates no rows.
  std::vector<DrumRow>& rows = ctx.memory().get_or_insert(id.with("bass_drum_rows"), std::vector<DrumRow>{});
  drum_rows_into(rows, drum, t, ui::text_color(style));
  for (const DrumRow& row : rows) {
    // The unwrapped position is part of the id: -1 and 21 both read "/C♭" but remain different
    // rows, and a row keeps its id while it slides.
    const ui::WidgetId row_id = ui::widget_id("bass_drum_row", id_hash, row.position);
    const ui::Response r = ui::interact(ctx, row_id, row.rect, ui::Sense::click_only());
    const bool selected = row.position == bass_cursor;
    ctx.describe({row_id, ui::Role::Button, row.text, selected, r.visible, row.rect, {}});
    if (r.hovered && !selected) painter.rect_filled(row.rect, 3, style.visuals.widgets.hovered.weak_bg_fill.premultiplied());
    const auto text = ui::layout(ctx, row.text, {paint::FontFamily::Jazz, row.font_size}, row.color);
    painter.text(row.rect.center() - text->size * 0.5f, text);
    if (r.clicked) step = static_cast<int>(row.position - bass_cursor);
  }

  // The wheel over the drum turns it; the area around it stays still.
  const std::optional<ui::Vec2> pointer = ctx.input().pointer_pos();
  if (interactive && pointer && drum.contains(*pointer) && ui::visible_rect(ctx).contains(*pointer)) {
    const float delta = ctx.input().take_wheel().y * ui::kPointsPerWheelLine;
    float& remainder = ctx.memory().get_or_insert(remainder_id(id), 0.0f);
    const DrumScroll scroll = drum_scroll(remainder, delta);
    // Stored even when no whole row was reached, so that small wheel movements add up to a step
    // over several frames.
    remainder = scroll.remainder;
    step += scroll.step;
  }

  if (step == 0) return std::nullopt;
  // The cursor is not reduced modulo the choices: from 21 to 22 the drum turns one row onward to
  // "No bass", where a cursor set to 0 would spin it back through the whole list.
  bass_cursor += step;
  return chord_change::Bass{std::string(bass_choice(bass_cursor))};
}

}  // namespace chord_controls
