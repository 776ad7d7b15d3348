/*
 * Runs one outside program to its end under a time limit, a log size limit and a cancel flag.
 * run_engine opens the log, spawn starts the program in its own process group with both output
 * streams going to that log, and supervise polls until it exits or must be stopped. Stops go
 * through kill_engine_group, which signals the whole group and reaps the child; the status in
 * Child records that it has been reaped. A failed exit is reported with the end of the log, which
 * lossy_tail makes valid UTF-8.
 */
#include "import/external/runner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "import/io_error.h"
#include "import/read_limited.h"

extern char** environ;

namespace import::external {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Outcome = std::expected<void, std::string>;

// Sets how soon an exit, a cancellation or an exceeded limit is noticed.
constexpr auto kPollInterval = std::chrono::milliseconds(50);

std::unexpected<std::string> fail(std::string message) { return std::unexpected(std::move(message)); }

// An owned descriptor, closed on every path out of the run.
class Fd {
 public:
  // A negative number means no descriptor, as after a failed open; the destructor then closes
  // nothing.
  explicit Fd(int fd = -1) : fd_(fd) {}
  // A copy would close the same number twice, and by then it might belong to another file.
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// A close-on-exec copy of `fd` numbered 3 or above, so that placing the
// child's standard streams can never overwrite it.
int duplicate_above_stdio(int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 3); }

// Creates or empties the log; the handle is numbered 3 or above too (a
// program started with a standard stream closed would get it as 0, 1 or 2).
int open_log(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0 || fd > 2) return fd;
  const int moved = duplicate_above_stdio(fd);
  // The close below may change errno, which run_engine reads for its message if the duplication
  // failed.
  const int error = errno;
  ::close(fd);
  errno = error;
  return moved;
}

// The spawn call's attribute and file-action objects, destroyed on return.
struct SpawnSetup {
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  SpawnSetup() {
    ::posix_spawnattr_init(&attr);
    ::posix_spawn_file_actions_init(&actions);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  ~SpawnSetup() {
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attr);
  }
};

// The program's environment with the command's defaults added where unset.
std::vector<std::string> child_environment(const Command& command, bool& changed) {
  std::vector<std::string> entries;
  changed = false;
  for (const auto& [name, value] : command.environment_defaults) {
    // A variable set to an empty value counts as set and is kept.
    if (std::getenv(name.c_str()) == nullptr) {
      entries.push_back(name + "=" + value);
      changed = true;
    }
  }
  // With nothing to add, the list stays empty and spawn passes this process's own environment.
  if (!changed) return {};
  for (char** e = environ; *e != nullptr; ++e) entries.emplace_back(*e);
  return entries;
}

// Starts the child; the error number of a failed start.
std::expected<pid_t, int> spawn(const Command& command, int out_fd, int err_fd) {
  SpawnSetup setup;
  // The child performs these actions in the order they are added. Standard input is empty, so a
  // program that asks a question meets end of file instead of waiting.
  int rc = ::posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  // Both sources are numbered 3 or above, so filling 0, 1 and 2 cannot destroy them. The copies
  // lose the close-on-exec flag and stay open in the program.
  if (rc == 0) rc = ::posix_spawn_file_actions_adddup2(&setup.actions, out_fd, 1);
  if (rc == 0) rc = ::posix_spawn_file_actions_adddup2(&setup.actions, err_fd, 2);
  // Must follow the two copies, whose sources it closes. It also keeps the child from inheriting
  // other descriptors of this process.
  if (rc == 0) rc = ::posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
  if (rc == 0 && command.working_folder) {
    rc = ::posix_spawn_file_actions_addchdir_np(&setup.actions, command.working_folder->c_str());
  }
  if (rc == 0) rc = ::posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETPGROUP);
  // Group 0 means a new group numbered like the child. kill_engine_group relies on this when it
  // signals the negative pid, which also reaches helpers the program started in that group.
  if (rc == 0) rc = ::posix_spawnattr_setpgroup(&setup.attr, 0);
  if (rc != 0) return std::unexpected(rc);

  // A relative program names a file relative to this process's folder, not
  // the child's.
  fs::path program = command.program;
  if (command.working_folder && !program.empty() && program.is_relative()) {
    std::error_code ec;
    fs::path absolute = fs::absolute(program, ec);
    if (!ec) program = std::move(absolute);
  }

  // The pointers borrow from `program` and `command`, which must stay unchanged until the spawn
  // call returns; the casts only satisfy its C signature.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : command.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  bool changed = false;
  std::vector<std::string> env_entries = child_environment(command, changed);
  std::vector<char*> envp;
  if (changed) {
    for (std::string& e : env_entries) envp.push_back(e.data());
    envp.push_back(nullptr);
  }

  pid_t pid = -1;
  // This form does not search PATH, so the program must be a path. The error is the return value,
  // not errno.
  rc = ::posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attr, argv.data(),
                     changed ? envp.data() : environ);
  if (rc != 0) return std::unexpected(rc);
  return pid;
}

// Sleeps the whole interval, going on after an interrupting signal.
void sleep_interval() {
  struct timespec left{0, std::chrono::nanoseconds(kPollInterval).count()};
  // An interrupted call stores the remaining time in `left`, so the next round sleeps only the
  // rest.
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

std::string exceeded_message(std::uint64_t limit_seconds) {
  return "Import exceeded " + std::to_string(limit_seconds) + " seconds. Try fewer pages or a clearer image.";
}

// If the log cannot be read back, the tail stays empty and the message still gives the exit
// status.
Outcome failed_exit(int status, const fs::path& log) {
  std::string tail;
  if (auto bytes = read_limited(log, kMaxLogBytes)) {
    tail = detail::lossy_tail(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()),
                              kLogTailChars);
  }
  return fail("Engine could not convert score (" + detail::exit_status_text(status) + ").\n" + tail);
}

// Watches a started child to its end or its stop.
Outcome supervise(Child& child, int log_fd, const fs::path& log, const CancelFlag& cancel,
                  std::uint64_t limit_seconds) {
  const Clock::time_point started = Clock::now();
  const auto limit = std::chrono::seconds(limit_seconds);
  // Catches a cancellation that came between run_engine's own check and the start of the child.
  if (cancel.load(std::memory_order_relaxed)) {
    kill_engine_group(child);
    return fail(std::string(kCanceled));
  }
  for (;;) {
    if (Clock::now() - started > limit) {
      kill_engine_group(child);
      return fail(exceeded_message(limit_seconds));
    }
    struct stat st{};
    // Asks the open handle, so the size is that of the file being written even if its name is
    // removed or reused. A failed query does not stop the run.
    if (::fstat(log_fd, &st) == 0 && static_cast<std::uint64_t>(st.st_size) > kMaxLogBytes) {
      kill_engine_group(child);
      return fail("Engine stopped after too many errors.");
    }
    int status = 0;
    // WNOHANG returns 0 while the child is running, which leads on to the sleep.
    const pid_t waited = ::waitpid(child.pid, &status, WNOHANG);
    if (waited == child.pid) {
      child.status = status;
      break;
    }
    if (waited < 0 && errno != EINTR) {
      // Saved first, because the kill and wait calls below can overwrite errno.
      const int error = errno;
      kill_engine_group(child);
      return fail("Could not wait for engine: " + io_error_text(error));
    }
    sleep_interval();
    if (cancel.load(std::memory_order_relaxed)) {
      kill_engine_group(child);
      return fail(std::string(kCanceled));
    }
  }
  if (WIFEXITED(*child.status) && WEXITSTATUS(*child.status) == 0) return {};
  return failed_exit(*child.status, log);
}

}  // namespace

// Safe to call on a child that never started: with pid 0 the group signal would hit this program's
// own group, hence the guard.
void kill_engine_group(Child& child) {
  if (child.pid <= 0) return;
  ::kill(-child.pid, SIGKILL);
  // A reaped pid may already belong to another process, so the child is neither signalled by its
  // own number nor waited for again.
  if (child.status) return;
  ::kill(child.pid, SIGKILL);
  int status = 0;
  for (;;) {
    const pid_t waited = ::waitpid(child.pid, &status, 0);
    if (waited == child.pid) {
      child.status = status;
      return;
    }
    // An interrupted wait is repeated. Any other error means there is nothing left to wait for,
    // and the status stays unset.
    if (waited < 0 && errno != EINTR) return;
  }
}

std::expected<void, std::string> run_engine(Command command, const fs::path& work_folder, const CancelFlag& cancel,
                                            std::uint64_t limit_seconds) {
  if (auto c = check_canceled(cancel); !c) return c;

  const fs::path log = work_folder / kLogName;
  Fd log_fd(open_log(log));
  if (log_fd.get() < 0) return fail(io_error_text(errno));
  // The duplicate shares its file offset with the log handle, so standard output and standard
  // error follow one another in the log instead of overwriting each other.
  Fd out_fd(duplicate_above_stdio(log_fd.get()));
  if (out_fd.get() < 0) return fail(io_error_text(errno));

  auto pid = spawn(command, out_fd.get(), log_fd.get());
  if (!pid) return fail("Could not start import engine: " + io_error_text(pid.error()));
  Child child{*pid, std::nullopt};
  // `log_fd` stays open until this returns, because the size check needs it.
  return supervise(child, log_fd.get(), log, cancel, limit_seconds);
}

namespace detail {

// Decodes a raw wait status: on Linux 768 gives "exit status: 3" and 9 gives "signal: 9
// (SIGKILL)". A signal without a known abbreviation is shown by number alone.
std::string exit_status_text(int status) {
  if (WIFEXITED(status)) return "exit status: " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    std::string text = "signal: " + std::to_string(sig);
    if (const char* abbrev = ::sigabbrev_np(sig)) text += std::string(" (SIG") + abbrev + ")";
    if (WCOREDUMP(status)) text += " (core dumped)";
    return text;
  }
  if (WIFSTOPPED(status)) {
    const int sig = WSTOPSIG(status);
    std::string text = "stopped (not terminated) by signal: " + std::to_string(sig);
    if (const char* abbrev = ::sigabbrev_np(sig)) text += std::string(" (SIG") + abbrev + ")";
    return text;
  }
  return "unrecognised wait status: " + std::to_string(status);
}

namespace {

// Length of the well-formed sequence at `i`, or 0; `bad` then holds the
// length of the maximal ill-formed prefix to replace (at least 1).
std::size_t well_formed_length(std::string_view s, std::size_t i, std::size_t& bad) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = byte(i);
  bad = 1;
  if (c < 0x80) return 1;
  std::size_t len = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    // Only the second byte has narrower ranges: after E0 and F0 they exclude overlong forms, after
    // ED surrogates, and after F4 values above U+10FFFF.
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t k = 1; k < len; ++k) {
    if (i + k >= s.size()) return 0;
    const unsigned char b = byte(i + k);
    const bool ok = k == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
    if (!ok) return 0;
    // Bytes accepted so far are replaced together. For E2 82 41, 82 fits and sets `bad` to 2, then
    // 41 does not fit: the first two bytes give one replacement character and 41 is read next as
    // "A".
    bad = k + 1;
  }
  return len;
}

}  // namespace

std::string lossy_tail(std::string_view bytes, std::size_t count) {
  std::string text;
  text.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t bad = 1;
    const std::size_t len = well_formed_length(bytes, i, bad);
    if (len > 0) {
      text.append(bytes.substr(i, len));
      i += len;
    } else {
      // U+FFFD in UTF-8. `bad` is at least 1, so the loop moves on at every byte.
      text += "\xEF\xBF\xBD";
      i += bad;
    }
  }
  // Walk back `count` characters from the end over the now valid text.
  std::size_t begin = text.size();
  for (std::size_t taken = 0; taken < count && begin > 0; ++taken) {
    // Steps over continuation bytes to the start of a character. For the bytes 61 C3 A9 and a
    // count of 1, `begin` goes from 3 to 2 and then to 1, which keeps C3 A9 whole. A count beyond
    // the length returns the full text.
    do {
      --begin;
    } while (begin > 0 && (static_cast<unsigned char>(text[begin]) & 0xC0) == 0x80);
  }
  return text.substr(begin);
}

}  // namespace detail

}  // namespace import::external
