/*
 * Exercises read_harmony by wrapping small XML fragments in a harmony element, reading them into a
 * chord map and comparing one line of text that holds either the chords found or the error
 * message. The builders root(), kind() and degree() produce the fragments, read() runs the reader,
 * and describe() turns a chord and its tick into text. Most tests are tables of rows, so a new
 * case is usually one more row. Warnings travel beside the result and are checked in the test for
 * printed texts. Cases that need their own harmony tag or absent divisions call the reader
 * directly.
 */
#include "import/musicxml/harmony.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "snippet.h"

namespace {

using namespace import::musicxml;
using musicxml_test::Parsed;

// Compared as a whole string, so any change to the reader's wording has to be repeated here.
const std::string kTextWarning =
    "Custom chord text was interpreted from MusicXML chord types and degrees. Check alterations and tensions "
    "against the original.";

// "Bb 7 (b9,#11) /F @480".
std::string describe(const model::Chord& c, std::uint32_t tick) {
  // The space before the quality is always written, so a bare C major triad reads "C major" and a
  // seventh on Bb reads "Bb 7".
  std::string out = c.root + c.accidental + " " + c.quality;
  if (!c.tensions.empty()) {
    out += " (";
    for (std::size_t i = 0; i < c.tensions.size(); ++i) out += (i ? "," : "") + c.tensions[i];
    out += ")";
  }
  if (!c.bass.empty()) out += " /" + c.bass;
  // A chord at tick 0 gets no suffix, so an expected text without "@" also asserts that the chord
  // sits at the start of the bar.
  if (tick != 0) out += " @" + std::to_string(tick);
  return out;
}

// Success and failure share the one result string, which lets a row expect either without a
// separate flag. The chord map is handed back so that a later read can start from it.
struct Read {
  std::string result;
  std::vector<std::string> warnings;
  ChordMap chords;
};

// The bar is 1920 ticks long and divisions are fixed at 1, so an offset of 1 means one quarter
// note, or 480 ticks. The cursor is the tick at which the harmony element is met, and the chords
// argument stands for those already placed in the bar.
Read read(const std::string& inner, std::int64_t cursor = 0, ChordMap chords = {}) {
  Parsed p("<harmony>" + inner + "</harmony>");
  Read out;
  // The given chords must be in place before the call, because the reader checks the new chord
  // against them and adds to the same map.
  out.chords = std::move(chords);
  const std::optional<Decimal> divisions = Decimal{1, 1};
  const auto r = read_harmony(p.root, cursor, 1920, divisions, out.chords, out.warnings);
  if (!r) {
    out.result = r.error();
  } else {
    // All chords in the map are listed, including those passed in, with " | " between them. An
    // expected text without that separator therefore also proves that one chord is present.
    for (const auto& [tick, chord] : out.chords) {
      if (!out.result.empty()) out.result += " | ";
      out.result += describe(chord, tick);
    }
  }
  return out;
}

// A null alter leaves the root-alter element out entirely, which is a different input from an
// alter of 0.
std::string root(const char* step, const char* alter = nullptr) {
  return std::string("<root><root-step>") + step + "</root-step>" +
         (alter ? std::string("<root-alter>") + alter + "</root-alter>" : "") + "</root>";
}
// A null text omits the attribute, while an empty string writes text="". The value goes in
// unescaped, so it must not contain a double quote, an ampersand or a less-than sign.
std::string kind(const char* k, const char* text = nullptr) {
  return std::string("<kind") + (text ? std::string(" text=\"") + text + "\"" : "") + ">" + k + "</kind>";
}
// Writes all three children every time; the rows that test a missing alter or type spell out their
// XML by hand.
std::string degree(const char* value, const char* alter, const char* type) {
  return std::string("<degree><degree-value>") + value + "</degree-value><degree-alter>" + alter +
         "</degree-alter><degree-type>" + type + "</degree-type></degree>";
}

// Extended kinds become a seventh quality plus stacked tensions: a dominant 13th reads as "7" with
// 9, 11 and 13. The kind "other" names no tones by itself, so without degrees it is refused, and
// "Major" shows that matching is case-sensitive.
TEST(MusicXmlHarmony, EveryKind) {
  struct Row {
    const char* kind;
    const char* expected;
  } rows[] = {
      {"major", "C major"},
      {"minor", "C minor"},
      {"augmented", "C aug"},
      {"diminished", "C dim"},
      {"dominant", "C 7"},
      {"major-seventh", "C maj7"},
      {"minor-seventh", "C minor7"},
      {"diminished-seventh", "C dim7"},
      {"augmented-seventh", "C aug7"},
      {"half-diminished", "C halfDim7"},
      {"major-minor", "C minorMaj7"},
      {"major-sixth", "C 6"},
      {"minor-sixth", "C minor6"},
      {"dominant-ninth", "C 7 (9)"},
      {"major-ninth", "C maj7 (9)"},
      {"minor-ninth", "C minor7 (9)"},
      {"dominant-11th", "C 7 (9,11)"},
      {"major-11th", "C maj7 (9,11)"},
      {"minor-11th", "C minor7 (9,11)"},
      {"dominant-13th", "C 7 (9,11,13)"},
      {"major-13th", "C maj7 (9,11,13)"},
      {"minor-13th", "C minor7 (9,11,13)"},
      {"suspended-second", "C sus2"},
      {"suspended-fourth", "C sus4"},
      {"other", "Unsupported omitted or altered chord degree."},
      {"pedal", "Unsupported chord type: pedal."},
      {"Major", "Unsupported chord type: Major."},
  };
  // The row's kind is added to any failure, since the expected text alone may not identify the
  // row. The rootless chord checked after the loop still comes back with C in its root field.
  for (const Row& row : rows) EXPECT_EQ(read(root("C") + kind(row.kind)).result, row.expected) << row.kind;
  // N.C. needs no root.
  EXPECT_EQ(read(kind("none")).result, "C none");
}

// Degrees change the tones of the kind first, and the quality is then named from the outcome.
// Raising the fifth of a dominant chord gives "aug7", whereas lowering it stays "7" with a b5
// tension. A seventh added with alter 0 is the minor one, so sus4 becomes 7sus4, and alter 1 on an
// augmented triad gives augMaj7. Adding a tone the chord already has changes nothing, but a
// second, different third is refused.
TEST(MusicXmlHarmony, Degrees) {
  struct Row {
    const char* name;
    // Ready-made XML, placed after the kind; several degrees can be joined, as the last row does
    // to build a triad out of "other".
    std::string degrees;
    const char* kind;
    std::string expected;
  } rows[] = {
      {"7 add b9", degree("9", "-1", "add"), "dominant", "C 7 (b9)"},
      {"7 alter 5 down", degree("5", "-1", "alter"), "dominant", "C 7 (b5)"},
      {"7 alter 5 up", degree("5", "1", "alter"), "dominant", "C aug7"},
      {"add 9", degree("9", "0", "add"), "major", "C major (9)"},
      {"add 2", degree("2", "0", "add"), "major", "C major (add2)"},
      {"add 4", degree("4", "0", "add"), "minor", "C minor (add4)"},
      {"sus4 add 7", degree("7", "0", "add"), "suspended-fourth", "C 7sus4"},
      {"minor add 6", degree("6", "0", "add"), "minor", "C minor6"},
      {"7 add 6", degree("6", "0", "add"), "dominant", "C 7 (6)"},
      {"subtract 5", degree("5", "0", "subtract"), "major", "Unsupported omitted or altered chord degree."},
      {"add b3", degree("3", "-1", "add"), "major", "Unsupported simultaneous chord degrees."},
      {"add 8", degree("8", "0", "add"), "major", "Unsupported chord degree: 8."},
      {"add 9 up 2", degree("9", "2", "add"), "major", "Unsupported chord degree 9."},
      {"subtract b5", degree("5", "-1", "subtract"), "major", "Subtracted degree does not match the chord."},
      {"alter 9 of a triad", degree("9", "1", "alter"), "major", "Altered degree cannot be applied to this chord type."},
      {"alter 0.5", degree("5", "0.5", "alter"), "major", "Microtonal accidentals are unsupported."},
      {"alter 3", degree("5", "3", "alter"), "major", "Unsupported degree alteration."},
      {"add root", degree("1", "0", "add"), "major", "C major"},
      {"add the third again", degree("3", "0", "add"), "major", "C major"},
      {"add #11 to 9", degree("11", "1", "add"), "dominant-ninth", "C 7 (9,#11)"},
      {"alter 9 of a ninth", degree("9", "-1", "alter"), "dominant-ninth", "C 7 (b9)"},
      {"major b5", degree("5", "-1", "alter"), "major", "C major (b5)"},
      {"two sevenths", degree("7", "1", "add"), "dominant", "Unsupported chord seventh."},
      {"sus2 seventh", degree("7", "0", "add"), "suspended-second", "Unsupported chord seventh."},
      {"aug major seventh", degree("7", "1", "add"), "augmented", "C augMaj7"},
      {"subtract the third", degree("3", "0", "subtract"), "dominant", "Unsupported omitted or altered chord degree."},
      {"a type not known", degree("9", "0", "replace"), "major", "Invalid MusicXML degree operation."},
      {"value x", degree("x", "0", "add"), "major", "Invalid chord degree."},
      {"no alter", "<degree><degree-value>9</degree-value><degree-type>add</degree-type></degree>", "major",
       "Missing <degree-alter> in MusicXML."},
      {"no type", "<degree><degree-value>9</degree-value><degree-alter>0</degree-alter></degree>", "major",
       "Missing <degree-type> in MusicXML."},
      {"other with a triad", degree("3", "0", "add") + degree("5", "0", "add"), "other", "C major"},
  };
  // Every row is built on C, so the expected texts differ in quality, tensions or message but not
  // in root.
  for (const Row& row : rows) {
    EXPECT_EQ(read(root("C") + kind(row.kind) + row.degrees).result, row.expected) << row.name;
  }
}

// An inversion counts upward through the chord tones from the root at 0, so inversion 3 of C7
// picks Bb from C, E, G, Bb. An added second sorts before the third, which makes D the first
// inversion of C add2. The bass keeps the letter of its degree: D major gives F#, not Gb. An
// explicit bass takes precedence over an inversion and need not be a chord tone.
TEST(MusicXmlHarmony, RootsBassesAndInversions) {
  // Shared by the root, bass and inversion rows. The seventh of a Cb diminished seventh needs more
  // than one flat, so a bass derived from an inversion meets the same limit as a written one.
  const std::string single = "Root and bass support single accidentals only.";
  struct Row {
    const char* name;
    std::string inner;
    std::string expected;
  } rows[] = {
      {"Bb", root("B", "-1") + kind("dominant"), "Bb 7"},
      {"F#", root("F", "1") + kind("minor"), "F# minor"},
      {"double sharp root", root("F", "2") + kind("minor"), single},
      {"lower-case root", root("c") + kind("major"), "Invalid chord root."},
      {"no root", kind("major"), "Chord symbols require a root. Roman numeral and Nashville analysis are unsupported."},
      {"numeral", "<function>V</function>" + kind("dominant"),
       "Chord symbols require a root. Roman numeral and Nashville analysis are unsupported."},
      {"no root step", "<root/>" + kind("major"), "Missing <root-step> in MusicXML."},
      {"bass", root("C") + kind("major") + "<bass><bass-step>G</bass-step></bass>", "C major /G"},
      {"bass with alter", root("C") + kind("major") + "<bass><bass-step>B</bass-step><bass-alter>-1</bass-alter></bass>",
       "C major /Bb"},
      {"bass double flat", root("C") + kind("major") + "<bass><bass-step>B</bass-step><bass-alter>-2</bass-alter></bass>",
       single},
      {"bass without step", root("C") + kind("major") + "<bass/>", "Missing <bass-step> in MusicXML."},
      {"bass lower case", root("C") + kind("major") + "<bass><bass-step>g</bass-step></bass>", "Invalid chord bass."},
      {"C7 inversion 3", root("C") + kind("dominant") + "<inversion>3</inversion>", "C 7 /Bb"},
      {"D inversion 1", root("D") + kind("major") + "<inversion>1</inversion>", "D major /F#"},
      {"C add2 inversion 1", root("C") + kind("major") + degree("2", "0", "add") + "<inversion>1</inversion>",
       "C major (add2) /D"},
      {"Eb minor inversion 2", root("E", "-1") + kind("minor") + "<inversion>2</inversion>", "Eb minor /Bb"},
      {"inversion 0", root("C") + kind("major") + "<inversion>0</inversion>", "C major"},
      {"inversion 4 of a triad", root("C") + kind("major") + "<inversion>4</inversion>",
       "Inversion does not belong to the chord."},
      {"inversion -1", root("C") + kind("major") + "<inversion>-1</inversion>", "Invalid inversion."},
      {"a double-flat bass", root("C", "-1") + kind("diminished-seventh") + "<inversion>3</inversion>", single},
      {"bass before inversion", root("C") + kind("major") + "<inversion>1</inversion><bass><bass-step>A</bass-step></bass>",
       "C major /A"},
  };
  for (const Row& row : rows) EXPECT_EQ(read(row.inner).result, row.expected) << row.name;
}

// The chord's tick is the cursor plus the offset times 480: 960 + 1 * 480 = 1440. It must be at
// least 0 and below 1920, so an offset of 2 from 960 lands exactly on the end and is refused. An
// offset of 0.03125 gives 15 ticks, which is allowed, but 0.001 gives 0.48 and is not rounded.
TEST(MusicXmlHarmony, OffsetsKindsAndPlacement) {
  struct Row {
    const char* name;
    std::string inner;
    // Ticks from the start of the bar, before the row's offset is added.
    std::int64_t cursor;
    std::string expected;
  } rows[] = {
      {"at the cursor", root("G") + kind("dominant"), 960, "G 7 @960"},
      {"with an offset", root("G") + kind("dominant") + "<offset>1</offset>", 960, "G 7 @1440"},
      {"off the 10-tick grid", root("G") + kind("dominant") + "<offset>0.03125</offset>", 0, "G 7 @15"},
      {"at the end", root("G") + kind("dominant") + "<offset>2</offset>", 960, "Chord lies outside its measure."},
      {"past the end", root("G") + kind("dominant"), 1920, "Chord lies outside its measure."},
      {"before the start", root("G") + kind("dominant") + "<offset>-3</offset>", 960, "Chord lies outside its measure."},
      {"inexact offset", root("G") + kind("dominant") + "<offset>0.001</offset>", 0,
       "Rhythm cannot be represented exactly at 480 ticks per quarter note. No quantization was applied."},
      {"two kinds", root("G") + kind("major") + kind("minor"), 0, "Overlapping or untyped chord symbols are unsupported."},
      {"no kind", root("G"), 0, "Overlapping or untyped chord symbols are unsupported."},
      {"blank kind", root("G") + "<kind> </kind>", 0, "Missing <kind> in MusicXML."},
      {"alternate", "<x/>", 0, ""},
  };
  for (const Row& row : rows) {
    // read() writes a harmony tag without attributes, so this case is built by hand below the
    // loop.
    if (std::string(row.name) == "alternate") continue;
    EXPECT_EQ(read(row.inner, row.cursor).result, row.expected) << row.name;
  }
  Parsed alternate("<harmony type=\"alternate\">" + root("C") + kind("major") + "</harmony>");
  ChordMap chords;
  std::vector<std::string> warnings;
  EXPECT_EQ(read_harmony(alternate.root, 0, 1920, Decimal{1, 1}, chords, warnings).error(),
            "Simultaneous alternative chord symbols are unsupported.");
  // The refusal is the same with no divisions read, so the type of the element is reported ahead
  // of the missing resolution.
  EXPECT_EQ(read_harmony(alternate.root, 0, 1920, std::nullopt, chords, warnings).error(),
            "Simultaneous alternative chord symbols are unsupported.");
  Parsed offset("<harmony>" + root("C") + kind("major") + "<offset>1</offset></harmony>");
  // An offset cannot be turned into ticks without divisions, so their absence is an error here.
  EXPECT_EQ(read_harmony(offset.root, 0, 1920, std::nullopt, chords, warnings).error(),
            "Missing <divisions> before the notes.");

  // An equal chord from another part is kept once; a different one is refused.
  const Read first = read(root("G") + kind("dominant"));
  // Starts from a map that already holds G7 at tick 0. The result stays a single "G 7", while the
  // next read, with another quality at that tick, fails.
  EXPECT_EQ(read(root("G") + kind("dominant"), 0, first.chords).result, "G 7");
  EXPECT_EQ(read(root("G") + kind("major"), 0, first.chords).result,
            "Simultaneous chord symbols differ across voices or parts. Cannot choose between them.");
  // Sixteen chords in a bar, not seventeen.
  ChordMap sixteen;
  // Fills ticks 0, 100, 200 and so on up to 1500, all inside the bar.
  for (std::uint32_t t = 0; t < 16; ++t) sixteen[t * 100] = model::Chord::make("C", "major", 4.0);
  // Tick 0 is taken by a C major chord, so the map stays at 16 entries. Tick 50 is free, and the
  // next read would need a seventeenth entry.
  EXPECT_EQ(read(root("C") + kind("major"), 0, sixteen).chords.size(), 16u);
  EXPECT_EQ(read(root("C") + kind("major"), 50, sixteen).result, "Measure contains more than 16 chord symbols.");
}

TEST(MusicXmlHarmony, PrintedTexts) {
  struct Row {
    const char* kind;
    const char* text;
    bool warns;
  } rows[] = {
      {"major-ninth", "maj9", false},   {"major-ninth", "\u03949", false}, {"major-ninth", "7", true},
      {"dominant-ninth", "7", false},   {"dominant-ninth", "9", false},   {"minor-ninth", "\u22129", false},
      {"minor-seventh", "m7", false},   {"minor-seventh", "7", true},     {"dominant", "7(b9)", true},
      {"major", " ", false},            {"major", "", false},             {"none", "N.C.", false},
      {"none", "tacet", true},          {"dominant-13th", "13", false},   {"suspended-fourth", "sus4", false},
      {"half-diminished", "m7b5", false},
  };
  for (const Row& row : rows) {
    const Read r = read(root("C") + kind(row.kind, row.text));
    // Comparing the whole list also catches a repeated warning or an unrelated one.
    EXPECT_EQ(r.warnings, row.warns ? std::vector<std::string>{kTextWarning} : std::vector<std::string>{})
        << row.kind << " " << row.text << " " << r.result;
  }
}

TEST(MusicXmlHarmony, Helpers) {
  // Positions count from 0, so "E" is at 2, and an absent string gives nullopt, which cannot be
  // confused with position 0.
  constexpr std::string_view letters[] = {"C", "D", "E"};
  EXPECT_EQ(position_of_str(letters, "E"), 2u);
  EXPECT_EQ(position_of_str(letters, "F"), std::nullopt);
  // Each tone pairs a degree with its semitones above the root. 0, 4, 7 and 10 form a dominant
  // seventh, and a ninth at 13 is one semitone below the natural 14, hence "b9". The second half
  // of the result holds the tensions.
  EXPECT_EQ(quality_from_degrees(std::vector<ChordTone>{{1, 0}, {3, 4}, {5, 7}, {7, 10}, {9, 13}})->second,
            std::vector<std::string>{"b9"});
}

}  // namespace
