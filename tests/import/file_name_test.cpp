/*
 * Checks the helpers that split a path into extension and stem, decide from the extension whether
 * a file needs recognition, and turn free text into a usable file name or display text. The cases
 * concentrate on dots, folders, letter case and bytes that are not UTF-8.
 */
#include "import/file_name.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(FileName, ExtensionAndStem) {
  struct Case {
    const char* path;
    const char* extension;
    // nullopt where the path ends in no file name, as in "x/..", or where the stem is not UTF-8.
    // The fallback title is then "Score".
    std::optional<std::string> stem;
  } cases[] = {
      {"a/b.MusicXML", "musicxml", "b"},
      {"Song.JSON", "json", "Song"},
      {"name.", "", "name"},
      {".json", "", ".json"},
      {"..mid", "mid", "."},
      {"a.b.MID", "mid", "a.b"},
      {"noext", "", "noext"},
      {"dir.xml/", "xml", "dir"},
      {"dir/file.mxl/.", "mxl", "file"},
      {"x/..", "", std::nullopt},
      {"/", "", std::nullopt},
      {"", "", std::nullopt},
      {"x.\xC3\x84Z", "\xC3\x84z", "x"},           // only A to Z fold
      {"caf\xE9.mid", "mid", std::nullopt},        // a Latin-1 stem
      {"song.m\xEF" "d", "", "song"},               // a Latin-1 extension
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(import::extension(c.path), c.extension);
    EXPECT_EQ(import::file_stem(c.path), c.stem);
    EXPECT_EQ(import::fallback_title(c.path), c.stem.value_or("Score"));
  }
}

TEST(FileName, NeedsRecognition) {
  for (const char* path : {"a.pdf", "a.PNG", "a.jpg", "a.jpeg", "a.tif", "a.TIFF", "a.bmp"}) {
    EXPECT_TRUE(import::needs_recognition(path)) << path;
  }
  // A leading dot starts the name and not an extension, so ".pdf" has none. Of several extensions
  // the last one counts.
  for (const char* path : {"a.mscz", "a.mscx", "a.xml", "a.json", ".pdf", "pdf", "a.pdf.zip"}) {
    EXPECT_FALSE(import::needs_recognition(path)) << path;
  }
}

TEST(FileName, SafeFileStem) {
  const std::string eighty(80, 'x');
  struct Case {
    std::string text;
    std::string expected;
  } cases[] = {
      {" ..My/Song: take 2.. ", "My-Song- take 2"},
      {"a\\b", "a-b"},
      {"tab\there\x7F\xC2\x85\xC2\x9F!", "tabhere!"},  // C0, DEL and C1 controls
      {eighty + "y", eighty},
      {std::string(10, '\x01') + eighty + "y", eighty},  // dropped characters do not count
      {std::string(79, 'x') + "/y", std::string(79, 'x') + "-"},
      {std::string(79, 'x') + "\xC3\xA9\xC3\xA9", std::string(79, 'x') + "\xC3\xA9"},
      {"..", "Score"},
      {" . ", "Score"},
      {"\x01\x02", "Score"},
      {"", "Score"},
      {"Autumn Leaves", "Autumn Leaves"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(import::safe_file_stem(c.text), c.expected) << c.text;
  }
}

TEST(FileName, DisplayPathReplacesInvalidBytes) {
  EXPECT_EQ(import::display_path("/tmp/caf\xE9.mid"), "/tmp/caf\xEF\xBF\xBD.mid");
  // A replacement character already in the path is valid UTF-8 and stays as it is.
  EXPECT_EQ(import::display_path("/tmp/\xEF\xBF\xBD.mid"), "/tmp/\xEF\xBF\xBD.mid");
}

}  // namespace
