// The staff notation of one bar: notes, rests, signature changes, repeats,
// the ending number and review notes, with the checks that keep a bar
// consistent and the tests that decide whether a note or rest may be added.
//
// Times are ticks from the start of the bar (note_value.h). The checks take
// the bar's length in ticks and the chart's number of staves.
#pragma once

#include <charconv>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/read.h"
#include "json/record.h"
#include "json/write.h"
#include "notation/note_value.h"
#include "notation/score_settings.h"
#include "notation/short_text.h"
#include "notation/signature.h"

namespace notation {

inline constexpr std::size_t kMaxEventsPerBar = 2048;
inline constexpr std::size_t kMaxReviewNotes = 128;
inline constexpr std::size_t kMaxReviewChars = 1000;
inline constexpr std::size_t kMaxLyricChars = 128;

struct MidiNote {
  std::uint8_t voice = 0;
  bool tie = false;
  bool slur = false;
  ShortText lyric;
  ShortText dynamic;
  ShortText articulation;
  std::uint64_t staff = 0;
  std::uint8_t pitch = 60;
  std::uint32_t start = 0;
  NoteDuration duration;
  std::optional<std::int16_t> spelling;
  std::uint8_t velocity = 96;

  std::uint32_t end() const { return end_tick(start, duration.ticks()); }
  std::expected<void, std::string> validate(std::uint32_t bar_ticks, std::size_t staff_count) const;

  // The index (0 to 11, declaration order) of the field stored under `key`,
  // or kSkip for a key that readers skip.
  static constexpr std::size_t kSkip = 12;
  static std::size_t field_from_name(std::string_view key);

  // The "notes" list.
  static json::Read<std::vector<MidiNote>> from_json_value(const json::Value& v);
  static json::Read<MidiNote> record_from_json_value(const json::Value& v);
  // One note as JSON text (the clipboard form): unknown keys are skipped,
  // repeated keys and trailing text are errors.
  static std::expected<MidiNote, json::Error> from_json_text(std::string_view text);

  template <class W>
  void write_json(W& w) const;
  void write_compact_json(std::string& out) const;

  friend bool operator==(const MidiNote&, const MidiNote&) = default;
};

struct Rest {
  std::uint8_t voice = 0;
  std::uint64_t staff = 0;
  std::uint32_t start = 0;
  NoteDuration duration;

  std::uint32_t end() const { return end_tick(start, duration.ticks()); }
  std::expected<void, std::string> check_fit(std::uint32_t bar_ticks, std::size_t staff_count) const;

  // The "rests" list.
  static json::Read<std::vector<Rest>> from_json_value(const json::Value& v);
  static json::Read<Rest> record_from_json_value(const json::Value& v);
  static std::expected<Rest, json::Error> from_json_text(std::string_view text);

  template <class W>
  void write_json(W& w) const;
  void write_compact_json(std::string& out) const;

  friend bool operator==(const Rest&, const Rest&) = default;
};

// Success unless the two notes share staff and voice, overlap and do not form
// a chord (same start and duration, different pitches). Symmetric.
std::expected<void, std::string> check_note_overlap(const MidiNote& a, const MidiNote& b);

struct SignatureChanges {
  std::optional<KeySignature> key;
  std::optional<TimeSignature> meter;
  std::map<std::uint64_t, Clef> clefs;
  std::map<std::uint64_t, KeySignature> staffKeys;

  bool empty() const { return !key && !meter && clefs.empty() && staffKeys.empty(); }
  std::expected<void, std::string> validate(std::size_t staff_count) const;

  static json::Read<SignatureChanges> from_json_value(const json::Value& v);
  static json::Read<std::map<std::uint64_t, Clef>> deserialize_clefs(const json::Value& v);
  static json::Read<std::map<std::uint64_t, KeySignature>> deserialize_staff_keys(const json::Value& v);

  template <class W>
  void write_json(W& w) const;

  friend bool operator==(const SignatureChanges&, const SignatureChanges&) = default;
};

struct MeasureNotation {
  std::vector<std::string> review;
  SignatureChanges signatures;
  std::vector<MidiNote> notes;
  std::vector<Rest> rests;
  bool repeatStart = false;
  bool repeatEnd = false;
  std::optional<std::uint8_t> ending;

  // No review notes, changes, notes, rests, repeat marks or ending.
  bool empty() const {
    return review.empty() && signatures.empty() && notes.empty() && rests.empty() && !repeatStart &&
           !repeatEnd && !ending;
  }
  std::size_t event_count() const { return notes.size() + rests.size(); }

  std::expected<void, std::string> validate(std::uint32_t bar_ticks, std::size_t staff_count) const;
  std::expected<void, std::string> can_insert(const MidiNote& note, std::uint32_t bar_ticks,
                                              std::size_t staff_count) const;
  std::expected<void, std::string> can_insert_rest(const Rest& rest, std::uint32_t bar_ticks,
                                                   std::size_t staff_count) const;

  static json::Read<MeasureNotation> from_json_value(const json::Value& v);
  template <class W>
  void write_json(W& w) const;

  friend bool operator==(const MeasureNotation&, const MeasureNotation&) = default;
};

// A staff-index map key: the index in decimal without sign or leading zeros.
std::optional<std::uint64_t> staff_index_from_key(std::string_view key);

// --- Writers -----------------------------------------------------------------------

namespace detail {
// Writes a staff index as an object key.
template <class W>
void staff_key(W& w, std::uint64_t index) {
  char key[20];
  const auto end = std::to_chars(key, key + sizeof key, index).ptr;
  w.key(std::string_view(key, static_cast<std::size_t>(end - key)));
}
}  // namespace detail

template <class W>
void MidiNote::write_json(W& w) const {
  w.begin_object();
  if (voice != 0) {
    w.key("voice");
    w.u64(voice);
  }
  if (tie) {
    w.key("tie");
    w.boolean(true);
  }
  if (slur) {
    w.key("slur");
    w.boolean(true);
  }
  if (!lyric.empty()) {
    w.key("lyric");
    w.string(lyric);
  }
  if (!dynamic.empty()) {
    w.key("dynamic");
    w.string(dynamic);
  }
  if (!articulation.empty()) {
    w.key("articulation");
    w.string(articulation);
  }
  w.key("staff");
  w.u64(staff);
  w.key("pitch");
  w.u64(pitch);
  w.key("start");
  w.u64(start);
  w.key("duration");
  w.string(duration.name());
  if (spelling) {
    w.key("spelling");
    w.i64(*spelling);
  }
  w.key("velocity");
  w.u64(velocity);
  w.end_object();
}

template <class W>
void Rest::write_json(W& w) const {
  w.begin_object();
  if (voice != 0) {
    w.key("voice");
    w.u64(voice);
  }
  w.key("staff");
  w.u64(staff);
  w.key("start");
  w.u64(start);
  w.key("duration");
  w.string(duration.name());
  w.end_object();
}

template <class W>
void SignatureChanges::write_json(W& w) const {
  w.begin_object();
  if (key) {
    w.key("key");
    key->write_json(w);
  }
  if (meter) {
    w.key("meter");
    meter->write_json(w);
  }
  if (!clefs.empty()) {
    w.key("clefs");
    w.begin_object();
    for (const auto& [staff, clef] : clefs) {
      detail::staff_key(w, staff);
      w.string(clef.name());
    }
    w.end_object();
  }
  if (!staffKeys.empty()) {
    w.key("staffKeys");
    w.begin_object();
    for (const auto& [staff, k] : staffKeys) {
      detail::staff_key(w, staff);
      k.write_json(w);
    }
    w.end_object();
  }
  w.end_object();
}

template <class W>
void MeasureNotation::write_json(W& w) const {
  w.begin_object();
  if (!review.empty()) {
    w.key("review");
    w.begin_array();
    for (const std::string& r : review) w.string(r);
    w.end_array();
  }
  if (!signatures.empty()) {
    w.key("signatures");
    signatures.write_json(w);
  }
  w.key("notes");
  w.begin_array();
  for (const MidiNote& n : notes) n.write_json(w);
  w.end_array();
  if (!rests.empty()) {
    w.key("rests");
    w.begin_array();
    for (const Rest& r : rests) r.write_json(w);
    w.end_array();
  }
  w.key("repeatStart");
  w.boolean(repeatStart);
  w.key("repeatEnd");
  w.boolean(repeatEnd);
  w.key("ending");
  if (ending) w.u64(*ending); else w.null();
  w.end_object();
}

}  // namespace notation
