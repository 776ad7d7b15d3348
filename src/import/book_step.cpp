// The book step. Sections:
//   1. the step's temporary folder
//   2. checking the manifest
//   3. the step
#include "import/book_step.h"

#include <cerrno>
#include <cstdlib>
#include <set>
#include <system_error>
#include <utility>

#include "import/book.h"
#include "import/external/runner.h"
#include "import/external/tools.h"
#include "import/file_name.h"
#include "import/io_error.h"
#include "import/queue/queue.h"
#include "import/read_limited.h"
#include "import/save.h"
#include "storage/file_io.h"

namespace import {
namespace {

namespace fs = std::filesystem;

std::unexpected<std::string> fail(std::string_view message) { return std::unexpected(std::string(message)); }

// ---------------------------------------------------------------------------
// 1. The step's temporary folder: made private by mkdtemp, removed with
// everything the splitter left in it.

class StepFolder {
 public:
  // mkdtemp creates the folder for the owner alone and replaces the X's of the pattern in place.
  // It therefore needs a writable buffer, and the string names the real folder only after the call
  // has succeeded.
  static std::expected<StepFolder, std::string> make() {
    std::error_code ec;
    const fs::path temp = fs::temp_directory_path(ec);
    if (ec) return std::unexpected(io_error_text(ec));
    std::string pattern = (temp / "varnok-book-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return std::unexpected(io_error_text(errno));
    return StepFolder(fs::path(pattern));
  }
  // An empty path is what tells the destructor that there is nothing to remove. The source is
  // emptied explicitly, because a moved-from path has no guaranteed value and its destructor could
  // otherwise delete the folder the new object still uses.
  StepFolder(StepFolder&& other) noexcept : path_(std::exchange(other.path_, fs::path())) {}
  StepFolder& operator=(StepFolder&&) = delete;
  ~StepFolder() {
    if (path_.empty()) return;
    // With an error code, a failed removal is dropped instead of being thrown out of the
    // destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  fs::path operator/(std::string_view name) const { return path_ / name; }
  const fs::path& path() const { return path_; }

 private:
  explicit StepFolder(fs::path path) : path_(std::move(path)) {}
  fs::path path_;
};

// What the splitter wrote is read only where it wrote it: a symbolic link in
// its place could point anywhere.
std::expected<std::vector<std::uint8_t>, std::string> read_written(const fs::path& path, std::uint64_t cap) {
  std::error_code ec;
  // symlink_status looks at the link itself, not at its target. Only the last component of the
  // path is tested, so a linked parent folder has to be caught by the caller.
  if (fs::is_symlink(fs::symlink_status(path, ec))) return fail(kInvalidScorePath);
  return read_limited(path, cap);
}

// ---------------------------------------------------------------------------
// 2. Checking the manifest

std::expected<void, std::string> check_pages(const Book& book) {
  // Accepts the index only when the excerpts share out pages 0 to page_count - 1 with no page left
  // over or used twice. With a page_count of 3, {0, 1} and {2} pass; {0, 1} and {1, 2} fail at the
  // second 1; {0} and {2} get through the loop but leave 2 pages seen out of 3.
  if (book.scores.empty() || book.scores.size() > kMaxBookExcerpts) return fail(kInvalidBookIndex);
  if (book.page_count == 0 || book.page_count > kMaxBookPages) return fail(kPagesOmitted);
  std::set<std::uint32_t> seen;
  for (const Excerpt& excerpt : book.scores) {
    if (excerpt.pages.empty()) return fail(kPagesOmitted);
    for (std::uint32_t page : excerpt.pages) {
      // insert reports false in `second` when the page was already in the set, in this excerpt or
      // an earlier one.
      if (page >= book.page_count || !seen.insert(page).second) return fail(kPagesOmitted);
    }
  }
  if (seen.size() != book.page_count) return fail(kPagesOmitted);
  return {};
}

// One plain name ending ".pdf" in any case: no folder, root, "." or "..".
bool plain_pdf_name(const std::string& name) {
  // The name comes from the manifest and is appended to the "pieces" folder, so it must not be
  // able to lead to another folder.
  const fs::path path(name);
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return false;
  return path.filename() == path && extension(path) == "pdf";
}

// ---------------------------------------------------------------------------
// 3. The step

std::expected<Book, std::string> run_splitter(const StepFolder& folder, std::span<const std::uint8_t> bytes,
                                              const fs::path& interpreter, bool force, const CancelFlag& cancel) {
  const std::string_view script = split_book_script();
  if (auto w = storage::atomic_write(folder / "source.pdf", bytes, kImportFileCap); !w) return std::unexpected(std::move(w.error()));
  if (auto w = storage::atomic_write(folder / "split-book.py", script, kImportFileCap); !w) {
    return std::unexpected(std::move(w.error()));
  }
  // The arguments are positional: the script, the PDF to read, the folder for the pieces and the
  // manifest to write. The last two must match the paths that save_piece and the read below use.
  external::Command command{interpreter,
                            {(folder / "split-book.py").string(), (folder / "source.pdf").string(),
                             (folder / "pieces").string(), (folder / "book.json").string()},
                            std::nullopt,
                            {}};
  if (force) command.args.emplace_back("--force");
  if (auto run = external::run_engine(std::move(command), folder.path(), cancel, kSplitterSeconds); !run) {
    return std::unexpected(std::move(run.error()));
  }
  auto manifest = read_written(folder / "book.json", kBookManifestCap);
  if (!manifest) return std::unexpected(std::move(manifest.error()));
  // The view borrows the manifest's bytes, so they must live until parsing ends. The Book has its
  // own strings and can outlive them.
  auto book = Book::from_json_bytes({reinterpret_cast<const char*>(manifest->data()), manifest->size()});
  if (!book) return std::unexpected(json_error_text(book.error()));
  return std::move(*book);
}

// Saves one excerpt as a placeholder chart. The name and the folder are checked before any byte is
// read, and the placeholder is complete, with its page numbers and source hash, before it is
// written.
std::expected<fs::path, std::string> save_piece(const StepFolder& folder, const Book& book, const Excerpt& excerpt,
                                                const fs::path& book_folder, RecognitionEngine engine) {
  if (!plain_pdf_name(excerpt.file)) return fail(kInvalidScorePath);
  std::error_code ec;
  // read_written tests only the file itself, so a link standing in for the "pieces" folder is
  // refused here.
  if (!fs::is_directory(fs::symlink_status(folder / "pieces", ec))) return fail(kInvalidScorePath);
  auto bytes = read_written(folder / "pieces" / excerpt.file, kImportFileCap);
  if (!bytes) return std::unexpected(std::move(bytes.error()));

  auto placeholder = queue::queued_chart(excerpt.title, "pdf", *bytes, engine, excerpt.review, excerpt.recognize);
  if (!placeholder) return std::unexpected(std::move(placeholder.error()));
  notation::ScoreSource& source = *placeholder->chart.notation.source;
  // The manifest counts pages from 0 and the chart from 1: {4, 5} becomes {5, 6}. check_pages has
  // already bounded the pages, so the addition cannot wrap.
  for (std::uint32_t page : excerpt.pages) source.book_pages.push_back(page + 1);
  source.book_sha256 = book.source_sha256;

  auto saved = save_imported_chart(book_folder, safe_file_stem(excerpt.title) + ".pdf", *placeholder);
  if (!saved) return std::unexpected(std::move(saved.error()));
  return saved->path;
}

}  // namespace

std::filesystem::path splitter_interpreter() {
  return external::import_tools_folder() / "printed-venv" / "bin" / "python";
}

BookStep run_book_step(const std::filesystem::path& pdf, std::span<const std::uint8_t> bytes,
                       const std::filesystem::path& destination, const ImportOptions& options,
                       const CancelFlag& cancel) {
  const fs::path interpreter = splitter_interpreter();
  std::error_code ec;
  // Without the interpreter, only an explicit request to split is a failure; otherwise the PDF is
  // treated as one score.
  if (!fs::is_regular_file(interpreter, ec)) {
    if (options.split_book) return {BookStep::Failed{std::string(kSplitterMissing)}};
    return {BookStep::NotABook{}};
  }
  // The folder is deleted when this function returns, so each piece has to be saved in the
  // destination before then.
  auto folder = StepFolder::make();
  if (!folder) return {BookStep::Failed{std::move(folder.error())}};

  auto book = run_splitter(*folder, bytes, interpreter, options.split_book, cancel);
  if (!book) return {BookStep::Failed{std::move(book.error())}};
  // This must come before check_pages, which refuses the empty list of a PDF that is one score.
  if (!book->book) return {BookStep::NotABook{}};
  if (auto checked = check_pages(*book); !checked) return {BookStep::Failed{std::move(checked.error())}};

  // Created only after the whole index has passed, so a refused manifest leaves no folder in the
  // destination.
  auto book_folder = create_book_folder(destination, pdf);
  if (!book_folder) return {BookStep::Failed{std::move(book_folder.error())}};
  BookStep::Book saved{{}, *book_folder};
  for (const Excerpt& excerpt : book->scores) {
    if (auto stop = check_canceled(cancel); !stop) return {BookStep::Failed{std::move(stop.error())}};
    auto piece = save_piece(*folder, *book, excerpt, *book_folder, options.engine);
    if (!piece) return {BookStep::Failed{std::move(piece.error())}};
    saved.pieces.push_back(std::move(*piece));
  }
  return {std::move(saved)};
}

}  // namespace import
