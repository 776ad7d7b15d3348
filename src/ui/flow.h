// The flow of the current toolkit window, for views that place their own
// content in it (the chord sheet inside its scroll area): where the next item
// goes, the width left for it, empty space, and a rectangle taken in the flow
// so that the window (a scroll area) knows how far its content reaches.
//
//   ui::add_space(ctx, inset);
//   const ui::Vec2 origin = ui::cursor(ctx);
//   const ui::Rect sheet = ui::allocate(ctx, {ui::available_width(ctx), height});
//
// All must be called inside a toolkit window.
#pragma once

#include "ui/context.h"

namespace ui {

// Where the next item goes, in window points.
Vec2 cursor(const Context& ctx);
// From the cursor to the right edge of the window's content region.
float available_width(const Context& ctx);
// Moves the cursor down by `height` points, with no item spacing after.
void add_space(Context& ctx, float height);
// Takes a rectangle of `size` at the cursor; the cursor goes below it.
Rect allocate(Context& ctx, Vec2 size);
// What of the window shows now: the clip rectangle a painter gets.
Rect visible_rect(const Context& ctx);

}  // namespace ui
