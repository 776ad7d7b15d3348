// A one-line (or multi-line) text field over the toolkit's text input, with
// what the views need besides: text in a font family at a size, inner margins
// per side, a hint shown while empty, a limit in characters (not bytes), the
// cursor kept per field between visits, focus requests, a disabled look, and
// "lost focus with Enter" as `submitted`. Escape ends editing and keeps the
// text (the key press stays in the frame's events). Tab never moves the
// keyboard focus into or out of a field.
//
// While it has the focus the field takes, when drawn, the keys and text of the
// frame that nothing consumed before it, the copy, cut and paste events (a
// paste goes through the character limit), and what was handed over to it
// (`Context::hand_over`: the menu's Copy, Cut, Select All, Undo and Redo);
// those events are then removed from the frame's input.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "ui/context.h"

namespace ui {

struct TextMargins {
  float left = 4, right = 4, top = 3, bottom = 3;
};

struct TextFieldOptions {
  std::string_view hint;
  std::optional<std::size_t> char_limit;
  float width = 0;  // 0: the available width
  bool multiline = false;
  float height = 0;  // multi-line only; 0: four lines
  bool request_focus = false;  // take the keyboard focus (from the next frame)
  std::optional<TextStyle> style;  // the body text by default
  TextMargins margins;
  bool enabled = true;  // false: shown dimmed, takes no input
  bool password = false;  // one line, every character shown as a bullet
};

struct TextFieldResponse {
  WidgetId id = 0;
  Rect rect;
  bool changed = false;
  bool has_focus = false;
  bool gained_focus = false;
  bool lost_focus = false;
  bool submitted = false;  // lost the focus through Enter
};

// The id a field of this name gets in the current window (for focus requests
// and for publishing it before it is drawn).
WidgetId text_field_id(std::string_view name);
TextFieldResponse text_field(Context& ctx, std::string_view name, std::string& text, const TextFieldOptions& options = {});

// The number of characters of UTF-8 text.
std::size_t utf8_length(std::string_view text);

}  // namespace ui
