// The chord-chart document: Chart with its bars (bar.h, bar_list.h), with
// normalisation (normalize.cpp), the chart JSON reader (chart_read.cpp) and
// writers (chart_write.cpp), and the chart text format (chart_text.h).
//
// All records are plain values: copies are independent and equality compares
// every field, floats by value. A copy shares what it does not change: the
// bars (bar_list.h) and the imported source's data, which is immutable.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <vector>

#include "json/record.h"
#include "json/value.h"
#include "json/write.h"
#include "model/bar.h"
#include "model/bar_list.h"
#include "notation/measure.h"
#include "notation/score_settings.h"

namespace model {

// --- Limits ------------------------------------------------------------------------

inline constexpr std::uint32_t kMaxVersion = 10;
inline constexpr std::size_t kMaxTitleChars = 200;
inline constexpr std::size_t kMaxSectionChars = 120;
inline constexpr std::size_t kMaxBars = 512;
inline constexpr std::size_t kMaxChordsPerBar = 16;
inline constexpr std::size_t kMaxTensions = 16;
inline constexpr std::size_t kMaxEventsPerChart = 65'536;
inline constexpr std::size_t kMaxBarsPerRow = 16;
inline constexpr std::size_t kMaxChartFileBytes = 100'663'296;  // 96 MiB

struct FollowingNote;

struct Chart {
  std::uint32_t version = 2;
  std::string title = "Chord chart";
  float zoom = 100.0f;
  double beatsPerBar = 4.0;
  std::string meter = "4/4";
  bool fixedBarsPerRow = true;
  std::uint8_t barsPerRow = 4;
  notation::ScoreSettings notation;
  BarList bars;

  // The built-in example chart that new documents start from; a new value on
  // every call.
  static Chart make_default();

  // Chart text to bars of `beats_per_bar` quarter notes each (chart_text.h);
  // the bars are not normalised. The first failure is the one message.
  static std::expected<std::vector<Bar>, std::string> parse_text(std::string_view text, double beats_per_bar);
  // Bars back to chart text: "| C G7 | F ||". Cannot fail. Takes a chart's
  // bars, a vector, a span or any other range of bars.
  template <std::ranges::input_range Bars>
    requires std::same_as<std::ranges::range_value_t<Bars>, Bar>
  static std::string to_text(const Bars& bars);

  // Checks every limit in order and completes the chart; the first failure
  // is the one message. Bars shared with a chart that normalised under the
  // same bar length are neither checked nor rewritten again.
  static std::expected<Chart, std::string> normalize(Chart chart);

  // Reads a chart file: size cap, parse, structural checks, records,
  // meter rule, trailing text, normalisation.
  static std::expected<Chart, std::string> from_json(std::string_view bytes);
  // The reduced reading for charts kept inside the session file: the same
  // structural checks, record readers and meter rule on an already parsed
  // value; no size cap, no normalisation. Its messages carry no prefix.
  static std::expected<Chart, std::string> from_session_value(const json::Value& value);

  // A normalised copy in compact form (the stored chart file).
  std::expected<std::string, std::string> to_json() const;
  // Appends the compact object to `out`.
  void to_compact_json(std::string& out) const;
  std::string to_pretty_json() const;
  json::Value to_json_value() const;

  template <class W>
  void write_json(W& w) const;
  // Opens the object and writes every member up to the opened "bars" array.
  template <class W>
  void write_head(W& w) const;

  // --- Signatures in force (measure_query.cpp) ---
  // A bar index at or past the last bar means the last bar.
  std::uint32_t measure_ticks_at(std::size_t bar) const;
  // None under a meter text that is no time signature ("custom").
  std::optional<notation::TimeSignature> time_signature_at(std::size_t bar) const;
  double beats_at(std::size_t bar) const;
  std::int8_t key_at(std::size_t bar, std::uint64_t staff) const;
  // The whole state in force: meter, key, every staff's clef and the keys of
  // staves 1 and up.
  notation::SignatureChanges signatures_at(std::size_t bar) const;

  // --- Signature edits (measure_query.cpp) ---
  // Each normalises the changed chart; on a message the chart stays as it was.
  std::expected<void, std::string> set_meter_at(std::size_t bar, std::uint8_t numerator, std::uint8_t denominator);
  std::expected<void, std::string> clear_meter_at(std::size_t bar);
  std::expected<void, std::string> set_key_at(std::size_t bar, std::int8_t fifths);
  std::expected<void, std::string> clear_key_at(std::size_t bar);
  std::expected<void, std::string> set_clef_at(std::size_t bar, std::uint64_t staff, notation::Clef clef);
  std::expected<void, std::string> clear_clef_at(std::size_t bar, std::uint64_t staff);

  // --- Notation edits (notation_edit.cpp) ---
  // All but remove_measure change the chart in place without normalising it;
  // on a message the chart stays as it was.
  std::expected<std::size_t, std::string> insert_note(std::size_t bar, notation::MidiNote note);
  std::expected<std::size_t, std::string> insert_rest(std::size_t bar, notation::Rest rest);
  std::expected<void, std::string> remove_note(std::size_t bar, std::size_t index);
  std::expected<void, std::string> move_note(std::size_t bar, std::size_t index, std::uint8_t pitch,
                                             std::optional<std::int16_t> spelling);
  std::expected<void, std::string> remove_staff(std::uint64_t staff);
  std::expected<void, std::string> remove_measure(std::size_t bar);
  // The next note on the note's staff and voice, in its bar or the next one:
  // the earliest, then the nearest in pitch. With `tie_only`, the first of the
  // same pitch that starts where the note ends (tick 0 of the next bar for a
  // note that ends on the bar line).
  std::optional<FollowingNote> following_note(std::size_t bar, const notation::MidiNote& note, bool tie_only) const;

  // --- Transposition (transposed.cpp) ---
  // A normalised copy moved by -24 to 24 semitones; 0 gives an unchanged,
  // unnormalised copy.
  std::expected<Chart, std::string> transposed(std::int8_t semitones) const;

  friend bool operator==(const Chart&, const Chart&) = default;
};

// What Chart::following_note finds: the bar it lies in and the note.
struct FollowingNote {
  std::size_t bar = 0;
  notation::MidiNote note;

  friend bool operator==(const FollowingNote&, const FollowingNote&) = default;
};

// The record the chart reader fills from the top-level object: a chart whose
// meter may be absent.
struct Input {
  std::uint32_t version = 2;
  std::string title = "Chord chart";
  float zoom = 100.0f;
  double beatsPerBar = 4.0;
  std::optional<std::string> meter;
  bool fixedBarsPerRow = true;
  std::uint8_t barsPerRow = 4;
  notation::ScoreSettings notation;
  std::vector<Bar> bars;

  static json::Read<Input> from_json_value(const json::Value& v);
};

// --- Helpers of the Parts ------------------------------------------------------------

std::expected<void, std::string> validate_chord(Chord& chord);
std::expected<void, std::string> check_chord_duration(double beats);
unsigned tension_order(std::string_view tension);
std::string measure_error(std::size_t bar_index, std::string_view message);
std::string empty_measure_error();
std::expected<void, std::string> require_object(const json::Value& v);
std::string meter_for_beats(double beats);
// beats x 480, halves away from zero: a bar's ticks without a time signature.
std::uint32_t ticks_for_beats(double beats);
// The lowest format level (2 to 10) that holds every feature the chart uses;
// of a bar, the level its chords and notation need.
std::uint32_t format_level(const Chart& chart);
std::uint32_t format_level(const Bar& bar);

void bars_to_pretty_json(const BarList& bars, json::PrettyWriter& w);

// One bar of chart text after the opening "|": " C G7 |".
void append_bar_text(std::string& out, const Bar& bar);

template <std::ranges::input_range Bars>
  requires std::same_as<std::ranges::range_value_t<Bars>, Bar>
std::string Chart::to_text(const Bars& bars) {
  std::string out = "|";
  for (const Bar& bar : bars) append_bar_text(out, bar);
  if (out.size() == 1) out.push_back(' ');
  return out;
}

// --- Writers -------------------------------------------------------------------------

template <class W>
void Chart::write_json(W& w) const {
  write_head(w);
  for (const Bar& b : bars) b.write_json(w);
  w.end_array();
  w.end_object();
}

template <class W>
void Chart::write_head(W& w) const {
  w.begin_object();
  w.key("version");
  w.u64(version);
  w.key("title");
  w.string(title);
  w.key("zoom");
  w.f32(zoom);
  w.key("beatsPerBar");
  w.f64(beatsPerBar);
  w.key("meter");
  w.string(meter);
  w.key("fixedBarsPerRow");
  w.boolean(fixedBarsPerRow);
  w.key("barsPerRow");
  w.u64(barsPerRow);
  w.key("notation");
  notation.write_json(w);
  w.key("bars");
  w.begin_array();
}

}  // namespace model
