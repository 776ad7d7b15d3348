// The UI layer: what every view and dialog stands on, over Dear ImGui.
//
// A view is a function of its values and a `ui::Context&`, called once per
// frame inside a toolkit window; it paints, publishes what it drew, and
// returns actions. Everything it needs besides painting is reached from the
// context:
//
// - Memory (ui/memory.h): `ctx.memory()` holds typed values under string keys
//   and widget ids, one store per context. Data a view publishes for others
//   (hit regions, the quality wheel, the title field's id) is put every frame
//   and read with `get_this_frame`, so a value not drawn this frame is absent.
// - Input (ui/input.h, ui/input_state.h): `ctx.input()` is this frame's
//   ordered list of events (keys with modifiers, text, copy, cut, paste,
//   pointer buttons, wheel, dropped files) plus the held keys and the pointer.
//   Shortcuts take their key with `consume_key(mods, key)`, so a key acts once.
//   The design's Command key is Ctrl here, Option is Alt. An input filter
//   (`ctx.set_input_filter`) sees each frame's events before the toolkit and
//   the views; the menu bar takes its key equivalents there. Keys reach the
//   toolkit itself only through the focused text field, so a consumed key
//   never does; `ctx.hand_over(event)` gives the field an event in the next
//   frame past the filter and the shortcuts. Escape closes open popups first.
// - Responses (ui/response.h): `ui::interact(ctx, id, rect, sense)` turns a
//   rectangle into a widget: hovered, clicked (a release without a drag),
//   double_clicked (the second release), drag_started (beyond 6 points),
//   secondary_clicked; `hover_text` and `context_menu` sit on a response.
// - Animation and time: `ctx.time()` is the frame's input time;
//   `ctx.animate_bool` / `ctx.animate_value` move linearly toward a target and
//   keep frames coming while they move (ui/context.h).
// - Repaint (ui/repaint.h): frames run only on input or when asked:
//   `ctx.request_repaint(reason)`, `ctx.request_repaint_after(s, reason)`, and
//   from other threads through `ctx.repainter()`. Causes are kept per frame.
// - Modal layer (ui/modal.h): `ui::show_modal` draws a dialog above the content
//   and above earlier dialogs; the topmost takes Escape and outside clicks;
//   `modal_blur_layer` and `paint_modal_dim` are the layers beneath.
// - Text fields (ui/text_field.h): `ui::text_field` with a hint, a limit in
//   characters, the cursor kept per field, focus requests and `submitted`.
//   Keyboard focus: `ctx.focused_widget()`, `ctx.text_field_focused()`,
//   `ctx.surrender_focus()`.
// - Viewport commands (ui/viewport.h): `ctx.send(ViewportCommand::title(..))`
//   and the rest go to the window after the frame; `ctx.viewport()` tells the
//   inner rectangle, minimised, focused and close-requested state.
// - Accessibility: `ctx.describe({id, role, label, selected, enabled, rect,
//   shortcut})` records what a widget is and where; `ctx.accessibility()`
//   lists this frame's records for tests.
// - Style (ui/visuals.h): `ctx.style().visuals` are the colours in force,
//   `ctx.style().text` the text sizes; themes install them with `set_style`
//   and `set_theme_preference`. Colours are straight `Color32`; the painter's
//   are premultiplied (`premultiplied()`, `Color32::from_premultiplied`).
// - Painting (ui/paint.h): `ui::painter(ctx)` paints into the current window
//   (or records, off screen); `ctx.fonts()` and `ctx.measurer()` are the
//   families in force; `ui::layout` lays text out with them.
// - Widgets (ui/widgets.h): label, button, selectable, checkbox, combo,
//   collapsing header, drag value, slider, separator, spinner, with text in a
//   family at a size; `DisabledScope` and `FadeScope` dim widgets and painting.
// - Scroll areas (ui/scroll.h) by id, panels and anchored areas
//   (ui/panels.h), the window's drag regions (`ctx.add_drag_rect`) and cursor.
// - Headless pass (ui/headless.h): `ui::Headless` runs frames with no window,
//   injected input and time; the window loop lives in runtime/window_loop.h.
#pragma once

#include "ui/color.h"
#include "ui/context.h"
#include "ui/geometry.h"
#include "ui/headless.h"
#include "ui/input.h"
#include "ui/input_state.h"
#include "ui/memory.h"
#include "ui/frame.h"
#include "ui/modal.h"
#include "ui/paint.h"
#include "ui/panels.h"
#include "ui/repaint.h"
#include "ui/response.h"
#include "ui/scroll.h"
#include "ui/text_field.h"
#include "ui/viewport.h"
#include "ui/visuals.h"
#include "ui/widgets.h"
