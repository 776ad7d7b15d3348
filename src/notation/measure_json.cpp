// Readers of the measure records (Value trees of the chart file and JSON text
// of the clipboard) and their compact writers.
#include "json/record.h"
#include "json/text_record.h"
#include "notation/measure.h"

namespace notation {

namespace {

using json::Field;
using json::kOptional;
using json::kRequired;
using json::Value;
using Result = std::expected<void, std::string>;
using TextResult = std::expected<void, json::Error>;

// Notes and rests both read "duration" through this helper, so both accept the same stored forms
// of a note value: a name, or a single-key object such as {"eighth": null}.
Result read_duration(const Value& v, NoteDuration& out) { return json::assign(out, json::note_duration_from_value(v)); }

// Shared by lyric, dynamic and articulation. The value is read as an ordinary string first and
// only then assigned to the ShortText, so a value that is not a string fails before the field is
// touched.
Result read_text(const Value& v, ShortText& out) { return json::assign(out, json::read_string(v)); }

// In declaration order; MidiNote::field_from_name indexes this table.
constexpr Field<MidiNote> kNoteFields[] = {
    {"voice", kOptional, [](const Value& v, MidiNote& n) { return json::read_into(v, n.voice); }},
    {"tie", kOptional, [](const Value& v, MidiNote& n) { return json::read_into(v, n.tie); }},
    {"slur", kOptional, [](const Value& v, MidiNote& n) { return json::read_into(v, n.slur); }},
    {"lyric", kOptional, [](const Value& v, MidiNote& n) { return read_text(v, n.lyric); }},
    {"dynamic", kOptional, [](const Value& v, MidiNote& n) { return read_text(v, n.dynamic); }},
    {"articulation", kOptional, [](const Value& v, MidiNote& n) { return read_text(v, n.articulation); }},
    {"staff", kRequired, [](const Value& v, MidiNote& n) { return json::read_into(v, n.staff); }},
    {"pitch", kRequired, [](const Value& v, MidiNote& n) { return json::read_into(v, n.pitch); }},
    {"start", kRequired, [](const Value& v, MidiNote& n) { return json::read_into(v, n.start); }},
    {"duration", kRequired, [](const Value& v, MidiNote& n) { return read_duration(v, n.duration); }},
    {"spelling", kOptional, [](const Value& v, MidiNote& n) { return json::read_into(v, n.spelling); }},
    {"velocity", kOptional, [](const Value& v, MidiNote& n) { return json::read_into(v, n.velocity); }},
};
// kSkip is both the number of fields and the "not found" result of field_from_name, and it sizes
// the seen array in read_note. Adding a field to the table therefore means raising kSkip as well,
// or a real index would be taken for a skipped key.
static_assert(std::size(kNoteFields) == MidiNote::kSkip);

// Only voice is optional, because Rest::write_json leaves it out when it is 0. The other three are
// written every time.
constexpr Field<Rest> kRestFields[] = {
    {"voice", kOptional, [](const Value& v, Rest& r) { return json::read_into(v, r.voice); }},
    {"staff", kRequired, [](const Value& v, Rest& r) { return json::read_into(v, r.staff); }},
    {"start", kRequired, [](const Value& v, Rest& r) { return json::read_into(v, r.start); }},
    {"duration", kRequired, [](const Value& v, Rest& r) { return read_duration(v, r.duration); }},
};

// Reads a record with fields found through field_from_name: members in the
// object's order, then the first missing required field in declaration order.
json::Read<MidiNote> read_note(const Value& v) {
  // A value that is not an object goes to the generic reader with the same table, so notes treat
  // such input just as the other records here do.
  if (!v.is_object()) {
    return json::read_record<MidiNote>(v, "struct MidiNote", kNoteFields);
  }
  MidiNote note;
  bool seen[MidiNote::kSkip] = {};
  for (const json::Member& m : v.as_object()) {
    const std::size_t i = MidiNote::field_from_name(m.key);
    // An unknown key is passed over without looking at its value. This test must come before the
    // table access below, since kSkip is one past the last entry.
    if (i == MidiNote::kSkip) continue;
    // The first member that fails to read ends the whole note, before missing fields are looked
    // for. A bad pitch is thus reported even if staff is absent.
    if (auto r = kNoteFields[i].read(m.value, note); !r) return std::unexpected(std::move(r.error()));
    seen[i] = true;
  }
  // Runs after all members so that the object's key order does not matter. An object lacking both
  // pitch and start reports pitch, which comes first in the table.
  for (std::size_t i = 0; i < MidiNote::kSkip; ++i) {
    if (kNoteFields[i].required && !seen[i]) return std::unexpected(json::missing_field(kNoteFields[i].key));
  }
  return note;
}

// Each entry is optional, matching write_json, which leaves out an unset key or meter and empty
// maps.
constexpr Field<SignatureChanges> kSignatureFields[] = {
    {"key", kOptional,
     [](const Value& v, SignatureChanges& s) -> Result {
       // An explicit null means no key change and gives the same result as leaving the key out. It
       // is handled here so that KeySignature's reader is called only for a real value.
       if (v.is_null()) {
         s.key.reset();
         return {};
       }
       auto key = KeySignature::from_json_value(v);
       if (!key) return std::unexpected(std::move(key.error()));
       s.key = *key;
       return {};
     }},
    {"meter", kOptional,
     [](const Value& v, SignatureChanges& s) { return json::assign(s.meter, TimeSignature::from_json_value(v)); }},
    {"clefs", kOptional,
     [](const Value& v, SignatureChanges& s) { return json::assign(s.clefs, SignatureChanges::deserialize_clefs(v)); }},
    {"staffKeys", kOptional,
     [](const Value& v, SignatureChanges& s) { return json::assign(s.staffKeys, SignatureChanges::deserialize_staff_keys(v)); }},
};

// No field is required. The writer drops review, signatures and rests when they are empty, so a
// reader that demanded them would refuse the writer's own output.
constexpr Field<MeasureNotation> kMeasureFields[] = {
    {"review", kOptional, [](const Value& v, MeasureNotation& m) { return json::read_into(v, m.review); }},
    {"signatures", kOptional,
     [](const Value& v, MeasureNotation& m) { return json::assign(m.signatures, SignatureChanges::from_json_value(v)); }},
    {"notes", kOptional,
     [](const Value& v, MeasureNotation& m) { return json::assign(m.notes, MidiNote::from_json_value(v)); }},
    {"rests", kOptional,
     [](const Value& v, MeasureNotation& m) { return json::assign(m.rests, Rest::from_json_value(v)); }},
    {"repeatStart", kOptional, [](const Value& v, MeasureNotation& m) { return json::read_into(v, m.repeatStart); }},
    {"repeatEnd", kOptional, [](const Value& v, MeasureNotation& m) { return json::read_into(v, m.repeatEnd); }},
    {"ending", kOptional, [](const Value& v, MeasureNotation& m) { return json::read_into(v, m.ending); }},
};

// A map keyed by staff index: an object whose keys are decimal indices.
template <class T, class F>
json::Read<std::map<std::uint64_t, T>> read_staff_map(const Value& v, F&& read_value) {
  if (!v.is_object()) return std::unexpected(json::invalid_type(json::describe(v), "a map"));
  std::map<std::uint64_t, T> out;
  for (const json::Member& m : v.as_object()) {
    // The strict key form gives each index exactly one spelling: "7" is read and "07" is refused,
    // so two different keys cannot name the same staff.
    const auto index = staff_index_from_key(m.key);
    if (!index) return std::unexpected(json::invalid_value(json::describe_string(m.key), "a staff index"));
    auto value = read_value(m.value);
    if (!value) return std::unexpected(std::move(value.error()));
    // emplace keeps an entry that is already there. Were the same key to occur twice, the first
    // value would stand, though the second would still have to be readable.
    out.emplace(*index, std::move(*value));
  }
  return out;
}

// --- Text readers (the clipboard) ----------------------------------------------------

TextResult text_duration(json::Reader& r, NoteDuration& out) {
  // The duration is taken as a Value first, so that the clipboard text goes through the same
  // converter as the chart file.
  auto value = r.read_value();
  if (!value) return std::unexpected(std::move(value.error()));
  auto d = json::note_duration_from_value(*value);
  // The reader's own errors pass on unchanged above, but the converter's message has to be wrapped
  // by the reader to become a json::Error.
  if (!d) return std::unexpected(r.error(std::move(d.error())));
  out = *d;
  return {};
}

// Text counterpart of read_text. The output is assigned only after the whole string has been read,
// so a failure leaves it as it was.
TextResult text_string(json::Reader& r, ShortText& out) {
  auto text = json::string_from_text(r);
  if (!text) return std::unexpected(std::move(text.error()));
  out = *text;
  return {};
}

// Mirrors kNoteFields in keys, order and required flags, but reads from a json::Reader instead of
// a Value. A field added to one table belongs in the other too, and the static_assert above covers
// only kNoteFields.
constexpr json::TextField<MidiNote> kNoteTextFields[] = {
    {"voice", kOptional, [](json::Reader& r, MidiNote& n) { return json::read_into(r, n.voice); }},
    {"tie", kOptional, [](json::Reader& r, MidiNote& n) { return json::read_into(r, n.tie); }},
    {"slur", kOptional, [](json::Reader& r, MidiNote& n) { return json::read_into(r, n.slur); }},
    {"lyric", kOptional, [](json::Reader& r, MidiNote& n) { return text_string(r, n.lyric); }},
    {"dynamic", kOptional, [](json::Reader& r, MidiNote& n) { return text_string(r, n.dynamic); }},
    {"articulation", kOptional, [](json::Reader& r, MidiNote& n) { return text_string(r, n.articulation); }},
    {"staff", kRequired, [](json::Reader& r, MidiNote& n) { return json::read_into(r, n.staff); }},
    {"pitch", kRequired, [](json::Reader& r, MidiNote& n) { return json::read_into(r, n.pitch); }},
    {"start", kRequired, [](json::Reader& r, MidiNote& n) { return json::read_into(r, n.start); }},
    {"duration", kRequired, [](json::Reader& r, MidiNote& n) { return text_duration(r, n.duration); }},
    {"spelling", kOptional, [](json::Reader& r, MidiNote& n) { return json::read_into(r, n.spelling); }},
    {"velocity", kOptional, [](json::Reader& r, MidiNote& n) { return json::read_into(r, n.velocity); }},
};

// Must stay in step with kRestFields, so that a rest has the same required fields in the clipboard
// as in a chart file.
constexpr json::TextField<Rest> kRestTextFields[] = {
    {"voice", kOptional, [](json::Reader& r, Rest& x) { return json::read_into(r, x.voice); }},
    {"staff", kRequired, [](json::Reader& r, Rest& x) { return json::read_into(r, x.staff); }},
    {"start", kRequired, [](json::Reader& r, Rest& x) { return json::read_into(r, x.start); }},
    {"duration", kRequired, [](json::Reader& r, Rest& x) { return text_duration(r, x.duration); }},
};

}  // namespace

std::optional<std::uint64_t> staff_index_from_key(std::string_view key) {
  // The largest 64-bit value has 20 digits, so longer keys are refused at once. "0" alone is
  // valid, while an empty key or a leading zero as in "00" is not.
  if (key.empty() || key.size() > 20 || (key.size() > 1 && key[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : key) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    // Tests for overflow before multiplying, because unsigned arithmetic would wrap silently. With
    // value 1844674407370955161, a final digit 5 passes and gives 18446744073709551615, while 6
    // lowers the bound to 1844674407370955160 and is refused.
    if (value > (UINT64_MAX - d) / 10) return std::nullopt;
    value = value * 10 + d;
  }
  return value;
}

// Compares names exactly, including case. The result indexes kNoteFields directly, so callers must
// test for kSkip first.
std::size_t MidiNote::field_from_name(std::string_view key) {
  for (std::size_t i = 0; i < kSkip; ++i) {
    if (kNoteFields[i].key == key) return i;
  }
  return kSkip;
}

json::Read<MidiNote> MidiNote::record_from_json_value(const json::Value& v) { return read_note(v); }

// Elements go through read_note, so a note in a list follows the same rules as one read alone by
// record_from_json_value.
json::Read<std::vector<MidiNote>> MidiNote::from_json_value(const json::Value& v) {
  return json::read_array<MidiNote>(v, read_note);
}

json::Read<Rest> Rest::record_from_json_value(const json::Value& v) {
  return json::read_record<Rest>(v, "struct Rest", kRestFields);
}

json::Read<std::vector<Rest>> Rest::from_json_value(const json::Value& v) {
  return json::read_array<Rest>(v, record_from_json_value);
}

std::expected<MidiNote, json::Error> MidiNote::from_json_text(std::string_view text) {
  return json::read_text_document(text, "struct MidiNote", kNoteTextFields);
}

std::expected<Rest, json::Error> Rest::from_json_text(std::string_view text) {
  return json::read_text_document(text, "struct Rest", kRestTextFields);
}

// Uses the shared write_json template, so the compact form leaves out the same defaults: voice 0,
// false tie or slur, empty texts and an unset spelling.
void MidiNote::write_compact_json(std::string& out) const {
  json::CompactWriter w(out);
  write_json(w);
}

void Rest::write_compact_json(std::string& out) const {
  json::CompactWriter w(out);
  write_json(w);
}

// The map sorts by number and not by text, so staff 2 comes before staff 10 when the clefs are
// written back.
json::Read<std::map<std::uint64_t, Clef>> SignatureChanges::deserialize_clefs(const json::Value& v) {
  return read_staff_map<Clef>(v, Clef::from_json_value);
}

json::Read<std::map<std::uint64_t, KeySignature>> SignatureChanges::deserialize_staff_keys(const json::Value& v) {
  return read_staff_map<KeySignature>(v, KeySignature::from_json_value);
}

json::Read<SignatureChanges> SignatureChanges::from_json_value(const json::Value& v) {
  return json::read_record<SignatureChanges>(v, "struct SignatureChanges", kSignatureFields);
}

// The field readers check only the form of the data. Whether the events fit the bar is left to
// validate(), which needs the bar length and staff count that are not available here.
json::Read<MeasureNotation> MeasureNotation::from_json_value(const json::Value& v) {
  return json::read_record<MeasureNotation>(v, "struct MeasureNotation", kMeasureFields);
}

}  // namespace notation
