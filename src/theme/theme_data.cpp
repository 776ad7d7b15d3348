/*
 * Holds the theme names and the table that turns each design colour into its Light, Dark or Sepia
 * image. Names and stored JSON values are converted through their position in the name list, which
 * doubles as the theme's numeric value. Colour lookup scans the table and falls back to a default
 * surface, or to the design colour itself in Dark.
 */
#include "theme/theme.h"

#include <array>

#include "json/record.h"

namespace theme {

namespace {

// The order must follow Theme::Value, because positions are cast to themes and themes index this
// list.
constexpr std::array<std::string_view, 3> kNames = {"light", "dark", "sepia"};

struct Mapping {
  std::uint32_t design, light, dark, sepia;
};

// Design colours (the dark look the views are drawn in) and their images.
constexpr Mapping kTable[] = {
    {0x141615, 0xfafbf9, 0x000000, 0xf4ead5}, {0x1a1d1c, 0xf0f3ef, 0x070707, 0xebdfc8},
    {0x222624, 0xe1e6df, 0x090909, 0xe2d3b9}, {0x232725, 0xe1e6df, 0x090909, 0xe2d3b9},
    {0x282c2a, 0xe1e6df, 0x141414, 0xe2d3b9}, {0x2a2d2b, 0xf6f8f4, 0x090909, 0xf0e5d0},
    {0x2b2f2c, 0xe1e6df, 0x141414, 0xe2d3b9}, {0x2c302d, 0xe1e6df, 0x141414, 0xe2d3b9},
    {0x2d322f, 0xe1e6df, 0x141414, 0xe2d3b9}, {0x2f3030, 0xe1e6df, 0x141414, 0xe2d3b9},
    {0x373737, 0xe1e6df, 0x141414, 0xe2d3b9}, {0x3e392f, 0xefe0b9, 0x1e1e1e, 0xdbc49b},
    {0x3f384d, 0xded5f1, 0x1e1e1e, 0xddcbb5}, {0x413c31, 0xefe0b9, 0x1e1e1e, 0xdbc49b},
    {0x423f33, 0xefe0b9, 0x1e1e1e, 0xdbc49b}, {0x4c4f49, 0x858c82, 0x4c4c4c, 0x9c8564},
    {0x6d7269, 0x858c82, 0x696969, 0x9c8564}, {0x705b9a, 0xded5f1, 0x705b9a, 0xddcbb5},
    {0x878787, 0x646d62, 0x878787, 0x786246}, {0x87897f, 0x646d62, 0x878787, 0x786246},
    {0x878b83, 0x646d62, 0x878787, 0x786246}, {0x969696, 0x646d62, 0x969696, 0x786246},
    {0x9a9f97, 0x646d62, 0x969696, 0x786246}, {0xa6a69b, 0x646d62, 0x969696, 0x786246},
    {0xb9a4ec, 0x69449d, 0xb9a4ec, 0x804929}, {0xbebebe, 0x646d62, 0xbebebe, 0x786246},
    {0xc09d5c, 0x875d1a, 0xc09d5c, 0x7f4f1a}, {0xc3b4ee, 0x69449d, 0xc3b4ee, 0x804929},
    {0xd2776d, 0xa4392b, 0xd2776d, 0x973621}, {0xd8bb7d, 0x875d1a, 0xd8bb7d, 0x7f4f1a},
    {0xe2dfd4, 0x232725, 0xcdcdcd, 0x3e3021}, {0xeee8dc, 0x232725, 0xcdcdcd, 0x3e3021},
    {0xf0b9aa, 0xa4392b, 0xf0b9aa, 0x973621}, {0xffffff, 0x232725, 0xffffff, 0x3e3021},
};

// The same images the table gives 0x222624, used in Light and Sepia for opaque colours without a
// row.
constexpr std::uint32_t kLightSurface = 0xe1e6df;
constexpr std::uint32_t kSepiaSurface = 0xe2d3b9;

}  // namespace

std::optional<Theme> Theme::from_byte(std::uint8_t b) {
  // Sepia is the highest value, so 0 to 2 are accepted and 3 or more gives none.
  if (b > Sepia) return std::nullopt;
  return Theme(static_cast<Value>(b));
}

std::string_view Theme::name() const { return kNames[value]; }

std::expected<Theme, std::string> Theme::variant_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == name) return Theme(static_cast<Value>(i));
  }
  return std::unexpected(json::unknown_variant(name, kNames));
}

std::expected<Theme, std::string> Theme::from_json(const json::Value& value) {
  auto index = json::read_variant(value, kNames);
  if (!index) return std::unexpected(std::move(index.error()));
  return Theme(static_cast<Value>(*index));
}

// Apply it once to a design colour, never to its own result. In Light, 0xeee8dc becomes 0x232725,
// which is itself a design colour, and a second call would turn it into the pale 0xe1e6df.
ui::Color32 map_color(Theme theme, ui::Color32 design) {
  if (!design.opaque()) return design;
  for (const Mapping& m : kTable) {
    // Only an exact match counts; there is no nearest colour.
    if (m.design != design.rgb_value()) continue;
    switch (theme) {
      case Theme::Light: return ui::Color32::hex(m.light);
      case Theme::Dark: return ui::Color32::hex(m.dark);
      case Theme::Sepia: return ui::Color32::hex(m.sepia);
    }
  }
  // Reached when no row matched: 0x123456 gives 0xe1e6df in Light and 0xe2d3b9 in Sepia, but stays
  // 0x123456 in Dark.
  switch (theme) {
    case Theme::Light: return ui::Color32::hex(kLightSurface);
    case Theme::Sepia: return ui::Color32::hex(kSepiaSurface);
    case Theme::Dark: break;
  }
  return design;
}

}  // namespace theme
