// The chord-chart document: Chart, Bar, Chord, Barline and the chord-quality
// table, with normalisation (normalize.cpp), the chart JSON reader
// (chart_read.cpp) and writers (chart_write.cpp), and the chart text format
// (chart_text.h).
//
// All records are plain values: a copy is a deep copy (the imported source's
// data excepted, which is shared and immutable), and equality compares every
// field, floats by value.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/record.h"
#include "json/value.h"
#include "json/write.h"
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

// --- Chord qualities ------------------------------------------------------------------

struct ChordQuality {
  std::string_view id;
  std::string_view name;    // English name
  std::string_view symbol;  // shown after the root
};

inline constexpr std::array<ChordQuality, 18> kChordQualities = {{
    {"major", "Major", ""},
    {"minor", "Minor", "\u2212"},
    {"maj7", "Major \u03947", "\u03947"},
    {"minor7", "Minor 7", "\u22127"},
    {"7", "Dominant 7", "7"},
    {"halfDim7", "Half-diminished", "\u00f87"},
    {"dim", "Diminished", "\u00b0"},
    {"minorMaj7", "Minor \u03947", "\u2212\u03947"},
    {"dim7", "Diminished 7", "\u00b07"},
    {"aug", "Augmented", "+"},
    {"aug7", "Augmented 7", "+7"},
    {"augMaj7", "Augmented major seventh \u00b7 +\u03947", "+\u03947"},
    {"sus2", "Sus 2", "sus2"},
    {"sus4", "Sus 4", "sus4"},
    {"7sus4", "7 sus 4", "7sus4"},
    {"6", "Major 6", "6"},
    {"minor6", "Minor 6", "\u22126"},
    {"none", "No chord", "N.C."},
}};

// The row whose id is exactly `id`.
std::optional<ChordQuality> quality(std::string_view id);

// --- Records -----------------------------------------------------------------------

struct Barline {
  enum Value : std::uint8_t { Single, Double };
  static constexpr std::array<std::string_view, 2> kNames = {"single", "double"};

  Value value = Single;
  constexpr Barline() = default;
  constexpr Barline(Value v) : value(v) {}

  constexpr std::string_view name() const { return kNames[value]; }
  static json::Read<Barline> variant_from_name(std::string_view name);
  static json::Read<Barline> from_json_value(const json::Value& v);

  friend constexpr bool operator==(Barline a, Barline b) { return a.value == b.value; }
};

struct Chord {
  std::optional<std::uint32_t> start;
  std::string root = "C";
  std::string accidental;
  std::string quality = "major";
  std::vector<std::string> tensions;
  std::string bass;
  double beats = 4.0;

  // A plain chord: no accidental, tensions, bass or explicit start. Checks
  // nothing; normalisation does.
  static Chord make(std::string root, std::string quality, double beats);
  // The display text: "B♭7(♭9,♯11)/F", "D−7", "N.C.".
  std::string label() const;

  static json::Read<Chord> from_json_value(const json::Value& v);
  template <class W>
  void write_json(W& w) const;

  friend bool operator==(const Chord&, const Chord&) = default;
};

struct Bar {
  Barline barline;
  std::string section;
  notation::MeasureNotation notation;
  std::vector<Chord> varovi;

  // The onset tick of chord `index` in a bar of `bar_ticks`; the bar length
  // for an index past the last chord.
  std::uint32_t chord_start(std::size_t index, std::uint32_t bar_ticks) const;
  // Moves chord `index` to `tick`, strictly between its neighbours, and
  // freezes every other chord's onset as an explicit start.
  std::expected<void, std::string> set_chord_start(std::size_t index, std::uint32_t tick, std::uint32_t bar_ticks);

  static json::Read<Bar> from_json_value(const json::Value& v);
  template <class W>
  void write_json(W& w) const;

  friend bool operator==(const Bar&, const Bar&) = default;
};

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
  std::vector<Bar> bars;

  // The built-in example chart that new documents start from; a new value on
  // every call.
  static Chart make_default();

  // Chart text to bars of `beats_per_bar` quarter notes each (chart_text.h);
  // the bars are not normalised. The first failure is the one message.
  static std::expected<std::vector<Bar>, std::string> parse_text(std::string_view text, double beats_per_bar);
  // Bars back to chart text: "| C G7 | F ||". Cannot fail.
  static std::string to_text(std::span<const Bar> bars);

  // Checks every limit in order and completes the chart; the first failure
  // is the one message.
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
// The lowest format level (2 to 10) that holds every feature the chart uses.
std::uint32_t format_level(const Chart& chart);

void bars_to_pretty_json(std::span<const Bar> bars, json::PrettyWriter& w);

// --- Writers -------------------------------------------------------------------------

template <class W>
void Chord::write_json(W& w) const {
  w.begin_object();
  if (start) {
    w.key("start");
    w.u64(*start);
  }
  w.key("root");
  w.string(root);
  w.key("accidental");
  w.string(accidental);
  w.key("quality");
  w.string(quality);
  w.key("tensions");
  w.begin_array();
  for (const std::string& t : tensions) w.string(t);
  w.end_array();
  w.key("bass");
  w.string(bass);
  w.key("beats");
  w.f64(beats);
  w.end_object();
}

template <class W>
void Bar::write_json(W& w) const {
  w.begin_object();
  w.key("barline");
  w.string(barline.name());
  w.key("section");
  w.string(section);
  w.key("notation");
  notation.write_json(w);
  w.key("varovi");
  w.begin_array();
  for (const Chord& c : varovi) c.write_json(w);
  w.end_array();
  w.end_object();
}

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
