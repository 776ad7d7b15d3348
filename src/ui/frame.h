// What the window loop tells the application about the frame being drawn.
//
// The record lives in the UI layer so that the editor and the sign-in gate,
// which receive it every frame, need nothing of the window loop above them.
#pragma once

#include "ui/paint_callback.h"

namespace ui {

struct Frame {
  bool gpu_available = true;  // a renderer draws this frame (false off screen)
  // The window's framebuffer holds sRGB-encoded values and does not encode on write.
  ColorFormat target_format = ColorFormat::Rgba8Unorm;
};

}  // namespace ui
