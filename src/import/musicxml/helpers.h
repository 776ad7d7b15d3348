// What every step of the MusicXML reader shares: element lookups by local
// name, element texts, exact decimal numbers, durations on the 480-tick grid,
// note values, pitches, dynamics, accidentals, endings, and the two lists a
// reading fills besides the chart (the import's warnings and a bar's review
// notes).
//
// Names are compared by local name: a namespace prefix ("mx:note") is dropped.
// The text of an element is its first child node when that node is text or
// CDATA (with the text and CDATA nodes right after it, which an XML reader
// that merges them would give as one); an element whose first child is an
// element or a comment has no text. Documents are parsed keeping
// whitespace-only text, so that "<duration> </duration>" has a text, empty
// once trimmed.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "import/musicxml/tree.h"
#include "model/chart.h"
#include "notation/note_value.h"

namespace import::musicxml {

// How every MusicXML text is parsed: entities and CDATA as usual, and
// whitespace-only text, comments and processing instructions kept as nodes
// (a comment before an element's text means it has none). Document type
// declarations are skipped, never read, and nothing outside the text is ever
// loaded.
inline constexpr unsigned kParseOptions =
    pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_comments | pugi::parse_pi;

// --- Elements and texts ------------------------------------------------------------

// The element's name without its namespace prefix.
inline std::string_view local_name(const Node& node) { return node.local_name(); }
inline bool is_named(const Node& node, std::string_view name) {
  return node.type() == pugi::node_element && node.local_name() == name;
}

// The first child element with that local name, or an empty node.
Node child_element(const Node& element, std::string_view name);
// The first attribute with that local name, or an empty attribute.
pugi::xml_attribute attribute(const Node& element, std::string_view name);
// Whether the element has such an attribute whose value is exactly `value`.
bool attribute_is(const Node& element, std::string_view name, std::string_view value);

// The element's own text as written, or none.
std::optional<std::string> element_text(const Node& element);
// The element's text trimmed of Unicode white space, or none.
std::optional<std::string> trimmed_text(const Node& element);
// The text of the first child with that name, trimmed of Unicode white
// space; none when there is no such child or it has no text. May be empty.
std::optional<std::string> child_text(const Node& element, std::string_view name);
// The same text, required: "Missing <{name}> in MusicXML." when the child is
// missing, has no text or only white space.
std::expected<std::string, std::string> required_text(const Node& element, std::string_view name);
std::string missing_message(std::string_view name);
// The words of a text (split at runs of Unicode white space) joined by
// single spaces.
std::string collapse_white_space(std::string_view text);

// Calls `visit` for every element below `element` (not the element itself),
// in document order. `visit` returns false to stop.
template <class F>
void for_each_descendant(const Node& element, F&& visit) {
  element.for_each_descendant(visit);
}
// The first element below `element` with that local name, or an empty node.
Node first_descendant(const Node& element, std::string_view name);

// --- Numbers -------------------------------------------------------------------------

// An exact decimal read from a text: numerator / 10^k, k the number of
// fraction digits (0 to 9). Never reduced.
struct Decimal {
  __int128 numerator = 0;
  __int128 denominator = 1;

  friend bool operator==(const Decimal&, const Decimal&) = default;
};

std::expected<Decimal, std::string> parse_decimal(std::string_view text);
// A whole decimal in the signed 32-bit range ("2.0" is 2).
std::expected<std::int32_t, std::string> parse_integer(std::string_view text);
// An optional "+" and one or more ASCII digits, as an unsigned 64-bit value.
std::optional<std::uint64_t> parse_unsigned(std::string_view text);

// A duration in divisions as ticks at 480 per quarter note, exactly; may be
// zero or negative.
std::expected<std::int64_t, std::string> duration_ticks(std::string_view text, const std::optional<Decimal>& divisions);

// --- Notes -----------------------------------------------------------------------------

// The note value lasting exactly `ticks`, with a warning when the written
// type, dots or tuplet say otherwise.
std::expected<notation::NoteDuration, std::string> note_value(const Node& note, std::int64_t ticks,
                                                              std::vector<std::string>& warnings);

// The same from a note's "type" text, its number of "dot" children and its
// "time-modification" child (or an empty node).
std::expected<notation::NoteDuration, std::string> note_value(const std::optional<std::string>& type,
                                                              std::size_t dots, const Node& tuplet,
                                                              std::int64_t ticks, std::vector<std::string>& warnings);

struct Pitch {
  std::uint8_t midi = 60;
  std::int16_t step_number = 28;  // octave x 7 + letter index, C 0 to B 6

  friend bool operator==(const Pitch&, const Pitch&) = default;
};
std::expected<Pitch, std::string> read_pitch(const Node& note);
// The same from the note's "pitch" child (or an empty node).
std::expected<Pitch, std::string> read_pitch_element(const Node& pitch);

// The first "dynamics" below the element: "pp" to "ff", or none (with a
// warning for any other mark).
std::optional<std::string_view> read_dynamic(const Node& element, std::vector<std::string>& warnings);
// The same from the "dynamics" element found (or an empty node).
std::optional<std::string_view> dynamic_of(const Node& dynamics, std::vector<std::string>& warnings);

// "-1" "b", "0" "", "1" "#".
std::expected<std::string, std::string> accidental_text(std::string_view alter);

// The staff number of a note or direction: 1 without a "staff" child (or
// without its text), else 1 to 8.
std::expected<std::uint64_t, std::string> note_staff(const Node& element);
// The same from the "staff" child's trimmed text.
std::expected<std::uint64_t, std::string> staff_from_text(const std::optional<std::string>& text);

// The children a note's readers look at, found in one pass over the note.
struct NoteChildren {
  Node grace, cue, chord, rest, duration, voice, staff, pitch, type, tuplet, lyric;
  std::size_t dots = 0;
  std::size_t lyrics = 0;

  explicit NoteChildren(const Node& note);
};

// --- Bars and warnings -------------------------------------------------------------------

std::expected<void, std::string> set_ending(model::Bar& bar, std::uint8_t number);

inline constexpr std::size_t kMaxReviewFlags = 128;
inline constexpr std::size_t kMaxReviewFlagChars = 1000;
// Adds a review flag to the bar (cut to 1,000 characters), unless the bar
// holds 128 flags or an equal one. Never fails.
void add_review_warning(model::Bar& bar, std::string_view text);
// Adds a warning unless an equal one is listed.
void push_warning(std::vector<std::string>& warnings, std::string_view text);

}  // namespace import::musicxml
