// The container of the music tools panel, opened from the studio toolbar's
// "Música" button.
#pragma once

#include "ui/context.h"
#include "ui/memory.h"

namespace music_tools {

// The panel at `width` points and at most `max_height` high, fading with the
// reveal of `reveal`. Draws nothing yet.
inline void panel_frame(ui::Id /*reveal*/, float /*width*/, float /*max_height*/, ui::Context&) {}

}  // namespace music_tools
