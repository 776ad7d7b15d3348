// A score engraved by LilyPond (Debian's lilypond) read by the real reader
// scripts under Debian's interpreter, through the whole recognition path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "import/external/env_guard.h"
#include "import/external/geometric_path.h"
#include "import/external/pipeline.h"
#include "import/geometric/result.h"
#include "json/read.h"
#include "paint/fonts.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// The notes are LilyPond's own; clef, key and time signature are drawn from
// the Petaluma music font, the one the reader carries its templates from.
constexpr std::string_view kScore = R"(\version "2.24.0"
#(ly:font-config-add-font "Petaluma.otf")
\header { tagline = ##f }
\paper { indent = 0 }
#(define* (smufl code raise #:optional (size 20))
   (markup #:raise raise #:override '(font-name . "Petaluma") #:abs-fontsize size #:char code))
\layout {
  \context { \Staff
    \override Clef.stencil = #(lambda (grob) (grob-interpret-markup grob (smufl #xE050 -1)))
    \override KeySignature.stencil = #(lambda (grob) (grob-interpret-markup grob
        (markup #:concat ((smufl #xE262 2) (smufl #xE262 0.5)))))
    \override TimeSignature.stencil = #(lambda (grob) (grob-interpret-markup grob
        (markup #:overlay ((smufl #xE083 1 13.3) (smufl #xE084 -1.1 13.3)))))
  }
}
\score {
  \new Staff { \clef treble \key d \major \time 3/4 d'4 e'4 fis'4 | g'2 a'4 | b'4 cis''4 d''4 | e''2. \bar "|." }
}
)";

// Braces still choose the iterator-range constructor here, because a stream iterator does not
// convert to a byte. A file that cannot be opened yields an empty vector, not an error.
std::vector<std::uint8_t> read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The pitches of the reading's events, notes only, in page order.
std::vector<std::string> pitches_of(std::string_view geometry) {
  std::vector<std::string> out;
  auto value = json::parse(geometry);
  EXPECT_TRUE(value.has_value());
  // The function returns a value, so it cannot use ASSERT; a text that does not parse is recorded
  // as a failure above and gives an empty list.
  if (!value) return out;
  for (const json::Value& page : value->find("pages")->as_array()) {
    for (const json::Value& staff : page.find("staves")->as_array()) {
      for (const json::Value& event : staff.find("events")->as_array()) {
        // The pitch is looked up after the type has matched, so events of another type need not
        // carry one.
        if (event.find("type")->as_string() == "note") out.push_back(event.find("pitch")->as_string());
      }
    }
  }
  return out;
}

TEST(GeometricEngraved, LilyPondScoreReadsThroughTheGeometricEngine) {
  test_support::ScratchDir dir;
  test_support::EnvGuard env;
  env.set("VARNOK_GEOMETRY_PYTHON", "/usr/bin/python3");
  fs::create_directory(dir / "tmp");
  // A temporary folder of the test's own lets the last check demand that it is empty.
  env.set("TMPDIR", (dir / "tmp").string());
  { std::ofstream(dir / "tune.ly") << kScore; }
  {
    // The score names Petaluma.otf without a path and the command below runs in this folder, so
    // the font has to lie beside tune.ly.
    const auto font = paint::font_data(paint::FontFace::PetalumaMusic);
    std::ofstream(dir / "Petaluma.otf", std::ios::binary).write(reinterpret_cast<const char*>(font.data()),
                                                                 static_cast<std::streamsize>(font.size()));
  }
  // The first run writes tune.png at 300 dots per inch, the second, without --png, the PDF.
  // Joining with && makes a failure of cd or of either run show in the exit status checked next.
  const std::string command = "cd '" + dir.path().string() +
                              "' && lilypond -s --png -dresolution=300 tune.ly && lilypond -s tune.ly";
  ASSERT_EQ(std::system(command.c_str()), 0) << "lilypond (Debian package lilypond) failed";

  // D major, 3/4: the pitches as MIDI numbers, bar by bar.
  const std::vector<std::vector<int>> source = {{62, 64, 66}, {67, 69}, {71, 73, 74}, {76}};
  const std::vector<std::string> names = {"D4", "E4", "F#4", "G4", "A4", "B4", "C#5", "D5", "E5"};
  // The PNG and the PDF must meet the same expectations, so a difference between the two input
  // kinds shows up with the file name in the trace.
  for (const char* name : {"tune.png", "tune.pdf"}) {
    SCOPED_TRACE(name);
    import::CancelFlag cancel{false};
    auto outcome =
        import::external::recognize(dir / name, read_bytes(dir / name), import::RecognitionEngine::Geometric, cancel);
    ASSERT_TRUE(outcome) << outcome.error();
    const model::Chart& chart = outcome->chart;
    ASSERT_TRUE(chart.notation.source);
    // Without a geometry result the outcome is a placeholder, whose first warning tells why, so
    // that is what a failure prints.
    ASSERT_TRUE(chart.notation.source->geometry_result) << outcome->warnings.front();
    EXPECT_EQ(chart.notation.source->recognition_engine, "geometric");
    EXPECT_FALSE(chart.notation.source->import_error);
    EXPECT_FALSE(chart.notation.source->transcription_pending);
    // The raw reading is checked by note name and, further down, the converted chart by MIDI
    // number, which tells an error of the reader from one of the conversion.
    EXPECT_EQ(pitches_of(chart.notation.source->geometry_result->view()), names);
    EXPECT_EQ(chart.title, "tune");
    EXPECT_EQ(outcome->warnings, std::vector<std::string>{std::string(import::geometric::kExperimentalWarning)});
    ASSERT_EQ(chart.bars.size(), source.size());
    for (std::size_t i = 0; i < source.size(); ++i) {
      const model::Bar& bar = chart.bars[i];
      EXPECT_EQ(bar.notation.signatures.meter, (notation::TimeSignature{3, 4}));
      ASSERT_TRUE(bar.notation.signatures.key);
      EXPECT_EQ(bar.notation.signatures.key->fifths, 2);
      std::vector<int> pitches;
      for (const notation::MidiNote& note : bar.notation.notes) pitches.push_back(note.pitch);
      EXPECT_EQ(pitches, source[i]) << "bar " << i + 1;
    }
    EXPECT_EQ(chart.bars[3].barline, model::Barline::Double);
    ASSERT_EQ(chart.bars[3].notation.notes.size(), 1u);
    // e''2. is a half note of two beats plus one for the dot, which fills the 3/4 bar by itself.
    EXPECT_EQ(chart.bars[3].notation.notes[0].duration, notation::NoteDuration::DottedHalf);
  }
  EXPECT_TRUE(fs::is_empty(dir / "tmp")) << "the work folders are removed";
}

}  // namespace
