// PDF chord annotations. Sections:
//   1. reading "annotation-varovi.json"
//   2. printed chord positions of the MusicXML
//   3. interpreting and filtering the annotations
//   4. rewriting the bars
#include "import/external/annotations.h"

#include <limits>
#include <map>
#include <set>
#include <utility>

#include "import/musicxml/document.h"
#include "import/musicxml/helpers.h"
#include "import/read_limited.h"
#include "model/chart.h"
#include "notation/text.h"

namespace import::external {
namespace {

namespace fs = std::filesystem;
using Check = std::expected<void, std::string>;
using musicxml::add_review_warning;

std::unexpected<std::string> fail(std::string message) { return std::unexpected(std::move(message)); }

// ---------------------------------------------------------------------------
// 1. Reading "annotation-varovi.json"

constexpr json::TextField<AnnotationChord> kChordFields[] = {
    {"bar", json::kRequired, [](json::Reader& r, AnnotationChord& c) { return json::read_into(r, c.bar); }},
    {"text", json::kRequired, [](json::Reader& r, AnnotationChord& c) { return json::read_into(r, c.text); }},
};

// When "coveredBars" is absent the list stays empty, and filter then lets no annotation replace a
// printed chord.
constexpr json::TextField<AnnotationMapping> kMappingFields[] = {
    {"varovi", json::kRequired,
     [](json::Reader& r, AnnotationMapping& m) -> std::expected<void, json::Error> {
       auto list = AnnotationChord::from_json_bytes(r);
       if (!list) return std::unexpected(std::move(list.error()));
       m.varovi = std::move(*list);
       return {};
     }},
    {"measureCount", json::kRequired,
     [](json::Reader& r, AnnotationMapping& m) { return json::read_into(r, m.measureCount); }},
    {"coveredBars", json::kOptional,
     [](json::Reader& r, AnnotationMapping& m) -> std::expected<void, json::Error> {
       auto list = json::u64_list_from_bytes(r);
       if (!list) return std::unexpected(std::move(list.error()));
       m.coveredBars = std::move(*list);
       return {};
     }},
    {"warnings", json::kOptional,
     [](json::Reader& r, AnnotationMapping& m) { return json::read_into(r, m.warnings); }},
};

// ---------------------------------------------------------------------------
// 2. Printed chord positions

// Per measure index, the ticks at which printed chord symbols start.
using PrintedPositions = std::vector<std::set<std::uint32_t>>;

// Reads a child's text as a length in the file's own divisions and converts it to ticks. A missing
// child is an error, so callers test first for children that may be absent.
std::expected<std::int64_t, std::string> child_ticks(const musicxml::Node& element, std::string_view name,
                                                     const std::optional<musicxml::Decimal>& divisions) {
  auto text = musicxml::required_text(element, name);
  if (!text) return std::unexpected(std::move(text.error()));
  return musicxml::duration_ticks(*text, divisions);
}

// On overflow the builtins still store the wrapped result, so the position is meaningless after an
// error and the caller must stop.
Check move_by(std::int64_t& position, std::int64_t length, bool backwards, std::string_view overflow) {
  const bool overflowed = backwards ? __builtin_sub_overflow(position, length, &position)
                                    : __builtin_add_overflow(position, length, &position);
  if (overflowed) return fail(std::string(overflow));
  return {};
}

// One child of a measure: moves the position, records a chord or sets the
// divisions.
Check walk_child(const musicxml::Node& child, std::int64_t& position, std::optional<musicxml::Decimal>& divisions,
                 std::set<std::uint32_t>& printed) {
  if (musicxml::is_named(child, "note")) {
    // The further notes of a chord start with the note before them, and grace notes take no
    // measured time. Neither may move the position, or everything after them in the measure would
    // shift.
    if (musicxml::child_element(child, "chord") || musicxml::child_element(child, "grace")) return {};
    auto length = child_ticks(child, "duration", divisions);
    if (!length) return std::unexpected(std::move(length.error()));
    if (*length < 1) return fail("Note duration must be positive.");
    return move_by(position, *length, false, "Duration out of range.");
  }
  const bool backup = musicxml::is_named(child, "backup");
  if (backup || musicxml::is_named(child, "forward")) {
    auto length = child_ticks(child, "duration", divisions);
    if (!length) return std::unexpected(std::move(length.error()));
    // The direction comes from the element's name, so the length itself must be positive in both
    // cases.
    if (*length < 1) return fail("Rhythmic offset must be positive.");
    return move_by(position, *length, backup, "Rhythmic offset out of range.");
  }
  if (musicxml::is_named(child, "harmony")) {
    std::int64_t offset = 0;
    if (musicxml::child_element(child, "offset")) {
      auto ticks = child_ticks(child, "offset", divisions);
      if (!ticks) return std::unexpected(std::move(ticks.error()));
      offset = *ticks;
    }
    // The offset shifts the chord symbol alone, so it is applied to a copy. At position 100 an
    // offset of -20 records the chord at 80, and the next note still starts at 100.
    std::int64_t at = position;
    if (auto moved = move_by(at, offset, false, "Chord position out of range."); !moved) return moved;
    // A chord must start before the end of the range, whereas the running position in
    // printed_positions may equal it, as it does after a note that fills the range.
    if (at < 0 || at >= kMeasureTickRange) return fail("Chord lies outside the supported rhythmic range.");
    // A set keeps one entry per tick: symbols that several parts print at the same place count
    // once, also towards the limit below.
    printed.insert(static_cast<std::uint32_t>(at));
    if (printed.size() > kMaxPrintedChords) {
      return fail("Measure contains more than " + std::to_string(kMaxPrintedChords) + " chord symbols.");
    }
    return {};
  }
  if (musicxml::is_named(child, "attributes")) {
    const auto text = musicxml::child_text(child, "divisions");
    // An <attributes> element without <divisions>, for example one that only changes the key,
    // leaves the earlier value in force.
    if (!text) return {};
    auto value = musicxml::parse_decimal(*text);
    if (!value) return std::unexpected(std::move(value.error()));
    if (value->numerator <= 0) return fail("The <divisions> value must be positive.");
    divisions = *value;
  }
  return {};
}

std::vector<musicxml::Node> children_named(const musicxml::Node& parent, std::string_view name) {
  std::vector<musicxml::Node> out;
  for (musicxml::Node child = parent.first_child(); child; child = child.next_sibling()) {
    if (musicxml::is_named(child, name)) out.push_back(child);
  }
  return out;
}

// Collects the chord starts of all parts into one set per measure index. Any structural or
// rhythmic error refuses the whole text, so no partial list of positions reaches the caller.
std::expected<PrintedPositions, std::string> printed_positions(std::string_view text) {
  auto document = musicxml::check_document(text);
  if (!document) return std::unexpected(std::move(document.error()));
  const musicxml::Node root = document->tree.document_element();
  if (!musicxml::is_named(root, "score-partwise")) return fail("Expected score-partwise MusicXML.");

  const std::vector<musicxml::Node> parts = children_named(root, "part");
  if (parts.empty() || parts.size() > musicxml::kMaxParts) {
    return fail("Expected between 1 and " + std::to_string(musicxml::kMaxParts) + " parts.");
  }
  std::vector<std::vector<musicxml::Node>> measures;
  for (const musicxml::Node& part : parts) {
    measures.push_back(children_named(part, "measure"));
    if (measures.back().empty() || measures.back().size() > musicxml::kMaxMeasures) {
      return fail("Each part must have between 1 and " + std::to_string(musicxml::kMaxMeasures) + " measures.");
    }
    // Equal counts let one measure index serve every part; the result is sized from the first part
    // alone.
    if (measures.back().size() != measures.front().size()) return fail("Parts contain different numbers of measures.");
  }

  PrintedPositions printed(measures.front().size());
  for (std::size_t p = 0; p < measures.size(); ++p) {
    // Divisions carry over from measure to measure but start unset in each part. The position, by
    // contrast, restarts at 0 in every measure.
    std::optional<musicxml::Decimal> divisions;
    for (std::size_t m = 0; m < measures[p].size(); ++m) {
      std::int64_t position = 0;
      for (musicxml::Node child = measures[p][m].first_child(); child; child = child.next_sibling()) {
        Check walked = walk_child(child, position, divisions, printed[m]);
        // Tested after each child, so a <backup> that goes before the start of the measure fails
        // at once, even if a later <forward> would return into it.
        if (walked && (position < 0 || position > kMeasureTickRange)) {
          walked = fail("Rhythmic position lies outside the measure.");
        }
        if (!walked) {
          return fail(musicxml::part_measure_error(p, m, walked.error()));
        }
      }
    }
  }
  return printed;
}

// ---------------------------------------------------------------------------
// 3. Interpreting and filtering the annotations

std::string without_white_space(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    // next_char moves i past one whole character, so the original bytes from begin to i are copied
    // and multi-byte characters such as a sharp sign stay intact.
    const std::size_t begin = i;
    const char32_t c = notation::next_char(text, i);
    if (!notation::is_unicode_space(c)) out.append(text.substr(begin, i - begin));
  }
  return out;
}

// The beats of bar `index`: the latest time signature at or before it, the
// chart's meter, or its beats per bar.
double bar_beats(const model::Chart& chart, std::size_t index) {
  // Counts down without letting the unsigned index wrap: for index 2 the bars visited are 2, 1 and
  // 0. The index must be a bar of the chart.
  for (std::size_t i = index + 1; i-- > 0;) {
    if (const auto& meter = chart.bars[i].notation.signatures.meter) return meter->quarter_notes();
  }
  if (auto meter = notation::TimeSignature::parse(chart.meter)) return meter->quarter_notes();
  return chart.beatsPerBar;
}

// The one chord an annotation names, if it names exactly one.
std::optional<model::Chord> interpret(const model::Chart& chart, const AnnotationChord& annotation) {
  // Over-long texts are refused before parsing. White space is removed first, so "C maj7" reaches
  // the parser as "Cmaj7". A text that gives two chords or two bars is refused instead of being
  // cut to its first chord.
  if (notation::char_count(annotation.text) > kMaxAnnotationChars) return std::nullopt;
  auto bars = model::Chart::parse_text(without_white_space(annotation.text), bar_beats(chart, annotation.bar));
  if (!bars || bars->size() != 1 || (*bars)[0].varovi.size() != 1) return std::nullopt;
  return std::move((*bars)[0].varovi[0]);
}

// Bars are indexed from 0 here but numbered from 1 in messages: bar 0 is measure 1.
std::string measure_number(std::size_t bar) { return std::to_string(bar + 1); }

// Both members are keyed by bar index from 0. A bar can be in both when only some of its
// annotations could be read; filter settles that. The chords of a bar keep the order of the
// mapping.
struct Annotated {
  std::map<std::size_t, std::vector<model::Chord>> bars;
  std::set<std::size_t> failed;
};

// Sorts the annotations into chords and failed bars. A text that cannot be read only marks its bar
// and adds warnings, while a position outside the score ends the whole import of annotations with
// an error.
std::expected<Annotated, std::string> interpret_all(ImportResult& result, const AnnotationMapping& mapping) {
  Annotated annotated;
  model::Chart& chart = result.chart;
  for (const AnnotationChord& annotation : mapping.varovi) {
    // The caller has already matched measureCount to the number of bars, so this test also keeps
    // the indexing of chart.bars in range.
    if (annotation.bar >= mapping.measureCount) return fail("PDF chord position falls outside the score.");
    const std::size_t bar = static_cast<std::size_t>(annotation.bar);
    if (auto chord = interpret(std::as_const(chart), annotation)) {
      annotated.bars[bar].push_back(std::move(*chord));
      continue;
    }
    annotated.failed.insert(bar);
    add_review_warning(chart.bars[bar], "Could not interpret a PDF annotation. Compare it with the original.");
    result.warnings.push_back("Measure " + measure_number(bar) + ": could not interpret annotated chord \u201c" +
                              std::string(notation::first_chars(annotation.text, kMaxAnnotationChars)) +
                              "\u201d. OCR retained for review.");
  }
  return annotated;
}

// The bounds test makes a bar beyond the MusicXML's measures count as having no printed chords.
bool is_printed(const PrintedPositions& printed, std::size_t bar) {
  return bar < printed.size() && !printed[bar].empty();
}

// Drops the annotated bars that cannot replace the recognized reading. A dropped bar is then
// handled by rewrite_bars like one without annotations: printed chords stay, apart from a filled
// opening, and a bar without any takes the preceding chord.
void filter(Annotated& annotated, ImportResult& result, const PrintedPositions& printed,
            const std::set<std::uint64_t>& covered) {
  for (auto it = annotated.bars.begin(); it != annotated.bars.end();) {
    const std::size_t bar = it->first;
    model::Bar& target = result.chart.bars[bar];
    // One unreadable annotation discards the readable ones of the same bar, since a partial list
    // would pass for the full bar. interpret_all has already warned about it, so no message is
    // added.
    if (annotated.failed.contains(bar)) {
      it = annotated.bars.erase(it);
    } else if (it->second.size() > model::kMaxChordsPerBar) {
      add_review_warning(target, "Too many annotated chords. Compare against the original.");
      result.warnings.push_back("Measure " + measure_number(bar) +
                                ": too many annotated chords. OCR retained for review.");
      it = annotated.bars.erase(it);
    } else if (is_printed(printed, bar) && !covered.contains(bar)) {
      // The bar has printed chords and the mapping does not list it as covered, so its annotations
      // may be only part of the harmony.
      add_review_warning(target, "Could not align annotations with printed chords.");
      result.warnings.push_back("Measure " + measure_number(bar) +
                                ": ambiguous alignment between annotations and printed chords. OCR retained. "
                                "Review the PDF annotations.");
      it = annotated.bars.erase(it);
    } else {
      ++it;
    }
  }
}

// ---------------------------------------------------------------------------
// 4. Rewriting the bars

bool same_labels(const std::vector<model::Chord>& a, const std::vector<model::Chord>& b) {
  // Compares labels in order and ignores starts and lengths, so a mere difference in placement is
  // not reported as a correction.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].label() != b[i].label()) return false;
  }
  return true;
}

// The carry chord as it starts a bar. A chord carried from a later place in
// its bar keeps no explicit start: at the front of a bar it starts at 0.
model::Chord at_bar_start(model::Chord carry) {
  carry.start.reset();
  return carry;
}

// Writes the annotated chords and fills the gaps; the measures whose printed
// chords changed, by number.
std::vector<std::size_t> rewrite_bars(model::Chart& chart, const Annotated& annotated,
                                      const PrintedPositions& printed) {
  // Works from left to right because each bar may need the last chord of the one before. If only
  // bar 1 is annotated, with G7, and bar 3 has a printed chord at tick 0, bar 0 gets the initial
  // chord, bars 1 and 2 get G7, and bar 3 keeps its own.
  std::vector<std::size_t> corrected;
  // Stands in for the preceding chord until some bar supplies one.
  model::Chord carry = model::Chord::make("C", "none", chart.beatsPerBar);
  for (std::size_t i = 0; i < chart.bars.size(); ++i) {
    const auto found = annotated.bars.find(i);
    if (found != annotated.bars.end()) {
      // The comparison must come before the assignment below, which overwrites the recognized
      // chords. Bars without printed chords are only filled in, so they are not listed as
      // corrected.
      if (is_printed(printed, i) && !same_labels(std::as_const(chart.bars)[i].varovi, found->second)) {
        corrected.push_back(i + 1);
      }
      chart.bars[i].varovi = found->second;
    } else if (is_printed(printed, i)) {
      // Nothing is printed at the start of the bar, so its first chord is taken as the one held
      // over from before. Annotations may have changed that chord, so it is replaced by the
      // current carry while the chords after it stay.
      if (!printed[i].contains(0)) {
        std::vector<model::Chord>& chords = chart.bars[i].varovi;
        if (chords.empty()) {
          chords.push_back(at_bar_start(carry));
        } else {
          chords[0] = at_bar_start(carry);
        }
      }
    } else {
      // With neither annotation nor printed symbol, whatever the bar held gives way to the single
      // carried chord.
      chart.bars[i].varovi = {at_bar_start(carry)};
    }
    // Read after the bar has been rewritten, so that annotated and filled chords carry on into the
    // following bars. An empty bar leaves the carry as it was.
    const std::vector<model::Chord>& chords = std::as_const(chart.bars)[i].varovi;
    if (!chords.empty()) carry = chords.back();
  }
  return corrected;
}

// substr shortens itself to the text's length, so a text shorter than the prefix compares unequal
// and does not throw.
bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// {2, 5} gives "2, 5", and an empty list gives an empty string.
std::string joined(const std::vector<std::size_t>& numbers) {
  std::string out;
  for (std::size_t n : numbers) {
    if (!out.empty()) out += ", ";
    out += std::to_string(n);
  }
  return out;
}

}  // namespace

// Accepts nothing but an array. An empty one gives an empty list, and the first bad element
// discards those already read.
json::TextRead<std::vector<AnnotationChord>> AnnotationChord::from_json_bytes(json::Reader& reader) {
  if (reader.peek() != json::Reader::Next::Array) return std::unexpected(json::type_error(reader, "a sequence"));
  if (auto b = reader.begin_array(); !b) return std::unexpected(std::move(b.error()));
  std::vector<AnnotationChord> out;
  for (;;) {
    auto more = reader.next_element();
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) break;
    AnnotationChord chord;
    if (auto r = json::read_text_record(reader, "struct AnnotationChord", kChordFields, chord); !r) {
      return std::unexpected(std::move(r.error()));
    }
    out.push_back(std::move(chord));
  }
  return out;
}

std::expected<AnnotationMapping, json::Error> AnnotationMapping::from_json_text(std::string_view text) {
  return json::read_text_document(text, "struct AnnotationMapping", kMappingFields);
}

// The command must write its JSON to the path given as `mapping`, which is read only after the run
// has succeeded. The MusicXML must be the text the chart in `result` was read from, because the
// two are matched by measure index.
std::expected<void, std::string> read_annotation_mapping(Command command, const fs::path& work_folder,
                                                         const CancelFlag& cancel, const fs::path& mapping,
                                                         ImportResult& result, std::string_view musicxml) {
  if (auto run = run_engine(std::move(command), work_folder, cancel, kEngineSeconds); !run) return run;
  auto bytes = read_limited(mapping, kAnnotationFileCap);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto parsed =
      AnnotationMapping::from_json_text({reinterpret_cast<const char*>(bytes->data()), bytes->size()});
  if (!parsed) return fail("Could not read PDF chord positions: " + parsed.error().text());
  return apply_pdf_annotations(result, musicxml, *parsed);
}

// Interprets, filters and then rewrites. Success does not mean that chords changed: an empty
// mapping, a mismatch of measures or a list with no usable chord also returns without an error,
// and the recognized chords then stay as they were.
std::expected<void, std::string> apply_pdf_annotations(ImportResult& result, std::string_view musicxml,
                                                       const AnnotationMapping& mapping) {
  // Added before any early return, so the tool's own warnings reach the user even when it found no
  // chords.
  for (const std::string& w : mapping.warnings) result.warnings.push_back(w);
  if (mapping.varovi.empty()) return {};

  model::Chart& chart = result.chart;
  // Annotations are placed by bar index alone, so one extra or missing measure could shift every
  // chord after it. No attempt is made to realign them: every bar is marked for review instead.
  if (mapping.measureCount != chart.bars.size() || mapping.varovi.size() > kMaxAnnotations) {
    for (std::size_t i = 0; i < chart.bars.size(); ++i) {
      add_review_warning(chart.bars[i], "Could not align PDF annotations with measures. Compare against the original.");
    }
    result.warnings.emplace_back(
        "Could not align annotated PDF chords with recognized measures. OCR retained for review.");
    return {};
  }

  // Must succeed before interpret_all starts to add warnings and before any bar is rewritten.
  auto printed = printed_positions(musicxml);
  if (!printed) return std::unexpected(std::move(printed.error()));
  const std::set<std::uint64_t> covered(mapping.coveredBars.begin(), mapping.coveredBars.end());

  auto annotated = interpret_all(result, mapping);
  if (!annotated) return std::unexpected(std::move(annotated.error()));
  filter(*annotated, result, *printed, covered);

  std::size_t recovered = 0;
  for (const auto& [bar, chords] : annotated->bars) recovered += chords.size();
  // Leaving here matters: with no annotated bar, rewrite_bars would still overwrite each bar
  // without printed chords with a carried one.
  if (recovered == 0) return {};

  const std::vector<std::size_t> corrected = rewrite_bars(chart, *annotated, *printed);
  // rewrite_bars works in place, so an error here returns with the bars already rewritten; the
  // chart is replaced only by a normalized one.
  auto normalized = model::Chart::normalize(chart);
  if (!normalized) return std::unexpected(std::move(normalized.error()));
  chart = std::move(*normalized);

  // The reader's wording is "MusicXML has no chord symbols."; both forms go.
  std::erase_if(result.warnings, [](const std::string& w) {
    // At least one chord has been recovered by now, so this warning no longer holds. Only the
    // beginning is compared, so longer texts that open this way are removed too.
    return starts_with(w, "MusicXML contains no chord symbols.") || starts_with(w, "MusicXML has no chord symbols.");
  });
  result.warnings.push_back("Recovered " + std::to_string(recovered) +
                            " chord symbols from PDF annotations by measure position. Check placement. Gaps retain "
                            "the preceding chord and multiple symbols are spaced evenly.");
  // Lists only measures where a printed reading was replaced by different labels; filled gaps are
  // covered by the message above.
  if (!corrected.empty()) {
    result.warnings.push_back("PDF annotations corrected OCR readings in measures: " + joined(corrected) + ".");
  }
  return {};
}

}  // namespace import::external
