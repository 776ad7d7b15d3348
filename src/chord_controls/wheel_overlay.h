// The quality wheel drawn over the selected chord's slot: its geometry for a
// frame, its painting, and the report of what was drawn, published under
// "quality_wheel_visual" for the diagnostics report.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "chart_view/chord_layout.h"
#include "chart_view/sheet_colors.h"
#include "chord_controls/quality_wheel.h"
#include "json/value.h"
#include "json/write.h"
#include "model/bar.h"
#include "paint/geometry.h"
#include "paint/painter.h"

namespace chord_controls {

inline constexpr std::string_view kQualityWheelVisualKey = "quality_wheel_visual";

// One row of the drum: the chord with one wheel quality.
struct WheelRow {
  std::string_view quality;
  chart_view::ChordLayout layout;  // at the row's size, fit included
  paint::Vec2 center;
  double distance = 0;  // the row's position minus the wheel's
  float alpha = 0;      // c², applied in linear light
  float scale = 0;      // the size factor, fit included
  bool current = false; // the row shows the chord's own quality
};

struct WheelOverlay {
  paint::Rect rect;    // the wheel
  paint::Rect band;    // the current row's band
  paint::Rect clip;    // the wheel within the visible area
  float row_pitch = 0;
  std::vector<WheelRow> rows;  // from the slot 3 above the position down to the one 3 below
};

// A visible area narrower than 20 or lower than 24 points shows no wheel.
bool wheel_fits(paint::Rect visible);
// r = min(43 × zoom/100 × 1.05, (visible height − 8) / 5.1).
float wheel_row_pitch(float zoom, float visible_height);

// The wheel over `slot` for the frame's position, the chord laid out with
// each wheel quality. Call only when wheel_fits(visible).
WheelOverlay wheel_overlay(const paint::TextMeasurer& fonts, const model::Chord& chord, paint::Rect slot,
                           paint::Rect visible, float zoom, double position, paint::Color ink);

// The ink at alpha `a`: converted to linear light, all four channels
// multiplied by `a`, converted back (premultiplied).
paint::Color linear_alpha(paint::Color opaque, float a);

// Paints the wheel clipped to its rectangle within the visible area, every
// colour at min(opacity, 1).
void paint_wheel(paint::Painter& painter, const WheelOverlay& wheel, const chart_view::SheetColors& colors,
                 float opacity);

// --- The report --------------------------------------------------------------------------

struct WheelVisualRow {
  std::string quality;
  float x = 0, y = 0;           // the row's centre
  float width = 0, height = 0;  // its symbol's size
  double distance = 0;
  float opacity = 0;            // the row's alpha × the frame's opacity
  float scale = 0;
  bool current = false;
  friend bool operator==(const WheelVisualRow&, const WheelVisualRow&) = default;
};

// {"visible": false} when no wheel was drawn.
struct QualityWheelVisual {
  bool visible = false;
  paint::Rect rect;
  double position = 0;
  float opacity = 0;
  std::string selected_quality;
  std::vector<WheelVisualRow> rows;

  static QualityWheelVisual of(const WheelOverlay& wheel, const QualityWheelFrame& frame,
                               std::string_view selected_quality);
  // The same in place, keeping the storage of the rows.
  void show(const WheelOverlay& wheel, const QualityWheelFrame& frame, std::string_view selected_quality);
  void hide();

  // The keys in the report's order; a number that is not finite is null.
  template <class W>
  void write_json(W& w) const;
  std::string to_compact_json() const;
  json::Value to_json_value() const;
  friend bool operator==(const QualityWheelVisual&, const QualityWheelVisual&) = default;
};

template <class W>
void QualityWheelVisual::write_json(W& w) const {
  w.begin_object();
  w.key("visible");
  w.boolean(visible);
  if (!visible) {
    w.end_object();
    return;
  }
  w.key("rect");
  w.begin_object();
  w.key("x");
  w.f32(rect.min.x);
  w.key("y");
  w.f32(rect.min.y);
  w.key("width");
  w.f32(rect.width());
  w.key("height");
  w.f32(rect.height());
  w.end_object();
  w.key("position");
  w.f64(position);
  w.key("opacity");
  w.f32(opacity);
  w.key("selected_quality");
  w.string(selected_quality);
  w.key("rows");
  w.begin_array();
  for (const WheelVisualRow& row : rows) {
    w.begin_object();
    w.key("quality");
    w.string(row.quality);
    w.key("x");
    w.f32(row.x);
    w.key("y");
    w.f32(row.y);
    w.key("width");
    w.f32(row.width);
    w.key("height");
    w.f32(row.height);
    w.key("distance");
    w.f64(row.distance);
    w.key("opacity");
    w.f32(row.opacity);
    w.key("scale");
    w.f32(row.scale);
    w.key("current");
    w.boolean(row.current);
    w.end_object();
  }
  w.end_array();
  w.end_object();
}

}  // namespace chord_controls
