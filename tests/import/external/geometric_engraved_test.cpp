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
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kScore = R"(\version "2.24.0"
\header { tagline = ##f }
\paper { indent = 0 }
\score {
  \new Staff { \clef treble \time 4/4 c'4 d'4 e'4 f'4 | g'2 a'2 | b'4 c''4 d''4 e''4 | f''1 \bar "|." }
  \layout { }
}
)";

std::vector<std::uint8_t> read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The pitches of the reading's events, notes only, in page order.
std::vector<std::string> pitches_of(std::string_view geometry) {
  std::vector<std::string> out;
  auto value = json::parse(geometry);
  EXPECT_TRUE(value.has_value());
  if (!value) return out;
  for (const json::Value& page : value->find("pages")->as_array()) {
    for (const json::Value& staff : page.find("staves")->as_array()) {
      for (const json::Value& event : staff.find("events")->as_array()) {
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
  env.set("TMPDIR", (dir / "tmp").string());
  { std::ofstream(dir / "tune.ly") << kScore; }
  const std::string command = "cd '" + dir.path().string() +
                              "' && lilypond -s --png -dresolution=300 tune.ly && lilypond -s tune.ly";
  ASSERT_EQ(std::system(command.c_str()), 0) << "lilypond (Debian package lilypond) failed";

  const std::vector<std::string> source = {"C4", "D4", "E4", "F4", "G4", "A4", "B4", "C5", "D5", "E5", "F5"};
  for (const char* name : {"tune.png", "tune.pdf"}) {
    SCOPED_TRACE(name);
    import::CancelFlag cancel{false};
    auto outcome =
        import::external::recognize(dir / name, read_bytes(dir / name), import::RecognitionEngine::Geometric, cancel);
    ASSERT_TRUE(outcome) << outcome.error();
    const model::Chart& chart = outcome->chart;
    ASSERT_TRUE(chart.notation.source);
    ASSERT_TRUE(chart.notation.source->geometry_result) << outcome->warnings.front();
    EXPECT_EQ(chart.notation.source->recognition_engine, "geometric");
    EXPECT_FALSE(chart.notation.source->import_error);
    EXPECT_EQ(pitches_of(chart.notation.source->geometry_result->view()), source);
    EXPECT_EQ(chart.title, "tune");
    // Four bars, from the bar lines and the final double bar.
    ASSERT_EQ(chart.bars.size(), 4u);
    EXPECT_EQ(chart.bars[3].barline, model::Barline::Double);
    // Clef, key and meter are read from the header by the music font's own
    // shapes; LilyPond's differ, so the context stays a hypothesis and the
    // notes wait in the result rather than being guessed into the bars.
    for (const model::Bar& bar : chart.bars) {
      EXPECT_TRUE(bar.notation.notes.empty());
      EXPECT_NE(std::find(bar.notation.review.begin(), bar.notation.review.end(),
                          import::geometric::kUnresolvedContext),
                bar.notation.review.end());
    }
    EXPECT_EQ(outcome->warnings, std::vector<std::string>{std::string(import::geometric::kExperimentalWarning)});
  }
  EXPECT_TRUE(fs::is_empty(dir / "tmp")) << "the work folders are removed";
}

}  // namespace
