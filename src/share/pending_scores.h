// Shared-score links arriving from outside the program.
//
// A "varnok://score/<id>" URL reaches `varnok_receive_url` from the URL
// handler, on whatever thread delivers it. Valid ids wait in one process-wide
// queue (at most 32) until the editor frame takes them one at a time; ids that
// arrive before any editor exists stay queued. The editor registers how to ask
// the window for a repaint, so that an id arriving between frames wakes it.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

extern "C" {
// Ignores anything but valid UTF-8 "varnok://score/" + a link id, and a full queue.
void varnok_receive_url(const char* url);
}

namespace share {

inline constexpr std::size_t kMaxPendingScoreIds = 32;
inline constexpr std::string_view kScoreUrlPrefix = "varnok://score/";

// Exactly 32 bytes, each "0"-"9" or "a"-"f".
bool is_link_id(std::string_view text);

// The id at the front of the queue, removed from it; none when it is empty.
std::optional<std::string> take_pending_score_id();

// Replaces the stored repaint request (an empty function clears it). It is
// called with the queue locked, so it must only post a wake-up, never block or
// call back into this module. Callable from any thread.
void store_repaint_context(std::function<void()> request_repaint);

}  // namespace share
