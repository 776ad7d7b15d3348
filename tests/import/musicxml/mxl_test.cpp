/*
 * Checks the import of compressed MusicXML by building Zip archives in memory and comparing the
 * outcome as one string, either the imported title or the error. make_zip packs the entries, and
 * patch then changes a header field where a test needs headers that disagree with the data. The
 * container entry names the score by path, so a case can fail at the archive, the container, the
 * path or the score. Limits on entry size and count are tested on both sides of the boundary, and
 * the path rule is also tested alone.
 */
#include "import/musicxml/mxl.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace import::musicxml;

struct Entry {
  std::string name;
  std::string data;
  // False stores the data uncompressed, so that both methods get read back.
  bool deflate = true;
};

// An archive built by libzip in memory.
std::vector<std::uint8_t> make_zip(const std::vector<Entry>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  // A null buffer of length 0 is an empty source, which libzip grows when it writes the archive.
  zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &error);
  // zip_close drops one reference to the source. The extra one taken here keeps it alive, so that
  // the finished bytes can be read afterwards.
  zip_source_keep(out);
  zip_t* archive = zip_open_from_source(out, ZIP_TRUNCATE, &error);
  EXPECT_NE(archive, nullptr);
  for (const Entry& e : entries) {
    // The 0 tells libzip not to free the memory, which belongs to the entry. The data is not
    // copied and is read only in zip_close, so entries must live until then.
    zip_source_t* data = zip_source_buffer_create(e.data.data(), e.data.size(), 0, &error);
    const zip_int64_t index = zip_file_add(archive, e.name.c_str(), data, ZIP_FL_ENC_UTF_8);
    EXPECT_GE(index, 0) << e.name;
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), e.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 1);
  }
  // Compression and writing happen here, not in zip_file_add.
  EXPECT_EQ(zip_close(archive), 0);
  std::vector<std::uint8_t> bytes;
  EXPECT_EQ(zip_source_open(out), 0);
  // The position at the end gives the archive's size; the source is then rewound for the read.
  zip_source_seek(out, 0, SEEK_END);
  bytes.resize(static_cast<std::size_t>(zip_source_tell(out)));
  zip_source_seek(out, 0, SEEK_SET);
  EXPECT_EQ(zip_source_read(out, bytes.data(), bytes.size()), static_cast<zip_int64_t>(bytes.size()));
  zip_source_close(out);
  // Releases the reference taken by zip_source_keep.
  zip_source_free(out);
  zip_error_fini(&error);
  return bytes;
}

// Reads in the host's byte order, which equals that of Zip fields on a little-endian machine.
// memcpy is used because a header may start at any address. The caller must leave four bytes from
// at on.
std::uint32_t read32(const std::vector<std::uint8_t>& b, std::size_t at) {
  std::uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
std::uint16_t read16(const std::vector<std::uint8_t>& b, std::size_t at) {
  std::uint16_t v;
  std::memcpy(&v, b.data() + at, 2);
  return v;
}

// Rewrites one field of the entry's local and central headers: the declared
// size or the checksum, as a lying archive would hold them.
void patch(std::vector<std::uint8_t>& b, const std::string& name, bool size, std::uint32_t value) {
  // Tries every byte position, since headers have no alignment. The fixed part of a central header
  // is 46 bytes and that of a local one 30; one bound serves both, because the central directory
  // follows the local headers. The loop goes on after a match so that both headers of the entry
  // get the same value.
  for (std::size_t at = 0; at + 46 <= b.size(); ++at) {
    const std::uint32_t sig = read32(b, at);
    std::size_t name_at, field;
    if (sig == 0x04034b50) {
      name_at = at + 30;
      // In a local header the checksum is at 14, the uncompressed size at 22 and the name length
      // at 26.
      field = at + (size ? 22 : 14);
      if (std::string(reinterpret_cast<const char*>(b.data() + name_at), read16(b, at + 26)) != name) continue;
    } else if (sig == 0x02014b50) {
      name_at = at + 46;
      // The central header has one more two-byte field near its start, so the same fields lie two
      // bytes later, at 16, 24 and 28.
      field = at + (size ? 24 : 16);
      if (std::string(reinterpret_cast<const char*>(b.data() + name_at), read16(b, at + 28)) != name) continue;
    } else {
      continue;
    }
    // The compressed size and the data stay as they were, so the entry can still be found and
    // inflated.
    std::memcpy(b.data() + field, &value, 4);
  }
}

// The title differs from the fallback that outcome passes, so a result of "imported Zipped" proves
// that this entry was read.
const std::string kScore =
    "<score-partwise><work><work-title>Zipped</work-title></work><part><measure><attributes><divisions>1</divisions>"
    "</attributes><note><rest/><duration>4</duration></note></measure></part></score-partwise>";

std::string container(const std::string& rootfile) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><container version=\"1.0\"><rootfiles>" + rootfile +
         "</rootfiles></container>";
}
// A null media leaves the attribute out altogether.
std::string rootfile(const std::string& path, const char* media = "application/vnd.recordare.musicxml+xml") {
  return "<rootfile full-path=\"" + path + "\"" + (media ? std::string(" media-type=\"") + media + "\"" : "") + "/>";
}

std::string outcome(const std::vector<std::uint8_t>& bytes) {
  const auto r = import_mxl(bytes, "Fallback");
  return r ? "imported " + r->chart.title : r.error();
}

TEST(Mxl, ContainerAndPaths) {
  const std::string missing = "Could not read META-INF/container.xml from MXL: specified file not found in archive";
  const std::string bad_path = "Invalid internal MXL path.";
  // Only the first rootfile counts: a PDF in front is refused although a MusicXML file follows,
  // while one with no media type is accepted. Rows with a bad path contain no score entry, so
  // their message shows that the path is refused before the entry is looked up.
  struct Row {
    const char* name;
    std::vector<Entry> entries;
    std::string expected;
  } rows[] = {
      {"a score", {{"META-INF/container.xml", container(rootfile("score.xml"))}, {"score.xml", kScore}},
       "imported Zipped"},
      {"stored entries", {{"META-INF/container.xml", container(rootfile("s.musicxml")), false}, {"s.musicxml", kScore, false}},
       "imported Zipped"},
      {"no container", {{"score.xml", kScore}}, missing},
      {"a container of another case", {{"meta-inf/container.xml", container(rootfile("score.xml"))}, {"score.xml", kScore}},
       missing},
      {"the score missing", {{"META-INF/container.xml", container(rootfile("score.xml"))}},
       "Could not read score.xml from MXL: specified file not found in archive"},
      {"a folder", {{"META-INF/container.xml", container(rootfile("scores/score.xml"))}, {"scores/score.xml", kScore}},
       "imported Zipped"},
      {"empty and dot components", {{"META-INF/container.xml", container(rootfile("a//./b.xml"))}, {"a//./b.xml", kScore}},
       "imported Zipped"},
      {"no media type", {{"META-INF/container.xml", container(rootfile("score.xml", nullptr))}, {"score.xml", kScore}},
       "imported Zipped"},
      {"a PDF first",
       {{"META-INF/container.xml", container(rootfile("score.pdf", "application/pdf") + rootfile("score.xml"))},
        {"score.xml", kScore}},
       "Main MXL entry is not MusicXML."},
      {"no full path", {{"META-INF/container.xml", container("<rootfile media-type=\"application/vnd.recordare.musicxml+xml\"/>")}},
       "MXL does not specify a score path."},
      {"no rootfile", {{"META-INF/container.xml", container("")}}, "MXL does not specify a main score."},
      {"no rootfiles", {{"META-INF/container.xml", "<container/>"}}, "MXL does not specify a main score."},
      {"another root", {{"META-INF/container.xml", "<package><rootfiles/></package>"}}, "Missing MusicXML container."},
      {"a DOCTYPE", {{"META-INF/container.xml", "<!DOCTYPE container>" + container(rootfile("score.xml"))}, {"score.xml", kScore}},
       "Invalid MXL container: document type declarations are not allowed"},
      {"not XML", {{"META-INF/container.xml", "<container>"}}, "Invalid MXL container: Start-end tags mismatch"},
      {"not UTF-8", {{"META-INF/container.xml", "<container>\xff</container>"}}, "MXL container is not UTF-8."},
      {"../score.xml", {{"META-INF/container.xml", container(rootfile("../score.xml"))}}, bad_path},
      {"a/../score.xml", {{"META-INF/container.xml", container(rootfile("a/../score.xml"))}}, bad_path},
      {"/score.xml", {{"META-INF/container.xml", container(rootfile("/score.xml"))}}, bad_path},
      {"./score.xml", {{"META-INF/container.xml", container(rootfile("./score.xml"))}}, bad_path},
      {"a backslash", {{"META-INF/container.xml", container(rootfile("scores\\score.xml"))}}, bad_path},
      {"a score that is no MusicXML", {{"META-INF/container.xml", container(rootfile("score.xml"))}, {"score.xml", "<x/>"}},
       "Export the score as score-partwise MusicXML."},
  };
  for (const Row& row : rows) EXPECT_EQ(outcome(make_zip(row.entries)), row.expected) << row.name;

  // A good score as plain XML is still refused, because it has no Zip end record.
  const std::string plain(kScore);
  EXPECT_EQ(outcome(std::vector<std::uint8_t>(plain.begin(), plain.end())),
            "Invalid MXL: invalid Zip archive: Could not find EOCD");
  // Empty input gets the same message as other bytes that are no archive.
  EXPECT_EQ(outcome({}), "Invalid MXL: invalid Zip archive: Could not find EOCD");
  EXPECT_EQ(outcome({'P', 'K'}), "Invalid MXL: invalid Zip archive: Could not find EOCD");
}

TEST(Mxl, SizeCaps) {
  const Entry good_container{"META-INF/container.xml", container(rootfile("score.xml"))};
  // Fills the text up to exactly size bytes with an XML comment, whose marks take 4 + 3 = 7 bytes.
  // size must be at least text.size() + 7, or the unsigned subtraction wraps.
  auto padded = [](const std::string& text, std::size_t size) {
    return text + "<!--" + std::string(size - text.size() - 7, ' ') + "-->";
  };
  // The container: 65,536 bytes are read, one more is refused.
  EXPECT_EQ(outcome(make_zip({{"META-INF/container.xml", padded(good_container.data, 65'536)}, {"score.xml", kScore}})),
            "imported Zipped");
  EXPECT_EQ(outcome(make_zip({{"META-INF/container.xml", padded(good_container.data, 65'537)}, {"score.xml", kScore}})),
            "Uncompressed MXL entry too large.");
  // A container that says it is small and inflates past the cap.
  auto lying = make_zip({{"META-INF/container.xml", padded(good_container.data, 70'000)}, {"score.xml", kScore}});
  // With 1,000 declared, the check on the header passes. The entry is then stopped by the bytes
  // counted while inflating, which has a message of its own.
  patch(lying, "META-INF/container.xml", true, 1'000);
  EXPECT_EQ(outcome(lying), "Uncompressed content exceeds size limit.");

  // The score: 16 MiB exactly, and one byte more.
  EXPECT_EQ(outcome(make_zip({good_container, {"score.xml", padded(kScore, kMaxScoreBytes)}})), "imported Zipped");
  EXPECT_EQ(outcome(make_zip({good_container, {"score.xml", padded(kScore, kMaxScoreBytes + 1)}})),
            "Uncompressed MXL entry too large.");
  // A deflate bomb: 64 MiB of spaces declared as a kilobyte stops at the cap.
  auto bomb = make_zip({good_container, {"score.xml", padded(kScore, 64 * 1'048'576)}});
  // The archive itself is small, so a limit on the input's length would not stop it.
  EXPECT_LT(bomb.size(), 1'000'000u);
  patch(bomb, "score.xml", true, 1'024);
  EXPECT_EQ(outcome(bomb), "Uncompressed content exceeds size limit.");
  // A declared size below the real one, within the cap: the bytes count, not
  // the header.
  auto understated = make_zip({good_container, {"score.xml", kScore}});
  patch(understated, "score.xml", true, 10);
  EXPECT_EQ(outcome(understated), "imported Zipped");
  // A damaged checksum is the reader's own description.
  auto damaged = make_zip({good_container, {"score.xml", kScore}});
  // False selects the checksum and leaves the size right, so only the checksum comparison can
  // fail.
  patch(damaged, "score.xml", false, 0x12345678);
  EXPECT_EQ(outcome(damaged), "Invalid checksum");
}

TEST(Mxl, EntryCount) {
  // The two needed entries count towards the limit. Extra names use the current count and so stay
  // unique, as libzip refuses to add a second entry of the same name.
  std::vector<Entry> entries = {{"META-INF/container.xml", container(rootfile("score.xml"))}, {"score.xml", kScore}};
  while (entries.size() < kMaxMxlEntries) entries.push_back({"extra/" + std::to_string(entries.size()), "x", false});
  EXPECT_EQ(outcome(make_zip(entries)), "imported Zipped");
  entries.push_back({"one-more", "x", false});
  EXPECT_EQ(outcome(make_zip(entries)), "MXL contains too many entries.");
}

TEST(Mxl, PlainRelativePaths) {
  // Dots are judged by whole component, so ..a and b.. are ordinary names. Empty and single-dot
  // components may stand inside a path.
  for (const char* ok : {"score.xml", "a/b/c.xml", "a//b.xml", "a/./b.xml", "..a/b.xml", "a/b.."}) {
    EXPECT_TRUE(is_plain_relative_path(ok)) << ok;
  }
  // A double-dot component is refused at any place, a slash or single dot only at the start, and a
  // backslash because some systems take it for a separator.
  for (const char* bad : {"../s.xml", "a/../s.xml", "a/..", "/s.xml", "./s.xml", ".", "a\\s.xml", ".."}) {
    EXPECT_FALSE(is_plain_relative_path(bad)) << bad;
  }
}

}  // namespace
