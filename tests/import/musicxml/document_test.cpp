/*
 * Runs the complete import from MusicXML text to chart, once against fixture files on disk and
 * otherwise on small scores put together in memory. The builders nest strings from measure to part
 * to score, import_text() runs the import, and outcome_text() turns the result into "imported" or
 * the error, so that tables of rows need only one comparison. Other tests look inside the chart,
 * at staves, voices, keys, chords or warnings, through small lambdas that print the part of
 * interest as text. The last test calls a few helpers directly, without a score.
 */
#include "import/musicxml/document.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "snippet.h"

namespace {

using namespace import::musicxml;
using namespace musicxml_test;

// Built from the source directory given at compile time, so the test does not depend on where it
// is started. In update mode this is also where the new files are written.
const std::filesystem::path kFixtures = std::filesystem::path(VARNOK_SOURCE_DIR) / "tests/fixtures/musicxml";

// Binary mode keeps line endings as they are, which the byte-for-byte comparison needs. A file
// that can't be opened gives an empty string, so a fixture without its chart shows up as a
// mismatch.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// One warning per line, each with its newline; an import without warnings gives an empty text.
std::string warnings_text(const std::vector<std::string>& warnings) {
  std::string out;
  for (const std::string& w : warnings) out += w + "\n";
  return out;
}

// Each document beside its chart (.json) and its warnings (.warnings), byte
// for byte. VARNOK_UPDATE_GOLDEN=1 writes them anew.
TEST(MusicXmlDocument, GoldenCharts) {
  // Only the presence of the variable counts, so a value of 0 also turns updating on.
  const bool update = std::getenv("VARNOK_UPDATE_GOLDEN") != nullptr;
  std::size_t seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kFixtures)) {
    // The directory holds the expected results beside the documents, and those must not be
    // imported.
    if (entry.path().extension() != ".musicxml") continue;
    ++seen;
    // A fixture without a title of its own gets this fallback, so the text can appear in stored
    // charts. Changing it means renewing them.
    const auto outcome = import_musicxml(read_file(entry.path()), "Fallback Title", false);
    // One failed import ends the whole test, also in update mode, where files already written stay
    // written.
    ASSERT_TRUE(outcome) << entry.path() << ": " << outcome.error();
    // A copy, because replace_extension() changes the path in place. The first call turns
    // .musicxml into .json, the second turns that into .warnings.
    auto stem = entry.path();
    const std::string chart = outcome->chart.to_pretty_json();
    const std::string warnings = warnings_text(outcome->warnings);
    if (update) {
      std::ofstream(stem.replace_extension(".json"), std::ios::binary) << chart;
      std::ofstream(stem.replace_extension(".warnings"), std::ios::binary) << warnings;
      // Skips the comparison, since the files would only be compared with what was just written.
      continue;
    }
    EXPECT_EQ(chart, read_file(stem.replace_extension(".json"))) << entry.path();
    EXPECT_EQ(warnings, read_file(stem.replace_extension(".warnings"))) << entry.path();
  }
  // Without a lower bound, an empty directory would pass with nothing compared.
  EXPECT_GE(seen, 12u);
}

// --- Builders ------------------------------------------------------------------------

std::string measure(const std::string& body, const std::string& attrs = "") {
  // The attributes follow the tag name directly, so the string has to begin with a space, as in
  // the numbered measures below.
  return "<measure" + attrs + ">" + body + "</measure>";
}
std::string part(const std::vector<std::string>& measures) {
  std::string out = "<part>";
  for (const std::string& m : measures) out += m;
  return out + "</part>";
}
// The head goes in before the parts; the tests use it for titles.
std::string score(const std::vector<std::string>& parts, const std::string& head = "") {
  std::string out = "<score-partwise>" + head;
  for (const std::string& p : parts) out += p;
  return out + "</score-partwise>";
}
// With one division per quarter, durations in these scores can be read as quarters. It belongs in
// the first measure of each part.
const std::string kStart = divisions("1");
// Four quarters, enough to fill a measure of the assumed 4/4.
std::string whole_rest() { return rest("4"); }
// One part of `n` measures of whole rests.
std::string rests_part(std::size_t n, const std::string& first_attrs = "") {
  std::vector<std::string> ms;
  // Divisions and extra attributes go into the first measure only; the later ones inherit them.
  for (std::size_t i = 0; i < n; ++i) ms.push_back(measure((i == 0 ? kStart + first_attrs : "") + whole_rest()));
  return part(ms);
}
// The extra text follows the kind; chord tests use it for offsets.
std::string harmony(const char* step, const char* kind, const std::string& more = "") {
  return std::string("<harmony><root><root-step>") + step + "</root-step></root><kind>" + kind + "</kind>" + more +
         "</harmony>";
}

// Keeps the message only, so a table can list successes and refusals in one column. Warnings are
// not shown.
std::string outcome_text(const import::ImportOutcome& o) { return o ? "imported" : o.error(); }
import::ImportOutcome import_text(const std::string& text, bool lenient = false) {
  return import_musicxml(text, "Fallback", lenient);
}

TEST(MusicXmlDocument, DocumentChecks) {
  const std::string ok = score({rests_part(1)});
  // The comment marks take 4 + 3 = 7 characters, so the filler is the limit less the score less 7,
  // and the whole text comes out at exactly the largest size.
  const std::string padding = "<!--" + std::string(kMaxDocumentBytes - ok.size() - 7, 'x') + "-->";
  std::string exact = ok + padding;
  ASSERT_EQ(exact.size(), kMaxDocumentBytes);
  EXPECT_EQ(outcome_text(import_text(exact)), "imported");
  // One more byte is refused, so the limit itself is still allowed.
  EXPECT_EQ(outcome_text(import_text(exact + " ")), "MusicXML exceeds 32 MB.");
  // The byte 0xFF occurs in no valid UTF-8 text.
  EXPECT_EQ(outcome_text(import_text(score({rests_part(1)}, "<movement-title>\xff</movement-title>"))),
            "Save MusicXML using UTF-8 encoding.");
  // Inside a comment this declares nothing, yet it is refused: the search runs over the raw text
  // and not the parsed tree. A document type without entities, as below, passes.
  EXPECT_EQ(outcome_text(import_text("<!-- <!ENTITY x 'y'> -->" + ok)), "MusicXML entity declarations are unsupported.");
  EXPECT_EQ(outcome_text(import_text("<!DOCTYPE score-partwise [<!ENTITY x 'y'>]>" + ok)),
            "MusicXML entity declarations are unsupported.");
  EXPECT_EQ(outcome_text(import_text("<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 4.0 Partwise//EN\" "
                                     "\"http://www.musicxml.org/dtds/partwise.dtd\">" + ok)),
            "imported");
  // The parser's own message and its position, as row and column, follow the prefix. The text is
  // 16 + 6 = 22 characters long, so 1:22 is its end.
  EXPECT_EQ(outcome_text(import_text("<score-partwise><part>")), "Invalid MusicXML: Start-end tags mismatch at 1:22");
  EXPECT_EQ(outcome_text(import_text("")), "Invalid MusicXML: No document element found at 1:1");
  // The root and 999,999 children: a million nodes, the most read.
  std::string many = "<score-partwise>";
  for (int i = 0; i < 999'999; ++i) many += "<a/>";
  // The complaint about parts shows that the node limit was passed: this root has a million nodes
  // with it, but no part among them. One more child brings the limit's own message.
  EXPECT_EQ(outcome_text(import_text(many + "</score-partwise>")), "Expected between 1 and 8 parts.");
  EXPECT_EQ(outcome_text(import_text(many + "<b/></score-partwise>")),
            "Invalid MusicXML: the document has more than 1000000 nodes");
  EXPECT_EQ(outcome_text(import_text("<score-timewise><measure/></score-timewise>")),
            "Export the score as score-partwise MusicXML.");
  // Elements are matched without their namespace prefix, and prefixed and plain ones may be mixed,
  // as the unprefixed rest in this measure shows.
  EXPECT_EQ(outcome_text(import_text("<mx:score-partwise xmlns:mx=\"u\"><mx:part><mx:measure>" + kStart +
                                     whole_rest() + "</mx:measure></mx:part></mx:score-partwise>")),
            "imported");
}

TEST(MusicXmlDocument, PartsMeasuresAndTitles) {
  auto parts = [](std::size_t n) {
    std::vector<std::string> ps(n, rests_part(1));
    return score(ps);
  };
  // The place named in a message depends on the stage that refuses: attributes give "Part 1:
  // measure 1:", notes "Part 2, measure 2:", and overlaps only "Measure 1:". The row called "a
  // measure error" has parts of one and two measures, and the count is reported before the note
  // that is too long for its measure. Measure numbers conflict only if both parts have them.
  struct Row {
    const char* name;
    std::string text;
    std::string expected;
  } rows[] = {
      {"no part", score({}), "Expected between 1 and 8 parts."},
      {"eight parts", parts(8), "imported"},
      {"nine parts", parts(9), "Expected between 1 and 8 parts."},
      {"a part without measures", score({part({})}), "Each part must have between 1 and 512 measures."},
      {"512 measures", score({rests_part(512)}), "imported"},
      {"513 measures", score({rests_part(513)}), "Each part must have between 1 and 512 measures."},
      {"12 and 13 measures", score({rests_part(12), rests_part(13)}),
       "Parts contain different numbers of measures and could not be aligned."},
      {"numbers 1 2 3 and 1 2 4",
       score({part({measure(kStart + whole_rest(), " number=\"1\""), measure(whole_rest(), " number=\"2\""),
                    measure(whole_rest(), " number=\"3\"")}),
              part({measure(kStart + whole_rest(), " number=\"1\""), measure(whole_rest(), " number=\"2\""),
                    measure(whole_rest(), " number=\"4\"")})}),
       "Measure numbering differs between parts and could not be aligned."},
      {"numbers on one side only",
       score({part({measure(kStart + whole_rest(), " number=\"1\"")}), part({measure(kStart + whole_rest())})}),
       "imported"},
      {"a 201-character title", score({rests_part(1)}, "<movement-title>" + std::string(201, 'x') + "</movement-title>"),
       "MusicXML title exceeds 200 characters."},
      {"a 200-character title", score({rests_part(1)}, "<movement-title>" + std::string(200, 'x') + "</movement-title>"),
       "imported"},
      {"an attribute error", score({part({measure(kStart + "<attributes><key><fifths>9</fifths></key></attributes>")})}),
       "Part 1: measure 1: Invalid key signature."},
      {"nothing to import", score({part({measure(kStart)})}), "MusicXML contains no notes, rests or chords to import."},
      {"a measure error", score({rests_part(1), part({measure(kStart), measure(note("C", 4, "5"))})}),
       "Parts contain different numbers of measures and could not be aligned."},
      {"a note error", score({rests_part(2), part({measure(kStart + whole_rest()), measure(note("H", 4, "4"))})}),
       "Part 2, measure 2: Invalid MusicXML note name."},
      {"overlapping notes", score({part({measure(kStart + note("C", 4, "4") + backup("2") + note("D", 4, "2"))})}),
       "Measure 1: Overlapping notes must share an onset and duration to form a chord."},
  };
  for (const Row& row : rows) EXPECT_EQ(outcome_text(import_text(row.text)), row.expected) << row.name;
  EXPECT_TRUE(import_text(score({part({measure(kStart)})}), true));  // lenient: an empty chart is a chart

  // Returns the error in place of the title when the import fails, so the length limit can be
  // tested with the same call.
  auto title_of = [](const std::string& head, std::string_view fallback = "Fallback") {
    const auto o = import_musicxml(score({rests_part(1)}, head), fallback, false);
    return o ? o->chart.title : o.error();
  };
  // Runs of spaces and tabs shrink to one space, and those at the ends go.
  EXPECT_EQ(title_of("<work><work-title> \tTake \t Five  </work-title></work>"), "Take Five");
  // A work title holding only a blank still counts as present: it hides the movement title, and
  // the fallback is used. The next two rows, with the work title absent or without any text, do
  // reach the movement title.
  EXPECT_EQ(title_of("<work><work-title> </work-title></work><movement-title>M</movement-title>"), "Fallback");
  EXPECT_EQ(title_of("<work><work-number>2</work-number></work><movement-title>M</movement-title>"), "M");
  EXPECT_EQ(title_of("<work><work-title/></work><movement-title>M</movement-title>"), "M");
  EXPECT_EQ(title_of(""), "Fallback");
  // The fallback is held to the same 200 characters as a title from the document.
  EXPECT_EQ(title_of("", std::string(201, 'f')), "MusicXML title exceeds 200 characters.");
}

TEST(MusicXmlDocument, StavesAndVoices) {
  // Each note fills a 4/4 measure, so voices on one staff sound together and can't share a slot.
  auto voice_note = [](const char* voice, const char* staff = "1") {
    return note("C", 4, "4", std::string("<voice>") + voice + "</voice><staff>" + staff + "</staff>");
  };
  auto voices_measure = [&](const std::vector<const char*>& voices, const char* staff = "1") {
    std::string body = kStart;
    // A backup before every voice but the first returns to the start of the measure. Without it
    // the second voice would begin where the first one ends.
    for (std::size_t i = 0; i < voices.size(); ++i) body += (i ? backup("4") : "") + voice_note(voices[i], staff);
    return measure(body);
  };
  // The chart staff and slot of every note, in order.
  auto slots = [](const import::ImportOutcome& o) {
    // Prints each note of the first bar as staff:slot, both counted from 0, followed by the number
    // of staves in the chart.
    if (!o) return o.error();
    std::string out;
    for (const auto& n : o->chart.bars[0].notation.notes) {
      out += (out.empty() ? "" : " ") + std::to_string(n.staff) + ":" + std::to_string(n.voice);
    }
    return out + " staves " + std::to_string(o->chart.notation.staves.size());
  };
  const std::string split = "Staves exceeding four voices were split into additional staves.";
  // Voice 5 takes the third slot and not a fifth one, so three voices still fit on one staff.
  EXPECT_EQ(slots(import_text(score({part({voices_measure({"1", "2", "5"})})}))), "0:0 0:1 0:2 staves 1");
  // Voices 2 and 4 keep slots 1 and 3; the unused slots between them are not closed up.
  EXPECT_EQ(slots(import_text(score({part({voices_measure({"2", "4"})})}))), "0:1 0:3 staves 1");
  // Not digit mode: "10" sorts before "2".
  EXPECT_EQ(slots(import_text(score({part({voices_measure({"2", "10"})})}))), "0:1 0:0 staves 1");
  const auto six = import_text(score({part({measure(kStart + "<attributes><clef><sign>F</sign></clef></attributes>" +
                                                    voice_note("1") + backup("4") + voice_note("2") + backup("4") +
                                                    voice_note("3") + backup("4") + voice_note("4") + backup("4") +
                                                    voice_note("5") + backup("4") + voice_note("6"))})}));
  // A staff holds four voices, so the fifth and sixth move to slots 0 and 1 of a second staff.
  EXPECT_EQ(slots(six), "0:0 0:1 0:2 0:3 1:0 1:1 staves 2");
  ASSERT_TRUE(six);
  // The added staff takes over the clef of the one it was split from.
  EXPECT_EQ(six->chart.notation.staves[1].clef, notation::Clef::Bass);
  // Searched for and not compared by position, because other warnings may come with it, such as
  // the one for the missing time signature.
  EXPECT_NE(std::find(six->warnings.begin(), six->warnings.end(), split), six->warnings.end());

  // Two parts of four staves make eight chart staves; one more voice is a ninth.
  auto four_staves = [&](bool extra) {
    std::string body = kStart + "<attributes><staves>4</staves></attributes>";
    // The number's text is a temporary that lives to the end of this statement. That is long
    // enough, as the note is built and appended within it.
    for (int s = 1; s <= 4; ++s) body += (s > 1 ? backup("4") : "") + voice_note("1", std::to_string(s).c_str());
    if (extra) {
      // Together with voice 1 these make five voices on staff 4, one more than a staff holds.
      for (const char* v : {"2", "3", "4", "5"}) body += backup("4") + voice_note(v, "4");
    }
    return part({measure(body)});
  };
  EXPECT_TRUE(import_text(score({four_staves(false), four_staves(false)})));
  EXPECT_EQ(outcome_text(import_text(score({four_staves(false), four_staves(true)}))),
            "Voices require more than 8 staves.");
  // Seven parts of one staff and one of two make 7 + 2 = 9. The second staff counts once it is
  // declared, though no note uses it.
  EXPECT_EQ(outcome_text(import_text(score({rests_part(1), rests_part(1), rests_part(1), rests_part(1), rests_part(1),
                                            rests_part(1), rests_part(1), rests_part(1, "<attributes><staves>2</staves></attributes>")}))),
            "Voices require more than 8 staves.");

  struct Row {
    const char* name;
    std::string measure_body;
    std::string expected;
  } rows[] = {
      {"staves 0", "<attributes><staves>0</staves></attributes>" + whole_rest(), "Part 1, measure 1: Too many MusicXML staves."},
      {"staves 9", "<attributes><staves>9</staves></attributes>" + whole_rest(), "Part 1, measure 1: Too many MusicXML staves."},
      {"staves -1", "<attributes><staves>-1</staves></attributes>" + whole_rest(), "Part 1, measure 1: Invalid staff count."},
      {"staves +2", "<attributes><staves>+2</staves></attributes>" + whole_rest(), "imported"},
      {"a 64-byte voice", note("C", 4, "4", "<voice>" + std::string(64, 'v') + "</voice>"), "imported"},
      {"a 65-byte voice", note("C", 4, "4", "<voice>" + std::string(65, 'v') + "</voice>"),
       "Part 1, measure 1: Invalid voice identifier."},
      {"a blank voice", note("C", 4, "4", "<voice> </voice>"), "Part 1, measure 1: Invalid voice identifier."},
      {"staff 9 on a note", note("C", 4, "4", "<staff>9</staff>"), "Part 1, measure 1: Maximum 8 staves supported."},
      {"a clef for a missing staff", "<attributes><staves>2</staves><clef number=\"3\"><sign>F</sign></clef></attributes>" +
                                         whole_rest(),
       "Part 1: clef, key or time signature assigned to a missing staff."},
      {"staves in two times", "<attributes><staves>2</staves><time number=\"1\"><beats>4</beats><beat-type>4</beat-type>"
                              "</time><time number=\"2\"><beats>4</beats><beat-type>4</beat-type></time></attributes>" +
                                  whole_rest(),
       "imported"},
      {"one staff time inherited", "<attributes><staves>2</staves><time number=\"2\"><beats>3</beats><beat-type>4</beat-type>"
                                   "</time></attributes>" + rest("3", "<staff>2</staff>"),
       "Part 1, measure 1: Staves have different time signatures, including inherited signatures. Polymeter is "
       "unsupported."},
      {"a transposing part", "<attributes><transpose><chromatic>-2</chromatic></transpose></attributes>" + whole_rest(),
       "imported"},
  };
  // Each body becomes the only measure of a single part. In the row with one staff time, staff 2
  // is in 3/4 while staff 1 keeps the assumed 4/4, which is why it is refused. Two staff times
  // that agree are accepted.
  for (const Row& row : rows) {
    EXPECT_EQ(outcome_text(import_text(score({part({measure(kStart + row.measure_body)})}))), row.expected) << row.name;
  }
}

TEST(MusicXmlDocument, MultiMeasureRests) {
  // Without a number the rest covers all staves of the part; with one, notes on another staff are
  // allowed.
  auto style = [](const char* n, const char* number = nullptr) {
    return std::string("<attributes><measure-style") + (number ? std::string(" number=\"") + number + "\"" : "") +
           "><multiple-rest>" + n + "</multiple-rest></measure-style></attributes>";
  };
  const std::string warning = "Multimeasure rests are shown as individual measures with the original count and duration.";
  // The count includes the measure that carries it, so 2 needs one more measure and 3 runs past
  // the end of a two-measure part. A count of 1 is accepted without a warning, and 0 is refused
  // like a count that is too large.
  struct Row {
    const char* name;
    std::vector<std::string> measures;
    std::string expected;
  } rows[] = {
      {"two measures", {measure(kStart + style("2") + whole_rest()), measure(whole_rest())}, warning},
      {"one measure", {measure(kStart + style("1") + whole_rest())}, ""},
      {"past the end", {measure(kStart + style("3") + whole_rest()), measure(whole_rest())},
       "Part 1, measure 1: MusicXML omits measures in a multimeasure rest. Expand rests before export."},
      {"zero", {measure(kStart + style("0") + whole_rest())},
       "Part 1, measure 1: MusicXML omits measures in a multimeasure rest. Expand rests before export."},
      {"not a number", {measure(kStart + style("x") + whole_rest())}, "Part 1, measure 1: Invalid multimeasure rest length."},
      {"over a note", {measure(kStart + style("2") + whole_rest()), measure(note("C", 4, "4"))},
       "Part 1, measure 1: Multimeasure rest overlaps notes. Check the MusicXML export."},
      {"for staff 1 over a note of staff 2",
       {measure(kStart + "<attributes><staves>2</staves></attributes>" + style("1", "1") + whole_rest() + backup("4") +
                note("C", 3, "4", "<staff>2</staff>"))},
       ""},
      {"a bad staff", {measure(kStart + style("1", "one") + whole_rest())}, "Part 1, measure 1: Invalid rest staff number."},
  };
  for (const Row& row : rows) {
    const auto o = import_text(score({part(row.measures)}));
    std::string got = o ? "" : o.error();
    // Reports only the warning about rests. Others, such as the one for the missing time
    // signature, would otherwise make the rows with an empty expectation fail.
    if (o && std::find(o->warnings.begin(), o->warnings.end(), warning) != o->warnings.end()) got = warning;
    EXPECT_EQ(got, row.expected) << row.name;
  }
}

TEST(MusicXmlDocument, SignaturesAcrossParts) {
  const std::string time34 = "<attributes><time><beats>3</beats><beat-type>4</beat-type></time></attributes>";
  // The second part names no time and so stands in 4/4. The rest of 3 fills the 3/4 measure,
  // leaving the signatures as the only difference.
  EXPECT_EQ(outcome_text(import_text(score({part({measure(kStart + time34 + rest("3"))}), rests_part(1)}))),
            "Measure 1: parts have different time signatures. Polymeter is unsupported.");
  // Parts in different keys: the chart's key is the first part's; bar 1 holds the others.
  const auto keys = import_text(score({rests_part(1, "<attributes><key><fifths>2</fifths></key></attributes>"),
                                       rests_part(1, "<attributes><key><fifths>-1</fifths></key></attributes>")}));
  // Needed before the chart is read below; a failed import has none.
  ASSERT_TRUE(keys) << keys.error();
  EXPECT_EQ(keys->chart.notation.key.fifths, 2);
  const auto& changes = keys->chart.bars[0].notation.signatures;
  // The bar has no key change of its own, because the first part's key is already the chart's. The
  // second part is chart staff 1, and its key is stored under that number.
  EXPECT_FALSE(changes.key);
  ASSERT_EQ(changes.staffKeys.size(), 1u);
  EXPECT_EQ(changes.staffKeys.at(1).fifths, -1);
  const std::string no_time = "No initial MusicXML time signature. Using 4/4 until the first signature.";
  // Neither part has a time signature, and this warning comes before any others.
  EXPECT_EQ(keys->warnings.front(), no_time);
}

TEST(MusicXmlDocument, ChordLists) {
  // Starts each bar with a stroke and prints root and quality, with "@" and the start only where a
  // chord has one stored.
  auto chords_of = [](const import::ImportOutcome& o) {
    if (!o) return o.error();
    std::string out;
    for (const auto& bar : o->chart.bars) {
      out += "|";
      for (const auto& c : bar.varovi) {
        out += " " + c.root + c.quality + (c.start ? "@" + std::to_string(*c.start) : "");
      }
    }
    return out;
  };
  // The offset counts from the current position. The rows place their chords ahead of the rest, so
  // it is also the distance in quarters from the start of the measure.
  auto at = [](const char* step, const char* kind, const char* quarters) {
    return harmony(step, kind, std::string("<offset>") + quarters + "</offset>");
  };
  // Starts are stored only when the chords do not divide the measure evenly. Offsets 0 and 2 halve
  // four quarters, so none are needed; 0 and 3 do not, and G7 gets 3 * 480 = 1440. A measure
  // without a chord at its start takes the last one sounding, or a C of quality "none" if there
  // was none yet.
  struct Row {
    const char* name;
    std::vector<std::string> measures;
    std::string expected;
  } rows[] = {
      {"even", {measure(kStart + at("C", "major", "0") + at("G", "dominant", "2") + whole_rest())}, "| Cmajor G7"},
      {"uneven", {measure(kStart + at("C", "major", "0") + at("G", "dominant", "3") + whole_rest())}, "| Cmajor G7@1440"},
      {"the first chord late",
       {measure(kStart + whole_rest()), measure(whole_rest()), measure(at("F", "major", "2") + whole_rest())},
       "| Cnone| Cnone| Cnone Fmajor"},
      {"carried",
       {measure(kStart + at("D", "minor", "0") + whole_rest()), measure(whole_rest()),
        measure(at("G", "dominant", "3") + whole_rest())},
       "| Dminor| Dminor| Dminor G7@1440"},
  };
  for (const Row& row : rows) EXPECT_EQ(chords_of(import_text(score({part(row.measures)}))), row.expected) << row.name;

  // Sixteen chords after the start: the carried chord makes seventeen.
  std::string sixteen_late = kStart;
  std::string sixteen = kStart;
  for (int i = 0; i < 16; ++i) {
    // Offsets run from 0.125 to 2, so none falls on the start and the measure needs a carried
    // chord there as well.
    sixteen_late += at("C", "major", std::to_string(0.125 * (i + 1)).c_str());
    // Offsets run from 0 to 3.75: the first chord sits on the start, nothing is carried in, and
    // the count stays at the limit of 16.
    sixteen += at("C", "major", std::to_string(0.25 * i).c_str());
  }
  EXPECT_EQ(outcome_text(import_text(score({part({measure(sixteen_late + whole_rest())})}))),
            "A measure exceeds 16 chord symbols.");
  EXPECT_EQ(outcome_text(import_text(score({part({measure(sixteen + whole_rest())})}))), "imported");
  // An equal chord in two parts is one chord; a different one is refused.
  const std::string g7 = at("G", "dominant", "0");
  EXPECT_EQ(chords_of(import_text(score({part({measure(kStart + g7 + whole_rest())}),
                                         part({measure(kStart + g7 + whole_rest())})}))),
            "| G7");
  // A G major and a G7 at the same moment are different chords, and the message names the later
  // part.
  EXPECT_EQ(outcome_text(import_text(score({part({measure(kStart + g7 + whole_rest())}),
                                            part({measure(kStart + at("G", "major", "0") + whole_rest())})}))),
            "Part 2, measure 1: Simultaneous chord symbols differ across voices or parts. Cannot choose between them.");
  // Chords only: no notes needed.
  EXPECT_TRUE(import_text(score({part({measure(kStart + g7)})})));
}

TEST(MusicXmlDocument, WholeDocumentWarnings) {
  const auto o = import_text(score({part({measure(
      kStart + "<direction><direction-type><wedge type=\"crescendo\"/><words>x</words><segno/><coda/>"
               "<metronome><beat-unit>quarter</beat-unit><per-minute>90</per-minute></metronome>"
               "<octave-shift type=\"down\"/></direction-type></direction>" +
      note("C", 4, "4", "<notations><ornaments><trill-mark/></ornaments><technical><fingering>1</fingering>"
                        "</technical></notations>"))})}));
  ASSERT_TRUE(o) << o.error();
  // The order is the importer's and not the document's: the free text comes before the metronome
  // in the score, but its warning comes after the one for tempo. Segno and coda share a single
  // warning.
  const std::vector<std::string> expected = {
      "No initial MusicXML time signature. Using 4/4 until the first signature.",
      "MusicXML has no chord symbols. N.C. marks empty measures. No harmony was inferred.",
      "Crescendos and diminuendos are not saved.",
      "Ornaments are not saved.",
      "Fingerings and technical indications are not saved.",
      "Tempo markings are not saved.",
      "Octave markings are omitted. Notes retain their encoded pitches.",
      "Free text is omitted. Rehearsal marks are retained.",
      "Segno, coda and navigation jumps are omitted.",
  };
  // Comparing the whole list also catches repeated, extra or reordered warnings.
  EXPECT_EQ(o->warnings, expected);
}

TEST(MusicXmlDocument, SmallHelpers) {
  // Parts and measures are passed counting from 0 and printed counting from 1, so 1 and 4 read
  // "Part 2, measure 5".
  EXPECT_EQ(part_error(0, "x."), "Part 1: x.");
  EXPECT_EQ(part_measure_error(1, 4, "x."), "Part 2, measure 5: x.");
  const auto bars = empty_bars(notation::TimeSignature{6, 8}, 2);
  ASSERT_EQ(bars.size(), 2u);
  // A 6/8 bar lasts 6 * 4 / 8 = 3 quarters, which is the length of the chord that fills an empty
  // bar.
  EXPECT_EQ(bars[1].varovi, (std::vector<model::Chord>{model::Chord::make("C", "none", 3.0)}));
  MeasureAttributes a;
  a.key = 3;
  // The part-wide key serves until staff 1 has a key of its own, which then wins.
  EXPECT_EQ(first_staff_key(a), 3);
  a.staff_keys[1] = -2;
  EXPECT_EQ(first_staff_key(a), -2);
  // The second argument is the measure's length in ticks, 4 * 480 = 1920. Three chords split it
  // into steps of 640, just where these stand. Two would need a step of 960, so a second chord at
  // 600 has to store its start.
  ChordMap even{{0, {}}, {640, {}}, {1280, {}}};
  EXPECT_FALSE(varovi_need_starts(even, 1920));
  EXPECT_TRUE(varovi_need_starts(ChordMap{{0, {}}, {600, {}}}, 1920));
  Parsed doc("<a><b><c/></b></a>");
  // The search goes to any depth: the element found here is two levels below the root.
  EXPECT_TRUE(document_has_element(*doc.tree, "c"));
  EXPECT_FALSE(document_has_element(*doc.tree, "d"));
}

}  // namespace
