// What is in force at a bar, and the edits that set or clear a change there.
//
//   queries ... measure_ticks_at, time_signature_at, beats_at, key_at, signatures_at
//   edits ..... set_meter_at, clear_meter_at, set_key_at, clear_key_at, set_clef_at, clear_clef_at
#include "model/chart.h"

namespace model {

namespace {

using Edit = std::expected<void, std::string>;
using notation::SignatureChanges;
using notation::TimeSignature;

constexpr std::string_view kInvalidMeasure = "Invalid measure.";
constexpr std::string_view kMeasureNotFound = "Measure not found.";
constexpr std::string_view kStaffNotFound = "Staff not found.";

Edit fail(std::string_view message) { return std::unexpected(std::string(message)); }

// The bars a query walks: 0 to `bar`, or all of them past the last.
std::size_t bars_through(const Chart& c, std::size_t bar) { return bar < c.bars.size() ? bar + 1 : c.bars.size(); }

// The latest meter change at or before the bar, else the chart's meter text.
std::optional<TimeSignature> meter_in_force(const Chart& c, std::size_t bar) {
  for (std::size_t i = bars_through(c, bar); i-- > 0;) {
    if (const auto& meter = c.bars[i].notation.signatures.meter) return *meter;
  }
  return TimeSignature::parse(c.meter);
}

// Changes a copy, normalises it, and only then replaces the chart.
template <class Change>
Edit edit_copy(Chart& chart, Change change) {
  Chart copy = chart;
  change(copy);
  auto normalized = Chart::normalize(std::move(copy));
  if (!normalized) return std::unexpected(std::move(normalized.error()));
  chart = std::move(*normalized);
  return {};
}

SignatureChanges& changes(Chart& c, std::size_t bar) { return c.bars[bar].notation.signatures; }

}  // namespace

// --- Queries -------------------------------------------------------------------------

std::uint32_t Chart::measure_ticks_at(std::size_t bar) const {
  if (const auto meter = meter_in_force(*this, bar)) return meter->bar_ticks();
  return ticks_for_beats(beatsPerBar);
}

std::optional<TimeSignature> Chart::time_signature_at(std::size_t bar) const { return meter_in_force(*this, bar); }

double Chart::beats_at(std::size_t bar) const {
  if (const auto meter = meter_in_force(*this, bar)) return meter->quarter_notes();
  return beatsPerBar;
}

std::int8_t Chart::key_at(std::size_t bar, std::uint64_t staff) const {
  std::int8_t fifths = notation.key.fifths;
  for (std::size_t i = 0, n = bars_through(*this, bar); i < n; ++i) {
    const SignatureChanges& c = bars[i].notation.signatures;
    if (c.key) fifths = c.key->fifths;
    if (auto it = c.staffKeys.find(staff); it != c.staffKeys.end()) fifths = it->second.fifths;
  }
  return fifths;
}

SignatureChanges Chart::signatures_at(std::size_t bar) const {
  SignatureChanges state;
  state.meter = meter_in_force(*this, bar);
  state.key = notation::KeySignature{key_at(bar, 0)};
  const std::size_t walked = bars_through(*this, bar);
  for (std::size_t s = 0; s < notation.staves.size(); ++s) {
    notation::Clef clef = notation.staves[s].clef;
    for (std::size_t i = walked; i-- > 0;) {
      const auto& clefs = bars[i].notation.signatures.clefs;
      if (auto it = clefs.find(s); it != clefs.end()) {
        clef = it->second;
        break;
      }
    }
    state.clefs[s] = clef;
    if (s > 0) state.staffKeys[s] = notation::KeySignature{key_at(bar, s)};
  }
  return state;
}

// --- Edits ---------------------------------------------------------------------------

// At bar 0 the chart-level value is written and bar 0's own change of the same
// kind removed, so that the chart states it once.

Edit Chart::set_meter_at(std::size_t bar, std::uint8_t numerator, std::uint8_t denominator) {
  const TimeSignature meter{numerator, denominator};
  if (!meter.valid()) return fail(kInvalidMeasure);
  if (bar >= bars.size()) return fail(kMeasureNotFound);
  return edit_copy(*this, [&](Chart& c) {
    if (bar > 0) {
      changes(c, bar).meter = meter;
      return;
    }
    c.meter = std::to_string(numerator) + "/" + std::to_string(denominator);
    c.beatsPerBar = meter.quarter_notes();
    changes(c, 0).meter.reset();
  });
}

Edit Chart::clear_meter_at(std::size_t bar) {
  if (bar >= bars.size()) return fail(kMeasureNotFound);
  return edit_copy(*this, [&](Chart& c) { changes(c, bar).meter.reset(); });
}

Edit Chart::set_key_at(std::size_t bar, std::int8_t fifths) {
  const notation::KeySignature key{fifths};
  if (auto k = key.validate(); !k) return k;
  if (bar >= bars.size()) return fail(kMeasureNotFound);
  return edit_copy(*this, [&](Chart& c) {
    SignatureChanges& at = changes(c, bar);
    at.staffKeys.clear();
    if (bar > 0) {
      at.key = key;
      return;
    }
    c.notation.key = key;
    at.key.reset();
  });
}

Edit Chart::clear_key_at(std::size_t bar) {
  if (bar >= bars.size()) return fail(kMeasureNotFound);
  return edit_copy(*this, [&](Chart& c) {
    changes(c, bar).key.reset();
    changes(c, bar).staffKeys.clear();
  });
}

Edit Chart::set_clef_at(std::size_t bar, std::uint64_t staff, notation::Clef clef) {
  if (staff >= notation.staves.size()) return fail(kStaffNotFound);
  if (bar >= bars.size()) return fail(kMeasureNotFound);
  return edit_copy(*this, [&](Chart& c) {
    if (bar > 0) {
      changes(c, bar).clefs[staff] = clef;
      return;
    }
    c.notation.staves[staff].clef = clef;
    changes(c, 0).clefs.erase(staff);
  });
}

Edit Chart::clear_clef_at(std::size_t bar, std::uint64_t staff) {
  if (staff >= notation.staves.size()) return fail(kStaffNotFound);
  if (bar >= bars.size()) return fail(kMeasureNotFound);
  return edit_copy(*this, [&](Chart& c) { changes(c, bar).clefs.erase(staff); });
}

}  // namespace model
