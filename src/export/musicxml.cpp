// The MusicXML writer
//
//   1. Text: escaping and numbers
//   2. Harmony: kinds, degrees, onsets
//   3. Notes and rests of one staff in one bar, with ties and slurs
//   4. Measures of one part
//   5. The document
#include "export/musicxml.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>
#include <variant>

#include "notation/spelling.h"

namespace exporting::musicxml {

namespace {

using notation::MidiNote;
using notation::NoteDuration;
using notation::Rest;
using notation::TimeSignature;

// --- 1. Text -------------------------------------------------------------------------

void put(std::string& out, std::string_view text) { out.append(text); }

template <class Int>
void put_int(std::string& out, Int value) {
  out.append(std::to_string(value));
}

// "<{tag}>{value}</{tag}>"
template <class Int>
void element(std::string& out, std::string_view tag, Int value) {
  out.push_back('<');
  out.append(tag);
  out.push_back('>');
  put_int(out, value);
  out.append("</");
  out.append(tag);
  out.push_back('>');
}

void text_element(std::string& out, std::string_view tag, std::string_view text) {
  out.push_back('<');
  out.append(tag);
  out.push_back('>');
  out.append(escape_text(text));
  out.append("</");
  out.append(tag);
  out.push_back('>');
}

// Replaces the first "{}" with the number, so bar 3 turns "El compás {} contiene" into "El compás
// 3 contiene". The pattern must hold a "{}": without one, find gives npos and replace throws
// std::out_of_range.
std::string fill_bar(std::string_view pattern, std::size_t bar_number) {
  std::string out(pattern);
  const std::size_t at = out.find("{}");
  return out.replace(at, 2, std::to_string(bar_number));
}

// --- 2. Harmony ------------------------------------------------------------------------

struct Degree {
  int value;
  // Semitones, negative for a flat.
  int alter;
  // The text of the degree-type element: "add", "alter" or "subtract".
  std::string_view type;
};

// One row of the table that maps a chart quality to a MusicXML kind. The extra degree serves
// qualities that the chosen kind does not express by itself.
struct HarmonyKind {
  std::string_view quality;
  std::string_view kind;
  std::optional<Degree> extra;
};

// The major row must stay first, since kind_of falls back to index 0. Two rows need a degree on
// top of the kind: augMaj7 is a major seventh with its fifth raised by 1, and 7sus4 is a suspended
// fourth with an added 7.
constexpr std::array<HarmonyKind, 18> kKinds = {{
    {"major", "major", std::nullopt},
    {"minor", "minor", std::nullopt},
    {"minor7", "minor-seventh", std::nullopt},
    {"7", "dominant", std::nullopt},
    {"maj7", "major-seventh", std::nullopt},
    {"dim", "diminished", std::nullopt},
    {"dim7", "diminished-seventh", std::nullopt},
    {"halfDim7", "half-diminished", std::nullopt},
    {"aug", "augmented", std::nullopt},
    {"aug7", "augmented-seventh", std::nullopt},
    {"augMaj7", "major-seventh", Degree{5, 1, "alter"}},
    {"minorMaj7", "major-minor", std::nullopt},
    {"6", "major-sixth", std::nullopt},
    {"minor6", "minor-sixth", std::nullopt},
    {"sus2", "suspended-second", std::nullopt},
    {"sus4", "suspended-fourth", std::nullopt},
    {"7sus4", "suspended-fourth", Degree{7, 0, "add"}},
    {"none", "none", std::nullopt},
}};

// The reference points into the constant table, so it stays valid for the whole run and callers
// may hold it.
const HarmonyKind& kind_of(std::string_view quality) {
  for (const HarmonyKind& k : kKinds) {
    if (k.quality == quality) return k;
  }
  return kKinds[0];  // an unknown quality reads as major
}

// Writes the value as it comes; a caller that passes chart text has to escape it first, as
// write_harmony does for tensions.
void degree(std::string& out, std::string_view value, int alter, std::string_view type) {
  put(out, "<degree><degree-value>");
  put(out, value);
  put(out, "</degree-value>");
  element(out, "degree-alter", alter);
  put(out, "<degree-type>");
  put(out, type);
  put(out, "</degree-type></degree>");
}

// Recognises exactly one sign. An empty string or any other text counts as natural.
int accidental_alter(std::string_view accidental) {
  if (accidental == "b") return -1;
  if (accidental == "#") return 1;
  return 0;
}

// Chords without a start share the room between the nearest chords that have
// one (the bar's start and end standing in at the edges).
std::uint32_t harmony_offset(const std::vector<model::Chord>& chords, std::size_t j, std::uint32_t bar_ticks) {
  // An explicit start is returned untouched, even when it is out of order with its neighbours.
  if (chords[j].start) return *chords[j].start;
  // k and a are the index and tick of the nearest chord before j that has a start. If there is
  // none they stay 0, so the sharing begins with the bar's first chord at tick 0.
  std::uint64_t k = 0, a = 0;
  for (std::size_t i = j; i-- > 0;) {
    if (chords[i].start) {
      k = i;
      a = *chords[i].start;
      break;
    }
  }
  // m and b are the same for the next chord with a start, or the chord count and the bar's end.
  std::uint64_t m = chords.size(), b = bar_ticks;
  for (std::size_t i = j + 1; i < chords.size(); ++i) {
    if (chords[i].start) {
      m = i;
      b = *chords[i].start;
      break;
    }
  }
  // The number of chords that share the room, counting the one at k. As k <= j < m it is at least
  // 1, so the division below is defined.
  const std::uint64_t c = m - k;
  // When the next start does not lie after the previous one the span is 0, which avoids unsigned
  // wraparound and puts the chords between at a.
  const std::uint64_t span = b > a ? b - a : 0;
  // Adding c / 2 rounds to the nearest tick. With starts {480, none, none} in a bar of 1920 ticks,
  // a = 480, span = 1440 and c = 3: chord 1 lands on 480 + (1 + 1440) / 3 = 960 and chord 2 on 480
  // + (1 + 2880) / 3 = 1440.
  return static_cast<std::uint32_t>(a + (c / 2 + (j - k) * span) / c);
}

// The elements follow the order the MusicXML schema demands: root, kind, bass, degrees, offset.
// Moving a block makes the document invalid.
void write_harmony(std::string& out, const model::Chord& chord, std::uint32_t offset) {
  const HarmonyKind& kind = kind_of(chord.quality);
  put(out, "<harmony><root><root-step>");
  put(out, escape_text(chord.root));
  put(out, "</root-step>");
  element(out, "root-alter", accidental_alter(chord.accidental));
  put(out, "</root><kind>");
  put(out, kind.kind);
  put(out, "</kind>");
  if (!chord.bass.empty()) {
    put(out, "<bass><bass-step>");
    // The bass is a letter with an optional accidental after it: "Eb" gives step E and alter -1,
    // "G" gives step G and alter 0.
    put(out, escape_text(chord.bass.substr(0, 1)));
    put(out, "</bass-step>");
    element(out, "bass-alter", chord.bass.size() == 2 ? accidental_alter(chord.bass.substr(1)) : 0);
    put(out, "</bass>");
  }
  if (kind.extra) degree(out, std::to_string(kind.extra->value), kind.extra->alter, kind.extra->type);
  const bool suspended = chord.quality == "sus2" || chord.quality == "sus4" || chord.quality == "7sus4";
  // Keeps the third from being subtracted twice when a chord carries several sus tensions.
  bool subtracted = false;
  for (const std::string& tension : chord.tensions) {
    // A suspension on a chord that is not suspended replaces its third.
    if (tension.size() > 2 && tension.starts_with("sus") && !subtracted && !suspended) {
      degree(out, "3", 0, "subtract");
      subtracted = true;
    }
    // The degree number starts at the first digit and the sign comes from the first character:
    // "b9" becomes 9 with alter -1, "#11" becomes 11 with alter 1, and "sus4" becomes 4 with alter
    // 0.
    const std::size_t digit = tension.find_first_of("0123456789");
    const std::string_view value = digit == std::string::npos ? std::string_view() : std::string_view(tension).substr(digit);
    const int alter = tension.starts_with('b') ? -1 : tension.starts_with('#') ? 1 : 0;
    // A "b5" changes the fifth the chord already has, while other tensions are added as new notes.
    degree(out, escape_text(value), alter, tension == "b5" ? "alter" : "add");
  }
  // The harmonies are written before the bar's notes, when the position is still the bar's start,
  // so the offset is simply the tick within the bar. Zero is the default and is left out.
  if (offset != 0) element(out, "offset", offset);
  put(out, "</harmony>");
}

// --- 3. Notes and rests ---------------------------------------------------------------------

constexpr std::array<std::string_view, 6> kTypeNames = {"whole", "half", "quarter", "eighth", "16th", "32nd"};
// Indexed by notation::step_letter, with 0 for C.
constexpr std::string_view kStepLetters = "CDEFGAB";

// Identifies the note on which an open slur has to end. Comparing bar, start and pitch finds it
// again when its turn comes, without keeping a pointer.
struct SlurEnd {
  std::size_t bar = 0;
  std::uint32_t start = 0;
  std::uint8_t pitch = 0;
};

// What a voice carries across notes and measures of one part.
struct VoiceState {
  // At most one slur is open per voice; further slur starts are ignored until it ends.
  std::optional<SlurEnd> slur;
  // Pitches whose tie has started and still waits for its stop.
  std::set<std::uint8_t> open_ties;
};

// A note or rest of one voice. The pointer refers to the chart's own data, so the chart must
// outlive the event and stay unchanged.
struct Event {
  std::variant<const MidiNote*, const Rest*> item;
  std::uint32_t start = 0;
  NoteDuration duration;
};

// A stored spelling wins over the one derived from the key. Both check_octaves and write_pitch go
// through here, so the octave that is checked is the octave that is written.
std::int16_t spelled_step(const MidiNote& note, std::int8_t key) {
  return note.spelling ? *note.spelling : notation::spell_pitch(note.pitch, key);
}

// The step counts diatonic notes, seven to an octave, so steps 28 to 34 give octave 4. The alter
// is the distance in semitones from the step's natural pitch to the sounding pitch, and is written
// even when it is 0.
void write_pitch(std::string& out, const MidiNote& note, std::int8_t key) {
  const int step = spelled_step(note, key);
  put(out, "<pitch><step>");
  out.push_back(kStepLetters[static_cast<std::size_t>(notation::step_letter(step))]);
  put(out, "</step>");
  element(out, "alter", static_cast<int>(note.pitch) - notation::natural_pitch(step));
  element(out, "octave", notation::floor_div(step, 7));
  put(out, "</pitch>");
}

// Ties first, then the slur, then articulation and dynamic; the tie
// elements themselves go straight into the note.
std::string note_notations(std::string& out, const model::Chart& chart, std::size_t bar, const MidiNote& note,
                           VoiceState& voice) {
  std::string notations;
  // The stop must be handled before the start below. A note in the middle of a tie chain then gets
  // both, whereas the reverse order would make a note close the tie it has just opened.
  if (voice.open_ties.erase(note.pitch) > 0) {
    put(out, "<tie type=\"stop\"/>");
    notations += "<tied type=\"stop\"/>";
  }
  // A tie flag without a following note to tie to is dropped, so no tie is started towards
  // nothing.
  if (note.tie && chart.following_note(bar, note, true)) {
    voice.open_ties.insert(note.pitch);
    put(out, "<tie type=\"start\"/>");
    notations += "<tied type=\"start\"/>";
  }
  bool may_start_slur = true;
  if (voice.slur) {
    // The slur ends at the note recorded when it started, possibly in a later bar. That note may
    // start the next slur itself, because may_start_slur stays true here.
    if (voice.slur->bar == bar && voice.slur->start == note.start && voice.slur->pitch == note.pitch) {
      voice.slur.reset();
      notations += "<slur type=\"stop\"/>";
    } else {
      may_start_slur = false;
    }
  }
  if (may_start_slur && note.slur) {
    // Fixing the end now lets later notes of the voice recognise it by comparison alone. If there
    // is no next note, no slur is written.
    if (auto next = chart.following_note(bar, note, false)) {
      notations += "<slur type=\"start\"/>";
      voice.slur = SlurEnd{next->bar, next->note.start, next->note.pitch};
    }
  }
  const std::string_view articulation = note.articulation;
  // Marcato has a different name in MusicXML; the three others double as element names. Other
  // values write nothing.
  if (articulation == "marcato") {
    notations += "<articulations><strong-accent/></articulations>";
  } else if (articulation == "accent" || articulation == "tenuto" || articulation == "staccato") {
    notations += "<articulations><";
    notations += articulation;
    notations += "/></articulations>";
  }
  const std::string_view dynamic = note.dynamic;
  static constexpr std::array<std::string_view, 6> kDynamics = {"pp", "p", "mp", "mf", "f", "ff"};
  // The value becomes an element name, so it has to be one of the listed marks; anything else is
  // skipped.
  if (std::ranges::find(kDynamics, dynamic) != kDynamics.end()) {
    notations += "<dynamics><";
    notations += dynamic;
    notations += "/></dynamics>";
  }
  return notations;
}

// Relies on the order of the duration codes: plain values first, then dotted ones from
// DottedWhole, then triplets from TripletWhole. The base code indexes kTypeNames and must lie in 0
// to 5. A triplet is three notes in the time of two.
void write_value(std::string& out, NoteDuration duration) {
  put(out, "<type>");
  put(out, kTypeNames[duration.base().code()]);
  put(out, "</type>");
  if (duration.code() >= NoteDuration::DottedWhole && duration.code() < NoteDuration::TripletWhole) {
    put(out, "<dot/>");
  } else if (duration.code() >= NoteDuration::TripletWhole) {
    put(out, "<time-modification><actual-notes>3</actual-notes><normal-notes>2</normal-notes></time-modification>");
  }
}

// Moves the position ahead without showing a rest. Callers make sure that the gap is not zero.
void forward(std::string& out, std::uint32_t ticks, int voice) {
  put(out, "<forward>");
  element(out, "duration", ticks);
  element(out, "voice", voice);
  put(out, "</forward>");
}

struct StaffBar {
  const model::Chart& chart;
  std::size_t bar;
  std::size_t staff;
  // The key and bar length in force for this staff, after the bar's own signature changes.
  std::int8_t key;
  std::uint32_t ticks;
};

// Runs before any note of the bar is written, and looks at the notes of this staff alone. The
// message carries the 1-based bar number.
std::expected<void, std::string> check_octaves(const StaffBar& at) {
  for (const MidiNote& note : at.chart.bars[at.bar].notation.notes) {
    if (note.staff != at.staff) continue;
    const int octave = notation::floor_div(spelled_step(note, at.key), 7);
    if (octave < 0 || octave > 9) return std::unexpected(fill_bar(kOctaveOutOfRange, at.bar + 1));
  }
  return {};
}

// The bar's events of the staff by voice, each voice by start (stored order
// among equal starts, notes before rests).
std::map<std::uint8_t, std::vector<Event>> voices_of(const StaffBar& at) {
  std::map<std::uint8_t, std::vector<Event>> voices;
  const notation::MeasureNotation& m = at.chart.bars[at.bar].notation;
  for (const MidiNote& note : m.notes) {
    if (note.staff == at.staff) voices[note.voice].push_back({&note, note.start, note.duration});
  }
  for (const Rest& rest : m.rests) {
    if (rest.staff == at.staff) voices[rest.voice].push_back({&rest, rest.start, rest.duration});
  }
  // write_voice needs this order: it compares neighbours to find chords and measures gaps from one
  // start to the next.
  for (auto& [voice, events] : voices) {
    std::ranges::stable_sort(events, {}, &Event::start);
  }
  return voices;
}

void write_voice(std::string& out, const StaffBar& at, std::uint8_t voice_index, const std::vector<Event>& events,
                 VoiceState& voice) {
  const int voice_number = voice_index + 1;
  // The tick reached so far. In a bar of 1920 ticks, notes of 480 at 0 and 960 give a note, a
  // forward of 480, the second note up to 1440, and a closing forward of 480.
  std::uint32_t p = 0;
  for (std::size_t i = 0; i < events.size(); ++i) {
    const Event& event = events[i];
    if (p < event.start) forward(out, event.start - p, voice_number);
    put(out, "<note>");
    // An event that starts with its predecessor joins it as a chord, which tells the reader not to
    // advance again.
    if (i > 0 && event.start == events[i - 1].start) put(out, "<chord/>");
    const MidiNote* note = std::holds_alternative<const MidiNote*>(event.item) ? std::get<const MidiNote*>(event.item)
                                                                                : nullptr;
    if (note) write_pitch(out, *note, at.key);
    else put(out, "<rest/>");
    const std::uint32_t length = event.duration.ticks();
    element(out, "duration", length);
    std::string notations;
    // Called between duration and voice because it writes the tie elements into the note, and the
    // schema wants them exactly there. The returned notations have to wait until after the type
    // and dots.
    if (note) notations = note_notations(out, at.chart, at.bar, *note, voice);
    element(out, "voice", voice_number);
    write_value(out, event.duration);
    if (!notations.empty()) {
      put(out, "<notations>");
      put(out, notations);
      put(out, "</notations>");
    }
    if (note && !note->lyric.empty()) {
      put(out, "<lyric>");
      text_element(out, "text", note->lyric);
      put(out, "</lyric>");
    }
    put(out, "</note>");
    p = notation::end_tick(event.start, length);
  }
  // Fills the voice up to the bar's end, since write_events goes back by a full bar before the
  // next voice.
  if (p < at.ticks) forward(out, at.ticks - p, voice_number);
}

std::expected<void, std::string> write_events(std::string& out, const StaffBar& at,
                                              std::map<std::uint8_t, VoiceState>& states) {
  if (auto checked = check_octaves(at); !checked) return checked;
  const auto voices = voices_of(at);
  // A staff with nothing in this bar gets a whole-measure rest. The voice states are not touched,
  // so open ties and slurs carry on past it.
  if (voices.empty()) {
    put(out, "<note><rest measure=\"yes\"/>");
    element(out, "duration", at.ticks);
    put(out, "<voice>1</voice></note>");
    return {};
  }
  bool first = true;
  for (const auto& [voice, events] : voices) {
    // Every voice after the first returns to the bar's start. The map yields the voices in
    // ascending order.
    if (!first) {
      put(out, "<backup>");
      element(out, "duration", at.ticks);
      put(out, "</backup>");
    }
    first = false;
    // Creates the state when the voice first appears; later bars find the same one again.
    write_voice(out, at, voice, events, states[voice]);
  }
  return {};
}

// --- 4. Measures of one part ---------------------------------------------------------------

// The signatures in force for one staff, carried from bar to bar.
struct InForce {
  // Empty when the chart's meter could not be parsed and no bar has set one yet.
  std::optional<TimeSignature> time;
  std::int8_t key = 0;
  notation::Clef clef;

  // The staff's own key is applied after the general one and overrides it. Both land in the same
  // field, so a general key change in a later bar replaces an earlier staff key unless that bar
  // names the staff again.
  void enter(const notation::SignatureChanges& changes, std::size_t staff) {
    if (changes.meter) time = changes.meter;
    if (changes.key) key = changes.key->fifths;
    if (auto it = changes.staffKeys.find(staff); it != changes.staffKeys.end()) key = it->second.fifths;
    if (auto it = changes.clefs.find(staff); it != changes.clefs.end()) clef = it->second;
  }
};

constexpr std::string_view kClefSigns[] = {"G", "F", "C"};
constexpr int kClefLines[] = {2, 4, 3};

void write_attributes(std::string& out, std::size_t i, const notation::SignatureChanges& changes,
                      const InForce& now, const InForce& before) {
  // Looks at the changes of the whole bar, not of this staff. A change that concerns another staff
  // still opens the element, but the comparisons with the previous state then leave it without
  // content.
  const bool any = i == 0 || changes.key || changes.meter || !changes.clefs.empty() || !changes.staffKeys.empty();
  if (!any) return;
  put(out, "<attributes>");
  if (i == 0) element(out, "divisions", kDivisions);
  // The first bar states everything; later bars state what differs from the bar before. The order
  // divisions, key, time, clef is fixed by the schema.
  if (i == 0 || now.key != before.key) {
    put(out, "<key>");
    element(out, "fifths", static_cast<int>(now.key));
    put(out, "</key>");
  }
  if (i == 0 || now.time != before.time) {
    put(out, "<time>");
    // The meter is dereferenced unchecked here: write_part has already returned an error if there
    // is none.
    element(out, "beats", static_cast<int>(now.time->numerator));
    element(out, "beat-type", static_cast<int>(now.time->denominator));
    put(out, "</time>");
  }
  if (i == 0 || now.clef != before.clef) {
    put(out, "<clef><sign>");
    put(out, kClefSigns[now.clef.value]);
    put(out, "</sign>");
    element(out, "line", kClefLines[now.clef.value]);
    put(out, "</clef>");
  }
  put(out, "</attributes>");
}

// Called for the first staff alone, and before the notes, so the tempo, rehearsal mark and
// harmonies are placed from the bar's start.
void write_directions(std::string& out, const model::Bar& bar, std::size_t i, std::uint16_t tempo,
                      std::uint32_t ticks) {
  if (i == 0) {
    put(out, "<sound tempo=\"");
    put_int(out, tempo);
    put(out, "\"/>");
  }
  if (!bar.section.empty()) {
    put(out, "<direction><direction-type>");
    text_element(out, "rehearsal", bar.section);
    put(out, "</direction-type></direction>");
  }
  for (std::size_t j = 0; j < bar.varovi.size(); ++j) write_harmony(out, bar.varovi[j], harmony_offset(bar.varovi, j, ticks));
}

void ending_element(std::string& out, std::uint8_t number, std::string_view type) {
  put(out, "<ending number=\"");
  put_int(out, static_cast<int>(number));
  put(out, "\" type=\"");
  put(out, type);
  put(out, "\"/>");
}

}  // namespace

std::string escape_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The cast matters where char is signed: bytes of multi-byte characters would be negative, and
    // the test below would drop them as control characters.
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') continue;
    if (byte == 0x7F) continue;
    // U+0080 to U+009F: C2 80 to C2 9F.
    if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      // Together with the loop's own increment this skips both bytes of the character.
      ++i;
      continue;
    }
    // U+FFFE and U+FFFF: EF BF BE and EF BF BF.
    if (byte == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
        static_cast<unsigned char>(text[i + 2]) >= 0xBE) {
      i += 2;
      continue;
    }
    // Works byte by byte, which is enough for UTF-8: the bytes of a multi-byte character are all
    // 0x80 or above and cannot match one of these three.
    switch (byte) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out.push_back(static_cast<char>(byte));
    }
  }
  return out;
}

// Walks the bars in stored order, updating the signatures first and then writing left barline,
// attributes, directions, notes and right barline. On an error the text appended so far stays in
// `out`, so the caller has to discard it.
std::expected<void, std::string> write_part(std::string& out, const model::Chart& chart, std::size_t staff,
                                            std::uint16_t tempo) {
  put(out, "<part id=\"P");
  put_int(out, staff + 1);
  put(out, "\">");
  // The chart's own meter, key and clef apply until a bar changes them. A staff index beyond the
  // stored staves gets the default clef.
  InForce now{TimeSignature::parse(chart.meter), chart.notation.key.fifths,
              staff < chart.notation.staves.size() ? chart.notation.staves[staff].clef : notation::Clef{}};
  // Lives outside the loop so that ties and slurs can cross barlines.
  std::map<std::uint8_t, VoiceState> voices;
  const std::size_t count = chart.bars.size();
  for (std::size_t i = 0; i < count; ++i) {
    const model::Bar& bar = chart.bars[i];
    const notation::MeasureNotation& m = bar.notation;
    // Must be copied before enter changes the state, as write_attributes compares the two.
    const InForce before = now;
    now.enter(m.signatures, staff);
    // Checked after the bar's changes, so a chart meter that does not parse is acceptable if the
    // first bar brings its own.
    if (!now.time) return std::unexpected(std::string(kNoStandardMeter));
    const std::uint32_t ticks = now.time->bar_ticks();
    const auto ending_of = [&](std::size_t b) { return chart.bars[b].notation.ending; };
    // Neighbouring bars with the same ending number form one bracket. For the endings 1, 1, 2,
    // none, the first bar starts 1, the second stops 1, and the third both starts and stops 2.
    const bool ending_starts = m.ending && (i == 0 || ending_of(i - 1) != m.ending);
    const bool ending_stops = m.ending && (i + 1 == count || ending_of(i + 1) != m.ending);
    const bool last = i + 1 == count;

    put(out, "<measure number=\"");
    put_int(out, i + 1);
    put(out, "\">");
    if (m.repeatStart || ending_starts) {
      put(out, "<barline location=\"left\">");
      if (ending_starts) ending_element(out, *m.ending, "start");
      if (m.repeatStart) put(out, "<repeat direction=\"forward\"/>");
      put(out, "</barline>");
    }
    write_attributes(out, i, m.signatures, now, before);
    if (staff == 0) write_directions(out, bar, i, tempo, ticks);
    if (auto written = write_events(out, StaffBar{chart, i, staff, now.key, ticks}, voices); !written) return written;
    const bool double_bar = bar.barline == model::Barline::Double;
    // The final bar closes with a light-heavy line even without a repeat, and that style takes
    // precedence over a double bar.
    if (m.repeatEnd || ending_stops || double_bar || last) {
      put(out, "<barline location=\"right\">");
      if (m.repeatEnd || last) put(out, "<bar-style>light-heavy</bar-style>");
      else if (double_bar) put(out, "<bar-style>light-light</bar-style>");
      // The schema places the ending between the bar style and the repeat.
      if (ending_stops) ending_element(out, *m.ending, "stop");
      if (m.repeatEnd) put(out, "<repeat direction=\"backward\"/>");
      put(out, "</barline>");
    }
    put(out, "</measure>\n");
  }
  put(out, "</part>");
  return {};
}

std::expected<std::vector<std::uint8_t>, std::string> write_musicxml(const model::Chart& chart, std::uint16_t tempo) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"4.0\">";
  put(out, "<work>");
  text_element(out, "work-title", chart.title);
  put(out, "</work><identification><encoding><software>Varnok</software></encoding></identification><part-list>");
  const std::size_t staves = chart.notation.staves.size();
  // Each id listed here must match the one write_part builds from staff + 1, because readers link
  // the parts by it.
  for (std::size_t n = 1; n <= staves; ++n) {
    put(out, "<score-part id=\"P");
    put_int(out, n);
    put(out, "\"><part-name>Staff ");
    put_int(out, n);
    put(out, "</part-name></score-part>");
  }
  put(out, "</part-list>");
  for (std::size_t s = 0; s < staves; ++s) {
    // The first failing part ends the export. The partial text is local and is dropped with it.
    if (auto part = write_part(out, chart, s, tempo); !part) return std::unexpected(std::move(part.error()));
  }
  put(out, "</score-partwise>");
  return std::vector<std::uint8_t>(out.begin(), out.end());
}

}  // namespace exporting::musicxml
