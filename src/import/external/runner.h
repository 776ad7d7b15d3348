// Running one outside program for the import.
//
// The child starts from an argument vector, never through a shell, as the
// leader of a new process group, in the command's working folder, with
// standard input from /dev/null and standard output and error in
// "engine.log" of the run's work folder (emptied first). It inherits no
// descriptor above 2: an inherited library lock would outlive the kill.
//
// While it runs, every 50 ms and in this order: the time limit, the log's
// size (more than 2 MiB stops it), then whether it has ended; after each
// sleep the cancel flag. Every stop kills the whole group. Runs on the
// import worker.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "import/import_result.h"

namespace import::external {

inline constexpr std::string_view kLogName = "engine.log";
inline constexpr std::uint64_t kMaxLogBytes = 2 * kMiB;
inline constexpr std::size_t kLogTailChars = 1800;
// The limit of every recognition program; the book splitter has its own.
inline constexpr std::uint64_t kEngineSeconds = 900;

// A prepared command line.
struct Command {
  std::filesystem::path program;
  std::vector<std::string> args;
  // The child's current folder; the program's own when none.
  std::optional<std::filesystem::path> working_folder;
  // Variables the child gets when the program's environment lacks them.
  std::vector<std::pair<std::string, std::string>> environment_defaults;
};

// Success when the child exits with status 0; otherwise one of
//   "Import canceled."
//   "Could not start import engine: {}"
//   "Import exceeded {} seconds. Try fewer pages or a clearer image."
//   "Engine stopped after too many errors."
//   "Could not wait for engine: {}"
//   "Engine could not convert score ({status}).\n{last 1,800 characters of the log}"
// or the system's text when the log cannot be created.
std::expected<void, std::string> run_engine(Command command, const std::filesystem::path& work_folder,
                                            const CancelFlag& cancel, std::uint64_t limit_seconds);

// A started child: its process id, which is also its group's.
struct Child {
  pid_t pid = -1;
  std::optional<int> status;  // set once it has been waited for
};

// Kills the child's whole group, then the child itself, and waits for it
// unless its end is already known. Grandchildren that left the group are not
// followed.
void kill_engine_group(Child& child);

namespace detail {
// A wait status as the platform prints it: "exit status: 3",
// "signal: 11 (SIGSEGV)", "signal: 6 (SIGABRT) (core dumped)".
std::string exit_status_text(int status);
// The last `count` characters of the bytes read as UTF-8, each ill-formed
// sequence read as U+FFFD.
std::string lossy_tail(std::string_view bytes, std::size_t count);
}  // namespace detail

}  // namespace import::external
