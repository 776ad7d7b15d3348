// The colour the window is cleared with before painting: the panel fill of
// the visuals in force, as linear-light floats.
#pragma once

#include <array>
#include <cstdint>

#include "ui/visuals.h"

namespace runtime {

// 8-bit premultiplied sRGB to linear-light (red, green, blue, alpha). A zero
// alpha is an additive colour: its channels are decoded without
// un-premultiplying and alpha stays 0.
std::array<float, 4> linear_from_premultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);
// The panel fill of `visuals`, premultiplied and converted as above.
std::array<float, 4> clear_color(const ui::Visuals& visuals);
// Linear-light back to sRGB encoding, for a framebuffer that stores encoded
// values (the window's, which does not encode on write).
std::array<float, 4> srgb_from_linear(const std::array<float, 4>& linear);

}  // namespace runtime
