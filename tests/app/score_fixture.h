// A scored chart and an editor on it, shared by the score editing tests.
#pragma once

#include <algorithm>
#include <string>

#include "editor_harness.h"

namespace app_test {

using app::NotationRef;

inline notation::MidiNote note_at(std::uint8_t pitch, std::uint32_t start,
                                  notation::NoteDuration d = notation::NoteDuration::Quarter,
                                  std::uint8_t voice = 0, std::uint64_t staff = 0) {
  notation::MidiNote n;
  n.pitch = pitch;
  n.start = start;
  n.duration = d;
  n.voice = voice;
  n.staff = staff;
  return n;
}

// Four bars of 4/4 with the staff view shown. Bar 1: C4 and E4 as a quarter
// chord at beat 1, G4 at beat 3, a quarter rest at beat 2. Bar 2 holds a
// review note.
inline model::Chart scored_chart(bool visible = true) {
  model::Chart c = chart_of(4);
  c.notation.visible = visible;
  auto& m = c.bars[1].notation;
  m.notes = {note_at(60, 0), note_at(64, 0), note_at(67, 960)};
  m.rests = {{0, 0, 480, notation::NoteDuration::Quarter}};
  c.bars[2].notation.review = {"Check the rhythm"};
  return *model::Chart::normalize(std::move(c));
}

inline notation::ScoreSource pdf_source(notation::ImportState state = notation::ImportState::Review) {
  notation::ScoreSource source;
  source.import_state = state;
  source.extension = "pdf";
  source.data = "JVBERi0=";  // "%PDF-"
  return source;
}

inline Session scored_session(model::Chart chart = scored_chart()) {
  Session s;
  s.chart = std::move(chart);
  s.active_file = Path("/profile/Vazarediri/a.json");
  return s;
}

// How many of the requests are Writes.
inline std::size_t writes_in(const std::vector<std::string>& requests) {
  return std::ranges::count_if(requests, [](const std::string& r) { return r.starts_with("Write"); });
}

}  // namespace app_test
