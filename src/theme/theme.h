// The colour theme: Light, Dark (the default) or Sepia, one byte, stored in
// the session as "light", "dark" or "sepia".
//
// This header and the target varnok_theme_data hold the value, its names, the
// stored-value reader and the colour table, and need no toolkit. `apply` is
// defined by varnok_theme (theme/apply.cpp, with `theme::current` and
// `theme::color` in theme/ui_theme.h), which links the UI layer.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "json/value.h"
#include "ui/color.h"

namespace ui {
class Context;
}

namespace theme {

struct Theme {
  enum Value : std::uint8_t { Light = 0, Dark = 1, Sepia = 2 };

  Value value = Dark;

  constexpr Theme() = default;
  constexpr Theme(Value v) : value(v) {}
  constexpr operator Value() const { return value; }

  constexpr std::uint8_t byte() const { return value; }
  static std::optional<Theme> from_byte(std::uint8_t b);
  // "light", "dark" or "sepia".
  std::string_view name() const;

  // The three names, matched exactly; any other is the reader's
  // "unknown variant `{}`, expected one of `light`, `dark`, `sepia`".
  static std::expected<Theme, std::string> variant_from_name(std::string_view name);
  // A stored theme: the name as a string, or an object whose only key is the
  // name and whose value is null; errors in the JSON reader's words.
  static std::expected<Theme, std::string> from_json(const json::Value& value);
  json::Value to_json() const { return json::Value(name()); }

  // Makes the theme current for the context (theme/apply.cpp).
  void apply(ui::Context& ctx) const;
};

// The colour to paint for a design colour in `theme`: colours that are not
// opaque pass unchanged; opaque ones follow the table, and those it does not
// list stay as they are in Dark and become the theme's default surface in
// Light and Sepia.
ui::Color32 map_color(Theme theme, ui::Color32 design);

}  // namespace theme
