// Widgets with text in a font family at a size, laid out in the current
// toolkit window's flow and painted through the context's painter (so an
// off-screen pass records them too). Each describes itself for
// accessibility (`ctx.describe`) and takes the pointer before anything drawn
// beneath it (drag regions included).
//
//   if (ui::button(ctx, "Done").clicked) ...;
//   ui::label(ctx, "Theme", {.style = ctx.style().text.small});
//   ui::combo(ctx, "meter", meter_text, [&] {
//     for (...) if (ui::selectable(ctx, text, text == meter_text).clicked) ...;
//   });
//   { ui::DisabledScope off(ctx, !editable); ...widgets drawn dimmed and inert... }
//   { ui::FadeScope fade(ctx, 0.4f); ...widgets and custom painting at 40 %... }
//
// Texts are taken whole ("##" has no meaning in them); ids come from the text
// unless an `id` is given, under the window's id stack (ImGui::PushID).
// An open combo list is an open popup for the modal layer: Escape closes the
// list first, and the dialog stays.
#pragma once

#include <optional>
#include <string_view>

#include "ui/context.h"
#include "ui/response.h"

namespace ui {

struct LabelOptions {
  std::optional<TextStyle> style;  // the body text by default
  std::optional<Color32> color;    // the text colour of the style by default
  float wrap_width = 0;            // 0: one line per paragraph
};
Response label(Context& ctx, std::string_view text, const LabelOptions& options = {});

struct ButtonOptions {
  std::optional<TextStyle> style;  // the button text by default
  std::optional<Color32> text_color;
  std::optional<Color32> fill;     // in place of the state's fill
  Vec2 min_size;
  bool selected = false;           // shown with the selection's fill and text colour
  bool frame = true;               // false: only hovered and selected buttons show a fill
  std::string_view id;             // the id's text in place of the label
  std::string_view access_label;   // told to assistive tools in place of the text
};
// Clicked by the primary button, or by Enter or Space while it has the focus.
Response button(Context& ctx, std::string_view text, const ButtonOptions& options = {});
// A button without a frame that shows whether it is selected, its text at the
// left (a list's row).
Response selectable(Context& ctx, std::string_view text, bool selected, ButtonOptions options = {});
// A box with a check mark and its label; flips `value` when clicked.
Response checkbox(Context& ctx, std::string_view text, bool& value, std::optional<TextStyle> style = {});
// A header that opens and closes the part below it; true while open.
bool collapsing_header(Context& ctx, std::string_view text, bool default_open = false);

// A combo box showing `shown`; while its list is open, `body` draws the list
// (in a popup window). True while open.
struct ComboOptions {
  float width = 0;  // 0: the available width
  std::optional<TextStyle> style;
};
bool begin_combo(Context& ctx, std::string_view id, std::string_view shown, const ComboOptions& options = {});
void end_combo(Context& ctx);
template <class F>
bool combo(Context& ctx, std::string_view id, std::string_view shown, F&& body, const ComboOptions& options = {}) {
  if (!begin_combo(ctx, id, shown, options)) return false;
  body();
  end_combo(ctx);
  return true;
}

struct NumberOptions {
  double min = 0, max = 0;  // max <= min: unbounded (a drag value only)
  double speed = 1;         // a drag value's change per point dragged
  int decimals = 0;
  float width = 0;          // 0: the toolkit's default
  float height = 0;         // 0: the toolkit's frame height
  std::optional<TextStyle> style;
  std::string_view suffix;      // shown after the number (" bpm")
  std::string_view hover_text;  // shown while the pointer rests on it
};
// A number changed by dragging across it, or typed after a double click or
// a Ctrl+click (Enter or a click elsewhere takes it). A bounded number stays
// within its range, typed ones too. True in the frame the value changed.
bool drag_value(Context& ctx, std::string_view id, double& value, const NumberOptions& options = {});
bool drag_value(Context& ctx, std::string_view id, int& value, const NumberOptions& options = {});
bool slider(Context& ctx, std::string_view id, double& value, const NumberOptions& options);
bool slider(Context& ctx, std::string_view id, int& value, const NumberOptions& options);

// A line across the available width (down the row inside a horizontal row).
void separator(Context& ctx);
// A turning arc that keeps frames coming while it is shown.
void spinner(Context& ctx, float size = 0);

// Widgets drawn in the scope are dimmed and take no input; custom painting
// (ui::painter) is dimmed alike.
class DisabledScope {
 public:
  DisabledScope(Context& ctx, bool disabled);
  ~DisabledScope();
  DisabledScope(const DisabledScope&) = delete;
  DisabledScope& operator=(const DisabledScope&) = delete;

 private:
  Context* ctx_;
  bool disabled_;
};

// Widgets drawn in the scope take `style` in place of the one in force
// (a popover with a look of its own, whatever the theme): `ctx.style()`
// returns it, and the toolkit draws with it.
class StyleScope {
 public:
  StyleScope(Context& ctx, Style style) : ctx_(&ctx) { ctx.push_style(std::move(style)); }
  ~StyleScope() { ctx_->pop_style(); }
  StyleScope(const StyleScope&) = delete;
  StyleScope& operator=(const StyleScope&) = delete;

 private:
  Context* ctx_;
};

// Everything drawn in the scope, widgets and custom painting, at `opacity`.
class FadeScope {
 public:
  FadeScope(Context& ctx, float opacity);
  ~FadeScope();
  FadeScope(const FadeScope&) = delete;
  FadeScope& operator=(const FadeScope&) = delete;

 private:
  Context* ctx_;
};

// Enter or Space while the widget has the keyboard focus, taken from the
// frame's input: a widget of one's own activated from the keyboard.
bool activated_from_keyboard(Context& ctx, WidgetId id);

// The text colour of the style in force (its override, else the widgets' text).
Color32 text_color(const Style& style);

}  // namespace ui
