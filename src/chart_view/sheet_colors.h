// The chord sheet's colours in each theme, all opaque. The quality wheel
// uses the page and the band (the hover fill) too.
#pragma once

#include "paint/color.h"
#include "theme/theme.h"

namespace chart_view {

struct SheetColors {
  paint::Color ink;               // chords, labels, label shadow and outline, bar lines
  paint::Color page;              // label box fill, wheel background
  paint::Color number;            // bar numbers
  paint::Color selected_fill;
  paint::Color selected_outline;  // 1.0 wide
  paint::Color hover_fill;        // also the wheel's band
  paint::Color playhead;
  friend constexpr bool operator==(const SheetColors&, const SheetColors&) = default;
};

constexpr SheetColors sheet_colors(theme::Theme theme) {
  using paint::Color;
  switch (theme.value) {
    case theme::Theme::Light:
      return {Color::hex(0x232725), Color::hex(0xfafbf9), Color::hex(0x646d62), Color::hex(0xefe0b9),
              Color::hex(0x875d1a), Color::hex(0xe1e6df), Color::hex(0xe1e6df)};
    case theme::Theme::Sepia:
      return {Color::hex(0x3e3021), Color::hex(0xf4ead5), Color::hex(0x786246), Color::hex(0xdbc49b),
              Color::hex(0x7f4f1a), Color::hex(0xe2d3b9), Color::hex(0xe2d3b9)};
    case theme::Theme::Dark:
      break;
  }
  return {Color::hex(0xcdcdcd), Color::hex(0x000000), Color::hex(0x969696), Color::hex(0x1e1e1e),
          Color::hex(0xd8bb7d), Color::hex(0x141414), Color::hex(0x7cd3b6)};
}

// The ink of chords, labels and bar lines.
constexpr paint::Color sheet_ink(theme::Theme theme) { return sheet_colors(theme).ink; }

// A premultiplied colour at `opacity` (0 to 1) of itself: every channel scaled.
constexpr paint::Color faded(paint::Color c, float opacity) {
  const float f = opacity > 1 ? 1 : (opacity > 0 ? opacity : 0);
  auto scale = [f](std::uint8_t v) { return static_cast<std::uint8_t>(v * f + 0.5f); };
  return paint::Color::premultiplied(scale(c.r), scale(c.g), scale(c.b), scale(c.a));
}

}  // namespace chart_view
