// Chords and their placement in a bar.
//
//   qualities and bar lines ... quality, Barline
//   chords ..................... Chord::make, Chord::label, validate_chord
//   onsets ..................... Bar::chord_start, Bar::set_chord_start
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "json/message.h"
#include "json/utf8.h"
#include "model/chart.h"

namespace model {

namespace {

// Serves both as the list of accepted tensions and as their sort order, since tension_order
// returns the position. Moving an entry changes the order in which labels print.
constexpr std::string_view kTensions[] = {"add2", "sus2", "add4", "sus4", "b5", "6",   "7",  "9",
                                          "b9",   "#9",   "11",   "b11",  "#11", "13", "b13", "#13"};

constexpr std::string_view kChordStartMessage = "El acorde debe empezar entre el anterior y el siguiente.";

bool is_letter(std::string_view s) { return s.size() == 1 && s[0] >= 'A' && s[0] <= 'G'; }

bool is_note_name(std::string_view s) {
  if (s.empty() || s[0] < 'A' || s[0] > 'G') return false;
  return s.size() == 1 || (s.size() == 2 && (s[1] == '#' || s[1] == 'b'));
}

// Writes ♭ for "b" and ♯ for "#".
void append_with_signs(std::string& out, std::string_view text) {
  for (char c : text) {
    if (c == 'b') out.append("\u266d");
    else if (c == '#') out.append("\u266f");
    else out.push_back(c);
  }
}

// The first `n` characters of a UTF-8 text.
std::string_view first_chars(std::string_view text, std::size_t n) {
  // A step covers one byte and the continuation bytes after it, so valid UTF-8 is not cut inside a
  // character. With n = 1, "♭9" gives the three bytes of the flat sign.
  std::size_t i = 0;
  for (std::size_t count = 0; i < text.size() && count < n; ++count) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return text.substr(0, i);
}

}  // namespace

// An unknown id gives nullopt, which validate_chord uses as its test for a valid quality.
std::optional<ChordQuality> quality(std::string_view id) {
  for (const ChordQuality& q : kChordQualities) {
    if (q.id == id) return q;
  }
  return std::nullopt;
}

json::Read<Barline> Barline::variant_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    // The position in kNames is cast straight to the enumerator, so the names must stay in the
    // order of the Value enum. from_json_value relies on the same match.
    if (kNames[i] == name) return Barline(static_cast<Value>(i));
  }
  return std::unexpected(json::unknown_variant(name, kNames));
}

json::Read<Barline> Barline::from_json_value(const json::Value& v) {
  auto index = json::read_variant(v, kNames);
  if (!index) return std::unexpected(std::move(index.error()));
  return Barline(static_cast<Value>(*index));
}

// Checks nothing, and leaves the other members as a new Chord has them. Parts that come from input
// need validate_chord afterwards.
Chord Chord::make(std::string root, std::string quality, double beats) {
  Chord chord;
  chord.root = std::move(root);
  chord.quality = std::move(quality);
  chord.beats = beats;
  return chord;
}

std::string Chord::label() const {
  // Such a chord still stores the root "C", which must not show in the label.
  if (quality == "none") return "N.C.";
  std::string out = root;
  append_with_signs(out, accidental);
  // The member named quality hides the function, hence the qualified call. An unknown id adds no
  // symbol and raises no error.
  if (auto q = model::quality(quality)) out.append(q->symbol);
  if (!tensions.empty()) {
    out.push_back('(');
    for (std::size_t i = 0; i < tensions.size(); ++i) {
      if (i) out.push_back(',');
      append_with_signs(out, tensions[i]);
    }
    out.push_back(')');
  }
  if (!bass.empty()) {
    out.push_back('/');
    append_with_signs(out, bass);
  }
  return out;
}

unsigned tension_order(std::string_view tension) {
  for (unsigned i = 0; i < std::size(kTensions); ++i) {
    if (kTensions[i] == tension) return i;
  }
  // An unknown tension would sort together with "add2". validate_chord refuses unknown ones before
  // it sorts.
  return 0;
}

// The shortest length is one tick, 1/480 of a beat. Both bounds are themselves allowed.
std::expected<void, std::string> check_chord_duration(double beats) {
  if (!std::isfinite(beats) || beats < 1.0 / 480.0 || beats > 32.0) {
    return std::unexpected(json::range_message("Duration", 1.0 / 480.0, 32.0));
  }
  return {};
}

// Checks the chord and also brings it to a standard form in place. On an error the chord may
// already be partly changed, for example when the quality was replaced before the duration failed.
std::expected<void, std::string> validate_chord(Chord& chord) {
  if (!is_letter(chord.root)) return std::unexpected("Note must be A, B, C, D, E, F or G.");
  if (!chord.accidental.empty() && chord.accidental != "#" && chord.accidental != "b") {
    return std::unexpected("Invalid accidental.");
  }
  if (!quality(chord.quality)) return std::unexpected("Invalid chord quality.");
  if (!chord.bass.empty() && !is_note_name(chord.bass)) return std::unexpected("Invalid bass note.");
  if (chord.tensions.size() > kMaxTensions) return std::unexpected("Invalid tension list.");
  for (std::size_t i = 0; i < chord.tensions.size(); ++i) {
    const std::string& t = chord.tensions[i];
    if (std::find(std::begin(kTensions), std::end(kTensions), t) == std::end(kTensions)) {
      // The tension may come from typed text that is not UTF-8.
      return std::unexpected("Unsupported tension: " + json::lossy_utf8(first_chars(t, 30)));
    }
    // Searches only the entries before this one. The spelling decides, so "9" and "b9" may stand
    // together.
    if (std::find(chord.tensions.begin(), chord.tensions.begin() + static_cast<std::ptrdiff_t>(i), t) !=
        chord.tensions.begin() + static_cast<std::ptrdiff_t>(i)) {
      return std::unexpected("Duplicate tension.");
    }
  }
  // A minor seventh with a flat fifth is stored as "halfDim7" without the tension. Duplicates were
  // refused above, so erasing one "b5" removes the only one.
  if (chord.quality == "minor7") {
    auto b5 = std::find(chord.tensions.begin(), chord.tensions.end(), "b5");
    if (b5 != chord.tensions.end()) {
      chord.quality = "halfDim7";
      chord.tensions.erase(b5);
    }
  }
  if (chord.quality == "none") {
    if (!chord.accidental.empty() || !chord.bass.empty() || !chord.tensions.empty()) {
      return std::unexpected("N.C. cannot have accidentals, tensions or bass.");
    }
    // Gives every N.C. chord the same root, whatever letter came in.
    if (chord.root != "C") chord.root = "C";
  }
  if (auto d = check_chord_duration(chord.beats); !d) return d;
  // Puts the tensions in table order, so "13" and "b9" become "b9" and "13" however they were
  // typed.
  std::stable_sort(chord.tensions.begin(), chord.tensions.end(),
                   [](const std::string& a, const std::string& b) { return tension_order(a) < tension_order(b); });
  return {};
}

// The index counts from 0 and the message from 1, so index 0 reads "Measure 1: ".
std::string measure_error(std::size_t bar_index, std::string_view message) {
  std::string out = "Measure " + std::to_string(bar_index + 1) + ": ";
  out.append(message);
  return out;
}

std::string empty_measure_error() { return "Empty measure. Use N.C. to indicate harmonic silence."; }

// A chord without its own start is spread evenly between the nearest set starts on either side, or
// the bar's edges. With four chords in 1920 ticks and only chord 2 set, at 1200, chord 1 falls at
// 600 and chord 3 at 1560.
std::uint32_t Bar::chord_start(std::size_t i, std::uint32_t bar_ticks) const {
  const std::size_t n = varovi.size();
  // One past the last chord gives the bar's end, which lets set_chord_start ask for i + 1 on the
  // last chord.
  if (i >= n) return bar_ticks;
  if (varovi[i].start) return *varovi[i].start;
  std::size_t f = 0;
  std::uint32_t e = 0;
  for (std::size_t k = i; k-- > 0;) {
    if (varovi[k].start) {
      f = k;
      e = *varovi[k].start;
      break;
    }
  }
  std::size_t g = n;
  std::uint32_t h = bar_ticks;
  for (std::size_t k = i + 1; k < n; ++k) {
    if (varovi[k].start) {
      g = k;
      h = *varovi[k].start;
      break;
    }
  }
  // When the later start is not after the earlier one, the span is 0 and the chords between them
  // share the earlier start.
  const std::uint64_t span = h > e ? h - e : 0;
  const std::uint64_t parts = g - f;
  // g is greater than f, so parts is at least 1. Adding half of it rounds to the nearest tick:
  // chord 2 of 7 in 1920 ticks is at 548.57 and gets 549. The 64-bit span keeps the product from
  // overflowing.
  const std::uint64_t share = ((i - f) * span + parts / 2) / parts;
  const std::uint64_t onset = e + share;
  return onset > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                            : static_cast<std::uint32_t>(onset);
}

// Moves one chord and fixes the onsets of the others where they now stand. With four even chords
// in 1920 ticks, moving chord 1 to 600 leaves the rest at 960 and 1440. Only starts are written;
// beats keeps its value.
std::expected<void, std::string> Bar::set_chord_start(std::size_t i, std::uint32_t tick, std::uint32_t bar_ticks) {
  const std::size_t n = varovi.size();
  if (i == 0 || i >= n) return std::unexpected(std::string(kChordStartMessage));
  const std::uint32_t before = chord_start(i - 1, bar_ticks);
  const std::uint32_t after = chord_start(i + 1, bar_ticks);
  // Both limits are strict, so the chord cannot share a tick with a neighbour or with the bar's
  // end.
  if (!(before < tick && tick < after)) return std::unexpected(std::string(kChordStartMessage));
  std::vector<std::uint32_t> onsets(n);
  // All onsets are read before any is written. chord_start works from the stored starts, so
  // writing during the loop would shift the chords still to be read.
  for (std::size_t k = 0; k < n; ++k) onsets[k] = chord_start(k, bar_ticks);
  onsets[i] = tick;
  // The first chord is kept without a start, which chord_start reads as 0.
  varovi[0].start.reset();
  for (std::size_t k = 1; k < n; ++k) varovi[k].start = onsets[k];
  return {};
}

}  // namespace model
