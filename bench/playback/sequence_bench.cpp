// Building the sequence of the largest chart the limits allow (512 bars of 16
// chords, 65,536 notes on eight staves, repeated sections with two endings)
// beside copying its notes and stable-sorting them by start. Every resume
// rebuilds the sequence to compare it, so it must stay well inside a frame.
#include <algorithm>

#include "model/chart.h"
#include "playback/sequence/sequence.h"
#include "support/compare.h"

namespace {

using notation::NoteDuration;

model::Chart largest_chart() {
  const std::size_t bars = bench::smoke() ? 16 : model::kMaxBars;
  model::Chart c;
  c.notation.staves.assign(notation::kMaxStaves, notation::Staff{notation::Clef::Treble});
  static const char* roots[] = {"A", "B", "C", "D", "E", "F", "G"};
  static const char* qualities[] = {"major", "minor7", "7", "maj7", "halfDim7", "dim7", "sus4", "6"};
  static const char* dynamics[] = {"p", "mf", "f", ""};
  static const char* articulations[] = {"", "staccato", "accent", "", "marcato", "tenuto"};
  for (std::size_t b = 0; b < bars; ++b) {
    model::Bar bar;
    notation::MeasureNotation& m = bar.notation;
    // Each block of 16 bars repeats its first eight, with a second ending.
    m.repeatStart = b % 16 == 0;
    m.repeatEnd = b % 16 == 7;
    if (b % 16 == 7) m.ending = 1;
    if (b % 16 == 8) m.ending = 2;
    for (std::uint64_t staff = 0; staff < notation::kMaxStaves; ++staff) {
      for (std::uint8_t voice = 0; voice < 2; ++voice) {
        for (std::uint32_t i = 0; i < 8; ++i) {
          notation::MidiNote n;
          n.staff = staff;
          n.voice = voice;
          n.pitch = static_cast<std::uint8_t>(36 + voice * 24 + (b * 7 + i * 5 + staff * 3) % 24);
          n.start = i * 240;
          n.duration = NoteDuration::Eighth;
          n.velocity = static_cast<std::uint8_t>(60 + (i * 9 + staff) % 60);
          if (i == 0) n.dynamic = dynamics[(b + staff) % 4];
          n.articulation = articulations[(i + b) % 6];
          n.slur = (i + staff) % 3 == 0;
          n.tie = i == 7 && b % 4 == 1;  // ties into the next bar's first eighth...
          if (i == 0 && b % 4 == 2) n.pitch = 0;  // ...which sometimes has another pitch
          m.notes.push_back(n);
        }
      }
    }
    std::reverse(m.notes.begin(), m.notes.end());  // stored order is free
    for (std::size_t k = 0; k < model::kMaxChordsPerBar; ++k) {
      model::Chord ch = model::Chord::make(roots[(b + k) % 7], qualities[(b * 3 + k) % 8], 1);
      if (k % 3 == 0) ch.tensions = {"9", "13"};
      if (k % 5 == 0) ch.bass = "Bb";
      if (k % 2 == 1) ch.start = static_cast<std::uint32_t>(k * 120);
      bar.varovi.push_back(ch);
    }
    c.bars.push_back(std::move(bar));
  }
  auto normalized = model::Chart::normalize(std::move(c));
  if (!normalized) {
    std::fprintf(stderr, "the benchmark chart is invalid: %s\n", normalized.error().c_str());
    std::abort();
  }
  return std::move(*normalized);
}

const model::Chart& chart() {
  static const model::Chart c = largest_chart();
  return c;
}

void from_chart_ours(benchmark::State& state) {
  const model::Chart& c = chart();
  std::size_t events = 0;
  for (auto _ : state) {
    auto s = playback::sequence::Sequence::from_chart(c, std::nullopt);
    events = s.events.size();
    benchmark::DoNotOptimize(s);
  }
  state.counters["events"] = static_cast<double>(events);
}

void from_chart_copy_and_sort(benchmark::State& state) {
  const model::Chart& c = chart();
  for (auto _ : state) {
    std::vector<notation::MidiNote> notes;
    for (const model::Bar& bar : c.bars) notes.insert(notes.end(), bar.notation.notes.begin(), bar.notation.notes.end());
    std::stable_sort(notes.begin(), notes.end(),
                     [](const notation::MidiNote& a, const notation::MidiNote& b) { return a.start < b.start; });
    benchmark::DoNotOptimize(notes);
  }
}

const bool registered = [] {
  bench::add("from_chart/ours", from_chart_ours);
  bench::add("from_chart/copy_and_stable_sort", from_chart_copy_and_sort);
  return true;
}();

}  // namespace

int main(int argc, char** argv) { return bench::run_and_compare(argc, argv); }
