// Colours as the views name them: 8-bit sRGB channels with straight
// (not premultiplied) alpha, written #rrggbb in the design tables.
#pragma once

#include <cstdint>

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

  friend constexpr bool operator==(Color32, Color32) = default;
};

}  // namespace ui
