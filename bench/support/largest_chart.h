// The largest chart the limits allow: 512 bars of 16 chords and 128 events a
// bar on eight staves, 65,536 events in all: 49,152 notes and 16,384 rests
// (8 bars in smoke runs), normalised.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "model/chart.h"
#include "support/compare.h"

namespace bench {

// "512 bars, 49152 notes, 16384 rests", counted.
inline std::string describe_events(const model::Chart& chart) {
  std::size_t notes = 0, rests = 0;
  for (const model::Bar& bar : chart.bars) {
    notes += bar.notation.notes.size();
    rests += bar.notation.rests.size();
  }
  return std::to_string(chart.bars.size()) + " bars, " + std::to_string(notes) + " notes, " + std::to_string(rests) +
         " rests";
}

// Builds the chart from index arithmetic alone, with no random input, so repeated runs measure the
// same content.
inline model::Chart largest_chart() {
  const std::size_t bars = bench::smoke() ? 8 : model::kMaxBars;
  model::Chart c;
  c.title = "Largest chart — \"stress\" test";
  c.zoom = 87.3f;
  c.notation.visible = true;
  c.notation.staves.assign(notation::kMaxStaves, notation::Staff{notation::Clef::Treble});
  c.notation.staves[1].clef = notation::Clef::Bass;
  c.notation.key.fifths = -3;
  static const char* roots[] = {"A", "B", "C", "D", "E", "F", "G"};
  static const char* qualities[] = {"major", "minor7", "7", "maj7", "halfDim7", "dim7", "sus4", "6"};
  for (std::size_t b = 0; b < bars; ++b) {
    model::Bar bar;
    // Sections are eight bars long: bar index 0 opens "Section 1", index 7 closes it with a double
    // barline, and index 8 opens "Section 2".
    if (b % 8 == 0) bar.section = "Section " + std::to_string(b / 8 + 1);
    bar.barline = b % 8 == 7 ? model::Barline::Double : model::Barline::Single;
    notation::MeasureNotation& m = bar.notation;
    for (std::uint64_t staff = 0; staff < notation::kMaxStaves; ++staff) {
      for (std::uint32_t i = 0; i < 8; ++i) {
        notation::MidiNote n;
        n.staff = staff;
        // Pitches stay within 48 to 83 and shift by one with each bar, step and staff, so
        // neighbouring bars and staves differ.
        n.pitch = static_cast<std::uint8_t>(48 + (b + i + staff) % 36);
        n.start = i * 240;
        n.duration = notation::NoteDuration::Eighth;
        n.velocity = 80;
        if (i % 4 == 0) {
          n.pitch = static_cast<std::uint8_t>(12 * (n.pitch / 12));  // a C, spelled as one
          // For example, pitch 53 has just become 48, which gives a spelling of 7 * (4 - 1) = 21.
          n.spelling = static_cast<std::int16_t>(7 * (n.pitch / 12 - 1));
        }
        if (staff == 0 && i == 0) n.lyric = "la";
        m.notes.push_back(n);
        // Voice 1 alternates eighth notes and eighth rests.
        if (i % 2 == 0) {
          // The copy shares staff, pitch, start and any lyric with the first voice. Each staff
          // thus gets 8 + 4 notes and 4 rests, 16 events a bar.
          notation::MidiNote v = n;
          v.voice = 1;
          v.spelling.reset();
          m.notes.push_back(v);
        } else {
          m.rests.push_back({1, staff, i * 240, notation::NoteDuration::Eighth});
        }
      }
    }
    for (std::size_t k = 0; k < model::kMaxChordsPerBar; ++k) {
      model::Chord ch = model::Chord::make(roots[(b + k) % 7], qualities[(b * 3 + k) % 8], 1);
      if (k % 3 == 0) ch.tensions = {"9", "13"};
      if (k % 5 == 0) ch.bass = "Bb";
      // The first chord keeps the start that make gave it; the others follow 120 apart, so with 16
      // chords the last starts at 1800, inside the 8 * 240 = 1920 the notes span.
      if (k > 0) ch.start = static_cast<std::uint32_t>(k * 120);
      bar.varovi.push_back(ch);
    }
    c.bars.push_back(std::move(bar));
  }
  // A chart that normalize rejects ends the process, so no benchmark measures an invalid one.
  auto normalized = model::Chart::normalize(std::move(c));
  if (!normalized) {
    std::fprintf(stderr, "the benchmark chart is invalid: %s\n", normalized.error().c_str());
    std::abort();
  }
  // Without the move, the chart inside the result would be copied.
  return std::move(*normalized);
}

}  // namespace bench
