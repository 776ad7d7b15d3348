/*
 * Paints music symbols sized from a box, a diameter or the staff space. Font glyphs are laid out
 * once to measure their ink, then again at the size that fits. Quarter and shorter rests take that
 * path, while longer rests, noteheads and ledger lines are built from basic shapes. Colours come
 * from the caller, and nothing is kept between calls.
 */
#include "score_view/music_glyph.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace score_view {

namespace {

using D = notation::NoteDuration;
// A trial size for measuring; the final size is a multiple of it.
constexpr float kProbeSize = 40;

// 0 whole, 1 half, 2 quarter ... 5 thirty-second.
int value_class(D value) { return value.base().value; }
// Both range tests rely on the value order plain, dotted, triplet.
bool dotted(D value) { return value.value >= D::DottedWhole && value.value < D::TripletWhole; }
bool triplet(D value) { return value.value >= D::TripletWhole; }

// Falls back to the layout's own box when the ink is empty or not finite, so fitting still has
// usable bounds.
paint::Rect ink_or_box(const paint::TextLayout& layout) {
  return layout.ink.is_positive() && layout.ink.is_finite() ? layout.ink : layout.rect();
}

std::vector<paint::Vec2> ellipse_points(paint::Vec2 c, float a, float b, float theta) {
  std::vector<paint::Vec2> points;
  points.reserve(24);
  const float ct = std::cos(theta), st = std::sin(theta);
  for (int k = 0; k < 24; ++k) {
    const float phi = static_cast<float>(k) * 15.0f * std::numbers::pi_v<float> / 180.0f;
    const float cp = std::cos(phi), sp = std::sin(phi);
    // The ellipse point is rotated by `theta`. As y grows downward, a negative angle raises the
    // right end.
    points.push_back({c.x + a * cp * ct - b * sp * st, c.y + a * cp * st + b * sp * ct});
  }
  return points;
}

}  // namespace

void paint_music_glyph(paint::Painter& painter, const paint::TextMeasurer& fonts, std::string_view text,
                       paint::Rect box, paint::Color color) {
  // Music glyphs sit far inside their line box (a clef hangs below the
  // baseline, an accidental is a sliver of the em), so they are fitted and
  // centred by their ink.
  const paint::TextLayout probe = paint::layout_text(fonts, text, {paint::FontFamily::Music, kProbeSize, color});
  const paint::Rect bounds = ink_or_box(probe);
  // The tighter axis decides: ink of 20 by 40 in a 10 by 10 box gives 0.25, so size 10. The floor
  // of 1 guards against dividing by a vanishing extent.
  const float s = std::min(box.width() / std::max(bounds.width(), 1.0f), box.height() / std::max(bounds.height(), 1.0f));
  auto glyph = paint::layout_shared(fonts, text, {paint::FontFamily::Music, kProbeSize * s, color});
  if (glyph->rows.empty()) return;
  // The ink centre is relative to the layout's origin, so subtracting it gives the origin that
  // centres the ink. This must precede the move of `glyph`.
  const paint::Vec2 top_left = box.center() - ink_or_box(*glyph).center();
  painter.text(top_left, std::move(glyph));
}

void draw_rest_symbol(paint::Painter& painter, const paint::TextMeasurer& fonts, D value, paint::Color color,
                      paint::Vec2 centre, float d) {
  const int cls = value_class(value);
  if (cls >= 2) {
    // Classes 2 to 5 map to the four entries.
    static constexpr std::string_view kGlyphs[] = {"\uE4E5", "\uE4E6", "\uE4E7", "\uE4E8"};
    paint_music_glyph(painter, fonts, kGlyphs[cls - 2], paint::Rect::from_center_size(centre, {d, d}), color);
  } else {
    painter.rect_filled(paint::Rect::from_center_size(centre, {0.6f * d, 0.22f * d}), 0, color);
    // The half rest sits on its line, the whole rest hangs from it.
    const float y = cls == 1 ? centre.y + 0.11f * d : centre.y - 0.11f * d;
    painter.line_segment({centre.x - 0.45f * d, y}, {centre.x + 0.45f * d, y}, {1.0f, color});
  }
  if (dotted(value)) painter.circle_filled({centre.x + 0.45f * d, centre.y - 0.12f * d}, 0.055f * d, color);
  if (triplet(value)) {
    auto three = paint::layout_shared(fonts, "3", {paint::FontFamily::Proportional, 0.45f * d, color});
    // Reads the size before `three` is moved into the painter.
    const paint::Vec2 at = paint::Vec2{centre.x, centre.y - 0.7f * d} - three->size * 0.5f;
    painter.text(at, std::move(three));
  }
}

void paint_notehead(paint::Painter& painter, D value, paint::Color color, paint::Vec2 centre, float u,
                    paint::Color paper) {
  const int cls = value_class(value);
  const float a = cls == 0 ? 0.74f * u : 0.61f * u;
  const float b = 0.4f * u;
  const float theta = cls == 0 ? 0.0f : -0.33f;
  painter.convex_polygon(ellipse_points(centre, a, b, theta), color, {});
  // The hollow is painted over the filled head, so `paper` has to match the background.
  if (cls <= 1) painter.convex_polygon(ellipse_points(centre, 0.57f * a, 0.48f * b, theta), paper, {});
}

void ledger_lines(paint::Painter& painter, const MeasureFrame& frame, int step, paint::Color color, float x) {
  // Offset from the bottom line in steps: lines are even, the top one is 8. Offsets 9 and -1 touch
  // the staff and need no ledger line.
  const int p = step - static_cast<int>(frame.clef_offset);
  auto line = [&](int offset) {
    const float y = frame.bottom - static_cast<float>(offset) * frame.u / 2;
    painter.line_segment({x - 0.88f * frame.u, y}, {x + 0.88f * frame.u, y}, {1.0f, color});
  };
  if (p >= 10) {
    for (int offset = 10; offset <= p; offset += 2) line(offset);
  } else if (p <= -2) {
    // An odd offset starts one step nearer the staff, on a line: -5 draws -4 and -2.
    for (int offset = p % 2 == 0 ? p : p + 1; offset <= -2; offset += 2) line(offset);
  }
}

}  // namespace score_view
