// SDL keeps its subsystem counts and its audio device list in plain globals:
// two threads starting or stopping subsystems at once corrupt them. The window
// loop (SDL_Init and SDL_Quit on the UI thread) and the audio output (its
// subsystem start, device open and close and its stop on "varnok-audio") make
// those calls only while holding this lock. Nothing else is done under it.
#pragma once

#include <mutex>

namespace sdl_guard {

[[nodiscard]] std::unique_lock<std::mutex> lock();

}  // namespace sdl_guard
