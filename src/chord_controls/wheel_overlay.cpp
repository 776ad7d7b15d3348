/*
 * Lays out a vertical drum of chord qualities over a chord's slot, paints it, and records what was
 * drawn. `wheel_overlay` turns a fractional position into a box, a band and a list of rows;
 * `paint_wheel` and `QualityWheelVisual::show` both read that one result, so the picture and the
 * report share their geometry. The caller checks `wheel_fits` first, since the row pitch is
 * derived from the visible height less a margin and has to stay positive.
 */
#include "chord_controls/wheel_overlay.h"

#include <algorithm>
#include <cmath>

namespace chord_controls {

namespace {

constexpr int kRowsEachSide = 3;
// Just under pi, where cos(d / 2) reaches zero, so a row is dropped when it has practically faded
// out.
constexpr double kRowReach = 3.05;

// v within lo..hi; lo when the range is empty.
float clamp_into(float v, float lo, float hi) { return std::max(lo, std::min(v, hi)); }

int wrap_index(long long k) {
  // In C++ the remainder of a negative number is negative or zero: k = -1 gives -1, which becomes
  // the last slot.
  const long long m = k % kWheelSlots;
  return static_cast<int>(m < 0 ? m + kWheelSlots : m);
}

chart_view::ChordLayout with_quality(const paint::TextMeasurer& fonts, model::Chord& chord,
                                     std::string_view quality, float size, paint::Color ink) {
  // Overwrites the quality of the caller's chord, so pass a working copy.
  chord.quality = quality;
  return chart_view::chord_layout_job(fonts, chord, size, ink);
}

float srgb_to_linear(std::uint8_t v) {
  const float c = v / 255.0f;
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

std::uint8_t linear_to_srgb(float l) {
  l = std::clamp(l, 0.0f, 1.0f);
  const float c = l <= 0.0031308f ? l * 12.92f : 1.055f * std::pow(l, 1 / 2.4f) - 0.055f;
  return static_cast<std::uint8_t>(std::lround(std::clamp(c, 0.0f, 1.0f) * 255));
}

}  // namespace

bool wheel_fits(paint::Rect visible) { return visible.width() >= 20 && visible.height() >= 24; }

float wheel_row_pitch(float zoom, float visible_height) {
  // At zoom 100 the first term is 45.15; in an area 200 high the second is 192 / 5.1, about 37.6,
  // and wins, so that the whole wheel fits.
  return std::min(43 * (zoom / 100) * 1.05f, (visible_height - 8) / 5.1f);
}

paint::Color linear_alpha(paint::Color opaque, float a) {
  a = std::clamp(a, 0.0f, 1.0f);
  // The colour goes through the sRGB curve but alpha is scaled directly: opaque white at a = 0.5
  // gives channels of 188 and an alpha of 128.
  auto channel = [a](std::uint8_t v) { return linear_to_srgb(srgb_to_linear(v) * a); };
  const float alpha = (opaque.a / 255.0f) * a;
  return paint::Color::premultiplied(channel(opaque.r), channel(opaque.g), channel(opaque.b),
                                     static_cast<std::uint8_t>(std::lround(alpha * 255)));
}

WheelOverlay wheel_overlay(const paint::TextMeasurer& fonts, const model::Chord& chord, paint::Rect slot,
                           paint::Rect visible, float zoom, double position, paint::Color ink) {
  WheelOverlay out;
  const float r = wheel_row_pitch(zoom, visible.height());
  const float b = std::max(r / 1.05f, 1.0f);
  out.row_pitch = r;

  model::Chord shown = chord;
  float widest = 1;
  // Measured at full size over all qualities, so the width does not change as the wheel turns.
  for (std::string_view q : kWheelQualities) widest = std::max(widest, with_quality(fonts, shown, q, b, ink).size.x);

  // With a widest symbol of 100 and a slot of 240 this gives max(128, 180) = 180, or 150 if only
  // 150 is visible.
  const float w = std::min(std::max(widest + 28, std::min(slot.width(), 180.0f)), visible.width());
  const float q = 0.5f * std::min(5.1f * r + 8, visible.height());
  const paint::Vec2 c = slot.center();
  // The wheel is centred on the slot and pushed inwards where it would leave the visible area.
  const float cx = clamp_into(c.x, visible.min.x + w / 2, visible.max.x - w / 2);
  const float cy = clamp_into(c.y, visible.min.y + q, visible.max.y - q);
  out.rect = {{cx - w / 2, cy - q}, {cx + w / 2, cy + q}};
  out.band = {{cx - w / 2, cy - 0.54f * r}, {cx + w / 2, cy + 0.54f * r}};
  out.clip = out.rect.intersect(visible);

  // Converting a NaN or infinite floor to an integer is undefined, so such a position yields the
  // box without rows.
  if (!std::isfinite(position)) return out;
  const long long first = static_cast<long long>(std::floor(position));
  for (long long k = first - kRowsEachSide; k <= first + kRowsEachSide; ++k) {
    const double d = static_cast<double>(k) - position;
    // At position 4.3 the loop tries 1 to 7; slot 1 is 3.3 away and is skipped, leaving six rows.
    if (std::abs(d) > kRowReach) continue;
    WheelRow row;
    row.quality = kWheelQualities[wrap_index(k)];
    row.distance = d;
    const float cosine = std::max(static_cast<float>(std::cos(d / 2)), 0.0f);
    row.alpha = cosine * cosine;
    row.scale = 0.42f + 0.58f * cosine;
    row.layout = with_quality(fonts, shown, row.quality, b * row.scale, ink);
    // Leaves 8 points on each side. A symbol 200 wide in a wheel of 180 gets 164 / 200 = 0.82 and
    // is laid out again at that size.
    const float fit = std::min(std::max(w - 16, 1.0f) / row.layout.size.x, 1.0f);
    if (fit < 1) {
      row.scale *= fit;
      row.layout = with_quality(fonts, shown, row.quality, b * row.scale, ink);
    }
    // The sine crowds the outer rows as on a drum: a row 1 away lies 0.97 pitches off, one 3 away
    // only 2.27.
    row.center = {cx, cy + r * static_cast<float>(std::sin(0.42 * d) / 0.42)};
    // Compares with the untouched `chord`, since `shown` now holds this row's quality.
    row.current = row.quality == chord.quality;
    out.rows.push_back(std::move(row));
  }
  return out;
}

void paint_wheel(paint::Painter& painter, const WheelOverlay& wheel, const chart_view::SheetColors& colors,
                 float opacity) {
  const float o = std::min(opacity, 1.0f);
  paint::Painter p = painter.with_clip_rect(wheel.clip);
  // Page, band and symbols are painted in this order, each over the one before.
  p.rect_filled(wheel.rect, 5, chart_view::faded(colors.page, o));
  p.rect_filled(wheel.band, 2, chart_view::faded(colors.hover_fill, o));
  for (const WheelRow& row : wheel.rows) {
    const paint::Color ink = chart_view::faded(linear_alpha(colors.ink, row.alpha), o);
    const paint::Vec2 top_left = row.center - row.layout.size * 0.5f;
    for (const chart_view::ChordPiece& piece : row.layout.pieces) p.text(top_left + piece.offset, piece.layout, ink);
  }
}

QualityWheelVisual QualityWheelVisual::of(const WheelOverlay& wheel, const QualityWheelFrame& frame,
                                          std::string_view selected_quality) {
  QualityWheelVisual v;
  v.show(wheel, frame, selected_quality);
  return v;
}

void QualityWheelVisual::show(const WheelOverlay& wheel, const QualityWheelFrame& frame,
                              std::string_view quality) {
  visible = true;
  rect = wheel.rect;
  position = frame.position;
  opacity = frame.opacity;
  selected_quality.assign(quality);
  rows.resize(wheel.rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const WheelRow& row = wheel.rows[i];
    // Rows are reused from the previous frame, so every field has to be assigned here; a new field
    // left out would keep its old value.
    WheelVisualRow& out = rows[i];
    out.quality.assign(row.quality);
    out.x = row.center.x;
    out.y = row.center.y;
    out.width = row.layout.size.x;
    out.height = row.layout.size.y;
    out.distance = row.distance;
    // The frame's opacity goes in as it is, whereas `paint_wheel` caps it at 1.
    out.opacity = row.alpha * frame.opacity;
    out.scale = row.scale;
    out.current = row.current;
  }
}

// Resets every field, so that a hidden visual compares equal to a newly constructed one.
void QualityWheelVisual::hide() {
  visible = false;
  rect = {};
  position = 0;
  opacity = 0;
  selected_quality.clear();
  rows.clear();
}

std::string QualityWheelVisual::to_compact_json() const {
  std::string out;
  json::CompactWriter w(out);
  // Text and value both come from `write_json`, so a change to the keys reaches both.
  write_json(w);
  return out;
}

json::Value QualityWheelVisual::to_json_value() const {
  json::ValueWriter w;
  write_json(w);
  return w.take();
}

}  // namespace chord_controls
