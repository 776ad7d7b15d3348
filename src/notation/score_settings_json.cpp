// Readers of the score settings records (Value trees of the chart file).
#include "json/record.h"
#include "notation/score_settings.h"

namespace notation {

namespace {

using json::Field;
using json::kOptional;
using json::kRequired;
using json::Value;
using Result = std::expected<void, std::string>;

// Anything but a string, null included, is an error and leaves `out` as it was; a string goes into
// a buffer of its own.
Result read_shared(const Value& v, SharedText& out) {
  if (!v.is_string()) return std::unexpected(json::invalid_type(json::describe(v), "a string"));
  out = SharedText(v.as_string());
  return {};
}

// The list is parsed whole before `out` is replaced, so one bad item leaves the old pages in
// place. kMaxBookPages is not applied here.
Result read_pages(const Value& v, std::vector<std::uint32_t>& out) {
  auto pages = json::read_array<std::uint32_t>(v, [](const Value& item) { return json::read_int<std::uint32_t>(item); });
  if (!pages) return std::unexpected(std::move(pages.error()));
  out = std::move(*pages);
  return {};
}

// The entries follow the order in which ScoreSource declares its members. The array form of a
// source is read by position, so a moved entry would change what such an array means.
constexpr Field<ScoreSource> kSourceFields[] = {
    {"import_state", kOptional,
     [](const Value& v, ScoreSource& s) { return json::assign(s.import_state, ImportState::from_json_value(v)); }},
    {"import_error", kOptional, [](const Value& v, ScoreSource& s) { return json::read_into(v, s.import_error); }},
    {"handwritten", kOptional, [](const Value& v, ScoreSource& s) { return json::read_into(v, s.handwritten); }},
    {"recognition_engine", kOptional,
     [](const Value& v, ScoreSource& s) { return json::read_into(v, s.recognition_engine); }},
    {"geometry_result", kOptional,
     [](const Value& v, ScoreSource& s) -> Result {
       // Null means no result here, while null for "data" reaches read_shared and is an error.
       if (v.is_null()) {
         s.geometry_result.reset();
         return {};
       }
       SharedText text;
       if (auto r = read_shared(v, text); !r) return r;
       s.geometry_result = std::move(text);
       return {};
     }},
    {"book_pages", kOptional, [](const Value& v, ScoreSource& s) { return read_pages(v, s.book_pages); }},
    {"book_sha256", kOptional, [](const Value& v, ScoreSource& s) { return json::read_into(v, s.book_sha256); }},
    {"extension", kRequired, [](const Value& v, ScoreSource& s) { return json::read_into(v, s.extension); }},
    {"data", kRequired, [](const Value& v, ScoreSource& s) { return read_shared(v, s.data); }},
    {"transcription_pending", kOptional,
     [](const Value& v, ScoreSource& s) { return json::read_into(v, s.transcription_pending); }},
};

// A default Staff supplies the clef when the key is absent, so {} reads as a treble staff.
constexpr Field<Staff> kStaffFields[] = {
    {"clef", kOptional,
     [](const Value& v, Staff& s) { return json::assign(s.clef, Clef::from_json_value(v)); }},
};

// Only the shape is read here: a key of 9 fifths passes, as it fits 8 bits, and is left to
// KeySignature::validate. Null is accepted for "source" but not for "key".
constexpr Field<ScoreSettings> kSettingsFields[] = {
    {"source", kOptional,
     [](const Value& v, ScoreSettings& s) { return json::assign(s.source, ScoreSource::from_json_value(v)); }},
    {"visible", kOptional, [](const Value& v, ScoreSettings& s) { return json::read_into(v, s.visible); }},
    {"staves", kOptional,
     [](const Value& v, ScoreSettings& s) { return json::assign(s.staves, json::staff_list_from_value(v)); }},
    {"key", kOptional,
     [](const Value& v, ScoreSettings& s) { return json::assign(s.key, KeySignature::from_json_value(v)); }},
};

}  // namespace

// The position in kNames is cast straight to the enum, so both must keep the same order: "alto" at
// index 2 gives Alto. The match is exact, so "Alto" is an error.
json::Read<Clef> Clef::variant_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == name) return Clef(static_cast<Value>(i));
  }
  return std::unexpected(json::unknown_variant(name, kNames));
}

json::Read<Clef> Clef::from_json_value(const json::Value& v) {
  auto index = json::read_variant(v, kNames);
  if (!index) return std::unexpected(std::move(index.error()));
  return Clef(static_cast<Value>(*index));
}

json::Value ImportState::as_str(std::optional<ImportState> state) {
  if (!state) return json::Value();
  return json::Value(state->name());
}

// Code 3 gives "review"; the bound check turns kNoStateCode and larger codes into null and keeps
// the index inside kNames.
json::Value ImportState::as_str(std::uint8_t code) {
  if (code >= kNames.size()) return json::Value();
  return json::Value(kNames[code]);
}

json::Read<ImportState> ImportState::variant_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == name) return ImportState(static_cast<Value>(i));
  }
  return std::unexpected(json::unknown_variant(name, kNames));
}

json::Read<std::optional<ImportState>> ImportState::from_json_value(const json::Value& v) {
  // Null is caught before read_variant, so that "no state" comes back as a success holding an
  // empty optional, distinct from the error for an unknown name.
  if (v.is_null()) return std::optional<ImportState>();
  auto index = json::read_variant(v, kNames);
  if (!index) return std::unexpected(std::move(index.error()));
  return std::optional<ImportState>(ImportState(static_cast<Value>(*index)));
}

json::Read<ScoreSource> ScoreSource::record_from_json_value(const json::Value& v) {
  return json::read_record<ScoreSource>(v, "struct ScoreSource", kSourceFields);
}

// Success has two forms, an empty optional for null and a filled one for a record; an error in the
// record is passed on unchanged.
json::Read<std::optional<ScoreSource>> ScoreSource::from_json_value(const json::Value& v) {
  if (v.is_null()) return std::optional<ScoreSource>();
  auto source = record_from_json_value(v);
  if (!source) return std::unexpected(std::move(source.error()));
  return std::optional<ScoreSource>(std::move(*source));
}

json::Read<ScoreSettings> ScoreSettings::from_json_value(const json::Value& v) {
  return json::read_record<ScoreSettings>(v, "struct ScoreSettings", kSettingsFields);
}

}  // namespace notation

namespace json {

// Each item starts as a default Staff that read_record fills in place. The number of staves is not
// compared with kMaxStaves here.
Read<std::vector<notation::Staff>> staff_list_from_value(const Value& v) {
  return read_array<notation::Staff>(v, [](const Value& item) -> Read<notation::Staff> {
    notation::Staff staff;
    if (auto r = read_record(item, "struct Staff", notation::kStaffFields, staff); !r) {
      return std::unexpected(std::move(r.error()));
    }
    return staff;
  });
}

}  // namespace json
