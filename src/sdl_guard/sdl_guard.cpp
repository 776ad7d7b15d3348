/*
 * Hands out one process-wide mutex, already locked, created on first call.
 */
#include "sdl_guard/sdl_guard.h"

namespace sdl_guard {

std::unique_lock<std::mutex> lock() {
  static std::mutex mutex;
  return std::unique_lock<std::mutex>(mutex);
}

}  // namespace sdl_guard
