// MIDI files written by other programs (LilyPond, abc2midi) from the sources
// below: the notes the reader finds are the notes python3-mido finds, and
// the files import as charts.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "import/midi/reader.h"
#include "support/scratch_dir.h"

namespace {

using import::midi::RawNote;

// Two staves in 3/4 that change to 2/4 at the third bar. The upper staff has 4 + 1 + 4 + 1 = 10
// notes and the lower 2 + 3 + 2 + 1 = 8, its second bar being a three-note chord. The counts,
// meters and clefs asserted below follow from this text, so change them together.
constexpr std::string_view kLilyPond = R"(\version "2.24.0"
\header { title = "Outside Tune" }
\score {
  <<
    \new Staff \relative c'' {
      \key g \major \time 3/4 \tempo 4 = 96
      g4 a8 b c4 | d2. | \time 2/4 e8 d c b | a2 \bar "|."
    }
    \new Staff \relative c {
      \clef bass \key g \major \time 3/4
      g2 d'4 | <g, b d>2. | \time 2/4 c4 e | d2
    }
  >>
  \midi { }
}
)";

// One pickup note, then 6 + 5 + 6 + 3 in the first line and 6 + 5 + 4 + 2 in the second: 38 notes,
// the count expected twice below. D minor has one flat, hence fifths of -1.
constexpr std::string_view kAbc = R"(X:1
T:Outside Reel
M:6/8
L:1/8
Q:3/8=100
K:Dm
A|dfa agf|e2c cde|fed cAF|G3 E2A|
dfa agf|e2c cde|f2d e2c|d3 d2|]
)";

void write(const std::filesystem::path& path, std::string_view text) {
  // The stream is a temporary, so it is flushed and closed at the end of the statement, before
  // another program opens the file.
  std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::uint8_t> read(const std::filesystem::path& path) {
  // A file that cannot be opened yields an empty vector here; the failure only shows up in the
  // reader's result.
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The commands go through a shell; single quotes keep it from splitting or expanding the path.
std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// Runs a command; its standard output, or none when it failed.
std::optional<std::string> run(const std::string& command) {
  FILE* p = popen(command.c_str(), "r");
  if (!p) return std::nullopt;
  std::string out;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // The status is nonzero for a failing exit code as well as for death by signal, and the output
  // collected so far is then dropped. A command that succeeds silently still returns an engaged,
  // empty string.
  if (pclose(p) != 0) return std::nullopt;
  return out;
}

struct Listing {
  std::uint64_t ppq = 0;
  std::vector<RawNote> notes;
};

// What python3-mido reads in the file (Debian's interpreter, which sees
// Debian's python3-mido).
std::optional<Listing> mido_listing(const std::filesystem::path& midi) {
  const auto script = std::filesystem::path(VARNOK_SOURCE_DIR) / "tests/import/midi/mido_notes.py";
  const auto out = run("/usr/bin/python3 " + quoted(script) + " " + quoted(midi));
  if (!out) return std::nullopt;
  std::istringstream lines(*out);
  Listing listing;
  lines >> listing.ppq;
  // Extracting straight into a std::uint8_t would read one character instead of a number, so the
  // values are parsed as unsigned and narrowed afterwards.
  unsigned track, start, end, channel, key, velocity;
  // Each note is six numbers in this order. The loop stops at the first group that does not parse.
  while (lines >> track >> start >> end >> channel >> key >> velocity) {
    listing.notes.push_back(RawNote{track, start, end, static_cast<std::uint8_t>(channel),
                                    static_cast<std::uint8_t>(key), static_cast<std::uint8_t>(velocity)});
  }
  return listing;
}

// A failed ASSERT returns from this helper only; the calling test carries on.
void expect_same_notes_as_mido(const std::filesystem::path& midi, std::size_t note_count) {
  const auto listing = mido_listing(midi);
  ASSERT_TRUE(listing) << "python3-mido could not read " << midi;
  auto scan = import::midi::scan_midi(read(midi));
  ASSERT_TRUE(scan) << scan.error();
  EXPECT_EQ(scan->ppq, listing->ppq);
  // Vectors compare element by element, so the order of the notes has to agree too. The count
  // after it catches both readers being wrong in the same way.
  EXPECT_EQ(scan->notes, listing->notes);
  EXPECT_EQ(scan->notes.size(), note_count);
}

bool has(const std::vector<std::string>& warnings, std::string_view prefix) {
  return std::any_of(warnings.begin(), warnings.end(), [&](const std::string& w) { return w.starts_with(prefix); });
}

TEST(MidiOutside, LilyPondScore) {
  test_support::ScratchDir dir;
  write(dir / "tune.ly", kLilyPond);
  // The output name has no extension; LilyPond adds ".midi" itself.
  ASSERT_TRUE(run("lilypond -s -o " + quoted(dir / "tune") + " " + quoted(dir / "tune.ly") + " 2>&1"))
      << "lilypond (Debian package lilypond) failed";
  const auto midi = dir / "tune.midi";
  expect_same_notes_as_mido(midi, 10 + 8);

  // "tune" is only the fallback title, so "Outside Tune" below must have come from the file.
  auto imported = import::midi::import_midi(read(midi), "tune");
  ASSERT_TRUE(imported) << imported.error();
  const model::Chart& chart = imported->chart;
  EXPECT_EQ(chart.title, "Outside Tune");
  EXPECT_EQ(chart.meter, "3/4");
  EXPECT_EQ(chart.notation.key.fifths, 1);
  ASSERT_EQ(chart.notation.staves.size(), 2u);
  EXPECT_EQ(chart.notation.staves[0].clef, notation::Clef::Treble);
  EXPECT_EQ(chart.notation.staves[1].clef, notation::Clef::Bass);
  ASSERT_EQ(chart.bars.size(), 4u);
  EXPECT_EQ(chart.bars[2].notation.signatures.meter, (notation::TimeSignature{2, 4}));
  EXPECT_FALSE(has(imported->warnings, "Quantized"));
  EXPECT_TRUE(has(imported->warnings, "Tempo, instruments and performance controls are not stored."));
  EXPECT_TRUE(has(imported->warnings, "MIDI text, lyrics and markers are omitted"));
  // The bass chord stays one chord on the second staff.
  std::size_t chord = 0;
  // Bars count from 0, so this is the second bar, the one with the chord; staff 1 is the bass.
  for (const notation::MidiNote& n : chart.bars[1].notation.notes) {
    if (n.staff == 1) {
      EXPECT_EQ(n.duration, notation::NoteDuration::DottedHalf);
      ++chord;
    }
  }
  EXPECT_EQ(chord, 3u);
}

TEST(MidiOutside, Abc2midiTune) {
  test_support::ScratchDir dir;
  write(dir / "tune.abc", kAbc);
  ASSERT_TRUE(run("abc2midi " + quoted(dir / "tune.abc") + " -o " + quoted(dir / "reel.mid") + " 2>&1"))
      << "abc2midi (Debian package abcmidi) failed";
  const auto midi = dir / "reel.mid";
  expect_same_notes_as_mido(midi, 38);

  auto imported = import::midi::import_midi(read(midi), "reel");
  ASSERT_TRUE(imported) << imported.error();
  const model::Chart& chart = imported->chart;
  EXPECT_EQ(chart.title, "Outside Reel");
  EXPECT_EQ(chart.meter, "6/8");
  EXPECT_EQ(chart.notation.key.fifths, -1);
  EXPECT_EQ(chart.notation.staves.size(), 1u);
  // abc2midi starts every note one tick late, so each is quantised.
  EXPECT_TRUE(has(imported->warnings, "Quantized 38 notes to the nearest thirty-second note."));
  EXPECT_TRUE(has(imported->warnings, "Minor key signature retained."));
}

}  // namespace
