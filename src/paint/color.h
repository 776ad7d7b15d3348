// Colours as the painter keeps them: 8-bit sRGB channels with premultiplied
// alpha. A colour with alpha 0 and some colour in it is additive; all four
// channels 0 is the transparent colour.
#pragma once

#include <cstdint>

namespace paint {

struct Color {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;

  static constexpr Color rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {r, g, b, 255}; }
  // 0xrrggbb, opaque.
  static constexpr Color hex(std::uint32_t rgb) {
    return {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
            static_cast<std::uint8_t>(rgb), 255};
  }
  static constexpr Color premultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return {r, g, b, a};
  }
  // From straight alpha: each channel is scaled by alpha, rounded.
  static constexpr Color unmultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    auto mul = [a](std::uint8_t c) { return static_cast<std::uint8_t>((c * a + 127) / 255); };
    return {mul(r), mul(g), mul(b), a};
  }
  static constexpr Color transparent() { return {}; }

  constexpr bool is_transparent() const { return r == 0 && g == 0 && b == 0 && a == 0; }
  friend constexpr bool operator==(Color, Color) = default;
};

struct Stroke {
  float width = 0;
  Color color;

  constexpr bool is_visible() const { return width > 0 && !color.is_transparent(); }
  friend constexpr bool operator==(Stroke, Stroke) = default;
};

}  // namespace paint
