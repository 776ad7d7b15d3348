/*
 * Finds the main score inside a zipped MusicXML archive held in memory and hands its bytes to the
 * plain MusicXML import. The steps build on each other: the archive is opened, its container entry
 * is read, the score's path is taken from that XML, and the entry at that path is unpacked. Both
 * entries go through the same reader, which limits how much it unpacks. Failures travel up as
 * texts and end the import at the first one. The archive works on the caller's bytes without
 * copying them, so they must outlive every read.
 */
#include "import/musicxml/mxl.h"

#include <zip.h>

#include <algorithm>
#include <memory>

#include "import/musicxml/document.h"
#include "import/musicxml/helpers.h"
#include "storage/file_io.h"

namespace import::musicxml {
namespace {

std::unexpected<std::string> fail(std::string_view message) { return std::unexpected(std::string(message)); }

// The archive reader's description of a failure, in the forms "invalid Zip
// archive: {}", "unsupported Zip archive: {}" and "specified file not found
// in archive".
std::string describe(zip_error_t* error) {
  // Returns an owned text, so the caller can release the error right after. The three encryption
  // codes share one message.
  switch (zip_error_code_zip(error)) {
    case ZIP_ER_NOZIP: return "invalid Zip archive: Could not find EOCD";
    case ZIP_ER_NOENT: return "specified file not found in archive";
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD: return "unsupported Zip archive: Encrypted files are not supported";
    case ZIP_ER_COMPNOTSUPP: return "unsupported Zip archive: Compression method not supported";
    case ZIP_ER_CRC: return "Invalid checksum";
    default: return std::string("invalid Zip archive: ") + zip_error_strerror(error);
  }
}

// Discarding closes the archive without writing anything back, which suits one opened only for
// reading.
struct ArchiveCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct FileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// The smallest archive is its end record alone.
constexpr std::size_t kEndRecordBytes = 22;

std::expected<std::unique_ptr<zip_t, ArchiveCloser>, std::string> open_archive(std::span<const std::uint8_t> bytes) {
  zip_error_t error;
  zip_error_init(&error);
  // Input too short for an end record is refused before libzip sees it, with the same code and so
  // the same message as other data that is not an archive.
  if (bytes.size() < kEndRecordBytes) {
    zip_error_set(&error, ZIP_ER_NOZIP, 0);
    std::string text = describe(&error);
    zip_error_fini(&error);
    return std::unexpected("Invalid MXL: " + text);
  }
  // The zero leaves ownership of the buffer with the caller: libzip neither copies nor frees it.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
  if (!archive) {
    // Once opening succeeds, the archive owns the source. After a failure it is still ours and
    // would leak without this.
    if (source) zip_source_free(source);
    std::string text = describe(&error);
    zip_error_fini(&error);
    return std::unexpected("Invalid MXL: " + text);
  }
  zip_error_fini(&error);
  return std::unique_ptr<zip_t, ArchiveCloser>(archive);
}

std::expected<std::string, std::string> rootfile_path(std::string_view container) {
  // Checked first because the parser is told to take the bytes as UTF-8 and does not detect the
  // encoding.
  if (!storage::is_utf8(container)) return fail("MXL container is not UTF-8.");
  pugi::xml_document doc;
  const auto parsed =
      doc.load_buffer(container.data(), container.size(), kParseOptions | pugi::parse_doctype, pugi::encoding_utf8);
  if (!parsed) return std::unexpected("Invalid MXL container: " + std::string(parsed.description()));
  for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling()) {
    if (n.type() == pugi::node_doctype) {
      return fail("Invalid MXL container: document type declarations are not allowed");
    }
  }
  // The container's size is capped well below the document's node limit.
  const auto tree = Tree::make(doc, kMaxDocumentNodes);
  if (!tree) return fail("Missing MusicXML container.");
  const Node root = tree->document_element();
  if (local_name(root) != "container") return fail("Missing MusicXML container.");
  const Node rootfiles = child_element(root, "rootfiles");
  // The empty node lets a missing "rootfiles" and a missing "rootfile" share one error. Only the
  // first "rootfile" is looked at.
  const Node rootfile = rootfiles ? child_element(rootfiles, "rootfile") : Node();
  if (!rootfile) return fail("MXL does not specify a main score.");
  const pugi::xml_attribute media = attribute(rootfile, "media-type");
  // The media type may be left out, but if it is given it must match.
  if (media && std::string_view(media.value()) != kMusicXmlMediaType) return fail("Main MXL entry is not MusicXML.");
  const pugi::xml_attribute path = attribute(rootfile, "full-path");
  if (!path) return fail("MXL does not specify a score path.");
  if (!is_plain_relative_path(path.value())) return fail("Invalid internal MXL path.");
  return std::string(path.value());
}

}  // namespace

// Walks the path component by component. "scores/main.xml" passes, while "/main.xml", "a/../b" and
// any path with a backslash fail. A "." is refused only as the first component, so "./a" fails and
// "a/./b" passes.
bool is_plain_relative_path(std::string_view path) {
  if (path.find('\\') != std::string_view::npos || path.starts_with('/')) return false;
  bool first = true;
  while (true) {
    const auto slash = path.find('/');
    // Without a further slash the length is npos, and substr then takes the rest of the path.
    const std::string_view component = path.substr(0, slash);
    if (component == ".." || (first && component == ".")) return false;
    first = false;
    if (slash == std::string_view::npos) return true;
    path.remove_prefix(slash + 1);
  }
}

std::expected<std::vector<std::uint8_t>, std::string> read_mxl_entry(zip* archive, std::string_view name,
                                                                     std::size_t limit) {
  const std::string entry(name);
  auto cannot_read = [&](zip_error_t* error) {
    return std::unexpected("Could not read " + entry + " from MXL: " + describe(error));
  };
  // Compares the name with the bytes stored in the archive, without converting character sets.
  const zip_int64_t index = zip_name_locate(archive, entry.c_str(), ZIP_FL_ENC_RAW);
  // The lookup stops at a NUL, so a name with one inside could match a shorter entry. Comparing
  // both lengths turns that case into "not found".
  if (index < 0 || entry.size() != std::char_traits<char>::length(entry.c_str())) {
    zip_error_t missing;
    zip_error_init_with_code(&missing, ZIP_ER_NOENT);
    auto r = cannot_read(&missing);
    zip_error_fini(&missing);
    return r;
  }
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &stat) != 0) return cannot_read(zip_get_error(archive));
  // An early refusal from the size the archive states. The loop below counts the bytes that really
  // arrive and does not rely on it.
  if ((stat.valid & ZIP_STAT_SIZE) && stat.size > limit) return fail("Uncompressed MXL entry too large.");
  std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0));
  if (!file) return cannot_read(zip_get_error(archive));

  // Grown in chunks as bytes arrive, never past limit + 1.
  constexpr std::size_t kChunk = 65'536;
  std::vector<std::uint8_t> bytes;
  while (bytes.size() <= limit) {
    // Asks for up to one byte more than allowed to tell a full entry from one that is too long.
    // With a limit of 100, the first read has room for 101: if 101 bytes arrive the entry is
    // refused, and 100 followed by an empty read is accepted.
    const std::size_t room = std::min(kChunk, limit + 1 - bytes.size());
    const std::size_t at = bytes.size();
    bytes.resize(at + room);
    const zip_int64_t got = zip_fread(file.get(), bytes.data() + at, room);
    if (got < 0) return std::unexpected(describe(zip_file_get_error(file.get())));
    // Cuts the buffer back to what arrived, since a read may return less than asked. At the end of
    // the entry this removes the whole unused chunk.
    bytes.resize(at + static_cast<std::size_t>(got));
    if (got == 0) break;
  }
  if (bytes.size() > limit) return fail("Uncompressed content exceeds size limit.");
  return bytes;
}

std::expected<std::vector<std::uint8_t>, std::string> read_mxl_container(std::span<const std::uint8_t> bytes) {
  auto archive = open_archive(bytes);
  if (!archive) return std::unexpected(std::move(archive.error()));
  // Checked before any entry is unpacked.
  if (zip_get_num_entries(archive->get(), 0) > static_cast<zip_int64_t>(kMaxMxlEntries)) {
    return fail("MXL contains too many entries.");
  }
  auto container = read_mxl_entry(archive->get(), kContainerPath, kMaxContainerBytes);
  if (!container) return std::unexpected(std::move(container.error()));
  // Only a view of the container's bytes. The path comes back as its own string, so it does not
  // depend on them.
  auto path = rootfile_path(std::string_view(reinterpret_cast<const char*>(container->data()), container->size()));
  if (!path) return std::unexpected(std::move(path.error()));
  return read_mxl_entry(archive->get(), *path, kMaxScoreBytes);
}

ImportOutcome import_mxl(std::span<const std::uint8_t> bytes, std::string_view fallback_title) {
  auto score = read_mxl_container(bytes);
  if (!score) return std::unexpected(std::move(score.error()));
  return import_musicxml(std::string_view(reinterpret_cast<const char*>(score->data()), score->size()),
                         fallback_title, false);
}

}  // namespace import::musicxml
