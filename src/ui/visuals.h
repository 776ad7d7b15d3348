// The look of a context, in the terms the views use: named fills and strokes
// for panels, windows, selections and the five widget states. The context maps
// them onto the toolkit's own colour slots; views read them back to paint.
#pragma once

#include <cstdint>
#include <optional>

#include "paint/text.h"
#include "ui/color.h"
#include "ui/geometry.h"

namespace ui {

struct Stroke {
  float width = 0;
  Color32 color;
  friend bool operator==(const Stroke&, const Stroke&) = default;
};

struct WidgetVisuals {
  Color32 bg_fill;       // fill of frames, sliders and scroll bars
  Color32 weak_bg_fill;  // fill of buttons
  Stroke bg_stroke;      // outline
  Stroke fg_stroke;      // text and icons
  float rounding = 0;
  friend bool operator==(const WidgetVisuals&, const WidgetVisuals&) = default;
};

struct WidgetStates {
  WidgetVisuals noninteractive, inactive, hovered, active, open;
  friend bool operator==(const WidgetStates&, const WidgetStates&) = default;
};

struct Selection {
  Color32 bg_fill;
  Stroke stroke;
  friend bool operator==(const Selection&, const Selection&) = default;
};

struct Visuals {
  bool dark_mode = true;
  std::optional<Color32> override_text_color;  // every text, unless a widget gives its own
  std::optional<Color32> weak_text_color;
  WidgetStates widgets;
  Selection selection;
  Color32 window_fill;       // popups, menus, dialogs
  Color32 panel_fill;        // panels and the window background
  Color32 extreme_bg_color;  // text fields and other recessed areas
  Color32 faint_bg_color;    // striped rows and other faint areas
  Stroke window_stroke;
  float window_rounding = 0;

  // The toolkit's standard looks.
  static Visuals dark();
  static Visuals light();
  friend bool operator==(const Visuals&, const Visuals&) = default;
};

struct Spacing {
  Vec2 item_spacing{8, 4};
  Vec2 button_padding{4, 3};
  Vec2 window_margin{8, 8};
  float interact_height = 18;  // the least height of buttons and other interactive widgets
  friend bool operator==(const Spacing&, const Spacing&) = default;
};

// Text in a font family at a size (points of the em).
struct TextStyle {
  paint::FontFamily family = paint::FontFamily::Proportional;
  float size = 14;
  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

// The sizes the widgets set their texts at unless told otherwise.
struct TextStyles {
  TextStyle body{paint::FontFamily::Proportional, 14};
  TextStyle button{paint::FontFamily::Proportional, 14};
  TextStyle small{paint::FontFamily::Proportional, 10};
  TextStyle heading{paint::FontFamily::Proportional, 20};
  TextStyle monospace{paint::FontFamily::Monospace, 14};
  friend bool operator==(const TextStyles&, const TextStyles&) = default;
};

struct Style {
  Visuals visuals = Visuals::dark();
  Spacing spacing;
  TextStyles text;
  double tooltip_delay = 0.5;  // seconds of rest before a hover text shows
  friend bool operator==(const Style&, const Style&) = default;
};

// Which of the context's two styles is in force.
enum class ThemePreference : std::uint8_t { Dark, Light };

}  // namespace ui
