/*
 * Walks a measure's elements in document order, moving a position by the durations it meets and
 * applying each attributes element where it stands. PartAttributeState holds the divisions and the
 * signatures and clefs in force, while MeasureAttributeState holds the position and what this
 * measure has declared so far. Position 0 stands for the start of the measure, the one place where
 * a signature or clef may change; repeating the value in force is accepted later too. The first
 * failure ends the walk with its message, and updates already made to either state stay.
 */
#include "import/musicxml/attributes.h"

namespace import::musicxml {
namespace {

using Check = std::expected<void, std::string>;
std::unexpected<std::string> fail(std::string_view message) { return std::unexpected(std::string(message)); }

constexpr std::string_view kModeWarning =
    "Key signature retained. The selector displays its relative major. The original mode is not stored.";

// Moves the position by a duration text; `overflow` names the message of a
// sum that leaves 64 bits.
Check advance(std::int64_t& position, const Node& element, const PartAttributeState& part, bool backwards,
              std::string_view overflow) {
  auto text = required_text(element, "duration");
  if (!text) return std::unexpected(std::move(text.error()));
  auto ticks = duration_ticks(*text, part.divisions);
  if (!ticks) return std::unexpected(std::move(ticks.error()));
  // The builtins return true on overflow but still store the wrapped result, so the position means
  // nothing after this failure.
  const bool overflowed = backwards ? __builtin_sub_overflow(position, *ticks, &position)
                                    : __builtin_add_overflow(position, *ticks, &position);
  if (overflowed) return fail(overflow);
  return {};
}

// Without a divisions child the earlier value stays in force, so an element that only changes a
// clef does not disturb later durations.
Check read_divisions(const Node& attributes, PartAttributeState& part) {
  const auto text = child_text(attributes, "divisions");
  if (!text) return {};
  auto value = parse_decimal(*text);
  if (!value) return std::unexpected(std::move(value.error()));
  if (value->numerator <= 0) return fail("The <divisions> value must be positive.");
  part.divisions = *value;
  return {};
}

// An empty staff number means the whole part, and the same optional serves as the key of
// `state.times`.
Check read_time(const Node& time, PartAttributeState& part, MeasureAttributeState& state) {
  auto staff = staff_number_attribute(time);
  if (!staff) return std::unexpected(std::move(staff.error()));
  std::size_t beats_children = 0;
  // Counted before the text is read, so a signature made of two fractions is refused instead of
  // being taken as its first one.
  for (Node c = time.first_child(); c; c = c.next_sibling()) beats_children += is_named(c, "beats");
  if (beats_children != 1) return fail("Time signatures with multiple fractions are unsupported.");
  auto beats = required_text(time, "beats");
  if (!beats) return std::unexpected(std::move(beats.error()));
  auto beat_type = required_text(time, "beat-type");
  if (!beat_type) return std::unexpected(std::move(beat_type.error()));
  const auto signature = notation::TimeSignature::parse(*beats + "/" + *beat_type);
  if (!signature) return fail("Unsupported time signature.");

  MeasureAttributes& now = part.attributes;
  bool changes;
  if (*staff) {
    changes = *signature != now.time_of(**staff);
  } else {
    changes = *signature != now.time;
    // A part-wide signature also replaces the staves' own. If the part has 4/4 and staff 2 has
    // 3/4, an unnumbered 4/4 is still a change, because staff 2 would move.
    for (const auto& [s, t] : now.staff_times) changes = changes || t != *signature;
  }
  if (changes && state.position != 0) return fail("Move time signature changes to the start of the measure.");
  // Compares with everything this measure has declared, whatever its scope: 4/4 for staff 1 and
  // then 3/4 for staff 2 fails. Values carried in `part` are not compared here.
  for (const auto& [scope, t] : state.times) {
    if (t != *signature) {
      return fail("All staves must share one time signature. Conflicting signatures and polymeter are unsupported.");
    }
  }
  state.times[*staff] = *signature;
  if (*staff) {
    now.staff_times[**staff] = *signature;
  } else {
    now.time = *signature;
    // Without this, time_of would go on returning a staff's old entry instead of the new part-wide
    // value.
    now.staff_times.clear();
  }
  // Set even when the signature equals the one in force, so an explicit restatement counts as
  // seen.
  part.time_seen = true;
  return {};
}

// Works like read_time, except that staves may have different keys; only two values for the same
// scope conflict.
Check read_key(const Node& key, PartAttributeState& part, MeasureAttributeState& state,
               std::vector<std::string>& warnings) {
  auto staff = staff_number_attribute(key);
  if (!staff) return std::unexpected(std::move(staff.error()));
  auto fifths_text = required_text(key, "fifths");
  if (!fifths_text) return std::unexpected(std::move(fifths_text.error()));
  auto fifths = parse_integer(*fifths_text);
  if (!fifths) return std::unexpected(std::move(fifths.error()));
  // The range is checked before the cast, which could otherwise turn a large number into a
  // plausible key.
  if (*fifths < -7 || *fifths > 7) return fail("Invalid key signature.");
  const auto value = static_cast<std::int8_t>(*fifths);

  MeasureAttributes& now = part.attributes;
  bool changes;
  if (*staff) {
    changes = value != now.key_of(**staff);
  } else {
    changes = value != now.key;
    for (const auto& [s, k] : now.staff_keys) changes = changes || k != value;
  }
  if (changes && state.position != 0) return fail("Move key changes to the start of the measure.");
  // Keeps the first value for the scope, so an equal repeat passes. The whole part and a staff are
  // separate scopes: an unnumbered 0 followed by 3 for staff 2 leaves staff 2 at 3, while the
  // reverse order clears the staff's entry and leaves it at 0.
  const auto [held, added] = state.keys.try_emplace(*staff, value);
  if (!added && held->second != value) {
    return fail("Conflicting key signatures for the same staff at the start of the measure.");
  }
  if (*staff) {
    now.staff_keys[**staff] = value;
  } else {
    now.key = value;
    now.staff_keys.clear();
  }
  // The mode does not affect what is stored. An absent mode, none and major pass silently; another
  // value adds the warning and the fifths are kept.
  if (const auto mode = child_text(key, "mode"); mode && *mode != "none" && *mode != "major") {
    push_warning(warnings, kModeWarning);
  }
  return {};
}

std::expected<notation::Clef, std::string> clef_value(const Node& clef) {
  auto octave = parse_integer(child_text(clef, "clef-octave-change").value_or("0"));
  if (!octave) return std::unexpected(std::move(octave.error()));
  if (*octave != 0) return fail("Octave-transposing clefs are unsupported.");
  auto sign = required_text(clef, "sign");
  if (!sign) return std::unexpected(std::move(sign.error()));
  const auto line = child_text(clef, "line");
  if (*sign == "G" && (!line || *line == "2")) return notation::Clef::Treble;
  if (*sign == "F" && (!line || *line == "4")) return notation::Clef::Bass;
  if (*sign == "C" && line && *line == "3") return notation::Clef::Alto;
  return fail("Unsupported clef. Use treble on line 2, bass on line 4 or alto on line 3.");
}

Check read_clef(const Node& clef, PartAttributeState& part, MeasureAttributeState& state) {
  auto number = staff_number_attribute(clef);
  if (!number) return std::unexpected(std::move(number.error()));
  // A clef without a number belongs to staff 1 alone, unlike times and keys, where it would cover
  // the whole part.
  const std::uint64_t staff = number->value_or(1);
  auto value = clef_value(clef);
  if (!value) return std::unexpected(std::move(value.error()));
  // clef_of gives treble for a staff with no clef yet, so a first treble clef is accepted in
  // mid-measure while a first bass clef is not.
  if (state.position != 0 && *value != part.attributes.clef_of(staff)) {
    return fail("Move clef changes to the start of the measure.");
  }
  const auto [held, added] = state.clefs.try_emplace(staff, *value);
  if (!added && held->second != *value) return fail("Conflicting clefs for the same staff at the start of the measure.");
  part.attributes.staff_clefs[staff] = *value;
  return {};
}

// Divisions first, then every time, every key and every clef, whatever
// their order in the element.
Check read_attributes(const Node& attributes, PartAttributeState& part, MeasureAttributeState& state,
                      std::vector<std::string>& warnings) {
  if (auto d = read_divisions(attributes, part); !d) return d;
  // Separate passes make the outcome independent of how the kinds are mixed: with a bad key before
  // a bad time, the time's message is returned. Within one kind, document order still counts.
  for (Node c = attributes.first_child(); c; c = c.next_sibling()) {
    if (is_named(c, "time")) {
      if (auto t = read_time(c, part, state); !t) return t;
    }
  }
  for (Node c = attributes.first_child(); c; c = c.next_sibling()) {
    if (is_named(c, "key")) {
      if (auto k = read_key(c, part, state, warnings); !k) return k;
    }
  }
  for (Node c = attributes.first_child(); c; c = c.next_sibling()) {
    if (is_named(c, "clef")) {
      if (auto k = read_clef(c, part, state); !k) return k;
    }
  }
  return {};
}

}  // namespace

// A staff's own entry wins over the part-wide value, which covers staves that have none.
notation::TimeSignature MeasureAttributes::time_of(std::uint64_t staff) const {
  const auto it = staff_times.find(staff);
  return it == staff_times.end() ? time : it->second;
}

std::int8_t MeasureAttributes::key_of(std::uint64_t staff) const {
  const auto it = staff_keys.find(staff);
  return it == staff_keys.end() ? key : it->second;
}

notation::Clef MeasureAttributes::clef_of(std::uint64_t staff) const {
  const auto it = staff_clefs.find(staff);
  return it == staff_clefs.end() ? notation::Clef::Treble : it->second;
}

// The two layers differ: an error means an unusable number, while an empty optional means the
// attribute is absent and the caller chooses the scope. A returned number lies between 1 and
// kMaxStaves.
std::expected<std::optional<std::uint64_t>, std::string> staff_number_attribute(const Node& element) {
  const pugi::xml_attribute number = attribute(element, "number");
  if (!number) return std::optional<std::uint64_t>();
  const auto value = parse_unsigned(number.value());
  if (!value) return fail("Invalid staff number.");
  if (*value < 1 || *value > notation::kMaxStaves) return fail("Staff number out of range.");
  return std::optional<std::uint64_t>(*value);
}

std::expected<void, std::string> read_measure_attributes(const Node& measure, PartAttributeState& part,
                                                         MeasureAttributeState& state,
                                                         std::vector<std::string>& warnings) {
  for (Node child = measure.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    const std::string_view name = local_name(child);
    if (name == "note") {
      const NoteChildren note(child);
      // A chord note starts together with the note before it and a grace note takes no measured
      // time, so neither may move the position or needs a duration.
      if (note.chord || note.grace) continue;
      const auto duration = trimmed_text(note.duration);
      if (!duration || duration->empty()) return std::unexpected(missing_message("duration"));
      auto ticks = duration_ticks(*duration, part.divisions);
      if (!ticks) return std::unexpected(std::move(ticks.error()));
      if (__builtin_add_overflow(state.position, *ticks, &state.position)) return fail("Duration out of range.");
    } else if (name == "backup" || name == "forward") {
      if (auto a = advance(state.position, child, part, name == "backup", "Position out of range."); !a) return a;
    } else if (name == "attributes") {
      // Divisions read here apply to the durations that follow, not to those already added, so
      // children must be handled in document order.
      if (auto a = read_attributes(child, part, state, warnings); !a) return a;
    }
  }
  return {};
}

}  // namespace import::musicxml
