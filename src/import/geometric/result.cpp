// The geometric reader's result.
//
// Sections:
//   helpers ........ add_review_note, letter_step, parse_octave
//   numbers ........ ticks of onsets and lengths
//   one staff ...... context, measures, events, navigation, structure
//   the result ..... chart_from_geometry
//   edits .......... bar_edited, transcription_edited
#include "import/geometric/result.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "json/read.h"
#include "notation/text.h"

namespace import::geometric {
namespace {

std::unexpected<std::string> fail(std::string_view message) { return std::unexpected(std::string(message)); }

// Null covers both a missing key and a value of another type, so callers treat the two alike.
const json::Array* array_at(const json::Value& v, std::string_view key) {
  const json::Value* found = v.find(key);
  return found && found->is_array() ? &found->as_array() : nullptr;
}

std::optional<std::uint64_t> unsigned_at(const json::Value& v, std::string_view key) {
  const json::Value* found = v.find(key);
  if (!found || !found->is_unsigned()) return std::nullopt;
  return found->as_unsigned();
}

// The caller must have checked that the value is a number, since whatever is not an integer is
// read as a float.
double number_of(const json::Value& v) {
  if (v.is_unsigned()) return static_cast<double>(v.as_unsigned());
  if (v.is_signed()) return static_cast<double>(v.as_signed());
  return v.as_float();
}

void add_texts(model::Bar& bar, const json::Value& holder) {
  const json::Array* texts = array_at(holder, "review");
  if (!texts) return;
  for (const json::Value& text : *texts)
    if (text.is_string()) add_review_note(bar, text.as_string());
}

// `beats` is the bar's length in quarter notes. If the text gives no bar, a default Bar is used,
// so callers need not handle a failure.
model::Bar no_chord_bar(double beats) {
  auto bars = model::Chart::parse_text("N.C.", beats);
  return bars && !bars->empty() ? bars->front() : model::Bar{};
}

}  // namespace

// --- helpers ----------------------------------------------------------------------------

void add_review_note(model::Bar& bar, std::string_view text) {
  // Notes beyond the limit are dropped silently, so the order of the calls decides which ones
  // survive. The duplicate test uses the shortened text: two long notes that differ only after the
  // cut are kept once.
  auto& review = bar.notation.review;
  if (review.size() >= kMaxReviewNotes) return;
  const std::string_view cut = notation::first_chars(text, kMaxReviewChars);
  if (std::find(review.begin(), review.end(), cut) != review.end()) return;
  review.emplace_back(cut);
}

// Steps count from C as 0 to B as 6. Lower-case letters give none.
std::optional<int> letter_step(char letter) {
  constexpr std::string_view kLetters = "CDEFGAB";
  const std::size_t at = kLetters.find(letter);
  if (at == std::string_view::npos) return std::nullopt;
  return static_cast<int>(at);
}

// Takes what follows the note letter. Accidentals are skipped because they do not change the
// octave: "#4" gives 4 and "b-1" gives -1, while an empty rest or "4x" gives none.
std::optional<std::int16_t> parse_octave(std::string_view rest) {
  while (!rest.empty() && (rest.front() == '#' || rest.front() == 'b')) rest.remove_prefix(1);
  bool negative = false;
  if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
    negative = rest.front() == '-';
    rest.remove_prefix(1);
  }
  if (rest.empty() || !std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::int32_t value = 0;
  for (char c : rest) {
    value = value * 10 + (c - '0');
    // Checking after each digit keeps the sum far from overflow, however long the text is. 32768
    // itself passes here because its negative is a valid 16-bit value; the positive one is refused
    // by the range check below.
    if (value > 32768) return std::nullopt;
  }
  if (negative) value = -value;
  if (value < std::numeric_limits<std::int16_t>::min() || value > std::numeric_limits<std::int16_t>::max())
    return std::nullopt;
  return static_cast<std::int16_t>(value);
}

// --- numbers ----------------------------------------------------------------------------

namespace {

// Quarter notes to ticks: finite, not negative, at most 2^32 - 1 and within
// 0.00001 of a whole tick.
std::optional<std::uint32_t> ticks_at(const json::Value& event, std::string_view key) {
  // At 480 ticks to a quarter, 0.5 gives 240. A third written as 0.33333333 gives 159.9999984 and
  // is accepted as 160, but 0.333333 gives 159.99984, which is too far from a whole tick and is
  // refused.
  const json::Value* found = event.find(key);
  if (!found || !found->is_number()) return std::nullopt;
  const double ticks = number_of(*found) * 480.0;
  // The range has to be tested before the cast, because converting a double that does not fit the
  // integer type is undefined.
  if (!std::isfinite(ticks) || ticks < 0.0 || ticks > 4294967295.0) return std::nullopt;
  const double whole = std::round(ticks);
  if (std::fabs(ticks - whole) > 0.00001) return std::nullopt;
  return static_cast<std::uint32_t>(whole);
}

std::optional<std::int16_t> spelling_of(const json::Value& event) {
  const json::Value* pitch = event.find("pitch");
  if (!pitch || !pitch->is_string() || pitch->as_string().empty()) return std::nullopt;
  const std::string_view name = pitch->as_string();
  const auto step = letter_step(name.front());
  const auto octave = parse_octave(name.substr(1));
  if (!step || !octave) return std::nullopt;
  // A diatonic number, seven steps to the octave, without the accidental. "F#4" gives 4 * 7 + 3 =
  // 31 and "Gb4" gives 32, which tells apart two names for the same MIDI pitch.
  const std::int32_t spelling = static_cast<std::int32_t>(*octave) * 7 + *step;
  if (spelling < std::numeric_limits<std::int16_t>::min() || spelling > std::numeric_limits<std::int16_t>::max())
    return std::nullopt;
  return static_cast<std::int16_t>(spelling);
}

// --- one staff ----------------------------------------------------------------------------

struct Context {
  std::optional<notation::TimeSignature> meter;
  std::optional<notation::Clef> clef;
  std::optional<notation::KeySignature> key;
  // True only when the staff says outright that nothing is unresolved and the meter, clef and key
  // were all understood. read_staff places no events without it.
  bool resolved = false;

  notation::TimeSignature meter_or_common() const { return meter.value_or(notation::TimeSignature{}); }
};

Context context_of(const json::Value& staff) {
  Context context;
  static const json::Value kEmpty = json::Object{};
  const json::Value* effective = staff.find("context_effective");
  // A staff without this entry is read like one with an empty object, so its meter, clef and key
  // stay unset and the context is unresolved.
  if (!effective) effective = &kEmpty;
  if (const json::Value* meter = effective->find("meter"); meter && meter->is_string())
    context.meter = notation::TimeSignature::parse(meter->as_string());
  if (const json::Value* clef = effective->find("clef"); clef && clef->is_string()) {
    const std::string& name = clef->as_string();
    if (name == "treble") context.clef = notation::Clef::Treble;
    if (name == "bass") context.clef = notation::Clef::Bass;
    if (name == "alto") context.clef = notation::Clef::Alto;
  }
  if (const json::Value* key = effective->find("key_fifths")) {
    std::optional<std::int64_t> fifths;
    // The bound is tested on the unsigned value, before the cast. A huge number such as 2^64 - 1
    // would otherwise turn into -1 and pass as a key.
    if (key->is_unsigned() && key->as_unsigned() <= 7) fifths = static_cast<std::int64_t>(key->as_unsigned());
    if (key->is_signed()) fifths = key->as_signed();
    if (fifths && *fifths >= -7 && *fifths <= 7) context.key = notation::KeySignature{static_cast<std::int8_t>(*fifths)};
  }
  const json::Value* unresolved = staff.find("context_unresolved");
  // A missing or non-boolean entry counts as unresolved; only a literal false clears it.
  const bool unresolved_false = unresolved && unresolved->is_bool() && !unresolved->as_bool();
  context.resolved = unresolved_false && context.meter && context.clef && context.key;
  return context;
}

// The event placed in the bar, or the message that keeps it a hypothesis.
std::optional<std::string> place_event(model::Bar& bar, const json::Value& event, std::uint32_t bar_ticks) {
  const json::Value* type = event.find("type");
  const bool is_note = type && type->is_string() && type->as_string() == "note";
  const bool is_rest = type && type->is_string() && type->as_string() == "rest";
  // Timing is checked before the type, so an event of an unknown type with a bad onset gets the
  // onset note. These two timing failures add their own note and return none; the other failures
  // return a message, which place_events adds with its prefix.
  const auto start = ticks_at(event, "onset_quarters");
  if (!start) {
    add_review_note(bar, kUnsupportedOnset);
    return std::nullopt;
  }
  const auto length = ticks_at(event, "duration_quarters");
  const auto duration = length ? notation::NoteDuration::from_ticks(*length) : std::nullopt;
  if (!duration) {
    add_review_note(bar, kUnsupportedSubdivision);
    return std::nullopt;
  }
  if (is_note) {
    const auto midi = unsigned_at(event, "midi");
    if (!midi || *midi > 127) return std::string(kInvalidMidi);
    notation::MidiNote note;
    note.pitch = static_cast<std::uint8_t>(*midi);
    note.start = *start;
    note.duration = *duration;
    // An unreadable pitch name leaves the spelling unset but does not stop the note, since the
    // MIDI number alone fixes its pitch.
    note.spelling = spelling_of(event);
    // The check comes before the push, so a refused note leaves the bar's notes as they were.
    if (auto ok = bar.notation.can_insert(note, bar_ticks, 1); !ok) return ok.error();
    bar.notation.notes.push_back(std::move(note));
    return std::nullopt;
  }
  if (is_rest) {
    notation::Rest rest;
    rest.start = *start;
    rest.duration = *duration;
    if (auto ok = bar.notation.can_insert_rest(rest, bar_ticks, 1); !ok) return ok.error();
    bar.notation.rests.push_back(rest);
    return std::nullopt;
  }
  return std::string(kNoNativeNotation);
}

void place_events(model::Bar& bar, const json::Array& events, std::optional<std::uint64_t> index,
                  std::uint32_t bar_ticks) {
  for (const json::Value& event : events) {
    const auto measure = unsigned_at(event, "measure");
    // A measure with an index takes only events carrying the same number; a measure without one
    // takes only events that name no measure. Comparing the optionals directly means an event
    // lacking a number never matches an index.
    if (index ? measure != index : measure.has_value()) continue;
    // The event's own review texts are kept even when the event cannot be placed, and they come
    // before the reason for that.
    add_texts(bar, event);
    if (auto message = place_event(bar, event, bar_ticks))
      add_review_note(bar, "Event retained in hypotheses: " + *message);
  }
}

// A missing or non-numeric edge reads as 0, so a measure with neither edge spans only the point 0.
double edge_of(const json::Value& measure, std::string_view key) {
  const json::Value* edge = measure.find(key);
  return edge && edge->is_number() ? number_of(*edge) : 0.0;
}

void apply_symbols(model::Bar& bar, const json::Value& navigation, const json::Value& staff_index,
                   const json::Value& measure) {
  const json::Array* symbols = array_at(navigation, "symbols");
  if (!symbols) return;
  const double x0 = edge_of(measure, "x0");
  const double x1 = edge_of(measure, "x1");
  for (const json::Value& symbol : *symbols) {
    const json::Value* index = symbol.find("staff_index");
    if (!index || !(*index == staff_index)) continue;
    // With no usable box, x stays at -1, left of a measure that starts at 0 or later, so the
    // symbol is skipped there.
    double x = -1.0;
    if (const json::Array* box = array_at(symbol, "bbox"); box && !box->empty() && box->front().is_number())
      x = number_of(box->front());
    // Both edges are included. A symbol at x = 200 between measures spanning 100 to 200 and 200 to
    // 300 is applied to both.
    if (x < x0 || x > x1) continue;
    const json::Value* kind = symbol.find("kind");
    // A double bar is the only kind drawn. Other kinds, and symbols that name none, leave just a
    // note for the user.
    if (kind && kind->is_string() && kind->as_string() == "double_bar")
      bar.barline = model::Barline::Double;
    else
      add_review_note(bar, kNavigationNote);
  }
}

void apply_structure(model::Bar& bar, const json::Value& navigation, const json::Value& staff_index,
                     std::uint64_t index) {
  const json::Value* structure = navigation.find("structure");
  const json::Array* entries = structure ? array_at(*structure, "by_staff") : nullptr;
  if (!entries) return;
  for (const json::Value& entry : *entries) {
    const json::Value* entry_staff = entry.find("staff_index");
    const json::Value* complete = entry.find("complete");
    if (!entry_staff || !(*entry_staff == staff_index)) continue;
    // Only an entry marked complete with a literal true is applied, so a partly read repeat
    // structure leaves the bar unmarked.
    if (!complete || !complete->is_bool() || !complete->as_bool()) continue;
    if (const json::Array* repeats = array_at(entry, "repeats")) {
      for (const json::Value& repeat : *repeats) {
        // The repeat's ends are measure indexes: start 2 and end 5 mark bar 2 as the opening and
        // bar 5 as the closing, and the bars between get nothing. A missing end equals no index.
        if (unsigned_at(repeat, "start") == index) bar.notation.repeatStart = true;
        if (unsigned_at(repeat, "end") == index) bar.notation.repeatEnd = true;
      }
    }
    if (const json::Array* endings = array_at(entry, "endings")) {
      for (const json::Value& ending : *endings) {
        const auto start = unsigned_at(ending, "start");
        const auto end = unsigned_at(ending, "end");
        // The range includes both ends, so an ending from 4 to 5 marks measures 4 and 5.
        if (!start || !end || *start > index || index > *end) continue;
        const auto number = unsigned_at(ending, "number");
        if (number == 1u || number == 2u)
          bar.notation.ending = static_cast<std::uint8_t>(*number);
        else
          bar.notation.ending.reset();
      }
    }
  }
}

std::expected<void, std::string> read_staff(model::Chart& chart, const json::Value& page, const json::Value& staff) {
  const Context context = context_of(staff);
  const json::Array* measures = array_at(staff, "measures");
  // Both arrays are required even when the context is unresolved and the events will not be
  // placed. An empty array is accepted.
  if (!measures) return fail(kMissingMeasures);
  const json::Array* events = array_at(staff, "events");
  if (!events) return fail(kMissingEvents);
  // Takes the place of a missing staff index, so the comparisons with symbols and structure
  // entries have a value to work on. It is static because only its address is handed on.
  static const json::Value kNull;
  const json::Value* staff_index = staff.find("index");
  if (!staff_index) staff_index = &kNull;
  const json::Value* navigation = page.find("navigation");
  const bool has_navigation = navigation && navigation->is_object();

  const notation::TimeSignature meter = context.meter_or_common();
  for (const json::Value& measure : *measures) {
    // chart.bars already holds the bars of earlier pages, so the limit covers the whole chart and
    // not one staff.
    if (chart.bars.size() >= kMaxBars) return fail(kTooManyMeasures);
    // The bar's length in quarter notes: 6/8 gives 4.0 * 6 / 8 = 3. Starting from 4.0 also keeps
    // the division from being done in integers.
    model::Bar bar = no_chord_bar(4.0 * meter.numerator / meter.denominator);
    // The meter is written even when it is the default one, to match the bar's length. Clef and
    // key are written only when they were read.
    bar.notation.signatures.meter = meter;
    if (context.clef) bar.notation.signatures.clefs[0] = *context.clef;
    if (context.key) bar.notation.signatures.key = *context.key;
    add_review_note(bar, kExperimentalNote);
    if (!context.resolved) add_review_note(bar, kUnresolvedContext);
    add_texts(bar, measure);
    const auto index = unsigned_at(measure, "index");
    // Without a resolved context the bar keeps its signatures and notes for the user but gets no
    // events, since their timing and staff position could not be relied on.
    if (context.resolved) place_events(bar, *events, index, meter.bar_ticks());
    if (has_navigation) {
      apply_symbols(bar, *navigation, *staff_index, measure);
      // Repeats and endings are matched by measure index, so a measure without one is skipped
      // here. Symbols are matched by position and need no index.
      if (index) apply_structure(bar, *navigation, *staff_index, *index);
    }
    chart.bars.push_back(std::move(bar));
  }
  return {};
}

}  // namespace

// --- the result ---------------------------------------------------------------------------

ImportOutcome chart_from_geometry(const json::Value& result, std::string_view title) {
  const auto version = unsigned_at(result, "schema_version");
  // A missing version compares unequal too and is refused with the same message.
  if (version != 1u) return fail(kUnsupportedVersion);
  const json::Array* pages = array_at(result, "pages");
  if (!pages) return fail(kMissingPages);

  model::Chart chart = model::Chart::make_default();
  chart.title = std::string(notation::first_chars(title, kMaxTitleChars));
  chart.notation.visible = true;
  // The default chart may bring bars of its own. They must go before the pages are read, as the
  // empty checks below and the bar limit count what is in this list.
  chart.bars.clear();

  for (const json::Value& page : *pages) {
    const json::Array* staves = page.is_object() ? array_at(page, "staves") : nullptr;
    if (!staves) return fail(kMissingStaves);
    if (staves->empty()) continue;
    if (staves->size() > 1) {
      // A page with several staves adds no music of its own. Its note goes on the chart's first
      // bar, so an empty chart first gets a placeholder, which then stays: such a page followed by
      // one staff of 8 measures gives 9 bars. Several such pages still leave one note, as
      // add_review_note drops repeats.
      if (chart.bars.empty()) chart.bars.push_back(no_chord_bar(4.0));
      add_review_note(chart.bars.front(), kUnresolvedGrouping);
      continue;
    }
    if (auto read = read_staff(chart, page, staves->front()); !read) return std::unexpected(read.error());
  }
  // Reached when the pages were missing from the list, had no staves or had no measures. The chart
  // still gets one bar to carry the note.
  if (chart.bars.empty()) {
    chart.bars.push_back(no_chord_bar(4.0));
    add_review_note(chart.bars.front(), kNoResolvedMeasures);
  }
  auto normalized = model::Chart::normalize(std::move(chart));
  if (!normalized) return std::unexpected(normalized.error());
  return ImportResult{std::move(*normalized), {std::string(kExperimentalWarning)}};
}

// --- edits --------------------------------------------------------------------------------

bool bar_edited(const model::Bar& bar) {
  // Looks for content of any kind, not for a difference from a reading, so it suits a bar that
  // began blank. Review notes do not count as an edit.
  const notation::MeasureNotation& n = bar.notation;
  if (!n.notes.empty() || !n.rests.empty() || n.signatures.meter || n.signatures.key) return true;
  if (!n.signatures.clefs.empty() || !n.signatures.staffKeys.empty()) return true;
  if (n.repeatStart || n.repeatEnd || n.ending || !bar.section.empty()) return true;
  if (bar.barline == model::Barline::Double) return true;
  // The last test compares with a freshly made "N.C." bar of four quarters.
  return bar.varovi != no_chord_bar(4.0).varovi;
}

namespace {

// Has to hold before the bars are compared one by one, because the equal bar counts keep that loop
// inside both lists.
bool same_shape(const model::Chart& a, const model::Chart& b) {
  return a.bars.size() == b.bars.size() && a.beatsPerBar == b.beatsPerBar && a.meter == b.meter &&
         a.notation.staves == b.notation.staves && a.notation.key == b.notation.key;
}

bool same_bar(const model::Bar& a, const model::Bar& b) {
  // Section names and review notes are left out, so changing only those does not count as an edit
  // of the transcription.
  const notation::MeasureNotation& x = a.notation;
  const notation::MeasureNotation& y = b.notation;
  return a.varovi == b.varovi && a.barline == b.barline && x.notes == y.notes && x.rests == y.rests &&
         x.signatures == y.signatures && x.repeatStart == y.repeatStart && x.repeatEnd == y.repeatEnd &&
         x.ending == y.ending;
}

}  // namespace

bool transcription_edited(const model::Chart& chart) {
  const auto& source = chart.notation.source;
  // Without a stored reading there is nothing to compare with, so the chart counts as unedited
  // only while it is a single blank bar with the default beats, meter, staves and key.
  if (!source || !source->geometry_result) {
    const model::Chart untouched = model::Chart::make_default();
    if (chart.bars.size() != 1) return true;
    if (chart.beatsPerBar != untouched.beatsPerBar || chart.meter != untouched.meter) return true;
    if (chart.notation.staves != untouched.notation.staves || !(chart.notation.key == untouched.notation.key))
      return true;
    return bar_edited(chart.bars.front());
  }
  // The stored reading is converted again by the same function that builds a chart from it, and
  // the two are compared. If it no longer parses or converts, the answer is true, so possible
  // edits are not reported as absent.
  auto parsed = json::parse(source->geometry_result->view());
  if (!parsed) return true;
  auto reading = chart_from_geometry(*parsed, chart.title);
  if (!reading) return true;
  const model::Chart& read = reading->chart;
  if (!same_shape(chart, read)) return true;
  for (std::size_t i = 0; i < chart.bars.size(); ++i)
    if (!same_bar(chart.bars[i], read.bars[i])) return true;
  return false;
}

}  // namespace import::geometric
