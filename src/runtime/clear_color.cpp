/*
 * Turns 8-bit premultiplied sRGB into linear-light floats and back, dividing alpha out before the
 * curve is applied and multiplying it in again afterwards, since the curve is not linear.
 */
#include "runtime/clear_color.h"

#include <cmath>

namespace runtime {

namespace {

float decode(float x) { return x <= 0.04045f ? x / 12.92f : std::pow((x + 0.055f) / 1.055f, 2.4f); }

float encode(float x) { return x <= 0.0031308f ? x * 12.92f : 1.055f * std::pow(x, 1 / 2.4f) - 0.055f; }

// The curve of `decode` with the division by 255 folded into its constants: 12.92 * 255 = 3294.6,
// and byte 10 is the last one below 0.04045 * 255 = 10.3.
float additive(std::uint8_t c) { return c <= 10 ? c / 3294.6f : std::pow((c + 14.025f) / 269.025f, 2.4f); }

}  // namespace

std::array<float, 4> linear_from_premultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  if (a == 0) return {additive(r), additive(g), additive(b), 0};
  float alpha = a / 255.0f;
  // Dividing by 255 * alpha is dividing by `a`: c = 64 with a = 128 decodes 0.5.
  auto channel = [&](std::uint8_t c) { return decode(c / (255.0f * alpha)) * alpha; };
  return {channel(r), channel(g), channel(b), alpha};
}

std::array<float, 4> clear_color(const ui::Visuals& visuals) {
  ui::Color32 c = visuals.panel_fill;
  auto premultiply = [&](std::uint8_t v) { return static_cast<std::uint8_t>(std::lround(v * (c.a / 255.0f))); };
  return linear_from_premultiplied(premultiply(c.r), premultiply(c.g), premultiply(c.b), c.a);
}

std::array<float, 4> srgb_from_linear(const std::array<float, 4>& linear) {
  float a = linear[3];
  if (a <= 0) return {encode(linear[0]), encode(linear[1]), encode(linear[2]), 0};
  return {encode(linear[0] / a) * a, encode(linear[1] / a) * a, encode(linear[2] / a) * a, a};
}

}  // namespace runtime
