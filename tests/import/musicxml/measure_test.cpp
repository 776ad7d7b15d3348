/*
 * Checks how one MusicXML measure becomes a bar, by feeding small XML bodies to read_measure and
 * comparing either the error message or a short text description of the bar. read wraps a body in
 * a measure element, sets up the part state and voice map, and sorts the warnings; run_table puts
 * rows of bodies through it in strict or lenient mode. Tests that need state across measures or
 * parts pass the bar or part of one outcome into the next read. In strict mode a failure gives a
 * message in place of the bar, while lenient mode flags the bar and reads on where it can.
 */
#include "import/musicxml/measure.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "snippet.h"

namespace {

using namespace import::musicxml;
using namespace musicxml_test;

// read compares warnings with this text to set Outcome::incomplete, so the wording must match the
// importer's exactly. Otherwise the warning would land in the list that the tables compare, and
// rows with short measures would fail.
constexpr std::string_view kIncomplete =
    "Incomplete or pickup measures retain their note onsets. Rests fill the remaining duration.";
// Rows take this through data(), which works as a C string because the view covers a whole literal
// and so ends at its terminating null.
constexpr std::string_view kRetained =
    "Supported events were retained. Flagged measures contain unsupported events. Compare them with the original.";
// Goes into the bar's own review list in lenient mode, whereas kIncomplete is found among the
// import's warnings.
constexpr std::string_view kIncompleteFlag =
    "Incomplete measure or pickup. Check onsets and duration against the original.";
const std::string kInexact =
    "Rhythm cannot be represented exactly at 480 ticks per quarter note. No quantization was applied.";
const std::string kChordMismatch = "Chord tones must share voice, onset and duration.";

// Maps a staff number and a voice name, as MusicXML writes them, to zero-based staff and voice
// indexes. Staff 1 has voices 1 and 2 and staff 2 has voice 1 alone, so a note in voice 3 or on
// staff 3 finds no entry and is refused.
VoiceMap default_voices() {
  VoiceMap v;
  v[{1, "1"}] = {0, 0};
  v[{1, "2"}] = {0, 1};
  v[{2, "1"}] = {1, 0};
  return v;
}

// The defaults describe a 4/4 bar at 480 ticks per quarter: 4 × 480 = 1920. With divisions 1 a
// duration of 1 is a quarter note, so rows can write durations in quarters.
struct Options {
  std::uint32_t bar_ticks = 1920;
  bool lenient = false;
  // Without a value the part starts with no divisions, unless the part passed to read already has
  // them.
  std::optional<std::string> divisions = "1";
  // Notes and rests counted before this measure, so a test can start just below the import's
  // limit.
  std::uint64_t events = 0;
};

// Keeps what read_measure writes, on failure too, so that a test can look at the state left behind
// or hand bar and part to another read.
struct Outcome {
  std::string result;  // the message, or the bar described
  model::Bar bar;
  ChordMap chords;
  std::vector<std::string> warnings;  // without the incomplete-measure warning
  bool incomplete = false;
  // Running total after the measure, starting from Options::events.
  std::uint64_t events = 0;
  PartState part;
};

// bar and part come by value, so the caller's copies stay as they were and one outcome can seed
// several reads, as the shared-bar test does.
Outcome read(const std::string& body, const Options& o = {}, model::Bar bar = {}, PartState part = {}) {
  Parsed p("<measure>" + body + "</measure>");
  EXPECT_TRUE(p.root) << body;
  Outcome out;
  out.bar = std::move(bar);
  out.part = part;
  // Divisions already in the part win over the option, which lets a value carry over from an
  // earlier measure. The option has to hold a valid decimal, because the parsed value is
  // dereferenced directly.
  if (o.divisions && !out.part.divisions) out.part.divisions = *parse_decimal(*o.divisions);
  out.events = o.events;
  std::vector<std::string> warnings;
  const VoiceMap voices = default_voices();
  // The bar, chords, part, warnings and event count are updated in place; the return value only
  // tells success from an error message.
  const auto r = read_measure(p.root, out.bar, out.chords, voices, out.part, o.bar_ticks, warnings, out.events,
                              o.lenient);
  // On failure the message stands in for the description, so one string comparison covers both
  // cases.
  out.result = r ? describe(out.bar) : r.error();
  // The incomplete-measure warning is set apart because many snippets hold a single note and fall
  // short of the bar. Left in the list, it would have to be named in all those rows.
  for (const std::string& w : warnings) {
    if (w == kIncomplete) {
      out.incomplete = true;
    } else {
      out.warnings.push_back(w);
    }
  }
  return out;
}

// One table case. expected holds either the bar description or the full error message, and both
// are compared as plain text.
struct Row {
  const char* name;
  std::string body;
  std::string expected;
  const char* warning = nullptr;  // the one other warning expected on success, or none
  // Set for other metres, such as 1440 for 3/4 or 2400 for 5/4.
  std::uint32_t bar_ticks = 1920;
};

// Reads each row with a new bar and part, so the order of rows does not matter. The incomplete
// flag is not compared here; tests that care about it call read themselves.
void run_table(const std::vector<Row>& rows, bool lenient) {
  for (const Row& row : rows) {
    Options o;
    o.bar_ticks = row.bar_ticks;
    o.lenient = lenient;
    const Outcome out = read(row.body, o);
    EXPECT_EQ(out.result, row.expected) << row.name;
    // Warnings are compared only for a row that matched and is a success. In strict mode a final
    // full stop marks an error message, so a strict description ending in one would have its
    // warnings skipped. An empty expected text means a bar with nothing in it, and testing for it
    // first keeps back() from being called on an empty string. A lenient row counts as a success
    // whatever its ending.
    if (out.result == row.expected && (lenient || row.expected.empty() || row.expected.back() != '.')) {
      // No warning in the row means that the list must be empty, so an unexpected warning fails
      // the row too.
      const std::vector<std::string> expected =
          row.warning ? std::vector<std::string>{row.warning} : std::vector<std::string>{};
      EXPECT_EQ(out.warnings, expected) << row.name;
    }
  }
}

// Ticks are duration / divisions × 480. Divisions 3 gives 160, a triplet eighth. Divisions 7 gives
// 480/7, not a whole number, hence the inexact message. Divisions 2.5 gives 192, a whole number
// that matches no note value and gets another message. Number text is limited as well: 24 bytes
// pass the length check and fail on range, 25 bytes are refused as a number, and a tenth fraction
// digit is refused even when it is zero. Zero, negative and overlong durations share one message.
TEST(MusicXmlMeasure, DurationsStrict) {
  run_table(
      {
          {"divisions 1", divisions("1") + note("C", 4, "1"), "N60@0/quarter"},
          {"divisions 3", divisions("3") + note("C", 4, "1"), "N60@0/tripletEighth"},
          {"divisions 7", divisions("7") + note("C", 4, "1"), kInexact},
          {"divisions 7, a quarter", divisions("7") + note("C", 4, "7"), "N60@0/quarter"},
          {"divisions 2.5, a quarter", divisions("2.5") + note("C", 4, "2.5"), "N60@0/quarter"},
          {"divisions 2.5, 192 ticks", divisions("2.5") + note("C", 4, "1"),
           "Duration of 192 ticks cannot be represented exactly."},
          {"divisions 480", divisions("480") + note("C", 4, "240"), "N60@0/eighth"},
          {"divisions 480, one tick", divisions("480") + note("C", 4, "1"),
           "Duration of 1 ticks cannot be represented exactly."},
          {"a 24-byte duration", note("C", 4, "100000000000000000000000"), "Duration out of range."},
          {"a 25-byte duration", note("C", 4, "1000000000000000000000000"), "Invalid MusicXML number."},
          {"a tenth fraction digit", note("C", 4, "0.5000000000"), "Invalid MusicXML decimal."},
          {"a numerator beyond 64 bits", divisions("0.000000001") + note("C", 4, "99999999999999999999999"),
           "Duration out of range."},
          {"zero", note("C", 4, "0"), "Note or rest duration exceeds the measure."},
          {"negative", note("C", 4, "-1"), "Note or rest duration exceeds the measure."},
          {"longer than the bar", note("C", 4, "5"), "Note or rest duration exceeds the measure."},
          {"divisions 0", divisions("0") + note("C", 4, "1"), "The <divisions> value must be positive."},
          {"divisions -4", divisions("-4") + note("C", 4, "1"), "The <divisions> value must be positive."},
          {"blank divisions", divisions(" ") + note("C", 4, "1"), "Invalid MusicXML number."},
          {"no duration", "<note><pitch><step>C</step><octave>4</octave></pitch></note>",
           "Missing <duration> in MusicXML."},
          {"a second duration is not read", note("C", 4, "1", "<duration>9</duration>"), "N60@0/quarter"},
      },
      false);
  // With no divisions in the part or the body a duration has no unit, so the note is refused and
  // no default is assumed.
  EXPECT_EQ(read(note("C", 4, "1"), Options{.divisions = std::nullopt}).result,
            "Missing <divisions> before the notes.");
  // A divisions change holds from its own place on, into later measures.
  const Outcome changed = read(note("C", 4, "1") + divisions("2") + note("D", 4, "1"));
  // C takes 480 ticks under divisions 1. The same duration of 1 under divisions 2 is 240 ticks, so
  // D is an eighth at 480.
  EXPECT_EQ(changed.result, "N60@0/quarter N62@480/eighth");
  EXPECT_EQ(changed.part.divisions, (Decimal{2, 1}));
}

// forward and backup move a cursor that may touch both ends of the bar but not pass them. With
// divisions 48 one unit is 10 ticks, so forward 1 puts the note at 10, while forward 1.5 gives 15,
// which is refused as an onset although it is a whole tick. Forward 4 reaches 1920 and is
// accepted; forward 4.5 reaches 2160 and is not. A note must also end within the bar: 1680 + 480 =
// 2160 fails.
TEST(MusicXmlMeasure, OnsetsBackupAndForwardStrict) {
  run_table(
      {
          {"onset at tick 10", divisions("48") + forward("1") + note("C", 4, "48"), "N60@10/quarter"},
          {"onset at tick 15", divisions("48") + forward("1.5") + note("C", 4, "48"),
           "Note onset cannot be represented exactly. No quantization was applied."},
          {"backup past the start", note("C", 4, "1") + backup("2"), "Rhythmic offset falls outside the measure."},
          {"backup to the start", note("C", 4, "1") + backup("1") + note("D", 4, "1", "<voice>2</voice>"),
           "N60@0/quarter N62@0/quarters0v1"},
          {"forward to the end", forward("4"), ""},
          {"forward past the end", forward("4.5"), "Rhythmic offset falls outside the measure."},
          {"backup of zero", note("C", 4, "1") + backup("0"), "Rhythmic offset must be positive."},
          {"negative forward", forward("-1"), "Rhythmic offset must be positive."},
          {"forward without duration", "<forward/>", "Missing <duration> in MusicXML."},
          {"a note past the end", forward("3.5") + note("C", 4, "1"), "Note or rest lies outside the measure."},
          {"forward in 3/4", forward("3"), "", nullptr, 1440},
      },
      false);
  // The cursor reaches 1920, so the bar counts as filled even though it holds no note.
  EXPECT_FALSE(read(forward("4")).incomplete);
  // Here the cursor stops at 1440 of 1920, which brings the warning.
  EXPECT_TRUE(read(forward("3")).incomplete);
  EXPECT_FALSE(read("").incomplete);  // nothing in the measure is not reported
}

// A chord note takes the onset of the note before it and leaves the cursor alone: after C and E of
// one quarter, D starts at 480, not 960. A rest, backup or forward in between ends the chord, so a
// chord note after it has nothing to join. Duration, voice and staff must equal those of the note
// it joins. Voice names are trimmed before the lookup, and staff 9 meets the limit of eight staves
// where staff 3 only lacks a voice.
TEST(MusicXmlMeasure, ChordsStrict) {
  run_table(
      {
          {"a chord", note("C", 4, "1") + chord_note("E", 4, "1") + chord_note("G", 4, "1"),
           "N60@0/quarter N64@0/quarter N67@0/quarter"},
          {"the cursor after a chord", note("C", 4, "1") + chord_note("E", 4, "1") + note("D", 4, "2"),
           "N60@0/quarter N64@0/quarter N62@480/half"},
          {"after a rest", rest("1") + chord_note("E", 4, "1"), "Chord note has no preceding note."},
          {"first in the measure", chord_note("E", 4, "1"), "Chord note has no preceding note."},
          {"after a backup", note("C", 4, "2") + backup("1") + chord_note("E", 4, "1"),
           "Chord note has no preceding note."},
          {"after a forward", note("C", 4, "1") + forward("1") + chord_note("E", 4, "1"),
           "Chord note has no preceding note."},
          {"another duration", note("C", 4, "1") + chord_note("E", 4, "2"), kChordMismatch},
          {"another voice", note("C", 4, "1") + chord_note("E", 4, "1", "<voice>2</voice>"), kChordMismatch},
          {"another staff", note("C", 4, "1") + chord_note("E", 4, "1", "<staff>2</staff>"), kChordMismatch},
          {"a rest in a chord", note("C", 4, "1") + "<note><chord/><rest/><duration>1</duration></note>",
           "A rest cannot belong to a chord of notes."},
          {"a voice the map lacks", note("C", 4, "1", "<voice>3</voice>"), "Note voice does not exist."},
          {"a staff the map lacks", note("C", 4, "1", "<staff>3</staff>"), "Note voice does not exist."},
          {"staff 9", note("C", 4, "1", "<staff>9</staff>"), "Maximum 8 staves supported."},
          {"a second voice and staff", note("C", 4, "1", "<voice> 2 </voice>") + note("D", 3, "1", "<staff>2</staff>"),
           "N60@0/quarters0v1 N50@480/quarters1v0"},
      },
      false);
}

// Only a rest with the measure attribute set to yes may be split: 2400 becomes 1920 + 480, and 7/8
// becomes 960 + 480 + 240 = 1680. Without the attribute, or with it set to no, the same 2400 ticks
// are refused as a single value. Fifty ticks cannot be made up from note values, so there even a
// measure rest fails, with its own message.
TEST(MusicXmlMeasure, RestsStrict) {
  // Expected only when a rest becomes more than one piece. The 3/4 rest of 1440 ticks is one
  // dotted half and brings no warning.
  const char* split = "Some measure rests were split into rests of equal total duration.";
  const std::string measure = " measure=\"yes\"";
  // In the last row the rest moves D on to 960. The rest comes last in the text because the
  // description lists notes before rests, not by onset.
  run_table(
      {
          {"a rest", rest("1"), "R@0/quarter"},
          {"5/4 measure rest", rest("5", "", measure), "R@0/whole R@1920/quarter", split, 2400},
          {"7/8 measure rest", divisions("2") + rest("7", "", measure), "R@0/half R@960/quarter R@1440/eighth", split,
           1680},
          {"3/4 measure rest", rest("3", "", measure), "R@0/dottedHalf", nullptr, 1440},
          {"50 ticks measure rest", divisions("48") + rest("5", "", measure), "Unsupported measure rest duration."},
          {"5/4 without measure", rest("5"), "Duration of 2400 ticks cannot be represented exactly.", nullptr, 2400},
          {"50 ticks without measure", divisions("48") + rest("5"),
           "Duration of 50 ticks cannot be represented exactly."},
          {"measure=\"no\"", rest("5", "", " measure=\"no\""), "Duration of 2400 ticks cannot be represented exactly.",
           nullptr, 2400},
          {"a rest ends a chord", note("C", 4, "1") + rest("1") + note("D", 4, "1"),
           "N60@0/quarter N62@960/quarter R@480/quarter"},
      },
      false);
}

// What a note carries besides pitch and length shows as a suffix: ~ for a tie start, ( for a slur
// start, ^ for an articulation, ! for a dynamic, quotes around a lyric. Stops leave no mark.
// Markings that cannot be kept bring a warning and the note survives, but a grace note or an
// unpitched one fails the measure, as it lacks a duration or a pitch. Elements are matched by
// local name, so a namespace prefix makes no difference.
TEST(MusicXmlMeasure, MarksOnNotesStrict) {
  // Holds a tab, written as a character reference, and the control character U+0085. Each turns
  // into one space, and the spaces at both ends stay.
  const std::string control_lyric = "<lyric><text> a&#9;b\u0085c </text></lyric>";
  // Texts of one lyric are joined by a single space, and an empty one adds nothing. Of two
  // articulations the first is kept; the same warning also appears when the only one present is
  // unsupported.
  run_table(
      {
          {"tie start", note("C", 4, "1", "<tie type=\"start\"/>"), "N60@0/quarter~"},
          {"tied start", note("C", 4, "1", "<notations><tied type=\"start\"/></notations>"), "N60@0/quarter~"},
          {"tie stop", note("C", 4, "1", "<tie type=\"stop\"/>"), "N60@0/quarter"},
          {"slur start", note("C", 4, "1", "<notations><slur type=\"start\" number=\"1\"/></notations>"),
           "N60@0/quarter("},
          {"slur stop", note("C", 4, "1", "<notations><slur type=\"stop\"/></notations>"), "N60@0/quarter"},
          {"a lyric", note("C", 4, "1", "<lyric number=\"1\"><syllabic>single</syllabic><text>la</text></lyric>"),
           "N60@0/quarter'la'"},
          {"two texts", note("C", 4, "1", "<lyric><text>a</text><elision/><text>b</text><text/></lyric>"),
           "N60@0/quarter'a b'"},
          {"controls become spaces, not trimmed", note("C", 4, "1", control_lyric), "N60@0/quarter' a b c '"},
          {"the first lyric", note("C", 4, "1", "<lyric><text>one</text></lyric><lyric><text>two</text></lyric>"),
           "N60@0/quarter'one'", "Only the first lyric verse is retained."},
          {"staccato then accent",
           note("C", 4, "1", "<notations><articulations><staccato/><accent/></articulations></notations>"),
           "N60@0/quarter^staccato", "Only one supported articulation per note is saved."},
          {"strong accent", note("C", 4, "1", "<notations><articulations><strong-accent/></articulations></notations>"),
           "N60@0/quarter^marcato"},
          {"an articulation not kept",
           note("C", 4, "1", "<notations><articulations><breath-mark/></articulations></notations>"),
           "N60@0/quarter", "Only one supported articulation per note is saved."},
          {"a note dynamic", note("C", 4, "1", "<notations><dynamics><mf/></dynamics></notations>"),
           "N60@0/quarter!mf"},
          {"a dynamic louder than ff", note("C", 4, "1", "<notations><dynamics><fff/></dynamics></notations>"),
           "N60@0/quarter", "Only dynamics between pp and ff are retained."},
          {"a cue note", note("C", 4, "1", "<cue/>"), "N60@0/quarter", "Cue notes appear at normal size."},
          {"a hidden note",
           "<note print-object=\"no\"><pitch><step>C</step><octave>4</octave></pitch><duration>1</duration></note>",
           "N60@0/quarter", "Hidden events are displayed to retain their musical content."},
          {"a grace note", "<note><grace/><pitch><step>C</step><octave>4</octave></pitch></note>" + note("C", 4, "1"),
           "Grace notes without durations cannot be represented. They have not been silently omitted."},
          {"unpitched", "<note><unpitched/><duration>1</duration></note>",
           "Note has no pitch. Unpitched percussion is unsupported."},
          {"a prefixed note",
           "<x:note xmlns:x=\"u\"><x:pitch><x:step>D</x:step><x:octave>4</x:octave></x:pitch>"
           "<x:duration>1</x:duration></x:note>",
           "N62@0/quarter"},
      },
      false);
  // Every field of a stored note.
  const Outcome one = read(note("B", 3, "1", "<pitch><step>C</step><octave>2</octave></pitch>"));
  // Ends the test if the count is wrong, since the next line indexes the vector.
  ASSERT_EQ(one.bar.notation.notes.size(), 1u);
  const notation::MidiNote& n = one.bar.notation.notes[0];
  // The body holds a second pitch, C2, which is ignored. B3 in MIDI numbering is 12 × (3 + 1) + 11
  // = 59.
  EXPECT_EQ(n.pitch, 59);
  EXPECT_EQ(n.spelling, std::optional<std::int16_t>(27));
  // The body gives no velocity, so this is the value the importer fills in.
  EXPECT_EQ(n.velocity, 96);
  EXPECT_EQ(one.events, 1u);
}

// A dynamic is matched to notes by onset, staff and, when given, voice; without a voice it reaches
// both voices that start there. Its offset counts in divisions: with divisions 1, offset 1 is 480
// ticks, so the mark lands on D and not on C. Offset 4 is 1920 and already outside, because no
// note can start at the bar's end. A dynamic inside the bar with no note at its onset draws a
// different warning from one outside. Figured bass fails the measure, while navigation jumps are
// dropped with a warning.
TEST(MusicXmlMeasure, DirectionsStrict) {
  const std::string p = "<direction><direction-type><dynamics><p/></dynamics></direction-type></direction>";
  // White space inside a mark collapses to one space and the ends are trimmed, so A with a leading
  // space equals A, and a lone space gives no mark at all.
  auto mark = [](const std::string& text) {
    return "<direction><direction-type><rehearsal>" + text + "</rehearsal></direction-type></direction>";
  };
  // This letter takes two bytes in UTF-8, so 120 of them are 240 bytes. The row that accepts them
  // shows that the limit counts characters, not bytes.
  std::string wide120;
  for (int i = 0; i < 120; ++i) wide120 += "\u00e9";
  run_table(
      {
          {"a dynamic before its note", p + note("C", 4, "1"), "N60@0/quarter!p"},
          {"a dynamic with nothing under it", note("C", 4, "1") + p, "N60@0/quarter",
           "Dynamics without a matching note attack are omitted."},
          {"a dynamic with an offset",
           "<direction><direction-type><dynamics><ff/></dynamics></direction-type><offset>1</offset></direction>" +
               note("C", 4, "1") + note("D", 4, "1"),
           "N60@0/quarter N62@480/quarter!ff"},
          {"a dynamic for voice 2",
           "<direction><direction-type><dynamics><pp/></dynamics></direction-type><voice>2</voice></direction>" +
               note("C", 4, "1") + backup("1") + note("D", 4, "1", "<voice>2</voice>"),
           "N60@0/quarter N62@0/quarter!pps0v1"},
          {"a dynamic for every voice", p + note("C", 4, "1") + backup("1") + note("D", 4, "1", "<voice>2</voice>"),
           "N60@0/quarter!p N62@0/quarter!ps0v1"},
          {"a dynamic on a missing staff",
           "<direction><direction-type><dynamics><p/></dynamics></direction-type><staff>3</staff></direction>" +
               note("C", 4, "1"),
           "N60@0/quarter", "A dynamic marking lies outside the available staff or measure."},
          {"a dynamic past the bar",
           "<direction><direction-type><dynamics><p/></dynamics></direction-type><offset>4</offset></direction>",
           "", "A dynamic marking lies outside the available staff or measure."},
          {"a dynamic before the bar",
           "<direction><direction-type><dynamics><p/></dynamics></direction-type><offset>-1</offset></direction>",
           "", "A dynamic marking lies outside the available staff or measure."},
          {"a rehearsal mark", mark("  Verse \n\t 2 "), "[Verse 2]"},
          {"120 characters", mark(wide120), "[" + wide120 + "]"},
          {"121 characters", mark(wide120 + "x"), "Rehearsal mark too long."},
          {"a blank mark", mark(" "), ""},
          {"the same mark twice", mark("A") + mark(" A"), "[A]"},
          {"two marks", mark("A") + mark("B"), "Multiple different rehearsal marks in one measure."},
          {"da capo", "<direction><direction-type><words>D.C.</words></direction-type><sound dacapo=\"yes\"/></direction>",
           "", "Segno, coda and navigation jumps are omitted."},
          {"a tempo", "<direction><direction-type><words>Fast</words></direction-type><sound tempo=\"120\"/></direction>",
           ""},
          {"figured bass", "<figured-bass><figure><figure-number>6</figure-number></figure></figured-bass>",
           "Figured bass cannot be represented as jazz chord symbols."},
          {"a sound under the measure", "<sound tempo=\"90\"/>", ""},
      },
      false);
}

// An ending must have one number from 1 to 16. A plus sign is accepted, while lists, ranges and a
// leading space are refused as not being a single number, and 0 and 17 are refused by range. 256
// gets the first message and not the range one; it would not fit the eight bits in which a part
// holds its open ending. Measure repeats and slashes fail the measure, while a multi-measure rest
// passes with no warning.
TEST(MusicXmlMeasure, BarLinesAndEndingsStrict) {
  auto barline = [](const std::string& inner) { return "<barline location=\"right\">" + inner + "</barline>"; };
  // attrs has to begin with a space, since it directly follows the element name.
  auto ending = [&](const std::string& attrs) { return barline("<ending" + attrs + "/>"); };
  // A count of 3 brings this warning and a count of 2 does not, as a plain repeat is played twice
  // anyway.
  const char* counts = "Repeat counts are omitted. Repeat bar lines are retained.";
  run_table(
      {
          {"a double bar line", barline("<bar-style>light-light</bar-style>"), "||"},
          {"a final bar line", barline("<bar-style>light-heavy</bar-style>"), "||"},
          {"a regular bar line", barline("<bar-style>regular</bar-style>"), ""},
          {"repeat forward", barline("<repeat direction=\"forward\"/>"), "|:"},
          {"repeat backward", barline("<bar-style>light-heavy</bar-style><repeat direction=\"backward\"/>"), ":| ||"},
          {"three times", barline("<repeat direction=\"backward\" times=\"3\"/>"), ":|", counts},
          {"two times", barline("<repeat direction=\"backward\" times=\"2\"/>"), ":|"},
          {"no direction", barline("<repeat/>"), "Invalid repeat direction."},
          {"ending 1", ending(" number=\"1\" type=\"start\""), "E1"},
          {"ending +16", ending(" number=\"+16\" type=\"stop\""), "E16"},
          {"ending 1, 2", ending(" number=\"1, 2\" type=\"start\""),
           "Only one ending number is supported. Lists and ranges are unsupported."},
          {"ending 1-3", ending(" number=\"1-3\" type=\"start\""),
           "Only one ending number is supported. Lists and ranges are unsupported."},
          {"ending \" 1\"", ending(" number=\" 1\" type=\"start\""),
           "Only one ending number is supported. Lists and ranges are unsupported."},
          {"ending 256", ending(" number=\"256\" type=\"start\""),
           "Only one ending number is supported. Lists and ranges are unsupported."},
          {"ending 17", ending(" number=\"17\" type=\"start\""), "Ending number out of range."},
          {"ending 0", ending(" number=\"0\" type=\"start\""), "Ending number out of range."},
          {"ending without number", ending(" type=\"start\""), "Ending has no number."},
          {"ending without type", ending(" number=\"1\""), "Invalid ending type."},
          {"ending of another type", ending(" number=\"1\" type=\"begin\""), "Invalid ending type."},
          {"measure repeats", "<attributes><measure-style><measure-repeat type=\"start\">1</measure-repeat>"
                              "</measure-style></attributes>",
           "Expand measure repeats and slash notation before importing."},
          {"slashes", "<attributes><measure-style><slash type=\"start\"/></measure-style></attributes>",
           "Expand measure repeats and slash notation before importing."},
          {"a multi-measure rest", "<attributes><measure-style><multiple-rest>4</multiple-rest></measure-style>"
                                   "</attributes>",
           ""},
      },
      false);
}

// An ending opened in one measure holds for those after it until its stop, and the open number
// travels in PartState. The chain works only if each outcome's part goes into the next read, in
// order.
TEST(MusicXmlMeasure, EndingsCarryAcrossMeasuresAndParts) {
  const std::string start = "<barline><ending number=\"2\" type=\"start\"/></barline>";
  const std::string stop = "<barline location=\"right\"><ending number=\"2\" type=\"stop\"/></barline>";
  Outcome first = read(start);
  EXPECT_EQ(first.part.open_ending, std::optional<std::uint8_t>(2));
  // An empty measure under an open ending still gets the number, so bars in the middle need no bar
  // line of their own.
  Outcome middle = read("", {}, {}, first.part);
  EXPECT_EQ(middle.result, "E2");
  // The stop closes the ending after this bar, which therefore still shows E2 while the part has
  // none open any more.
  Outcome last = read(stop, {}, {}, middle.part);
  EXPECT_EQ(last.result, "E2");
  EXPECT_FALSE(last.part.open_ending);
  EXPECT_EQ(read("", {}, {}, last.part).result, "");

  // Another part gave the bar ending 1: refused at the start, lenient too.
  model::Bar other;
  // The bar holds a single ending number. It says 1 while middle.part still has 2 open, so the two
  // cannot be combined.
  other.notation.ending = 1;
  // Lenient mode turns failures of single elements into flags, but this one is an error in both
  // modes, so a lenient caller must still handle a failed result.
  for (bool lenient : {false, true}) {
    EXPECT_EQ(read(note("C", 4, "4"), Options{.lenient = lenient}, other, middle.part).result,
              "Endings differ across parts.");
  }
}

// Several parts fill one bar in turn, so the later reads are given the bar of the first. Their
// part state starts anew, as it would for another part.
TEST(MusicXmlMeasure, PartsShareTheBar) {
  // A later part's dynamic reaches the earlier part's note; its rehearsal
  // mark must agree.
  const Outcome first = read(note("C", 4, "4") + "<direction><direction-type><rehearsal>A</rehearsal>"
                                                 "</direction-type></direction>");
  // The dynamic stands at tick 0, where this body has no note, so the only note it can match is
  // the C already in the bar.
  const std::string dynamic = "<direction><direction-type><dynamics><mp/></dynamics></direction-type></direction>";
  EXPECT_EQ(read(dynamic, {}, first.bar).result, "N60@0/whole!mp [A]");
  EXPECT_EQ(read("<direction><direction-type><rehearsal>B</rehearsal></direction-type></direction>", {}, first.bar)
                .result,
            "Multiple different rehearsal marks in one measure.");
}

// Tests the last accepted and the first refused count of two limits: 2,048 notes and rests in a
// bar and 65,536 in an import. Both give the same message, so each case stays well away from the
// other limit. The 5/4 rest becomes two pieces, and 65,535 + 2 is one too many.
TEST(MusicXmlMeasure, LimitsAtTheirBoundary) {
  // Builds one note and then notes − 1 chord notes. They share onset 0 and the length of a
  // quarter, so the count can grow without running past the bar's end.
  auto chord_of = [](std::size_t notes) {
    std::string body = note("C", 4, "1");
    for (std::size_t i = 1; i < notes; ++i) body += chord_note("C", 4, "1");
    return body;
  };
  const Outcome full = read(chord_of(2048));
  EXPECT_EQ(full.bar.notation.notes.size(), 2048u);
  EXPECT_EQ(full.events, 2048u);
  EXPECT_EQ(read(chord_of(2049)).result, "Score contains too many notes or rests.");
  // A bar holding notes of earlier parts counts them too.
  model::Bar half;
  // Rests placed straight into the bar stand for an earlier part. They count together with notes:
  // 1024 + 1024 = 2048 passes, and one more is refused.
  half.notation.rests.assign(1024, notation::Rest{});
  EXPECT_EQ(read(chord_of(1024), {}, half).bar.notation.notes.size(), 1024u);
  EXPECT_EQ(read(chord_of(1025), {}, half).result, "Score contains too many notes or rests.");
  // The import's count: 65,536 notes and rests in all.
  EXPECT_EQ(read(note("C", 4, "1"), Options{.events = 65'535}).events, 65'536u);
  EXPECT_EQ(read(note("C", 4, "1"), Options{.events = 65'536}).result, "Score contains too many notes or rests.");
  // A split rest counts every piece.
  EXPECT_EQ(read(rest("5", "", " measure=\"yes\""), Options{.bar_ticks = 2400, .events = 65'535}).result,
            "Score contains too many notes or rests.");
}

// Lenient mode leaves out the element that fails, adds the reason to the bar's review list and
// reads on. Each ? in a description is one entry of that list. What matters for later notes is
// whether the cursor moves: a note with a bad pitch still moves it by its duration, while a grace
// note, a stray chord note or one with an inexact duration does not.
TEST(MusicXmlMeasure, Lenient) {
  const char* grace = "Grace notes without durations cannot be represented. They have not been silently omitted.";
  // In the overlap row C covers 0 to 960 and D would start at 480, so D is dropped, but its 960
  // ticks still move the cursor to 1440, where E begins. In the failed split row the rest takes up
  // 50 ticks and the quarter ends at 530, short of 1920, so the incomplete flag adds a second ?.
  run_table(
      {
          // The grace note has no duration: the next note keeps its onset.
          {"a grace note", "<note><grace/><pitch><step>C</step><octave>4</octave></pitch></note>" + note("D", 4, "4"),
           "N62@0/whole ?", kRetained.data()},
          // The bad pitch still moves the cursor by its duration.
          {"an unreadable pitch", note("H", 4, "1") + note("D", 4, "3"), "N62@480/dottedHalf ?", kRetained.data()},
          {"an inexact duration", note("C", 4, "1") + divisions("7") + note("D", 4, "1") + divisions("1") +
                                      note("E", 4, "3"),
           "N60@0/quarter N64@480/dottedHalf ?", kRetained.data()},
          {"a chord after a rest", rest("1") + chord_note("E", 4, "1") + note("F", 4, "3"),
           "N65@480/dottedHalf R@0/quarter ?", kRetained.data()},
          {"a backup past the start", note("C", 4, "4") + backup("5") + forward("1"), "N60@0/whole ?",
           kRetained.data()},
          {"overlapping notes of one voice", note("C", 4, "2") + backup("1") + note("D", 4, "2") + note("E", 4, "1"),
           "N60@0/half N64@1440/quarter ?", kRetained.data()},
          {"a split rest that fails", divisions("48") + rest("5", "", " measure=\"yes\"") + note("C", 4, "48"),
           "N60@50/quarter ? ?", kRetained.data()},
          {"two rehearsal marks",
           "<direction><direction-type><rehearsal>A</rehearsal></direction-type></direction>"
           "<direction><direction-type><rehearsal>B</rehearsal></direction-type></direction>" +
               note("C", 4, "4"),
           "N60@0/whole [A] ?", kRetained.data()},
          {"a clean measure", note("C", 4, "4"), "N60@0/whole"},
      },
      true);
  // The flags say what failed; a pickup is flagged too.
  const Outcome flagged =
      read("<note><grace/><pitch><step>C</step><octave>4</octave></pitch></note>" + note("D", 4, "1"),
           Options{.lenient = true});
  // The reason for the failure comes first and the incomplete flag last, since the bar's filling
  // is known only once its elements are read. D fills 480 of 1920 ticks.
  EXPECT_EQ(flagged.bar.notation.review, (std::vector<std::string>{grace, std::string(kIncompleteFlag)}));
  EXPECT_TRUE(flagged.incomplete);
  // Strict mode gives the incomplete warning without a flag.
  const Outcome strict = read(note("D", 4, "1"));
  EXPECT_TRUE(strict.incomplete);
  EXPECT_TRUE(strict.bar.notation.review.empty());
  // A failing child's divisions change is put back.
  const Outcome restored =
      read("<attributes><divisions>2</divisions><measure-style><slash/></measure-style></attributes>",
           Options{.lenient = true});
  // Were the 2 to stay, later durations would come out half as long, although the element that set
  // it was rejected.
  EXPECT_EQ(restored.part.divisions, (Decimal{1, 1}));
  // C brings the count to 65,536, so D is the first note over the limit.
  const Outcome limit = read(note("C", 4, "1") + note("D", 4, "1"), Options{.lenient = true, .events = 65'535});
  // One ? is for the limit, the other for the unfilled bar.
  EXPECT_EQ(limit.result, "N60@0/quarter ? ?");
  // The refused note is not counted, so the total stays at the limit.
  EXPECT_EQ(limit.events, 65'536u);
  EXPECT_EQ(limit.bar.notation.review[0], "Score contains too many notes or rests.");
}

}  // namespace
