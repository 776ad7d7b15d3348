// Colours as the views name them: 8-bit sRGB channels with straight
// (not premultiplied) alpha, written #rrggbb in the design tables.
//
// The painter keeps premultiplied colours (paint/color.h); the two meet only
// through the explicit conversions below:
//
//   painter.rect_filled(r, 3, theme_colour.premultiplied());
//   ui::Color32 c = ui::Color32::from_premultiplied(shape.fill);
#pragma once

#include <algorithm>
#include <cstdint>

#include "paint/color.h"

namespace ui {

struct Color32 {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;

  // 0xrrggbb, opaque.
  static constexpr Color32 hex(std::uint32_t rgb) {
    return {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
            static_cast<std::uint8_t>(rgb), 255};
  }
  static constexpr Color32 rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {r, g, b, 255}; }
  static constexpr Color32 rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return {r, g, b, a};
  }

  constexpr std::uint32_t rgb_value() const {
    return (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | std::uint32_t{b};
  }
  constexpr bool opaque() const { return a == 255; }

  // Each channel scaled by alpha, rounded.
  constexpr paint::Color premultiplied() const { return paint::Color::unmultiplied(r, g, b, a); }
  // The straight colour of a premultiplied one, rounded; an additive colour
  // (alpha 0) has none and becomes the transparent colour.
  static constexpr Color32 from_premultiplied(paint::Color c) {
    if (c.a == 0) return {0, 0, 0, 0};
    auto straight = [a = c.a](std::uint8_t v) {
      return static_cast<std::uint8_t>(std::min(255, (v * 255 + a / 2) / a));
    };
    return {straight(c.r), straight(c.g), straight(c.b), c.a};
  }
  // The colour at `opacity` (0 to 1) of its alpha.
  constexpr Color32 faded(float opacity) const {
    const float f = std::clamp(opacity, 0.0f, 1.0f);
    return {r, g, b, static_cast<std::uint8_t>(a * f + 0.5f)};
  }

  friend constexpr bool operator==(Color32, Color32) = default;
};

}  // namespace ui
