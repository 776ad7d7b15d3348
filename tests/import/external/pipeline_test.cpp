/*
 * Drives recognition end to end with small test tools in place of the real programs, then calls
 * two of its steps, finish_recognition and collect_outputs, directly. A document is copied into a
 * private work folder, handed to the tools that the environment names, and the score they write is
 * read back into a chart. MuseScore documents give a chart without a source or a plain error.
 * Images and PDFs turn a tool's failure into a one-bar placeholder that keeps the original, but a
 * cancel is an error. Tests that run recognition repeatedly share one environment and one call
 * record between the runs.
 */
#include "import/external/pipeline.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <zip.h>

#include <string>
#include <thread>

#include "import/external/pipeline_fixture.h"
#include "import/musicxml/document.h"
#include "notation/base64.h"
#include "notation/text.h"

namespace {

namespace fs = std::filesystem;
using import::RecognitionEngine;
using import::external::collect_outputs;
using import::external::finish_recognition;
using test_support::PipelineTest;
using test_support::ScratchDir;
using test_support::write_file;

// Appends whole pieces, so a two-byte letter repeated 1500 times is 1500 characters in 3000 bytes,
// which ThePlaceholderCutsItsTexts depends on.
std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// The one-bar placeholder of a failed recognition.
void expect_placeholder(const import::ImportOutcome& outcome, std::string_view title, std::string_view extension,
                        std::string_view message) {
  ASSERT_TRUE(outcome) << outcome.error();
  const model::Chart& chart = outcome->chart;
  // One warning with the message in full; the bar's review below carries the same message cut to
  // 1000 characters.
  EXPECT_EQ(outcome->warnings,
            std::vector<std::string>{"Original retained. Transcription needs review: " + std::string(message)});
  EXPECT_EQ(chart.title, title);
  EXPECT_TRUE(chart.notation.visible);
  ASSERT_EQ(chart.bars.size(), 1u);
  ASSERT_EQ(chart.bars[0].varovi.size(), 1u);
  EXPECT_EQ(chart.bars[0].varovi[0].quality, "none");
  EXPECT_EQ(chart.bars[0].varovi[0].beats, 4.0);
  EXPECT_EQ(chart.bars[0].notation.review,
            std::vector<std::string>{std::string(notation::first_chars(message, 1000))});
  ASSERT_TRUE(chart.notation.source);
  const notation::ScoreSource& source = *chart.notation.source;
  EXPECT_EQ(source.extension, extension);
  EXPECT_EQ(source.data.view(), notation::base64::encode(std::string_view("original document")));
  EXPECT_TRUE(source.transcription_pending);
  EXPECT_FALSE(source.import_state);
  EXPECT_FALSE(source.import_error);
  EXPECT_FALSE(source.recognition_engine);
  EXPECT_FALSE(source.handwritten);

  // The fields checked above are copied onto a default chart, and the two are compared whole. Any
  // other setting that the placeholder changes then shows up without being named here.
  model::Chart expected = model::Chart::make_default();
  expected.bars = chart.bars;
  expected.title = chart.title;
  expected.notation.visible = true;
  expected.notation.source = chart.notation.source;
  EXPECT_EQ(chart, expected) << "every other setting is the default chart's";
}

// --- MuseScore documents -----------------------------------------------------------

TEST_F(PipelineTest, MuseScoreFailuresAreTheResult) {
  // A MuseScore document that cannot be converted is an error, with no placeholder and no kept
  // original.
  struct Case {
    const char* name;
    bool installed;
    const char* mode;
    std::string expected;
  };
  const Case cases[] = {
      {"Tune.mscz", false, "convert", std::string(import::external::kMuseScoreMissing)},
      {"Tune.mscx", false, "convert", std::string(import::external::kMuseScoreMissing)},
      {"Tune.mscx", true, "fail", "Engine could not convert score (exit status: 3).\nmscore: cannot read this file\n"},
      // Nothing written: with no score file the output tree is searched.
      {"Tune.mscz", true, "nothing", std::string(import::external::kNoOutputFolder)},
  };
  for (const Case& c : cases) {
    if (c.installed) {
      use("VARNOK_MUSESCORE", "mscore");
    } else {
      env_.unset("VARNOK_MUSESCORE");
    }
    set("MSCORE_MODE", c.mode);
    // The engine must make no difference, because a MuseScore document is converted, not
    // recognised.
    for (RecognitionEngine engine : {RecognitionEngine::Printed, RecognitionEngine::Geometric}) {
      auto result = recognize(c.name, engine);
      ASSERT_FALSE(result) << c.name << " " << c.mode;
      EXPECT_EQ(result.error(), c.expected) << c.name << " " << c.mode;
    }
    EXPECT_TRUE(work_folders_gone());
  }
}

TEST_F(PipelineTest, MuseScoreConvertsInTheWorkFolder) {
  use("VARNOK_MUSESCORE", "mscore");
  (void)recognize("Tune.MSCZ", RecognitionEngine::Geometric);
  // The extension is lowered for the work copy, so Tune.MSCZ becomes source.mscz. With DISPLAY,
  // WAYLAND_DISPLAY and QT_QPA_PLATFORM all cleared by the fixture, the offscreen platform is
  // added.
  EXPECT_EQ(record(), "mscore -o score.musicxml source.mscz\nQT_QPA_PLATFORM=offscreen\n");

  // A display, or a platform chosen already, is left alone.
  fs::remove(dir_ / "record");
  set("DISPLAY", ":7");
  (void)recognize("Tune.mscx");
  env_.unset("DISPLAY");
  set("QT_QPA_PLATFORM", "xcb");
  (void)recognize("Tune.mscx");
  // Both runs append to one record. In the first a display is present and nothing is set for the
  // tool, in the second the value xcb passes through.
  EXPECT_EQ(record(),
            "mscore -o score.musicxml source.mscx\nQT_QPA_PLATFORM=unset\n"
            "mscore -o score.musicxml source.mscx\nQT_QPA_PLATFORM=xcb\n");
  EXPECT_TRUE(work_folders_gone());
}

TEST_F(PipelineTest, TheSourceFileCannotBeWritten) {
  // A file size limit below the document makes its write fail.
  ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  struct rlimit small = old;
  // The document has 17 bytes, so a limit of 4 stops it. With SIGXFSZ ignored the write returns an
  // error instead of the signal ending the program. The hard limit stays as it was, which lets the
  // soft one be raised again.
  small.rlim_cur = 4;
  ::setrlimit(RLIMIT_FSIZE, &small);
  use("VARNOK_MUSESCORE", "mscore");
  auto converted = recognize("Tune.mscz");
  // Both runs come before the first check, so the old limit is restored before a failed check can
  // end the test early.
  auto recognised = recognize("Page.png");
  ::setrlimit(RLIMIT_FSIZE, &old);

  ASSERT_FALSE(converted);
  EXPECT_EQ(converted.error(), "Could not prepare score: File too large");
  // No recogniser is installed here, yet the message is about the file: the source is written
  // before a missing program is reported.
  expect_placeholder(recognised, "Page", "png", "Could not prepare score: File too large");
  EXPECT_TRUE(work_folders_gone());
}

TEST_F(PipelineTest, NoWorkFolderWithoutATemporaryFolder) {
  set("TMPDIR", (dir_ / "missing").string());
  use("VARNOK_MUSESCORE", "mscore");
  auto result = recognize("Tune.mscz");
  ASSERT_FALSE(result);
  // The bare system text, without the "Could not prepare score" prefix that a failed write of the
  // source gets.
  EXPECT_EQ(result.error(), "No such file or directory");
  EXPECT_EQ(record(), "") << "nothing ran";
}

// --- Recognisable documents ------------------------------------------------------------

TEST_F(PipelineTest, EveryFailureBecomesAPlaceholder) {
  // calls is the exact record of commands, so a case proves where the run stopped as well as what
  // it reported. Tool variables not listed in tools are unset.
  struct Case {
    const char* label;
    RecognitionEngine engine;
    std::vector<std::pair<const char*, const char*>> tools;  // variable, stand-in
    std::vector<std::pair<const char*, const char*>> modes;  // variable, value
    std::string message;
    std::string calls;
  };
  const std::string prepare = "prepare-printed source.pdf prepared.tiff preparation.json\n";
  // Which file Audiveris reads depends on preparation: the prepared image when that program is
  // installed, the source itself when it is not.
  const std::string audiveris_tiff =
      "audiveris -batch -export -constant org.audiveris.omr.sheet.ProcessingSwitches.chordNames=true -output "
      "recognized -- prepared.tiff\n";
  const std::string audiveris_pdf =
      "audiveris -batch -export -constant org.audiveris.omr.sheet.ProcessingSwitches.chordNames=true -output "
      "recognized -- source.pdf\n";
  const std::pair<const char*, const char*> kPrepare{"VARNOK_PREPARE_PRINTED", "prepare-printed"};
  const std::pair<const char*, const char*> kAudiveris{"VARNOK_AUDIVERIS", "audiveris"};
  const std::pair<const char*, const char*> kHandwritten{"VARNOK_HANDWRITTEN", "recognize-handwritten"};
  // The order of the steps can be read off the calls: printed recognition prepares first, so a
  // missing Audiveris is reported after the preparation has run. Preparation must leave both the
  // image and a readable report, or Audiveris is not started.
  const std::vector<Case> cases = {
      {"handwriting missing", RecognitionEngine::Handwritten, {kPrepare, kAudiveris}, {},
       std::string(import::external::kHandwritingMissing), ""},
      {"handwriting fails", RecognitionEngine::Handwritten, {kHandwritten}, {{"HANDWRITTEN_MODE", "fail"}},
       "Engine could not convert score (exit status: 1).\nno staff found\n",
       "recognize-handwritten source.pdf score.musicxml\n"},
      {"handwriting writes nothing", RecognitionEngine::Handwritten, {kHandwritten}, {{"HANDWRITTEN_MODE", "nothing"}},
       std::string(import::external::kNoOutputFolder), "recognize-handwritten source.pdf score.musicxml\n"},
      {"nothing installed", RecognitionEngine::Printed, {kHandwritten}, {},
       std::string(import::external::kAudiverisMissing), ""},
      {"Audiveris missing after preparation", RecognitionEngine::Printed, {kPrepare}, {},
       std::string(import::external::kAudiverisMissing), prepare},
      {"preparation fails", RecognitionEngine::Printed, {kPrepare, kAudiveris}, {{"PREPARE_MODE", "fail"}},
       "Engine could not convert score (exit status: 4).\ncannot open document\n", prepare},
      {"preparation leaves no image", RecognitionEngine::Printed, {kPrepare, kAudiveris},
       {{"PREPARE_MODE", "no-image"}}, std::string(import::external::kPreparationIncomplete), prepare},
      {"preparation leaves no report", RecognitionEngine::Printed, {kPrepare, kAudiveris},
       {{"PREPARE_MODE", "no-report"}}, std::string(import::external::kPreparationIncomplete), prepare},
      {"preparation report not JSON", RecognitionEngine::Printed, {kPrepare, kAudiveris},
       {{"PREPARE_MODE", "bad-json"}}, "Invalid preparation report: EOF while parsing a list at line 1 column 14",
       prepare},
      {"Audiveris fails", RecognitionEngine::Printed, {kPrepare, kAudiveris}, {{"AUDIVERIS_MODE", "fail"}},
       "Engine could not convert score (exit status: 2).\nsheet is not readable\n", prepare + audiveris_tiff},
      {"no output folder", RecognitionEngine::Printed, {kAudiveris}, {{"AUDIVERIS_MODE", "nofolder"}},
       std::string(import::external::kNoOutputFolder), audiveris_pdf},
      {"no MusicXML in the output", RecognitionEngine::Printed, {kAudiveris}, {{"AUDIVERIS_MODE", "empty"}},
       std::string(import::external::kNoScoreProduced), audiveris_pdf},
      {"two outputs", RecognitionEngine::Printed, {kAudiveris}, {{"AUDIVERIS_MODE", "two"}},
       std::string(import::external::kMultipleScores), audiveris_pdf},
      {"output nine folders deep", RecognitionEngine::Printed, {kAudiveris}, {{"AUDIVERIS_MODE", "deep"}},
       std::string(import::external::kOutputTooDeep), audiveris_pdf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The environment outlives a case, so tools and modes of the case before are cleared first.
    for (const char* v : {"VARNOK_PREPARE_PRINTED", "VARNOK_AUDIVERIS", "VARNOK_HANDWRITTEN", "PREPARE_MODE",
                          "AUDIVERIS_MODE", "HANDWRITTEN_MODE"}) {
      env_.unset(v);
    }
    for (const auto& [variable, tool] : c.tools) use(variable, tool);
    for (const auto& [variable, value] : c.modes) set(variable, value);
    // Calls are appended to the record; without this a case would see those of the one before.
    fs::remove(dir_ / "record");
    expect_placeholder(recognize("Real Book.PDF", c.engine), "Real Book", "pdf", c.message);
    EXPECT_EQ(record(), c.calls);
    EXPECT_TRUE(work_folders_gone());
  }
}

// A cancelled recognition is an error and leaves no chart, unlike the tool failures above, which
// become placeholders.
TEST_F(PipelineTest, CancelAfterTheRunGivesNoPlaceholder) {
  use("VARNOK_AUDIVERIS", "audiveris");
  set("AUDIVERIS_MODE", "handshake");
  set("STANDIN_MARKER", (dir_ / "ran").string());
  set("STANDIN_ACK", (dir_ / "ack").string());
  std::thread canceller([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(dir_ / "ran") && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The flag is set before the acknowledgement appears, which fixes the order for a tool that
    // waits on it.
    cancel_.store(true);
    write_file(dir_ / "ack", "");
  });
  auto result = recognize("Page.png");
  // The thread uses dir_ and cancel_ and must be joined before an ASSERT can leave the test.
  canceller.join();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Import canceled.");
  EXPECT_TRUE(work_folders_gone());
}

TEST_F(PipelineTest, TheWorkFolderIsPrivate) {
  // A tool that looks at its own folder while it exists.
  const std::string lister = file("lister", "#!/bin/sh\nPATH=/usr/bin:/bin stat -c '%a %n' \"$(pwd)\" > \"$STANDIN_OUT\"\nexit 1\n");
  ::chmod(lister.c_str(), 0755);
  set("VARNOK_HANDWRITTEN", lister);
  set("STANDIN_OUT", (dir_ / "seen").string());
  (void)recognize("Lead.jpeg", RecognitionEngine::Handwritten);
  EXPECT_TRUE(work_folders_gone());
  const std::string seen = test_support::read_file(dir_ / "seen");
  // 700 is the folder's mode, for its owner alone. The temporary path is made canonical because a
  // link in it could otherwise spoil the comparison with the folder the tool reports.
  const std::string prefix = "700 " + fs::canonical(dir_ / "tmp").string() + "/varnok-recognition-";
  ASSERT_EQ(seen.substr(0, prefix.size()), prefix) << seen;
  EXPECT_EQ(seen.size(), prefix.size() + 7) << "six characters and a line break";
}

// --- Readings -------------------------------------------------------------------------

constexpr std::string_view kNoChords =
    "MusicXML has no chord symbols. N.C. marks empty measures. No harmony was inferred.";

import::ImportResult direct_import(const std::string& fixture, bool lenient) {
  // The same score read without the pipeline, as the reference for what recognition should add or
  // leave alone. lenient has to match the path compared with: false for MuseScore documents, true
  // for the output of recognisers.
  auto read = import::musicxml::import_musicxml(test_support::read_file(test_support::kFixtures / fixture), "Tune",
                                                lenient);
  EXPECT_TRUE(read) << read.error();
  return *read;
}

// A compressed MusicXML file holding `fixture` as its main score.
void write_mxl(const fs::path& path, const std::string& fixture) {
  static const std::string container =
      "<?xml version=\"1.0\"?><container><rootfiles><rootfile full-path=\"score.xml\" "
      "media-type=\"application/vnd.recordare.musicxml+xml\"/></rootfiles></container>";
  // libzip reads a buffer when the archive is closed, not when it is added, so the text has to
  // stay alive and unchanged until zip_close.
  static std::string score;
  score = test_support::read_file(test_support::kFixtures / fixture);
  int error = 0;
  // ZIP_TRUNCATE starts over when the file exists, so no old entries remain.
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr);
  for (const auto& [name, data] : {std::pair<const char*, const std::string*>{"META-INF/container.xml", &container},
                                   {"score.xml", &score}}) {
    // The last argument 0 leaves the memory with the strings; libzip must not free it.
    zip_source_t* source = zip_source_buffer(archive, data->data(), data->size(), 0);
    ASSERT_GE(zip_file_add(archive, name, source, ZIP_FL_ENC_UTF_8), 0);
  }
  // The file is written here, so this is where a write error would show.
  ASSERT_EQ(zip_close(archive), 0);
}

TEST_F(PipelineTest, AConvertedMuseScoreDocumentIsItsMusicXml) {
  use("VARNOK_MUSESCORE", "mscore");
  auto converted = recognize("Tune.mscz");
  ASSERT_TRUE(converted) << converted.error();
  EXPECT_EQ(*converted, direct_import("lead.musicxml", false)) << "read strictly, no source kept";

  // A score titled after a work file takes the document's stem.
  set_score("notes-only.musicxml");
  auto titled = recognize("Autumn Leaves.mscx", RecognitionEngine::Geometric);
  ASSERT_TRUE(titled) << titled.error();
  EXPECT_EQ(titled->chart.title, "Autumn Leaves");
  EXPECT_FALSE(titled->chart.notation.source);
  EXPECT_EQ(titled->warnings, std::vector<std::string>{std::string(kNoChords)});
  EXPECT_TRUE(work_folders_gone());
}

TEST_F(PipelineTest, PrintedRecognitionWithoutPreparation) {
  // Audiveris reads the source itself; the warnings: the engine's note,
  // the reader's, then the missing preparation.
  use("VARNOK_AUDIVERIS", "audiveris");
  set_score("notes-only.musicxml");
  auto result = recognize("Lead Sheet.png");
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(record(),
            "audiveris -batch -export -constant org.audiveris.omr.sheet.ProcessingSwitches.chordNames=true -output "
            "recognized -- source.png\n");
  EXPECT_EQ(result->warnings,
            (std::vector<std::string>{std::string(import::external::kOpticalNote), std::string(kNoChords),
                                      std::string(import::external::kPreparationMissing)}));
  EXPECT_EQ(result->chart.title, "Lead Sheet");
  import::ImportResult direct = direct_import("notes-only.musicxml", true);
  // The bars are those of a lenient direct reading: no review marks are added when the chart has
  // notes but no chords.
  EXPECT_EQ(result->chart.bars, direct.chart.bars);
  ASSERT_TRUE(result->chart.notation.source);
  EXPECT_EQ(result->chart.notation.source->extension, "png");
  EXPECT_FALSE(result->chart.notation.source->transcription_pending);
  EXPECT_TRUE(work_folders_gone());
}

TEST_F(PipelineTest, PrintedRecognitionWithPreparationAndAnnotations) {
  use_all_printed();
  set_score("notes-only.musicxml");
  set("STANDIN_REPORT", file("report.json", R"({"warnings":["Prepared 1 page.",7,"Colored text removed."]})"));
  set("STANDIN_MAPPING", file("mapping.json", R"({"varovi":[{"bar":0,"text":"Eb maj7"},{"bar":1,"text":"Ab7"}],
      "measureCount":2,"warnings":["Annotations found on page 1."]})"));
  // The 7 in the report's warnings is no string and is left out of the expected list, while the
  // two texts around it pass through in order.
  auto result = recognize("Page.pdf");
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(record(),
            "prepare-printed source.pdf prepared.tiff preparation.json\n"
            "audiveris -batch -export -constant org.audiveris.omr.sheet.ProcessingSwitches.chordNames=true -output "
            "recognized -- prepared.tiff\n"
            "prepare-printed recover preparation.json recognized annotation-varovi.json\n");
  EXPECT_EQ(model::Chart::to_text(result->chart.bars), "| E\u266d\u03947 | A\u266d7 |");
  // The reader's missing-chords warning is gone with the annotations.
  EXPECT_EQ(result->warnings,
            (std::vector<std::string>{
                std::string(import::external::kOpticalNote), "Annotations found on page 1.",
                "Recovered 2 chord symbols from PDF annotations by measure position. Check placement. Gaps retain "
                "the preceding chord and multiple symbols are spaced evenly.",
                "Prepared 1 page.", "Colored text removed."}));
  EXPECT_EQ(result->chart.title, "Page") << "the score was titled \"score\"";
}

TEST_F(PipelineTest, AFailedAnnotationStepKeepsTheReading) {
  use_all_printed();
  set("RECOVER_MODE", "fail");
  auto result = recognize("Page.tiff");
  ASSERT_TRUE(result) << result.error();
  // The chords are those of the score's own harmony; a failed recovery costs a warning and a
  // review mark on each bar, not the reading.
  EXPECT_EQ(model::Chart::to_text(result->chart.bars), "| C\u03947 A\u22127 | D\u22127@1 G7@3 |");
  EXPECT_EQ(result->warnings,
            (std::vector<std::string>{std::string(import::external::kOpticalNote),
                                      "Check chords against the original: Engine could not convert score (exit "
                                      "status: 5).\nno annotations layer\n"}));
  for (const model::Bar& bar : result->chart.bars) {
    EXPECT_EQ(bar.notation.review, std::vector<std::string>{std::string(import::external::kReviewChords)});
  }
}

TEST_F(PipelineTest, OutputsOfAudiveris) {
  use("VARNOK_AUDIVERIS", "audiveris");
  struct Case {
    const char* mode;
    bool mxl;
  };
  // A link beside the real file is skipped; eight folders deep is found; a
  // compressed output is unpacked.
  for (const Case& c : {Case{"link", false}, Case{"deep8", false}, Case{"one-mxl", true}}) {
    SCOPED_TRACE(c.mode);
    set("AUDIVERIS_MODE", c.mode);
    if (c.mxl) {
      // The archive holds the same lead.musicxml the fixture sets by default, so the three cases
      // share one expectation. This case has to come last, because STANDIN_SCORE keeps pointing at
      // the archive.
      write_mxl(dir_ / "score.mxl", "lead.musicxml");
      set("STANDIN_SCORE", (dir_ / "score.mxl").string());
    }
    auto result = recognize("Page.jpg");
    ASSERT_TRUE(result) << result.error();
    // The score's own title wins over the stem Page, which replaces a title taken from a work
    // file.
    EXPECT_EQ(result->chart.title, "Blue Line");
    EXPECT_EQ(result->chart.bars, direct_import("lead.musicxml", true).chart.bars);
  }
}

TEST_F(PipelineTest, ReadingsWithoutNotes) {
  use("VARNOK_HANDWRITTEN", "recognize-handwritten");
  {
    // Only N.C.: every bar is flagged and the transcription is pending.
    set_score("empty.musicxml");
    auto result = recognize("Sketch.bmp", RecognitionEngine::Handwritten);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->chart.title, "Sketch");
    EXPECT_EQ(result->warnings,
              (std::vector<std::string>{std::string(import::external::kHandwritingNote), std::string(kNoChords),
                                        std::string(import::external::kNoNotes)}));
    ASSERT_EQ(result->chart.bars.size(), 3u);
    for (const model::Bar& bar : result->chart.bars) {
      EXPECT_EQ(bar.notation.review, std::vector<std::string>{std::string(import::external::kEmptyMeasure)});
    }
    EXPECT_TRUE(result->chart.notation.source->transcription_pending);
  }
  {
    // Chords without notes or rests: the warning only.
    set_score("chords-only.musicxml");
    auto result = recognize("Changes.png", RecognitionEngine::Handwritten);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->chart.title, "Changes");
    EXPECT_EQ(result->warnings, (std::vector<std::string>{std::string(import::external::kHandwritingNote),
                                                          std::string(import::external::kNoNotes)}));
    for (const model::Bar& bar : result->chart.bars) EXPECT_TRUE(bar.notation.review.empty());
    // Chords alone count as a transcription, although the warning about lacking notes is still
    // given.
    EXPECT_FALSE(result->chart.notation.source->transcription_pending);
  }
  EXPECT_EQ(record(), "recognize-handwritten source.bmp score.musicxml\nrecognize-handwritten source.png score.musicxml\n");
}

// --- finish_recognition ------------------------------------------------------------------

TEST(FinishRecognition, ThePlaceholderCutsItsTexts) {
  const std::string message = repeat("\u00e9", 1500);
  const std::string stem = repeat("t", 250);
  // Includes a zero byte and 255, since the source is binary: 0, 1, 2 encode to AAEC and the lone
  // 255 to /w==.
  const std::uint8_t data[] = {0, 1, 2, 255};
  auto result = finish_recognition(fs::path("/x") / (stem + ".tif"), data, std::unexpected(message));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->chart.title, repeat("t", 200));
  // Cut at 1000 characters, not bytes: the two-byte letters are kept whole and 2000 bytes remain.
  // The title is cut at 200, the warning not at all.
  EXPECT_EQ(result->chart.bars[0].notation.review[0], repeat("\u00e9", 1000));
  EXPECT_EQ(result->warnings[0], "Original retained. Transcription needs review: " + message);
  EXPECT_EQ(result->chart.notation.source->data.view(), "AAEC/w==");
  EXPECT_EQ(result->chart.notation.source->extension, "tif");

  // A stem that is not valid UTF-8 cannot be a title, so Score takes its place.
  auto unnamed = finish_recognition(fs::path("/x/\xff.png"), data, std::unexpected(std::string("m")));
  ASSERT_TRUE(unnamed);
  EXPECT_EQ(unnamed->chart.title, "Score");
}

TEST(FinishRecognition, ARecognisedChartGetsAFreshSource) {
  // The chart arrives with a source already filled in: a review state, an error text and another
  // extension.
  auto chart_with = [](std::string_view text) {
    model::Chart chart = model::Chart::make_default();
    chart.bars = *model::Chart::parse_text(text, 4.0);
    notation::ScoreSource old;
    old.import_state = notation::ImportState::Review;
    old.import_error = "old";
    old.extension = "pdf";
    chart.notation.source = old;
    return chart;
  };
  struct Case {
    const char* label;
    model::Chart chart;
    bool pending;
  };
  model::Chart with_note = chart_with("N.C.");
  with_note.bars[0].notation.notes.push_back(notation::MidiNote{});
  model::Chart with_rest = chart_with("N.C. | N.C.");
  with_rest.bars[1].notation.rests.push_back(notation::Rest{});
  // Without bars there is no chord, note or rest to be found, so the chart counts as pending just
  // like one of N.C. alone.
  model::Chart no_bars = chart_with("N.C.");
  no_bars.bars = {};
  const Case cases[] = {
      {"only N.C.", chart_with("N.C. | N.C."), true},
      {"a chord", chart_with("N.C. | C7"), false},
      {"a note", with_note, false},
      {"a rest", with_rest, false},
      {"no bars", no_bars, true},
  };
  const std::uint8_t data[] = {'%', 'P'};
  for (const Case& c : cases) {
    auto result = finish_recognition("/in/Tune.bmp", data, import::ImportResult{c.chart, {"kept"}});
    ASSERT_TRUE(result) << c.label;
    EXPECT_EQ(result->warnings, std::vector<std::string>{"kept"}) << c.label;
    EXPECT_EQ(result->chart.bars, c.chart.bars) << c.label;
    // A default source with three fields set, so comparing it whole also shows that the old state
    // and error are gone.
    notation::ScoreSource expected;
    expected.extension = "bmp";
    expected.data = notation::base64::encode(std::string_view("%P"));
    expected.transcription_pending = c.pending;
    EXPECT_EQ(result->chart.notation.source, expected) << c.label;
  }
}

// --- collect_outputs -----------------------------------------------------------------------

TEST(CollectOutputs, WhatTheWalkFinds) {
  ScratchDir dir;
  // Two files should be found: a.MXL, whatever the case of its extension, and b.musicxml two
  // folders down. A plain .xml, an .omr, a folder named like a score and links to files or folders
  // are passed over; following linked-folder would list b.musicxml twice.
  fs::create_directories(dir / "out" / "sheet1" / "deeper");
  write_file(dir / "out" / "a.MXL", "");
  write_file(dir / "out" / "sheet1" / "deeper" / "b.musicxml", "");
  write_file(dir / "out" / "c.xml", "");
  write_file(dir / "out" / "d.omr", "");
  fs::create_directory(dir / "out" / "folder.mxl");
  fs::create_symlink(dir / "out" / "a.MXL", dir / "out" / "link.mxl");
  fs::create_directory_symlink(dir / "out" / "sheet1", dir / "out" / "linked-folder");
  std::vector<fs::path> found;
  ASSERT_TRUE(collect_outputs(dir / "out", found, 0));
  // A directory walk has no fixed order, so the paths are sorted before the comparison.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<fs::path>{dir / "out" / "a.MXL", dir / "out" / "sheet1" / "deeper" / "b.musicxml"}));
}

TEST(CollectOutputs, Limits) {
  ScratchDir dir;
  EXPECT_EQ(collect_outputs(dir / "missing", *std::make_unique<std::vector<fs::path>>(), 0).error(),
            import::external::kNoOutputFolder);

  fs::path deep = dir / "deep";
  // Builds deep/1/2/3/4/5/6/7/8, so the score lies in the eighth folder below the start.
  for (int i = 1; i <= 8; ++i) deep /= std::to_string(i);
  fs::create_directories(deep);
  write_file(deep / "x.musicxml", "");
  std::vector<fs::path> found;
  EXPECT_TRUE(collect_outputs(dir / "deep", found, 0)) << "depth 8";
  EXPECT_EQ(found.size(), 1u);
  // An empty ninth folder is already refused, so the limit is on folders entered, not on scores
  // found in them.
  fs::create_directory(deep / "9");
  found.clear();
  EXPECT_EQ(collect_outputs(dir / "deep", found, 0).error(), import::external::kOutputTooDeep);

  // 128 paths are already in the vector when the walk starts, and the folder walked is empty, so
  // this many collected paths must still be accepted.
  std::vector<fs::path> many(128, "x.mxl");
  EXPECT_TRUE(collect_outputs(dir / "deep" / "1" / "2" / "3" / "4" / "5" / "6" / "7" / "8" / "9", many, 0));
  many.push_back("y.mxl");
  EXPECT_EQ(collect_outputs(dir / "deep", many, 0).error(), import::external::kOutputTooDeep);

  fs::create_directory(dir / "wide");
  // Text files count although they are no scores: 4096 entries pass and one more is too many.
  for (int i = 0; i < 4096; ++i) write_file(dir / "wide" / (std::to_string(i) + ".txt"), "");
  found.clear();
  EXPECT_TRUE(collect_outputs(dir / "wide", found, 0)) << "4,096 entries";
  write_file(dir / "wide" / "one-more.txt", "");
  EXPECT_EQ(collect_outputs(dir / "wide", found, 0).error(), import::external::kTooManyFiles);
}

}  // namespace
