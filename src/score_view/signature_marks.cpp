// columns ........ widths shared by all staves of the measure
// marks .......... clef, key signature, time signature
// targets ........ regions, hover, click
#include "score_view/signature_marks.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "chart_view/sheet_colors.h"
#include "json/utf8.h"
#include "score_view/colors.h"
#include "score_view/key_names.h"
#include "score_view/layout.h"
#include "score_view/music_glyph.h"
#include "theme/ui_theme.h"
#include "ui/paint.h"
#include "ui/response.h"

namespace score_view {

namespace {

using paint::Rect;
using paint::Vec2;
using chart_view::RegionKind;

constexpr std::string_view kClefHover = "Change clef from this measure";
constexpr std::string_view kTimeHover = "Change time signature from here";

std::string shortest(double v) {
  std::array<char, 32> buf;
  const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v);
  return std::string(buf.data(), r.ptr);
}

// Digits as the music font's time-signature digits; none for other text.
std::optional<std::string> time_digits(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::string out;
  for (const char c : text) {
    // One other character rejects the whole text, so paint_time draws 3.5 in the ordinary font.
    if (c < '0' || c > '9') return std::nullopt;
    // The music font's digits lie in order from U+E080: 4 becomes U+E084.
    json::append_utf8(out, 0xE080 + static_cast<char32_t>(c - '0'));
  }
  return out;
}

// Falls back as FromWalk in rests.cpp does, so the clef drawn agrees with the one behind the
// change flags and key entries.
notation::Clef clef_of(const std::vector<MeasureSignatures>& walk, std::size_t m, std::size_t k) {
  if (m >= walk.size() || k >= walk[m].clefs.size()) return notation::Clef::Treble;
  return walk[m].clefs[k];
}

std::int8_t key_of(const std::vector<MeasureSignatures>& walk, std::size_t m, std::size_t k) {
  if (m >= walk.size()) return 0;
  return k < walk[m].keys.size() ? walk[m].keys[k] : walk[m].global_key;
}


struct Columns {
  float clef = 0, key = 0;  // staff spaces
};

// Takes the widest need over all staves, so the marks of one measure line up: if staff 0 changes
// its clef and staff 1 does not, both leave 3.3 spaces. The time signature has no width here; it
// takes what remains of the area.
Columns columns(const model::Chart& chart, const std::vector<MeasureSignatures>& walk, std::size_t m,
                bool at_system_start) {
  Columns c;
  for (std::size_t k = 0; k < chart.notation.staves.size(); ++k) {
    const ChangeFlags f = signature_changes_at(walk, m, k, at_system_start);
    if (f.clef) c.clef = 3.3f;
    if (f.key) c.key = std::max(c.key, key_width(key_signature_length(walk, m, k)));
  }
  return c;
}

// xc is the right edge of the clef column. The treble box reaches from about 1u above the area's
// top to 5.2u below it, while the alto clef is centred on the area's middle. A clef other than
// bass or alto gets the treble sign.
void paint_clef(paint::Painter& p, const paint::TextMeasurer& fonts, notation::Clef clef, Rect area, float xc,
                float u, paint::Color ink) {
  const float cx = (area.min.x + xc) / 2;
  std::string_view glyph = "\uE050";
  float height = 6.272f * u, cy = area.min.y + 2.1f * u;
  if (clef == notation::Clef::Bass) {
    glyph = "\uE062";
    height = 2.848f * u;
    cy = area.min.y + 1.56f * u;
  } else if (clef == notation::Clef::Alto) {
    glyph = "\uE05C";
    height = 4.344f * u;
    cy = (area.min.y + area.max.y) / 2;
  }
  paint_music_glyph(p, fonts, glyph, Rect::from_center_size({cx, cy}, {3.2f * u, height}), ink);
}

void paint_key(paint::Painter& p, const paint::TextMeasurer& fonts, const std::vector<KeySignatureEntry>& entries,
               int K, Rect area, float xc, float u, paint::Color ink) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const KeySignatureEntry& e = entries[i];
    std::string_view glyph = "\uE262";
    // The sharp is the default. dy moves the box's centre off the note's step: the flat goes up by
    // 0.528u, as its stem rises above its round part.
    float w = 1.648f, h = 3.068f, dy = 0.002f;
    if (e.kind < 0) {
      glyph = "\uE260", w = 0.84f, h = 2.72f, dy = -0.528f;
    } else if (e.kind == 0) {
      glyph = "\uE261", w = 0.854f, h = 3.672f, dy = -0.012f;
    }
    const float x = xc + 0.55f * u + 0.9f * u * static_cast<float>(i);
    // K is the step at the area's bottom, and a step is half a staff space: with K = 30, step 38
    // lies 4u above the bottom, before dy.
    const float y = area.max.y - static_cast<float>(e.step - K) * u / 2 + dy * u;
    paint_music_glyph(p, fonts, glyph, Rect::from_center_size({x, y}, {w * u, h * u}), ink);
  }
}

void centred_text(paint::Painter& p, const paint::TextMeasurer& fonts, std::string_view text, float size,
                  Vec2 centre, paint::Color color) {
  auto layout = paint::layout_shared(fonts, text, {paint::FontFamily::Proportional, size, color});
  // The size must be read before the layout is moved into the painter.
  const Vec2 at = centre - layout->size * 0.5f;
  p.text(at, std::move(layout));
}

// Centres the two numbers 1u and 3u below the top, the middles of the halves of a staff 4u high.
// Text that is not made of digits alone uses the ordinary font, and the word libre goes above the
// staff.
void paint_time(paint::Painter& p, const paint::TextMeasurer& fonts, const TimeTexts& texts, Rect area, float xk,
                float u, const ScoreColors& colors) {
  const float cx = (xk + area.max.x) / 2;
  // The floor of 1 keeps the box positive when the column is narrower than 0.4u.
  const float width = std::max(area.max.x - xk - 0.4f * u, 1.0f);
  auto one = [&](const std::string& text, float y) {
    if (const auto glyphs = time_digits(text)) {
      paint_music_glyph(p, fonts, *glyphs, Rect::from_center_size({cx, y}, {width, 1.85f * u}), colors.ink);
    } else {
      centred_text(p, fonts, text, 1.4f * u, {cx, y}, colors.ink);
    }
  };
  one(texts.numerator, area.min.y + u);
  one(texts.denominator, area.min.y + 3 * u);
  if (texts.libre) centred_text(p, fonts, "libre", 0.9f * u, {cx, area.min.y - 0.6f * u}, colors.muted);
}

// id and hover are views, so their text must live until run_target returns.
struct Target {
  RegionKind kind;
  std::string_view id;
  Rect rect;
  std::string_view hover;
  ScoreAction action;
};

// Records where a mark is drawn, then makes it clickable. The region is cut to the visible part
// and left out when nothing shows; interact gets the full rect. Zen Mode returns after the region,
// so regions are still recorded there without hover or click.
void run_target(ui::Context& ctx, const Target& t, std::size_t m, std::size_t k, ScoreEditState& edit, bool zen,
                std::vector<chart_view::HitRegion>& regions, std::vector<ScoreAction>& actions,
                const ScoreColors& colors, bool empty_key, float u) {
  const Rect clip = ui::painter(ctx).clip_rect();
  const Rect shown = t.rect.intersect(clip);
  if (shown.is_positive()) regions.push_back({k, t.kind, m, shown.min.x, shown.min.y, shown.width(), shown.height()});
  if (zen) return;
  // Measure and staff go into the id because the same target name recurs across both.
  const ui::Response r = ui::interact(ctx, ui::widget_id(t.id, static_cast<std::int64_t>(m), static_cast<std::int64_t>(k)),
                                      t.rect, ui::Sense::click_only());
  ui::hover_text(ctx, r, t.hover);
  ui::AccessNode& node = ctx.describe_in_place();
  node.id = r.id;
  node.label.assign(t.hover);
  node.rect = t.rect;
  if (r.hovered) {
    paint::Painter p = ui::painter(ctx);
    p.rect_filled({{t.rect.min.x, t.rect.min.y - 3}, {t.rect.max.x, t.rect.max.y + 3}}, 4,
                  chart_view::faded(colors.accent, 0.09f));
    // A key without accidentals leaves its column blank, so the hover puts a C there.
    if (empty_key) centred_text(p, ctx.measurer(), "C", 1.1f * u, t.rect.center(), colors.muted);
  }
  if (r.clicked) {
    // The action carries no position; the anchor stored here keeps the clicked mark's place for
    // when the editor applies the action after the pass.
    edit.popover_anchor = t.rect;
    actions.push_back(t.action);
  }
}

// Numerator and denominator of the meter in force, else of the measure
// length in quarters written over the first denominator that makes it whole.
TimeTexts time_texts(const std::optional<notation::TimeSignature>& time, double beats) {
  if (time) return {std::to_string(time->numerator), std::to_string(time->denominator), false};
  // A length of 3.5 quarters is not whole over 4 but gives 7 over 8. A length of 4.3 gives 4.3,
  // 8.6, 17.2 and 34.4, so it falls through to 4.3 over 4, marked libre.
  for (const int d : {4, 8, 16, 32}) {
    const double n = beats * d / 4;
    if (std::abs(n - std::round(n)) <= 0.000001) return {shortest(n), std::to_string(d), false};
  }
  return {shortest(beats), "4", true};
}

}  // namespace

TimeTexts time_signature_texts(const model::Chart& chart, std::size_t measure) {
  return time_texts(chart.time_signature_at(measure), chart.beatsPerBar);
}

void signature_marks(ui::Context& ctx, const model::Chart& chart, std::size_t staff, ui::Rect area,
                     ScoreEditState& edit, bool zen, std::vector<chart_view::HitRegion>& regions,
                     std::vector<ScoreAction>& actions, float u, std::size_t measure, bool at_system_start) {
  // Walks the whole chart on each call; a caller that draws many measures should build the walk
  // once and pass it.
  signature_marks(ctx, chart, signature_walk(chart), staff, area, edit, zen, regions, actions, u, measure,
                  at_system_start);
}

// Column edges come from all staves but the flags from this staff alone, so a staff without its
// own change leaves that column blank. The marks are painted before the targets run, so the hover
// tint lies over them.
void signature_marks(ui::Context& ctx, const model::Chart& chart, const std::vector<MeasureSignatures>& walk,
                     std::size_t staff, ui::Rect area, ScoreEditState& edit, bool zen,
                     std::vector<chart_view::HitRegion>& regions, std::vector<ScoreAction>& actions, float u,
                     std::size_t measure, bool at_system_start) {
  const ChangeFlags flags = signature_changes_at(walk, measure, staff, at_system_start);
  const Columns cols = columns(chart, walk, measure, at_system_start);
  const float xc = area.min.x + cols.clef * u;
  const float xk = xc + cols.key * u;
  const ScoreColors colors = score_colors(theme::current(ctx));
  const paint::TextMeasurer& fonts = ctx.measurer();
  const notation::Clef clef = clef_of(walk, measure, staff);
  const std::vector<KeySignatureEntry> entries = signatures_in_force(walk, measure, staff);

  paint::Painter p = ui::painter(ctx);
  if (flags.clef) paint_clef(p, fonts, clef, area, xc, u, colors.ink);
  if (flags.key) paint_key(p, fonts, entries, clef_bottom_step(clef), area, xc, u, colors.ink);
  if (flags.time) {
    // A measure past the walk's end asks the chart instead.
    const auto time = measure < walk.size() ? walk[measure].time : chart.time_signature_at(measure);
    paint_time(p, fonts, time_texts(time, chart.beatsPerBar), area, xk, u, colors);
  }

  const std::uint64_t k = staff;
  if (flags.clef) {
    run_target(ctx, {RegionKind::Clef, "clef", {area.min, {xc, area.max.y}}, kClefHover, action::EditClef{measure, k}},
               measure, staff, edit, zen, regions, actions, colors, false, u);
  }
  if (flags.key) {
    // The hover shows the name of the key in force instead of a prompt, and an empty entry list
    // asks for the C.
    run_target(ctx,
               {RegionKind::KeySignature, "key_signature", {{xc, area.min.y}, {xk, area.max.y}},
                key_name(key_of(walk, measure, staff)), action::EditKey{measure, k}},
               measure, staff, edit, zen, regions, actions, colors, entries.empty(), u);
  }
  // EditMeter carries no staff because the meter holds for the whole measure; the staff still goes
  // into the target's id and region.
  if (flags.time) {
    run_target(ctx,
               {RegionKind::TimeSignature, "time_signature", {{xk, area.min.y}, area.max}, kTimeHover,
                action::EditMeter{measure}},
               measure, staff, edit, zen, regions, actions, colors, false, u);
  }
}

}  // namespace score_view
