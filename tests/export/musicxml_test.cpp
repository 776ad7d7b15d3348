/*
 * Checks the MusicXML text that the writer produces by comparing exact fragments of it, so element
 * order and tick values matter as much as content. The usual path builds a chart from a bar
 * string, changes fields on its bars and passes it through a helper that normalizes and writes it,
 * expecting either text or an error. Other helpers then cut out one measure of one part or count a
 * tag. Time is counted in ticks, 480 to a quarter note, so a 4/4 bar holds 1920. The last test
 * feeds the text to the import and compares the chart that comes back with the normalized
 * original.
 */
#include "export/musicxml.h"

#include <gtest/gtest.h>

#include <string>

#include "export_fixtures.h"
#include "import/musicxml/document.h"

namespace {

using namespace export_test;
using exporting::musicxml::escape_text;
using exporting::musicxml::write_musicxml;
using notation::NoteDuration;

// A failed write is recorded with the writer's message but does not stop the test: the caller gets
// an empty string, so its own searches then fail as well. The error is read only when there is no
// value.
std::string xml_of(const model::Chart& chart, std::uint16_t tempo = 100) {
  auto bytes = write_musicxml(normalized(chart), tempo);
  EXPECT_TRUE(bytes) << (bytes ? "" : bytes.error());
  return bytes ? text_of(*bytes) : std::string();
}

// The counterpart for charts that must be refused. If the write succeeds after all, the empty
// string returned cannot match an expected message.
std::string failure_of(const model::Chart& chart) {
  auto bytes = write_musicxml(normalized(chart), 100);
  EXPECT_FALSE(bytes);
  return bytes ? std::string() : bytes.error();
}

// The text of measure `number` in part `part`, tags included.
std::string measure(const std::string& xml, int part, int number) {
  // The closing quote and bracket belong to the search, so P1 does not match P10, and the leading
  // "<part " skips the score-part entries of the part list.
  const std::size_t p = xml.find("<part id=\"P" + std::to_string(part) + "\">");
  if (p == std::string::npos) return "(no part)";
  // Measure numbers start again at 1 in each part, so the search has to begin at the part's own
  // tag.
  const std::size_t m = xml.find("<measure number=\"" + std::to_string(number) + "\">", p);
  if (m == std::string::npos) return "(no measure)";
  // 10 is the length of "</measure>", which keeps the closing tag in the result so that tests can
  // use ends_with on it.
  return xml.substr(m, xml.find("</measure>", m) + 10 - m);
}

std::size_t count(const std::string& text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// --- Document and escaping ----------------------------------------------------------------

TEST(MusicXmlWriter, DocumentFrameAndParts) {
  model::Chart c = chart_of("| C | G7 |", "4/4", 2);
  c.title = "Tom & <Jerry>";
  const std::string xml = xml_of(c, 132);
  EXPECT_TRUE(xml.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"4.0\">"
                              "<work><work-title>Tom &amp; &lt;Jerry&gt;</work-title></work><identification>"
                              "<encoding><software>Varnok</software></encoding></identification><part-list>"
                              "<score-part id=\"P1\"><part-name>Staff 1</part-name></score-part>"
                              "<score-part id=\"P2\"><part-name>Staff 2</part-name></score-part></part-list>"
                              "<part id=\"P1\"><measure number=\"1\">"))
      << xml;
  EXPECT_TRUE(xml.ends_with("</measure>\n</part></score-partwise>"));
  // One line break follows the declaration and one follows each of the 2 measures in the 2 parts,
  // which makes 5.
  EXPECT_EQ(count(xml, "\n"), 1u + 2 * 2) << "after the declaration and every measure";
  EXPECT_EQ(count(xml, "<sound tempo=\"132\"/>"), 1u);
  EXPECT_EQ(count(xml, "<harmony>"), 2u) << "harmony in P1 only";
  // A bar without notes becomes a single whole-measure rest of 4 x 480 = 1920 ticks. The second
  // part still carries its own divisions, key, time and clef, but neither the tempo nor the chord.
  EXPECT_EQ(measure(xml, 2, 1),
            "<measure number=\"1\"><attributes><divisions>480</divisions><key><fifths>0</fifths></key>"
            "<time><beats>4</beats><beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef>"
            "</attributes><note><rest measure=\"yes\"/><duration>1920</duration><voice>1</voice></note></measure>");
}

// Quotes stay as they are because the text goes between tags and not into attributes. Control
// characters other than tab, line feed and carriage return are dropped, as are U+007F, U+0085 and
// the noncharacters U+FFFE and U+FFFF, while U+00A0 and U+FFFD on the edges of those ranges
// survive.
TEST(MusicXmlWriter, EscapeText) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"a & b < c > d \"q\" 'a'", "a &amp; b &lt; c &gt; d \"q\" 'a'"},
      {"bell\x07 tab\t lf\n cr\r", "bell tab\t lf\n cr\r"},
      {"del\x7f c1\u0085 nbsp\u00a0", "del c1 nbsp\u00a0"},
      {"nonchar\uffff\ufffe ok\ufffd", "nonchar ok\ufffd"},
      {"♭ é 𝄞", "♭ é 𝄞"},
  };
  for (const auto& c : cases) EXPECT_EQ(escape_text(c.in), c.out) << c.in;
}

TEST(MusicXmlWriter, LyricAndTitleEscaped) {
  model::Chart c = chart_of("| C |");
  // The bell character must vanish and the brackets must be escaped in the same string, which
  // shows that the title gets both treatments.
  c.title = "Bell\x07 <1>";
  c.bars[0].notation.notes = {note(60, 0, NoteDuration::Whole)};
  c.bars[0].notation.notes[0].lyric = "la&la";
  const std::string xml = xml_of(c);
  EXPECT_NE(xml.find("<lyric><text>la&amp;la</text></lyric></note>"), std::string::npos);
  EXPECT_NE(xml.find("<work-title>Bell &lt;1&gt;</work-title>"), std::string::npos);
}

// --- Harmony ------------------------------------------------------------------------------

TEST(MusicXmlWriter, HarmonyOffsetsBetweenAnchors) {
  model::Chart two = chart_of("| C G |");
  std::string xml = xml_of(two);
  // A chord at the start of the bar has no offset element, so two chords give only one, at 1920 /
  // 2 = 960.
  EXPECT_EQ(count(xml, "<offset>"), 1u);
  EXPECT_NE(xml.find("<offset>960</offset>"), std::string::npos);

  // Three chords without set starts share the bar evenly: 1920 / 3 = 640 for the second and 1280
  // for the third.
  model::Chart three = chart_of("| C F G |");
  xml = xml_of(three);
  EXPECT_NE(xml.find("<kind>major</kind></harmony><harmony><root><root-step>F</root-step><root-alter>0</root-alter>"
                     "</root><kind>major</kind><offset>640</offset>"),
            std::string::npos);
  EXPECT_NE(xml.find("<offset>1280</offset>"), std::string::npos);

  // Pinning the second chord makes it an anchor. The third, still free, is now placed midway
  // between 480 and the bar's end at 1920, not at its former third of the bar: 1440 ticks remain,
  // (1 + 1440) / 2 is 720 in whole numbers, and 480 + 720 = 1200.
  three.bars[0].varovi[1].start = 480;
  xml = xml_of(three);
  EXPECT_NE(xml.find("<offset>480</offset>"), std::string::npos);
  EXPECT_NE(xml.find("<offset>1200</offset>"), std::string::npos) << "480 + (1 + 1440) / 2";
}

TEST(MusicXmlWriter, HarmonyKindsDegreesAndBass) {
  // Builds a one-chord chart on C, overwrites the chord's parts and returns just its harmony
  // element, so that the cases below can compare the whole element and catch a stray degree.
  const auto harmony = [](std::string_view quality, std::vector<std::string> tensions, std::string bass = "",
                          std::string accidental = "") {
    model::Chart c = chart_of("| C |");
    c.bars[0].varovi[0].quality = quality;
    c.bars[0].varovi[0].tensions = std::move(tensions);
    c.bars[0].varovi[0].bass = bass;
    c.bars[0].varovi[0].accidental = accidental;
    // Written as it stands: "#5" is no tension the model keeps, yet the
    // writer knows what it would be.
    auto bytes = write_musicxml(c, 100);
    const std::string xml = bytes ? text_of(*bytes) : bytes.error();
    const std::size_t at = xml.find("<harmony>");
    return xml.substr(at, xml.find("</harmony>") + 10 - at);
  };
  const std::string root = "<harmony><root><root-step>C</root-step><root-alter>0</root-alter></root>";
  // Expected text of one degree element. The alter value counts semitones: -1 for a flat, 1 for a
  // sharp, 0 for a plain degree.
  const auto deg = [](std::string v, int alter, std::string type) {
    return "<degree><degree-value>" + v + "</degree-value><degree-alter>" + std::to_string(alter) +
           "</degree-alter><degree-type>" + type + "</degree-type></degree>";
  };
  // Qualities with no kind of their own are written as the nearest kind plus degrees: 7sus4 is a
  // suspended fourth with the 7 added, augMaj7 a major seventh with its fifth raised.
  EXPECT_EQ(harmony("7sus4", {}), root + "<kind>suspended-fourth</kind>" + deg("7", 0, "add") + "</harmony>");
  EXPECT_EQ(harmony("augMaj7", {}), root + "<kind>major-seventh</kind>" + deg("5", 1, "alter") + "</harmony>");
  // As a tension, sus4 has to take out the third that "dominant" implies before it adds the
  // fourth. On the sus4 quality below there is no third to subtract, so only the add remains.
  EXPECT_EQ(harmony("7", {"sus4"}), root + "<kind>dominant</kind>" + deg("3", 0, "subtract") + deg("4", 0, "add") +
                                        "</harmony>");
  EXPECT_EQ(harmony("sus4", {"sus4"}), root + "<kind>suspended-fourth</kind>" + deg("4", 0, "add") + "</harmony>");
  // The same degree gets a different type according to the kind. A dominant chord has a plain
  // fifth, so b5 alters it; an augmented chord already has the raised fifth, so #5 is written as
  // an addition.
  EXPECT_EQ(harmony("7", {"b5"}), root + "<kind>dominant</kind>" + deg("5", -1, "alter") + "</harmony>");
  EXPECT_EQ(harmony("aug", {"#5"}), root + "<kind>augmented</kind>" + deg("5", 1, "add") + "</harmony>");
  // The ninth and eleventh are not part of the dominant kind, so they are added with their
  // alteration, in the order of the tensions.
  EXPECT_EQ(harmony("7", {"b9", "#11"}),
            root + "<kind>dominant</kind>" + deg("9", -1, "add") + deg("11", 1, "add") + "</harmony>");
  EXPECT_EQ(harmony("minorMaj7", {}), root + "<kind>major-minor</kind></harmony>");
  EXPECT_EQ(harmony("none", {}), root + "<kind>none</kind></harmony>");
  // The root takes its alter from the separate accidental field, while the bass carries its
  // accidental inside its own string: "Bb" is split into step B and alter -1.
  EXPECT_EQ(harmony("minor7", {}, "Bb", "#"),
            "<harmony><root><root-step>C</root-step><root-alter>1</root-alter></root><kind>minor-seventh</kind>"
            "<bass><bass-step>B</bass-step><bass-alter>-1</bass-alter></bass></harmony>");
  EXPECT_EQ(harmony("major", {}, "G"),
            root + "<kind>major</kind><bass><bass-step>G</bass-step><bass-alter>0</bass-alter></bass></harmony>");
}

TEST(MusicXmlWriter, SectionsAndTempoInFirstPartOnly) {
  model::Chart c = chart_of("| C | F |", "4/4", 2);
  c.bars[1].section = "B & C";
  const std::string xml = xml_of(c, 90);
  // The rehearsal mark must come directly before the harmony of the bar it opens, with its text
  // escaped.
  EXPECT_NE(measure(xml, 1, 2).find("<direction><direction-type><rehearsal>B &amp; C</rehearsal></direction-type>"
                                    "</direction><harmony>"),
            std::string::npos);
  EXPECT_EQ(measure(xml, 2, 2).find("rehearsal"), std::string::npos);
  // The tempo goes after the attributes and before the first chord, and only the first part has
  // it.
  EXPECT_NE(measure(xml, 1, 1).find("</attributes><sound tempo=\"90\"/><harmony>"), std::string::npos);
}

// --- Notes, voices, ties and slurs --------------------------------------------------------

TEST(MusicXmlWriter, VoicesBackupForwardAndChords) {
  model::Chart c = chart_of("| N.C. |");
  // Three notes with the same start, length and voice form a chord; the fourth lies in voice index
  // 1, which the file numbers as 2.
  c.bars[0].notation.notes = {note(60, 0, NoteDuration::Half), note(64, 0, NoteDuration::Half),
                              note(67, 0, NoteDuration::Half), note(55, 480, NoteDuration::Quarter, 1)};
  const std::string m = measure(xml_of(c), 1, 1);
  // Cuts off the attributes, tempo and chord symbol, so the comparison below covers everything
  // from the first note to the end of the measure.
  const std::string tail = m.substr(m.find("</harmony>") + 10);
  // Follow the time position: the chord moves it from 0 to 960 once, since notes marked as chord
  // members do not advance it, and a forward of 960 fills the voice up to 1920. The backup returns
  // to 0, then 480 of forward, 480 of note and 960 of forward bring the second voice to 1920 too.
  // Each voice has to fill the bar, or the backup would land in the wrong place.
  EXPECT_EQ(tail,
            "<note><pitch><step>C</step><alter>0</alter><octave>4</octave></pitch><duration>960</duration>"
            "<voice>1</voice><type>half</type></note>"
            "<note><chord/><pitch><step>E</step><alter>0</alter><octave>4</octave></pitch><duration>960</duration>"
            "<voice>1</voice><type>half</type></note>"
            "<note><chord/><pitch><step>G</step><alter>0</alter><octave>4</octave></pitch><duration>960</duration>"
            "<voice>1</voice><type>half</type></note>"
            "<forward><duration>960</duration><voice>1</voice></forward>"
            "<backup><duration>1920</duration></backup>"
            "<forward><duration>480</duration><voice>2</voice></forward>"
            "<note><pitch><step>G</step><alter>0</alter><octave>3</octave></pitch><duration>480</duration>"
            "<voice>2</voice><type>quarter</type></note>"
            "<forward><duration>960</duration><voice>2</voice></forward>"
            "<barline location=\"right\"><bar-style>light-heavy</bar-style></barline></measure>");
}

TEST(MusicXmlWriter, NoteValuesRestsAndSpelling) {
  model::Chart c = chart_of("| N.C. |");
  // With three flats in the key, pitch 63 has to be written as E flat and not D sharp.
  c.notation.key.fifths = -3;
  auto& m = c.bars[0].notation;
  m.notes = {note(63, 0, NoteDuration::DottedQuarter), note(61, 720, NoteDuration::Eighth)};
  // The spelling counts staff steps, seven to an octave: 28 is 4 x 7 + 0, so step C in octave 4.
  // That natural is pitch 60, and 61 therefore needs an alter of 1.
  m.notes[1].spelling = 28;  // C sharp, written on C
  // The bar adds up to 1920: 720 + 240 for the notes, then 480 x 2 / 3 = 320 and 960 x 2 / 3 = 640
  // for the triplet rests.
  m.rests = {rest(960, NoteDuration::TripletQuarter), rest(1280, NoteDuration::TripletHalf)};
  const std::string x = measure(xml_of(c), 1, 1);
  EXPECT_NE(x.find("<pitch><step>E</step><alter>-1</alter><octave>4</octave></pitch><duration>720</duration>"
                   "<voice>1</voice><type>quarter</type><dot/></note>"),
            std::string::npos)
      << x;
  EXPECT_NE(x.find("<pitch><step>C</step><alter>1</alter><octave>4</octave></pitch><duration>240</duration>"),
            std::string::npos);
  EXPECT_NE(x.find("<note><rest/><duration>320</duration><voice>1</voice><type>quarter</type><time-modification>"
                   "<actual-notes>3</actual-notes><normal-notes>2</normal-notes></time-modification></note>"
                   "<note><rest/><duration>640</duration><voice>1</voice><type>half</type>"),
            std::string::npos);
  EXPECT_NE(x.find("<key><fifths>-3</fifths></key>"), std::string::npos);
}

TEST(MusicXmlWriter, TieAcrossBarLineAndSlur) {
  model::Chart c = chart_of("| C | C |");
  c.bars[0].notation.notes = {note(60, 0, NoteDuration::Half), note(62, 960, NoteDuration::Half)};
  // The flags stand only on the note where a slur or tie begins. The writer has to find the next
  // note itself and put the stop there.
  c.bars[0].notation.notes[0].slur = true;
  c.bars[0].notation.notes[1].tie = true;
  c.bars[1].notation.notes = {note(62, 0, NoteDuration::Whole)};
  c.bars[1].notation.notes[0].articulation = "marcato";
  c.bars[1].notation.notes[0].dynamic = "mf";
  const std::string xml = xml_of(c);
  const std::string one = measure(xml, 1, 1), two = measure(xml, 1, 2);
  EXPECT_NE(one.find("<duration>960</duration><voice>1</voice><type>half</type><notations><slur type=\"start\"/>"
                     "</notations></note>"),
            std::string::npos)
      << one;
  // This note ends the slur and begins the tie. A tie is written twice, as a tie element between
  // duration and voice and as a tied element inside notations.
  EXPECT_NE(one.find("<duration>960</duration><tie type=\"start\"/><voice>1</voice><type>half</type><notations>"
                     "<tied type=\"start\"/><slur type=\"stop\"/></notations>"),
            std::string::npos)
      << "the tie element goes into the note; ties are collected before slurs";
  // Inside notations the order is fixed: tied, then articulations, then dynamics. Marcato is
  // written as strong-accent.
  EXPECT_NE(two.find("<duration>1920</duration><tie type=\"stop\"/><voice>1</voice><type>whole</type><notations>"
                     "<tied type=\"stop\"/><articulations><strong-accent/></articulations><dynamics><mf/></dynamics>"
                     "</notations>"),
            std::string::npos)
      << two;
}

TEST(MusicXmlWriter, TieWithoutContinuationWritesNothing) {
  model::Chart c = chart_of("| C | C |");
  c.bars[0].notation.notes = {note(60, 960, NoteDuration::Half)};
  c.bars[0].notation.notes[0].tie = true;
  c.bars[0].notation.notes[0].slur = true;
  c.bars[1].notation.notes = {note(64, 0, NoteDuration::Whole)};
  const std::string xml = xml_of(c);
  // Searching for the bare "tie" covers both the tie and the tied element. A tie needs a following
  // note of equal pitch, here 60 against 64, but a slur does not, so it still gets its start and
  // stop.
  EXPECT_EQ(xml.find("tie"), std::string::npos) << "the next note has another pitch";
  EXPECT_EQ(count(xml, "<slur type=\"start\"/>"), 1u);
  EXPECT_EQ(count(xml, "<slur type=\"stop\"/>"), 1u) << "the slur ends on the next bar's note";
}

// --- Measures: attributes, barlines, endings ----------------------------------------------

TEST(MusicXmlWriter, BarlinesRepeatsAndEndings) {
  // The double bar in the string belongs to the fourth bar, and the fifth is the last of the
  // chart. Both get their bar style without any flag being set below.
  model::Chart c = chart_of("| C | D | E | F || G |");
  c.bars[0].notation.repeatStart = true;
  c.bars[1].notation.ending = 1;
  c.bars[1].notation.repeatEnd = true;
  c.bars[2].notation.ending = 2;
  const std::string xml = xml_of(c);
  // The left barline comes before the attributes, so a forward repeat is the first thing in the
  // measure.
  EXPECT_TRUE(measure(xml, 1, 1).starts_with(
      "<measure number=\"1\"><barline location=\"left\"><repeat direction=\"forward\"/></barline><attributes>"));
  EXPECT_TRUE(measure(xml, 1, 2).starts_with(
      "<measure number=\"2\"><barline location=\"left\"><ending number=\"1\" type=\"start\"/></barline><harmony>"));
  // A backward repeat brings the light-heavy style with it. The ending covers this one bar, so it
  // starts and stops here, and its stop is written before the repeat.
  EXPECT_TRUE(measure(xml, 1, 2).ends_with("<barline location=\"right\"><bar-style>light-heavy</bar-style>"
                                           "<ending number=\"1\" type=\"stop\"/><repeat direction=\"backward\"/>"
                                           "</barline></measure>"));
  // The second ending closes at an ordinary bar line, so the barline element holds the stop and no
  // style.
  EXPECT_TRUE(measure(xml, 1, 3).ends_with(
      "<barline location=\"right\"><ending number=\"2\" type=\"stop\"/></barline></measure>"));
  EXPECT_TRUE(measure(xml, 1, 4).ends_with(
      "<barline location=\"right\"><bar-style>light-light</bar-style></barline></measure>"));
  EXPECT_TRUE(measure(xml, 1, 5).ends_with(
      "<barline location=\"right\"><bar-style>light-heavy</bar-style></barline></measure>"));
}

TEST(MusicXmlWriter, ClefChangeOnSecondStaffOnly) {
  model::Chart c = chart_of("| C | C |", "4/4", 2);
  c.bars[1].notation.signatures.clefs[1] = notation::Clef::Bass;
  const std::string xml = xml_of(c);
  // A signature change in a bar opens an attributes element in both parts. The first staff has
  // nothing to change, so its element stays empty.
  EXPECT_TRUE(measure(xml, 1, 2).starts_with("<measure number=\"2\"><attributes></attributes><harmony>"));
  EXPECT_TRUE(measure(xml, 2, 2).starts_with(
      "<measure number=\"2\"><attributes><clef><sign>F</sign><line>4</line></clef></attributes><note>"));
}

TEST(MusicXmlWriter, KeyAndTimeChangesPerStaff) {
  model::Chart c = chart_of("| C | C | C |", "4/4", 2);
  c.notation.staves[1].clef = notation::Clef::Alto;
  c.bars[1].notation.signatures.key = notation::KeySignature{2};
  // A key set for one staff wins over the bar's common key: the first part gets 2 sharps and the
  // second 1 flat.
  c.bars[1].notation.signatures.staffKeys[1] = notation::KeySignature{-1};
  c.bars[2].notation.signatures.meter = notation::TimeSignature{3, 4};
  // The chord has to shrink along with the bar, from four beats to three.
  c.bars[2].varovi[0].beats = 3;
  const std::string xml = xml_of(c);
  EXPECT_NE(measure(xml, 2, 1).find("<clef><sign>C</sign><line>3</line></clef>"), std::string::npos);
  EXPECT_TRUE(measure(xml, 1, 2).starts_with("<measure number=\"2\"><attributes><key><fifths>2</fifths></key>"
                                             "</attributes>"));
  EXPECT_TRUE(measure(xml, 2, 2).starts_with("<measure number=\"2\"><attributes><key><fifths>-1</fifths></key>"
                                             "</attributes>"));
  // Only what changes in the bar is written, so the key of bar 2 is not repeated. The rest follows
  // the new meter: 3 x 480 = 1440.
  EXPECT_TRUE(measure(xml, 2, 3).starts_with("<measure number=\"3\"><attributes><time><beats>3</beats>"
                                             "<beat-type>4</beat-type></time></attributes><note><rest measure="
                                             "\"yes\"/><duration>1440</duration>"));
}

// --- Failures -----------------------------------------------------------------------------

TEST(MusicXmlWriter, MeterRules) {
  EXPECT_NE(xml_of(chart_of("| C |", "5/4")).find("<beats>5</beats>"), std::string::npos);

  // A custom meter is refused even with a beat count, as long as no bar gives a time signature
  // that could be written.
  model::Chart custom = chart_of("| C | C |", "4/4");
  custom.meter = "custom";
  custom.beatsPerBar = 4;
  EXPECT_EQ(failure_of(custom), "Elige un compás estándar antes de exportar a MusicXML.");

  // A signature on the first bar supplies the missing meter, so the same chart can now be
  // exported. It is written once, and the second bar keeps 3 x 480 = 1440 ticks.
  custom.bars[0].notation.signatures.meter = notation::TimeSignature{3, 4};
  for (auto& bar : custom.bars) bar.varovi[0].beats = 3;
  const std::string xml = xml_of(custom);
  EXPECT_EQ(count(xml, "<time><beats>3</beats>"), 1u);
  EXPECT_NE(measure(xml, 1, 2).find("<duration>1440</duration>"), std::string::npos) << "bar 1's change holds on";
}

TEST(MusicXmlWriter, OctaveLimits) {
  model::Chart c = chart_of("| C | C |");
  // These are the two ends of the range: 127 is 10 x 12 + 7, a G in octave 9, and pitch 12 is the
  // C of octave 0. Bar index 1 is reported as bar 2 in the messages below.
  c.bars[1].notation.notes = {note(127, 0, NoteDuration::Whole)};
  EXPECT_NE(xml_of(c).find("<step>G</step><alter>0</alter><octave>9</octave>"), std::string::npos);
  c.bars[1].notation.notes[0].pitch = 12;
  EXPECT_NE(xml_of(c).find("<step>C</step><alter>0</alter><octave>0</octave>"), std::string::npos);
  c.bars[1].notation.notes[0].spelling = -1;  // the same pitch as B sharp, one octave lower
  EXPECT_EQ(failure_of(c),
            "El compás 2 contiene una nota fuera de las octavas 0 a 9 que admite MusicXML. Puedes exportarla como MIDI.");
  c.bars[1].notation.notes[0].pitch = 11;
  c.bars[1].notation.notes[0].spelling.reset();  // spelled B below octave 0
  EXPECT_NE(failure_of(c).find("El compás 2 "), std::string::npos);
}

// --- Read back by the import --------------------------------------------------------------

TEST(MusicXmlWriter, ReadBackByTheImport) {
  model::Chart c = chart_of("| C7 F | Bb/D | G-7 C7 || F |");
  c.title = "Round Trip";
  c.bars[0].section = "A";
  c.bars[0].notation.repeatStart = true;
  c.bars[1].notation.repeatEnd = true;
  c.bars[0].notation.notes = {note(60, 0), note(62, 480), note(64, 960, NoteDuration::Half)};
  c.bars[1].notation.notes = {note(65, 0, NoteDuration::DottedHalf), note(57, 0, NoteDuration::Half, 1)};
  c.bars[2].notation.notes = {note(67, 0, NoteDuration::Whole)};
  c.bars[2].notation.notes[0].lyric = "home";
  // The comparison uses the normalized chart, since that is what gets written; changes made by
  // normalizing would otherwise look like losses of the round trip.
  const model::Chart original = normalized(c);
  auto bytes = write_musicxml(original, 100);
  ASSERT_TRUE(bytes);
  auto back = import::musicxml::import_musicxml(text_of(*bytes), "Fallback", false);
  ASSERT_TRUE(back) << back.error();
  const model::Chart& read = back->chart;
  // The title has to come from the file and not from the "Fallback" string handed to the import.
  EXPECT_EQ(read.title, "Round Trip");
  // The sizes must agree before the loop indexes both charts with the same number, so a mismatch
  // ends the test here.
  ASSERT_EQ(read.bars.size(), original.bars.size());
  for (std::size_t i = 0; i < original.bars.size(); ++i) {
    const model::Bar& a = original.bars[i];
    const model::Bar& b = read.bars[i];
    EXPECT_EQ(b.section, a.section) << i;
    EXPECT_EQ(b.notation.repeatStart, a.notation.repeatStart) << i;
    EXPECT_EQ(b.notation.repeatEnd, a.notation.repeatEnd) << i;
    // The import reads a light-heavy bar line as a double one: only the chords are compared.
    ASSERT_EQ(b.varovi.size(), a.varovi.size()) << i;
    for (std::size_t k = 0; k < a.varovi.size(); ++k) EXPECT_EQ(b.varovi[k].label(), a.varovi[k].label()) << i;
    ASSERT_EQ(b.notation.notes.size(), a.notation.notes.size()) << i;
    // Notes are looked up by pitch, start, duration and lyric and not by position, so the import
    // may return the two voices in another order. Voice and spelling are not compared.
    for (std::size_t n = 0; n < a.notation.notes.size(); ++n) {
      const auto& x = a.notation.notes[n];
      bool found = false;
      for (const auto& y : b.notation.notes) {
        found = found || (y.pitch == x.pitch && y.start == x.start && y.duration == x.duration && y.lyric == x.lyric);
      }
      EXPECT_TRUE(found) << "bar " << i << " note " << n;
    }
  }
}

}  // namespace
