// Where playback is, as the editor's pass publishes it for the views, and the
// views' reveal of the bar it enters.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "ui/context.h"

namespace chart_view {

// The editor pass rewrites it every frame; absent without a playback run.
inline constexpr std::string_view kPlayheadKey = "varnok-playhead";

struct Playhead {
  bool present = false;
  std::size_t bar = 0;
  float progress = 0;  // within the bar, 0 to 1
  friend bool operator==(const Playhead&, const Playhead&) = default;
};

struct PlayheadPosition {
  std::size_t bar = 0;
  float progress = 0;
  friend bool operator==(const PlayheadPosition&, const PlayheadPosition&) = default;
};

struct PlayheadReveal {
  std::optional<PlayheadPosition> playhead;
  bool changed = false;  // it entered another bar, appeared or went away
};

// Reads the playhead and compares its bar with the one the widget saw last,
// which it then replaces. With nothing seen before, changed is whether a
// playhead is present.
PlayheadReveal playhead_reveal(ui::Context& ctx, ui::Id widget);

}  // namespace chart_view
