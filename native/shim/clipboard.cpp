#include <SDL.h>

#include "native/shim/shim.h"

// The window's clipboard through SDL, which must have its video subsystem
// running (the window loop does). Under X11 the text is served from SDL's own
// event handling, so the window loop must keep pumping events for others to
// paste it. The outcome is not reported.
extern "C" void varnok_copy_url(const char* text) {
  if (text == nullptr) return;
  SDL_SetClipboardText(text);
}
