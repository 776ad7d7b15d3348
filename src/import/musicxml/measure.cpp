// Sections:
//   working state ........... Reading, limits
//   notes and rests ......... read_note, read_rest, read_pitched
//   backup and forward ...... read_offset
//   directions .............. read_direction (dynamics, rehearsal marks, jumps)
//   bar lines ............... read_barline (style, repeats, endings)
//   attributes .............. read_attributes (divisions, measure styles)
//   the measure ............. read_child, lenient mode, end of the measure
#include "import/musicxml/measure.h"

#include <algorithm>
#include <utility>

#include "import/musicxml/harmony.h"
#include "notation/text.h"

namespace import::musicxml {
namespace {

using Check = std::expected<void, std::string>;
std::unexpected<std::string> fail(std::string_view message) { return std::unexpected(std::string(message)); }

constexpr std::string_view kRetainedWarning =
    "Supported events were retained. Flagged measures contain unsupported events. Compare them with the original.";
// Lenient mode puts this on the bar itself, while kIncompleteWarning goes to the import's warnings
// in both modes.
constexpr std::string_view kIncompleteFlag =
    "Incomplete measure or pickup. Check onsets and duration against the original.";
constexpr std::string_view kIncompleteWarning =
    "Incomplete or pickup measures retain their note onsets. Rests fill the remaining duration.";
constexpr std::string_view kTooMany = "Score contains too many notes or rests.";

// --- Working state -------------------------------------------------------------------

struct PreviousNote {
  // True only directly after a pitched note. A rest, a backup or forward, or a failed child in
  // lenient mode clears it, and a chord tone that follows is then refused.
  bool valid = false;
  std::int64_t onset = 0;
  std::uint64_t staff = 0;
  std::uint8_t slot = 0;
  std::int64_t ticks = 0;
};

// A dynamic waits here until the whole measure is read, because the notes it applies to may come
// after the direction. The finish step matches it to notes by chart staff, tick and, if a voice
// was named, slot.
struct PendingDynamic {
  std::uint64_t staff = 0;
  std::int32_t tick = 0;
  bool voice_given = false;
  // Counts only when voice_given is true. Otherwise it is the slot of the staff's first voice and
  // finish ignores it.
  std::uint8_t slot = 0;
  std::string_view text;  // one of the static dynamic names
};

// Everything one call works on.
struct Reading {
  model::Bar& bar;
  ChordMap& chords;
  const VoiceMap& voices;
  // Outlives the measure: divisions and an open ending set here apply to the part's next measures
  // too.
  PartState& part;
  std::uint32_t bar_ticks;
  std::vector<std::string>& warnings;
  std::uint64_t& events;

  // Tick from the start of the bar where the next note or rest that is not a chord tone begins.
  // Backup and forward move it.
  std::int64_t cursor = 0;
  // The furthest tick reached so far. A backup never lowers it, so after a full first voice and a
  // short second voice the bar still counts as filled.
  std::int64_t end = 0;
  PreviousNote previous;
  std::vector<PendingDynamic> pending;

  void reach(std::int64_t tick) { end = std::max(end, tick); }
};

// Runs after a child was read, so the events over the limit are already in the bar. Strict mode
// then gives up the import, and lenient mode takes them out again with its snapshot.
Check check_limits(const Reading& r) {
  if (r.events > kMaxImportEvents || r.bar.notation.event_count() > notation::kMaxEventsPerBar) return fail(kTooMany);
  return {};
}

// --- Notes and rests ---------------------------------------------------------------------

std::expected<VoiceSlot, std::string> voice_slot(const Reading& r, const NoteChildren& note) {
  // Works on the source's own numbering: a note without a staff counts as staff 1 and one without
  // a voice as voice "1". The map turns that pair into the chart's staff and slot, and a pair it
  // does not list is an error.
  auto staff = staff_from_text(trimmed_text(note.staff));
  if (!staff) return std::unexpected(std::move(staff.error()));
  const std::string voice = trimmed_text(note.voice).value_or("1");
  const auto it = r.voices.find(VoiceKeyView{*staff, voice});
  if (it == r.voices.end()) return fail("Note voice does not exist.");
  return it->second;
}

// Control characters and the line and paragraph separators become spaces.
std::string lyric_part(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t from = i;
    // next_char moves i past the character, so the bytes from "from" up to i are exactly that
    // character and can be copied unchanged.
    const char32_t c = notation::next_char(text, i);
    if (notation::is_control_or_separator(c)) {
      out += ' ';
    } else {
      out.append(text.substr(from, i - from));
    }
  }
  return out;
}

// Joins all "text" children of the lyric with single spaces, so "glo" and "ri" in one lyric give
// "glo ri". A child without text adds neither a word nor a space. No lyric gives an empty string.
std::string read_lyric(const NoteChildren& note, std::vector<std::string>& warnings) {
  const Node lyric = note.lyric;
  if (note.lyrics >= 2) push_warning(warnings, "Only the first lyric verse is retained.");
  std::string joined;
  if (!lyric) return joined;
  bool first = true;
  for (Node c = lyric.first_child(); c; c = c.next_sibling()) {
    if (!is_named(c, "text")) continue;
    const auto text = element_text(c);
    if (!text) continue;
    if (!first) joined += ' ';
    joined += lyric_part(*text);
    first = false;
  }
  return joined;
}

// Ties, slurs, the articulation and the dynamic, from one walk over the note.
struct Marks {
  bool tie = false;
  bool slur = false;
  std::string_view articulation;
  std::optional<std::string_view> dynamic;
};

// Collects everything in one walk because ties sit directly in the note while slurs and
// articulations lie deeper. Only the first "articulations" and the first "dynamics" element count.
Marks read_marks(const Node& note, std::vector<std::string>& warnings) {
  Marks marks;
  Node articulations;
  Node dynamics;
  for_each_descendant(note, [&](const Node& e) {
    const std::string_view name = local_name(e);
    // Only a start sets the flag, so a tie belongs to the note it leaves. A note that merely ends
    // a tie stays unmarked.
    if ((name == "tie" || name == "tied") && attribute_is(e, "type", "start")) marks.tie = true;
    if (name == "slur" && attribute_is(e, "type", "start")) marks.slur = true;
    if (name == "articulations" && !articulations) articulations = e;
    if (name == "dynamics" && !dynamics) dynamics = e;
    return true;
  });
  marks.dynamic = dynamic_of(dynamics, warnings);
  if (!articulations) return marks;
  static constexpr std::string_view kKept[] = {"accent", "tenuto", "marcato", "staccato"};
  for (Node c = articulations.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    std::string_view name = local_name(c);
    // MusicXML's name for the marcato is replaced before the lookup, since the table holds the
    // chart's names.
    if (name == "strong-accent") name = "marcato";
    const bool kept = std::find(std::begin(kKept), std::end(kKept), name) != std::end(kKept);
    if (kept && marks.articulation.empty()) {
      // Takes the view from the static table rather than from the element's name, so it does not
      // depend on the document's storage.
      marks.articulation = *std::find(std::begin(kKept), std::end(kKept), name);
    } else {
      // Reached by an unsupported mark as well as by a second supported one: staccato followed by
      // accent keeps staccato and warns.
      push_warning(warnings, "Only one supported articulation per note is saved.");
    }
  }
  return marks;
}

// Expects the onset and length already checked against the bar by read_note, which is what makes
// the narrowing to 32 bits lossless.
Check read_rest(Reading& r, const NoteChildren& note, VoiceSlot voice, std::int64_t onset, std::int64_t ticks,
                bool chord) {
  const Node rest = note.rest;
  if (chord) return fail("A rest cannot belong to a chord of notes.");
  // A chord tone directly after a rest has no note to join.
  r.previous.valid = false;
  const auto length = static_cast<std::uint32_t>(ticks);
  const auto start = static_cast<std::uint32_t>(onset);
  // Only a length that no single value matches is split. Any other rest, whole-measure ones
  // included, goes through note_value, which also compares the written type and dots.
  if (attribute_is(rest, "measure", "yes") && !notation::NoteDuration::from_ticks(length)) {
    // A whole-measure rest of a length no single value has: plain values,
    // longest first, that add up to it.
    std::uint32_t tick = start;
    std::uint32_t remaining = length;
    while (true) {
      // Takes the longest value that fits, then repeats with what is left. In a bar of 1200 ticks
      // where 960 fits best, the first rest is 960 at tick 0 and the next starts at tick 960 with
      // 240 left.
      const auto value = notation::NoteDuration::largest_fitting(remaining);
      if (!value) return fail("Unsupported measure rest duration.");
      r.bar.notation.rests.push_back(notation::Rest{voice.slot, voice.staff, tick, *value});
      ++r.events;
      // Leaves before the subtraction, so largest_fitting is never asked about a remainder of
      // zero.
      if (value->ticks() == remaining) break;
      tick += value->ticks();
      remaining -= value->ticks();
    }
    push_warning(r.warnings, "Some measure rests were split into rests of equal total duration.");
  } else {
    auto value = note_value(trimmed_text(note.type), note.dots, note.tuplet, ticks, r.warnings);
    if (!value) return std::unexpected(std::move(value.error()));
    r.bar.notation.rests.push_back(notation::Rest{voice.slot, voice.staff, start, *value});
    ++r.events;
  }
  r.cursor += ticks;
  r.reach(onset + ticks);
  return {};
}

Check read_pitched(Reading& r, const Node& element, const NoteChildren& note, VoiceSlot voice,
                   std::int64_t onset, std::int64_t ticks, bool chord) {
  // Pitch and value are read before anything is added, so a failure in either leaves the bar, the
  // cursor and the previous note untouched.
  auto pitch = read_pitch_element(note.pitch);
  if (!pitch) return std::unexpected(std::move(pitch.error()));
  auto value = note_value(trimmed_text(note.type), note.dots, note.tuplet, ticks, r.warnings);
  if (!value) return std::unexpected(std::move(value.error()));
  const Marks marks = read_marks(element, r.warnings);
  notation::MidiNote n;
  n.voice = voice.slot;
  n.tie = marks.tie;
  n.slur = marks.slur;
  n.lyric = read_lyric(note, r.warnings);
  if (marks.dynamic) n.dynamic = std::string(*marks.dynamic);
  n.articulation = std::string(marks.articulation);
  n.staff = voice.staff;
  n.pitch = pitch->midi;
  n.start = static_cast<std::uint32_t>(onset);
  n.duration = *value;
  n.spelling = pitch->step_number;
  // The same for every imported note. A dynamic is kept as a mark and does not change it.
  n.velocity = 96;
  r.bar.notation.notes.push_back(std::move(n));
  ++r.events;
  // Chord tones are recorded too, so a third tone is compared with the second. As they must match
  // in staff, slot, onset and length, the stored values stay the same along the chord.
  r.previous = PreviousNote{true, onset, voice.staff, voice.slot, ticks};
  // The first note of a chord has already moved the cursor by the shared length. Moving it again
  // for each tone would push later notes to the right.
  if (!chord) r.cursor += ticks;
  r.reach(onset + ticks);
  return {};
}

// Checks run from what the note is, through its voice and length, to its place in the bar.
// read_rest and read_pitched are called only once all of them have passed and rely on that.
Check read_note(Reading& r, const Node& element) {
  const NoteChildren note(element);
  if (note.grace) {
    return fail("Grace notes without durations cannot be represented. They have not been silently omitted.");
  }
  if (note.cue) push_warning(r.warnings, "Cue notes appear at normal size.");
  if (attribute_is(element, "print-object", "no")) {
    push_warning(r.warnings, "Hidden events are displayed to retain their musical content.");
  }
  auto voice = voice_slot(r, note);
  if (!voice) return std::unexpected(std::move(voice.error()));
  const auto duration = trimmed_text(note.duration);
  if (!duration || duration->empty()) return std::unexpected(missing_message("duration"));
  auto ticks = duration_ticks(*duration, r.part.divisions);
  if (!ticks) return std::unexpected(std::move(ticks.error()));
  // Zero and negative lengths fail here as well, although the message speaks only of exceeding the
  // measure.
  if (*ticks < 1 || *ticks > r.bar_ticks) return fail("Note or rest duration exceeds the measure.");

  const bool chord = static_cast<bool>(note.chord);
  std::int64_t onset = r.cursor;
  if (chord) {
    if (!r.previous.valid) return fail("Chord note has no preceding note.");
    // Compares the mapped staff and slot, not the source's voice text. The length must be equal
    // because one cursor step stands for the whole chord.
    if (r.previous.staff != voice->staff || r.previous.slot != voice->slot || r.previous.ticks != *ticks) {
      return fail("Chord tones must share voice, onset and duration.");
    }
    // The cursor already stands behind the chord's first note. After a 480-tick note at tick 0 it
    // is at 480, but the chord tone belongs at 0.
    onset = r.previous.onset;
  }
  // Needed even though backup and forward check their target, because lenient mode can leave the
  // cursor outside the bar after a failed child.
  if (onset < 0 || onset + *ticks > r.bar_ticks) return fail("Note or rest lies outside the measure.");
  // Onsets must be multiples of 10 ticks, 48 places per quarter note. An eighth triplet at 160
  // passes, a 128th at 15 fails.
  if (onset % 10 != 0) return fail("Note onset cannot be represented exactly. No quantization was applied.");

  if (note.rest) return read_rest(r, note, *voice, onset, *ticks, chord);
  return read_pitched(r, element, note, *voice, onset, *ticks, chord);
}

// --- Backup and forward ----------------------------------------------------------------

Check read_offset(Reading& r, const Node& element, bool backwards) {
  auto duration = required_text(element, "duration");
  if (!duration) return std::unexpected(std::move(duration.error()));
  auto ticks = duration_ticks(*duration, r.part.divisions);
  if (!ticks) return std::unexpected(std::move(ticks.error()));
  if (*ticks < 1) return fail("Rhythmic offset must be positive.");
  std::int64_t cursor;
  // Checked arithmetic, since a very long duration could otherwise wrap around and seem to land
  // inside the bar.
  const bool overflow = backwards ? __builtin_sub_overflow(r.cursor, *ticks, &cursor)
                                  : __builtin_add_overflow(r.cursor, *ticks, &cursor);
  if (overflow) return fail("Rhythmic offset out of range.");
  // The end of the bar itself is allowed: a forward may fill the bar, and the next backup starts
  // from there.
  if (cursor < 0 || cursor > r.bar_ticks) return fail("Rhythmic offset falls outside the measure.");
  r.previous.valid = false;
  // Time skipped by a forward counts as filled. In a 1920-tick bar, a 960-tick note and a 960-tick
  // forward give no incomplete-measure warning.
  r.reach(cursor);
  r.cursor = cursor;
  return {};
}

// --- Directions ------------------------------------------------------------------------

Check read_direction_dynamic(Reading& r, const Node& direction) {
  const auto dynamic = read_dynamic(direction, r.warnings);
  // Without a dynamic, the direction's staff and offset are not read, so errors in them do not
  // matter.
  if (!dynamic) return {};
  auto staff = note_staff(direction);
  if (!staff) return std::unexpected(std::move(staff.error()));
  const auto voice = child_text(direction, "voice");
  std::int64_t offset = 0;
  // The offset is in divisions like a duration, counts from the cursor and may be negative. It
  // shifts only the dynamic, not the cursor.
  if (const auto text = child_text(direction, "offset")) {
    auto ticks = duration_ticks(*text, r.part.divisions);
    if (!ticks) return std::unexpected(std::move(ticks.error()));
    offset = *ticks;
  }
  VoiceMap::const_iterator entry;
  if (voice) {
    entry = r.voices.find(VoiceKeyView{*staff, *voice});
  } else {
    // An empty voice text sorts before all others, so this finds the staff's first voice. If the
    // staff has none, the search lands on a later staff, which the next line rejects.
    entry = r.voices.lower_bound(VoiceKeyView{*staff, {}});
    if (entry != r.voices.end() && entry->first.staff != *staff) entry = r.voices.end();
  }
  std::int64_t tick;
  // A tick equal to bar_ticks is out as well, since no note can start there. The mark is dropped
  // with a warning and the import goes on.
  if (entry == r.voices.end() || __builtin_add_overflow(r.cursor, offset, &tick) || tick < 0 || tick >= r.bar_ticks) {
    push_warning(r.warnings, "A dynamic marking lies outside the available staff or measure.");
    return {};
  }
  r.pending.push_back(PendingDynamic{entry->second.staff, static_cast<std::int32_t>(tick), voice.has_value(),
                                     entry->second.slot, *dynamic});
  return {};
}

// Takes the bar's section label from the rehearsal marks. White space is collapsed first, so the
// same mark laid out differently in two parts still compares equal. A second, different mark fails
// instead of replacing the first.
Check read_rehearsals(Reading& r, const Node& direction) {
  Check result;
  for_each_descendant(direction, [&](const Node& e) {
    if (local_name(e) != "rehearsal") return true;
    const std::string mark = collapse_white_space(element_text(e).value_or(std::string()));
    if (mark.empty()) return true;
    if (notation::char_count(mark) > model::kMaxSectionChars) {
      result = fail("Rehearsal mark too long.");
    } else if (r.bar.section.empty()) {
      r.bar.section = mark;
    } else if (r.bar.section != mark) {
      result = fail("Multiple different rehearsal marks in one measure.");
    }
    // Stops the walk at the first failure, so a later mark cannot replace the error.
    return result.has_value();
  });
  return result;
}

Check read_direction(Reading& r, const Node& direction) {
  if (auto d = read_direction_dynamic(r, direction); !d) return d;
  if (auto m = read_rehearsals(r, direction); !m) return m;
  if (const Node sound = child_element(direction, "sound")) {
    for (std::string_view jump : {"fine", "dalsegno", "dacapo", "tocoda"}) {
      if (attribute(sound, jump)) {
        push_warning(r.warnings, "Segno, coda and navigation jumps are omitted.");
        break;
      }
    }
  }
  return {};
}

// --- Bar lines -------------------------------------------------------------------------

Check read_ending(Reading& r, const Node& ending) {
  const pugi::xml_attribute number = attribute(ending, "number");
  if (!number) return fail("Ending has no number.");
  const auto value = parse_unsigned(number.value());
  // A list such as "1, 2" is not plain digits and ends here, as does any number above 255, which
  // the narrowing to 8 bits could not hold.
  if (!value || *value > 255) return fail("Only one ending number is supported. Lists and ranges are unsupported.");
  if (*value == 0 || *value > 16) return fail("Ending number out of range.");
  const auto n = static_cast<std::uint8_t>(*value);
  // Numbers the bar for a stop as well as for a start, so the bar that closes an ending belongs to
  // it.
  if (auto e = set_ending(r.bar, n); !e) return e;
  const std::string_view type = attribute(ending, "type").value();
  if (type == "start") {
    // From here read_measure gives this number to each following bar of the part until a stop.
    // With a start in bar 5 and a stop in bar 7, bar 6 is numbered without an element of its own.
    r.part.open_ending = n;
  } else if (type == "stop" || type == "discontinue") {
    r.part.open_ending.reset();
  } else {
    return fail("Invalid ending type.");
  }
  return {};
}

Check read_barline(Reading& r, const Node& barline) {
  if (const auto style = child_text(barline, "bar-style")) {
    // Other styles leave the bar line as it is, so a plain line in one part does not undo a double
    // one from another.
    if (*style == "light-light" || *style == "light-heavy" || *style == "heavy-light" || *style == "heavy-heavy") {
      r.bar.barline = model::Barline::Double;
    }
  }
  if (const Node repeat = child_element(barline, "repeat")) {
    if (attribute_is(repeat, "direction", "forward")) {
      r.bar.notation.repeatStart = true;
    } else if (attribute_is(repeat, "direction", "backward")) {
      r.bar.notation.repeatEnd = true;
    } else {
      return fail("Invalid repeat direction.");
    }
    const pugi::xml_attribute times = attribute(repeat, "times");
    // Two is the ordinary repeat and needs no warning. The value is compared as text.
    if (times && std::string_view(times.value()) != "2") {
      push_warning(r.warnings, "Repeat counts are omitted. Repeat bar lines are retained.");
    }
  }
  if (const Node ending = child_element(barline, "ending")) return read_ending(r, ending);
  return {};
}

// --- Attributes ------------------------------------------------------------------------

Check read_attributes(Reading& r, const Node& attributes) {
  if (const auto text = child_text(attributes, "divisions")) {
    auto divisions = parse_decimal(*text);
    if (!divisions) return std::unexpected(std::move(divisions.error()));
    if (divisions->numerator <= 0) return fail("The <divisions> value must be positive.");
    // Applies to the children after this one and stays for later measures. With 2 divisions per
    // quarter, a duration of 3 is 3 x 480 / 2 = 720 ticks.
    r.part.divisions = *divisions;
  }
  if (const Node style = child_element(attributes, "measure-style")) {
    for (Node c = style.first_child(); c; c = c.next_sibling()) {
      // A multiple-rest passes without effect, since its measures are still written out one by
      // one. Any other style element would stand for music that the measure does not spell out.
      if (c.type() == pugi::node_element && local_name(c) != "multiple-rest") {
        return fail("Expand measure repeats and slash notation before importing.");
      }
    }
  }
  return {};
}

// --- The measure -----------------------------------------------------------------------

Check read_child(Reading& r, const Node& child) {
  const std::string_view name = local_name(child);
  if (name == "note") return read_note(r, child);
  if (name == "backup") return read_offset(r, child, true);
  if (name == "forward") return read_offset(r, child, false);
  if (name == "harmony") return read_harmony(child, r.cursor, r.bar_ticks, r.part.divisions, r.chords, r.warnings);
  if (name == "direction") return read_direction(r, child);
  if (name == "barline") return read_barline(r, child);
  if (name == "attributes") return read_attributes(r, child);
  if (name == "figured-bass") return fail("Figured bass cannot be represented as jazz chord symbols.");
  // Elements with other names are passed over without a warning.
  return {};
}

// Where the cursor would stand after the child, worked out before reading
// it, so that a failing child in lenient mode still moves it.
std::optional<std::int64_t> cursor_after(const Reading& r, const Node& child) {
  const std::string_view name = local_name(child);
  // A chord tone shares the onset of the note before it, so it leaves the cursor in place even
  // when it fails.
  const bool note = name == "note" && !child_element(child, "chord");
  if (!note && name != "backup" && name != "forward") return r.cursor;
  const auto text = child_text(child, "duration");
  // No usable duration means no known step, and read_lenient then keeps the cursor where it was
  // before the child.
  if (!text) return std::nullopt;
  const auto ticks = duration_ticks(*text, r.part.divisions);
  if (!ticks) return std::nullopt;
  std::int64_t cursor;
  const bool overflow = name == "backup" ? __builtin_sub_overflow(r.cursor, *ticks, &cursor)
                                         : __builtin_add_overflow(r.cursor, *ticks, &cursor);
  if (overflow) return std::nullopt;
  return cursor;
}

// What lenient mode puts back when a child fails.
struct Snapshot {
  // A full copy, taken before each child, because a child may change several parts of the bar
  // before it fails.
  model::Bar bar;
  ChordMap chords;
  std::uint64_t events;
  PartState part;
};

void read_lenient(Reading& r, const Node& child) {
  Snapshot saved{r.bar, r.chords, r.events, r.part};
  const std::int64_t before = r.cursor;
  // Must come before read_child, which moves the cursor itself when it succeeds.
  const auto after = cursor_after(r, child);
  Check result = read_child(r, child);
  if (result) result = check_limits(r);
  // Validating the whole bar after each child ties a broken rule to the child just read, so only
  // that one is taken back.
  if (result) result = r.bar.notation.validate(r.bar_ticks, notation::kMaxStaves);
  if (result) return;
  r.bar = std::move(saved.bar);
  r.chords = std::move(saved.chords);
  r.events = saved.events;
  r.part = saved.part;
  // Must follow the restore, which would otherwise wipe the flag out with the rest of the bar.
  add_review_warning(r.bar, result.error());
  push_warning(r.warnings, kRetainedWarning);
  // Otherwise a chord tone after a failed note would attach itself to an earlier, unrelated note.
  r.previous.valid = false;
  r.cursor = after.value_or(before);
}

void finish(Reading& r, bool lenient) {
  // In reading order, so when two dynamics hit the same note the later one wins. Either replaces a
  // dynamic the note carried itself.
  for (const PendingDynamic& p : r.pending) {
    bool matched = false;
    for (notation::MidiNote& n : r.bar.notation.notes) {
      if (n.staff != p.staff || n.start != static_cast<std::uint32_t>(p.tick)) continue;
      // Without a named voice the mark goes to all notes of the staff that start at its tick.
      if (p.voice_given && n.voice != p.slot) continue;
      n.dynamic = std::string(p.text);
      matched = true;
    }
    if (!matched) push_warning(r.warnings, "Dynamics without a matching note attack are omitted.");
  }
  // A bar in which nothing was reached has end 0 and is not reported. In a 1920-tick bar, an end
  // of 1440 is.
  if (r.end >= 1 && r.end < r.bar_ticks) {
    if (lenient) add_review_warning(r.bar, kIncompleteFlag);
    push_warning(r.warnings, kIncompleteWarning);
  }
}

}  // namespace

std::expected<void, std::string> read_measure(const Node& measure, model::Bar& bar, ChordMap& chords,
                                              const VoiceMap& voices, PartState& part, std::uint32_t bar_ticks,
                                              std::vector<std::string>& warnings, std::uint64_t& events,
                                              bool lenient) {
  if (part.open_ending) {
    // The only failure that lenient mode still returns, as it happens before any child is read.
    if (auto e = set_ending(bar, *part.open_ending); !e) return e;
  }
  Reading r{bar, chords, voices, part, bar_ticks, warnings, events};
  for (Node child = measure.first_child(); child; child = child.next_sibling()) {
    // The parser keeps white space, comments and processing instructions as nodes, which carry no
    // music here.
    if (child.type() != pugi::node_element) continue;
    if (lenient) {
      read_lenient(r, child);
      continue;
    }
    if (auto c = read_child(r, child); !c) return c;
    // Checked after each child rather than once at the end, so an oversized score stops early.
    if (auto c = check_limits(r); !c) return c;
  }
  finish(r, lenient);
  return {};
}

}  // namespace import::musicxml
