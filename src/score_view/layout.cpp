// base sizes, sig ......... step 3-4 of the layout
// change widths ........... step 5
// measure scan ............ step 6 (anchors) and the notes' reach for step 9, in one read of the notes
// need, u, n .............. steps 7-8
// staff room .............. step 9
#include "score_view/layout.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <tuple>

#include "notation/spelling.h"
#include "score_view/rests.h"

namespace score_view {

namespace {

constexpr float kClefWidth = 3.3f;
constexpr float kTimeWidth = 2.7f;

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

// How far one measure's notes reach on one staff, in steps above the bottom
// line, and the highest voice that carries a lyric or dynamic.
struct Reach {
  int high = std::numeric_limits<int>::min();
  int low = std::numeric_limits<int>::max();
  int lyric_voice = -1;
};

// The clefs and keys a measure's notes are spelled with; none when only the
// anchors are wanted.
struct ReachInput {
  const MeasureSignatures& signatures;
  Spellings& spell;
  Reach* reach;  // one per staff
};

struct Event {
  std::uint32_t group;  // index into the measure's (staff, voice) groups, in order of first use
  std::uint32_t start;
  std::uint32_t end;
};

struct GroupKey {
  std::uint64_t staff;
  std::uint8_t voice;
  friend auto operator<=>(const GroupKey&, const GroupKey&) = default;
};

// Anchor ticks of one measure, with buffers kept from measure to measure.
// Events are put in (staff, voice) order by counting them per group, which
// keeps list order within a group as the stable sort of the steps does; a
// group whose starts are out of order is then sorted on its own. Ticks are
// gathered in a bit set over the measure's span, which sorts and removes
// duplicates in one scan.
class AnchorBuilder {
 public:
  std::vector<std::uint32_t> build(const model::Chart& chart, std::size_t m, std::uint32_t T,
                                   std::uint32_t beat, const ReachInput* reach);

 private:
  [[gnu::always_inline]] inline std::uint32_t group_of(std::uint64_t staff, std::uint8_t voice);
  void order_events();
  [[gnu::always_inline]] inline void add(std::uint32_t tick);
  void add_rests(std::uint32_t from, std::uint32_t to, std::uint32_t beat);
  std::vector<std::uint32_t> collect();

  static constexpr std::uint32_t kBitSetSpan = 1u << 17;
  static constexpr std::ptrdiff_t kInsertionSortLength = 64;

  // Groups of the usual staves and voices found at once by slot.
  static constexpr std::size_t kStaffSlots = 8, kVoiceSlots = 16;
  std::vector<GroupKey> keys_;
  std::array<std::uint32_t, kStaffSlots * kVoiceSlots> slots_{};  // group + 1, 0 for none yet
  std::vector<std::uint16_t> used_slots_;
  std::vector<Event> raw_, sorted_;
  std::vector<std::uint32_t> rank_, offsets_;
  bool use_bits_ = true;
  std::vector<std::uint64_t> bits_;
  std::vector<std::uint32_t> spill_;  // the ticks in order, or those of a measure too long for the bit set
};

inline std::uint32_t AnchorBuilder::group_of(std::uint64_t staff, std::uint8_t voice) {
  const bool small = staff < kStaffSlots && voice < kVoiceSlots;
  const std::size_t slot = small ? static_cast<std::size_t>(staff) * kVoiceSlots + voice : 0;
  if (small && slots_[slot] != 0) return slots_[slot] - 1;
  const GroupKey key{staff, voice};
  std::uint32_t g = 0;
  while (g < keys_.size() && keys_[g] != key) ++g;
  if (g == keys_.size()) keys_.push_back(key);
  if (small) {
    slots_[slot] = g + 1;
    used_slots_.push_back(static_cast<std::uint16_t>(slot));
  }
  return g;
}

void AnchorBuilder::order_events() {
  const std::size_t groups = keys_.size();
  // rank_[g]: the place of group g in (staff, voice) order.
  offsets_.resize(groups);
  for (std::uint32_t g = 0; g < groups; ++g) offsets_[g] = g;
  std::sort(offsets_.begin(), offsets_.end(), [&](std::uint32_t a, std::uint32_t b) { return keys_[a] < keys_[b]; });
  rank_.resize(groups);
  for (std::uint32_t r = 0; r < groups; ++r) rank_[offsets_[r]] = r;
  // Counting sort by rank, stable.
  offsets_.assign(groups + 1, 0);
  for (const Event& e : raw_) ++offsets_[rank_[e.group] + 1];
  for (std::size_t r = 1; r <= groups; ++r) offsets_[r] += offsets_[r - 1];
  sorted_.resize(raw_.size());
  for (const Event& e : raw_) sorted_[offsets_[rank_[e.group]]++] = {rank_[e.group], e.start, e.end};
  // Within a group, by start, stably: by insertion for the short groups of
  // one staff and voice (no buffer to allocate), else by merging.
  auto by_start = [](const Event& a, const Event& b) { return a.start < b.start; };
  for (auto first = sorted_.begin(); first != sorted_.end();) {
    const auto last = std::find_if(first, sorted_.end(), [&](const Event& e) { return e.group != first->group; });
    if (std::is_sorted(first, last, by_start)) {
      // nothing to do
    } else if (last - first <= kInsertionSortLength) {
      for (auto i = first + 1; i != last; ++i) {
        const Event e = *i;
        auto j = i;
        for (; j != first && e.start < (j - 1)->start; --j) *j = *(j - 1);
        *j = e;
      }
    } else {
      std::stable_sort(first, last, by_start);
    }
    first = last;
  }
}

inline void AnchorBuilder::add(std::uint32_t tick) {
  if (use_bits_) {
    bits_[tick >> 6] |= std::uint64_t{1} << (tick & 63);
  } else {
    spill_.push_back(tick);
  }
}

void AnchorBuilder::add_rests(std::uint32_t from, std::uint32_t to, std::uint32_t beat) {
  each_rest(from, to, beat, [&](std::uint32_t start, notation::NoteDuration) { add(start); });
}

std::vector<std::uint32_t> AnchorBuilder::collect() {
  std::vector<std::uint32_t> out;
  if (!use_bits_) {
    std::sort(spill_.begin(), spill_.end());
    spill_.erase(std::unique(spill_.begin(), spill_.end()), spill_.end());
    out.assign(spill_.begin(), spill_.end());
    return out;
  }
  spill_.clear();
  for (std::size_t i = 0; i < bits_.size(); ++i) {
    for (std::uint64_t w = bits_[i]; w != 0; w &= w - 1) {
      spill_.push_back(static_cast<std::uint32_t>(i * 64 + static_cast<std::size_t>(std::countr_zero(w))));
    }
  }
  out.assign(spill_.begin(), spill_.end());
  return out;
}

std::vector<std::uint32_t> AnchorBuilder::build(const model::Chart& chart, std::size_t m, std::uint32_t T,
                                                std::uint32_t beat, const ReachInput* reach) {
  const model::Bar& bar = chart.bars[m];
  const notation::MeasureNotation& notation = bar.notation;
  keys_.clear();
  for (const std::uint16_t slot : used_slots_) slots_[slot] = 0;
  used_slots_.clear();
  raw_.clear();
  std::uint32_t span = T;
  for (const notation::MidiNote& n : notation.notes) {
    const std::uint32_t end = n.end();
    raw_.push_back({group_of(n.staff, n.voice), n.start, end});
    span = std::max(span, end);
  }
  // A second short loop over notes the first one brought into the cache.
  for (const notation::MidiNote& n : notation.notes) {
    if (!reach) break;
    const std::size_t st = static_cast<std::size_t>(n.staff);
    if (st >= reach->signatures.clefs.size()) continue;
    const int step = n.spelling ? *n.spelling : reach->spell(n.pitch, reach->signatures.keys[st]);
    const int pos = step - clef_bottom_step(reach->signatures.clefs[st]);
    Reach& r = reach->reach[st];
    r.high = std::max(r.high, pos);
    r.low = std::min(r.low, pos);
    if (!n.lyric.empty() || !n.dynamic.empty()) r.lyric_voice = std::max<int>(r.lyric_voice, n.voice);
  }
  for (const notation::Rest& r : notation.rests) {
    const std::uint32_t end = r.end();
    raw_.push_back({group_of(r.staff, r.voice), r.start, end});
    span = std::max(span, end);
  }

  const auto& chords = bar.varovi;
  const bool explicit_starts =
      std::any_of(chords.begin(), chords.end(), [](const model::Chord& c) { return c.start.has_value(); });
  std::array<std::uint32_t, model::kMaxChordsPerBar> chord_starts{};
  const std::size_t chord_count = explicit_starts ? std::min(chords.size(), chord_starts.size()) : 0;
  for (std::size_t i = 1; i < chord_count; ++i) {
    chord_starts[i] = bar.chord_start(i, T);
    span = std::max(span, chord_starts[i]);
  }
  for (std::size_t i = chord_starts.size(); explicit_starts && i < chords.size(); ++i) {
    span = std::max(span, bar.chord_start(i, T));
  }

  use_bits_ = span < kBitSetSpan;
  if (use_bits_) {
    bits_.assign(span / 64 + 1, 0);
  } else {
    spill_.clear();
  }
  add(0);
  add(T);
  for (std::size_t i = 1; i < chord_count; ++i) add(chord_starts[i]);
  for (std::size_t i = chord_starts.size(); explicit_starts && i < chords.size(); ++i) add(bar.chord_start(i, T));

  order_events();
  std::uint32_t cursor = 0;
  for (std::size_t i = 0; i < sorted_.size(); ++i) {
    const Event& e = sorted_[i];
    if (i == 0 || sorted_[i - 1].group != e.group) cursor = 0;
    const bool group_end = i + 1 == sorted_.size() || sorted_[i + 1].group != e.group;
    // Of several events at one start only the last counts.
    if (!group_end && sorted_[i + 1].start == e.start) continue;
    add_rests(cursor, e.start, beat);
    add(e.start);
    add(e.end);
    cursor = e.end;
    if (group_end) add_rests(cursor, T, beat);
  }
  return collect();
}

// The measure's length from the time in force, as Chart::measure_ticks_at
// gives it, without its walk back to the last meter change.
class MeasureTicks {
 public:
  explicit MeasureTicks(const model::Chart& chart) : chart_(chart) {}
  std::uint32_t operator()(std::size_t m, const std::optional<notation::TimeSignature>& time) {
    if (time) return time->bar_ticks();
    if (!without_meter_) without_meter_ = chart_.measure_ticks_at(m);
    return *without_meter_;
  }

 private:
  const model::Chart& chart_;
  std::optional<std::uint32_t> without_meter_;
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
  AnchorBuilder builder;
  return builder.build(chart, m, chart.measure_ticks_at(m), beat_ticks(time), nullptr);
}

ScoreLayout score_layout(const model::Chart& chart, float available_width, bool zen) {
  ScoreLayout L;
  L.available_width = std::max(available_width, 1.0f);
  L.margin = zen ? 8.0f : 34.0f;
  const float usable = L.available_width - L.margin - 12.0f;
  const float s = std::clamp(chart.zoom / 100.0f, 0.6f, 2.4f);
  const std::size_t measures = chart.bars.size();
  const std::size_t staves = chart.notation.staves.size();
  auto walk = signature_walk(chart);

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

  // Anchors, the widest need and how far each measure's notes reach.
  L.anchors.resize(measures);
  std::vector<Reach> reach(measures * staves);
  AnchorBuilder builder;
  Spellings spell;
  MeasureTicks ticks(chart);
  float widest_need = 0, widest_change = 0;
  for (std::size_t m = 0; m < measures; ++m) {
    const ReachInput input{walk[m], spell, reach.data() + m * staves};
    L.anchors[m] = builder.build(chart, m, ticks(m, walk[m].time), beat_ticks(walk[m].time), &input);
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

  // Systems and their staff room: the system's highest and lowest note per
  // staff give the same maxima as every note would.
  const float u = L.u;
  float top = 0;
  std::vector<Reach> system_reach(staves);
  std::vector<float> lyric(staves);
  for (std::size_t first = 0; first < measures; first += L.measures_per_system) {
    ScoreSystem sys;
    sys.first_measure = first;
    sys.measure_count = std::min(L.measures_per_system, measures - first);
    std::fill(system_reach.begin(), system_reach.end(), Reach{});
    for (std::size_t m = first; m < first + sys.measure_count; ++m) {
      for (std::size_t st = 0; st < staves; ++st) {
        const Reach& r = reach[m * staves + st];
        Reach& all = system_reach[st];
        all.high = std::max(all.high, r.high);
        all.low = std::min(all.low, r.low);
        all.lyric_voice = std::max(all.lyric_voice, r.lyric_voice);
      }
    }
    sys.above.assign(staves, 0.0f);
    sys.below.assign(staves, 0.0f);
    std::fill(lyric.begin(), lyric.end(), 0.0f);
    for (std::size_t st = 0; st < staves; ++st) {
      const Reach& r = system_reach[st];
      if (r.high >= r.low) {
        sys.above[st] = std::max(0.0f, 0.5f * u * static_cast<float>(r.high) - 4 * u);
        sys.below[st] = std::max(0.0f, -0.5f * u * static_cast<float>(r.low));
      }
      if (r.lyric_voice >= 0) lyric[st] = u * (3.1f * static_cast<float>(r.lyric_voice) + 4.8f);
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
  L.signatures = std::move(walk);
  return L;
}

namespace {

struct KeptLayout {
  model::Chart chart;
  float available_width = 0;
  bool zen = false;
  std::shared_ptr<const ScoreLayout> layout;
};

}  // namespace

std::shared_ptr<const ScoreLayout> frame_layout(ui::Memory& memory, const model::Chart& chart,
                                                float available_width, bool zen) {
  const ui::Id id = ui::Id::key(kScoreLayoutKey);
  if (const KeptLayout* kept = memory.get<KeptLayout>(id)) {
    if (kept->available_width == available_width && kept->zen == zen && kept->chart == chart) return kept->layout;
  }
  auto layout = std::make_shared<const ScoreLayout>(score_layout(chart, available_width, zen));
  memory.put(id, KeptLayout{chart, available_width, zen, layout});
  return layout;
}

std::shared_ptr<const ScoreLayout> kept_layout(const ui::Memory& memory) {
  const KeptLayout* kept = memory.get<KeptLayout>(ui::Id::key(kScoreLayoutKey));
  return kept ? kept->layout : nullptr;
}

int clef_bottom_step(notation::Clef c) {
  switch (c.value) {
    case notation::Clef::Bass: return 18;
    case notation::Clef::Alto: return 24;
    case notation::Clef::Treble: break;
  }
  return 30;
}

float key_width(std::size_t entries) { return std::max(0.9f * static_cast<float>(entries) + 1.0f, 2.0f); }

}  // namespace score_view
