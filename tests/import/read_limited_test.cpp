/*
 * Runs import::read_limited against real files in a scratch folder to check its size cap, the
 * kinds of file it refuses and that it closes what it opens. error_of folds both outcomes into one
 * string, so byte counts and error texts are compared alike. The growth test calls the detail
 * version, whose third argument lets the file change after its size has been checked.
 */
#include "import/read_limited.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "support/scratch_dir.h"

namespace {

using test_support::ScratchDir;
using test_support::write_file;

constexpr std::uint64_t kMiB = 1'048'576;

std::string error_of(const std::filesystem::path& path, std::uint64_t cap) {
  auto r = import::read_limited(path, cap);
  return r ? std::string("read ") + std::to_string(r->size()) + " bytes" : r.error();
}

TEST(ReadLimited, CapsAndFileKinds) {
  ScratchDir dir;
  write_file(dir / "exact", std::string(1000, 'a'));
  write_file(dir / "over", std::string(1001, 'a'));
  write_file(dir / "empty", "");
  std::filesystem::create_directory(dir / "folder.xml");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);

  EXPECT_EQ(error_of(dir / "exact", 1000), "read 1000 bytes");
  EXPECT_EQ(error_of(dir / "empty", 1000), "read 0 bytes");
  // The message gives the cap in whole megabytes, and 1000 / 1048576 rounds down to 0; the check
  // itself works in bytes.
  EXPECT_EQ(error_of(dir / "over", 1000), "Expected a file up to 0 MB.");
  EXPECT_EQ(error_of(dir / "over", 3 * kMiB / 2), "read 1001 bytes");
  EXPECT_EQ(error_of(dir / "folder.xml", 64 * kMiB), "Expected a file up to 64 MB.");
  // No writer: a blocking open would wait for ever.
  EXPECT_EQ(error_of(dir / "pipe", 96 * kMiB), "Expected a file up to 96 MB.");
  // Reading this device never reaches an end, so it is refused with the same text as a folder or a
  // pipe.
  EXPECT_EQ(error_of("/dev/zero", 64 * kMiB), "Expected a file up to 64 MB.");
  EXPECT_EQ(error_of(dir / "missing", 64 * kMiB),
            "Could not read " + (dir / "missing").string() + ": No such file or directory");
  // The explicit length 3 keeps the NUL inside the string; without it the path would be just "a".
  const std::string nul = error_of(std::string("a\0b", 3), 64 * kMiB);
  EXPECT_TRUE(nul.starts_with("Could not read a") && nul.ends_with(": Invalid argument")) << nul;
}

TEST(ReadLimited, ReadsAtMostCapPlusOne) {
  ScratchDir dir;
  const auto path = dir / "grows";
  write_file(path, std::string(100, 'a'));
  // The file passes the size check, then grows far past the cap.
  auto r = import::detail::read_limited(path, 100, [&] {
    std::ofstream(path, std::ios::app) << std::string(5000, 'b');
  });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "File exceeds size limit.");

  write_file(path, std::string(50, 'a'));
  // 50 + 50 bytes land exactly on the cap of 100, which still counts as within it.
  r = import::detail::read_limited(path, 100, [&] { std::ofstream(path, std::ios::app) << std::string(50, 'b'); });
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->size(), 100u);
}

TEST(ReadLimited, LeavesNoDescriptorOpen) {
  ScratchDir dir;
  write_file(dir / "a", "abc");
  std::filesystem::create_directory(dir / "folder");
  // POSIX hands out the lowest free descriptor number, so getting the same number after the three
  // reads shows that success, the size refusal and the folder refusal left nothing open.
  const int before = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ::close(before);
  (void)import::read_limited(dir / "a", 10);
  (void)import::read_limited(dir / "a", 1);
  (void)import::read_limited(dir / "folder", 10);
  const int after = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ::close(after);
  EXPECT_EQ(after, before);
}

}  // namespace
