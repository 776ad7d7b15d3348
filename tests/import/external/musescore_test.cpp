// The real converter: Debian's MuseScore 3 turns a MusicXML score into a
// MuseScore document, which then imports through import_file as any
// MuseScore document does (MuseScore converting it back to MusicXML). Its
// notes and chords must be those of the MusicXML imported directly.
#include <gtest/gtest.h>

#include <string>

#include "import/external/env_guard.h"
#include "import/external/runner.h"
#include "import/import_file.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::ScratchDir;

// Makes the two input documents. The import under test gets no such path and has to find the
// program itself.
constexpr const char* kMuseScore = "/usr/bin/mscore3";

// Two flats, 3/4, a pickup-free tune with a slash chord, ties, accidentals,
// a dotted note, a rest and two chords in one bar.
constexpr std::string_view kScore = R"(<?xml version="1.0" encoding="UTF-8"?>
<score-partwise version="3.1">
  <work><work-title>Round Trip</work-title></work>
  <part-list><score-part id="P1"><part-name>Lead</part-name></score-part></part-list>
  <part id="P1">
    <measure number="1">
      <attributes><divisions>2</divisions><key><fifths>-2</fifths></key>
        <time><beats>3</beats><beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef></attributes>
      <harmony><root><root-step>B</root-step><root-alter>-1</root-alter></root><kind>major-seventh</kind></harmony>
      <note><pitch><step>D</step><octave>5</octave></pitch><duration>3</duration><type>quarter</type><dot/></note>
      <note><pitch><step>C</step><octave>5</octave></pitch><duration>1</duration><type>eighth</type></note>
      <note><pitch><step>B</step><alter>-1</alter><octave>4</octave></pitch><duration>2</duration><type>quarter</type></note>
    </measure>
    <measure number="2">
      <harmony><root><root-step>G</root-step></root><kind>minor-seventh</kind></harmony>
      <note><pitch><step>F</step><alter>1</alter><octave>4</octave></pitch><duration>4</duration><type>half</type>
        <tie type="start"/><notations><tied type="start"/></notations></note>
      <harmony><root><root-step>C</root-step></root><kind>dominant</kind><bass><bass-step>E</bass-step></bass></harmony>
      <note><pitch><step>F</step><alter>1</alter><octave>4</octave></pitch><duration>2</duration><type>quarter</type>
        <tie type="stop"/><notations><tied type="stop"/></notations></note>
    </measure>
    <measure number="3">
      <harmony><root><root-step>F</root-step></root><kind>dominant</kind></harmony>
      <note><rest/><duration>2</duration><type>quarter</type></note>
      <note><pitch><step>A</step><octave>4</octave></pitch><duration>2</duration><type>quarter</type></note>
      <note><pitch><step>E</step><alter>-1</alter><octave>5</octave></pitch><duration>2</duration><type>quarter</type></note>
    </measure>
    <measure number="4">
      <harmony><root><root-step>B</root-step><root-alter>-1</root-alter></root><kind>major-sixth</kind></harmony>
      <note><pitch><step>B</step><alter>-1</alter><octave>4</octave></pitch><duration>6</duration><type>half</type><dot/></note>
      <barline location="right"><bar-style>light-heavy</bar-style></barline>
    </measure>
  </part>
</score-partwise>
)";

// A note flattened for comparison: the bar index is part of it, so a note that moves across a bar
// line counts as a difference even when pitch and length agree. The defaulted operator== compares
// the fields one by one and lets whole vectors be compared.
struct Note {
  std::size_t bar;
  std::uint8_t pitch;
  std::uint32_t start;
  std::uint32_t ticks;
  bool tie;
  friend bool operator==(const Note&, const Note&) = default;
};

std::vector<Note> notes_of(const model::Chart& chart) {
  std::vector<Note> out;
  for (std::size_t i = 0; i < chart.bars.size(); ++i) {
    for (const notation::MidiNote& n : chart.bars[i].notation.notes) {
      out.push_back({i, n.pitch, n.start, n.duration.ticks(), n.tie});
    }
  }
  return out;
}

std::vector<std::string> chords_of(const model::Chart& chart) {
  std::vector<std::string> out;
  // One string per bar, empty when the bar has no chords, so a chord that lands in another bar
  // cannot go unnoticed.
  for (const model::Bar& bar : chart.bars) {
    std::string text;
    for (const model::Chord& c : bar.varovi) text += c.label() + "@" + std::to_string(c.beats) + " ";
    out.push_back(text);
  }
  return out;
}

// Lets a failed comparison print notes in words. It has to be in the namespace of Note to be found
// by argument-dependent lookup. The cast to int is needed because a uint8_t would print as a
// character.
std::ostream& operator<<(std::ostream& os, const Note& n) {
  return os << "bar " << n.bar << " pitch " << int(n.pitch) << " at " << n.start << " for " << n.ticks
            << (n.tie ? " tied" : "");
}

TEST(MuseScore, ADocumentMadeByMuseScoreImportsAsItsMusicXml) {
  // An absent program fails the test instead of skipping it.
  ASSERT_TRUE(fs::exists(kMuseScore)) << "MuseScore 3 is missing: scripts/setup installs Debian's musescore3";
  ScratchDir dir;
  test_support::EnvGuard env;
  // MuseScore keeps settings under HOME and its runtime folder; neither may
  // be the user's.
  env.set("HOME", (dir / "home").string());
  env.set("XDG_RUNTIME_DIR", (dir / "run").string());
  env.set("TMPDIR", (dir / "tmp").string());
  for (const char* name : {"home", "run", "tmp", "work"}) fs::create_directory(dir / name);
  // Qt expects the runtime folder to be accessible to its owner alone.
  fs::permissions(dir / "run", fs::perms::owner_all);
  env.unset("VARNOK_MUSESCORE");
  // With no display and no chosen platform the import has to pick a headless one itself; the
  // direct MuseScore run below names offscreen on its own.
  env.unset("DISPLAY");
  env.unset("WAYLAND_DISPLAY");
  env.unset("QT_QPA_PLATFORM");
  test_support::write_file(dir / "Round Trip.musicxml", kScore);

  import::CancelFlag cancel{false};
  // The reference reading: both converted documents are compared with it. The counts checked after
  // it make sure that two empty charts cannot pass as equal.
  auto direct = import::import_file(dir / "Round Trip.musicxml", import::RecognitionEngine::Printed, cancel);
  ASSERT_TRUE(direct) << direct.error();
  ASSERT_EQ(direct->chart.bars.size(), 4u);
  // Three notes in the first bar, two in the second, two in the third, where the rest is not
  // counted, and one in the fourth.
  ASSERT_EQ(notes_of(direct->chart).size(), 8u);
  // G minor seventh holds for the half note, 4 divisions at 2 a quarter, and C7 over E enters on
  // the third beat.
  ASSERT_EQ(direct->chart.bars[1].varovi.size(), 2u);

  // The compressed and the plain form of a MuseScore document must give the same result.
  for (const char* name : {"Round Trip.mscz", "Round Trip.mscx"}) {
    SCOPED_TRACE(name);
    import::external::Command make{kMuseScore,
                                   {"-o", (dir / name).string(), (dir / "Round Trip.musicxml").string()},
                                   dir / "work",
                                   {{"QT_QPA_PLATFORM", "offscreen"}}};
    auto made = import::external::run_engine(make, dir / "work", cancel, 120);
    ASSERT_TRUE(made) << made.error();
    // A successful exit does not prove that a document was written, so the file is checked before
    // it is imported.
    ASSERT_TRUE(fs::is_regular_file(dir / name));

    auto converted = import::import_file(dir / name, import::RecognitionEngine::Printed, cancel);
    ASSERT_TRUE(converted) << converted.error();
    EXPECT_EQ(converted->chart.title, "Round Trip");
    EXPECT_FALSE(converted->chart.notation.source) << "a conversion keeps no copy of the document";
    // The comparison covers start, length in ticks and tie, so the tied F sharp of the second bar
    // must come back as two notes with the same tie flags.
    EXPECT_EQ(notes_of(converted->chart), notes_of(direct->chart));
    EXPECT_EQ(chords_of(converted->chart), chords_of(direct->chart));
    EXPECT_EQ(converted->chart.meter, direct->chart.meter);
    EXPECT_EQ(converted->chart.notation.key, direct->chart.notation.key);
  }
  // MuseScore leaves a lock file of its own there; the work folders are gone.
  for (const std::string& e : test_support::entries(dir / "tmp")) {
    EXPECT_FALSE(e.starts_with("varnok-recognition-")) << e;
  }
}

}  // namespace
