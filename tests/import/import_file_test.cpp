/*
 * Runs import_file on files in a scratch folder and checks the stages in order: the cancel flag,
 * the extension, the read with its size cap, and then the reader for that format. Failures are
 * compared by their exact message where possible, since the message shows which stage stopped the
 * import. The last test covers the helper that removes repeated warnings.
 */
#include "import/import_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/chart_generator.h"
#include "support/scratch_dir.h"

namespace {

using import::RecognitionEngine;
using test_support::ScratchDir;
using test_support::write_file;

// The MB in the messages counts in this unit, so the 64 MB cap is 67,108,864 bytes.
constexpr std::uint64_t kMiB = 1'048'576;

import::ImportOutcome run(const std::filesystem::path& path, bool canceled = false) {
  import::CancelFlag cancel(canceled);
  // The engine can stay fixed: the image and PDF cases here stop at a missing file, before any
  // recognition.
  return import::import_file(path, RecognitionEngine::Printed, cancel);
}

// Gives success a text of its own, so that an import that should have failed shows up as a plain
// mismatch.
std::string message_of(const import::ImportOutcome& outcome) { return outcome ? "imported" : outcome.error(); }

// A file of `size` bytes that occupies no disk space.
void sparse_file(const std::filesystem::path& path, std::uint64_t size) {
  // Growing an empty file with ftruncate leaves a hole that reads as zeros. The helper must return
  // void because the ASSERT macros return from it, and a failure ends the helper but not the test
  // calling it.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
  ::close(fd);
}

TEST(ImportFile, DispatchByExtensionWithAMissingFile) {
  ScratchDir dir;
  const std::string sib(import::kSibeliusAdvice);
  const std::string unsupported(import::kUnsupportedFormat);
  // None of these files exists. An unsupported format still gets its own message, which shows that
  // the extension is judged before the file is opened.
  struct Case {
    const char* name;
    std::string expected;  // empty: the read of the missing file fails
  } cases[] = {
      {"a.musicxml", ""}, {"a.XML", ""}, {"a.mxl", ""}, {"a.mid", ""}, {"a.MIDI", ""}, {"a.json", ""},
      {"a.quillet", ""}, {"a.mscz", ""}, {"a.mscx", ""}, {"a.pdf", ""}, {"a.png", ""}, {"a.jpg", ""},
      {"a.jpeg", ""}, {"a.tif", ""}, {"a.tiff", ""}, {"a.bmp", ""},
      {"a.sib", sib}, {"a.SIB", sib}, {"a.txt", unsupported}, {"a.xml.zip", unsupported}, {"a", unsupported},
      {".json", unsupported}, {"a.", unsupported}, {"a.gif", unsupported},
  };
  for (const Case& c : cases) {
    const auto path = dir / c.name;
    const std::string expected =
        c.expected.empty() ? "Could not read " + path.string() + ": No such file or directory" : c.expected;
    EXPECT_EQ(message_of(run(path)), expected) << c.name;
    // The flag comes first, before the extension and the file.
    EXPECT_EQ(message_of(run(path, true)), "Import canceled.") << c.name;
  }
}

TEST(ImportFile, ChartFiles) {
  ScratchDir dir;
  model::Chart chart = test_support::plain_chart(3);
  chart.title = "Blue Bossa";
  write_file(dir / "Blue.JSON", *chart.to_json());
  auto imported = run(dir / "Blue.JSON");
  ASSERT_TRUE(imported) << imported.error();
  EXPECT_EQ(imported->chart, chart);
  EXPECT_TRUE(imported->warnings.empty());

  // FF FE opens little-endian UTF-16 text and can never occur in UTF-8.
  write_file(dir / "utf16.quillet", "\xFF\xFE{\0}\0");
  EXPECT_EQ(message_of(run(dir / "utf16.quillet")), "JSON is not UTF-8.");

  write_file(dir / "broken.json", "{\"version\": 2,\n  \"title\": }");
  const std::string broken = message_of(run(dir / "broken.json"));
  // Lines and columns count from 1. In the second line the two spaces, the quoted key, the colon
  // and a space fill columns 1 to 11, so the stray brace is at 12.
  EXPECT_TRUE(broken.ends_with(" at line 2 column 12")) << broken;

  // The chart reader's own refusals come back unchanged.
  write_file(dir / "array.json", "[]");
  const auto refused = model::Chart::from_json("[]");
  ASSERT_FALSE(refused);
  EXPECT_EQ(message_of(run(dir / "array.json")), refused.error());
}

TEST(ImportFile, SizeCapsByFormat) {
  ScratchDir dir;
  // One byte past the cap is enough for a refusal. JSON files have a higher cap than MIDI files.
  sparse_file(dir / "big.json", 96 * kMiB + 1);
  EXPECT_EQ(message_of(run(dir / "big.json")), "Expected a file up to 96 MB.");
  sparse_file(dir / "big.mid", 64 * kMiB + 1);
  EXPECT_EQ(message_of(run(dir / "big.mid")), "Expected a file up to 64 MB.");
  // A folder with a score's extension gets the size message, not a read error.
  std::filesystem::create_directory(dir / "folder.xml");
  EXPECT_EQ(message_of(run(dir / "folder.xml")), "Expected a file up to 64 MB.");

  // Exactly the cap reaches the reader.
  sparse_file(dir / "exact.mid", 64 * kMiB);
  // The zeros are no MIDI file, so an error is fine here as long as it is not about size or
  // reading.
  const std::string exact = message_of(run(dir / "exact.mid"));
  EXPECT_FALSE(exact.starts_with("Expected a file") || exact.starts_with("Could not read")) << exact;
}

TEST(ImportFile, MusicXmlFilesReachTheirReaders) {
  ScratchDir dir;
  const std::string score =
      "<score-partwise><part id=\"P1\"><measure><attributes><divisions>1</divisions></attributes>"
      "<note><rest/><duration>4</duration></note></measure></part></score-partwise>";
  write_file(dir / "Blue Monk.MusicXML", score);
  write_file(dir / "Blue Monk.xml", score);
  // Plain XML under the .mxl name is still opened as a Zip archive: the extension decides, not the
  // content.
  write_file(dir / "a.mxl", score);
  write_file(dir / "b.xml", "<score-timewise/>");
  for (const char* name : {"Blue Monk.MusicXML", "Blue Monk.xml"}) {
    const auto outcome = run(dir / name);
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(outcome->chart.title, "Blue Monk");  // the fallback title: the file's stem
    EXPECT_EQ(outcome->chart.bars.size(), 1u);
  }
  EXPECT_EQ(message_of(run(dir / "a.mxl")), "Invalid MXL: invalid Zip archive: Could not find EOCD");
  EXPECT_EQ(message_of(run(dir / "b.xml")), "Export the score as score-partwise MusicXML.");
}

TEST(ImportFile, RepeatedWarningsKeepTheirFirstPlace) {
  std::vector<std::string> warnings = {"b", "a", "b", "c", "a", "b"};
  import::detail::remove_repeated(warnings);
  // The repeats are not neighbours and the result is not sorted: b, a, b, c, a, b becomes b, a, c.
  EXPECT_EQ(warnings, (std::vector<std::string>{"b", "a", "c"}));
}

}  // namespace
