// Sections:
//   kinds .............. kind_tones, the printed texts each kind also accepts
//   degrees ............ apply_degree
//   classification ..... quality_from_degrees
//   root and bass ...... letters, inversions
//   the element ........ read_harmony, printed text, placement
#include "import/musicxml/harmony.h"

#include <algorithm>
#include <array>

#include "model/chart.h"
#include "notation/text.h"

namespace import::musicxml {
namespace {

using Check = std::expected<void, std::string>;
std::unexpected<std::string> fail(std::string_view message) { return std::unexpected(std::string(message)); }

// --- Kinds -------------------------------------------------------------------------------

struct Kind {
  // Matched exactly against the text of the kind element.
  std::string_view name;
  // Each tone is a scale degree and its distance from the root in semitones. Degrees above 7 keep
  // their octave: a ninth is {9, 14}, not {9, 2}.
  std::vector<ChordTone> tones;
};

// Built once, on first use, and shared afterwards. The kind "other" holds only the root, so the
// chord's degree elements must supply the rest of a triad; by itself it fails in
// quality_from_degrees.
const std::vector<Kind>& kinds() {
  static const std::vector<Kind> table = {
      {"major", {{1, 0}, {3, 4}, {5, 7}}},
      {"minor", {{1, 0}, {3, 3}, {5, 7}}},
      {"augmented", {{1, 0}, {3, 4}, {5, 8}}},
      {"diminished", {{1, 0}, {3, 3}, {5, 6}}},
      {"dominant", {{1, 0}, {3, 4}, {5, 7}, {7, 10}}},
      {"major-seventh", {{1, 0}, {3, 4}, {5, 7}, {7, 11}}},
      {"minor-seventh", {{1, 0}, {3, 3}, {5, 7}, {7, 10}}},
      {"diminished-seventh", {{1, 0}, {3, 3}, {5, 6}, {7, 9}}},
      {"augmented-seventh", {{1, 0}, {3, 4}, {5, 8}, {7, 10}}},
      {"half-diminished", {{1, 0}, {3, 3}, {5, 6}, {7, 10}}},
      {"major-minor", {{1, 0}, {3, 3}, {5, 7}, {7, 11}}},
      {"major-sixth", {{1, 0}, {3, 4}, {5, 7}, {6, 9}}},
      {"minor-sixth", {{1, 0}, {3, 3}, {5, 7}, {6, 9}}},
      {"dominant-ninth", {{1, 0}, {3, 4}, {5, 7}, {7, 10}, {9, 14}}},
      {"major-ninth", {{1, 0}, {3, 4}, {5, 7}, {7, 11}, {9, 14}}},
      {"minor-ninth", {{1, 0}, {3, 3}, {5, 7}, {7, 10}, {9, 14}}},
      {"dominant-11th", {{1, 0}, {3, 4}, {5, 7}, {7, 10}, {9, 14}, {11, 17}}},
      {"major-11th", {{1, 0}, {3, 4}, {5, 7}, {7, 11}, {9, 14}, {11, 17}}},
      {"minor-11th", {{1, 0}, {3, 3}, {5, 7}, {7, 10}, {9, 14}, {11, 17}}},
      {"dominant-13th", {{1, 0}, {3, 4}, {5, 7}, {7, 10}, {9, 14}, {11, 17}, {13, 21}}},
      {"major-13th", {{1, 0}, {3, 4}, {5, 7}, {7, 11}, {9, 14}, {11, 17}, {13, 21}}},
      {"minor-13th", {{1, 0}, {3, 3}, {5, 7}, {7, 10}, {9, 14}, {11, 17}, {13, 21}}},
      {"suspended-second", {{1, 0}, {2, 2}, {5, 7}}},
      {"suspended-fourth", {{1, 0}, {4, 5}, {5, 7}}},
      {"other", {{1, 0}}},
  };
  return table;
}

// Printed texts that agree with a kind whatever the chart text reader makes
// of them ("Δ" U+0394, "△" U+25B3, "−" U+2212).
struct AcceptedTexts {
  std::string_view kind;
  // Unused places are empty views. printed_text_agrees skips them, so they match nothing.
  std::array<std::string_view, 4> texts;
};
constexpr AcceptedTexts kAcceptedTexts[] = {
    {"dominant-ninth", {"9", "dom9"}},
    {"major-ninth", {"M9", "\u03949", "maj9", "\u25b39"}},
    {"minor-ninth", {"m9", "-9", "min9", "\u22129"}},
    {"dominant-11th", {"11", "dom11"}},
    {"major-11th", {"M11", "\u039411", "maj11", "\u25b311"}},
    {"minor-11th", {"m11", "-11", "min11", "\u221211"}},
    {"dominant-13th", {"13", "dom13"}},
    {"major-13th", {"M13", "\u039413", "maj13", "\u25b313"}},
    {"minor-13th", {"m13", "-13", "min13", "\u221213"}},
};

// --- Degrees -----------------------------------------------------------------------------

std::optional<std::int32_t> added_semitones(std::uint64_t degree) {
  // Gives the unaltered distance of an added degree, to which apply_degree adds the alteration.
  // The seventh counts as the minor one, 10 semitones, so a major seventh is an added 7 with
  // alteration 1. Degrees without an entry, such as 8 or 10, are refused by the caller.
  switch (degree) {
    case 1: return 0;
    case 2: return 2;
    case 3: return 4;
    case 4: return 5;
    case 5: return 7;
    case 6: return 9;
    case 7: return 10;
    case 9: return 14;
    case 11: return 17;
    case 13: return 21;
    default: return std::nullopt;
  }
}

// Degree and semitones must both match for a tone to count as present. Adding the same ninth twice
// changes nothing, while a flat and a sharp ninth can stand side by side.
void append_unless_present(std::vector<ChordTone>& tones, ChordTone tone) {
  if (std::find(tones.begin(), tones.end(), tone) == tones.end()) tones.push_back(tone);
}

// The one tone of that degree, or none when there are none or several.
std::optional<ChordTone> only_tone(const std::vector<ChordTone>& tones, std::uint8_t degree) {
  std::optional<ChordTone> found;
  for (const ChordTone& t : tones) {
    if (t.degree != degree) continue;
    if (found) return std::nullopt;
    found = t;
  }
  return found;
}

// Changes the tone list in place by one degree element: add, alter or subtract. The result depends
// on the tones already there, so read_chord applies the elements in document order.
Check apply_degree(const Node& degree, std::vector<ChordTone>& tones) {
  auto value_text = required_text(degree, "degree-value");
  if (!value_text) return std::unexpected(std::move(value_text.error()));
  const auto value = parse_unsigned(*value_text);
  // The degree is narrowed to 8 bits below; a larger value would wrap round to another degree.
  if (!value || *value > 255) return fail("Invalid chord degree.");
  auto alter_text = required_text(degree, "degree-alter");
  if (!alter_text) return std::unexpected(std::move(alter_text.error()));
  auto alter = parse_integer(*alter_text);
  if (!alter) return std::unexpected(std::move(alter.error()));
  if (*alter < -2 || *alter > 2) return fail("Unsupported degree alteration.");
  auto type = required_text(degree, "degree-type");
  if (!type) return std::unexpected(std::move(type.error()));

  const auto v = static_cast<std::uint8_t>(*value);
  if (*type == "add") {
    const auto semitones = added_semitones(v);
    if (!semitones) return std::unexpected("Unsupported chord degree: " + std::to_string(v) + ".");
    // An added 9 with alteration -1 gives 14 - 1 = 13 semitones, the tone {9, 13} that is later
    // named "b9".
    append_unless_present(tones, ChordTone{v, *semitones + *alter});
    return {};
  }
  if (*type != "alter" && *type != "subtract") return fail("Invalid MusicXML degree operation.");
  // Both remaining operations need exactly one tone of that degree. With none there is nothing to
  // change, and with two the target would be ambiguous.
  const auto held = only_tone(tones, v);
  if (!held) return fail("Altered degree cannot be applied to this chord type.");
  // The alteration counts from the tone the chord holds, not from the natural degree. Altering the
  // fifth of an augmented chord by -1 gives 8 - 1 = 7, a perfect fifth.
  const ChordTone changed{v, held->semitones + *alter};
  if (*type == "alter") {
    std::erase_if(tones, [&](const ChordTone& t) { return t.degree == v; });
    append_unless_present(tones, changed);
    return {};
  }
  // The held tone is the only one of its degree, so a subtraction succeeds only with alteration 0.
  // Removing the third from a major chord and adding a fourth leaves {1, 0}, {4, 5}, {5, 7}, which
  // is then named "sus4".
  const auto it = std::find(tones.begin(), tones.end(), changed);
  if (it == tones.end()) return fail("Subtracted degree does not match the chord.");
  tones.erase(it);
  return {};
}

// --- Classification ------------------------------------------------------------------------

bool holds(std::span<const ChordTone> tones, ChordTone tone) {
  return std::find(tones.begin(), tones.end(), tone) != tones.end();
}

// Expects the core sorted by degree, since it compares by position: root, one middle tone, fifth.
// A missing or additional tone changes the size and gives no name.
std::optional<std::string_view> triad_name(const std::vector<ChordTone>& core) {
  if (core.size() != 3 || core[0] != ChordTone{1, 0}) return std::nullopt;
  struct Triad {
    ChordTone middle;
    ChordTone fifth;
    std::string_view name;
  };
  static constexpr Triad kTriads[] = {
      {{2, 2}, {5, 7}, "sus2"},  {{4, 5}, {5, 7}, "sus4"}, {{3, 3}, {5, 7}, "minor"},
      {{3, 3}, {5, 6}, "dim"},   {{3, 4}, {5, 7}, "major"}, {{3, 4}, {5, 8}, "aug"},
  };
  for (const Triad& t : kTriads) {
    if (core[1] == t.middle && core[2] == t.fifth) return t.name;
  }
  return std::nullopt;
}

std::optional<std::string_view> with_seventh(std::string_view triad, std::int32_t seventh) {
  struct Seventh {
    std::string_view triad;
    std::int32_t semitones;
    std::string_view quality;
  };
  static constexpr Seventh kSevenths[] = {
      {"major", 10, "7"},      {"major", 11, "maj7"},       {"minor", 10, "minor7"}, {"minor", 11, "minorMaj7"},
      {"dim", 9, "dim7"},      {"dim", 10, "halfDim7"},     {"aug", 10, "aug7"},     {"aug", 11, "augMaj7"},
      {"sus4", 10, "7sus4"},
  };
  // Only listed pairs have a quality. A suspended second with any seventh, or a minor triad with a
  // seventh of 9 semitones, finds no entry and the chord is refused.
  for (const Seventh& s : kSevenths) {
    if (s.triad == triad && s.semitones == seventh) return s.quality;
  }
  return std::nullopt;
}

std::optional<std::string_view> tension_name(ChordTone tone) {
  struct Tension {
    ChordTone tone;
    std::string_view name;
  };
  static constexpr Tension kTensions[] = {
      {{9, 13}, "b9"},   {{9, 14}, "9"},   {{9, 15}, "#9"},   {{11, 16}, "b11"}, {{11, 17}, "11"},
      {{11, 18}, "#11"}, {{13, 20}, "b13"}, {{13, 21}, "13"}, {{13, 22}, "#13"}, {{6, 9}, "6"},
  };
  // Matches degree and semitones together, so {9, 15} is "#9" while {9, 12} has no name. The sixth
  // is listed for chords whose quality does not include it, such as a dominant seventh with an
  // added sixth.
  for (const Tension& t : kTensions) {
    if (t.tone == tone) return t.name;
  }
  return std::nullopt;
}

// --- Root and bass -------------------------------------------------------------------------

constexpr std::array<std::string_view, 7> kLetters = {"C", "D", "E", "F", "G", "A", "B"};
// Semitones above C for the letter at the same index of kLetters. The two arrays must keep the
// same order.
constexpr int kPitchClass[] = {0, 2, 4, 5, 7, 9, 11};

bool is_letter(std::string_view text) { return position_of_str(kLetters, text).has_value(); }

// Finds the bass note of a numbered inversion and spells it. The letter follows from the tone's
// degree and the accidental from the semitones left over. For D major, inversion 1 picks {3, 4}:
// two letters above D is F, and 4 + 2 - 5 = 1 semitone raises it to F sharp.
std::expected<std::string, std::string> inversion_bass(std::string_view inversion, std::string_view root,
                                                       const std::optional<std::string>& root_alter,
                                                       std::vector<ChordTone> tones) {
  const auto n = parse_unsigned(inversion);
  if (!n) return fail("Invalid inversion.");
  // Inversion 0 is root position, for which the bass stays empty.
  if (*n == 0) return std::string();
  // Added or altered tones stand at the end of the list, so it is sorted on this private copy
  // before counting. The root comes first at index 0, and inversion n is the tone at index n.
  std::sort(tones.begin(), tones.end(), [](const ChordTone& a, const ChordTone& b) {
    return a.degree != b.degree ? a.degree < b.degree : a.semitones < b.semitones;
  });
  if (*n >= tones.size()) return fail("Inversion does not belong to the chord.");
  const ChordTone bass = tones[*n];
  // Dereferenced without a test because read_chord has already checked that the root is one of the
  // seven letters.
  const std::size_t root_index = *position_of_str(kLetters, root);
  // Degree 1 is the root itself, hence the - 1. The remainder wraps past B and brings compound
  // degrees back into the octave: a ninth above C gives (0 + 9 - 1) % 7 = 1, the letter D.
  const std::size_t bass_index = (root_index + bass.degree - 1) % 7;
  auto r = parse_integer(root_alter.value_or("0"));
  if (!r) return std::unexpected(std::move(r.error()));
  const std::int64_t distance =
      std::int64_t(bass.semitones) + *r + kPitchClass[root_index] - kPitchClass[bass_index] + 6;
  // Folds the distance into -6 to 5, whatever octave it came from. The 6 added above is taken off
  // again here, and the second + 12 covers a negative remainder. The third of B major gives 4 + 11
  // - 2 + 6 = 19, then 7, then 1: D sharp.
  const std::int64_t offset = ((distance % 12) + 12) % 12 - 6;
  auto accidental = accidental_text(std::to_string(offset));
  if (!accidental) return std::unexpected(std::move(accidental.error()));
  return std::string(kLetters[bass_index]) + *accidental;
}

// --- The element -----------------------------------------------------------------------------

bool printed_text_agrees(std::string_view kind, std::string_view text, const model::Chord& chord) {
  for (const AcceptedTexts& a : kAcceptedTexts) {
    if (a.kind != kind) continue;
    for (std::string_view t : a.texts) {
      if (!t.empty() && t == text) return true;
    }
  }
  // The text attribute shows the chord type without its root, so a C is put in front to make it
  // readable as a chord. A kind of "none" has no root, and its text is read as it stands.
  const std::string written = chord.quality == "none" ? std::string(text) : "C" + std::string(text);
  const auto bars = model::Chart::parse_text(written, 4.0);
  if (!bars || bars->size() != 1 || (*bars)[0].varovi.size() != 1) return false;
  const model::Chord& parsed = (*bars)[0].varovi[0];
  if (parsed.quality != chord.quality) return false;
  // The test goes one way. A printed tension that the chord lacks is a disagreement, but tensions
  // of the chord that the text leaves out are not.
  return std::all_of(parsed.tensions.begin(), parsed.tensions.end(), [&](const std::string& t) {
    return std::find(chord.tensions.begin(), chord.tensions.end(), t) != chord.tensions.end();
  });
}

// Only adds a warning. The chord built from kind and degrees is kept even when the printed text
// says something else.
void compare_printed_text(const Node& kind, std::string_view kind_text, const model::Chord& chord,
                          std::vector<std::string>& warnings) {
  const pugi::xml_attribute attr = attribute(kind, "text");
  if (!attr) return;
  std::string text = attr.value();
  notation::trim_unicode_space(text);
  if (text.empty() || printed_text_agrees(kind_text, text, chord)) return;
  push_warning(warnings,
               "Custom chord text was interpreted from MusicXML chord types and degrees. Check alterations and "
               "tensions against the original.");
}

// Puts a chord into the bar's map, which all parts share. Several parts may repeat the same symbol
// at one tick, but two different ones are refused, as the chart holds one chord per tick.
Check place(ChordMap& chords, std::uint32_t tick, model::Chord chord) {
  const auto [it, added] = chords.try_emplace(tick, chord);
  if (!added) {
    if (!(it->second == chord)) {
      return fail("Simultaneous chord symbols differ across voices or parts. Cannot choose between them.");
    }
    it->second = std::move(chord);
  }
  // Tested after insertion, so a repeated symbol at an occupied tick does not count towards the
  // limit.
  if (chords.size() > kMaxChordSymbolsPerBar) {
    return std::unexpected("Measure contains more than " + std::to_string(kMaxChordSymbolsPerBar) +
                           " chord symbols.");
  }
  return {};
}

// Builds the chord from the kind's tones as changed by the degree elements, then adds the root's
// accidental and the bass. A kind of "none" must not come here, since a root is required.
std::expected<model::Chord, std::string> read_chord(const Node& harmony, const std::string& kind) {
  const Node root = child_element(harmony, "root");
  if (!root) return fail("Chord symbols require a root. Roman numeral and Nashville analysis are unsupported.");
  auto step = required_text(root, "root-step");
  if (!step) return std::unexpected(std::move(step.error()));
  if (!is_letter(*step)) return fail("Invalid chord root.");
  // A copy of the table's tones, so the degree elements can change it without affecting later
  // chords of the same kind.
  auto tones = kind_tones(kind);
  if (!tones) return std::unexpected("Unsupported chord type: " + kind + ".");
  for (Node c = harmony.first_child(); c; c = c.next_sibling()) {
    if (!is_named(c, "degree")) continue;
    if (auto d = apply_degree(c, *tones); !d) return std::unexpected(std::move(d.error()));
  }
  auto quality = quality_from_degrees(*tones);
  if (!quality) return std::unexpected(std::move(quality.error()));
  model::Chord chord = model::Chord::make(*step, quality->first, 4.0);
  chord.tensions = std::move(quality->second);

  const auto root_alter = child_text(root, "root-alter");
  auto accidental = accidental_text(root_alter.value_or("0"));
  if (!accidental) return std::unexpected(std::move(accidental.error()));
  chord.accidental = std::move(*accidental);

  // A written bass takes precedence, and the inversion is looked at only when there is no bass
  // element. It is counted on the tones after all degree changes, so inversion 3 of a C dominant
  // chord reaches the tone {7, 10} and gives B flat.
  if (const Node bass = child_element(harmony, "bass")) {
    auto letter = bass_step(bass);
    if (!letter) return std::unexpected(std::move(letter.error()));
    if (!is_letter(*letter)) return fail("Invalid chord bass.");
    auto bass_accidental = accidental_text(child_text(bass, "bass-alter").value_or("0"));
    if (!bass_accidental) return std::unexpected(std::move(bass_accidental.error()));
    chord.bass = *letter + *bass_accidental;
  } else if (const auto inversion = child_text(harmony, "inversion")) {
    auto bass = inversion_bass(*inversion, *step, root_alter, *tones);
    if (!bass) return std::unexpected(std::move(bass.error()));
    chord.bass = std::move(*bass);
  }
  return chord;
}

}  // namespace

std::optional<std::vector<ChordTone>> kind_tones(std::string_view kind) {
  for (const Kind& k : kinds()) {
    if (k.name == kind) return k.tones;
  }
  return std::nullopt;
}

// Names a tone list in the chart's terms. The tones of degrees 1 to 5 must form a known triad, a
// seventh or sixth then refines the quality, and what remains becomes tensions. A list with a part
// that has no name is refused as a whole. For dominant-13th the result is "7" with the tensions 9,
// 11 and 13.
std::expected<std::pair<std::string, std::vector<std::string>>, std::string> quality_from_degrees(
    std::span<const ChordTone> tones) {
  // The core: the tones of degrees 1 to 5, one per degree, by degree.
  std::vector<ChordTone> core;
  for (const ChordTone& t : tones) {
    if (t.degree < 1 || t.degree > 5) continue;
    for (const ChordTone& c : core) {
      if (c.degree == t.degree) return fail("Unsupported simultaneous chord degrees.");
    }
    core.push_back(t);
  }
  // triad_name compares by position, while the tones arrive in the order in which degrees were
  // applied.
  std::sort(core.begin(), core.end(), [](const ChordTone& a, const ChordTone& b) { return a.degree < b.degree; });

  std::vector<std::string> tensions;
  const bool has_third = std::any_of(core.begin(), core.end(), [](const ChordTone& t) { return t.degree == 3; });
  // Beside a third, a natural second or fourth is an added tone and leaves the core. Without a
  // third it stays and makes the chord a suspended one. An altered second or fourth is not
  // removed, so with a third it makes the core too large for a triad name.
  if (has_third) {
    for (const auto& [tone, name] : {std::pair{ChordTone{2, 2}, "add2"}, std::pair{ChordTone{4, 5}, "add4"}}) {
      const auto it = std::find(core.begin(), core.end(), tone);
      if (it == core.end()) continue;
      core.erase(it);
      tensions.emplace_back(name);
    }
  }
  for (ChordTone& t : core) {
    // A lowered fifth belongs to the diminished triad only together with a minor third. Otherwise
    // the triad is named with a perfect fifth and the alteration becomes a tension: {1, 0}, {3,
    // 4}, {5, 6} turns into "major" with "b5".
    if (t == ChordTone{5, 6} && !holds(core, ChordTone{3, 3})) {
      t.semitones = 7;
      tensions.emplace_back("b5");
    }
  }
  const auto triad = triad_name(core);
  if (!triad) return fail("Unsupported omitted or altered chord degree.");

  std::string quality(*triad);
  std::optional<std::int32_t> seventh;
  for (const ChordTone& t : tones) {
    if (t.degree != 7) continue;
    // A chord can have one seventh. A second one with other semitones is refused rather than
    // chosen between.
    if (seventh) return fail("Unsupported chord seventh.");
    seventh = t.semitones;
  }
  if (seventh) {
    const auto name = with_seventh(*triad, *seventh);
    if (!name) return fail("Unsupported chord seventh.");
    quality = *name;
  }
  // Comes after the seventh on purpose: only a plain major or minor triad turns into a sixth
  // chord. With a seventh present the quality no longer matches, and the sixth becomes a tension
  // below.
  if (holds(tones, ChordTone{6, 9})) {
    if (quality == "major") quality = "6";
    if (quality == "minor") quality = "minor6";
  }
  for (const ChordTone& t : tones) {
    if (t.degree < 6 || t.degree == 7) continue;
    // The sixth is already part of these two quality names and must not appear again as a tension.
    if (t.degree == 6 && (quality == "6" || quality == "minor6")) continue;
    const auto name = tension_name(t);
    if (!name) return std::unexpected("Unsupported chord degree " + std::to_string(t.degree) + ".");
    tensions.emplace_back(*name);
  }
  return std::pair{std::move(quality), std::move(tensions)};
}

// Reads one harmony element into the bar's chord map. The position is settled first, then the
// kind, then the chord. The printed text is compared before placing, so its warning is given even
// for a symbol that repeats one already in the map.
std::expected<void, std::string> read_harmony(const Node& harmony, std::int64_t cursor,
                                              std::uint32_t bar_ticks, const std::optional<Decimal>& divisions,
                                              ChordMap& chords, std::vector<std::string>& warnings) {
  // Without an offset element the chord stands at the cursor. The offset may be negative and is
  // converted with the divisions in force, like a duration.
  std::int64_t offset = 0;
  if (const auto text = child_text(harmony, "offset")) {
    auto ticks = duration_ticks(*text, divisions);
    if (!ticks) return std::unexpected(std::move(ticks.error()));
    offset = *ticks;
  }
  std::int64_t tick;
  if (__builtin_add_overflow(cursor, offset, &tick)) return fail("Chord position out of range.");
  // The end of the bar is excluded, because a chord at bar_ticks would belong to the next bar. The
  // range also makes the later narrowing to 32 bits lossless.
  if (tick < 0 || tick >= bar_ticks) return fail("Chord lies outside its measure.");

  Node kind;
  std::size_t kinds_seen = 0;
  // One harmony element can hold several chords, each with its own kind. The first is kept for the
  // text comparison and all are counted, since only a single chord can be placed.
  for (Node c = harmony.first_child(); c; c = c.next_sibling()) {
    if (is_named(c, "kind") && kinds_seen++ == 0) kind = c;
  }
  if (kinds_seen != 1) return fail("Overlapping or untyped chord symbols are unsupported.");
  if (attribute_is(harmony, "type", "alternate")) return fail("Simultaneous alternative chord symbols are unsupported.");
  auto kind_text = required_text(harmony, "kind");
  if (!kind_text) return std::unexpected(std::move(kind_text.error()));

  // Starts as the N.C. chord, which is the final result for a kind of "none". That N.C. is placed
  // like any other chord and ends the one before it.
  model::Chord chord = model::Chord::make("C", "none", 4.0);
  if (*kind_text != "none") {
    auto read = read_chord(harmony, *kind_text);
    if (!read) return std::unexpected(std::move(read.error()));
    chord = std::move(*read);
  }
  compare_printed_text(kind, *kind_text, chord, warnings);
  return place(chords, static_cast<std::uint32_t>(tick), std::move(chord));
}

std::expected<std::string, std::string> bass_step(const Node& bass) { return required_text(bass, "bass-step"); }

// Exact comparison, so a lower-case "c" is no letter. The index found in kLetters also selects the
// entry of kPitchClass.
std::optional<std::size_t> position_of_str(std::span<const std::string_view> texts, std::string_view text) {
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (texts[i] == text) return i;
  }
  return std::nullopt;
}

}  // namespace import::musicxml
