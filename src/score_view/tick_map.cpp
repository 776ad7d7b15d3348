/*
 * Converts between ticks and x positions inside a measure frame, and finds the note end, chord or
 * item near the pointer. The anchors, ticks in ascending order, cut the usable width into equal
 * parts, so x is linear in ticks only between two neighbours. tick_to_x is the base: x_to_tick
 * takes its end points from it and undoes the mapping, and the end search measures distances with
 * it. No state is kept.
 */
#include "score_view/tick_map.h"

#include <algorithm>
#include <cmath>

#include "ui/context.h"

namespace score_view {

namespace {

// Where a tick lies across the usable width, 0 at the first anchor and 1 at
// the last; past the last anchor it continues along the last interval.
double fraction(const MeasureFrame& f, std::uint32_t t) {
  const std::size_t n = f.anchors.size();
  // Without an interval to work with, ticks spread evenly over the measure.
  if (n < 2) return static_cast<double>(t) / std::max<std::uint32_t>(f.ticks, 1);
  const auto it = std::upper_bound(f.anchors.begin(), f.anchors.end(), t);
  std::size_t i = static_cast<std::size_t>(it - f.anchors.begin());
  // Index of the interval holding t, clamped so that i + 1 stays valid. With anchors 0, 480 and
  // 1920, tick 1200 is halfway through interval 1, so the result is (1 + 0.5) / 2 = 0.75.
  i = std::clamp<std::size_t>(i == 0 ? 0 : i - 1, 0, n - 2);
  const double lo = f.anchors[i], hi = f.anchors[i + 1];
  const double within = (static_cast<double>(t) - lo) / std::max(hi - lo, 1.0);
  return (static_cast<double>(i) + within) / static_cast<double>(n - 1);
}

// Takes off a margin of 1.65u at each side.
float usable_width(const MeasureFrame& f) { return std::max(f.right - f.left - 3.3f * f.u, 1.0f); }

bool qualifies(const MeasureFrame& f, float p, std::uint32_t end) {
  // An end on the measure's own end does not count, nor one 0.9u or more away.
  return end < f.ticks && std::fabs(tick_to_x(f, end) - p) < 0.9f * f.u;
}

}  // namespace

float tick_to_x(const MeasureFrame& f, std::uint32_t tick) {
  return f.left + 1.65f * f.u + static_cast<float>(fraction(f, tick) * usable_width(f));
}

ui::Vec2 rest_position(const MeasureFrame& f, std::uint32_t tick, notation::NoteDuration value) {
  using D = notation::NoteDuration;
  float y = (f.top + f.bottom) / 2;
  switch (value.base().value) {
    case D::Whole: y = f.top + 1.25f * f.u; break;
    case D::Half: y = f.top + 1.75f * f.u; break;
    default: break;
  }
  return {tick_to_x(f, tick), y};
}

std::uint32_t x_to_tick(const MeasureFrame& f, notation::NoteDuration value, float x) {
  const double x0 = tick_to_x(f, 0), x1 = tick_to_x(f, f.ticks);
  const double span = x1 - x0;
  double r = span != 0 ? (x - x0) / span : 0.0;
  // The negated test also catches NaN, which r < 0 would let through.
  if (!(r >= 0)) r = 0;  // NaN too
  r = std::min(r, 1.0);
  const std::size_t n = f.anchors.size();
  double t;
  if (n < 2) {
    t = r * f.ticks;
  } else {
    const double q = r * static_cast<double>(n - 1);
    // r = 1 gives q = n - 1, so the cap keeps anchors[i + 1] in range.
    const std::size_t i = std::min(static_cast<std::size_t>(q), n - 2);
    t = f.anchors[i] + (q - static_cast<double>(i)) * (static_cast<double>(f.anchors[i + 1]) - f.anchors[i]);
  }
  const std::uint32_t d = value.ticks();
  // Snaps to multiples of the value's length, then holds the start early enough for the value to
  // fit. With length 480 in 1920 ticks, t = 1700 snaps to 1920 and returns 1440. A value longer
  // than the measure returns 0.
  const double snapped = std::round(t / d) * d;
  const std::uint32_t latest = f.ticks > d ? f.ticks - d : 0;
  return snapped >= latest ? latest : static_cast<std::uint32_t>(snapped);
}

std::optional<std::uint32_t> nearer_end_tick(const MeasureFrame& f, float p, std::optional<std::uint32_t> best,
                                             std::uint32_t candidate) {
  if (!qualifies(f, p, candidate)) return best;
  // On a tie the earlier candidate stays.
  if (!best || std::fabs(tick_to_x(f, candidate) - p) < std::fabs(tick_to_x(f, *best) - p)) return candidate;
  return best;
}

std::optional<std::uint32_t> end_tick_near_x(const MeasureFrame& f, ui::Vec2 pointer,
                                             std::span<const notation::MidiNote> notes,
                                             std::span<const notation::Rest> rests, std::size_t staff,
                                             std::uint8_t voice) {
  std::optional<std::uint32_t> best;
  for (const auto& n : notes) {
    // Only ends in the same staff and voice compete.
    if (n.staff == staff && n.voice == voice) best = nearer_end_tick(f, pointer.x, best, n.end());
  }
  for (const auto& r : rests) {
    if (r.staff == staff && r.voice == voice) best = nearer_end_tick(f, pointer.x, best, r.end());
  }
  return best;
}

const ChordGroup* nearest_chord(std::span<const ChordGroup> groups, float x) {
  const ChordGroup* best = nullptr;
  float best_d = 0;
  for (const auto& g : groups) {
    const float d = std::fabs(g.x - x);
    // Null for no groups; the first of equally near groups wins.
    if (!best || d < best_d) {
      best = &g;
      best_d = d;
    }
  }
  return best;
}

bool item_hit(std::span<const ui::Rect> rects, ui::Vec2 p) {
  if (std::isnan(p.x) || std::isnan(p.y)) return false;
  return std::any_of(rects.begin(), rects.end(), [&](const ui::Rect& r) {
    // Points on an edge count as hits.
    return r.min.x <= p.x && p.x <= r.max.x && r.min.y <= p.y && p.y <= r.max.y;
  });
}

bool primary_clicked(const ui::Context& ctx) { return ctx.input().button(ui::PointerButton::Primary).click; }

bool primary_down(const ui::Context& ctx) { return ctx.input().button(ui::PointerButton::Primary).down; }

}  // namespace score_view
