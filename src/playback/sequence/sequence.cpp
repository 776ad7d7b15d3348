// Sequence::from_chart: lays the bars out in play order (or a range once),
// then adds each bar's chord tones and staff notes on one tick line.
//
//   measures .......... each chart bar's length and beat, signatures in chart order
//   bar order ......... play_order, or the range
//   bar plans ......... a bar's chord tones (onsets between anchors, voicings) and
//                       its notes in order with articulations applied, made once
//   Builder ........... bars laid out in order; dynamics and ties across bars and passes
//   finishing ......... ends cut at the length; the sort only refused records need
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

// What a bar sounds like depends on that bar alone, apart from the running
// dynamics and ties, so each chart bar is prepared once however often the
// repeats play it.
struct BarPlan {
  struct Tone {
    std::uint32_t start = 0;  // from the bar's start
    std::uint32_t end = 0;
    std::uint8_t pitch = 0;
    std::uint8_t velocity = 0;
  };
  // A staff note with its articulation and slur applied.
  struct Note {
    std::uint64_t staff = 0;
    std::uint32_t start = 0;  // from the bar's start
    std::uint32_t end = 0;
    std::uint32_t position = 0;  // in the bar's stored list
    std::uint8_t voice = 0;
    std::uint8_t pitch = 0;
    std::uint8_t velocity = 0;  // the note's own
    std::uint8_t dynamic = 0;   // the velocity its dynamic mark sets; 0 for none
    std::uint8_t louder = 0;    // an accent's or marcato's addition
    bool tie = false;
  };
  std::vector<Tone> tones;  // chord by chord, pitches ascending
  std::vector<Note> notes;  // by (start, staff, voice, pitch), stable
  bool tones_in_order = true;  // false only for anchors the model refuses
  bool ready = false;
};

// Chord i sounds from its onset to the next chord's (the bar's end for the
// last); Bar::chord_start spreads unanchored chords between their anchors.
void plan_chord_tones(const model::Bar& bar, std::uint32_t length, BarPlan& plan) {
  const std::size_t n = bar.varovi.size();
  std::uint32_t start = bar.chord_start(0, length);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t end = bar.chord_start(i + 1, length);
    const Voicing v = voice_chord(bar.varovi[i]);
    for (std::size_t p = 0; p < v.count; ++p) {
      plan.tones.push_back({start, end, v.pitches[p], p == 0 ? kBassVelocity : kChordToneVelocity});
    }
    start = end;
  }
  plan.tones_in_order = std::is_sorted(plan.tones.begin(), plan.tones.end(),
                                       [](const BarPlan::Tone& a, const BarPlan::Tone& b) { return a.start < b.start; });
}

// The articulation and slur of a tied note are ignored: the chain's last
// note shapes its end.
BarPlan::Note plan_note(const MidiNote& n, std::size_t position) {
  const std::uint32_t length = n.duration.ticks();
  BarPlan::Note p;
  p.staff = n.staff;
  p.start = n.start;
  p.end = notation::end_tick(n.start, length);
  p.position = static_cast<std::uint32_t>(position);
  p.voice = n.voice;
  p.pitch = n.pitch;
  p.velocity = n.velocity;
  p.dynamic = dynamic_velocity(n.dynamic).value_or(0);
  p.tie = n.tie;
  if (n.tie) return p;
  const std::string_view articulation = n.articulation;
  if (articulation == "accent") {
    p.louder = 17;
  } else if (articulation == "marcato") {
    p.louder = 23;
    p.end = notation::end_tick(n.start, 3 * length / 4);
  } else if (articulation == "staccato") {
    p.end = notation::end_tick(n.start, length / 2);
  } else if (n.slur) {
    p.end = notation::end_tick(p.end, kSlurOverlap);
  }
  return p;
}

// The stored position breaks ties, which gives the order of a stable sort.
void plan_notes(const model::Bar& bar, BarPlan& plan) {
  const auto& notes = bar.notation.notes;
  plan.notes.reserve(notes.size());
  for (std::size_t i = 0; i < notes.size(); ++i) plan.notes.push_back(plan_note(notes[i], i));
  std::sort(plan.notes.begin(), plan.notes.end(), [](const BarPlan::Note& a, const BarPlan::Note& b) {
    return std::tie(a.start, a.staff, a.voice, a.pitch, a.position) <
           std::tie(b.start, b.staff, b.voice, b.pitch, b.position);
  });
}

class Builder {
 public:
  Builder(const model::Chart& chart, Sequence& out) : chart_(chart), out_(out), plans_(chart.bars.size()) {}

  // Prepares every bar of the order and makes room for all its events.
  void prepare(const std::vector<std::uint64_t>& order, const std::vector<Measure>& measures) {
    std::size_t events = 0;
    for (std::uint64_t i : order) {
      BarPlan& plan = plans_[i];
      if (!plan.ready) {
        plan_chord_tones(chart_.bars[i], measures[i].length, plan);
        plan_notes(chart_.bars[i], plan);
        plan.ready = true;
      }
      events += plan.tones.size() + plan.notes.size();
    }
    out_.events.reserve(events);
    out_.bars.reserve(order.size());
  }

  // The bar's chord tones and staff notes are each in start order; emitted
  // merged (chord tones first at equal starts), the events come out as a
  // stable sort by start would leave them. Only records the model refuses
  // put them out of order, and finishing sorts those.
  void add_bar(std::uint64_t index, const Measure& m) {
    const BarPlan& plan = plans_[index];
    forget_stale_ties();
    out_.bars.push_back({index, t_, m.length, m.beat});
    const auto& tones = plan.tones;
    const auto& notes = plan.notes;
    std::size_t a = 0, b = 0;
    while (a < tones.size() || b < notes.size()) {
      const bool tone_next = b == notes.size() ||
                             (a < tones.size() && (!plan.tones_in_order || add(t_, tones[a].start) <= add(t_, notes[b].start)));
      if (tone_next) {
        add_tone(tones[a++]);
      } else {
        add_note(notes[b++]);
      }
    }
    t_ = add(t_, m.length);
  }

  std::uint32_t tick() const { return t_; }
  bool in_order() const { return in_order_; }

 private:
  void push(const NoteEvent& e) {
    if (!out_.events.empty() && e.start < out_.events.back().start) in_order_ = false;
    out_.events.push_back(e);
  }

  void add_tone(const BarPlan::Tone& tone) {
    push({std::nullopt, add(t_, tone.start), add(t_, tone.end), tone.pitch, tone.velocity});
  }

  void add_note(const BarPlan::Note& note) {
    const int velocity = staff_velocity(note) + note.louder;
    const std::uint32_t onset = add(t_, note.start);
    const std::uint32_t end = add(t_, note.end);
    if (extend_tie(note, onset, end)) return;
    push({note.staff, onset, end, note.pitch, midi_velocity(velocity)});
    if (note.tie) ties_[key(note)] = out_.events.size() - 1;
  }

  // A dynamic mark sets its staff's velocity from this note on, across bars
  // and passes; until one is seen a note keeps its own.
  int staff_velocity(const BarPlan::Note& note) {
    auto it = std::find_if(dynamics_.begin(), dynamics_.end(), [&](const auto& d) { return d.first == note.staff; });
    if (note.dynamic) {
      if (it == dynamics_.end()) it = dynamics_.insert(dynamics_.end(), {note.staff, note.dynamic});
      it->second = note.dynamic;
    }
    return it == dynamics_.end() ? note.velocity : it->second;
  }

  // A note that continues an open tie lengthens that event instead of
  // making its own; the chain keeps its first note's onset and velocity.
  bool extend_tie(const BarPlan::Note& note, std::uint32_t onset, std::uint32_t end) {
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

  // Every note from here on starts at the bar's tick or later, so a tie whose
  // event ends before it can never be continued: it would only be found,
  // dropped and missed. Forgetting it keeps the lookups short.
  void forget_stale_ties() {
    std::erase_if(ties_, [&](const auto& tie) { return out_.events[tie.second].end < t_; });
  }

  using TieKey = std::tuple<std::uint64_t, std::uint8_t, std::uint8_t>;
  static TieKey key(const BarPlan::Note& note) { return {note.staff, note.voice, note.pitch}; }

  const model::Chart& chart_;
  Sequence& out_;
  std::vector<BarPlan> plans_;
  std::uint32_t t_ = 0;
  bool in_order_ = true;
  std::vector<std::pair<std::uint64_t, std::uint8_t>> dynamics_;  // few staves: a flat list
  std::map<TieKey, std::size_t> ties_;  // open ties: the event a tie may extend
};

// Ends are cut at the length. An event that would then end before it starts
// is left out: only records the model refuses (anchors out of order, a note
// past the last bar) make one, and it could never sound. Those records are
// also the only ones whose events may need sorting: emitted bar by bar in a
// stable order, a stable sort keeps equal starts as they were made.
void finish(Sequence& s, bool in_order) {
  bool backwards = false;
  for (NoteEvent& e : s.events) {
    e.end = std::min(e.end, s.length);
    backwards |= e.end < e.start;
  }
  if (backwards) std::erase_if(s.events, [](const NoteEvent& e) { return e.end < e.start; });
  if (!in_order) {
    std::stable_sort(s.events.begin(), s.events.end(),
                     [](const NoteEvent& a, const NoteEvent& b) { return a.start < b.start; });
  }
}

}  // namespace

Sequence Sequence::from_chart(const model::Chart& chart, std::optional<BarRange> range) {
  const std::vector<std::uint64_t> order = bar_order(chart, range);
  const std::vector<Measure> in_force = measures(chart);
  Sequence s;
  Builder builder(chart, s);
  builder.prepare(order, in_force);
  for (std::uint64_t i : order) builder.add_bar(i, in_force[i]);
  s.length = builder.tick();
  finish(s, builder.in_order());
  return s;
}

}  // namespace playback::sequence
