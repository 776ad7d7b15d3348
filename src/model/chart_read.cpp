// Reading chart JSON: the structural checks, the record readers, the meter
// rule, and the two entries (chart files, and charts inside the session file).
#include "json/read.h"
#include "model/chart.h"

namespace model {

namespace {

using json::Field;
using json::kOptional;
using json::kRequired;
using json::Value;
using Result = std::expected<void, std::string>;

// --- Structural checks -------------------------------------------------------------

// require_object on a member that must be an object when present.
Result require_present(const Value& parent, std::string_view key) {
  // Only a missing key passes. An explicit null is found, is not an object, and is refused.
  if (const Value* v = parent.find(key)) return require_object(*v);
  return {};
}

// require_object on a member that must be an object unless absent or null.
Result require_unless_null(const Value& parent, std::string_view key) {
  const Value* v = parent.find(key);
  if (v && !v->is_null()) return require_object(*v);
  return {};
}

// Judges only the elements. A missing member, a null or a non-array passes here untouched, and an
// empty array has nothing to refuse. A null inside the array fails, because every element must be
// an object.
Result require_elements(const Value& parent, std::string_view key) {
  const Value* v = parent.find(key);
  if (!v || !v->is_array()) return {};
  for (const Value& item : v->as_array()) {
    if (auto r = require_object(item); !r) return r;
  }
  return {};
}

// The signatures value itself may not be null, though its four members may.
Result check_signatures(const Value& signatures) {
  if (auto r = require_object(signatures); !r) return r;
  for (std::string_view key : {"key", "meter", "clefs", "staffKeys"}) {
    if (auto r = require_unless_null(signatures, key); !r) return r;
  }
  // staffKeys may still be null or absent at this point, and then there is nothing to walk. When
  // it is an object, each of its values must be an object too, and null is refused at that level.
  if (const Value* keys = signatures.find("staffKeys"); keys && keys->is_object()) {
    for (const json::Member& m : keys->as_object()) {
      if (auto r = require_object(m.value); !r) return r;
    }
  }
  return {};
}

// A bar without notation passes, but a null notation or a null signatures inside it fails. A
// missing "varovi" also passes here; kBarFields marks it required, so that is judged when the bar
// is read.
Result check_bar(const Value& bar) {
  if (auto r = require_object(bar); !r) return r;
  if (const Value* notation = bar.find("notation")) {
    if (auto r = require_object(*notation); !r) return r;
    if (const Value* signatures = notation->find("signatures")) {
      if (auto r = check_signatures(*signatures); !r) return r;
    }
    if (auto r = require_elements(*notation, "notes"); !r) return r;
    if (auto r = require_elements(*notation, "rests"); !r) return r;
  }
  return require_elements(bar, "varovi");
}

// Walks the raw JSON tree before any record is built and stops at the first fault. Both entries
// call it ahead of Input::from_json_value, so a wrongly shaped element gets the message from
// require_object rather than one from the record readers.
Result check_structure(const Value& chart) {
  if (auto r = require_object(chart); !r) return r;
  if (const Value* notation = chart.find("notation")) {
    if (auto r = require_object(*notation); !r) return r;
    if (auto r = require_present(*notation, "key"); !r) return r;
    if (auto r = require_elements(*notation, "staves"); !r) return r;
  }
  // A "bars" that is missing or not an array is not refused here. kInputFields marks it required
  // and reads it as an array of Bar.
  if (const Value* bars = chart.find("bars"); bars && bars->is_array()) {
    for (const Value& bar : bars->as_array()) {
      if (auto r = check_bar(bar); !r) return r;
    }
  }
  return {};
}

// --- Record readers ------------------------------------------------------------------

constexpr Field<Chord> kChordFields[] = {
    {"start", kOptional, [](const Value& v, Chord& c) { return json::read_into(v, c.start); }},
    {"root", kOptional, [](const Value& v, Chord& c) { return json::read_into(v, c.root); }},
    {"accidental", kOptional, [](const Value& v, Chord& c) { return json::read_into(v, c.accidental); }},
    {"quality", kOptional, [](const Value& v, Chord& c) { return json::read_into(v, c.quality); }},
    {"tensions", kOptional, [](const Value& v, Chord& c) { return json::read_into(v, c.tensions); }},
    {"bass", kOptional, [](const Value& v, Chord& c) { return json::read_into(v, c.bass); }},
    {"beats", kOptional, [](const Value& v, Chord& c) { return json::read_into(v, c.beats); }},
};

// Only "varovi" is required, so a bar object holding nothing else can be read. Nested records go
// through their own from_json_value, and json::assign passes on either the value or the error.
constexpr Field<Bar> kBarFields[] = {
    {"barline", kOptional,
     [](const Value& v, Bar& b) { return json::assign(b.barline, Barline::from_json_value(v)); }},
    {"section", kOptional, [](const Value& v, Bar& b) { return json::read_into(v, b.section); }},
    {"notation", kOptional,
     [](const Value& v, Bar& b) { return json::assign(b.notation, notation::MeasureNotation::from_json_value(v)); }},
    {"varovi", kRequired,
     [](const Value& v, Bar& b) { return json::assign(b.varovi, json::read_array<Chord>(v, Chord::from_json_value)); }},
};

// Only "bars" is required. Input differs from Chart in its meter, which stays optional here so
// that chart_from_input can tell a written meter from a missing one.
constexpr Field<Input> kInputFields[] = {
    {"version", kOptional, [](const Value& v, Input& c) { return json::read_into(v, c.version); }},
    {"title", kOptional, [](const Value& v, Input& c) { return json::read_into(v, c.title); }},
    {"zoom", kOptional, [](const Value& v, Input& c) { return json::read_into(v, c.zoom); }},
    {"beatsPerBar", kOptional, [](const Value& v, Input& c) { return json::read_into(v, c.beatsPerBar); }},
    {"meter", kOptional,
     [](const Value& v, Input& c) -> Result {
       // Present means a string: null is a read error here.
       std::string meter;
       // Reading into a local first means c.meter is set only after the read has succeeded.
       if (auto r = json::read_into(v, meter); !r) return r;
       c.meter = std::move(meter);
       return {};
     }},
    {"fixedBarsPerRow", kOptional, [](const Value& v, Input& c) { return json::read_into(v, c.fixedBarsPerRow); }},
    {"barsPerRow", kOptional, [](const Value& v, Input& c) { return json::read_into(v, c.barsPerRow); }},
    {"notation", kOptional,
     [](const Value& v, Input& c) { return json::assign(c.notation, notation::ScoreSettings::from_json_value(v)); }},
    {"bars", kRequired,
     [](const Value& v, Input& c) { return json::assign(c.bars, json::read_array<Bar>(v, Bar::from_json_value)); }},
};

// Takes the input by value so that its strings and bars can be moved into the chart instead of
// copied. It cannot fail and checks nothing.
Chart chart_from_input(Input in) {
  Chart chart;
  chart.version = in.version;
  chart.title = std::move(in.title);
  chart.zoom = in.zoom;
  chart.beatsPerBar = in.beatsPerBar;
  // A written meter wins, and it is not compared with beatsPerBar here. Without one, beatsPerBar 3
  // gives "3/4" and 3.25 gives "custom".
  chart.meter = in.meter ? std::move(*in.meter) : meter_for_beats(in.beatsPerBar);
  chart.fixedBarsPerRow = in.fixedBarsPerRow;
  chart.barsPerRow = in.barsPerRow;
  chart.notation = std::move(in.notation);
  chart.bars = std::move(in.bars);
  return chart;
}

// Only Chart::from_json adds this prefix; the session entry passes the bare fault on.
std::string invalid_chart(std::string_view fault) {
  std::string out = "Invalid chart JSON: ";
  out.append(fault);
  return out;
}

}  // namespace

// The type test comes first, so as_object() is only reached for an object. The property test looks
// at the direct members of this one object; a nested object needs its own call, which is why
// check_structure descends level by level.
Result require_object(const json::Value& v) {
  if (!v.is_object()) return std::unexpected("Chart, measures and chords must be objects.");
  if (v.as_object().find("__proto__")) return std::unexpected("The chart contains an unsupported property.");
  return {};
}

// Exact comparison works because each listed value has an exact double form. The count is in
// quarter notes, so seven eighths make 3.5. A bar of 6 is "6/4"; a 6/8 bar lasts 3 quarters and
// would come out as "3/4". Anything else, such as 4.5 or NaN, falls through to "custom".
std::string meter_for_beats(double beats) {
  if (beats == 2) return "2/4";
  if (beats == 3) return "3/4";
  if (beats == 3.5) return "7/8";
  if (beats == 4) return "4/4";
  if (beats == 5) return "5/4";
  if (beats == 6) return "6/4";
  return "custom";
}

// All seven chord fields are optional, and nothing musical is judged: a root of "H" is just a
// string at this step. validate_chord is the function that knows the note letters.
json::Read<Chord> Chord::from_json_value(const json::Value& v) {
  return json::read_record<Chord>(v, "struct Chord", kChordFields);
}

json::Read<Bar> Bar::from_json_value(const json::Value& v) {
  return json::read_record<Bar>(v, "struct Bar", kBarFields);
}

json::Read<Input> Input::from_json_value(const json::Value& v) {
  return json::read_record<Input>(v, "struct Chart", kInputFields);
}

// Takes a value that is already parsed, so there is no size limit and no reader to finish. The
// chart is returned without normalize, unlike the one from from_json, so a caller must not count
// on what that step establishes.
std::expected<Chart, std::string> Chart::from_session_value(const json::Value& value) {
  if (auto s = check_structure(value); !s) return std::unexpected(std::move(s.error()));
  auto input = Input::from_json_value(value);
  if (!input) return std::unexpected(std::move(input.error()));
  return chart_from_input(std::move(*input));
}

std::expected<Chart, std::string> Chart::from_json(std::string_view bytes) {
  // The limit is tested on the raw byte count before any parsing, so an oversized file costs no
  // parse. A file of exactly the limit passes.
  if (bytes.size() > kMaxChartFileBytes) return std::unexpected("File exceeds 96 MB.");
  json::Reader reader(bytes);
  auto value = reader.read_value();
  if (!value) return std::unexpected(invalid_chart(value.error().text()));
  if (auto s = check_structure(*value); !s) return std::unexpected(invalid_chart(s.error()));
  auto input = Input::from_json_value(*value);
  if (!input) return std::unexpected(invalid_chart(input.error()));
  Chart chart = chart_from_input(std::move(*input));
  // finish() runs only after the value has been checked and converted, so a structural or field
  // fault is reported ahead of anything finish() finds.
  if (auto f = reader.finish(); !f) return std::unexpected(invalid_chart(f.error().text()));
  // An error from normalize goes back as it is, without the "Invalid chart JSON" prefix.
  return normalize(std::move(chart));
}

}  // namespace model
