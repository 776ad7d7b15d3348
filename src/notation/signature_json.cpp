/*
 * Converts time and key signatures between JSON values and structs. Reading goes through the field
 * tables and checks types and 8-bit width, not musical ranges; key writing sends the one
 * write_json template through different writers, so the forms agree.
 */
#include "json/record.h"
#include "notation/signature.h"

namespace notation {

namespace {

constexpr json::Field<TimeSignature> kTimeFields[] = {
    {"numerator", json::kRequired, [](const json::Value& v, TimeSignature& t) { return json::read_into(v, t.numerator); }},
    {"denominator", json::kRequired,
     [](const json::Value& v, TimeSignature& t) { return json::read_into(v, t.denominator); }},
};

constexpr json::Field<KeySignature> kKeyFields[] = {
    {"fifths", json::kOptional, [](const json::Value& v, KeySignature& k) { return json::read_into(v, k.fifths); }},
};

}  // namespace

std::expected<std::optional<TimeSignature>, std::string> TimeSignature::from_json_value(const json::Value& v) {
  if (v.is_null()) return std::optional<TimeSignature>();
  // Both fields are required, so neither zero survives a successful read unless the input itself
  // holds it; a denominator of 0 is possible, and bar_ticks allows for it.
  TimeSignature sig{0, 0};
  if (auto r = json::read_record(v, "struct TimeSignature", kTimeFields, sig); !r) {
    return std::unexpected(std::move(r.error()));
  }
  return std::optional<TimeSignature>(sig);
}

std::expected<KeySignature, std::string> KeySignature::from_json_value(const json::Value& v) {
  return json::read_record<KeySignature>(v, "struct KeySignature", kKeyFields);
}

void KeySignature::write_compact_json(std::string& out) const {
  json::CompactWriter w(out);
  write_json(w);
}

json::Value KeySignature::to_json_value() const {
  json::ValueWriter w;
  write_json(w);
  return w.take();
}

}  // namespace notation
