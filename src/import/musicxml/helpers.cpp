// Sections:
//   elements and texts ..... local_name, child_element, attribute, element_text, child_text
//   numbers ................ parse_decimal, parse_integer, parse_unsigned, duration_ticks
//   notes .................. note_value, read_pitch, read_dynamic, accidental_text, note_staff
//   bars and warnings ...... set_ending, add_review_warning, push_warning
#include "import/musicxml/helpers.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "notation/text.h"

namespace import::musicxml {
namespace {

// The result converts to any std::expected whose error is a std::string, so functions with
// different value types can share it.
std::unexpected<std::string> fail(std::string_view message) { return std::unexpected(std::string(message)); }

// Strips Unicode white space at both ends by decoding whole characters, so a multi-byte space goes
// as well. The result is a view into the caller's text and must not outlive it.
std::string_view trimmed(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    if (!notation::is_unicode_space(notation::next_char(text, next))) break;
    begin = next;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Step back to the start of the last character.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t next = start;
    // Decoding from the found start must finish exactly at end. If it does not, the bytes are no
    // single character and trimming stops rather than cutting into them.
    if (!notation::is_unicode_space(notation::next_char(text, next)) || next != end) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

// True for empty text as well, so a caller that needs at least one digit must check for that
// itself.
bool all_digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// --- Elements and texts ------------------------------------------------------------

Node child_element(const Node& element, std::string_view name) {
  for (Node child = element.first_child(); child; child = child.next_sibling()) {
    if (is_named(child, name)) return child;
  }
  return {};
}

// Matches on the part after the colon, so "xlink:href" is found as "href". With several matches
// the first in document order wins, and an empty attribute means none was found.
pugi::xml_attribute attribute(const Node& element, std::string_view name) {
  for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
    const std::string_view full = a.name();
    // Namespace declarations are no attributes of the document's own.
    if (full == "xmlns" || full.starts_with("xmlns:")) continue;
    const auto colon = full.find(':');
    if ((colon == std::string_view::npos ? full : full.substr(colon + 1)) == name) return a;
  }
  return {};
}

bool attribute_is(const Node& element, std::string_view name, std::string_view value) {
  const pugi::xml_attribute a = attribute(element, name);
  // An absent attribute is never equal, even to an empty value, because the handle is tested
  // before the text.
  return a && std::string_view(a.value()) == value;
}

std::optional<std::string> element_text(const Node& element) { return element.text(); }

std::optional<std::string> child_text(const Node& element, std::string_view name) {
  return trimmed_text(child_element(element, name));
}

// Takes a node already looked up. An empty node gives no value, which is how child_text reports an
// absent child.
std::optional<std::string> trimmed_text(const Node& child) {
  if (!child) return std::nullopt;
  auto text = element_text(child);
  if (!text) return std::nullopt;
  const std::string_view t = trimmed(*text);
  // The view points into *text, so the trimmed part is copied into a new string before the old one
  // is overwritten. Equal sizes mean nothing was trimmed, and the copy is saved.
  if (t.size() != text->size()) *text = std::string(t);
  return text;
}

std::string missing_message(std::string_view name) { return "Missing <" + std::string(name) + "> in MusicXML."; }

// Turns each inner run of white space into one plain space and drops it at both ends: "  a \n b "
// becomes "a b".
std::string collapse_white_space(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  bool gap = false;
  while (i < text.size()) {
    const std::size_t from = i;
    if (notation::is_unicode_space(notation::next_char(text, i))) {
      // A gap is only remembered here and written before the next visible character. Leading space
      // is lost because out is still empty, trailing space because no character follows.
      gap = !out.empty();
      continue;
    }
    if (gap) out += ' ';
    gap = false;
    out.append(text.substr(from, i - from));
  }
  return out;
}

// An absent element and one with blank text give the same error, so callers can rely on a
// non-empty string.
std::expected<std::string, std::string> required_text(const Node& element, std::string_view name) {
  auto text = child_text(element, name);
  if (!text || text->empty()) return std::unexpected(missing_message(name));
  return std::move(*text);
}

Node first_descendant(const Node& element, std::string_view name) {
  Node found;
  // The visitor returns true to go on and false once it has its match. Without a match, found
  // stays an empty node.
  for_each_descendant(element, [&](const Node& node) {
    if (local_name(node) != name) return true;
    found = node;
    return false;
  });
  return found;
}

// --- Numbers -------------------------------------------------------------------------

std::expected<Decimal, std::string> parse_decimal(std::string_view text) {
  // Reads the text as an exact fraction, with no floating point: "-1.25" gives value 125 over 100,
  // then -125/100. The fraction is not reduced, and its denominator is always a positive power of
  // ten.
  std::string_view t = trimmed(text);
  if (t.empty() || t.size() > 24) return fail("Invalid MusicXML number.");
  bool negative = false;
  if (t.front() == '-' || t.front() == '+') {
    negative = t.front() == '-';
    t.remove_prefix(1);
  }
  const auto point = t.find('.');
  const std::string_view whole = t.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? std::string_view() : t.substr(point + 1);
  // One side of the point may be empty, so "5." and ".5" pass while "." does not. A second point
  // or an exponent ends up among the digits and is refused there.
  if ((whole.empty() && fraction.empty()) || fraction.size() > 9 || !all_digits(whole) || !all_digits(fraction)) {
    return fail("Invalid MusicXML decimal.");
  }
  __int128 value = 0;
  __int128 denominator = 1;
  // Running through both digit groups with one accumulator drops the point; the denominator below
  // puts the scale back.
  for (std::string_view digits : {whole, fraction}) {
    for (char c : digits) {
      if (__builtin_mul_overflow(value, 10, &value) || __builtin_add_overflow(value, c - '0', &value)) {
        return fail("Number too large.");
      }
    }
  }
  for (std::size_t k = 0; k < fraction.size(); ++k) denominator *= 10;
  return Decimal{negative ? -value : value, denominator};
}

std::expected<std::int32_t, std::string> parse_integer(std::string_view text) {
  auto d = parse_decimal(text);
  if (!d) return std::unexpected(std::move(d.error()));
  // Tests the value, not the spelling: "2.0" is 20/10 and gives 2, while "0.5" is 5/10, leaves a
  // remainder and is refused.
  if (d->numerator % d->denominator != 0) return fail("Microtonal accidentals are unsupported.");
  const __int128 value = d->numerator / d->denominator;
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
    return fail("Numeric value out of range.");
  }
  return static_cast<std::int32_t>(value);
}

// Unlike parse_decimal this does not trim, so surrounding space is refused, as are a minus sign, a
// point and a lone "+". Overflow also gives no value rather than a wrapped one.
std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || !all_digits(text)) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (__builtin_mul_overflow(value, 10u, &value) || __builtin_add_overflow(value, unsigned(c - '0'), &value)) {
      return std::nullopt;
    }
  }
  return value;
}

// Converts a length counted in divisions of a quarter note to ticks, exactly or not at all. With
// divisions 2, "1" is 1 x 480 / 2 = 240 ticks; with divisions 7, 480 / 7 leaves a remainder and is
// refused. Zero and negative lengths pass through, so callers such as note_value check the sign.
std::expected<std::int64_t, std::string> duration_ticks(std::string_view text, const std::optional<Decimal>& divisions) {
  if (!divisions) return fail("Missing <divisions> before the notes.");
  auto d = parse_decimal(text);
  if (!d) return std::unexpected(std::move(d.error()));
  // d = a/b and divisions = c/e: ticks = a x e x 480 / (b x c).
  __int128 numerator;
  if (__builtin_mul_overflow(d->numerator, divisions->denominator, &numerator) ||
      __builtin_mul_overflow(numerator, __int128(notation::TICKS_PER_QUARTER), &numerator)) {
    return fail("MusicXML duration too large.");
  }
  __int128 denominator;
  // parse_decimal yields positive denominators, so for such input the sign here is that of the
  // divisions. Refusing zero also keeps the remainder below from dividing by zero.
  if (__builtin_mul_overflow(d->denominator, divisions->numerator, &denominator) || denominator <= 0) {
    return fail("MusicXML resolution must be positive.");
  }
  if (numerator % denominator != 0) {
    return fail("Rhythm cannot be represented exactly at 480 ticks per quarter note. No quantization was applied.");
  }
  const __int128 ticks = numerator / denominator;
  if (ticks < std::numeric_limits<std::int64_t>::min() || ticks > std::numeric_limits<std::int64_t>::max()) {
    return fail("Duration out of range.");
  }
  return static_cast<std::int64_t>(ticks);
}

// --- Notes -----------------------------------------------------------------------------

namespace {

constexpr std::string_view kWrittenValueWarning =
    "Some notes use different written values with the same duration. Check dots and tuplets against the original.";

// Indexed by the base value of a NoteDuration in note_value, so the order must follow that
// enumeration.
constexpr std::array<std::string_view, 6> kTypeNames = {"whole", "half", "quarter", "eighth", "16th", "32nd"};

bool is_dotted(notation::NoteDuration d) {
  // Relies on the enumeration's order: the dotted values form one block that ends where the
  // triplet values begin. A value added elsewhere would be misjudged here and in is_triplet.
  return d.value >= notation::NoteDuration::DottedWhole && d.value < notation::NoteDuration::TripletWhole;
}
bool is_triplet(notation::NoteDuration d) { return d.value >= notation::NoteDuration::TripletWhole; }

std::size_t count_children(const Node& element, std::string_view name) {
  std::size_t n = 0;
  for (Node child = element.first_child(); child; child = child.next_sibling()) n += is_named(child, name);
  return n;
}

// The letter's index in C D E F G A B, or none.
std::optional<int> step_index(std::string_view step) {
  // The position doubles as the index into kPitchClass and as the diatonic step in
  // read_pitch_element. Lower-case letters are not found.
  static constexpr std::string_view kLetters = "CDEFGAB";
  if (step.size() != 1) return std::nullopt;
  const auto i = kLetters.find(step.front());
  if (i == std::string_view::npos) return std::nullopt;
  return static_cast<int>(i);
}

// Semitones above C for each letter, in the order of step_index.
constexpr int kPitchClass[] = {0, 2, 4, 5, 7, 9, 11};

}  // namespace

std::expected<notation::NoteDuration, std::string> note_value(const Node& note, std::int64_t ticks,
                                                              std::vector<std::string>& warnings) {
  // Gathers the parts from the note's children, then leaves the decision to the overload below.
  return note_value(child_text(note, "type"), count_children(note, "dot"), child_element(note, "time-modification"),
                    ticks, warnings);
}

std::expected<notation::NoteDuration, std::string> note_value(const std::optional<std::string>& type,
                                                              std::size_t dots, const Node& tuplet,
                                                              std::int64_t ticks, std::vector<std::string>& warnings) {
  std::optional<notation::NoteDuration> value;
  // The range is checked before the cast, as a negative or very large count would otherwise wrap
  // to some other, possibly valid, duration.
  if (ticks > 0 && ticks <= std::numeric_limits<std::uint32_t>::max()) {
    value = notation::NoteDuration::from_ticks(static_cast<std::uint32_t>(ticks));
  }
  if (!value) return std::unexpected("Duration of " + std::to_string(ticks) + " ticks cannot be represented exactly.");

  // The ticks alone decide the value; the written type and dots are only compared with it. A
  // dotted value expects exactly one dot and others none, so two dots always warn.
  if (type) {
    const bool same_type = *type == kTypeNames[value->base().value];
    if (!same_type || dots != (is_dotted(*value) ? 1u : 0u)) push_warning(warnings, kWrittenValueWarning);
  }
  if (tuplet) {
    auto actual_text = required_text(tuplet, "actual-notes");
    if (!actual_text) return std::unexpected(std::move(actual_text.error()));
    auto normal_text = required_text(tuplet, "normal-notes");
    if (!normal_text) return std::unexpected(std::move(normal_text.error()));
    auto actual = parse_integer(*actual_text);
    if (!actual) return std::unexpected(std::move(actual.error()));
    auto normal = parse_integer(*normal_text);
    if (!normal) return std::unexpected(std::move(normal.error()));
    if (*actual < 1 || *normal < 1) return fail("Invalid tuplet.");
    // Only 3 in the time of 2 on a triplet value passes quietly. Other ratios, 6 in 4 included,
    // keep the value found from the ticks and add the warning.
    if (!(is_triplet(*value) && *actual == 3 && *normal == 2)) push_warning(warnings, kWrittenValueWarning);
  }
  return *value;
}

std::expected<Pitch, std::string> read_pitch(const Node& note) {
  return read_pitch_element(child_element(note, "pitch"));
}

std::expected<Pitch, std::string> read_pitch_element(const Node& pitch) {
  if (!pitch) return fail("Note has no pitch. Unpitched percussion is unsupported.");
  auto step_text = required_text(pitch, "step");
  if (!step_text) return std::unexpected(std::move(step_text.error()));
  const auto step = step_index(*step_text);
  if (!step) return fail("Invalid MusicXML note name.");
  auto octave_text = required_text(pitch, "octave");
  if (!octave_text) return std::unexpected(std::move(octave_text.error()));
  auto octave = parse_integer(*octave_text);
  if (!octave) return std::unexpected(std::move(octave.error()));
  if (*octave < -1 || *octave > 9) return fail("Note octave outside MIDI range.");
  // An absent alter means an unaltered note.
  auto alter = parse_integer(child_text(pitch, "alter").value_or("0"));
  if (!alter) return std::unexpected(std::move(alter.error()));
  if (*alter < -2 || *alter > 2) return fail("Accidentals beyond double sharps and double flats are unsupported.");
  // C4 gives 12 x (4 + 1) + 0 = 60. The octave check alone is not enough: G sharp 9 gives 120 + 7
  // + 1 = 128 and C flat -1 gives -1, so the sum is checked again before it is narrowed.
  const int midi = 12 * (*octave + 1) + kPitchClass[*step] + *alter;
  if (midi < 0 || midi > 127) return fail("Note pitch outside MIDI range.");
  // The second number counts letter steps and leaves out the alter, so spelling survives: B sharp
  // 4 is MIDI 72 at step 34, C5 is also 72 but at step 35. It is signed because octave -1 starts
  // at -7.
  return Pitch{static_cast<std::uint8_t>(midi), static_cast<std::int16_t>(7 * *octave + *step)};
}

std::optional<std::string_view> read_dynamic(const Node& element, std::vector<std::string>& warnings) {
  return dynamic_of(first_descendant(element, "dynamics"), warnings);
}

std::optional<std::string_view> dynamic_of(const Node& dynamics, std::vector<std::string>& warnings) {
  static constexpr std::string_view kKept[] = {"pp", "p", "mp", "mf", "f", "ff"};
  if (!dynamics) return std::nullopt;
  // Only the first child element counts; text and comment nodes before it are skipped.
  Node mark = dynamics.first_child();
  while (mark && mark.type() != pugi::node_element) mark = mark.next_sibling();
  if (!mark) return std::nullopt;
  const std::string_view name = local_name(mark);
  for (std::string_view kept : kKept) {
    // Returns the table's own literal, not the name from the document, so the view stays valid
    // after the document is gone.
    if (name == kept) return kept;
  }
  push_warning(warnings, "Only dynamics between pp and ff are retained.");
  return std::nullopt;
}

std::expected<std::string, std::string> accidental_text(std::string_view alter) {
  auto value = parse_integer(alter);
  if (!value) return std::unexpected(std::move(value.error()));
  // Zero is a success with empty text, not an error. Double accidentals are refused here although
  // read_pitch_element accepts them.
  switch (*value) {
    case -1: return std::string("b");
    case 0: return std::string();
    case 1: return std::string("#");
    default: return fail("Root and bass support single accidentals only.");
  }
}

std::expected<std::uint64_t, std::string> note_staff(const Node& element) {
  return staff_from_text(child_text(element, "staff"));
}

// Sorts the note's children into their members in one pass, in place of a separate search for each
// name. Names outside the table are ignored.
NoteChildren::NoteChildren(const Node& note) {
  struct Slot {
    std::string_view name;
    Node NoteChildren::*member;
  };
  static constexpr Slot kSlots[] = {
      {"pitch", &NoteChildren::pitch},   {"duration", &NoteChildren::duration}, {"voice", &NoteChildren::voice},
      {"type", &NoteChildren::type},     {"staff", &NoteChildren::staff},       {"chord", &NoteChildren::chord},
      {"rest", &NoteChildren::rest},     {"grace", &NoteChildren::grace},       {"cue", &NoteChildren::cue},
      {"time-modification", &NoteChildren::tuplet},
  };
  for (Node c = note.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    const std::string_view name = local_name(c);
    if (name == "dot") {
      ++dots;
    } else if (name == "lyric") {
      // Counts all lyrics but keeps only the first.
      if (lyrics++ == 0) lyric = c;
    } else {
      for (const Slot& slot : kSlots) {
        if (slot.name != name) continue;
        // The first child of a name wins, as with child_element; later ones are ignored.
        if (!(this->*slot.member)) this->*slot.member = c;
        break;
      }
    }
  }
}

std::expected<std::uint64_t, std::string> staff_from_text(const std::optional<std::string>& text) {
  // A note without a staff element belongs to staff 1. Staff numbers count from 1, so "0" is
  // refused below.
  if (!text) return 1;
  const auto staff = parse_unsigned(*text);
  if (!staff) return fail("Invalid staff number.");
  if (*staff < 1 || *staff > notation::kMaxStaves) {
    return std::unexpected("Maximum " + std::to_string(notation::kMaxStaves) + " staves supported.");
  }
  return *staff;
}

// --- Bars and warnings -------------------------------------------------------------------

std::expected<void, std::string> set_ending(model::Bar& bar, std::uint8_t number) {
  // Setting the same number again is harmless, so several parts may report the same ending for a
  // bar. A different number fails and leaves the stored one as it was.
  if (bar.notation.ending && *bar.notation.ending != number) return fail("Endings differ across parts.");
  bar.notation.ending = number;
  return {};
}

void add_review_warning(model::Bar& bar, std::string_view text) {
  auto& review = bar.notation.review;
  // Once the list is full, further warnings are dropped silently.
  if (review.size() >= kMaxReviewFlags) return;
  const std::string_view cut = notation::first_chars(text, kMaxReviewFlagChars);
  // Compares the shortened text, since that is what the list holds; a long text compared uncut
  // would never match its earlier entry.
  if (std::find(review.begin(), review.end(), cut) != review.end()) return;
  review.emplace_back(cut);
}

void push_warning(std::vector<std::string>& warnings, std::string_view text) {
  // Each distinct text is kept once, in order of first appearance, so a warning raised for many
  // notes shows up as one line.
  if (std::find(warnings.begin(), warnings.end(), text) != warnings.end()) return;
  warnings.emplace_back(text);
}

}  // namespace import::musicxml
