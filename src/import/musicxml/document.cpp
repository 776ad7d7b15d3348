// Sections:
//   document check ............ check_document, parse errors, node count
//   title ..................... read_title
//   parts ..................... measures and their alignment, the attribute pass
//   staves and voices ......... survey, missing staves, polymeter, voice assignment
//   bars ...................... chart settings, signature changes, measures read
//   chords .................... ChordMap to chord lists with the carried chord
//   import_musicxml ........... the steps in order
#include "import/musicxml/document.h"

#include <algorithm>
#include <map>
#include <set>

#include "import/musicxml/harmony.h"
#include "import/musicxml/helpers.h"
#include "notation/text.h"
#include "storage/file_io.h"

namespace import::musicxml {
namespace {

using Check = std::expected<void, std::string>;
// Copies the text into an owned string, so the error outlives the view it was given and converts
// to an expected of whatever value type the caller returns.
std::unexpected<std::string> fail(std::string_view message) { return std::unexpected(std::string(message)); }
std::string number(std::size_t n) { return std::to_string(n); }

// --- Document check ----------------------------------------------------------------------

std::string parse_error_text(const pugi::xml_parse_result& result, std::string_view text) {
  const auto offset = static_cast<std::size_t>(std::max<std::ptrdiff_t>(result.offset, 0));
  const std::string_view before = text.substr(0, std::min(offset, text.size()));
  const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  const auto last_break = before.rfind('\n');
  const std::size_t column = 1 + notation::char_count(last_break == std::string_view::npos ? before
                                                                                          : before.substr(last_break + 1));
  return std::string(result.description()) + " at " + number(line) + ":" + number(column);
}

// --- Parts -------------------------------------------------------------------------------

struct Part {
  Node element;
  // Measures in document order. records grows in step with this list, so one index serves both
  // once attribute_pass has succeeded.
  std::vector<Node> measures;
  std::vector<MeasureAttributes> records;  // the attribute state after each measure
  // The largest staff count declared anywhere in the part. survey_measure only raises it, so a
  // later, smaller declaration takes no staff away.
  std::uint64_t declared_staves = 1;
  // The set sorts voices as text, so "10" comes before "2". assign_voices hands out slots in this
  // order.
  std::map<std::uint64_t, std::set<std::string>> voice_sets;  // by staff number
  // Filled by assign_voices and handed to read_measure, which needs to know the chart staff and
  // slot of a source voice.
  VoiceMap voices;
};

// Where a chart staff's signatures come from: a part and its staff number.
struct StaffSource {
  // Index into the parts from 0, while the staff number counts from 1. The sources list runs
  // parallel to the chart's staves: entry o describes chart staff o.
  std::size_t part = 0;
  std::uint64_t staff = 1;
};

// Looks at direct children only and keeps document order, which the measure and part indexes used
// everywhere else depend on.
std::vector<Node> children_named(const Node& element, std::string_view name) {
  std::vector<Node> found;
  for (Node c = element.first_child(); c; c = c.next_sibling()) {
    if (is_named(c, name)) found.push_back(c);
  }
  return found;
}

std::expected<std::string, std::string> read_title(const Node& root, std::string_view fallback) {
  std::optional<std::string> text;
  if (const Node work = child_element(root, "work")) {
    if (const Node title = child_element(work, "work-title")) text = element_text(title);
  }
  // The movement title is consulted only while no work title text has been found. Whatever was
  // found is then collapsed, and a result with nothing left gives way to the fallback title. The
  // length limit is tested last, so it holds for the fallback too.
  if (!text) {
    if (const Node movement = child_element(root, "movement-title")) text = element_text(movement);
  }
  std::string title = collapse_white_space(text ? *text : std::string());
  if (title.empty()) title = collapse_white_space(fallback);
  if (notation::char_count(title) > model::kMaxTitleChars) {
    return std::unexpected("MusicXML title exceeds " + number(model::kMaxTitleChars) + " characters.");
  }
  return title;
}

// Makes it possible to address measure i in every part by the same index. Runs before the other
// steps for a part, because they loop over its measures and rely on there being at least one.
Check align_measures(const Part& part, std::size_t p, const std::vector<Part>& parts,
                     std::vector<std::optional<std::string>>& first_numbers) {
  if (part.measures.empty() || part.measures.size() > kMaxMeasures) {
    return std::unexpected("Each part must have between 1 and " + number(kMaxMeasures) + " measures.");
  }
  // Comparing with the previous part is enough: that part passed the same test, so all counts
  // equal the first part's. This also keeps first_numbers[i] in range below.
  if (p > 0 && part.measures.size() != parts[p - 1].measures.size()) {
    return fail("Parts contain different numbers of measures and could not be aligned.");
  }
  for (std::size_t i = 0; i < part.measures.size(); ++i) {
    const pugi::xml_attribute n = attribute(part.measures[i], "number");
    if (p == 0) {
      // Only the first part fills this list, one entry per measure, with none for a measure that
      // carries no number.
      first_numbers.push_back(n ? std::optional<std::string>(n.value()) : std::nullopt);
    } else if (first_numbers[i] && n && *first_numbers[i] != n.value()) {
      // Numbers are compared as text, and only where both parts give one. A missing number on
      // either side is no conflict.
      return fail("Measure numbering differs between parts and could not be aligned.");
    }
  }
  return {};
}

// Runs the attribute reader over the measures in order. The part state is carried through, while
// the per-measure state is made anew for each one. On success records holds one snapshot per
// measure, which check_staves, assign_voices and signature_changes index without further tests.
Check attribute_pass(Part& part, std::size_t p, std::vector<std::string>& warnings) {
  PartAttributeState state;
  for (std::size_t i = 0; i < part.measures.size(); ++i) {
    MeasureAttributeState measure;
    if (auto r = read_measure_attributes(part.measures[i], state, measure, warnings); !r) {
      return std::unexpected(part_error(p, "measure " + number(i + 1) + ": " + r.error()));
    }
    part.records.push_back(state.attributes);
    // Tested once, after the first measure has been read, since its signature may stand anywhere
    // that the attribute reader accepts. The state's default of 4/4 then stays in force.
    if (i == 0 && !state.time_seen) {
      push_warning(warnings, "No initial MusicXML time signature. Using 4/4 until the first signature.");
    }
  }
  return {};
}

// --- Staves and voices -------------------------------------------------------------------------

std::expected<std::uint64_t, std::string> count_text(const std::string& text, std::string_view invalid) {
  // Keeps the number parsing in one place while each caller supplies the message for its own
  // element.
  const auto value = parse_unsigned(text);
  if (!value) return fail(invalid);
  return *value;
}

// Confirms that a multimeasure rest is written out in full. The chart takes one bar per measure
// element, so the measures that the rest spans must exist and must hold nothing but rests.
Check check_multiple_rest(const Part& part, std::size_t i, const Node& style,
                          std::vector<std::string>& warnings) {
  const auto text = child_text(style, "multiple-rest");
  if (!text) return {};
  auto length = count_text(*text, "Invalid multimeasure rest length.");
  if (!length) return std::unexpected(std::move(length.error()));
  // The rest counts from measure i itself. With 10 measures and i = 7, lengths 1 to 3 fit and 4 is
  // refused. Because i is below the measure count the subtraction cannot wrap, and the bound also
  // keeps i + length in range for the loop below.
  if (*length < 1 || *length > part.measures.size() - i) {
    return fail("MusicXML omits measures in a multimeasure rest. Expand rests before export.");
  }
  // With a staff number the check covers that staff alone, so another staff may play during the
  // rest. Without one, every note of the covered measures is examined.
  std::optional<std::uint64_t> staff;
  if (const pugi::xml_attribute n = attribute(style, "number")) {
    staff = parse_unsigned(n.value());
    if (!staff) return fail("Invalid rest staff number.");
  }
  for (std::size_t m = i; m < i + *length; ++m) {
    for (Node note = part.measures[m].first_child(); note; note = note.next_sibling()) {
      if (!is_named(note, "note")) continue;
      if (staff) {
        const auto s = note_staff(note);
        // A note whose staff cannot be read is passed over here. survey_measure reads the staff of
        // each note itself and reports the error with its own measure.
        if (!s || *s != *staff) continue;
      }
      if (!child_element(note, "rest")) return fail("Multimeasure rest overlaps notes. Check the MusicXML export.");
    }
  }
  if (*length != 1) {
    push_warning(warnings, "Multimeasure rests are shown as individual measures with the original count and duration.");
  }
  return {};
}

// Collects what the later staff steps need: the declared staff count and the voices that occur on
// each staff. Every measure of the part has to be surveyed before check_staves runs, because a
// staff or voice may first appear late in the part.
Check survey_measure(Part& part, std::size_t i, std::vector<std::string>& warnings) {
  const Node measure = part.measures[i];
  for (Node attributes = measure.first_child(); attributes; attributes = attributes.next_sibling()) {
    if (!is_named(attributes, "attributes")) continue;
    if (const auto text = child_text(attributes, "staves")) {
      auto staves = count_text(*text, "Invalid staff count.");
      if (!staves) return std::unexpected(std::move(staves.error()));
      if (*staves < 1 || *staves > notation::kMaxStaves) return fail("Too many MusicXML staves.");
      part.declared_staves = std::max(part.declared_staves, *staves);
    }
    if (child_element(attributes, "transpose")) push_warning(warnings, "Transposing instruments retain written pitch.");
    for (Node style = attributes.first_child(); style; style = style.next_sibling()) {
      if (!is_named(style, "measure-style")) continue;
      if (auto r = check_multiple_rest(part, i, style, warnings); !r) return r;
    }
  }
  for (Node note = measure.first_child(); note; note = note.next_sibling()) {
    if (!is_named(note, "note")) continue;
    const NoteChildren children(note);
    auto staff = staff_from_text(trimmed_text(children.staff));
    if (!staff) return std::unexpected(std::move(staff.error()));
    // A note without a voice element belongs to voice "1". An element that is present but blank is
    // refused instead, as it names no voice.
    std::string voice = trimmed_text(children.voice).value_or("1");
    if (voice.empty() || voice.size() > kMaxVoiceBytes) return fail("Invalid voice identifier.");
    part.voice_sets[*staff].insert(std::move(voice));
  }
  return {};
}

// Completes voice_sets and then tests the attribute records against it. Must follow the survey of
// the whole part and precede assign_voices, which creates chart staves from the completed sets.
Check check_staves(Part& part, std::size_t p) {
  for (std::uint64_t s = 1; s <= part.declared_staves; ++s) {
    // A declared staff without notes still gets one voice, and so a chart staff of its own. Staves
    // that only notes mention are already in the map and are kept as well.
    if (!part.voice_sets.contains(s)) part.voice_sets[s] = {"1"};
  }
  // A signature may name a staff that was neither declared nor used by a note. No chart staff
  // would exist to carry it, so the part is refused.
  for (const MeasureAttributes& r : part.records) {
    auto missing = [&](const auto& map) {
      return std::any_of(map.begin(), map.end(), [&](const auto& e) { return !part.voice_sets.contains(e.first); });
    };
    if (missing(r.staff_times) || missing(r.staff_keys) || missing(r.staff_clefs)) {
      return std::unexpected(part_error(p, "clef, key or time signature assigned to a missing staff."));
    }
  }
  for (std::size_t i = 0; i < part.records.size(); ++i) {
    const MeasureAttributes& r = part.records[i];
    // Staves are compared with the lowest-numbered one by the time in force, so a staff that
    // merely inherits the part-wide time is tested too. The map is never empty here, because at
    // least staff 1 was added above.
    const notation::TimeSignature first = r.time_of(part.voice_sets.begin()->first);
    for (const auto& [staff, voices] : part.voice_sets) {
      if (r.time_of(staff) != first) {
        return std::unexpected(part_measure_error(
            p, i, "Staves have different time signatures, including inherited signatures. Polymeter is unsupported."));
      }
    }
  }
  return {};
}

// True when the voices are named by the digits 1 to 4 alone. The digit then becomes the slot, so
// voices "1" and "3" take slots 0 and 2 rather than 0 and 1. The names in a set are distinct, so
// this can hold for four voices at most.
bool digit_mode(const std::set<std::string>& voices) {
  return std::all_of(voices.begin(), voices.end(),
                     [](const std::string& v) { return v == "1" || v == "2" || v == "3" || v == "4"; });
}

// Gives each source voice a chart staff and one of four slots, opening a new chart staff after
// every fourth voice. Voices "1", "2", "5", "6" and "7" take slots 0 to 3 of the first staff and
// slot 0 of a second one. The appended entries of staves and sources must stay paired, since
// signature_changes matches them by index.
Check assign_voices(Part& part, std::size_t p, std::vector<notation::Staff>& staves,
                    std::vector<StaffSource>& sources, std::vector<std::string>& warnings) {
  for (const auto& [staff, voices] : part.voice_sets) {
    if (voices.size() >= 5) push_warning(warnings, "Staves exceeding four voices were split into additional staves.");
    const bool digits = digit_mode(voices);
    // Taken before any staff is added for this source staff, so base + k / 4 names the chart staff
    // that voice k belongs to.
    const std::uint64_t base = staves.size();
    std::size_t k = 0;
    for (const std::string& voice : voices) {
      if (k % 4 == 0) {
        // Counts the staves of all parts so far, because the list belongs to the chart and not to
        // this part.
        if (staves.size() >= notation::kMaxStaves) {
          return std::unexpected("Voices require more than " + number(notation::kMaxStaves) + " staves.");
        }
        // The opening clef is the one in force after the first measure. Later clefs are recorded
        // as changes against it.
        staves.push_back(notation::Staff{part.records.front().clef_of(staff)});
        sources.push_back(StaffSource{p, staff});
      }
      const auto slot = static_cast<std::uint8_t>(digits ? voice[0] - '1' : k % 4);
      part.voices[VoiceKey{staff, voice}] = VoiceSlot{base + k / 4, slot};
      ++k;
    }
  }
  return {};
}

// --- Bars --------------------------------------------------------------------------------

Check signature_changes(std::vector<model::Bar>& bars, const std::vector<Part>& parts,
                        const std::vector<StaffSource>& sources, const model::Chart& chart) {
  // Walks the bars in order and records only differences from the bar before, so each staff's
  // previous key and clef must be carried along. The lists are indexed by chart staff.
  const std::vector<MeasureAttributes>& first = parts.front().records;
  // Every staff starts from the chart's single key. A staff that opens in another key thus gets
  // its own change in the first bar: with chart key 0 and staff keys {0, -3}, staff index 1
  // receives -3 there.
  std::vector<std::int8_t> previous_keys(sources.size(), chart.notation.key.fifths);
  std::vector<notation::Clef> previous_clefs;
  for (const notation::Staff& s : chart.notation.staves) previous_clefs.push_back(s.clef);

  for (std::size_t i = 0; i < bars.size(); ++i) {
    for (const Part& part : parts) {
      if (part.records[i].time != first[i].time) {
        return std::unexpected("Measure " + number(i + 1) + ": parts have different time signatures. Polymeter is "
                                                               "unsupported.");
      }
    }
    notation::SignatureChanges& changes = bars[i].notation.signatures;
    // The first bar gets no meter change, since the chart's own meter already states it.
    if (i > 0 && first[i].time != first[i - 1].time) changes.meter = first[i].time;

    std::vector<std::int8_t> keys;
    std::vector<notation::Clef> clefs;
    // Source staves that were split over several chart staves occur several times in sources, so
    // each of their chart staves receives the same key and clef changes.
    for (const StaffSource& s : sources) {
      keys.push_back(parts[s.part].records[i].key_of(s.staff));
      clefs.push_back(parts[s.part].records[i].clef_of(s.staff));
    }
    const bool one_key = std::all_of(keys.begin(), keys.end(), [&](std::int8_t k) { return k == keys.front(); });
    if (one_key) {
      // One shared key is stored once for the whole bar, even if only some staves moved. From {0,
      // -3} to {0, 0} this writes key 0 for the bar rather than a change for the second staff.
      if (keys != previous_keys) changes.key = notation::KeySignature{keys.front()};
    } else {
      for (std::size_t o = 0; o < keys.size(); ++o) {
        if (keys[o] != previous_keys[o]) changes.staffKeys[o] = notation::KeySignature{keys[o]};
      }
    }
    for (std::size_t o = 0; o < clefs.size(); ++o) {
      if (clefs[o] != previous_clefs[o]) changes.clefs[o] = clefs[o];
    }
    // Replaced only after both comparisons are done, since they need the preceding bar's values.
    previous_keys = std::move(keys);
    previous_clefs = std::move(clefs);
  }
  return {};
}

// --- Chords ------------------------------------------------------------------------------------

Check assemble_chords(std::vector<model::Bar>& bars, std::vector<ChordMap>& maps, const std::vector<Part>& parts,
                      std::vector<std::string>& warnings) {
  // Must be known before the loop, which puts a chord into every empty map and would make the
  // answer true for any score.
  const bool any_chord = std::any_of(maps.begin(), maps.end(), [](const ChordMap& m) { return !m.empty(); });
  const notation::TimeSignature start = parts.front().records.front().time;
  // Until the first chord symbol appears the carried chord is N.C., so bars before it are marked
  // as having no chord.
  model::Chord carried = model::Chord::make("C", "none", start.quarter_notes());
  for (std::size_t i = 0; i < bars.size(); ++i) {
    ChordMap& map = maps[i];
    // Each bar has to begin with a chord. One without a symbol at tick 0 takes over the last chord
    // of the bar before: after a bar ending on G, an empty bar becomes G from its start.
    if (!map.contains(0)) {
      map.emplace(0, carried);
      if (any_chord) {
        push_warning(warnings, "Chord gaps retain the preceding chord. N.C. marks the space before the first chord.");
      }
    }
    // Tested after the fill, because the carried chord can take a bar that was already at the
    // limit one past it.
    if (map.size() > kMaxChordSymbolsPerBar) {
      return std::unexpected("A measure exceeds " + number(kMaxChordSymbolsPerBar) + " chord symbols.");
    }
    const bool starts = varovi_need_starts(map, parts.front().records[i].time.bar_ticks());
    // The map is ordered by tick, so its last entry is the chord still sounding at the barline.
    carried = map.rbegin()->second;
    bars[i].varovi = bar_varovi(map, starts);
  }
  if (!any_chord) {
    push_warning(warnings, "MusicXML has no chord symbols. N.C. marks empty measures. No harmony was inferred.");
  }
  return {};
}

// Notation the chart does not keep, probed in one walk over the document.
void unkept_notation(const Tree& tree, std::vector<std::string>& warnings) {
  struct Probe {
    std::string_view element;
    std::string_view warning;
  };
  static constexpr Probe kProbes[] = {
      {"wedge", "Crescendos and diminuendos are not saved."},
      {"ornaments", "Ornaments are not saved."},
      {"technical", "Fingerings and technical indications are not saved."},
      {"metronome", "Tempo markings are not saved."},
      {"octave-shift", "Octave markings are omitted. Notes retain their encoded pitches."},
      {"words", "Free text is omitted. Rehearsal marks are retained."},
      {"segno", "Segno, coda and navigation jumps are omitted."},
      {"coda", "Segno, coda and navigation jumps are omitted."},
  };
  constexpr std::size_t kCount = std::size(kProbes);
  bool found[kCount] = {};
  // Counts the probes not yet found. Once it reaches 0 the callback returns false, as the rest of
  // the document could add no further warning.
  std::size_t left = kCount;
  for_each_descendant(tree.root(), [&](const Node& e) {
    const std::string_view name = local_name(e);
    for (std::size_t k = 0; k < kCount; ++k) {
      if (!found[k] && name == kProbes[k].element) {
        found[k] = true;
        --left;
      }
    }
    return left > 0;
  });
  // Reported in table order, not in the order of the document, so the warnings come out the same
  // wherever the elements stand.
  for (std::size_t k = 0; k < kCount; ++k) {
    if (found[k]) push_warning(warnings, kProbes[k].warning);
  }
}

}  // namespace

std::expected<Document, std::string> check_document(std::string_view text) {
  if (text.size() > kMaxDocumentBytes) return fail("MusicXML exceeds 32 MB.");
  // The parser below is told that the bytes are UTF-8 and does not detect an encoding itself, so
  // this has to be established first.
  if (!storage::is_utf8(text)) return fail("Save MusicXML using UTF-8 encoding.");
  // A search of the raw text before parsing. The same characters inside a comment or a CDATA
  // section therefore refuse the document too.
  if (text.find("<!ENTITY") != std::string_view::npos) return fail("MusicXML entity declarations are unsupported.");
  // Held on the heap because the tree points into it: moving the Document moves only the pointer,
  // and the parsed nodes stay where they are.
  auto doc = std::make_unique<pugi::xml_document>();
  const pugi::xml_parse_result parsed = doc->load_buffer(text.data(), text.size(), kParseOptions, pugi::encoding_utf8);
  if (!parsed) return std::unexpected("Invalid MusicXML: " + parse_error_text(parsed, text));
  // Scores as notation programs write them take about thirty bytes an element.
  auto tree = Tree::make(*doc, kMaxDocumentNodes, text.size() / 24);
  if (!tree) {
    return std::unexpected("Invalid MusicXML: the document has more than " + number(kMaxDocumentNodes) + " nodes");
  }
  return Document{std::move(doc), std::move(*tree)};
}

// Indexes count from 0 in the code and from 1 in messages: part 0 is reported as "Part 1".
std::string part_error(std::size_t part, std::string_view message) {
  return "Part " + number(part + 1) + ": " + std::string(message);
}

std::string part_measure_error(std::size_t part, std::size_t measure, std::string_view message) {
  return "Part " + number(part + 1) + ", measure " + number(measure + 1) + ": " + std::string(message);
}

std::vector<model::Bar> empty_bars(notation::TimeSignature time, std::size_t count) {
  model::Bar bar;
  // Keeps every bar's chord list filled from the start. import_musicxml replaces the list in
  // assemble_chords.
  bar.varovi.push_back(model::Chord::make("C", "none", time.quarter_notes()));
  return std::vector<model::Bar>(count, bar);
}

std::int8_t first_staff_key(const MeasureAttributes& attributes) { return attributes.key_of(1); }

// In an even split chord j of n starts at j * bar_ticks / n. Both sides are multiplied by n, which
// avoids rounding, and computed in 64 bits. In a bar of 960 ticks, chords at 0 and 480 give 960 =
// 960 and need no starts, while 0 and 720 give 1440 against 960 and do.
bool varovi_need_starts(const ChordMap& chords, std::uint32_t bar_ticks) {
  const std::uint64_t n = chords.size();
  std::uint64_t j = 0;
  for (const auto& [tick, chord] : chords) {
    if (std::uint64_t(tick) * n != j * bar_ticks) return true;
    ++j;
  }
  return false;
}

std::vector<model::Chord> bar_varovi(const ChordMap& chords, bool starts) {
  std::vector<model::Chord> list;
  list.reserve(chords.size());
  for (const auto& [tick, chord] : chords) {
    list.push_back(chord);
    // Written for every chord, so a start that the copied chord might already hold is cleared. A
    // chord at tick 0 needs none, as it begins with the bar.
    list.back().start = starts && tick != 0 ? std::optional<std::uint32_t>(tick) : std::nullopt;
  }
  return list;
}

bool document_has_element(const Tree& document, std::string_view name) {
  return static_cast<bool>(first_descendant(document.root(), name));
}

// Works in two rounds over the parts. The first aligns measures, reads attributes and assigns
// voices for all parts, which fixes the chart's staves and meter. Only then does the second read
// the notes and chords into the shared bars. The parsed document must live until the end, because
// the parts hold nodes that point into it.
ImportOutcome import_musicxml(std::string_view text, std::string_view fallback_title, bool lenient) {
  auto doc = check_document(text);
  if (!doc) return std::unexpected(std::move(doc.error()));
  const Node root = doc->tree.document_element();
  if (local_name(root) != "score-partwise") return fail("Export the score as score-partwise MusicXML.");
  const std::vector<Node> part_elements = children_named(root, "part");
  if (part_elements.empty() || part_elements.size() > kMaxParts) {
    return std::unexpected("Expected between 1 and " + number(kMaxParts) + " parts.");
  }
  auto title = read_title(root, fallback_title);
  if (!title) return std::unexpected(std::move(title.error()));

  model::Chart chart = model::Chart::make_default();
  chart.title = std::move(*title);
  chart.notation.visible = true;
  // assign_voices appends to this list and takes its size as the next staff index, so staves from
  // the default chart must not remain.
  chart.notation.staves.clear();

  std::vector<std::string> warnings;
  std::vector<Part> parts;
  std::vector<StaffSource> sources;
  std::vector<std::optional<std::string>> first_numbers;
  for (std::size_t p = 0; p < part_elements.size(); ++p) {
    // Added to the list before it is filled, and the reference is taken anew each round, since
    // growing the vector may move the parts.
    Part& part = parts.emplace_back();
    part.element = part_elements[p];
    part.measures = children_named(part.element, "measure");
    // The order of the steps for one part is fixed: alignment guarantees a measure, the attribute
    // pass fills records, the survey fills voice_sets, check_staves compares the two, and
    // assign_voices uses both.
    if (auto a = align_measures(part, p, parts, first_numbers); !a) return std::unexpected(std::move(a.error()));
    if (auto a = attribute_pass(part, p, warnings); !a) return std::unexpected(std::move(a.error()));
    for (std::size_t i = 0; i < part.measures.size(); ++i) {
      if (auto s = survey_measure(part, i, warnings); !s) return std::unexpected(part_measure_error(p, i, s.error()));
    }
    if (auto s = check_staves(part, p); !s) return std::unexpected(std::move(s.error()));
    if (auto v = assign_voices(part, p, chart.notation.staves, sources, warnings); !v) {
      return std::unexpected(std::move(v.error()));
    }
  }

  // The first part's first measure decides the chart's opening meter and key. These are set before
  // signature_changes, which takes the chart's key and staves as its starting point.
  const MeasureAttributes& opening = parts.front().records.front();
  chart.meter = number(opening.time.numerator) + "/" + number(opening.time.denominator);
  chart.beatsPerBar = opening.time.quarter_notes();
  chart.notation.key = notation::KeySignature{first_staff_key(opening)};

  const std::size_t count = parts.front().measures.size();
  std::vector<model::Bar> bars = empty_bars(opening.time, count);
  if (auto s = signature_changes(bars, parts, sources, chart); !s) return std::unexpected(std::move(s.error()));

  // One chord map per bar, shared by all parts, so symbols from different parts meet by tick.
  std::vector<ChordMap> maps(count);
  std::uint64_t events = 0;
  for (std::size_t p = 0; p < parts.size(); ++p) {
    // Made anew for each part and carried through its measures, which therefore have to be read in
    // order.
    PartState state;
    for (std::size_t i = 0; i < count; ++i) {
      // The first part's bar length serves all parts, as signature_changes has already refused
      // parts whose times differ.
      const std::uint32_t ticks = parts.front().records[i].time.bar_ticks();
      if (auto r = read_measure(parts[p].measures[i], bars[i], maps[i], parts[p].voices, state, ticks, warnings,
                                events, lenient);
          !r) {
        return std::unexpected(part_measure_error(p, i, r.error()));
      }
    }
  }

  // Taken before assemble_chords, which leaves no map empty.
  const bool no_chords = std::all_of(maps.begin(), maps.end(), [](const ChordMap& m) { return m.empty(); });
  if (no_chords && !lenient && events == 0) return fail("MusicXML contains no notes, rests or chords to import.");
  if (auto c = assemble_chords(bars, maps, parts, warnings); !c) return std::unexpected(std::move(c.error()));
  unkept_notation(doc->tree, warnings);

  // Validated only after all parts have been merged, because the check concerns the whole bar with
  // all its staves.
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t ticks = parts.front().records[i].time.bar_ticks();
    if (auto v = bars[i].notation.validate(ticks, chart.notation.staves.size()); !v) {
      return std::unexpected(model::measure_error(i, v.error()));
    }
  }
  chart.bars = std::move(bars);
  auto normalized = model::Chart::normalize(std::move(chart));
  if (!normalized) return std::unexpected(std::move(normalized.error()));
  return ImportResult{std::move(*normalized), std::move(warnings)};
}

}  // namespace import::musicxml
