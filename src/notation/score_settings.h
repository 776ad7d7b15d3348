// Chart-wide staff-notation settings: staves and their clefs, the starting
// key, the score-view switch, and the imported source file with the state of
// its recognition.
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
#include "json/write.h"
#include "notation/shared_text.h"
#include "notation/signature.h"

namespace notation {

struct Clef {
  enum Value : std::uint8_t { Treble, Bass, Alto };
  static constexpr std::array<std::string_view, 3> kNames = {"treble", "bass", "alto"};

  Value value = Treble;
  constexpr Clef() = default;
  constexpr Clef(Value v) : value(v) {}

  constexpr std::string_view name() const { return kNames[value]; }
  static json::Read<Clef> variant_from_name(std::string_view name);
  // A name, or the single-key object {"bass": null}.
  static json::Read<Clef> from_json_value(const json::Value& v);

  friend constexpr bool operator==(Clef a, Clef b) { return a.value == b.value; }
};

struct Staff {
  Clef clef;
  friend bool operator==(const Staff&, const Staff&) = default;
};

struct ImportState {
  enum Value : std::uint8_t { Queued, Processing, Completed, Review, Error };
  static constexpr std::array<std::string_view, 5> kNames = {"queued", "processing", "completed", "review",
                                                             "error"};

  Value value = Queued;
  constexpr ImportState() = default;
  constexpr ImportState(Value v) : value(v) {}

  constexpr std::string_view name() const { return kNames[value]; }
  // The state's name as a JSON string, or null for no state.
  static json::Value as_str(std::optional<ImportState> state);
  // The same for a state stored as one byte, 5 (or any other code) meaning none.
  static json::Value as_str(std::uint8_t code);
  static constexpr std::uint8_t kNoStateCode = 5;
  static json::Read<ImportState> variant_from_name(std::string_view name);
  // A name, the single-key object form, or null for no state.
  static json::Read<std::optional<ImportState>> from_json_value(const json::Value& v);

  friend constexpr bool operator==(ImportState a, ImportState b) { return a.value == b.value; }
};

// Limits of an imported source.
inline constexpr std::size_t kMaxSourceBytes = 67'108'864;          // 64 MiB decoded
inline constexpr std::size_t kMaxSourceBase64 = 89'478'488;         // its Base64 length
inline constexpr std::size_t kMaxGeometryResultBytes = 16'777'216;  // 16 MiB
inline constexpr std::size_t kMaxBookPages = 2048;
inline constexpr std::size_t kMaxImportErrorChars = 2000;

// The imported source file kept inside a chart. `data` and `geometry_result`
// live in shared immutable buffers: copying a source never copies them.
struct ScoreSource {
  std::optional<ImportState> import_state;
  std::optional<std::string> import_error;
  bool handwritten = false;
  std::optional<std::string> recognition_engine;
  std::optional<SharedText> geometry_result;
  std::vector<std::uint32_t> book_pages;
  std::optional<std::string> book_sha256;
  std::string extension;
  SharedText data;
  bool transcription_pending = false;

  // Checks the source and decodes `data`: the file's bytes, or one message.
  std::expected<std::vector<std::uint8_t>, std::string> bytes() const;
  // The same checks in the same order without decoding into memory; gives
  // the decoded length.
  std::expected<std::size_t, std::string> check() const;

  // An object with the keys below, or an array of the ten values in order;
  // null gives no source.
  static json::Read<std::optional<ScoreSource>> from_json_value(const json::Value& v);
  static json::Read<ScoreSource> record_from_json_value(const json::Value& v);

  template <class W>
  void write_json(W& w) const;

  friend bool operator==(const ScoreSource&, const ScoreSource&) = default;
};

struct ScoreSettings {
  std::optional<ScoreSource> source;
  bool visible = false;
  std::vector<Staff> staves = {Staff{}};
  KeySignature key;

  // No source, hidden, one treble staff, key 0.
  static ScoreSettings make_default() { return ScoreSettings{}; }
  // Equal to make_default(), without building one.
  bool is_default() const {
    return !source && !visible && staves.size() == 1 && staves[0].clef == Clef::Treble && key.fifths == 0;
  }
  std::expected<void, std::string> validate() const;

  static json::Read<ScoreSettings> from_json_value(const json::Value& v);
  template <class W>
  void write_json(W& w) const;

  friend bool operator==(const ScoreSettings&, const ScoreSettings&) = default;
};

inline constexpr std::size_t kMaxStaves = 8;

}  // namespace notation

namespace json {
// The "staves" list: an array of Staff objects.
Read<std::vector<notation::Staff>> staff_list_from_value(const Value& v);
}  // namespace json

// --- Writers ---------------------------------------------------------------------

namespace notation {

template <class W>
void ScoreSource::write_json(W& w) const {
  w.begin_object();
  if (import_state) {
    w.key("import_state");
    w.string(import_state->name());
  }
  if (import_error) {
    w.key("import_error");
    w.string(*import_error);
  }
  w.key("handwritten");
  w.boolean(handwritten);
  if (recognition_engine) {
    w.key("recognition_engine");
    w.string(*recognition_engine);
  }
  if (geometry_result) {
    w.key("geometry_result");
    w.string(geometry_result->view());
  }
  if (!book_pages.empty()) {
    w.key("book_pages");
    w.begin_array();
    for (std::uint32_t page : book_pages) w.u64(page);
    w.end_array();
  }
  if (book_sha256) {
    w.key("book_sha256");
    w.string(*book_sha256);
  }
  w.key("extension");
  w.string(extension);
  w.key("data");
  w.string(data.view());
  w.key("transcription_pending");
  w.boolean(transcription_pending);
  w.end_object();
}

template <class W>
void ScoreSettings::write_json(W& w) const {
  w.begin_object();
  if (source) {
    w.key("source");
    source->write_json(w);
  }
  w.key("visible");
  w.boolean(visible);
  w.key("staves");
  w.begin_array();
  for (const Staff& staff : staves) {
    w.begin_object();
    w.key("clef");
    w.string(staff.clef.name());
    w.end_object();
  }
  w.end_array();
  w.key("key");
  key.write_json(w);
  w.end_object();
}

}  // namespace notation
