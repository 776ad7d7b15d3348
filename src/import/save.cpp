/*
 * Saves charts and makes book folders under the first free numbered name of a destination folder.
 * A save normalises the chart and renders its JSON in memory, writes that to a temporary file in
 * the same folder, syncs and closes it, and then moves it to its final name. Names are tested by
 * acting on them, with a move or a mkdir that fails when the name exists, so there is no separate
 * existence check that could go stale.
 */
#include "import/save.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "import/file_name.h"
#include "import/io_error.h"
#include "storage/file_io.h"

namespace import {
namespace {

constexpr int kTempAttempts = 64;

// The pick includes both ends, so the indices run from 0 to 61 and there are 62^6, about 57
// billion, suffixes. One engine per thread keeps concurrent saves from sharing generator state.
std::string random_suffix() {
  static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 engine{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
  std::string suffix(6, ' ');
  for (char& c : suffix) c = kAlphabet[pick(engine)];
  return suffix;
}

struct TempFile {
  std::filesystem::path path;
  storage::File file;
};

// ".tmp" and six random characters, new in `folder`, mode 0600.
std::expected<TempFile, int> create_temp(const std::filesystem::path& folder) {
  int error = EEXIST;
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    std::filesystem::path path = folder / (".tmp" + random_suffix());
    // O_EXCL makes the open fail with EEXIST when the name is in use, which is the one error worth
    // another suffix. After 64 such collisions the caller gets EEXIST.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) return TempFile{std::move(path), storage::File(fd)};
    error = errno;
    if (error != EEXIST) break;
  }
  return std::unexpected(error);
}

void remove_quietly(const std::filesystem::path& path) { ::unlink(path.c_str()); }

// A failed folder sync leaves the moved file in place; it is not reported.
void sync_folder(const std::filesystem::path& folder) {
  // The move changes the folder's entries, which the sync of the file itself does not cover, so
  // the folder is opened and synced too.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  storage::File dir(fd);
  (void)dir.full_sync();
}

// For the base "Song", n = 1 gives "Song.json" and n = 2 gives "Song (2).json".
std::string chart_file_name(const std::string& base, int n) {
  if (n == 1) return base + ".json";
  return base + " (" + std::to_string(n) + ").json";
}

// A relative destination is relative to the working folder.
std::filesystem::path folder_or_here(const std::filesystem::path& destination) {
  return destination.empty() ? std::filesystem::path(".") : destination;
}

}  // namespace

std::expected<detail::Move, int> detail::move_no_replace(const std::filesystem::path& from,
                                                        const std::filesystem::path& to, bool use_rename) {
  if (use_rename) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return Move::Moved;
    if (errno == EEXIST) return Move::Taken;
    // These three errors mean that the call or its flag is not supported here, so the hard link
    // below gets a try. Any other error would be no better there and is returned.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return std::unexpected(errno);
  }
  // link(2) never replaces an existing name either.
  if (::link(from.c_str(), to.c_str()) != 0) {
    if (errno == EEXIST) return Move::Taken;
    return std::unexpected(errno);
  }
  // After the link both names lead to the same file, so dropping the old one completes the move.
  remove_quietly(from);
  return Move::Moved;
}

std::expected<ImportedScore, std::string> detail::save_imported_chart(const std::filesystem::path& destination,
                                                                      const std::filesystem::path& source,
                                                                      const ImportResult& result,
                                                                      const Mover& move) {
  auto chart = model::Chart::normalize(result.chart);
  if (!chart) return std::unexpected(std::move(chart.error()));
  // Already normalised: written as it is, without a second normalisation.
  std::string json;
  chart->to_compact_json(json);
  const std::string base = safe_file_stem(file_stem(source).value_or("Score"));

  const std::filesystem::path folder = folder_or_here(destination);
  auto temp = create_temp(folder);
  if (!temp) return std::unexpected("Could not create file in open folder: " + io_error_text(temp.error()));
  // The way out for failures once the temporary file exists: it is removed, so the folder keeps no
  // partial chart.
  auto give_up = [&](std::string message) -> std::expected<ImportedScore, std::string> {
    (void)temp->file.close();
    remove_quietly(temp->path);
    return std::unexpected(std::move(message));
  };

  if (auto w = temp->file.write_all(json); !w) return give_up(w.error());
  if (auto s = temp->file.full_sync(); !s) return give_up(s.error());
  // Closing comes before the move because a close can still report a failed write.
  if (auto c = temp->file.close(); !c) return give_up(c.error());

  for (int n = 1; n <= kMaxNameNumber; ++n) {
    std::filesystem::path target = folder / chart_file_name(base, n);
    auto moved = move(temp->path, target);
    if (!moved) return give_up("Could not save imported score: " + io_error_text(moved.error()));
    // A taken name leaves the temporary file where it was, ready for the next number.
    if (*moved == Move::Taken) continue;
    sync_folder(folder);
    // Built from `destination`, not `folder`: an empty destination yields "Song.json" instead of
    // "./Song.json".
    return ImportedScore{destination / target.filename(), std::move(*chart), result.warnings};
  }
  return give_up("Too many files with this name in the folder.");
}

std::expected<ImportedScore, std::string> save_imported_chart(const std::filesystem::path& destination,
                                                              const std::filesystem::path& source,
                                                              const ImportResult& result) {
  return detail::save_imported_chart(destination, source, result,
                                     [](const auto& from, const auto& to) { return detail::move_no_replace(from, to); });
}

std::expected<std::filesystem::path, std::string> create_book_folder(const std::filesystem::path& destination,
                                                                     const std::filesystem::path& source) {
  const std::string base = safe_file_stem(file_stem(source).value_or("Book"));
  const std::filesystem::path folder = folder_or_here(destination);
  for (int i = 1; i <= kMaxNameNumber; ++i) {
    const std::string name = i == 1 ? base : base + " (" + std::to_string(i) + ")";
    // mkdir tests and claims the name in one step. An ordinary file of that name also gives EEXIST
    // and moves on to the next number.
    if (::mkdir((folder / name).c_str(), 0777) == 0) return destination / name;
    if (errno != EEXIST) return std::unexpected(io_error_text(errno));
  }
  return std::unexpected(std::string("Too many folders with this name."));
}

}  // namespace import
