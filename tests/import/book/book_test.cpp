// The book step: manifests read and checked against a stand-in interpreter,
// and the real splitter run by a virtual environment over Debian's PyMuPDF on
// PDFs the tests make.
#include "import/book.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "import/book_step.h"
#include "import/external/env_guard.h"
#include "import/external/runner.h"
#include "import/external/tools.h"
#include "import/io_error.h"
#include "import/job.h"
#include "storage/chart_file.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using import::Book;
using import::BookStep;
using import::Excerpt;
using test_support::ScratchDir;
using test_support::write_file;

const fs::path kMakePdf = fs::path(VARNOK_SOURCE_DIR) / "tests" / "import" / "book" / "make_pdf.py";

// Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty string,
// so it is the caller's comparison that fails.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Inside single quotes the shell treats nothing as special except the quote itself. Each one is
// therefore replaced by a closing quote, an escaped quote and a new opening quote: it's becomes
// 'it'\''s'.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs a shell command line; its standard output.
std::string output_of(const std::string& command) {
  // The exit status is dropped and a failed start returns an empty string, so a tool that cannot
  // run is noticed only when the output is compared.
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  // `fread` does not end the buffer with a zero byte, so exactly n bytes are appended each time,
  // and output containing zero bytes survives too.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

// ---------------------------------------------------------------------------
// The manifest's records

TEST(BookManifest, ReadsTheScriptsOutputAndSkipsUnknownKeys) {
  auto book = Book::from_json_bytes(
      R"({"book": true, "page_count": 3, "source_sha256": "ab", "extra": [1, {"x": 2}], "scores": [)"
      R"({"title": "Canción", "pages": [0, 1], "review": "", "recognize": false, "file": "0000.pdf", "more": 1},)"
      R"({"title": "B", "pages": [2], "review": "r", "recognize": true, "file": "0001.pdf"}]})");
  ASSERT_TRUE(book) << import::json_error_text(book.error());
  // `Excerpt` and `Book` are filled in member order, which differs from the key order in the JSON:
  // the file comes second here and the pages last. The unknown keys "extra", with its nested
  // value, and "more" leave no trace in the result.
  EXPECT_EQ(*book, (Book{true,
                         {Excerpt{"Canción", "0000.pdf", "", false, {0, 1}}, Excerpt{"B", "0001.pdf", "r", true, {2}}},
                         3,
                         "ab"}));
  // Only the two keys given here are required. The page count and the hash fall back to their
  // defaults, so the result equals an empty `Book`.
  auto plain = Book::from_json_bytes(R"({"book": false, "scores": []})");
  ASSERT_TRUE(plain);
  EXPECT_EQ(*plain, Book{});
}

TEST(BookManifest, RefusesBrokenManifests) {
  const std::string excerpt = R"({"title": "A", "pages": [0], "review": "", "recognize": true, "file": "0000.pdf"})";
  // The page 4294967296 is 2^32, one more than an unsigned 32-bit integer can hold, and it must be
  // refused and not wrapped round to page 0. The expected texts are fragments of the message, so
  // positions and other details may vary.
  struct Case {
    std::string text;
    std::string error_part;
  } cases[] = {
      {R"({"book": true, "book": true, "scores": []})", "duplicate field `book`"},
      {R"({"scores": []})", "missing field `book`"},
      {R"({"book": 1, "scores": []})", "invalid type"},
      {R"({"book": true, "scores": [{"title": "A", "pages": [4294967296], "review": "", "recognize": true,)"
       R"( "file": "x.pdf"}]})",
       "u32"},
      {R"({"book": true, "scores": [{"title": "A", "pages": [0], "review": "", "file": "x.pdf"}]})",
       "missing field `recognize`"},
      {R"({"book": true, "scores": [)" + excerpt + "]} x", ""},
      {R"({"book": true, "scores": [], "source_sha256": 5})", "invalid type"},
  };
  for (const Case& c : cases) {
    auto book = Book::from_json_bytes(c.text);
    ASSERT_FALSE(book) << c.text;
    EXPECT_NE(import::json_error_text(book.error()).find(c.error_part), std::string::npos)
        << c.text << " gave " << import::json_error_text(book.error());
  }
  // Null counts as no hash, whereas the number 5 in the table above is a type error.
  EXPECT_TRUE(Book::from_json_bytes(R"({"book": true, "scores": [], "source_sha256": null})"));
}

// ---------------------------------------------------------------------------
// The step with a stand-in interpreter that copies a prepared manifest and
// pieces

class BookStepTest : public ::testing::Test {
 protected:
  // HOME has to be set before `python()` is used, since the interpreter's place is looked up
  // through it. TMPDIR gets a folder of its own so that a test can check that the step leaves
  // nothing behind.
  void SetUp() override {
    env_.set("HOME", home_.path().string());
    env_.set("TMPDIR", tmp_.path().string());
    fs::create_directories(library());
  }

  fs::path library() const { return home_ / "library"; }
  fs::path python() const { return import::splitter_interpreter(); }

  // May be called again within a test to swap the manifest. The pieces are numbered from 0000.pdf
  // and each holds its own number as text, so a test can tell which piece ended up in a chart.
  void stand_in(const std::string& manifest, int pieces = 2) {
    fs::create_directories(python().parent_path());
    // The script is called like the real splitter: $1 is the script, $2 the PDF, $3 the folder for
    // pieces and $4 the manifest to write. `mkdir` without -p makes the run fail if the pieces
    // folder already exists.
    write_file(python(), "#!/bin/sh\nmkdir \"$3\" && cp -R \"$STANDIN_PIECES\"/. \"$3\"/ && cp \"$STANDIN_BOOK\" \"$4\"\n");
    ::chmod(python().c_str(), 0755);
    fs::create_directories(prepared_ / "pieces");
    for (int i = 0; i < pieces; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "%04d.pdf", i);
      write_file(prepared_ / "pieces" / name, "%PDF piece " + std::to_string(i));
    }
    write_file(prepared_ / "book.json", manifest);
    // The script's text is fixed, so the prepared files reach it through the environment, which
    // the step has to pass on to the child process.
    env_.set("STANDIN_PIECES", (prepared_ / "pieces").string());
    env_.set("STANDIN_BOOK", (prepared_ / "book.json").string());
  }

  // The bytes are handed in directly and the path is not created here; its file name gives the
  // book folder its name. The text is static because the step receives only a pointer and a
  // length.
  BookStep step(bool force = false, import::RecognitionEngine engine = import::RecognitionEngine::Printed) {
    static constexpr std::string_view kPdf = "%PDF-1.4 book";
    return import::run_book_step(home_ / "in" / "Real Book.pdf",
                                 {reinterpret_cast<const std::uint8_t*>(kPdf.data()), kPdf.size()}, library(),
                                 import::ImportOptions{engine, force}, cancel_);
  }

  // Any other outcome gives a fixed text, so a comparison with an expected message fails readably
  // and does not throw.
  static std::string failure(const BookStep& s) {
    if (auto* f = std::get_if<BookStep::Failed>(&s.outcome)) return f->message;
    return "(no failure)";
  }

  ScratchDir home_;
  ScratchDir tmp_;
  ScratchDir prepared_;
  // Members are destroyed in reverse order, so this one goes before the folders its variables
  // point into.
  test_support::EnvGuard env_;
  import::CancelFlag cancel_{false};
};

// `pages` is pasted in as the inside of a JSON list, counted from 0, so "0, 0" or an empty list
// can be written directly. Nothing is escaped: a title or file name must not contain a quote or a
// backslash.
std::string excerpt_json(const std::string& pages, const std::string& file = "0000.pdf",
                         const std::string& title = "A", bool recognise = true) {
  return R"({"title": ")" + title + R"(", "pages": [)" + pages + R"(], "review": "", "recognize": )" +
         (recognise ? "true" : "false") + R"(, "file": ")" + file + R"("})";
}
// Page count and excerpts are independent, which lets a test make them disagree. No hash is
// written, so a test that needs one builds its manifest by hand.
std::string manifest(int page_count, const std::vector<std::string>& excerpts) {
  std::string list;
  for (const auto& e : excerpts) list += (list.empty() ? "" : ", ") + e;
  return R"({"book": true, "page_count": )" + std::to_string(page_count) + R"(, "scores": [)" + list + "]}";
}

TEST_F(BookStepTest, WithoutTheInterpreter) {
  // Without a splitter a PDF just counts as no book and the import can go on. Only when splitting
  // was asked for explicitly is the absent tool an error.
  EXPECT_TRUE(std::holds_alternative<BookStep::NotABook>(step().outcome));
  EXPECT_EQ(failure(step(true)), "Install the PDF preparation tool with scripts/setup-omr.py to split books.");
}

TEST_F(BookStepTest, ManifestsTheWorkerRefuses) {
  // These 2049 excerpts cover pages 0 to 2048 once each and the page count agrees, so only their
  // number can be the reason for the refusal.
  std::vector<std::string> many;
  for (int i = 0; i < 2049; ++i) many.push_back(excerpt_json(std::to_string(i)));
  // The first case has three pages but names only 0 and 1. The next two use page 0 twice, across
  // excerpts and within one. The fourth covers both pages, yet its second excerpt is empty, and
  // that is refused as well. In the fifth, page 1 lies beyond a one-page book, since valid indices
  // stop at page_count - 1.
  struct Case {
    std::string manifest;
    std::string message;
  } cases[] = {
      {manifest(3, {excerpt_json("0"), excerpt_json("1", "0001.pdf")}),
       "Book index omits or duplicates pages. Original retained."},
      {manifest(2, {excerpt_json("0"), excerpt_json("0", "0001.pdf")}),
       "Book index omits or duplicates pages. Original retained."},
      {manifest(2, {excerpt_json("0, 0"), excerpt_json("1", "0001.pdf")}),
       "Book index omits or duplicates pages. Original retained."},
      {manifest(2, {excerpt_json("0, 1"), excerpt_json("", "0001.pdf")}),
       "Book index omits or duplicates pages. Original retained."},
      {manifest(1, {excerpt_json("0, 1")}), "Book index omits or duplicates pages. Original retained."},
      {manifest(0, {excerpt_json("0")}), "Book index omits or duplicates pages. Original retained."},
      {manifest(2049, many), "Invalid book index."},
      {manifest(1, {}), "Invalid book index."},
      {manifest(1, {excerpt_json("0", "../x.pdf")}), "Invalid score path."},
      {manifest(1, {excerpt_json("0", "a/b.pdf")}), "Invalid score path."},
      {manifest(1, {excerpt_json("0", "/tmp/x.pdf")}), "Invalid score path."},
      {manifest(1, {excerpt_json("0", "x.txt")}), "Invalid score path."},
      {manifest(1, {excerpt_json("0", "..")}), "Invalid score path."},
      {R"({"book": true, "book": true, "scores": []})", "duplicate field `book`"},
  };
  for (const Case& c : cases) {
    stand_in(c.manifest);
    std::string message = failure(step());
    // Only the beginning is compared, so a message may go on after the expected text.
    EXPECT_EQ(message.substr(0, c.message.size()), c.message) << c.manifest.substr(0, 200);
  }
}

TEST_F(BookStepTest, APieceThatLinksOutsideIsRefused) {
  // 0005.pdf is a plain name that passes the checks on the text of the path, so the refusal has to
  // come from looking at where the file leads.
  stand_in(manifest(1, {excerpt_json("0", "0005.pdf")}));
  write_file(home_ / "secret.pdf", "%PDF secret");
  // The link is made among the prepared pieces and `cp -R` copies it as a link, so the step meets
  // a link in its own pieces folder that points into the home folder.
  fs::create_symlink(home_ / "secret.pdf", prepared_ / "pieces" / "0005.pdf");
  EXPECT_EQ(failure(step()), "Invalid score path.");
}

TEST_F(BookStepTest, NotABookAndAFailingScript) {
  stand_in(R"({"book": false, "scores": []})");
  EXPECT_TRUE(std::holds_alternative<BookStep::NotABook>(step().outcome));
  fs::create_directories(python().parent_path());
  write_file(python(), "#!/bin/sh\necho 'El libro debe tener entre 1 y 2048 páginas.' >&2\nexit 3\n");
  EXPECT_EQ(failure(step()), "Engine could not convert score (exit status: 3).\nEl libro debe tener entre 1 y 2048 páginas.\n");
  EXPECT_TRUE(fs::is_empty(tmp_.path())) << "the step's folder is removed";
}

TEST_F(BookStepTest, PiecesBecomePlaceholdersInABookFolder) {
  // Not the hash of the bytes passed in, so finding it in the charts below shows that the value is
  // taken from the manifest.
  const std::string sha(64, 'e');
  std::string text = R"({"book": true, "page_count": 3, "source_sha256": ")" + sha + R"(", "scores": [)" +
                     excerpt_json("0", "0000.pdf", "Portada e índice", false) + ", " +
                     excerpt_json("1, 2", "0001.PDF", "Stella: by/Starlight") + "]}";
  stand_in(text);
  // Has to follow `stand_in`, which creates the lower-case file. The manifest names 0001.PDF, so
  // the check on the extension must ignore case while the file is opened under its exact name.
  fs::rename(prepared_ / "pieces" / "0001.pdf", prepared_ / "pieces" / "0001.PDF");
  BookStep first = step(false, import::RecognitionEngine::Handwritten);
  auto* book = std::get_if<BookStep::Book>(&first.outcome);
  ASSERT_TRUE(book) << failure(first);
  EXPECT_EQ(book->folder, library() / "Real Book");
  ASSERT_EQ(book->pieces.size(), 2u);

  auto front = storage::import_chart(book->pieces[0]);
  ASSERT_TRUE(front) << front.error();
  // The chart file is named after the title, accents included, and not after the piece's number.
  EXPECT_EQ(book->pieces[0].filename(), "Portada e índice.json");
  EXPECT_EQ(front->title, "Portada e índice");
  // An excerpt that is not to be recognised goes straight to review, while the tune below waits in
  // the queue.
  EXPECT_EQ(front->notation.source->import_state, notation::ImportState::Review);
  // The manifest counts pages from 0 and the chart from 1: page 0 is stored as 1, and the tune's
  // pages 1 and 2 become 2 and 3.
  EXPECT_EQ(front->notation.source->book_pages, std::vector<std::uint32_t>{1});
  EXPECT_EQ(front->notation.source->book_sha256, sha);
  auto tune = storage::import_chart(book->pieces[1]);
  ASSERT_TRUE(tune);
  EXPECT_EQ(tune->notation.source->import_state, notation::ImportState::Queued);
  EXPECT_EQ(tune->notation.source->book_pages, (std::vector<std::uint32_t>{2, 3}));
  EXPECT_TRUE(tune->notation.source->handwritten);
  // The bytes are those of the second prepared piece, so each title was paired with its own file.
  EXPECT_EQ(tune->notation.source->bytes(), (std::vector<std::uint8_t>{'%', 'P', 'D', 'F', ' ', 'p', 'i', 'e', 'c',
                                                                        'e', ' ', '1'}));
  // The title "Stella: by/Starlight" contains a slash, which must not turn into a subfolder.
  EXPECT_EQ(book->pieces[1].parent_path(), book->folder);

  auto second = step();
  // The same book imported twice gets a second folder, so charts from the first import are not
  // overwritten.
  ASSERT_TRUE(std::holds_alternative<BookStep::Book>(second.outcome)) << failure(second);
  EXPECT_EQ(std::get<BookStep::Book>(second.outcome).folder, library() / "Real Book (2)");
}

// ---------------------------------------------------------------------------
// The real splitter

class SplitterTest : public ::testing::Test {
 protected:
  // One virtual environment for the whole suite: making it takes seconds.
  static void SetUpTestSuite() {
    // Held by a pointer because it has to outlive the single test objects and be deleted by
    // `TearDownTestSuite`, at a known moment and not at program exit.
    venv_home_ = new ScratchDir();
    const fs::path venv = venv_home_->path() / "printed-venv";
    // System site packages are let in so that the environment sees the installed PyMuPDF without
    // downloading anything. The exit status is not looked at here; `SetUp` checks for the
    // interpreter instead.
    std::system(("/usr/bin/python3 -m venv --system-site-packages " + quoted(venv.string())).c_str());
  }
  static void TearDownTestSuite() {
    delete venv_home_;
    venv_home_ = nullptr;
  }
  void SetUp() override {
    // On a machine where the environment could not be made the tests are skipped and not failed.
    if (!fs::is_regular_file(venv_python())) GTEST_SKIP() << "no virtual environment";
    env_.set("HOME", home_.path().string());
    env_.set("TMPDIR", tmp_.path().string());
  }
  static fs::path venv_python() { return venv_home_->path() / "printed-venv" / "bin" / "python"; }

  fs::path make_pdf(const std::string& name, const std::string& spec) {
    const fs::path out = work_ / name;
    // The spec is JSON text passed as a single argument, so it has to be quoted for the shell like
    // the paths. The path is returned even if the script failed; the splitter then stumbles over
    // the absent file.
    std::system(("/usr/bin/python3 " + quoted(kMakePdf.string()) + " " + quoted(out.string()) + " " + quoted(spec))
                    .c_str());
    return out;
  }

  // Runs the script as the worker does; the manifest's text, or the failure.
  std::expected<std::string, std::string> split(const fs::path& pdf, bool force) {
    write_file(work_ / "split-book.py", import::split_book_script());
    import::external::Command command{venv_python(),
                                      {(work_ / "split-book.py").string(), pdf.string(), (work_ / "pieces").string(),
                                       (work_ / "book.json").string()},
                                      std::nullopt,
                                      {}};
    if (force) command.args.emplace_back("--force");
    if (auto run = import::external::run_engine(command, work_.path(), cancel_, 120); !run) {
      return std::unexpected(run.error());
    }
    // The raw text is returned, not a parsed `Book`, because some tests check key order and
    // escaping, which parsing would lose.
    return slurp(work_ / "book.json");
  }
  // For tests that care only about the content. A failure is reported here and gives an empty
  // `Book`, so the caller's check on the number of excerpts stops the test before it reads one.
  Book split_book(const fs::path& pdf, bool force = false) {
    auto text = split(pdf, force);
    EXPECT_TRUE(text) << text.error();
    if (!text) return {};
    auto book = Book::from_json_bytes(*text);
    EXPECT_TRUE(book) << *text;
    return book ? *book : Book{};
  }

  static std::vector<std::string> titles(const Book& book) {
    std::vector<std::string> out;
    for (const Excerpt& e : book.scores) out.push_back(e.title);
    return out;
  }

  static ScratchDir* venv_home_;
  ScratchDir home_;
  ScratchDir tmp_;
  ScratchDir work_;
  test_support::EnvGuard env_;
  import::CancelFlag cancel_{false};
};
ScratchDir* SplitterTest::venv_home_ = nullptr;

// The review note given when no tune starts were found and each page becomes its own excerpt. It
// has to match the script's text letter for letter, as does the note below.
const std::string kUnsure =
    "No se pudo identificar con seguridad el inicio de cada tema. Revisa la separación de páginas.";
// The note for single pages left over once the recognised tunes have taken theirs.
const std::string kLeftover = "Página no identificada con seguridad en el índice; revisa la separación.";

TEST_F(SplitterTest, AShortPdfIsLeftWholeUnlessForced) {
  const fs::path pdf = make_pdf("short.pdf", R"({"pages": 20})");
  auto whole = split(pdf, false);
  ASSERT_TRUE(whole) << whole.error();
  // The exact text, spaces included, with no page count or hash for a PDF that is not split.
  EXPECT_EQ(*whole, R"({"book": false, "scores": []})");
  EXPECT_FALSE(fs::exists(work_ / "pieces"));

  Book forced = split_book(pdf, true);
  ASSERT_EQ(forced.scores.size(), 20u);
  for (std::uint32_t i = 0; i < 20; ++i) {
    char title[32];
    std::snprintf(title, sizeof title, "Página %04u", i + 1);
    char file[16];
    std::snprintf(file, sizeof file, "%04u.pdf", i);
    // The title counts from 1, the file name and the page index from 0. For i = 19 that is "Página
    // 0020", "0019.pdf" and page 19.
    EXPECT_EQ(forced.scores[i], (Excerpt{title, file, kUnsure, true, {i}}));
  }
  EXPECT_EQ(forced.page_count, 20u);
  // Compared with an independent tool. `cut` keeps the 64 hex digits in front of the file name and
  // `tr` removes the newline, which would otherwise break the equality.
  EXPECT_EQ(forced.source_sha256, output_of("sha256sum " + quoted(pdf.string()) + " | cut -c1-64 | tr -d '\\n'"));
}

TEST_F(SplitterTest, BookmarksOnPagesThreeAndTen) {
  const fs::path pdf = make_pdf("marks.pdf", R"({"pages": 100, "bookmarks": [["Canción del mar", 3], ["Niño", 10]]})");
  auto text = split(pdf, false);
  ASSERT_TRUE(text) << text.error();
  // The 39 characters stop inside the key of the hash, just far enough to show that it follows the
  // page count.
  EXPECT_EQ(text->substr(0, 39), R"({"book": true, "page_count": 100, "sour)") << "key order";
  EXPECT_NE(text->find(R"({"title": "Portada e índice", "pages": [0, 1, 2], "review": "Páginas auxiliares del )"
                       R"(libro; consulta el original.", "recognize": false, "file": "0000.pdf"})"),
            std::string::npos)
      << "excerpt key order and unescaped UTF-8: " << text->substr(0, 300);
  Book book = *Book::from_json_bytes(*text);
  // The bookmarked pages count from 0. Pages 0 to 2 are front matter, the first tune has 3 to 9,
  // and the last one is cut at eight pages, 10 to 17. Pages 18 to 99 are left over, one excerpt
  // each, which makes 82.
  ASSERT_EQ(book.scores.size(), 3u + 82u);
  EXPECT_EQ(book.scores[1], (Excerpt{"Canción del mar", "0001.pdf", "", true, {3, 4, 5, 6, 7, 8, 9}}));
  EXPECT_EQ(book.scores[2], (Excerpt{"Niño", "0002.pdf", "", true, {10, 11, 12, 13, 14, 15, 16, 17}}));
  EXPECT_EQ(book.scores[3], (Excerpt{"Página 0019", "0003.pdf", kLeftover, true, {18}}));
  EXPECT_EQ(book.scores.back(), (Excerpt{"Página 0100", "0084.pdf", kLeftover, true, {99}}));

  // Each piece holds its pages as they stand in the source.
  const std::string piece = (work_ / "pieces" / "0002.pdf").string();
  EXPECT_TRUE(std::regex_search(output_of("pdfinfo " + quoted(piece)), std::regex("Pages: +8\n")));
  // The piece starts at index 10, and pdftotext counts from 1, so its eight pages are 11 to 18 of
  // the source.
  EXPECT_EQ(output_of("pdftotext -f 1 -l 8 " + quoted(piece) + " -"),
            output_of("pdftotext -f 11 -l 18 " + quoted(pdf.string()) + " -"));
  const std::string same = output_of(
      "/usr/bin/python3 -c 'import fitz,sys; a=fitz.open(sys.argv[1]); b=fitz.open(sys.argv[2]); "
      "print(all(a[10+i].read_contents()==b[i].read_contents() for i in range(8)))' " +
      quoted(pdf.string()) + " " + quoted(piece));
  EXPECT_EQ(same, "True\n") << "page content copied byte for byte";
}

TEST_F(SplitterTest, TwoBookmarksOnOnePageCountOnce) {
  const fs::path pdf = make_pdf("one.pdf", R"({"pages": 40, "bookmarks": [["A", 3], ["B", 3]]})");
  Book book = split_book(pdf);
  // Both marks point at page 3, so together they give one tune start, which is not enough to split
  // by. The result is the same page-per-excerpt form as for a forced PDF without bookmarks.
  ASSERT_EQ(book.scores.size(), 40u) << "no index either: a page per excerpt";
  EXPECT_EQ(book.scores[3].title, "Página 0004");
}

// The entries give printed page numbers, which differ from the positions in the file: "Autumn
// Leaves" is printed as page 1 and stands at index 2, so the splitter has to find an offset of 1.
// Two tests share this book.
const char* kIndexedBook =
    R"({"pages": 40, "scores": [2, 40], "index": {"page": 1, "entries": [["Autumn Leaves", 1], ["Blue Bossa", 3],)"
    R"( ["Ceora Tune", 5], ["Donna Lee", 7], ["Equinox", 9], ["Footprints", 11], ["Giant Steps", 13],)"
    R"( ["Half Nelson", 15]]}})";

TEST_F(SplitterTest, APrintedIndexWithLeaders) {
  const std::string reason =
      "Separación obtenida del índice y de la numeración; comprueba el título y las páginas con el original.";
  Book book = split_book(make_pdf("index.pdf", kIndexedBook));
  // Front matter takes pages 0 and 1. The eight tunes start at index 2 and the last, printed as
  // 15, has 16 to 23. Pages 24 to 39 remain as 16 single pages, 25 excerpts in all.
  ASSERT_EQ(book.scores.size(), 1u + 8u + 16u);
  EXPECT_EQ(book.scores[0], (Excerpt{"Portada e índice", "0000.pdf", "Páginas auxiliares del libro; consulta el original.",
                                     false, {0, 1}}));
  EXPECT_EQ(book.scores[1], (Excerpt{"Autumn Leaves", "0001.pdf", reason, true, {2, 3}}));
  EXPECT_EQ(book.scores[8], (Excerpt{"Half Nelson", "0008.pdf", reason, true, {16, 17, 18, 19, 20, 21, 22, 23}}))
      << "a tune is at most 8 pages";
  EXPECT_EQ(book.scores[9], (Excerpt{"Página 0025", "0009.pdf", kLeftover, true, {24}}));
  EXPECT_EQ(book.scores.back().title, "Página 0040");
}

TEST_F(SplitterTest, AnIndexWithoutScorePagesGivesAPagePerExcerpt) {
  Book book = split_book(make_pdf(
      "noscore.pdf",
      R"({"pages": 40, "index": {"page": 1, "entries": [["Autumn Leaves", 1], ["Blue Bossa", 3], ["Ceora Tune", 5],)"
      R"( ["Donna Lee", 7], ["Equinox", 9], ["Footprints", 11], ["Giant Steps", 13], ["Half Nelson", 15]]}})"));
  // The index is the same as in the book above, but without score pages it cannot be tied to
  // positions in the file, so none of its titles is used.
  ASSERT_EQ(book.scores.size(), 40u);
  EXPECT_EQ(book.scores[0].review, kUnsure);
}

TEST_F(SplitterTest, AnUnreadablePdfFails) {
  write_file(work_ / "bad.pdf", "not a pdf");
  // Forced, so the run must end in an error and cannot pass the file off as a short PDF that is
  // left whole.
  auto text = split(work_ / "bad.pdf", true);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().substr(0, 30), "Engine could not convert score");
}

TEST_F(SplitterTest, ABookThroughTheImportJob) {
  // The tools folder of the job is HOME's: its printed-venv is the suite's.
  const fs::path tools = import::external::import_tools_folder();
  fs::create_directories(tools);
  // The link stands in for an installed tool, so the job finds the splitter by its normal lookup
  // and the slow environment is not built again.
  fs::create_directory_symlink(venv_home_->path() / "printed-venv", tools / "printed-venv");
  const fs::path pdf = make_pdf("Fake Book.pdf", kIndexedBook);
  const fs::path library = home_ / "library";
  fs::create_directory(library);
  // Recognition in phase 2 finds no program here and marks each piece.
  env_.set("PATH", (home_ / "no-programs").string());

  auto job = import::ImportJob::start_with_options({pdf}, library, import::RecognitionEngine::Printed, true,
                                                   ui::Repainter());
  ASSERT_TRUE(job) << job.error();
  std::vector<import::ImportEvent> events;
  // A monotonic clock keeps changes of the system time from stretching or cutting the limit. The
  // assertion in the loop turns a job that hangs into a failed test.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  while (events.empty() || !std::holds_alternative<import::ImportEvent::Finished>(events.back().value)) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the batch did not finish";
    // One poll may return several events or none, so they are gathered in order and only the last
    // one decides whether the batch is over.
    for (auto& e : job->poll()) events.push_back(std::move(e));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::vector<import::ImportEvent::Queued> queued;
  for (const auto& e : events) {
    if (auto* q = std::get_if<import::ImportEvent::Queued>(&e.value)) queued.push_back(*q);
  }
  // The whole book is announced by one event that lists its pieces, not by an event for each.
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].folder, library / "Fake Book");
  // The same 25 excerpts as in the printed index test: front matter, eight tunes and 16 leftover
  // pages. Index 1 is therefore the first tune.
  ASSERT_EQ(queued[0].paths.size(), 25u);
  EXPECT_EQ(queued[0].paths[1], library / "Fake Book" / "Autumn Leaves.json");
  // Checked after the batch has finished, so the charts must still be there although no
  // recognition program could run on them.
  for (const fs::path& piece : queued[0].paths) EXPECT_TRUE(fs::is_regular_file(piece)) << piece;
}

}  // namespace
