/*
 * Checks the small readers that the MusicXML import is built from: decimals and integers,
 * durations in ticks, element text, pitches, note values, dynamics, staves and the flags kept on a
 * bar. Each reader returns a value or an error message, and the tables turn both into one string
 * so that a row can expect either. Number cases pass plain text, and element cases parse a
 * fragment first and hand over its root. Warnings are collected in a list next to the result,
 * because a note can be read successfully and still deserve one.
 */
#include "import/musicxml/helpers.h"

#include <gtest/gtest.h>

#include <string>

#include "snippet.h"

namespace {

using namespace import::musicxml;
using musicxml_test::Parsed;

// Turns a result into text: the error message, the plain number, or numerator/denominator for a
// Decimal. The fraction is printed as stored, so the expected values also fix that it is not
// reduced.
template <class T>
std::string outcome(const std::expected<T, std::string>& r) {
  if (!r) return r.error();
  if constexpr (std::is_same_v<T, Decimal>) {
    // std::to_string has no overload for __int128, hence the cast. A numerator beyond 64 bits
    // would not survive it and has to be compared directly, as the longest decimal is.
    return std::to_string(static_cast<long long>(r->numerator)) + "/" +
           std::to_string(static_cast<long long>(r->denominator));
  } else {
    return std::to_string(*r);
  }
}

// The denominator is a power of ten set by the digits after the point, so "1.5" is 15/10 and "5."
// is 5/1. Nine such digits are read and ten are refused. Empty, blank or overlong text gives the
// "number" message, and malformed text the "decimal" one. Unicode spaces are trimmed, but a
// full-width digit is not accepted as a digit.
TEST(MusicXmlNumbers, Decimals) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"1.5", "15/10"}, {"-2", "-2/1"}, {"0.25", "25/100"}, {" \t+7\n", "7/1"}, {"5.", "5/1"}, {".5", "5/10"},
      {"\u00a03\u3000", "3/1"}, {"0.123456789", "123456789/1000000000"},
      {"0.1234567891", "Invalid MusicXML decimal."}, {"", "Invalid MusicXML number."},
      {"   ", "Invalid MusicXML number."},
      {"1234567890123456789012345", "Invalid MusicXML number."}, {"-123456789.123456", "-123456789123456/1000000"}, {"-", "Invalid MusicXML decimal."},
      {".", "Invalid MusicXML decimal."}, {"1e3", "Invalid MusicXML decimal."}, {"1,5", "Invalid MusicXML decimal."},
      {"1.2.3", "Invalid MusicXML decimal."}, {"+-1", "Invalid MusicXML decimal."}, {"1 2", "Invalid MusicXML decimal."},
      {"\uff11", "Invalid MusicXML decimal."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(parse_decimal(c.text)), c.expected) << c.text;
  }
  // 24 bytes, the longest text read.
  const auto longest = parse_decimal("123456789012345678901234");
  // The numerator is read through the result below, so a failed parse has to stop the test here.
  ASSERT_TRUE(longest);
  // No integer literal can hold 24 digits in 64 bits, so the expected value is put together from
  // two halves of 12 digits.
  EXPECT_EQ(longest->numerator, __int128(123456789012) * 1'000'000'000'000 + 345678901234);
}

// A fraction that comes out whole is accepted, so "2.0" is 2. Any other fraction gets the
// microtonal message, even though the text may not describe an accidental. The range is that of a
// signed 32-bit integer, with both ends included.
TEST(MusicXmlNumbers, Integers) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"2.0", "2"}, {"-7", "-7"}, {"0.5", "Microtonal accidentals are unsupported."},
      {"2147483647", "2147483647"}, {"-2147483648", "-2147483648"}, {"2147483648", "Numeric value out of range."},
      {"x", "Invalid MusicXML decimal."},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(parse_integer(c.text)), c.expected) << c.text;
}

// Ticks are duration * 480 / divisions and must come out whole: 1 / 2.5 gives 192, but 1 / 7 gives
// about 68.57 and is refused. Negative and zero durations pass, while divisions must be above
// zero. The upper limit is that of 64 bits: 19215358410114116 * 480 = 9223372036854775680 is 127
// below the maximum, so one more unit no longer fits.
TEST(MusicXmlNumbers, DurationsOnTheTickGrid) {
  const std::string inexact =
      "Rhythm cannot be represented exactly at 480 ticks per quarter note. No quantization was applied.";
  struct Case {
    const char* duration;
    const char* divisions;  // nullptr: none read yet
    std::string expected;
  } cases[] = {
      {"1", "1", "480"}, {"1", "3", "160"}, {"1", "7", inexact}, {"7", "7", "480"}, {"1", "2.5", "192"},
      {"1", "480", "1"}, {"0.5", "1", "240"}, {"-2", "1", "-960"}, {"0", "4", "0"}, {"1", "2.4", "200"},
      {"1", nullptr, "Missing <divisions> before the notes."}, {"1", "0", "MusicXML resolution must be positive."},
      {"1", "-1", "MusicXML resolution must be positive."}, {"x", "1", "Invalid MusicXML decimal."},
      // 24 bytes reads; 4.8e25 ticks leave 64 bits.
      {"100000000000000000000000", "1", "Duration out of range."},
      {"19215358410114117", "1", "Duration out of range."},
      {"19215358410114116", "1", "9223372036854775680"},
      {"0.0000000001", "1", "Invalid MusicXML decimal."},
      {"0.000000001", "0.000000001", "480"},
  };
  for (const Case& c : cases) {
    std::optional<Decimal> d;
    // The parsed value is taken without a check, so the divisions in every row must be a readable
    // decimal. "0" and "-1" are, and it is duration_ticks that refuses them.
    if (c.divisions) d = *parse_decimal(c.divisions);
    EXPECT_EQ(outcome(duration_ticks(c.duration, d)), c.expected) << c.duration << " / " << (c.divisions ? c.divisions : "none");
  }
}

// Elements and attributes are found by local name, so the mx prefix is ignored, and the namespace
// declaration itself is not reported as an attribute. Adjacent text and CDATA are joined and
// trimmed. A blank element gives an empty string, while an empty one, or one that opens with a
// comment or a child element, gives nullopt. required_text reports blank and missing elements with
// the same message.
TEST(MusicXmlElements, TextsAndLocalNames) {
  Parsed p(
      "<mx:m xmlns:mx='urn:x' mx:number='4'>"
      "<mx:duration> 2 </mx:duration><blank> </blank><cdata><![CDATA[ 3 ]]></cdata><mixed>1<![CDATA[2]]>3</mixed>"
      "<commented><!-- c -->5</commented><nested><a/>6</nested><empty/><entity>&lt;&#x41;</entity>"
      "<duration>second</duration></mx:m>");
  ASSERT_TRUE(p.root);
  EXPECT_EQ(local_name(p.root), "m");
  // The attribute value is a C string, so its characters are compared here, not its address.
  EXPECT_STREQ(attribute(p.root, "number").value(), "4");
  EXPECT_FALSE(attribute(p.root, "mx"));
  EXPECT_EQ(child_text(p.root, "duration"), "2");  // the first child of that name only
  EXPECT_EQ(child_text(p.root, "blank"), "");
  EXPECT_EQ(required_text(p.root, "blank").error(), "Missing <blank> in MusicXML.");
  EXPECT_EQ(child_text(p.root, "cdata"), "3");
  EXPECT_EQ(child_text(p.root, "mixed"), "123");
  EXPECT_EQ(child_text(p.root, "commented"), std::nullopt);
  EXPECT_EQ(child_text(p.root, "nested"), std::nullopt);
  EXPECT_EQ(child_text(p.root, "empty"), std::nullopt);
  EXPECT_EQ(child_text(p.root, "entity"), "<A");
  EXPECT_EQ(child_text(p.root, "missing"), std::nullopt);
  EXPECT_EQ(required_text(p.root, "missing").error(), "Missing <missing> in MusicXML.");
}

// The MIDI number is 12 * (octave + 1) plus the semitone of the letter and its alteration; the
// step number is 7 * octave plus the letter's place counted from C. B sharp 3 gives 48 + 11 + 1 =
// 60 and 21 + 6 = 27, the same key as C4 but one step lower. The MIDI range applies to the final
// pitch, so A9 at 129 fails although G9 at 127 passes.
TEST(MusicXmlNotes, Pitches) {
  struct Case {
    const char* pitch;
    std::string expected;  // "midi/step number" or a message
  } cases[] = {
      {"<step>C</step><octave>4</octave>", "60/28"},
      {"<step>B</step><alter>1</alter><octave>3</octave>", "60/27"},
      {"<step>C</step><octave>-1</octave>", "0/-7"},
      {"<step>G</step><octave>9</octave>", "127/67"},
      {"<step>A</step><octave>9</octave>", "Note pitch outside MIDI range."},
      {"<step>C</step><alter>-1</alter><octave>-1</octave>", "Note pitch outside MIDI range."},
      {"<step>C</step><octave>10</octave>", "Note octave outside MIDI range."},
      {"<step>D</step><alter>2</alter><octave>4</octave>", "64/29"},
      {"<step>D</step><alter>-2</alter><octave>4</octave>", "60/29"},
      {"<step>D</step><alter>3</alter><octave>4</octave>",
       "Accidentals beyond double sharps and double flats are unsupported."},
      {"<step>D</step><alter>0.5</alter><octave>4</octave>", "Microtonal accidentals are unsupported."},
      {"<step>D</step><alter>-1.0</alter><octave>4</octave>", "61/29"},
      {"<step>c</step><octave>4</octave>", "Invalid MusicXML note name."},
      {"<step>CD</step><octave>4</octave>", "Invalid MusicXML note name."},
      {"<step> E </step><octave> 4 </octave>", "64/30"},
      {"<octave>4</octave>", "Missing <step> in MusicXML."},
      {"<step>C</step>", "Missing <octave> in MusicXML."},
  };
  for (const Case& c : cases) {
    Parsed p("<note><pitch>" + std::string(c.pitch) + "</pitch></note>");
    const auto r = read_pitch(p.root);
    EXPECT_EQ(r ? std::to_string(r->midi) + "/" + std::to_string(r->step_number) : r.error(), c.expected) << c.pitch;
  }
  // A note without a pitch element gets a message of its own, not one about a missing step.
  Parsed unpitched("<note><unpitched/></note>");
  EXPECT_EQ(read_pitch(unpitched.root).error(), "Note has no pitch. Unpitched percussion is unsupported.");
}

// The value comes from the ticks alone; the written type, dots and tuplet are compared with it and
// can at most add a warning. A half with one dot is 960 + 480 = 1440 and agrees, but with two dots
// it is 1680 and warns. An eighth lasting 160 ticks is accepted as a triplet even without a time
// modification, whereas a 6:4 one warns despite the same ratio. A malformed tuplet is an error,
// and so is a length such as 2400 that no single value covers.
TEST(MusicXmlNotes, NoteValuesAndWrittenTypes) {
  const std::string written =
      "Some notes use different written values with the same duration. Check dots and tuplets against the original.";
  struct Case {
    const char* more;
    std::int64_t ticks;
    std::string expected;  // value name or message
    bool warns;
  } cases[] = {
      {"<type>quarter</type>", 480, "quarter", false},
      {"", 1440, "dottedHalf", false},
      {"<type>half</type>", 1440, "dottedHalf", true},
      {"<type>half</type><dot/>", 1440, "dottedHalf", false},
      {"<type>half</type><dot/><dot/>", 1440, "dottedHalf", true},
      {"<type>quarter</type><dot/>", 480, "quarter", true},
      {"<type>16th</type>", 120, "sixteenth", false},
      {"<type>32nd</type>", 60, "thirtySecond", false},
      {"<type>eighth</type><time-modification><actual-notes>3</actual-notes><normal-notes>2</normal-notes>"
       "</time-modification>",
       160, "tripletEighth", false},
      {"<type>eighth</type>", 160, "tripletEighth", false},
      {"<type>eighth</type><time-modification><actual-notes>6</actual-notes><normal-notes>4</normal-notes>"
       "</time-modification>",
       160, "tripletEighth", true},
      {"<time-modification><actual-notes>3</actual-notes><normal-notes>2</normal-notes></time-modification>", 480,
       "quarter", true},
      {"<time-modification><actual-notes>0</actual-notes><normal-notes>2</normal-notes></time-modification>", 480,
       "Invalid tuplet.", false},
      {"<time-modification><normal-notes>2</normal-notes></time-modification>", 480,
       "Missing <actual-notes> in MusicXML.", false},
      {"<time-modification><actual-notes>3</actual-notes></time-modification>", 480,
       "Missing <normal-notes> in MusicXML.", false},
      {"", 500, "Duration of 500 ticks cannot be represented exactly.", false},
      {"", 2400, "Duration of 2400 ticks cannot be represented exactly.", false},
  };
  for (const Case& c : cases) {
    Parsed p("<note>" + std::string(c.more) + "</note>");
    // Starts empty for every row; push_warning drops repeats, so a shared list could hide a
    // missing or extra warning.
    std::vector<std::string> warnings;
    const auto r = note_value(p.root, c.ticks, warnings);
    EXPECT_EQ(r ? std::string(r->name()) : r.error(), c.expected) << c.more;
    EXPECT_EQ(warnings, c.warns ? std::vector<std::string>{written} : std::vector<std::string>{}) << c.more;
  }
}

// The dynamics element may sit below other elements, and the first mark inside it is used. A mark
// that is not supported gives no value and one warning, while an absent or empty element gives
// neither.
TEST(MusicXmlNotes, DynamicsAccidentalsAndStaves) {
  struct Dynamic {
    const char* xml;
    std::optional<std::string_view> expected;
    bool warns;
  } dynamics[] = {
      {"<d><dynamics><mf/></dynamics></d>", "mf", false},
      {"<d><x><dynamics><pp/><ff/></dynamics></x></d>", "pp", false},
      {"<d><dynamics><fff/></dynamics></d>", std::nullopt, true},
      {"<d><dynamics><sfz/></dynamics></d>", std::nullopt, true},
      {"<d><dynamics/></d>", std::nullopt, false},
      {"<d/>", std::nullopt, false},
  };
  for (const Dynamic& d : dynamics) {
    Parsed p(d.xml);
    std::vector<std::string> warnings;
    EXPECT_EQ(read_dynamic(p.root, warnings), d.expected) << d.xml;
    EXPECT_EQ(warnings.size(), d.warns ? 1u : 0u) << d.xml;
  }

  const std::string single = "Root and bass support single accidentals only.";
  // The alteration arrives as text. Zero gives an empty string, which is a valid result and not an
  // error.
  EXPECT_EQ(accidental_text("-1"), "b");
  EXPECT_EQ(accidental_text("0"), "");
  EXPECT_EQ(accidental_text("1"), "#");
  EXPECT_EQ(accidental_text("2").error(), single);
  EXPECT_EQ(accidental_text("0.5").error(), "Microtonal accidentals are unsupported.");

  // A note with no staff element, or an empty one, belongs to staff 1, yet a staff element holding
  // just a space is an error. Readable numbers outside 1 to 8 get the limit message; a minus sign,
  // a lone plus or a number too large to hold gets the invalid one.
  struct Staff {
    const char* xml;
    std::string expected;
  } staves[] = {
      {"<n/>", "1"}, {"<n><staff/></n>", "1"}, {"<n><staff> 2 </staff></n>", "2"}, {"<n><staff>+8</staff></n>", "8"},
      {"<n><staff>9</staff></n>", "Maximum 8 staves supported."}, {"<n><staff>0</staff></n>", "Maximum 8 staves supported."},
      {"<n><staff> </staff></n>", "Invalid staff number."}, {"<n><staff>-1</staff></n>", "Invalid staff number."},
      {"<n><staff>+</staff></n>", "Invalid staff number."},
      {"<n><staff>99999999999999999999</staff></n>", "Invalid staff number."},
  };
  for (const Staff& s : staves) {
    Parsed p(s.xml);
    EXPECT_EQ(outcome(note_staff(p.root)), s.expected) << s.xml;
  }
}

// Covers what a bar keeps: flags cut to 1000 characters, without repeats and up to a fixed count,
// and one ending number on which all parts must agree. The plain warning list drops repeats too.
TEST(MusicXmlBars, ReviewFlagsAndWarnings) {
  model::Bar bar;
  add_review_warning(bar, std::string(1500, 'x'));
  ASSERT_EQ(bar.notation.review.size(), 1u);
  EXPECT_EQ(bar.notation.review[0], std::string(1000, 'x'));
  // Texts are compared after the cut. The 1500 and 1200 letters both shrink to the same 1000, so
  // the second adds nothing.
  add_review_warning(bar, std::string(1200, 'x'));  // the same once cut
  EXPECT_EQ(bar.notation.review.size(), 1u);
  // Cut between characters, counted in code points.
  std::string wide;
  // This letter takes two bytes in UTF-8, so 1000 of them fill 2000 bytes. A cut by bytes would
  // keep half as many.
  for (int i = 0; i < 1001; ++i) wide += "\u00e9";
  add_review_warning(bar, wide);
  EXPECT_EQ(bar.notation.review[1].size(), 2000u);
  // The loop ends on the number of flags, not on i. The counter in the text keeps the flags
  // distinct, since a repeated one would not be added.
  for (int i = 0; bar.notation.review.size() < kMaxReviewFlags; ++i) add_review_warning(bar, "flag " + std::to_string(i));
  add_review_warning(bar, "one too many");
  EXPECT_EQ(bar.notation.review.size(), kMaxReviewFlags);
  // A full list turns the newcomer away and does not push out an older flag.
  EXPECT_NE(bar.notation.review.back(), "one too many");

  std::vector<std::string> warnings;
  push_warning(warnings, "b");
  push_warning(warnings, "a");
  push_warning(warnings, "b");
  // Warnings stay in the order of their first appearance and are not sorted, so the second "b"
  // leaves no trace.
  EXPECT_EQ(warnings, (std::vector<std::string>{"b", "a"}));

  model::Bar ending;
  EXPECT_TRUE(set_ending(ending, 2));
  // Several parts may state the same ending for a bar, so setting an equal number again succeeds
  // and a different one fails.
  EXPECT_TRUE(set_ending(ending, 2));
  EXPECT_EQ(set_ending(ending, 3).error(), "Endings differ across parts.");
}

}  // namespace
