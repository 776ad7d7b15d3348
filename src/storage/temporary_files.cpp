// The temporary files of `atomic_write` that writers killed in the middle of
// a write leave behind. Each name holds its writer's process id, so a file
// whose writer no longer runs can go; a running writer's file never does.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <system_error>

#include "storage/file_io.h"

namespace storage {
namespace {

namespace fs = std::filesystem;

// Digits only, at least one.
bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Another user's process answers EPERM: it runs.
bool process_runs(std::uint64_t pid) {
  if (pid == 0 || pid > static_cast<std::uint64_t>(INT32_MAX)) return true;  // names no single process
  if (pid == static_cast<std::uint64_t>(::getpid())) return true;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

std::size_t sweep(const fs::path& folder, bool below, int depth) {
  std::size_t removed = 0;
  std::error_code ec;
  fs::directory_iterator entries(folder, ec);
  if (ec) return 0;
  for (const fs::directory_iterator end; entries != end; entries.increment(ec)) {
    const fs::path& path = entries->path();
    const std::string name = path.filename().native();
    std::error_code kind_error;
    const fs::file_status status = entries->symlink_status(kind_error);
    if (kind_error) continue;
    if (fs::is_regular_file(status)) {
      const auto writer = temporary_file_writer(name);
      if (writer && !process_runs(*writer) && ::unlink(path.c_str()) == 0) ++removed;
    } else if (below && fs::is_directory(status) && !name.starts_with('.') && depth < 64) {
      removed += sweep(path, true, depth + 1);
    }
  }
  return removed;
}

}  // namespace

std::optional<std::uint64_t> temporary_file_writer(std::string_view name) {
  const std::string prefix = std::string(TEMP_PREFIX) + "-";
  const std::string suffix = "." + std::string(TEMP_EXTENSION);
  if (!name.starts_with(prefix) || !name.ends_with(suffix)) return std::nullopt;
  std::string_view middle = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  // nanoseconds-pid-counter
  const std::size_t first = middle.find('-');
  const std::size_t last = middle.rfind('-');
  if (first == std::string_view::npos || first == last) return std::nullopt;
  const std::string_view nanos = middle.substr(0, first);
  const std::string_view pid = middle.substr(first + 1, last - first - 1);
  const std::string_view counter = middle.substr(last + 1);
  if (!all_digits(nanos) || !all_digits(pid) || !all_digits(counter)) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(pid.data(), pid.data() + pid.size(), value);
  if (error != std::errc() || end != pid.data() + pid.size()) return std::nullopt;
  return value;
}

std::size_t remove_stale_temporary_files(const fs::path& folder, bool below) { return sweep(folder, below, 0); }

}  // namespace storage
