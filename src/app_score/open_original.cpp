/*
 * Copies a source's bytes into a fresh temporary file, spawns an opener program on it and reports
 * the program's exit over a channel. Writing and spawning run on the caller's thread, and the
 * first failure returns its message; the wait for the child runs on a detached thread. The result
 * carries the shared file handle, so the copy stays on disk while a holder keeps it.
 */
#include "app_score/open_original.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

extern char** environ;

namespace app_score {

namespace {

std::string error_text(int error) { return std::strerror(error); }

std::expected<std::shared_ptr<const score_view::TemporaryFile>, std::string> write_copy(
    const std::vector<std::uint8_t>& bytes, const std::string& extension) {
  std::error_code ec;
  const std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
  if (ec) return std::unexpected(ec.message());
  const std::string suffix = "." + extension;
  std::string name = (dir / ("varnok-original-XXXXXX" + suffix)).string();
  // mkstemps opens with O_CREAT | O_EXCL and mode 0600.
  const int fd = ::mkstemps(name.data(), static_cast<int>(suffix.size()));
  if (fd < 0) return std::unexpected(error_text(errno));
  auto file = std::make_shared<const score_view::TemporaryFile>(name);  // deletes it on any failure below
  std::size_t written = 0;
  // A write may take fewer bytes than asked, so the loop goes on from the count written so far.
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Kept before close, which may overwrite errno.
      const int error = errno;
      ::close(fd);
      return std::unexpected(error_text(error));
    }
    written += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return std::unexpected(error_text(errno));
  return file;
}

}  // namespace

std::expected<OriginalOpening, std::string> start_opening(const notation::ScoreSource& source, const char* opener) {
  auto bytes = source.bytes();
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto file = write_copy(*bytes, source.extension);
  if (!file) return std::unexpected(std::move(file.error()));

  std::string program = opener, path = (*file)->path().string();
  char* argv[] = {program.data(), path.data(), nullptr};
  pid_t pid = 0;
  if (const int error = ::posix_spawnp(&pid, opener, nullptr, nullptr, argv, environ); error != 0) {
    return std::unexpected(error_text(error));
  }

  auto [tx, rx] = channel::channel<std::expected<void, std::string>>();
  std::thread([pid, tx = std::move(tx)]() mutable {
    int status = 0;
    pid_t got = 0;
    do got = ::waitpid(pid, &status, 0);
    while (got < 0 && errno == EINTR);
    // A failed wait, death by a signal and a nonzero exit code all count as failure.
    const bool ok = got == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    tx.send(ok ? std::expected<void, std::string>{} : std::unexpected(std::string(kCouldNotOpenOriginal)));
  }).detach();
  return OriginalOpening{std::move(*file), std::move(rx)};
}

}  // namespace app_score
