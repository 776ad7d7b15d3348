#include "chord_controls/wheel_overlay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "support/fixed_measurer.h"

namespace {

using chord_controls::WheelOverlay;
using paint::Rect;
using test_support::FixedMeasurer;

const chart_view::SheetColors kDark = chart_view::sheet_colors(theme::Theme::Dark);

model::Chord d_minor7() { return model::Chord::make("D", "minor7", 4); }

// The frame of the golden file: a slot in the middle of a 300-point high
// sheet, the wheel a quarter of the way from minor7 to halfDim7.
constexpr Rect kSlot{{100, 200}, {200, 260}};
constexpr Rect kVisible{{0, 0}, {800, 300}};
constexpr chord_controls::QualityWheelFrame kFrame{1.0 / 60, 2.25, 0.5f};

WheelOverlay golden_overlay(const FixedMeasurer& fonts) {
  return chord_controls::wheel_overlay(fonts, d_minor7(), kSlot, kVisible, 100, kFrame.position, kDark.ink);
}

std::string fixture(const std::string& name) {
  std::ifstream in(std::filesystem::path(VARNOK_SOURCE_DIR) / "tests/fixtures/chord_controls" / name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(WheelOverlay, RowPitchAndTheLeastArea) {
  EXPECT_FLOAT_EQ(chord_controls::wheel_row_pitch(100, 300), 45.15f);  // min(45.15, 57.25)
  EXPECT_FLOAT_EQ(chord_controls::wheel_row_pitch(100, 200), 192 / 5.1f);
  EXPECT_FLOAT_EQ(chord_controls::wheel_row_pitch(50, 300), 43 * 0.5f * 1.05f);
  EXPECT_TRUE(chord_controls::wheel_fits({{0, 0}, {20, 24}}));
  EXPECT_FALSE(chord_controls::wheel_fits({{0, 0}, {19.9f, 400}}));
  EXPECT_FALSE(chord_controls::wheel_fits({{0, 0}, {400, 23.9f}}));
}

TEST(WheelOverlay, GeometryOfAFrame) {
  const FixedMeasurer fonts;
  const WheelOverlay w = golden_overlay(fonts);
  // With the fixed metrics the widest row is maj7 (D, the triangle, 7):
  // 21.5 + 21.93 + 16.125 < 100 - 28, so the slot's 100 sets the width.
  const float r = 45.15f;
  const float q = 0.5f * (5.1f * r + 8);
  EXPECT_FLOAT_EQ(w.row_pitch, r);
  EXPECT_FLOAT_EQ(w.rect.min.x, 100);
  EXPECT_FLOAT_EQ(w.rect.max.x, 200);
  EXPECT_FLOAT_EQ(w.rect.max.y, 300);  // the slot's centre at 230 is held inside the visible bottom
  EXPECT_FLOAT_EQ(w.rect.min.y, 300 - 2 * q);
  const float cy = 300 - q;
  EXPECT_FLOAT_EQ(w.band.min.x, 100);
  EXPECT_FLOAT_EQ(w.band.max.x, 200);
  EXPECT_NEAR(w.band.min.y, cy - 0.54f * r, 1e-4);
  EXPECT_NEAR(w.band.max.y, cy + 0.54f * r, 1e-4);
  EXPECT_EQ(w.clip, w.rect);

  // floor(2.25) ± 3, without the row at -3.25.
  const std::vector<std::string_view> qualities = {"major", "minor", "minor7", "halfDim7", "dim", "7"};
  ASSERT_EQ(w.rows.size(), qualities.size());
  for (std::size_t i = 0; i < w.rows.size(); ++i) {
    const auto& row = w.rows[i];
    const double d = static_cast<double>(i) - 2.25;
    const float c = static_cast<float>(std::cos(d / 2));
    EXPECT_EQ(row.quality, qualities[i]);
    EXPECT_DOUBLE_EQ(row.distance, d);
    EXPECT_FLOAT_EQ(row.alpha, c * c);
    EXPECT_FLOAT_EQ(row.scale, 0.42f + 0.58f * c);
    EXPECT_FLOAT_EQ(row.center.x, 150);
    EXPECT_NEAR(row.center.y, cy + r * std::sin(0.42 * d) / 0.42, 1e-3);
    EXPECT_EQ(row.current, row.quality == "minor7");
    EXPECT_FLOAT_EQ(row.layout.pieces[0].layout->format.size, (r / 1.05f) * row.scale);
  }
}

TEST(WheelOverlay, HeldInsideTheVisibleAreaAndFitted) {
  const FixedMeasurer fonts;
  // A slot at the right edge of a narrow, short view.
  const Rect visible{{10, 50}, {30, 120}};
  const WheelOverlay w = chord_controls::wheel_overlay(fonts, d_minor7(), {{40, 100}, {60, 130}}, visible, 100, 6, kDark.ink);
  EXPECT_FLOAT_EQ(w.rect.width(), 20);  // no wider than the view
  EXPECT_FLOAT_EQ(w.rect.min.x, 10);
  EXPECT_FLOAT_EQ(w.rect.max.y, 120);
  EXPECT_NEAR(w.rect.height(), 70, 1e-4);  // min(5.1 r + 8, 70) with r = 62 / 5.1
  for (const auto& row : w.rows) {
    EXPECT_NEAR(row.layout.size.x, 4, 1e-3) << row.quality;  // every row fitted into w - 16
    EXPECT_FLOAT_EQ(row.layout.pieces[0].layout->format.size, (w.row_pitch / 1.05f) * row.scale) << row.quality;
  }
  // Position 6: rows from slot 3 to slot 9, wrapping to major and minor.
  ASSERT_EQ(w.rows.size(), 7u);
  EXPECT_EQ(w.rows[3].quality, "maj7");
  EXPECT_EQ(w.rows[4].quality, "major");
  EXPECT_EQ(w.rows[6].quality, "minor7");
  EXPECT_TRUE(w.rows[6].current);
}

TEST(WheelOverlay, AlphaInLinearLight) {
  using paint::Color;
  EXPECT_EQ(chord_controls::linear_alpha(Color::hex(0xffffff), 1), Color::hex(0xffffff));
  EXPECT_EQ(chord_controls::linear_alpha(Color::hex(0xffffff), 0.25f), Color::premultiplied(137, 137, 137, 64));
  EXPECT_EQ(chord_controls::linear_alpha(Color::hex(0xcdcdcd), 0), Color::transparent());
  // Dark ink at a half: 0.6105 linear, halved, back to sRGB.
  EXPECT_EQ(chord_controls::linear_alpha(Color::hex(0xcdcdcd), 0.5f), Color::premultiplied(150, 150, 150, 128));
}

TEST(WheelOverlay, PaintsInsideItsClip) {
  const FixedMeasurer fonts;
  const WheelOverlay w = golden_overlay(fonts);
  paint::ShapeList shapes;
  paint::Painter painter = paint::Painter::recording(shapes);
  chord_controls::paint_wheel(painter, w, kDark, 0.5f);

  std::size_t pieces = 0;
  for (const auto& row : w.rows) pieces += row.layout.pieces.size();
  ASSERT_EQ(shapes.size(), 2 + pieces);
  for (const auto& s : shapes) EXPECT_EQ(s.clip, w.clip);
  const auto& page = std::get<paint::RectShape>(shapes[0].shape);
  EXPECT_EQ(page.rect, w.rect);
  EXPECT_FLOAT_EQ(page.rounding, 5);
  EXPECT_EQ(page.fill, paint::Color::premultiplied(0, 0, 0, 128));  // black at half opacity
  const auto& band = std::get<paint::RectShape>(shapes[1].shape);
  EXPECT_EQ(band.rect, w.band);
  EXPECT_FLOAT_EQ(band.rounding, 2);
  EXPECT_EQ(band.fill, chart_view::faded(paint::Color::hex(0x141414), 0.5f));
  // The first row's first piece: at its centre minus half its size, in ink
  // at c² in linear light, then halved.
  const auto& text = std::get<paint::Text>(shapes[2].shape);
  const auto& row = w.rows[0];
  EXPECT_EQ(text.pos, row.center - row.layout.size * 0.5f + row.layout.pieces[0].offset);
  EXPECT_EQ(text.color, chart_view::faded(chord_controls::linear_alpha(kDark.ink, row.alpha), 0.5f));
}

TEST(QualityWheelVisual, WrittenInItsKeyOrder) {
  const FixedMeasurer fonts;
  const auto visual = chord_controls::QualityWheelVisual::of(golden_overlay(fonts), kFrame, "minor7");
  json::PrettyWriter w;
  visual.write_json(w);
  EXPECT_EQ(w.take() + "\n", fixture("quality_wheel_visual.json"));

  EXPECT_EQ(chord_controls::QualityWheelVisual{}.to_compact_json(), R"({"visible":false})");
  // The report's value holds the same members; numbers that are not finite are null.
  auto odd = visual;
  odd.position = std::numeric_limits<double>::quiet_NaN();
  odd.rows[0].x = std::numeric_limits<float>::infinity();
  const std::string text = odd.to_compact_json();
  EXPECT_NE(text.find(R"("position":null)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"({"quality":"major","x":null,)"), std::string::npos) << text;
  const json::Value value = odd.to_json_value();
  EXPECT_TRUE(value.as_object().find("position")->is_null());
  EXPECT_EQ(value.as_object().find("rows")->as_array().size(), 6u);
}

}  // namespace
