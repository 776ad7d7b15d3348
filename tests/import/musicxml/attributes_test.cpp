/*
 * Feeds small measures to the reader of MusicXML attributes and compares one string per case: the
 * first refusal, or the state left at the end. The element builders make the XML, run() wraps it
 * in measures and reads them in order, and summary() flattens the resulting times, keys and clefs
 * into text. Part state lives through a whole run while measure state is new for each measure, so
 * a row that lists several measures tests what is inherited. Warnings gather in the same result
 * for the tests that look at them.
 */
#include "import/musicxml/attributes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "snippet.h"

namespace {

using namespace import::musicxml;
using namespace musicxml_test;

// Compared as whole strings with the reader's own messages, so a change of wording there has to be
// made here too.
const std::string kMoveTime = "Move time signature changes to the start of the measure.";
const std::string kUnsupportedClef = "Unsupported clef. Use treble on line 2, bass on line 4 or alto on line 3.";
const std::string kModeWarning =
    "Key signature retained. The selector displays its relative major. The original mode is not stored.";

// Writes the part-wide time and key first, then an entry for each staff that has its own: t for
// times, k for keys, c for clefs. A part in 3/4 with two flats and a bass clef on staff 1 reads
// "3/4 key -2 c1=bass".
std::string summary(const MeasureAttributes& a) {
  std::string out = std::to_string(a.time.numerator) + "/" + std::to_string(a.time.denominator) + " key " +
                    std::to_string(a.key);
  for (const auto& [s, t] : a.staff_times) {
    out += " t" + std::to_string(s) + "=" + std::to_string(t.numerator) + "/" + std::to_string(t.denominator);
  }
  for (const auto& [s, k] : a.staff_keys) out += " k" + std::to_string(s) + "=" + std::to_string(k);
  for (const auto& [s, c] : a.staff_clefs) out += " c" + std::to_string(s) + "=" + std::string(c.name());
  return out;
}

struct Pass {
  std::string result;  // the message of the first measure refused, or the state after the last
  // The state as the last measure read left it, also after a refusal, for checks on fields that
  // the summary text leaves out.
  PartAttributeState part;
  std::vector<std::string> warnings;
};

// Runs the pass over measures in order, divisions 1 unless one says otherwise.
Pass run(const std::vector<std::string>& measures, bool with_divisions = true) {
  Pass pass;
  // Lets rows use notes without stating divisions; a duration of 1 is then one quarter. Passing
  // false leaves the value unset, which is how the missing-divisions message is reached.
  if (with_divisions) pass.part.divisions = Decimal{1, 1};
  for (const std::string& body : measures) {
    Parsed p("<measure>" + body + "</measure>");
    EXPECT_TRUE(p.root) << body;
    // New for each measure, while pass.part carries on. Declared outside the loop, it would take
    // the second measure for a continuation of the first.
    MeasureAttributeState state;
    // The first refusal ends the run: its message becomes the result and later measures are not
    // read.
    if (auto r = read_measure_attributes(p.root, pass.part, state, pass.warnings); !r) {
      pass.result = r.error();
      return pass;
    }
  }
  pass.result = summary(pass.part.attributes);
  return pass;
}

std::string attrs(const std::string& inner) { return "<attributes>" + inner + "</attributes>"; }
// Takes text, not numbers, so that rows can pass values such as "3+2". A null number leaves the
// attribute out, while an empty string writes it empty; the clef rows rely on that difference.
std::string time(const char* beats, const char* type, const char* number = nullptr) {
  return std::string("<time") + (number ? std::string(" number=\"") + number + "\"" : "") + "><beats>" + beats +
         "</beats><beat-type>" + type + "</beat-type></time>";
}
std::string key(const char* fifths, const char* number = nullptr, const char* mode = nullptr) {
  return std::string("<key") + (number ? std::string(" number=\"") + number + "\"" : "") + "><fifths>" + fifths +
         "</fifths>" + (mode ? std::string("<mode>") + mode + "</mode>" : "") + "</key>";
}
// The extra text goes in after the line, inside the element, and is used for octave changes.
std::string clef(const char* sign, const char* line = nullptr, const char* number = nullptr,
                 const char* more = "") {
  return std::string("<clef") + (number ? std::string(" number=\"") + number + "\"" : "") + "><sign>" + sign +
         "</sign>" + (line ? std::string("<line>") + line + "</line>" : "") + more + "</clef>";
}

// Rows with several faults in one element show the reading order by which message wins. With a bad
// clef, key and time together the time is reported; without the time, the key is.
TEST(MusicXmlAttributes, OneElementInAnyOrder) {
  struct Row {
    const char* name;
    std::vector<std::string> measures;
    std::string expected;
  } rows[] = {
      {"clef, key, time, divisions",
       {attrs(clef("F", "4") + key("-2") + time("3", "4") + "<divisions>2</divisions>")},
       "3/4 key -2 c1=bass"},
      {"divisions are read before a time", {attrs(time("3+2", "8") + "<divisions>0</divisions>")},
       "The <divisions> value must be positive."},
      {"times before keys, keys before clefs",
       {attrs(clef("X") + key("9") + time("3", "5"))}, "Unsupported time signature."},
      {"keys before clefs", {attrs(clef("X") + key("9"))}, "Invalid key signature."},
      {"no time", {attrs(key("1"))}, "4/4 key 1"},
      {"staves are not read here", {attrs("<staves>2</staves><transpose/>" + clef("F", "4", "2"))},
       "4/4 key 0 c2=bass"},
  };
  for (const Row& row : rows) EXPECT_EQ(run(row.measures).result, row.expected) << row.name;
}

// A change is accepted only at position 0, but repeating the value in force is accepted anywhere.
// Notes and forwards move the position and backups take it back: a note of 1 and a backup of 1
// give 0, so the clef that follows is taken. Before any attributes 4/4, key 0 and a treble clef
// are in force, so repeating those after a note passes as well.
TEST(MusicXmlAttributes, ChangesInsideTheMeasure) {
  const std::string n = note("C", 4, "1");
  struct Row {
    const char* name;
    std::vector<std::string> measures;
    std::string expected;
  } rows[] = {
      {"a first time after a note", {n + attrs(time("3", "4"))}, kMoveTime},
      {"the time in force repeated", {n + attrs(time("4", "4"))}, "4/4 key 0"},
      {"the time in force repeated later", {attrs(time("3", "4")), n + n + attrs(time("3", "4"))}, "3/4 key 0"},
      {"a key after a note", {n + attrs(key("1"))}, "Move key changes to the start of the measure."},
      {"the key in force repeated", {n + attrs(key("0"))}, "4/4 key 0"},
      {"a clef after a note", {n + attrs(clef("F", "4"))}, "Move clef changes to the start of the measure."},
      {"the clef in force repeated", {n + attrs(clef("G", "2"))}, "4/4 key 0 c1=treble"},
      {"a clef after a backup to 0", {n + backup("1") + attrs(clef("F", "4"))}, "4/4 key 0 c1=bass"},
      {"a clef after a forward", {forward("1") + attrs(clef("F", "4"))}, "Move clef changes to the start of the measure."},
      {"chord and grace notes do not move",
       {"<note><grace/><pitch><step>C</step><octave>4</octave></pitch></note>" + attrs(time("3", "4"))}, "3/4 key 0"},
      {"a chord note has no duration to read", {n + backup("1") + "<note><chord/></note>" + attrs(clef("F"))},
       "4/4 key 0 c1=bass"},
      {"a staff time after a note", {n + attrs(time("3", "4", "2"))}, kMoveTime},
      {"a part-wide time against a staff time", {attrs(time("3", "4", "2")), n + attrs(time("3", "4"))}, kMoveTime},
      {"a note without duration", {"<note><pitch><step>C</step><octave>4</octave></pitch></note>"},
       "Missing <duration> in MusicXML."},
  };
  for (const Row& row : rows) EXPECT_EQ(run(row.measures).result, row.expected) << row.name;
  EXPECT_EQ(run({n}, false).result, "Missing <divisions> before the notes.");
  // Divisions and durations may be fractions: 2.5 over 2.5 is one quarter.
  EXPECT_EQ(run({attrs("<divisions>2.5</divisions>") + note("C", 4, "2.5")}, false).result, "4/4 key 0");
  EXPECT_EQ(run({attrs("<divisions>-4</divisions>")}, false).result, "The <divisions> value must be positive.");
}

// Having no beats at all gives the same message as having two fractions; one beats entry without
// its beat type is reported as missing instead. Staves 1 and 2 in 3/4 and 6/8 conflict although
// both bars last three quarters, because the signatures are compared and not the lengths.
TEST(MusicXmlAttributes, TimeSignatures) {
  const std::string multiple = "Time signatures with multiple fractions are unsupported.";
  struct Row {
    const char* name;
    std::string measure;
    std::string expected;
  } rows[] = {
      {"6/8", attrs(time("6", "8")), "6/8 key 0"},
      {"two fractions", attrs("<time><beats>3</beats><beat-type>4</beat-type><beats>2</beats><beat-type>4</beat-type></time>"),
       multiple},
      {"senza misura", attrs("<time><senza-misura/></time>"), multiple},
      {"empty", attrs("<time/>"), multiple},
      {"3+2", attrs(time("3+2", "8")), "Unsupported time signature."},
      {"33/4", attrs(time("33", "4")), "Unsupported time signature."},
      {"3/3", attrs(time("3", "3")), "Unsupported time signature."},
      {"no beat type", attrs("<time><beats>3</beats></time>"), "Missing <beat-type> in MusicXML."},
      {"blank beats", attrs("<time><beats> </beats><beat-type>4</beat-type></time>"), "Missing <beats> in MusicXML."},
      {"staff 1 in 3/4, staff 2 in 6/8", attrs(time("3", "4", "1") + time("6", "8", "2")),
       "All staves must share one time signature. Conflicting signatures and polymeter are unsupported."},
      {"both staves in 3/4", attrs(time("3", "4", "1") + time("3", "4", "2")), "4/4 key 0 t1=3/4 t2=3/4"},
      {"a part-wide time clears staff times", attrs(time("3", "4", "1") + time("3", "4")), "3/4 key 0"},
      {"symbol is not read", attrs("<time symbol=\"common\"><beats>4</beats><beat-type>4</beat-type></time>"),
       "4/4 key 0"},
  };
  for (const Row& row : rows) EXPECT_EQ(run({row.measure}).result, row.expected) << row.name;
  // The summary reads 4/4 whether the time was written or assumed, so the flag is checked
  // directly. A written 4/4 sets it; a key alone does not.
  EXPECT_TRUE(run({attrs(time("4", "4"))}).part.time_seen);
  EXPECT_FALSE(run({attrs(key("1"))}).part.time_seen);
}

// Fifths run to 7 either way: -7 passes and 8 does not. A staff key written after a part-wide key
// in the same element stands beside it, but a part-wide key in a later measure drops the staff
// keys.
TEST(MusicXmlAttributes, KeysAndModes) {
  struct Row {
    const char* name;
    std::vector<std::string> measures;
    std::string expected;
  } rows[] = {
      {"fifths 8", {attrs(key("8"))}, "Invalid key signature."},
      {"fifths -7", {attrs(key("-7"))}, "4/4 key -7"},
      {"fifths 1.5", {attrs(key("1.5"))}, "Microtonal accidentals are unsupported."},
      {"no fifths", {attrs("<key><key-step>C</key-step><key-alter>1</key-alter></key>")}, "Missing <fifths> in MusicXML."},
      {"a later part-wide key clears staff keys", {attrs(key("2") + key("3", "2")), attrs(key("0"))}, "4/4 key 0"},
      {"staff keys", {attrs(key("2") + key("3", "2"))}, "4/4 key 2 k2=3"},
      {"two keys for one staff", {attrs(key("1", "2") + key("2", "2"))},
       "Conflicting key signatures for the same staff at the start of the measure."},
      {"a part-wide and a staff key", {attrs(key("1") + key("2", "1"))}, "4/4 key 1 k1=2"},
  };
  for (const Row& row : rows) EXPECT_EQ(run(row.measures).result, row.expected) << row.name;

  // Three measures with a minor or dorian mode yield a single warning, so it is raised once for
  // the part and not per key. The fifths are kept as written: the last key is 2.
  const Pass minor = run({attrs(key("-3", nullptr, "minor")), attrs(key("-3", nullptr, "minor")),
                          attrs(key("2", nullptr, "dorian"))});
  EXPECT_EQ(minor.result, "4/4 key 2");
  EXPECT_EQ(minor.warnings, std::vector<std::string>{kModeWarning});
  EXPECT_TRUE(run({attrs(key("1", nullptr, "major") + key("1", nullptr, "none"))}).warnings.empty());
}

TEST(MusicXmlAttributes, ClefsAndStaffNumbers) {
  struct Row {
    const char* name;
    std::string measure;
    std::string expected;
  } rows[] = {
      {"G", attrs(clef("G")), "4/4 key 0 c1=treble"},
      {"F", attrs(clef("F")), "4/4 key 0 c1=bass"},
      {"C on line 3", attrs(clef("C", "3")), "4/4 key 0 c1=alto"},
      {"C on line 4", attrs(clef("C", "4")), kUnsupportedClef},
      {"C without a line", attrs(clef("C")), kUnsupportedClef},
      {"G on line 1", attrs(clef("G", "1")), kUnsupportedClef},
      {"a blank line", attrs(clef("G", " ")), kUnsupportedClef},
      {"percussion", attrs(clef("percussion")), kUnsupportedClef},
      {"TAB", attrs(clef("TAB", "5")), kUnsupportedClef},
      {"no sign", attrs("<clef><line>2</line></clef>"), "Missing <sign> in MusicXML."},
      {"octave down", attrs(clef("G", "2", nullptr, "<clef-octave-change>-1</clef-octave-change>")),
       "Octave-transposing clefs are unsupported."},
      {"octave change 0", attrs(clef("G", "2", nullptr, "<clef-octave-change>0</clef-octave-change>")),
       "4/4 key 0 c1=treble"},
      {"staff 2", attrs(clef("F", "4", "2")), "4/4 key 0 c2=bass"},
      {"staff +2", attrs(clef("F", "4", "+2")), "4/4 key 0 c2=bass"},
      {"staff \" 1\"", attrs(clef("F", "4", " 1")), "Invalid staff number."},
      {"staff \"\"", attrs(clef("F", "4", "")), "Invalid staff number."},
      {"staff 0", attrs(clef("F", "4", "0")), "Staff number out of range."},
      {"staff 9", attrs(clef("F", "4", "9")), "Staff number out of range."},
      {"staff 8", attrs(clef("F", "4", "8")), "4/4 key 0 c8=bass"},
      {"G and F for staff 2", attrs(clef("G", "2", "2") + clef("F", "4", "2")),
       "Conflicting clefs for the same staff at the start of the measure."},
      {"a key for staff \"x\"", attrs(key("1", "x")), "Invalid staff number."},
      {"a time for staff 9", attrs(time("3", "4", "9")), "Staff number out of range."},
  };
  for (const Row& row : rows) EXPECT_EQ(run({row.measure}).result, row.expected) << row.name;
}

}  // namespace
