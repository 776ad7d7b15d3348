#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "storage/file_io.h"
#include "support/scratch_dir.h"

namespace {

using storage::File;
using storage::MIB;
using storage::read_text_limited;
using test_support::ScratchDir;
using test_support::write_file;

File open_read(const std::filesystem::path& path) {
  auto file = File::open_read(path);
  if (!file) ADD_FAILURE() << path << ": " << file.error();
  return file ? std::move(*file) : File();
}

bool is_closed(int fd) { return ::fcntl(fd, F_GETFD) == -1 && errno == EBADF; }

// A file of `size` NUL bytes (valid UTF-8) that takes no room on the disk.
void sparse_file(const std::filesystem::path& path, std::uint64_t size) {
  write_file(path, "");
  std::filesystem::resize_file(path, size);
}

TEST(ReadTextLimited, SizeCap) {
  struct Case {
    std::uint64_t cap;
    std::uint64_t size;
    const char* message;  // nullptr: read whole
  } cases[] = {
      {0, 0, nullptr},
      {0, 1, "File exceeds the 0 MB limit."},
      {10, 10, nullptr},
      {10, 11, "File exceeds the 0 MB limit."},
      {MIB, 3 * MIB, "File exceeds the 1 MB limit."},
      {storage::CHART_READ_CAP, storage::CHART_READ_CAP, nullptr},
      {storage::CHART_READ_CAP, storage::CHART_READ_CAP + 1, "File exceeds the 96 MB limit."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "cap " << c.cap << ", " << c.size << " bytes");
    ScratchDir dir;
    sparse_file(dir / "chart.json", c.size);
    File file = open_read(dir / "chart.json");
    const int fd = file.fd();
    auto text = read_text_limited(std::move(file), c.cap);
    EXPECT_TRUE(is_closed(fd));
    if (c.message == nullptr) {
      ASSERT_TRUE(text) << text.error();
      EXPECT_EQ(text->size(), c.size);
    } else {
      ASSERT_FALSE(text);
      EXPECT_EQ(text.error(), c.message);
    }
  }
}

// An endless source is refused after cap + 1 bytes instead of being read whole.
TEST(ReadTextLimited, StopsAfterTheCap) {
  auto text = read_text_limited(File(::open("/dev/zero", O_RDONLY | O_CLOEXEC)), MIB);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error(), "File exceeds the 1 MB limit.");
}

TEST(ReadTextLimited, ReadsWhatIsNotARegularFile) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ASSERT_EQ(::write(ends[1], "[1,2]", 5), 5);
  ::close(ends[1]);
  auto text = read_text_limited(File(ends[0]), MIB);
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text, "[1,2]");
}

TEST(ReadTextLimited, Utf8) {
  struct Case {
    std::string bytes;
    bool valid;
  } cases[] = {
      {"", true},
      {"{\"title\":\"Autumn Leaves\"}", true},
      {std::string("nul \0 inside", 12), true},
      {"Canci\xc3\xb3n \xe2\x82\xac \xf0\x9d\x84\x9e", true},  // é, €, a G clef above U+FFFF
      {"\xef\xbb\xbf{}", true},                              // byte order mark
      {"\xf4\x8f\xbf\xbf", true},                            // U+10FFFF
      {"\xff", false},
      {"Latin-1 Canci\xf3n", false},
      {"\xc0\x80", false},          // overlong NUL
      {"\xe0\x80\xaf", false},      // overlong "/"
      {"\xed\xa0\x80", false},      // surrogate U+D800
      {"\xf4\x90\x80\x80", false},  // above U+10FFFF
      {"\xe2\x82", false},          // cut short at the end
      {"\xe2\x82x", false},         // cut short before ASCII
      {"\x80", false},              // lone continuation byte
      {"abcdefgh\x80ijklmnop", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    ScratchDir dir;
    write_file(dir / "chart.json", c.bytes);
    auto text = read_text_limited(open_read(dir / "chart.json"), MIB);
    if (c.valid) {
      ASSERT_TRUE(text) << text.error();
      EXPECT_EQ(*text, c.bytes);
    } else {
      ASSERT_FALSE(text);
      EXPECT_EQ(text.error(), "File must contain UTF-8 text.");
    }
  }
}

TEST(ReadTextLimited, ReadErrorClosesTheFile) {
  ScratchDir dir;
  File folder = open_read(dir.path());  // opens, but reading a folder fails
  const int fd = folder.fd();
  auto text = read_text_limited(std::move(folder), MIB);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error(), "Could not read chart: " + std::system_category().message(EISDIR));
  EXPECT_TRUE(is_closed(fd));

  // With its path given, the message names the file.
  auto named = read_text_limited(open_read(dir.path()), MIB, dir.path());
  ASSERT_FALSE(named);
  EXPECT_EQ(named.error(), "Could not read chart: " + dir.path().string() + ": " + std::system_category().message(EISDIR));
}

// Opening never waits: a FIFO without a writer, a device or a socket is
// refused at once. Failures name the path, bytes that are not UTF-8 as U+FFFD.
TEST(FileOpenRead, FailuresNameThePathAndNothingWaits) {
  ScratchDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo.json").c_str(), 0600), 0);
  const struct {
    std::filesystem::path path;
    std::string message;
  } cases[] = {
      {dir / "missing.json", (dir / "missing.json").string() + ": " + std::system_category().message(ENOENT)},
      {dir / "caf\xe9.json", dir.path().string() + "/caf\uFFFD.json: " + std::system_category().message(ENOENT)},
      {dir / "fifo.json", (dir / "fifo.json").string() + ": Not a regular file"},
      {"/dev/null", "/dev/null: Not a regular file"},
  };
  for (const auto& c : cases) {
    auto file = File::open_read(c.path);
    ASSERT_FALSE(file) << c.path;
    EXPECT_EQ(file.error(), c.message);
  }
  // A folder opens; reading it fails.
  EXPECT_TRUE(File::open_read(dir.path()));
}

}  // namespace
