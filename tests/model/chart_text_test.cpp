// The chart text format.
//
//   helpers ................ chord and bar descriptions for the tables
//   text level ............. lines, bar lines, failures and their order, limits
//   token level ............ roots, basses, tensions, modifiers, suffixes, N.C.
//   lengths ................ "@" lengths within a bar
//   printing ............... to_text, and printed text read back
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "json/message.h"
#include "model/chart.h"
#include "model/chart_text.h"
#include "notation/text.h"
#include "support/chart_generator.h"

namespace {

using model::Bar;
using model::Chart;
using model::Chord;

// --- Helpers -------------------------------------------------------------------------

// "Db:minor7", "C:7(b9,#11)/E", "C:none".
std::string describe(const Chord& c) {
  // The root is printed even for a chord of quality none, so N.C. shows up as "C:none" in the
  // tables.
  std::string out = c.root + c.accidental + ":" + c.quality;
  if (!c.tensions.empty()) {
    out += "(";
    for (std::size_t i = 0; i < c.tensions.size(); ++i) out += (i ? "," : "") + c.tensions[i];
    out += ")";
  }
  if (!c.bass.empty()) out += "/" + c.bass;
  return out;
}

// Chords of each bar joined by spaces, bars closed by "|" or "||".
std::string describe(const std::vector<Bar>& bars) {
  std::string out;
  for (const Bar& bar : bars) {
    for (const Chord& c : bar.varovi) out += describe(c) + " ";
    out += bar.barline == model::Barline::Double ? "|| " : "| ";
  }
  // Drops the space after the last bar line. The guard matters for an empty list, as pop_back on
  // an empty string is undefined.
  if (!out.empty()) out.pop_back();
  return out;
}

// Each chord's beats, and "@tick" for an explicit start.
std::string lengths(const Bar& bar) {
  std::string out;
  for (const Chord& c : bar.varovi) {
    if (!out.empty()) out += " ";
    // "1 3@480" thus reads as a chord of 1 beat without a start, then one of 3 beats with an
    // explicit start at tick 480.
    out += json::message_number(c.beats);
    if (c.start) out += "@" + std::to_string(*c.start);
  }
  return out;
}

std::string parse_error(std::string_view text, double beats = 4.0) {
  auto bars = Chart::parse_text(text, beats);
  // The prefix marks a success, so parsed bars cannot be mistaken for a message. Tests of limits
  // also use it to name texts that must pass.
  return bars ? "parsed: " + describe(*bars) : bars.error();
}

std::string parsed(std::string_view text, double beats = 4.0) {
  auto bars = Chart::parse_text(text, beats);
  return bars ? describe(*bars) : "error: " + bars.error();
}

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// --- Text level ----------------------------------------------------------------------

TEST(ChartText, LinesAndBarLines) {
  // A line break closes a bar as a bar line does, blank lines add none, and a bar line at the
  // start of a line opens no empty bar. "C ||| D" gives C a double bar line and puts no empty bar
  // before D. Text that stops without a bar line gets a single one.
  struct Case {
    const char* text;
    const char* bars;
  } cases[] = {
      {"| C G7 | F ||", "C:major G:7 | F:major ||"},
      {"C\nG", "C:major | G:major |"},
      {"C\r\nG\r\n", "C:major | G:major |"},
      {"|| C |", "C:major |"},
      {"C ||| D", "C:major || D:major |"},
      {"C || D ||", "C:major || D:major ||"},
      {"C|G", "C:major | G:major |"},
      {"  | C |   \n\n\t\n| G |  ", "C:major | G:major |"},
      {"| C | G |   ", "C:major | G:major |"},
      // Unicode white space separates chords; inside parentheses it is kept.
      {"C\u00a0G\u2003F", "C:major G:major F:major |"},
      {"C7(b9,\u00a0#11)", "C:7(b9,#11) |"},
      {"| D-7 | G7(b9) | C\u03947 | A-7 D7 | G-7 | C7(9,13) | F\u03947 | E\u00f87 A7(b9) |",
       "D:minor7 | G:7(b9) | C:maj7 | A:minor7 D:7 | G:minor7 | C:7(9,13) | F:maj7 | E:halfDim7 A:7(b9) |"},
  };
  for (const Case& c : cases) EXPECT_EQ(parsed(c.text), c.bars) << c.text;
}

TEST(ChartText, ParsedBarsAreBare) {
  const auto bars = Chart::parse_text("| C | G7 ||\nF", 4.0).value();
  ASSERT_EQ(bars.size(), 3u);
  for (const Bar& bar : bars) {
    EXPECT_EQ(bar.section, "");
    EXPECT_TRUE(bar.notation.empty());
  }
}

TEST(ChartText, Failures) {
  const std::string empty = model::empty_measure_error();
  // Blank text has no measures at all, while "||" has a measure with nothing in it, and the
  // messages differ. The space in "C || | D" makes an empty measure, unlike "C ||| D" above. A bar
  // line ends the bar even inside parentheses, hence the missing parenthesis in "C7(b9 | 11)".
  // Seventeen repeated nines report an invalid list and not a duplicate, so that check comes
  // first.
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {"", "Chart must contain at least one measure."},
      {"\n  \n\t\r\n", "Chart must contain at least one measure."},
      {"||", empty},
      {"   |  ", empty},
      {"| C | | D |", empty},
      {"C || | D", empty},
      {"C7((b9))", "Check tension parentheses."},
      {"C7)", "Check tension parentheses."},
      {"C7(b9", "Missing closing parenthesis for tensions."},
      {"C7(b9 | 11)", "Missing closing parenthesis for tensions."},
      {repeat("C ", 17), "Too many chords in a measure (maximum 16)."},
      {"C@1 G@2", "Las duraciones @ deben completar el compás."},
      {"C7(b10)", "Unsupported tension: b10"},
      {"C(9,9)", "Duplicate tension."},
      {"C(" + repeat("9,", 16) + "9)", "Invalid tension list."},
      {"X\u266d7", "Unrecognized chord: \u201cX\u266d7\u201d."},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_error(c.text), c.message) << c.text;
}

TEST(ChartText, FirstFailureInOrderOfTheChecks) {
  // Rows combine faults and expect the message of the one checked first, so moving a check in the
  // parser shows up here. In "X C((" the parentheses of the whole bar are checked before X is
  // looked at. In the last row, 512 valid bars are followed by an unreadable one, and that failure
  // wins over the limit on bars.
  struct Case {
    std::string text;
    double beats;
    std::string message;
  } cases[] = {
      // The length of the text comes before the bar length, which comes
      // before an empty text.
      {repeat(" ", 65'537), 0.0, "Chart text is too long."},
      {"", 0.0, "Measure duration must be between 0.25 and 32."},
      // Within a bar: parentheses, then the count, then the tokens in order,
      // then the lengths.
      {"X C((", 4, "Check tension parentheses."},
      {"X " + repeat("C ", 16), 4, "Too many chords in a measure (maximum 16)."},
      {"C Y X", 4, "Unrecognized chord: \u201cY\u201d."},
      {"C@1 X@3", 4, "Unrecognized chord: \u201cX@3\u201d."},
      // Bars in text order.
      {"X | C((", 4, "Unrecognized chord: \u201cX\u201d."},
      {"C@1 G@2 | X", 4, "Las duraciones @ deben completar el compás."},
      {"C\nY\nX", 4, "Unrecognized chord: \u201cY\u201d."},
      // The 513th bar is parsed before it is counted.
      {repeat("C|", 512) + "X|", 4, "Unrecognized chord: \u201cX\u201d."},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_error(c.text, c.beats), c.message) << c.text.substr(0, 40);
}

TEST(ChartText, LimitsAtTheirBoundaries) {
  // Characters are counted, not bytes: "B♭" is two characters in four bytes.
  const std::string at_limit = "B\u266d" + repeat(" ", 65'534);
  ASSERT_EQ(notation::char_count(at_limit), 65'536u);
  EXPECT_EQ(parsed(at_limit), "Bb:major |");
  EXPECT_EQ(parse_error(at_limit + " "), "Chart text is too long.");

  // The last bar line closes bar 512 and opens no other, so the text sits exactly on the limit.
  EXPECT_EQ(Chart::parse_text(repeat("C|", 512), 4).value().size(), 512u);
  EXPECT_EQ(parse_error(repeat("C|", 513)), "Chart supports up to 512 measures.");
  EXPECT_EQ(parse_error(repeat("C\n", 513)), "Chart supports up to 512 measures.");

  EXPECT_EQ(Chart::parse_text(repeat("C ", 16), 4).value()[0].varovi.size(), 16u);

  // A token of 200 characters in 202 bytes, white space inside its
  // parentheses included.
  const std::string token = "C(\u266d9,  " + repeat(" ", 190) + "#9)";
  ASSERT_EQ(notation::char_count(token), 200u);
  EXPECT_EQ(parsed(token), "C:major(b9,#9) |");
  // The 201st character gives "Invalid chord." and not a complaint about the empty length after
  // "@", so the size of a token is tested before its parts.
  EXPECT_EQ(parse_error(token + "@"), "Invalid chord.");
  EXPECT_EQ(parsed("C@1." + repeat("0", 196)), "C:major |");
  EXPECT_EQ(parse_error("C@1." + repeat("0", 197)), "Invalid chord.");

  const std::string bar_range = "Measure duration must be between 0.25 and 32.";
  // The bounds 0.25 and 32 are themselves allowed. Ordered comparisons with NAN are false, so the
  // range check has to ask whether the value lies inside; asking whether it is below or above
  // would let NAN through.
  struct Beats {
    double beats;
    bool ok;
  } beats[] = {{0.25, true},  {32, true},     {0.2499, false},  {32.0001, false}, {0, false},
               {-4, false},   {NAN, false},   {INFINITY, false}, {2.5, true},     {0.3, true}};
  for (const Beats& b : beats) {
    EXPECT_EQ(parse_error("N.C.", b.beats), b.ok ? "parsed: C:none |" : bar_range) << b.beats;
  }
}

// --- Token level ----------------------------------------------------------------------

TEST(ChartText, Chords) {
  // Case matters after the root letter: "Cb" has a flat and "CB" is refused, "Cm7" is a minor
  // seventh and "CM7" a major one. Tensions are put in a fixed order, so "C7(#11,b9)" comes out as
  // b9,#11. In "C13(#11)" the suffix implies 9, 11 and 13, and the written #11 replaces the 11. An
  // unknown tension is quoted up to 30 characters: the one of 36 loses its last six.
  struct Case {
    const char* token;
    const char* chord;  // or the message
  } cases[] = {
      // Roots and accidentals; a "B" after the root is never a flat.
      {"c", "C:major"},
      {"b", "B:major"},
      {"bb", "Bb:major"},
      {"Cb", "Cb:major"},
      {"F#m", "F#:minor"},
      {"CB", "Unrecognized chord: \u201cCB\u201d."},
      {"H7", "Unrecognized chord: \u201cH7\u201d."},
      {"\u00c77", "Unrecognized chord: \u201c\u00c77\u201d."},
      // Basses.
      {"c/e", "C:major/E"},
      {"C/eb", "C:major/Eb"},
      {"C/F#", "C:major/F#"},
      {"Am7/G", "A:minor7/G"},
      {"C7(b9)/E", "C:7(b9)/E"},
      {"C/", "Unrecognized chord: \u201cC/\u201d."},
      {"C/H", "Unrecognized chord: \u201cC/H\u201d."},
      {"C/EB", "Unrecognized chord: \u201cC/EB\u201d."},
      {"C/Ebb", "Unrecognized chord: \u201cC/Ebb\u201d."},
      {"C/E/G", "Unrecognized chord: \u201cC/E/G\u201d."},
      // Tension lists.
      {"C7(b9,#11)", "C:7(b9,#11)"},
      {"C7(#11,b9)", "C:7(b9,#11)"},
      {"C(b9)", "C:major(b9)"},
      {"C7(b9,,#11)", "Invalid tension list."},
      {"C7(b9,)", "Invalid tension list."},
      {"C7()", "Invalid tension list."},
      {"C7(b9)(11)", "Invalid tension list."},
      {"C7(b9)x", "Unrecognized chord: \u201cC7(b9)x\u201d."},
      {"Cm(maj7)", "Unsupported tension: maj7"},
      {"C(abcdefghijklmnopqrstuvwxyz0123456789)", "Unsupported tension: abcdefghijklmnopqrstuvwxyz0123"},
      // Trailing modifiers, at most one; a minor seventh with a flat fifth is
      // half-diminished.
      {"Cm7b5", "C:halfDim7"},
      {"C-7b5", "C:halfDim7"},
      {"Cmin7b5", "C:halfDim7"},
      {"Cm7(b5)", "C:halfDim7"},
      {"Cm7b5(9)", "C:halfDim7(9)"},
      {"C7b5", "C:7(b5)"},
      {"Cadd2", "C:major(add2)"},
      {"Cmadd4", "C:minor(add4)"},
      {"Csus4add2", "C:sus4(add2)"},
      {"C9add2", "C:7(add2,9)"},
      {"C7b5(b5)", "Duplicate tension."},
      {"Cadd2b5", "Unrecognized chord: \u201cCadd2b5\u201d."},
      {"C7b9", "Unrecognized chord: \u201cC7b9\u201d."},
      // Implied tensions give way to a written degree of the same number.
      {"C9", "C:7(9)"},
      {"C9(#9)", "C:7(#9)"},
      {"C9(9)", "C:7(9)"},
      {"C11(b9)", "C:7(b9,11)"},
      {"C13", "C:7(9,11,13)"},
      {"C13(#11)", "C:7(9,#11,13)"},
      {"Cmaj13(b13)", "C:maj7(9,11,b13)"},
      // Suffixes are case-sensitive; N.C. forms are not.
      {"CMAJ7", "Unrecognized chord: \u201cCMAJ7\u201d."},
      {"CM7", "C:maj7"},
      {"Cm7", "C:minor7"},
      {"N.C.", "C:none"},
      {"n.c.", "C:none"},
      {"NC", "C:none"},
      {"nC.", "C:none"},
      {"N.C", "C:none"},
      {"N.C.@2", "C:none"},
      {"N.C.7", "Unrecognized chord: \u201cN.C.7\u201d."},
      // Typography.
      {"D\u266d\u22127", "Db:minor7"},
      {"D\u266d\u20137", "Db:minor7"},
      {"C\u266f", "C#:major"},
      {"C\u25b37", "C:maj7"},
      {"C\u00d87", "C:halfDim7"},
      {"C\u00ba7", "C:dim7"},
      {"C7(\u266d9,\u266f11)/E\u266d", "C:7(b9,#11)/Eb"},
  };
  for (const Case& c : cases) {
    auto bars = Chart::parse_text(c.token, 4.0);
    // One string holds the chord or the message, so both kinds of row share a comparison. at()
    // throws on a missing bar or chord, which the test reports as a failure instead of reading out
    // of range.
    const std::string got = bars ? describe(bars->at(0).varovi.at(0)) : bars.error();
    EXPECT_EQ(got, c.chord) << c.token;
  }
}

TEST(ChartText, EverySuffixOfTheTable) {
  struct Row {
    const char* quality;
    const char* tensions;
    std::vector<const char*> suffixes;
  } rows[] = {
      {"major", "", {"", "M", "maj"}},
      {"minor", "", {"m", "-", "min"}},
      {"6", "", {"6", "M6", "maj6"}},
      {"minor6", "", {"m6", "-6", "min6"}},
      {"7", "", {"7", "dom7"}},
      {"7", "(9)", {"9", "dom9"}},
      {"7", "(9,11)", {"11", "dom11"}},
      {"7", "(9,11,13)", {"13", "dom13"}},
      {"maj7", "", {"M7", "^7", "Δ", "Δ7", "maj7"}},
      {"maj7", "(9)", {"M9", "Δ9", "maj9"}},
      {"maj7", "(9,11)", {"M11", "Δ11", "maj11"}},
      {"maj7", "(9,11,13)", {"M13", "Δ13", "maj13"}},
      {"minor7", "", {"m7", "-7", "min7"}},
      {"minor7", "(9)", {"m9", "-9", "min9"}},
      {"minor7", "(9,11)", {"m11", "-11", "min11"}},
      {"minor7", "(9,11,13)", {"m13", "-13", "min13"}},
      {"minorMaj7", "", {"mM7", "mΔ", "-Δ", "mΔ7", "-Δ7", "mMaj7", "mmaj7", "-maj7", "minmaj7"}},
      {"dim", "", {"o", "°", "dim"}},
      {"dim7", "", {"o7", "°7", "dim7"}},
      {"halfDim7", "", {"ø", "ø7", "hdim7"}},
      {"aug", "", {"+", "#5", "aug"}},
      {"aug7", "", {"+7", "7+", "7#5", "aug7"}},
      {"augMaj7", "", {"+Δ", "+M7", "+Δ7", "M7#5", "+maj7", "maj7#5", "augMaj7", "augmaj7"}},
      {"sus2", "", {"sus2"}},
      {"sus4", "", {"sus", "sus4"}},
      {"7sus4", "", {"7sus", "sus7", "7sus4"}},
  };
  for (const Row& row : rows) {
    for (const char* suffix : row.suffixes) {
      // After an accidental, so that "#5" is read as a suffix.
      const std::string token = std::string("Eb") + suffix;
      auto chords = model::parse_chord_tokens(std::vector<std::string>{token});
      ASSERT_TRUE(chords) << token << ": " << chords.error();
      EXPECT_EQ(describe(chords->at(0)), std::string("Eb:") + row.quality + row.tensions) << token;
    }
  }
}

TEST(ChartText, TokenStep) {
  using Tokens = std::vector<std::string>;
  // The message quotes the token as written, before trimming and mapping.
  struct Case {
    // Tokens are read in order and the first failure ends the step: in {"C", "G@33", "Y"} the
    // length of G is reported, not the unreadable Y.
    Tokens tokens;
    const char* message;
  } failures[] = {
      {{""}, "Unrecognized chord: \u201c\u201d."},
      {{" \u00a0"}, "Unrecognized chord: \u201c \u00a0\u201d."},
      {{"@2"}, "Unrecognized chord: \u201c@2\u201d."},
      {{" X\u266d "}, "Unrecognized chord: \u201c X\u266d \u201d."},
      {{"C@1@2"}, "Unrecognized chord: \u201cC@1@2\u201d."},
      {{"C", "X", "Y"}, "Unrecognized chord: \u201cX\u201d."},
      {{"C", "G@33", "Y"}, "Duration must be between 0.0020833333333333333 and 32."},
  };
  for (const Case& c : failures) EXPECT_EQ(model::parse_chord_tokens(c.tokens).error(), c.message) << c.tokens[0];

  // Each chord holds its written length, or 4 beats, until the bar settles it.
  const auto chords = model::parse_chord_tokens(Tokens{" Dm7@1.5 ", "G7", "N.C.@0.25"}).value();
  ASSERT_EQ(chords.size(), 3u);
  EXPECT_EQ(describe(chords[0]), "D:minor7");
  EXPECT_EQ(chords[0].beats, 1.5);
  EXPECT_EQ(chords[1].beats, 4.0);
  EXPECT_EQ(chords[2].beats, 0.25);
  // Whether a chord gets a start depends on how the lengths fill the bar, and this step is not
  // told the bar's length.
  for (const Chord& c : chords) EXPECT_FALSE(c.start);
  EXPECT_TRUE(model::parse_chord_tokens(Tokens{}).value().empty());
}

// --- Lengths -------------------------------------------------------------------------

TEST(ChartText, LengthTexts) {
  // The lower bound is one tick, 1 / 480 of a beat. It is tight: "0.0020833333333333333" passes,
  // while the shorter "0.0020833" lies just below and fails.
  const std::string range = "Duration must be between 0.0020833333333333333 and 32.";
  // A length is digits with an optional fraction, and a point needs digits on both sides. Signs,
  // exponents, commas and digits outside ASCII are malformed, which gives a different message from
  // a well-formed value out of range. Leading zeros are accepted.
  struct Case {
    const char* length;
    std::string message;  // empty: accepted
  } cases[] = {
      {"1.5", ""},   {"0.0025", ""}, {"32", ""},    {"0.0020833333333333333", ""}, {"007", ""},
      {".5", "Invalid chord duration."}, {"2.", "Invalid chord duration."}, {"1/2", "Invalid chord duration."},
      {"-1", "Invalid chord duration."}, {"+1", "Invalid chord duration."}, {"1e1", "Invalid chord duration."},
      {"", "Invalid chord duration."},   {"1.2.3", "Invalid chord duration."}, {"1,5", "Invalid chord duration."},
      {"\u0661", "Invalid chord duration."},
      {"0.001", range}, {"0.0020833", range}, {"33", range}, {"32.000001", range}, {"0", range},
      {"0.0000000000000000000000000000000000000000000000001", range},
  };
  for (const Case& c : cases) {
    const std::string text = std::string("C@") + c.length;
    // A lone chord fills the bar whatever its written length, so "C@32" passes in a 4-beat bar and
    // the test sees the reading of the length alone.
    EXPECT_EQ(parse_error(text), c.message.empty() ? "parsed: C:major |" : c.message) << text;
  }
}

TEST(ChartText, LengthsWithinABar) {
  // Unequal lengths are turned into ticks at 480 per beat and must add up to the bar's ticks.
  // Rounding comes before the sum: 0.003125 and 3.996875 add up to 4 beats, yet give 2 + 1919 =
  // 1921 ticks against 1920 and fail. 0.0025 and 3.9975 give 1 + 1919 = 1920 and pass, and the
  // lengths kept are those of the rounded ticks, 1 / 480 and 1919 / 480.
  struct Case {
    const char* text;
    double beats_per_bar;
    const char* lengths;  // or the message
  } cases[] = {
      {"C@1 G@3", 4, "1 3@480"},
      {"C@1 D@1 G@2", 4, "1 1@480 2@960"},
      {"C@1.5 G@2.5", 4, "1.5 2.5@720"},
      {"C@1 G@2", 4, "Las duraciones @ deben completar el compás."},
      {"C@1 G@3.5", 4, "Las duraciones @ deben completar el compás."},
      // Equal lengths, or a chord without one, share the bar evenly, whatever
      // the written lengths add up to.
      {"C@1 G@1", 4, "2 2"},
      {"C@3 G@3", 4, "2 2"},
      {"C@1 G", 4, "2 2"},
      {"C@5", 4, "4"},
      {"C D E", 4, "1.3333333333333333 1.3333333333333333 1.3333333333333333"},
      {"C G", 3, "1.5 1.5"},
      {"C@1 G@1.5", 2.5, "1 1.5@480"},
      // Ticks are rounded with halves away from zero: 1.2 ticks make 1 and
      // 1.5 make 2, and the bar's 480.5 ticks make 481.
      {"C@0.0025 G@3.9975", 4, "0.0020833333333333333 3.997916666666667@1"},
      {"C@0.003125 G@3.995", 4, "0.004166666666666667 3.995833333333333@2"},
      {"C@0.003125 G@3.996875", 4, "Las duraciones @ deben completar el compás."},
      {"C@0.5 G@0.5020833", 1.0010416666666667, "0.5 0.5020833333333333@240"},
  };
  for (const Case& c : cases) {
    auto bars = Chart::parse_text(c.text, c.beats_per_bar);
    EXPECT_EQ(bars ? lengths(bars->at(0)) : bars.error(), c.lengths) << c.text;
  }
}

// The parser and the normaliser both settle lengths and starts. They have to agree, or a parsed
// chart would change the first time it is normalised; the texts include unequal, equal and
// tick-rounded lengths.
TEST(ChartText, ParsedBarsNormaliseUnchanged) {
  for (const char* text : {"C@1 G@3 | D- E- F- G- ||\nN.C.@2 Bb7(b9)/Ab@2 | C@0.0025 G@3.9975",
                           "| D-7 | G7(b9) | C\u03947 | A-7 D7 |"}) {
    Chart chart;
    chart.bars = Chart::parse_text(text, 4).value();
    const Chart normalized = Chart::normalize(chart).value();
    EXPECT_EQ(normalized.bars, chart.bars) << text;
  }
}

// --- Printing ------------------------------------------------------------------------

Chord timed(Chord c, std::optional<std::uint32_t> start) {
  c.start = start;
  return c;
}

TEST(ChartText, ToText) {
  Chord b_flat = Chord::make("B", "7", 4.0 / 3);
  b_flat.accidental = "b";
  b_flat.tensions = {"b9", "#11"};
  b_flat.bass = "F";
  // The bars differ in what makes "@" appear. first has equal lengths and no starts, and prints no
  // lengths. timed_bar has a start on its second chord alone, yet both chords print a length.
  // thirds has equal lengths but explicit starts, and prints them too; its starts are 1920 / 3 =
  // 640 ticks apart.
  Bar first, second, timed_bar, thirds;
  first.varovi = {Chord::make("C", "major", 2), Chord::make("G", "7", 2)};
  second.varovi = {Chord::make("F", "major", 4)};
  second.barline = model::Barline::Double;
  timed_bar.varovi = {Chord::make("G", "none", 1), timed(Chord::make("D", "minor7", 3), 480)};
  thirds.varovi = {timed(Chord::make("C", "major", 4.0 / 3), 0), timed(b_flat, 640),
                   timed(Chord::make("C", "dim7", 4.0 / 3), 1280)};

  // The empty list still prints the opening "| ". A chord of quality none prints as N.C. whatever
  // its root, here G.
  struct Case {
    std::vector<Bar> bars;
    const char* text;
  } cases[] = {
      {{first, second}, "| C G7 | F ||"},
      {{}, "| "},
      {{timed_bar}, "| N.C.@1 D\u22127@3 |"},
      {{thirds, second}, "| C@1.3333333333333333 B\u266d7(\u266d9,\u266f11)/F@1.3333333333333333 C\u00b07@1.3333333333333333 | F ||"},
  };
  for (const Case& c : cases) EXPECT_EQ(Chart::to_text(c.bars), c.text);

  // A range of a chart's bars.
  const Chart example = Chart::make_default();
  // The end is exclusive, so the bars at indexes 2, 3 and 4 are printed.
  const std::ranges::subrange range(example.bars.begin() + 2, example.bars.begin() + 5);
  EXPECT_EQ(Chart::to_text(range), "| C\u03947 | A\u22127 D7 | G\u22127 |");
  EXPECT_EQ(Chart::to_text(example.bars),
            "| D\u22127 | G7(\u266d9) | C\u03947 | A\u22127 D7 | G\u22127 | C7(9,13) | F\u03947 | E\u00f87 A7(\u266d9) |");
}

TEST(ChartText, EveryLabelReadsBack) {
  // The last set has sixteen tensions, one fewer than the list refused in the failure table. The
  // sets with b5 bring up the change from minor7 to halfDim7 below.
  const std::vector<std::vector<std::string>> tension_sets = {
      {},
      {"b9"},
      {"9", "#11", "13"},
      {"add2"},
      {"b5"},
      {"sus4", "b13"},
      {"add2", "sus2", "add4", "sus4", "b5", "6", "7", "9", "b9", "#9", "11", "b11", "#11", "13", "b13", "#13"},
  };
  std::size_t checked = 0;
  for (const model::ChordQuality& q : model::kChordQualities) {
    const bool none = q.id == "none";
    for (const char* accidental : {"", "#", "b"}) {
      for (const auto& tensions : tension_sets) {
        for (const char* bass : {"", "E", "Bb", "F#"}) {
          Chord chord = Chord::make("B", std::string(q.id), 4);
          chord.accidental = accidental;
          chord.tensions = tensions;
          chord.bass = bass;
          // A chord of quality none is tried in its bare form alone, since "N.C." has no place for
          // an accidental, tensions or a bass.
          if (none && !(chord.accidental.empty() && chord.tensions.empty() && chord.bass.empty())) continue;
          // The stored form: a minor seventh with a flat fifth is half-diminished.
          ASSERT_TRUE(model::validate_chord(chord)) << describe(chord);
          const std::string label = chord.label();
          // A lone chord gets the length of its bar, so the 4 here must equal the 4 given to
          // Chord::make.
          auto bars = Chart::parse_text(label, 4);
          ASSERT_TRUE(bars) << label << ": " << bars.error();
          ASSERT_EQ(bars->size(), 1u) << label;
          ASSERT_EQ(bars->at(0).varovi.size(), 1u) << label;
          EXPECT_EQ(bars->at(0).varovi[0], chord) << label;
          ++checked;
        }
      }
    }
  }
  // 17 qualities with 3 accidentals, 7 tension sets and 4 basses make 1428, and the bare N.C. adds
  // one. The count fails if the loops skip combinations by mistake, and has to be updated with the
  // tables.
  EXPECT_EQ(checked, 17u * 3 * 7 * 4 + 1);
}

// For generated bars, printed text reads back to the same chords: a bar with
// explicit starts and unequal lengths keeps them, any other bar is split
// evenly.
TEST(ChartText, GeneratedBarsReadBack) {
  for (std::uint64_t seed = 0; seed < 400; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const Chart chart = test_support::random_chart(seed, {.notation = false, .source = false});
    const std::string text = Chart::to_text(chart.bars);
    // The printed text does not carry the bar length, so the chart's own value must be passed.
    auto bars = Chart::parse_text(text, chart.beatsPerBar);
    ASSERT_TRUE(bars) << text << ": " << bars.error();
    ASSERT_EQ(bars->size(), chart.bars.size());
    const auto bar_ticks = static_cast<std::uint32_t>(std::llround(chart.beatsPerBar * 480));
    for (std::size_t b = 0; b < bars->size(); ++b) {
      const Bar& want = chart.bars[b];
      const Bar& got = (*bars)[b];
      EXPECT_EQ(got.barline, want.barline) << b;
      ASSERT_EQ(got.varovi.size(), want.varovi.size()) << b;
      const double n = static_cast<double>(want.varovi.size());
      const bool even = std::all_of(want.varovi.begin(), want.varovi.end(),
                                    [&](const Chord& c) { return c.beats == want.varovi[0].beats; });
      for (std::size_t i = 0; i < want.varovi.size(); ++i) {
        const Chord& w = want.varovi[i];
        const Chord& g = got.varovi[i];
        EXPECT_EQ(describe(g), describe(w)) << b << "/" << i;
        EXPECT_EQ(g.tensions, w.tensions);
        // Equal lengths read back as an even split, for example 4 / 3 for three chords in 4 beats;
        // otherwise the printed digits must restore the very same double.
        EXPECT_EQ(g.beats, even ? chart.beatsPerBar / n : w.beats) << b << "/" << i << " " << text;
        // Compares the ticks that chord_start gives instead of the start fields, since one side
        // may leave a start unset that the other states.
        EXPECT_EQ(got.chord_start(i, bar_ticks), want.chord_start(i, bar_ticks)) << b << "/" << i;
      }
    }
    Chart again = chart;
    again.bars = std::move(*bars);
    auto normalized = Chart::normalize(again);
    ASSERT_TRUE(normalized) << normalized.error();
  }
}

}  // namespace
