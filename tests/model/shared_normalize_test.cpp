// Normalisation of charts that share bars with charts that normalised: the
// bars it skips, the bars it must check again, and random edit sequences
// compared step by step with charts that share nothing.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <utility>

#include "model/chart.h"
#include "support/chart_generator.h"

namespace {

using model::Bar;
using model::Chart;
using notation::MidiNote;
using notation::NoteDuration;

std::string compact(const Chart& c) {
  std::string out;
  c.to_compact_json(out);
  return out;
}

// A copy that shares nothing: every bar in a block of its own that no
// normalisation has seen, so normalising it runs every step on every bar.
Chart deep_copy(const Chart& c) {
  Chart d = c;
  d.bars = c.bars.to_vector();
  return d;
}

// A normalised copy that shares nothing: it holds every bar alone, with what
// normalisation found of it, so that writes reach the bars in place.
Chart own_copy(const Chart& c) { return *Chart::normalize(deep_copy(c)); }

template <class R>
std::string outcome(const R& r) {
  if (!r) return r.error();
  if constexpr (std::is_integral_v<typename R::value_type>) {
    return "ok " + std::to_string(*r);
  } else {
    return "ok";
  }
}

std::size_t shared_bars(const Chart& a, const Chart& b) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < std::min(a.bars.size(), b.bars.size()); ++i) n += a.bars.shares_bar(i, b.bars, i);
  return n;
}

MidiNote quarter(std::uint32_t start, std::uint8_t pitch, std::uint64_t staff = 0) {
  MidiNote n;
  n.start = start;
  n.pitch = pitch;
  n.staff = staff;
  return n;
}

// Eight bars of 4/4 with a 3/4 change at bar 3 and a 4/4 change at bar 6,
// notes on two staves, and two chords per bar.
Chart meter_chart() {
  Chart c = test_support::plain_chart(8, 2);
  for (std::size_t b = 0; b < c.bars.size(); ++b) {
    Bar& bar = c.bars[b];
    bar.varovi = {model::Chord::make("C", "major", 2), model::Chord::make("G", "7", 2)};
    for (std::uint32_t i = 0; i < 3; ++i) bar.notation.notes.push_back(quarter(i * 480, 60 + i, i % 2));
  }
  c.bars[3].notation.signatures.meter = notation::TimeSignature{3, 4};
  c.bars[6].notation.signatures.meter = notation::TimeSignature{4, 4};
  return *Chart::normalize(std::move(c));
}

TEST(SharedNormalize, SkipsTheBarsItAlreadyFoundComplete) {
  const Chart base = meter_chart();

  auto again = Chart::normalize(base);
  ASSERT_TRUE(again);
  EXPECT_EQ(shared_bars(*again, base), 8u) << "no bar rewritten";

  // One written bar is checked and completed again; the others stay shared.
  Chart edited = base;
  edited.bars[5].varovi.push_back(model::Chord::make("D", "minor7", 9));
  auto normalized = Chart::normalize(edited);
  ASSERT_TRUE(normalized);
  EXPECT_EQ(shared_bars(*normalized, base), 7u);
  EXPECT_EQ(normalized->bars[5].varovi[2].beats, 1.0) << "3 beats shared by three chords";

  // A meter change reaches the bars up to the next change and no further.
  Chart meter = base;
  ASSERT_TRUE(meter.set_meter_at(1, 5, 4));
  for (std::size_t b = 0; b < 8; ++b) {
    EXPECT_EQ(meter.bars.shares_bar(b, base.bars, b), b == 0 || b >= 3) << "bar " << b;
  }
  EXPECT_EQ(meter.bars[2].varovi[0].beats, 2.5);
}

TEST(SharedNormalize, ChecksAgainWhatAWriteOrTheChartChanged) {
  const Chart base = meter_chart();
  struct Case {
    const char* what;
    std::function<void(Chart&)> change;
    std::string result;
  };
  const Case cases[] = {
      {"a note written through operator[]",
       [](Chart& c) { c.bars[4].notation.notes[0].start = 5; },
       "Measure 5: Note onset must be a multiple of 10 ticks."},
      {"a chord written through an iterator",
       [](Chart& c) { (c.bars.begin() + 2)->varovi[1].root = "H"; },
       "Note must be A, B, C, D, E, F or G."},
      {"a section written through back",
       [](Chart& c) { c.bars.back().section = "two\nlines"; },
       "Section name must be one line without control characters."},
      {"a range-for over the bars",
       [](Chart& c) { for (Bar& b : c.bars) b.notation.ending = 17; },
       "Measure 1: The ending number must be between 1 and 16."},
      {"a staff dropped from the chart alone",
       [](Chart& c) { c.notation.staves.pop_back(); },
       "Measure 1: The note refers to a missing staff."},
      {"a meter change that no longer fits the notes",
       [](Chart& c) { c.bars[1].notation.signatures.meter = notation::TimeSignature{1, 4}; },
       "Measure 2: The note extends beyond the measure."},
      {"the chart's bar length, for bars without a change",
       [](Chart& c) { c.meter = "custom"; c.beatsPerBar = 1.0; },
       "Measure 1: The note extends beyond the measure."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // On bars shared with `base`, and on bars the chart holds alone.
    for (const bool alone : {false, true}) {
      Chart c = alone ? own_copy(base) : base;
      k.change(c);
      Chart full = deep_copy(c);
      EXPECT_EQ(outcome(Chart::normalize(std::move(c))), k.result);
      EXPECT_EQ(outcome(Chart::normalize(std::move(full))), k.result);
    }
  }

  // A new bar length over shared bars recomputes their chords exactly as a
  // full normalisation does.
  Chart longer = base;
  longer.meter = "custom";
  longer.beatsPerBar = 6.5;
  auto ours = Chart::normalize(longer);
  auto full = Chart::normalize(deep_copy(longer));
  ASSERT_TRUE(ours && full);
  EXPECT_EQ(compact(*ours), compact(*full));
  EXPECT_EQ(ours->bars[0].varovi[0].beats, 3.25);
}

// --- Random edit sequences -----------------------------------------------------------

// One edit with its parameters drawn once, so that it can be applied alike
// to a chart that shares bars and to one that shares nothing.
struct Edit {
  std::string what;
  std::function<std::string(Chart&)> apply;
};

class EditSource {
 public:
  explicit EditSource(std::uint64_t seed) : rng_(seed) {}

  std::uint64_t below(std::uint64_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::uint64_t>(0, n - 1)(rng_); }
  bool chance(unsigned one_in) { return below(one_in) == 0; }

  // An edit of the kinds the editor applies, with indices mostly in range.
  Edit next(const Chart& c) {
    const std::size_t bars = c.bars.size();
    const std::size_t bar = chance(12) ? bars : below(bars);
    const std::size_t staves = c.notation.staves.size();
    switch (below(14)) {
      case 0: {
        MidiNote n = random_note(c, bar, staves);
        return {"insert_note", [=](Chart& x) { return outcome(x.insert_note(bar, n)); }};
      }
      case 1: {
        const MidiNote n = random_note(c, bar, staves);
        const notation::Rest r{n.voice, n.staff, n.start, n.duration};
        return {"insert_rest", [=](Chart& x) { return outcome(x.insert_rest(bar, r)); }};
      }
      case 2: {
        const std::size_t index = below(note_count(c, bar) + 1);
        return {"remove_note", [=](Chart& x) { return outcome(x.remove_note(bar, index)); }};
      }
      case 3: {
        const std::size_t index = below(note_count(c, bar) + 1);
        const auto pitch = static_cast<std::uint8_t>(below(130));
        const std::optional<std::int16_t> spelling =
            chance(2) ? std::nullopt : std::optional(static_cast<std::int16_t>(pitch * 7 / 12 - 7));
        return {"move_note", [=](Chart& x) { return outcome(x.move_note(bar, index, pitch, spelling)); }};
      }
      case 4: {
        const auto fifths = static_cast<std::int8_t>(static_cast<int>(below(17)) - 8);
        return {"set_key_at", [=](Chart& x) { return outcome(x.set_key_at(bar, fifths)); }};
      }
      case 5:
        return {"clear_key_at", [=](Chart& x) { return outcome(x.clear_key_at(bar)); }};
      case 6: {
        static constexpr std::uint8_t kMeters[][2] = {{3, 4}, {6, 8}, {2, 2}, {5, 4}, {7, 8}, {1, 4}, {5, 3}, {4, 4}};
        const auto m = kMeters[below(std::size(kMeters))];
        return {"set_meter_at", [=](Chart& x) { return outcome(x.set_meter_at(bar, m[0], m[1])); }};
      }
      case 7:
        return {"clear_meter_at", [=](Chart& x) { return outcome(x.clear_meter_at(bar)); }};
      case 8: {
        const std::uint64_t staff = below(staves + 1);
        const notation::Clef clef(static_cast<notation::Clef::Value>(below(3)));
        if (chance(2)) return {"clear_clef_at", [=](Chart& x) { return outcome(x.clear_clef_at(bar, staff)); }};
        return {"set_clef_at", [=](Chart& x) { return outcome(x.set_clef_at(bar, staff, clef)); }};
      }
      case 9:
        return {"remove_measure", [=](Chart& x) { return outcome(x.remove_measure(bar)); }};
      case 10: {
        const std::uint64_t staff = below(staves + 1);
        return {"remove_staff", [=](Chart& x) { return outcome(x.remove_staff(staff)); }};
      }
      case 11: {
        const auto semitones = static_cast<std::int8_t>(static_cast<int>(below(9)) - 4);
        return {"transposed", [=](Chart& x) {
                  auto t = x.transposed(semitones);
                  if (!t) return t.error();
                  x = std::move(*t);
                  return std::string("ok");
                }};
      }
      case 12:
        return direct_write(c, bar);
      default:
        return bar_list_write(c, bar);
    }
  }

 private:
  static std::size_t note_count(const Chart& c, std::size_t bar) {
    return bar < c.bars.size() ? c.bars[bar].notation.notes.size() : 0;
  }

  MidiNote random_note(const Chart& c, std::size_t bar, std::size_t staves) {
    static constexpr NoteDuration::Value kValues[] = {NoteDuration::Quarter, NoteDuration::Eighth, NoteDuration::Half,
                                                      NoteDuration::TripletEighth, NoteDuration::DottedQuarter};
    const std::uint32_t ticks = c.measure_ticks_at(bar);
    MidiNote n;
    n.staff = below(staves + (chance(10) ? 1 : 0));
    n.voice = static_cast<std::uint8_t>(below(chance(10) ? 5 : 4));
    n.duration = kValues[below(std::size(kValues))];
    n.start = static_cast<std::uint32_t>(below(ticks / 10 + 1)) * 10 + (chance(15) ? 5 : 0);
    n.pitch = static_cast<std::uint8_t>(36 + below(60));
    if (chance(4)) n.lyric = chance(2) ? "la" : "a lyric longer than inline";
    if (chance(5)) n.tie = true;
    return n;
  }

  // The editor's own writes through the bars: chords, sections, onsets.
  Edit direct_write(const Chart& c, std::size_t bar) {
    if (bar >= c.bars.size()) return {"nothing", [](Chart&) { return std::string("ok"); }};
    switch (below(5)) {
      case 0: {
        static const char* kRoots[] = {"C", "D", "F#", "H", "Bb"};
        const std::string root = kRoots[below(std::size(kRoots))];
        return {"chord root", [=](Chart& x) {
                  x.bars[bar].varovi[0].root = root;
                  return std::string("ok");
                }};
      }
      case 1: {
        const std::string section = chance(5) ? "two\tlines" : "  Verse " + std::to_string(below(9)) + " ";
        return {"section", [=](Chart& x) {
                  x.bars[bar].section = section;
                  return std::string("ok");
                }};
      }
      case 2:
        return {"add chord", [=](Chart& x) {
                  x.bars[bar].varovi.push_back(model::Chord::make("A", "minor7", 1));
                  x.bars[bar].varovi.back().tensions = {"b5", "9"};
                  return std::string("ok");
                }};
      case 3: {
        const std::uint32_t tick = static_cast<std::uint32_t>(below(c.measure_ticks_at(bar) + 1));
        return {"set_chord_start", [=](Chart& x) {
                  const std::uint32_t ticks = x.measure_ticks_at(bar);
                  return outcome(x.bars[bar].set_chord_start(x.bars[bar].varovi.size() - 1, tick, ticks));
                }};
      }
      default:
        return {"repeat marks", [=](Chart& x) {
                  for (Bar& b : x.bars) b.notation.repeatEnd = !b.notation.repeatEnd;
                  return std::string("ok");
                }};
    }
  }

  // Bars added, removed and moved as whole values.
  Edit bar_list_write(const Chart& c, std::size_t bar) {
    const std::size_t from = below(c.bars.size());
    switch (below(3)) {
      case 0:
        return {"push_back", [=](Chart& x) {
                  x.bars.push_back(x.bars[from]);
                  return std::string("ok");
                }};
      case 1:
        return {"insert", [=](Chart& x) {
                  x.bars.insert(x.bars.begin() + static_cast<std::ptrdiff_t>(std::min(bar, x.bars.size())),
                                std::as_const(x.bars)[from]);
                  return std::string("ok");
                }};
      default:
        return {"erase", [=](Chart& x) {
                  if (x.bars.size() > 1) x.bars.erase(x.bars.begin() + static_cast<std::ptrdiff_t>(from));
                  return std::string("ok");
                }};
    }
  }

  std::mt19937_64 rng_;
};

TEST(SharedNormalize, RandomEditsMatchFullNormalisation) {
  constexpr std::uint64_t kSequences = 60;
  constexpr int kSteps = 32;
  for (std::uint64_t seed = 0; seed < kSequences; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    EditSource source(seed);
    // `ours` goes the editor's way: each edit on a copy that shares every
    // bar with the document and the history, now and then on a chart that
    // holds its bars alone. `full` starts each step from a chart that shares
    // nothing and that no normalisation has seen.
    Chart ours = test_support::random_chart(seed, {.max_bars = 10});
    Chart full = deep_copy(ours);
    std::vector<std::pair<Chart, std::string>> history;

    for (int step = 0; step < kSteps; ++step) {
      const Edit edit = source.next(ours);
      SCOPED_TRACE("step " + std::to_string(step) + ": " + edit.what);
      Chart next = source.chance(4) ? own_copy(ours) : ours;
      Chart next_full = deep_copy(full);
      ASSERT_EQ(edit.apply(next), edit.apply(next_full));

      auto normalized = Chart::normalize(std::move(next));
      auto normalized_full = Chart::normalize(deep_copy(next_full));
      ASSERT_EQ(outcome(normalized), outcome(normalized_full));
      if (!normalized) continue;
      const std::string bytes = compact(*normalized);
      ASSERT_EQ(bytes, compact(*normalized_full));
      ASSERT_EQ(*normalized, *normalized_full);

      history.emplace_back(ours, compact(ours));
      ours = std::move(*normalized);
      full = std::move(*normalized_full);
      // Now and then an undo: an older state becomes the document again.
      if (source.chance(8)) {
        const auto& [older, older_bytes] = history[source.below(history.size())];
        ours = older;
        full = deep_copy(older);
      }
    }
    // Every state left behind is still exactly what it was.
    for (const auto& [state, bytes] : history) ASSERT_EQ(compact(state), bytes);
  }
}

}  // namespace
