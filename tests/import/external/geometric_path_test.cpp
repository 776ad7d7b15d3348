/*
 * Checks what the geometric engine's path makes of a reader's JSON result, with a test tool as the
 * interpreter. A test stores the result text in a file, picks the tool's behaviour through
 * GEOMETRY_MODE and runs a document through recognize. A usable result becomes the chart, with the
 * raw JSON kept in its source, and a run that breaks off after writing one still yields the bars,
 * marked as partial. Without a usable result the chart is a one-bar placeholder that carries the
 * message. The last test checks the UTF-8 error texts directly.
 */
#include "import/external/geometric_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "import/external/pipeline_fixture.h"
#include "import/geometric/result.h"
#include "import/io_error.h"
#include "json/read.h"
#include "notation/base64.h"

namespace {

using import::RecognitionEngine;
using test_support::PipelineTest;

// Two measures in spite of the name: a G4 of four quarters, MIDI 67, fills the first 4/4 measure
// and the second has no events, so charts made from it have two bars.
constexpr std::string_view kOneBar = R"({"schema_version": 1, "partial": false, "pages": [{"staves": [{"index": 1,
  "context_effective": {"clef": "treble", "key_fifths": 0, "meter": "4/4"}, "context_unresolved": false,
  "measures": [{"index": 1, "x0": 10, "x1": 100}, {"index": 2, "x0": 100, "x1": 200}],
  "events": [{"type": "note", "measure": 1, "onset_quarters": 0, "duration_quarters": 4, "midi": 67, "pitch": "G4"}]}],
  "navigation": null}]})";

// 16 is the length of "partial": false with its quotes. The text must contain it in just this
// spelling, since find would otherwise give npos and replace would throw.
std::string with_partial(std::string text) {
  text.replace(text.find(R"("partial": false)"), 16, R"("partial": true)");
  return text;
}

class GeometricPathTest : public PipelineTest {
 protected:
  void SetUp() override {
    // Comes first because it creates the folders and the default environment. It does not clear
    // GEOMETRY_MODE, so a value from the calling shell is removed afterwards.
    PipelineTest::SetUp();
    env_.unset("GEOMETRY_MODE");
    use("VARNOK_GEOMETRY_PYTHON", "geometry-python");
  }
  void result_file(std::string_view text) { set("STANDIN_RESULT", file("result.json", text)); }
  import::ImportOutcome read(const char* name = "Etude.png") { return recognize(name, RecognitionEngine::Geometric); }

  // A failed reading: the placeholder, marked as geometric.
  void expect_placeholder(const import::ImportOutcome& outcome, std::string_view message) {
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(outcome->warnings,
              std::vector<std::string>{"Original retained. Transcription needs review: " + std::string(message)});
    ASSERT_EQ(outcome->chart.bars.size(), 1u);
    EXPECT_EQ(outcome->chart.bars[0].notation.review, std::vector<std::string>{std::string(message)});
    EXPECT_EQ(outcome->chart.title, "Etude");
    ASSERT_TRUE(outcome->chart.notation.source);
    EXPECT_EQ(outcome->chart.notation.source->recognition_engine, "geometric");
    EXPECT_EQ(outcome->chart.notation.source->data.view(),
              notation::base64::encode(std::string_view("original document")));
    // transcription_pending is left to the callers, because it differs: true when no result was
    // kept, false when a refused result is stored.
    EXPECT_FALSE(outcome->chart.notation.source->import_error);
    EXPECT_TRUE(work_folders_gone());
  }
};

struct Case {
  std::string text;
  std::string message;
};

// Compares whole entries, so the text must include the prefix and the complete message.
bool has_review(const model::Bar& bar, std::string_view text) {
  return std::find(bar.notation.review.begin(), bar.notation.review.end(), text) != bar.notation.review.end();
}

TEST_F(GeometricPathTest, AReadingBecomesTheChartAndKeepsItsResult) {
  result_file(kOneBar);
  auto outcome = read();
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(record(), "geometry-python read_score.py source.png --pages all --context auto --output result\n");
  EXPECT_EQ(outcome->warnings, std::vector<std::string>{std::string(import::geometric::kExperimentalWarning)});
  ASSERT_EQ(outcome->chart.bars.size(), 2u);
  ASSERT_EQ(outcome->chart.bars[0].notation.notes.size(), 1u);
  EXPECT_EQ(outcome->chart.bars[0].notation.notes[0].pitch, 67);
  const notation::ScoreSource& source = *outcome->chart.notation.source;
  EXPECT_EQ(source.recognition_engine, "geometric");
  ASSERT_TRUE(source.geometry_result);
  EXPECT_EQ(source.geometry_result->view(), kOneBar);
  EXPECT_FALSE(source.transcription_pending);
  EXPECT_FALSE(source.import_error);
  EXPECT_EQ(source.extension, "png");
  EXPECT_TRUE(work_folders_gone());

  result_file(with_partial(std::string(kOneBar)));
  auto partial = read("Etude.pdf");
  ASSERT_TRUE(partial) << partial.error();
  // The run itself succeeded, so the partial flag in the result supplies the import error.
  EXPECT_EQ(partial->chart.notation.source->import_error, import::external::kPartialRecognition);
  EXPECT_FALSE(has_review(partial->chart.bars[0], "Partial result: "));
}

TEST_F(GeometricPathTest, AFailedRunAfterTheResultMarksEveryBarPartial) {
  result_file(with_partial(std::string(kOneBar)));
  set("GEOMETRY_MODE", "result-fail");
  auto outcome = read();
  ASSERT_TRUE(outcome) << outcome.error();
  const std::string failure = "Engine could not convert score (exit status: 3).\npage 2 could not be read\n";
  for (const model::Bar& bar : outcome->chart.bars) EXPECT_TRUE(has_review(bar, "Partial result: " + failure));
  // The run's failure wins over the checkpoint's own "partial".
  EXPECT_EQ(outcome->chart.notation.source->import_error, failure);
  EXPECT_TRUE(outcome->chart.notation.source->geometry_result);
  EXPECT_TRUE(work_folders_gone());
}

TEST_F(GeometricPathTest, ACancelledRunKeepsTheResultItHadWritten) {
  result_file(with_partial(std::string(kOneBar)));
  set("GEOMETRY_MODE", "result-wait");
  set("STANDIN_MARKER", (dir_ / "ran").string());
  set("STANDIN_ACK", (dir_ / "ack").string());
  std::thread canceller([&] {
    // The deadline keeps a tool that never sets its marker from hanging the thread; after 20
    // seconds it cancels anyway.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(dir_ / "ran") && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    cancel_.store(true);
    // Written after the flag, so a tool waiting for this file cannot finish before the cancel is
    // in place.
    test_support::write_file(dir_ / "ack", "");
  });
  auto outcome = read();
  // Joined before the first ASSERT: an early return with the thread still joinable would end the
  // whole test program.
  canceller.join();
  // The cancel flag is not looked at again: the worker decides what to keep.
  ASSERT_TRUE(outcome) << outcome.error();
  for (const model::Bar& bar : outcome->chart.bars) EXPECT_TRUE(has_review(bar, "Partial result: Import canceled."));
  EXPECT_EQ(outcome->chart.notation.source->import_error, "Import canceled.");
  EXPECT_TRUE(work_folders_gone());
}

TEST_F(GeometricPathTest, WithoutAResultTheReadingIsAPlaceholder) {
  set("GEOMETRY_MODE", "fail");
  auto failed = read();
  expect_placeholder(failed, "Engine could not convert score (exit status: 2).\nno staff found\n");
  EXPECT_FALSE(failed->chart.notation.source->geometry_result);
  EXPECT_TRUE(failed->chart.notation.source->transcription_pending);

  set("GEOMETRY_MODE", "none");
  auto nothing = read();
  expect_placeholder(nothing, import::external::kNoGeometryResult);
  EXPECT_FALSE(nothing->chart.notation.source->geometry_result);
}

TEST_F(GeometricPathTest, ARefusedResultIsKeptBesideThePlaceholder) {
  std::string refused(kOneBar);
  // The first 1 in the text is the value of schema_version, so nothing else changes.
  refused.replace(refused.find("1"), 1, "2");  // schema_version 2
  result_file(refused);
  auto outcome = read();
  expect_placeholder(outcome, import::geometric::kUnsupportedVersion);
  ASSERT_TRUE(outcome->chart.notation.source->geometry_result);
  EXPECT_EQ(outcome->chart.notation.source->geometry_result->view(), refused);
  EXPECT_FALSE(outcome->chart.notation.source->transcription_pending);
}

TEST_F(GeometricPathTest, AResultThatIsNotUtf8OrJsonIsNotKept) {
  const std::string cut = R"({"schema_version": 1,)";
  // The first text is valid JSON apart from one byte: E9 opens a three-byte sequence, but a quote
  // follows it, so one byte is invalid. It sits at index 14, after the 11 bytes up to the opening
  // quote and the 3 of caf. The second text ends after a comma, and its expected message comes
  // from the same parser.
  const Case cases[] = {
      {"{\"title\": \"caf\xe9\"}", "invalid utf-8 sequence of 1 bytes from index 14"},
      {cut, import::json_error_text(json::parse(cut).error())},
  };
  for (const Case& c : cases) {
    result_file(c.text);
    auto outcome = read();
    expect_placeholder(outcome, c.message);
    EXPECT_FALSE(outcome->chart.notation.source->geometry_result) << c.text;
    EXPECT_TRUE(outcome->chart.notation.source->transcription_pending);
    std::filesystem::remove(dir_ / "result.json");
  }
}

TEST_F(GeometricPathTest, AMissingInterpreterIsNamed) {
  env_.unset("VARNOK_GEOMETRY_PYTHON");
  expect_placeholder(read(), import::external::kGeometryInterpreterMissing);
  set("VARNOK_GEOMETRY_PYTHON", dir_.path().string());  // a folder is no interpreter
  expect_placeholder(read(), import::external::kGeometryInterpreterMissing);
  EXPECT_EQ(record(), "");
}

TEST(GeometricUtf8, TheErrorNamesTheByteIndex) {
  struct Case {
    std::string text;
    std::optional<std::string> error;
  };
  // E2 82 begins a three-byte character. Followed by x it is invalid and both bytes are counted,
  // but at the end of the text it is merely incomplete and no length is given. ED may be followed
  // by 80 to 9F, so A0 already breaks it after one byte.
  const Case cases[] = {
      {"plain \xc3\xa9 \xf0\x9f\x8e\xb5", std::nullopt},
      {"ab\xff", "invalid utf-8 sequence of 1 bytes from index 2"},
      {"a\xe2\x82x", "invalid utf-8 sequence of 2 bytes from index 1"},
      {"a\xed\xa0\x80", "invalid utf-8 sequence of 1 bytes from index 1"},  // a surrogate
      {"ab\xe2\x82", "incomplete utf-8 byte sequence from index 2"},
      {"\xf0\x9f\x8e", "incomplete utf-8 byte sequence from index 0"},
  };
  for (const Case& c : cases) EXPECT_EQ(import::external::detail::utf8_error_text(c.text), c.error) << c.text;
}

}  // namespace
