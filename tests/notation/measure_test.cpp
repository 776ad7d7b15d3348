/*
 * Checks the notation of a single measure: the rules for notes, rests, signature changes and whole
 * measures, the tests made before an insertion, and the JSON reading and writing. Most tests are
 * tables that alter a default object, call one function and compare its outcome as text, "ok" or
 * the exact error message. Because only one error is reported, cases with two faults also fix the
 * order of the checks. Positions are in ticks, with 480 to a quarter, so a measure of four
 * quarters has 1920.
 */
#include <gtest/gtest.h>

#include <functional>

#include "json/read.h"
#include "json/write.h"
#include "notation/measure.h"

namespace {

using notation::MeasureNotation;
using notation::MidiNote;
using notation::NoteDuration;
using notation::Rest;
using notation::SignatureChanges;

// Builds a note that passes validation as it stands when it fits the bar, so a case only has to
// state what it changes. Fields not set here keep the defaults of MidiNote, such as the velocity
// of 96 seen in the JSON tests.
MidiNote note(std::uint32_t start, NoteDuration d = NoteDuration::Quarter, std::uint8_t pitch = 60,
              std::uint8_t voice = 0, std::uint64_t staff = 0) {
  MidiNote n;
  n.start = start;
  n.duration = d;
  n.pitch = pitch;
  n.voice = voice;
  n.staff = staff;
  return n;
}

// The arguments come in another order than the fields of Rest: start and duration lead here
// because the cases vary them most, while the braces need voice, staff, start, duration.
Rest rest(std::uint32_t start, NoteDuration d = NoteDuration::Quarter, std::uint8_t voice = 0, std::uint64_t staff = 0) {
  return Rest{voice, staff, start, d};
}

// Folds success and failure into one string, so a table needs a single expected value. Works for a
// result whose error is a string.
template <class R>
std::string text(const R& r) {
  return r ? "ok" : r.error();
}

// Four different checks share this message, so a case that expects it cannot tell by itself which
// of them refused the note.
const std::string kVoice = "Invalid voice, lyric, dynamic or articulation.";

// Two-fault cases settle the order: a bad voice is reported before a missing staff, and the extent
// before the 10-tick grid. The eighth at 1915 breaks both of the latter, since 1915 + 240 = 2155
// exceeds 1920 and 1915 is no multiple of 10, and the extent is what gets reported.
TEST(MidiNote, Validate) {
  struct Case {
    const char* what;
    // Applied to a plain quarter at tick 0 with pitch 60, so what it sets is the only difference
    // from a valid note.
    std::function<void(MidiNote&)> change;
    std::uint32_t bar = 1920;
    std::string result;
  };
  // Lyrics are limited by characters, not bytes: 128 times "é" is 256 bytes in UTF-8 and passes.
  // The end is computed without 32-bit wrap-around, as 4294967290 + 480 would wrap to 474 and seem
  // to fit. A spelling counts diatonic steps, seven to an octave, and may lie up to two semitones
  // from the pitch: step 28 is natural at 60, so 58 to 62 pass. Negative steps round down to the
  // lower octave, so step -1 is natural at 11 and allows 11 but not 14.
  const Case cases[] = {
      {"plain", [](MidiNote&) {}, 1920, "ok"},
      {"voice 3", [](MidiNote& n) { n.voice = 3; }, 1920, "ok"},
      {"voice 4", [](MidiNote& n) { n.voice = 4; }, 1920, kVoice},
      {"lyric 128", [](MidiNote& n) { n.lyric = std::string(128, 'a'); }, 1920, "ok"},
      {"lyric 128 wide", [](MidiNote& n) { for (int i = 0; i < 128; ++i) n.lyric += "é"; }, 1920, "ok"},
      {"lyric 129", [](MidiNote& n) { n.lyric = std::string(129, 'a'); }, 1920, kVoice},
      {"lyric tab", [](MidiNote& n) { n.lyric = "la\tla"; }, 1920, kVoice},
      {"lyric line feed", [](MidiNote& n) { n.lyric = "la\n"; }, 1920, kVoice},
      {"lyric U+0085", [](MidiNote& n) { n.lyric = "la\u0085"; }, 1920, kVoice},
      {"lyric U+2028", [](MidiNote& n) { n.lyric = "la\u2028"; }, 1920, kVoice},
      {"dynamic fff", [](MidiNote& n) { n.dynamic = "fff"; }, 1920, kVoice},
      {"dynamic mp", [](MidiNote& n) { n.dynamic = "mp"; }, 1920, "ok"},
      {"articulation Accent", [](MidiNote& n) { n.articulation = "Accent"; }, 1920, kVoice},
      {"articulation staccato", [](MidiNote& n) { n.articulation = "staccato"; }, 1920, "ok"},
      {"staff 1 of 2", [](MidiNote& n) { n.staff = 1; }, 1920, "ok"},
      {"staff 2 of 2", [](MidiNote& n) { n.staff = 2; }, 1920, "The note refers to a missing staff."},
      {"voice before staff", [](MidiNote& n) { n.staff = 2; n.voice = 9; }, 1920, kVoice},
      {"pitch 128", [](MidiNote& n) { n.pitch = 128; }, 1920, "Pitch and velocity must be within the MIDI range."},
      {"velocity 0", [](MidiNote& n) { n.velocity = 0; }, 1920, "Pitch and velocity must be within the MIDI range."},
      {"velocity 128", [](MidiNote& n) { n.velocity = 128; }, 1920, "Pitch and velocity must be within the MIDI range."},
      {"velocity 127", [](MidiNote& n) { n.velocity = 127; }, 1920, "ok"},
      {"eighth at 1915", [](MidiNote& n) { n.start = 1915; n.duration = NoteDuration::Eighth; }, 1920,
       "The note extends beyond the measure."},
      {"at tick 5", [](MidiNote& n) { n.start = 5; }, 1920, "Note onset must be a multiple of 10 ticks."},
      {"half at 960 of 3/4", [](MidiNote& n) { n.start = 960; n.duration = NoteDuration::Half; }, 1440,
       "The note extends beyond the measure."},
      {"ends at bar line", [](MidiNote& n) { n.start = 1440; }, 1920, "ok"},
      {"end overflows", [](MidiNote& n) { n.start = 4294967290u; }, 4294967295u, "The note extends beyond the measure."},
      {"step 28 pitch 58", [](MidiNote& n) { n.spelling = 28; n.pitch = 58; }, 1920, "ok"},
      {"step 28 pitch 62", [](MidiNote& n) { n.spelling = 28; n.pitch = 62; }, 1920, "ok"},
      {"step 28 pitch 57", [](MidiNote& n) { n.spelling = 28; n.pitch = 57; }, 1920,
       "Note spelling does not match its MIDI pitch."},
      {"step 28 pitch 63", [](MidiNote& n) { n.spelling = 28; n.pitch = 63; }, 1920,
       "Note spelling does not match its MIDI pitch."},
      {"step -1 pitch 11", [](MidiNote& n) { n.spelling = -1; n.pitch = 11; }, 1920, "ok"},
      {"step -1 pitch 14", [](MidiNote& n) { n.spelling = -1; n.pitch = 14; }, 1920,
       "Note spelling does not match its MIDI pitch."},
      {"step -8 pitch 0", [](MidiNote& n) { n.spelling = -8; n.pitch = 0; }, 1920, "ok"},  // B of pitch -1, +1
  };
  for (const Case& c : cases) {
    MidiNote n = note(0);
    c.change(n);
    // With two staves the valid staff indexes are 0 and 1, which is why staff 2 is missing.
    EXPECT_EQ(text(n.validate(c.bar, 2)), c.result) << c.what;
  }
}

// Unlike a note, a rest gives the same message for a bad voice, staff, grid position or extent.
// The half at 960 ends at 1920, past a bar of 1440, and the last case guards against the same
// 32-bit wrap-around as for notes.
TEST(Rest, CheckFit) {
  const std::string kFit = "The rest does not fit in the specified measure or staff.";
  struct Case {
    Rest r;
    std::uint32_t bar;
    std::string result;
  } cases[] = {
      {rest(0), 1920, "ok"},
      {rest(1440), 1920, "ok"},
      {rest(0, NoteDuration::Quarter, 4), 1920, kFit},
      {rest(0, NoteDuration::Quarter, 0, 1), 1920, kFit},
      {rest(5), 1920, kFit},
      {rest(960, NoteDuration::Half), 1440, kFit},
      {rest(4294967290u), 4294967295u, kFit},
  };
  for (const auto& c : cases) EXPECT_EQ(text(c.r.check_fit(c.bar, 1)), c.result) << c.r.start;
}

// Two notes conflict only within the same voice and staff. There they may sound together only as a
// chord, with equal onset, equal duration and different pitches. Ranges are half-open: a quarter
// at 0 ends at 480, so an eighth at 480 is free, whereas a half at 0 lasts until 960 and collides
// with it.
TEST(MidiNote, Overlap) {
  const std::string kChord = "Overlapping notes must share an onset and duration to form a chord.";
  const std::string kSame = "A note with this pitch already exists at this position.";
  struct Case {
    MidiNote a, b;
    std::string result;
  } cases[] = {
      {note(0, NoteDuration::Quarter, 60), note(0, NoteDuration::Quarter, 64), "ok"},
      {note(0, NoteDuration::Quarter, 60), note(0, NoteDuration::Half, 64), kChord},
      {note(0, NoteDuration::Quarter, 60, 0), note(0, NoteDuration::Half, 64, 1), "ok"},
      {note(0, NoteDuration::Quarter, 60, 0, 0), note(0, NoteDuration::Half, 64, 0, 1), "ok"},
      {note(0, NoteDuration::Quarter, 60), note(0, NoteDuration::Quarter, 60), kSame},
      {note(0, NoteDuration::Quarter), note(480, NoteDuration::Eighth), "ok"},
      {note(0, NoteDuration::Half), note(480, NoteDuration::Eighth), kChord},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text(notation::check_note_overlap(c.a, c.b)), c.result);
    // The pairs come in one order in the table; swapping them keeps the result from depending on
    // which note is passed first.
    EXPECT_EQ(text(notation::check_note_overlap(c.b, c.a)), c.result);  // symmetric
  }
}

// The order of the checks is part of what is tested. A key out of range is reported before a bad
// meter, and a staff key on a missing staff before its own fifths value.
TEST(SignatureChanges, ValidateInOrder) {
  const std::string kKey = "A key signature supports up to seven sharps or flats.";
  const std::string kStaff = "The clef or key change refers to a missing staff.";
  struct Case {
    const char* what;
    // Clefs and staff keys are maps from staff index to value, so a case adds an entry just by
    // assigning to an index, even one that does not exist in the measure.
    std::function<void(SignatureChanges&)> change;
    std::string result;
  };
  const Case cases[] = {
      {"none", [](SignatureChanges&) {}, "ok"},
      {"clef on staff 1", [](SignatureChanges& s) { s.clefs[1] = notation::Clef::Bass; }, "ok"},
      {"clef on staff 2", [](SignatureChanges& s) { s.clefs[2] = notation::Clef::Bass; }, kStaff},
      {"key 8 and bad meter", [](SignatureChanges& s) { s.key = notation::KeySignature{8}; s.meter = notation::TimeSignature{0, 4}; }, kKey},
      {"bad meter", [](SignatureChanges& s) { s.meter = notation::TimeSignature{1, 32}; }, "Invalid time signature change."},
      {"meter 32/4", [](SignatureChanges& s) { s.meter = notation::TimeSignature{32, 4}; }, "ok"},
      {"staff key missing staff, fifths 9", [](SignatureChanges& s) { s.staffKeys[5] = notation::KeySignature{9}; }, kStaff},
      {"staff key fifths -8", [](SignatureChanges& s) { s.staffKeys[1] = notation::KeySignature{-8}; }, kKey},
  };
  for (const Case& c : cases) {
    SignatureChanges s;
    c.change(s);
    // Validated for two staves: index 1 is the last valid one, while 2 and 5 are missing.
    EXPECT_EQ(text(s.validate(2)), c.result) << c.what;
  }
}

// Covers the limits of a measure and the order in which faults surface: signatures come before
// review flags, the event count before overlaps, and the fit of every note and rest before
// overlaps between them. In the last case two notes clash, but the one at 1800 ends at 2280,
// beyond 1920, and that is reported.
TEST(MeasureNotation, ValidateInOrder) {
  struct Case {
    const char* what;
    std::function<void(MeasureNotation&)> change;
    std::string result;
  };
  // A review text may have 1000 characters, however many bytes they take; too many texts and a
  // text that is too long share one message. List order does not matter to the overlap checks:
  // rests given as 480 then 0 merely touch, and the repeated pitch 60 is found although a 67
  // stands between the two.
  const Case cases[] = {
      {"empty", [](MeasureNotation&) {}, "ok"},
      {"128 review notes", [](MeasureNotation& m) { m.review.assign(128, std::string(1000, 'r')); }, "ok"},
      {"129 review notes", [](MeasureNotation& m) { m.review.assign(129, "r"); }, "Too many review flags in one measure."},
      {"review of 1001", [](MeasureNotation& m) { m.review = {std::string(1001, 'r')}; }, "Too many review flags in one measure."},
      {"review of 1000 wide", [](MeasureNotation& m) { m.review = {""}; for (int i = 0; i < 1000; ++i) m.review[0] += "ü"; }, "ok"},
      {"signatures first", [](MeasureNotation& m) { m.review.assign(129, "r"); m.signatures.key = notation::KeySignature{8}; },
       "A key signature supports up to seven sharps or flats."},
      {"2049 events", [](MeasureNotation& m) { m.notes.assign(2049, note(0)); }, "The measure contains too many notes."},
      {"ending 0", [](MeasureNotation& m) { m.ending = 0; }, "The ending number must be between 1 and 16."},
      {"ending 17", [](MeasureNotation& m) { m.ending = 17; }, "The ending number must be between 1 and 16."},
      {"ending 1", [](MeasureNotation& m) { m.ending = 1; }, "ok"},
      {"ending 16", [](MeasureNotation& m) { m.ending = 16; }, "ok"},
      {"two rests at 0", [](MeasureNotation& m) { m.rests = {rest(0), rest(0)}; }, "Two rests overlap."},
      {"rests touch", [](MeasureNotation& m) { m.rests = {rest(480), rest(0)}; }, "ok"},
      {"rests in other voices", [](MeasureNotation& m) { m.rests = {rest(0), rest(0, NoteDuration::Quarter, 1)}; }, "ok"},
      {"rest over note", [](MeasureNotation& m) { m.notes = {note(0, NoteDuration::Half)}; m.rests = {rest(480)}; }, "A rest overlaps a note."},
      {"rest over a long earlier note",
       [](MeasureNotation& m) { m.notes = {note(0, NoteDuration::DottedWhole)}; m.rests = {rest(2870, NoteDuration::ThirtySecond)}; }, "The rest does not fit in the specified measure or staff."},
      {"rest fit before overlaps", [](MeasureNotation& m) { m.rests = {rest(0), rest(0), rest(1800)}; }, "The rest does not fit in the specified measure or staff."},
      {"rest beside note of other voice", [](MeasureNotation& m) { m.notes = {note(0, NoteDuration::Half, 60, 1)}; m.rests = {rest(480)}; }, "ok"},
      {"chord", [](MeasureNotation& m) { m.notes = {note(0, NoteDuration::Quarter, 64), note(0, NoteDuration::Quarter, 60)}; }, "ok"},
      {"not a chord", [](MeasureNotation& m) { m.notes = {note(0, NoteDuration::Half, 64), note(0, NoteDuration::Quarter, 60)}; },
       "Overlapping notes must share an onset and duration to form a chord."},
      {"same pitch apart in list",
       [](MeasureNotation& m) { m.notes = {note(0, NoteDuration::Quarter, 60), note(0, NoteDuration::Quarter, 67), note(0, NoteDuration::Quarter, 60)}; },
       "A note with this pitch already exists at this position."},
      {"note checks before overlaps",
       [](MeasureNotation& m) { m.notes = {note(0, NoteDuration::Half, 64), note(0, NoteDuration::Quarter, 60), note(1800)}; },
       "The note extends beyond the measure."},
  };
  for (const Case& c : cases) {
    // Starts empty for each case, so nothing carries over from the one before.
    MeasureNotation m;
    c.change(m);
    EXPECT_EQ(text(m.validate(1920, 1)), c.result) << c.what;
  }
  // A long note that starts well before a rest still overlaps it.
  MeasureNotation long_note;
  // A dotted whole lasts 2880 ticks, so from 100 this note sounds until 2980. A search that looked
  // only at notes starting near the rest would miss it.
  long_note.notes = {note(100, NoteDuration::DottedWhole)};
  // Starts at 2970, ten ticks before the note ends. The bar of 3840 used below leaves room for
  // both, so the overlap is the only possible fault.
  long_note.rests = {rest(2970, NoteDuration::ThirtySecond)};
  EXPECT_EQ(text(long_note.validate(3840, 1)), "A rest overlaps a note.");
  // Starts exactly where the note ends, which counts as touching and not as overlapping.
  long_note.rests = {rest(2980, NoteDuration::ThirtySecond)};
  EXPECT_EQ(text(long_note.validate(3840, 1)), "ok");
}

// can_insert and can_insert_rest answer whether one more event would be accepted, and take the
// measure as const. Their messages differ from those of validate, and so does their order: for a
// note the full measure is reported before the note's own faults, for a rest the misfit comes
// before the full measure.
TEST(MeasureNotation, InsertionTests) {
  MeasureNotation full;
  // Notes and rests count towards one limit of 2048 events, so rests alone can fill the measure
  // and block a note.
  full.rests.assign(2048, rest(0, NoteDuration::Quarter, 0, 0));
  MeasureNotation almost;
  // One below the limit, so one more event brings it to 2048 and is still accepted. These
  // identical notes clash with each other, yet the insertion succeeds: only the new event is
  // compared with the existing ones.
  almost.notes.assign(2047, note(0));
  MeasureNotation some;
  // The note occupies 0 to 480 and the rest 960 to 1440, which leaves a gap from 480 to 960 that
  // holds exactly one quarter.
  some.notes = {note(0, NoteDuration::Quarter, 60)};
  some.rests = {rest(960)};
  struct Case {
    const char* what;
    // Points to one of the measures above, which outlive the table; the cases share them, as the
    // tests do not change them.
    const MeasureNotation* m;
    // Wraps the call, so note and rest insertions with their different argument types fit in one
    // table.
    std::function<std::expected<void, std::string>(const MeasureNotation&)> test;
    std::string result;
  };
  const Case cases[] = {
      {"note into 2047", &almost, [](const MeasureNotation& m) { return m.can_insert(note(480, NoteDuration::Quarter, 62, 1), 1920, 1); }, "ok"},
      {"rest into 2047", &almost, [](const MeasureNotation& m) { return m.can_insert_rest(rest(480, NoteDuration::Quarter, 1), 1920, 1); }, "ok"},
      {"note into full, before its own checks", &full,
       [](const MeasureNotation& m) { return m.can_insert(note(5), 1920, 1); }, "The measure already contains too many notes."},
      {"rest into full", &full, [](const MeasureNotation& m) { return m.can_insert_rest(rest(480, NoteDuration::Quarter, 1), 1920, 1); },
       "The measure contains too many events."},
      {"misfit rest into full, fit first", &full, [](const MeasureNotation& m) { return m.can_insert_rest(rest(5), 1920, 1); },
       "The rest does not fit in the specified measure or staff."},
      {"note over rest", &some, [](const MeasureNotation& m) { return m.can_insert(note(960), 1920, 1); }, "The note overlaps a rest."},
      {"chord note", &some, [](const MeasureNotation& m) { return m.can_insert(note(0, NoteDuration::Quarter, 64), 1920, 1); }, "ok"},
      {"same pitch", &some, [](const MeasureNotation& m) { return m.can_insert(note(0), 1920, 1); },
       "A note with this pitch already exists at this position."},
      {"longer note", &some, [](const MeasureNotation& m) { return m.can_insert(note(0, NoteDuration::Half, 64), 1920, 1); },
       "Overlapping notes must share an onset and duration to form a chord."},
      {"note check", &some, [](const MeasureNotation& m) { return m.can_insert(note(0, NoteDuration::Quarter, 64, 0, 3), 1920, 1); },
       "The note refers to a missing staff."},
      {"rest over note", &some, [](const MeasureNotation& m) { return m.can_insert_rest(rest(0), 1920, 1); },
       "The rest overlaps another note or rest."},
      {"rest over rest", &some, [](const MeasureNotation& m) { return m.can_insert_rest(rest(960, NoteDuration::Eighth), 1920, 1); },
       "The rest overlaps another note or rest."},
      {"rest in the gap", &some, [](const MeasureNotation& m) { return m.can_insert_rest(rest(480), 1920, 1); }, "ok"},
  };
  for (const Case& c : cases) EXPECT_EQ(text(c.test(*c.m)), c.result) << c.what;
}

// Takes JSON text through parsing, conversion to a measure and compact writing, and returns either
// the written text or the first error. Syntax errors get the prefix "parse: ", so they cannot pass
// for a conversion error that a case expects.
std::string read_measure(const char* text) {
  auto v = json::parse(text);
  if (!v) return "parse: " + v.error().text();
  auto r = MeasureNotation::from_json_value(*v);
  if (!r) return r.error();
  std::string out;
  // The writer puts its output into out, which therefore has to exist before it and is returned
  // once writing is done.
  json::CompactWriter w(out);
  r->write_json(w);
  return out;
}

// Reading checks types and integer widths, not musical rules: velocity 0 is read and written back
// although validate refuses it, while pitch 256 fails because it does not fit in eight bits. Null
// is accepted for ending, spelling, key and meter, but refused for tie, lyric, signatures and the
// staff maps. Staff indexes must be plain decimal, so "01" and "1 " are errors.
TEST(MeasureNotation, Reading) {
  // What a default measure writes. Notes, both repeat flags and ending appear even when empty,
  // whereas rests, signatures and review are left out until they hold something.
  const std::string kEmpty = R"({"notes":[],"repeatStart":false,"repeatEnd":false,"ending":null})";
  struct Case {
    // The input need not be in written form: unknown members are dropped, a duration may be given
    // as {"half":null} and comes back as "half", an empty key object becomes fifths 0, and clefs
    // given as 10, 1, 0 are written in ascending order.
    const char* text;
    std::string result;
  } cases[] = {
      {"{}", kEmpty},
      {R"({"ending":null,"signatures":{},"x":1})", kEmpty},
      {R"({"notes":[{"staff":0,"pitch":60,"start":0,"duration":"quarter"}]})",
       R"({"notes":[{"staff":0,"pitch":60,"start":0,"duration":"quarter","velocity":96}],"repeatStart":false,"repeatEnd":false,"ending":null})"},
      {R"({"notes":[{"pitch":60,"start":0,"duration":"quarter"}]})", "missing field `staff`"},
      {R"({"notes":[{"staff":0,"start":0,"duration":"quarter"}]})", "missing field `pitch`"},
      {R"({"notes":[{"staff":0,"pitch":60,"start":0,"duration":"quarter","tie":null}]})", "invalid type: null, expected a boolean"},
      {R"({"notes":[{"staff":0,"pitch":60,"start":0,"duration":"quarter","lyric":null}]})", "invalid type: null, expected a string"},
      {R"({"notes":[{"staff":0,"pitch":60,"start":0.0,"duration":"quarter"}]})", "invalid type: floating point `0.0`, expected u32"},
      {R"({"notes":[{"staff":-1,"pitch":60,"start":0,"duration":"quarter"}]})", "invalid value: integer `-1`, expected u64"},
      {R"({"notes":[{"staff":0,"pitch":256,"start":0,"duration":"quarter"}]})", "invalid value: integer `256`, expected u8"},
      {R"({"notes":[{"staff":0,"pitch":60,"start":0,"duration":"quarter","spelling":null,"voice":2,"velocity":0}]})",
       R"({"notes":[{"voice":2,"staff":0,"pitch":60,"start":0,"duration":"quarter","velocity":0}],"repeatStart":false,"repeatEnd":false,"ending":null})"},
      {R"({"notes":[{"staff":0,"pitch":60,"start":0,"duration":"quarter","spelling":-32769}]})", "invalid value: integer `-32769`, expected i16"},
      {R"({"rests":[{"staff":1,"start":480,"duration":{"half":null}}]})",
       R"({"notes":[],"rests":[{"staff":1,"start":480,"duration":"half"}],"repeatStart":false,"repeatEnd":false,"ending":null})"},
      {R"({"rests":[{"staff":1,"duration":"half"}]})", "missing field `start`"},
      {R"({"signatures":null})", "invalid type: null, expected struct SignatureChanges"},
      {R"({"signatures":{"key":null,"meter":null}})", kEmpty},
      {R"({"signatures":{"clefs":null}})", "invalid type: null, expected a map"},
      {R"({"signatures":{"staffKeys":null}})", "invalid type: null, expected a map"},
      {R"({"signatures":{"clefs":{"01":"bass"}}})", "invalid value: string \"01\", expected a staff index"},
      {R"({"signatures":{"clefs":{"-1":"bass"}}})", "invalid value: string \"-1\", expected a staff index"},
      {R"({"signatures":{"clefs":{"a":"bass"}}})", "invalid value: string \"a\", expected a staff index"},
      {R"({"signatures":{"clefs":{"1 ":"bass"}}})", "invalid value: string \"1 \", expected a staff index"},
      {R"({"signatures":{"clefs":{"10":"alto","1":"bass","0":"treble"},"staffKeys":{"1":{"fifths":-2}},"key":{},"meter":{"numerator":6,"denominator":8}}})",
       R"({"signatures":{"key":{"fifths":0},"meter":{"numerator":6,"denominator":8},"clefs":{"0":"treble","1":"bass","10":"alto"},"staffKeys":{"1":{"fifths":-2}}},"notes":[],"repeatStart":false,"repeatEnd":false,"ending":null})"},
      {R"({"review":["a",1]})", "invalid type: integer `1`, expected a string"},
      {R"({"ending":256})", "invalid value: integer `256`, expected u8"},
      {R"({"repeatStart":true,"repeatEnd":true,"ending":2,"review":["check"]})",
       R"({"review":["check"],"notes":[],"repeatStart":true,"repeatEnd":true,"ending":2})"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_measure(c.text), c.result) << c.text;
}

// from_json_text reads directly from text, without the parsed value used in the previous test. It
// refuses a repeated field and anything after the closing brace, and fills in the velocity of 96
// when that field is absent.
TEST(MidiNote, FieldNamesAndTextReader) {
  const char* names[] = {"voice", "tie", "slur", "lyric", "dynamic", "articulation", "staff", "pitch",
                         "start", "duration", "spelling", "velocity"};
  // A name maps to its position in this list, which is also the order in which the fields are
  // written, so moving a field changes both.
  for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(MidiNote::field_from_name(names[i]), i);
  // Names are matched with their case, and one that is not known gives kSkip, not an error. That
  // is how the member "x" below, an array, is passed over.
  EXPECT_EQ(MidiNote::field_from_name("Voice"), MidiNote::kSkip);
  EXPECT_EQ(MidiNote::field_from_name(""), MidiNote::kSkip);

  auto ok = MidiNote::from_json_text(R"({"staff":1,"pitch":62,"start":240,"duration":"eighth","x":[1]})");
  ASSERT_TRUE(ok) << ok.error().text();
  EXPECT_EQ(ok->velocity, 96);
  EXPECT_EQ(ok->duration, NoteDuration::Eighth);
  EXPECT_EQ(MidiNote::from_json_text(R"({"staff":1,"staff":1,"pitch":62,"start":240,"duration":"eighth"})").error().message,
            "duplicate field `staff`");
  EXPECT_EQ(MidiNote::from_json_text(R"({"staff":1,"pitch":62,"start":240,"duration":"eighth"} x)").error().message,
            "trailing characters");
  EXPECT_EQ(MidiNote::from_json_text(R"({"pitch":62,"start":240,"duration":"eighth"})").error().message,
            "missing field `staff`");
  // Comparing whole rests also shows that voice, staff and start landed in the right fields.
  EXPECT_EQ(Rest::from_json_text(R"({"voice":1,"staff":0,"start":0,"duration":"whole"})").value(),
            rest(0, NoteDuration::Whole, 1));
}

// Fields at their default are left out: voice 0, tie and slur when false, empty texts and an unset
// spelling. Staff, pitch, start, duration and velocity are written even when zero or default. The
// order is fixed, so voice precedes tie although the case sets tie first.
TEST(MidiNote, CompactWriting) {
  struct Case {
    std::function<void(MidiNote&)> change;
    const char* json;
  };
  const Case cases[] = {
      {[](MidiNote&) {}, R"({"staff":0,"pitch":60,"start":0,"duration":"quarter","velocity":96})"},
      {[](MidiNote& n) { n.tie = true; }, R"({"tie":true,"staff":0,"pitch":60,"start":0,"duration":"quarter","velocity":96})"},
      {[](MidiNote& n) { n.tie = true; n.voice = 2; },
       R"({"voice":2,"tie":true,"staff":0,"pitch":60,"start":0,"duration":"quarter","velocity":96})"},
      {[](MidiNote& n) { n.spelling = -1; },
       R"({"staff":0,"pitch":60,"start":0,"duration":"quarter","spelling":-1,"velocity":96})"},
      {[](MidiNote& n) { n.slur = true; n.lyric = "la"; n.dynamic = "p"; n.articulation = "accent"; },
       R"({"slur":true,"lyric":"la","dynamic":"p","articulation":"accent","staff":0,"pitch":60,"start":0,"duration":"quarter","velocity":96})"},
  };
  for (const Case& c : cases) {
    // Begins with a plain note, so the extra members in the expected text come from the change
    // alone.
    MidiNote n = note(0);
    c.change(n);
    std::string out;
    n.write_compact_json(out);
    EXPECT_EQ(out, c.json);
  }
  // The writer appends and does not clear the string, so a caller can build an array around the
  // objects and supply the brackets and commas itself.
  std::string out = "[";
  rest(0, NoteDuration::DottedEighth, 1).write_compact_json(out);
  out += ",";
  rest(30).write_compact_json(out);
  // There is no closing bracket because none was appended. The first rest shows its voice of 1,
  // and the second leaves out voice 0.
  EXPECT_EQ(out, R"([{"voice":1,"staff":0,"start":0,"duration":"dottedEighth"},{"staff":0,"start":30,"duration":"quarter"})");
}

}  // namespace
