// The records of one bar: Bar, its Chord list and Barline, and the table of
// chord qualities. Charts hold their bars in a BarList (bar_list.h).
//
// All records are plain values: a copy is a deep copy, and equality compares
// every field, floats by value.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/record.h"
#include "json/value.h"
#include "notation/measure.h"

namespace model {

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

}  // namespace model
