// base sizes, sig ......... step 3-4 of the layout
// change widths, anchors .. steps 5-6
// need, u, n .............. steps 7-8
// staff room .............. step 9
#include "score_view/layout.h"

#include <algorithm>
#include <cmath>
#include <array>
#include <limits>
#include <tuple>

#include "notation/spelling.h"
#include "score_view/rests.h"

namespace score_view {

namespace {

constexpr float kClefWidth = 3.3f;
constexpr float kTimeWidth = 2.7f;

int clef_bottom_step(notation::Clef c) {
  switch (c.value) {
    case notation::Clef::Bass: return 18;
    case notation::Clef::Alto: return 24;
    case notation::Clef::Treble: break;
  }
  return 30;
}

float key_width(std::size_t entries) { return std::max(0.9f * static_cast<float>(entries) + 1.0f, 2.0f); }

// spell_pitch for each (pitch, key) at most once per layout: charts repeat
// a few pitches in a few keys many times.
class Spellings {
 public:
  std::int16_t operator()(std::uint8_t pitch, std::int8_t fifths) {
    const int key = std::clamp<int>(fifths, -7, 7) + 7;
    if (fifths != key - 7) return notation::spell_pitch(pitch, fifths);
    std::int16_t& slot = table_[static_cast<std::size_t>(key) * 128 + (pitch & 127)];
    if (slot == kUnknown) slot = notation::spell_pitch(pitch, fifths);
    return slot;
  }

 private:
  static constexpr std::int16_t kUnknown = std::numeric_limits<std::int16_t>::min();
  std::array<std::int16_t, 15 * 128> table_ = [] {
    std::array<std::int16_t, 15 * 128> t;
    t.fill(kUnknown);
    return t;
  }();
};

struct Event {
  std::uint64_t staff;
  std::uint8_t voice;
  std::uint32_t start;
  std::uint32_t end;
};

}  // namespace

std::uint32_t beat_ticks(const std::optional<notation::TimeSignature>& time) {
  if (!time || time->denominator == 0) return notation::TICKS_PER_QUARTER;
  std::uint32_t beat = 1920u / time->denominator;
  if (time->numerator > 3 && time->numerator % 3 == 0) beat *= 3;
  return beat;
}

std::vector<std::uint32_t> measure_anchors(const model::Chart& chart, std::size_t m,
                                           const std::optional<notation::TimeSignature>& time) {
  const model::Bar& bar = chart.bars[m];
  const std::uint32_t T = chart.measure_ticks_at(m);
  std::vector<std::uint32_t> out = {0, T};
  const auto& chords = bar.varovi;
  if (std::any_of(chords.begin(), chords.end(), [](const model::Chord& c) { return c.start.has_value(); })) {
    for (std::size_t i = 1; i < chords.size(); ++i) out.push_back(bar.chord_start(i, T));
  }
  const std::uint32_t beat = beat_ticks(time);
  // Notes in list order, then rests; the stable sort keeps that order within
  // a start of one staff and voice.
  const auto& notation = bar.notation;
  std::vector<Event> events;
  events.reserve(notation.event_count());
  for (const auto& n : notation.notes) events.push_back({n.staff, n.voice, n.start, n.end()});
  for (const auto& r : notation.rests) events.push_back({r.staff, r.voice, r.start, r.end()});
  std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
    return std::tie(a.staff, a.voice, a.start) < std::tie(b.staff, b.voice, b.start);
  });
  out.reserve(out.size() + 3 * events.size() + 2);
  auto add_rests = [&](std::uint32_t from, std::uint32_t to) {
    each_rest(from, to, beat, [&](std::uint32_t start, notation::NoteDuration) { out.push_back(start); });
  };
  std::uint32_t cursor = 0;
  for (std::size_t i = 0; i < events.size(); ++i) {
    const Event& e = events[i];
    const bool group_start = i == 0 || events[i - 1].staff != e.staff || events[i - 1].voice != e.voice;
    if (group_start) cursor = 0;
    const bool group_end = i + 1 == events.size() || events[i + 1].staff != e.staff || events[i + 1].voice != e.voice;
    // Of several events at one start only the last counts.
    if (!group_end && events[i + 1].start == e.start) continue;
    add_rests(cursor, e.start);
    out.push_back(e.start);
    out.push_back(e.end);
    cursor = e.end;
    if (group_end) add_rests(cursor, T);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

ScoreLayout score_layout(const model::Chart& chart, float available_width, bool zen) {
  ScoreLayout L;
  L.available_width = std::max(available_width, 1.0f);
  L.margin = zen ? 8.0f : 34.0f;
  const float usable = L.available_width - L.margin - 12.0f;
  const float s = std::clamp(chart.zoom / 100.0f, 0.6f, 2.4f);
  const std::size_t measures = chart.bars.size();
  const std::size_t staves = chart.notation.staves.size();
  const auto walk = signature_walk(chart);

  // Signature column and change widths, in staff spaces.
  float sig = 8.0f;
  L.change_widths.assign(measures, 0.0f);
  for (std::size_t m = 0; m < measures; ++m) {
    float widest_key = 0, key_part = 0;
    bool clef = false, time = false;
    for (std::size_t k = 0; k < staves; ++k) {
      const float w = key_width(key_signature_length(walk, m, k));
      widest_key = std::max(widest_key, w);
      if (m == 0) continue;
      const ChangeFlags f = signature_changes_at(walk, m, k, false);
      clef |= f.clef;
      time |= f.time;
      if (f.key) key_part = std::max(key_part, w);
    }
    sig = std::max(sig, widest_key + kClefWidth + kTimeWidth);
    if (m > 0) L.change_widths[m] = (time ? kTimeWidth : 0) + (clef ? kClefWidth : 0) + key_part;
  }

  // Anchors and the widest need.
  L.anchors.resize(measures);
  float widest_need = 0, widest_change = 0;
  for (std::size_t m = 0; m < measures; ++m) {
    L.anchors[m] = measure_anchors(chart, m, walk[m].time);
    const auto& bar = chart.bars[m].notation;
    const float r = static_cast<float>(bar.repeatStart) + static_cast<float>(bar.repeatEnd);
    const float need =
        std::max(14.0f, static_cast<float>(L.anchors[m].size() - 1) * 2.8f + 3.3f + 1.5f * r);
    widest_need = std::max(widest_need, need);
    widest_change = std::max(widest_change, L.change_widths[m]);
  }
  const float widest = (measures ? widest_need : 14.0f) + widest_change;

  // Unit and measures per system.
  const bool fixed = chart.fixedBarsPerRow;
  const std::size_t k = std::clamp<std::size_t>(chart.barsPerRow, 1, 16);
  L.u = std::min(10.0f * s, std::max(usable, 1.0f) / (sig + widest * (fixed ? static_cast<float>(k) : 1.0f)));
  L.system_start_width = sig * L.u;
  const float remaining = usable - L.system_start_width;
  if (fixed) {
    L.measures_per_system = k;
  } else {
    const float q = std::floor(remaining / (widest * L.u));
    L.measures_per_system = q >= 1 ? static_cast<std::size_t>(q) : 1;
  }
  L.measure_width = std::max(remaining, 1.0f) / static_cast<float>(L.measures_per_system);

  // Systems and their staff room.
  const float u = L.u;
  Spellings spell;
  float top = 0;
  for (std::size_t first = 0; first < measures; first += L.measures_per_system) {
    ScoreSystem sys;
    sys.first_measure = first;
    sys.measure_count = std::min(L.measures_per_system, measures - first);
    sys.above.assign(staves, 0.0f);
    sys.below.assign(staves, 0.0f);
    std::vector<float> lyric(staves, 0.0f);
    for (std::size_t m = first; m < first + sys.measure_count; ++m) {
      for (const auto& n : chart.bars[m].notation.notes) {
        if (n.staff >= staves) continue;
        const std::size_t st = n.staff;
        const int off = clef_bottom_step(walk[m].clefs[st]);
        const int step = n.spelling ? *n.spelling : spell(n.pitch, walk[m].keys[st]);
        const float pos = static_cast<float>(step - off);
        sys.above[st] = std::max(sys.above[st], 0.5f * u * pos - 4 * u);
        sys.below[st] = std::max(sys.below[st], -0.5f * u * pos);
        if (!n.lyric.empty() || !n.dynamic.empty()) {
          lyric[st] = std::max(lyric[st], u * (3.1f * static_cast<float>(n.voice) + 4.8f));
        }
      }
    }
    sys.staff_tops.assign(staves, 0.0f);
    if (staves > 0) {
      sys.staff_tops[0] = 8.8f * u + std::max(sys.above[0] - 0.5f * u, 0.0f);
      for (std::size_t i = 1; i < staves; ++i) {
        sys.staff_tops[i] = sys.staff_tops[i - 1] + 11.8f * u + lyric[i - 1] +
                            std::max(sys.below[i - 1] - 3 * u, 0.0f) + std::max(sys.above[i] - 3 * u, 0.0f);
      }
      const std::size_t last = staves - 1;
      sys.height = sys.staff_tops[last] + 4 * u + lyric[last] + std::max(8 * u, 3 * u + sys.below[last]);
    }
    sys.top = top;
    top += sys.height;
    L.systems.push_back(std::move(sys));
  }
  L.content_height = L.systems.empty() ? 0 : L.systems.back().top + L.systems.back().height;
  return L;
}

}  // namespace score_view
