// Sequence::from_chart: lays the bars out in play order (or a range once),
// then adds each bar's chord tones and staff notes on one tick line.
//
//   measures .......... each chart bar's length and beat, signatures in chart order
//   bar order ......... play_order, or the range
//   chord tones ....... onsets between anchors, one voicing per chord
//   staff notes ....... dynamics, articulations, slurs and ties, across bars and passes
//   finishing ......... ends cut at the length, stable sort by start
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string_view>
#include <tuple>

#include "playback/sequence/sequence.h"
#include "playback/sequence/voicing.h"

namespace playback::sequence {

namespace {

using notation::MidiNote;
using notation::TimeSignature;

constexpr std::uint32_t kMaxTick = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint32_t kQuarter = notation::TICKS_PER_QUARTER;
constexpr std::uint8_t kBassVelocity = 72;
constexpr std::uint8_t kChordToneVelocity = 58;
constexpr std::uint32_t kSlurOverlap = 12;

std::uint32_t add(std::uint32_t a, std::uint32_t b) { return notation::end_tick(a, b); }

// --- Measures ---------------------------------------------------------------------

struct Measure {
  std::uint32_t length = 0;
  std::uint32_t beat = kQuarter;
};

// beats x 480, halves away from zero, saturating at both ends.
std::uint32_t ticks_for_beats(double beats) {
  const double ticks = std::round(beats * kQuarter);
  if (!(ticks > 0)) return 0;
  if (ticks >= static_cast<double>(kMaxTick)) return kMaxTick;
  return static_cast<std::uint32_t>(ticks);
}

Measure measure_of(const std::optional<TimeSignature>& meter, double beats_per_bar) {
  // A denominator of 0 only comes with a signature the model would refuse:
  // it lasts nothing and beats in quarters, as if there were none.
  if (!meter) return {ticks_for_beats(beats_per_bar), kQuarter};
  if (meter->denominator == 0) return {0, kQuarter};
  std::uint32_t beat = 1920u / meter->denominator;
  const bool compound = meter->numerator > 5 && meter->numerator % 3 == 0 && meter->denominator == 8;
  if (compound) beat *= 3;
  return {meter->bar_ticks(), beat};
}

// The signature in force is the last change at or before a bar in chart
// order, whatever order the bars are played in.
std::vector<Measure> measures(const model::Chart& chart) {
  std::vector<Measure> out;
  out.reserve(chart.bars.size());
  std::optional<TimeSignature> meter = TimeSignature::parse(chart.meter);
  for (const model::Bar& bar : chart.bars) {
    if (const auto& change = bar.notation.signatures.meter) meter = change;
    out.push_back(measure_of(meter, chart.beatsPerBar));
  }
  return out;
}

// --- Bar order --------------------------------------------------------------------

std::vector<std::uint64_t> bar_order(const model::Chart& chart, const std::optional<BarRange>& range) {
  if (!range) return play_order(chart.bars);
  const auto [lo, hi] = std::minmax(range->first, range->second);
  const std::uint64_t past_hi = hi == std::numeric_limits<std::uint64_t>::max() ? hi : hi + 1;
  const std::uint64_t end = std::min<std::uint64_t>(chart.bars.size(), past_hi);
  std::vector<std::uint64_t> order;
  for (std::uint64_t i = lo; i < end; ++i) order.push_back(i);
  return order;
}

// --- Building -----------------------------------------------------------------------

std::optional<std::uint8_t> dynamic_velocity(std::string_view dynamic) {
  static constexpr std::pair<std::string_view, std::uint8_t> kDynamics[] = {
      {"pp", 40}, {"p", 56}, {"mp", 73}, {"mf", 89}, {"f", 105}, {"ff", 119}};
  for (const auto& [name, velocity] : kDynamics) {
    if (name == dynamic) return velocity;
  }
  return std::nullopt;
}

std::uint8_t midi_velocity(int velocity) { return static_cast<std::uint8_t>(std::clamp(velocity, 1, 127)); }

class Builder {
 public:
  explicit Builder(Sequence& out) : out_(out) {}

  void add_bar(const model::Bar& bar, std::uint64_t index, const Measure& m) {
    out_.bars.push_back({index, t_, m.length, m.beat});
    add_chord_tones(bar, m.length);
    add_staff_notes(bar);
    t_ = add(t_, m.length);
  }

  std::uint32_t tick() const { return t_; }

 private:
  // Chord i sounds from its onset to the next chord's (the bar's end for the
  // last); Bar::chord_start spreads unanchored chords between their anchors.
  void add_chord_tones(const model::Bar& bar, std::uint32_t length) {
    const std::size_t n = bar.varovi.size();
    onsets_.resize(n + 1);
    for (std::size_t i = 0; i <= n; ++i) onsets_[i] = bar.chord_start(i, length);
    for (std::size_t i = 0; i < n; ++i) {
      const Voicing v = voice_chord(bar.varovi[i]);
      const std::uint32_t start = add(t_, onsets_[i]);
      const std::uint32_t end = add(t_, onsets_[i + 1]);
      for (std::size_t p = 0; p < v.count; ++p) {
        out_.events.push_back({std::nullopt, start, end, v.pitches[p], p == 0 ? kBassVelocity : kChordToneVelocity});
      }
    }
  }

  void add_staff_notes(const model::Bar& bar) {
    notes_.clear();
    for (const MidiNote& note : bar.notation.notes) notes_.push_back(&note);
    std::stable_sort(notes_.begin(), notes_.end(), [](const MidiNote* a, const MidiNote* b) {
      return std::tie(a->start, a->staff, a->voice, a->pitch) < std::tie(b->start, b->staff, b->voice, b->pitch);
    });
    for (const MidiNote* note : notes_) add_note(*note);
  }

  void add_note(const MidiNote& note) {
    int velocity = staff_velocity(note);
    const std::uint32_t length = note.duration.ticks();
    const std::uint32_t onset = add(t_, note.start);
    std::uint32_t end = add(t_, notation::end_tick(note.start, length));
    if (!note.tie) {
      const std::string_view articulation = note.articulation;
      if (articulation == "accent") {
        velocity += 17;
      } else if (articulation == "marcato") {
        velocity += 23;
        end = add(onset, 3 * length / 4);
      } else if (articulation == "staccato") {
        end = add(onset, length / 2);
      } else if (note.slur) {
        end = add(end, kSlurOverlap);
      }
    }
    if (extend_tie(note, onset, end)) return;
    out_.events.push_back({note.staff, onset, end, note.pitch, midi_velocity(velocity)});
    if (note.tie) ties_[key(note)] = out_.events.size() - 1;
  }

  // A dynamic mark sets its staff's velocity from this note on, across bars
  // and passes; until one is seen a note keeps its own.
  int staff_velocity(const MidiNote& note) {
    auto it = std::find_if(dynamics_.begin(), dynamics_.end(), [&](const auto& d) { return d.first == note.staff; });
    if (const auto v = dynamic_velocity(note.dynamic)) {
      if (it == dynamics_.end()) it = dynamics_.insert(dynamics_.end(), {note.staff, *v});
      it->second = *v;
    }
    return it == dynamics_.end() ? note.velocity : it->second;
  }

  // A note that continues an open tie lengthens that event instead of
  // making its own; the chain keeps its first note's onset and velocity.
  bool extend_tie(const MidiNote& note, std::uint32_t onset, std::uint32_t end) {
    const auto it = ties_.find(key(note));
    if (it == ties_.end()) return false;
    const std::size_t index = it->second;
    ties_.erase(it);
    NoteEvent& event = out_.events[index];
    if (event.end != onset) return false;
    event.end = end;
    if (note.tie) ties_[key(note)] = index;
    return true;
  }

  using TieKey = std::tuple<std::uint64_t, std::uint8_t, std::uint8_t>;
  static TieKey key(const MidiNote& note) { return {note.staff, note.voice, note.pitch}; }

  Sequence& out_;
  std::uint32_t t_ = 0;
  std::vector<std::uint32_t> onsets_;
  std::vector<const MidiNote*> notes_;
  std::vector<std::pair<std::uint64_t, std::uint8_t>> dynamics_;  // few staves: a flat list
  std::map<TieKey, std::size_t> ties_;
};

// Ends are cut at the length. An event that would then end before it starts
// is left out: only records the model refuses (anchors out of order, a note
// past the last bar) make one, and it could never sound.
void finish(Sequence& s) {
  for (NoteEvent& e : s.events) e.end = std::min(e.end, s.length);
  std::erase_if(s.events, [](const NoteEvent& e) { return e.end < e.start; });
  std::stable_sort(s.events.begin(), s.events.end(),
                   [](const NoteEvent& a, const NoteEvent& b) { return a.start < b.start; });
}

std::size_t event_estimate(const model::Chart& chart, const std::vector<std::uint64_t>& order) {
  std::size_t n = 0;
  for (std::uint64_t i : order) n += chart.bars[i].notation.notes.size() + 5 * chart.bars[i].varovi.size();
  return n;
}

}  // namespace

Sequence Sequence::from_chart(const model::Chart& chart, std::optional<BarRange> range) {
  const std::vector<std::uint64_t> order = bar_order(chart, range);
  const std::vector<Measure> in_force = measures(chart);
  Sequence s;
  s.bars.reserve(order.size());
  s.events.reserve(event_estimate(chart, order));
  Builder builder(s);
  for (std::uint64_t i : order) builder.add_bar(chart.bars[i], i, in_force[i]);
  s.length = builder.tick();
  finish(s);
  return s;
}

}  // namespace playback::sequence
