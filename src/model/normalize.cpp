// Normalisation: every limit of a chart in a fixed order, then the derived
// values (chord lengths, tidied chords and labels, the format level).
#include <algorithm>
#include <cmath>
#include <utility>

#include "json/message.h"
#include "model/chart.h"
#include "notation/text.h"

namespace model {

namespace {

using Check = std::expected<void, std::string>;

Check check_settings(const Chart& c) {
  if (c.version < 1 || c.version > kMaxVersion) return std::unexpected("Unsupported chart version.");
  if (notation::char_count(c.title) > kMaxTitleChars) return std::unexpected("Title must be at most 200 characters.");
  if (!std::isfinite(c.zoom) || c.zoom < 35.0f || c.zoom > 240.0f) {
    return std::unexpected(json::range_message("Zoom", 35, 240));
  }
  if (!std::isfinite(c.beatsPerBar) || c.beatsPerBar < 0.25 || c.beatsPerBar > 32.0) {
    return std::unexpected(json::range_message("Measure duration", 0.25, 32));
  }
  if (c.barsPerRow < 1 || c.barsPerRow > kMaxBarsPerRow) {
    return std::unexpected("Measures per row must be between 1 and " + std::to_string(kMaxBarsPerRow) + ".");
  }
  if (c.meter != "custom") {
    const auto sig = notation::TimeSignature::parse(c.meter);
    if (!sig) return std::unexpected("Invalid measure.");
    if (sig->quarter_notes() != c.beatsPerBar) {
      return std::unexpected("Time signature does not match its quarter-note duration.");
    }
  }
  if (c.bars.empty() || c.bars.size() > kMaxBars) {
    return std::unexpected("Chart must contain between 1 and " + std::to_string(kMaxBars) + " measures.");
  }
  if (auto s = c.notation.validate(); !s) return s;
  std::size_t events = 0;
  for (const Bar& bar : c.bars) events += bar.notation.event_count();
  if (events > kMaxEventsPerChart) {
    return std::unexpected("The score supports up to " + std::to_string(kMaxEventsPerChart) + " notes.");
  }
  return {};
}

Check tidy_section(std::string& section) {
  if (notation::has_control_or_separator(section)) {
    return std::unexpected("Section name must be one line without control characters.");
  }
  notation::trim_unicode_space(section);
  if (section.size() > kMaxSectionChars && notation::char_count(section) > kMaxSectionChars) {
    return std::unexpected("Section name must be at most " + std::to_string(kMaxSectionChars) + " characters.");
  }
  return {};
}

Check check_chords(Bar& bar, std::size_t number, std::uint32_t ticks, double beats) {
  const std::size_t n = bar.varovi.size();
  if (n < 1 || n > kMaxChordsPerBar) {
    return std::unexpected("Each measure must contain between 1 and " + std::to_string(kMaxChordsPerBar) +
                           " chords.");
  }
  if (bar.chord_start(0, ticks) != 0) {
    return std::unexpected("Measure " + std::to_string(number) + " must begin with a chord or N.C.");
  }
  std::uint32_t onsets[kMaxChordsPerBar + 1];
  bool any_explicit = false;
  for (std::size_t j = 0; j < n; ++j) {
    onsets[j] = bar.chord_start(j, ticks);
    any_explicit = any_explicit || bar.varovi[j].start.has_value();
  }
  onsets[n] = ticks;
  for (std::size_t j = 0; j < n; ++j) {
    const std::uint32_t s = onsets[j], e = onsets[j + 1];
    if (e <= s || e > ticks) {
      return std::unexpected("Measure " + std::to_string(number) +
                             ": chord attacks must be strictly ordered inside the measure.");
    }
    Chord& chord = bar.varovi[j];
    if (auto v = validate_chord(chord); !v) return v;
    chord.beats = any_explicit ? static_cast<double>(e - s) / 480.0 : beats / static_cast<double>(n);
  }
  return {};
}

// The bar length in force: ticks and beats under the latest time signature,
// or the chart's beats per bar.
struct BarLength {
  std::uint32_t ticks;
  double beats;

  void follow(const notation::SignatureChanges& changes) {
    if (!changes.meter) return;
    ticks = changes.meter->bar_ticks();
    beats = changes.meter->quarter_notes();
  }
};

// Steps 3 on of one bar, whose signature changes have passed.
Check normalize_bar(Bar& bar, std::size_t i, const BarLength& length, std::size_t staves) {
  if (auto m = bar.notation.validate(length.ticks, staves); !m) return std::unexpected(measure_error(i, m.error()));
  if (auto s = tidy_section(bar.section); !s) return s;
  return check_chords(bar, i + 1, length.ticks, length.beats);
}

// Whether an earlier normalisation found bar `i` valid and complete under the
// bar length it now has, and nothing has written to it since; then the steps
// would pass and change nothing. Sets `length` to the bar's own.
bool already_normal(const Chart& c, std::size_t i, BarLength& length, std::uint32_t& level) {
  const auto& checked = c.bars.checked(i);
  if (!checked) return false;
  BarLength here = length;
  here.follow(c.bars[i].notation.signatures);  // they passed when it was checked
  if (!checked->same_bar_length({here.ticks, here.beats, c.notation.staves.size()})) return false;
  length = here;
  level = std::max(level, checked->level);
  return true;
}

Check normalize_bars(Chart& c, std::uint32_t& level) {
  const std::size_t staves = c.notation.staves.size();
  BarLength length{ticks_for_beats(c.beatsPerBar), c.beatsPerBar};
  for (std::size_t i = 0; i < c.bars.size(); ++i) {
    if (already_normal(std::as_const(c), i, length, level)) continue;
    Bar& bar = c.bars[i];
    const notation::SignatureChanges& changes = bar.notation.signatures;
    if (auto s = changes.validate(staves); !s) return std::unexpected(measure_error(i, s.error()));
    length.follow(changes);
    if (auto b = normalize_bar(bar, i, length, staves); !b) return b;
    const std::uint32_t bar_level = format_level(bar);
    level = std::max(level, bar_level);
    c.bars.set_checked(i, {length.ticks, length.beats, staves, bar_level});
  }
  return {};
}

bool note_needs_level_10(const notation::MidiNote& n) {
  return n.tie || n.slur || !n.lyric.empty() || !n.dynamic.empty() || !n.articulation.empty() || n.voice != 0;
}

template <class Event>
bool off_plain_grid(const Event& e) {
  return e.start % 60 != 0 || e.duration.code() >= notation::NoteDuration::DottedWhole;
}

// The level that the chart's own settings and imported source need.
std::uint32_t settings_level(const Chart& c) {
  std::uint32_t level = 2;
  if (const auto& source = c.notation.source) {
    level = 7;
    if (source->import_state) level = 8;
    if (source->recognition_engine || source->geometry_result || source->book_sha256 || !source->book_pages.empty()) {
      level = 9;
    }
  }
  if (!c.notation.is_default()) level = std::max(level, 3u);
  return level;
}

}  // namespace

std::uint32_t ticks_for_beats(double beats) { return static_cast<std::uint32_t>(std::llround(beats * 480.0)); }

std::uint32_t format_level(const Bar& bar) {
  std::uint32_t level = 2;
  auto raise = [&](std::uint32_t l) { level = std::max(level, l); };
  for (const Chord& chord : bar.varovi) {
    if (chord.start) return 10;
  }
  const notation::MeasureNotation& m = bar.notation;
  if (m.empty()) return level;
  raise(3);
  if (!m.review.empty()) raise(7);
  if (!m.signatures.empty()) raise(6);
  for (const notation::MidiNote& n : m.notes) {
    if (note_needs_level_10(n)) return 10;
    if (off_plain_grid(n)) raise(5);
  }
  for (const notation::Rest& r : m.rests) {
    if (r.voice != 0) return 10;
    raise(off_plain_grid(r) ? 5 : 4);
  }
  return level;
}

std::uint32_t format_level(const Chart& c) {
  std::uint32_t level = settings_level(c);
  for (const Bar& bar : c.bars) level = std::max(level, format_level(bar));
  return level;
}

std::expected<Chart, std::string> Chart::normalize(Chart chart) {
  if (auto s = check_settings(chart); !s) return std::unexpected(std::move(s.error()));
  std::uint32_t level = settings_level(chart);
  if (auto b = normalize_bars(chart, level); !b) return std::unexpected(std::move(b.error()));
  chart.version = std::max(chart.version, level);
  return chart;
}

}  // namespace model
