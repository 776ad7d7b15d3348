// A painting with a few of every shape and four chord symbols, painted by
// the headless test and by the window test alike. Canvas 640 x 400 points.
#pragma once

#include <array>
#include <string>

#include "chart_view/chord_layout.h"
#include "paint/painter.h"

namespace scene {

inline constexpr float kWidth = 640, kHeight = 400;
inline constexpr paint::Color kPage = paint::Color::hex(0xfafbf9);
inline constexpr paint::Color kInk = paint::Color::hex(0x232725);
inline constexpr paint::Color kRed = paint::Color::hex(0xd03030);
inline constexpr paint::Color kBlue = paint::Color::hex(0x3050d0);
inline constexpr paint::Color kGreen = paint::Color::hex(0x30a040);
inline constexpr paint::Color kOrange = paint::Color::hex(0xe09020);
inline constexpr paint::Color kPurple = paint::Color::hex(0x8040a0);
inline constexpr float kChordSize = 43;

// The red rectangle's outline is painted inside it; the blue rectangle is
// clipped to its left half.
inline constexpr paint::Rect kRedRect{{20, 20}, {140, 90}};
inline constexpr paint::Rect kBlueRect{{160, 20}, {280, 90}};
inline constexpr paint::Rect kBlueClip{{160, 20}, {220, 90}};

struct ChordCell {
  std::string name;
  chart_view::ChordSymbol chord;
  paint::Rect slot;  // the symbol is centred in it and clipped to it
};

// B♭7(♭9,♯11)/F, D−7, CΔ7 and N.C.
std::array<ChordCell, 4> chord_cells();

// Where the symbol's top-left corner goes in its slot.
paint::Vec2 chord_origin(const ChordCell& cell, const chart_view::ChordLayout& layout);

void paint_scene(paint::Painter& painter, const paint::TextMeasurer& measurer);

}  // namespace scene
