/*
 * Runs real /bin/sh children through run_engine and checks what a run leaves behind: the returned
 * result, whose error text is compared in full, and the engine.log file in the work folder. Most
 * tests go through run_shell, which supplies a cancel flag that stays false; tests that need their
 * own flag, program, folder or environment call run_engine directly. Two tests feed fixed input to
 * the detail helpers for status text and log tail and start no child. The checks rely on Linux
 * features such as /proc.
 */
#include "import/external/runner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using import::CancelFlag;
using import::external::Command;
using import::external::run_engine;
using test_support::ScratchDir;
using test_support::read_file;
using test_support::write_file;

// A /bin/sh child running `script` in the work folder.
Command shell(const fs::path& folder, std::string script) {
  // The script is a single argument after -c, so it needs no extra quoting; the last braces leave
  // the environment defaults empty.
  return Command{"/bin/sh", {"-c", std::move(script)}, folder, {}};
}

// The scratch folder is both the child's working directory and the place of engine.log, so scripts
// can use relative names. The limit is in seconds.
std::expected<void, std::string> run_shell(const ScratchDir& dir, std::string script, std::uint64_t limit = 30) {
  CancelFlag cancel{false};
  return run_engine(shell(dir.path(), std::move(script)), dir.path(), cancel, limit);
}

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Waits for a file the child writes, for at most 20 s.
bool wait_for_file(const fs::path& path) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!fs::exists(path)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

TEST(RunEngine, HowAChildEnds) {
  struct Case {
    const char* script;
    const char* expected;  // empty: success
  };
  // $$ is the shell's own pid, so the shell itself dies by the signal; if a child of it died
  // instead, the shell would report an ordinary exit status. "ulimit -c 0" asks for no core file,
  // which would add "(core dumped)" to the text.
  const Case cases[] = {
      {"echo fine", ""},
      {"printf 'bad\\n'; exit 3", "Engine could not convert score (exit status: 3).\nbad\n"},
      {"echo to-stderr >&2; exit 1", "Engine could not convert score (exit status: 1).\nto-stderr\n"},
      {"ulimit -c 0; kill -SEGV $$", "Engine could not convert score (signal: 11 (SIGSEGV)).\n"},
      {"ulimit -c 0; kill -KILL $$", "Engine could not convert score (signal: 9 (SIGKILL)).\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    auto result = run_shell(dir, c.script);
    if (std::string_view(c.expected).empty()) {
      // The streamed text is evaluated only when the check fails, so error() is not called on a
      // successful result.
      EXPECT_TRUE(result) << c.script << ": " << result.error();
    } else {
      ASSERT_FALSE(result) << c.script;
      EXPECT_EQ(result.error(), c.expected) << c.script;
    }
  }
}

TEST(RunEngine, ACoreDumpIsNamed) {
  const std::string pattern = read_file("/proc/sys/kernel/core_pattern");
  if (pattern.empty() || pattern == "\n") GTEST_SKIP() << "this system writes no core files";
  ScratchDir dir;
  // Exit status 42 is a marker for a shell that may not raise its core limit, which the test turns
  // into a skip and not a failure.
  auto result = run_shell(dir, "ulimit -c unlimited 2>/dev/null || exit 42; kill -SEGV $$");
  ASSERT_FALSE(result);
  if (result.error().find("exit status: 42") != std::string::npos) GTEST_SKIP() << "core files are limited to 0";
  if (result.error().find("core dumped") == std::string::npos) GTEST_SKIP() << "no core was written here";
  EXPECT_EQ(result.error(), "Engine could not convert score (signal: 11 (SIGSEGV) (core dumped)).\n");
}

TEST(RunEngine, StatusTexts) {
  using import::external::detail::exit_status_text;
  // W_EXITCODE puts the exit code in the second byte and the signal in the low bits: (3, 0) gives
  // 768 and (0, SIGKILL) gives 9. WCOREFLAG adds 128, so SIGSEGV with a core is 139.
  EXPECT_EQ(exit_status_text(W_EXITCODE(0, 0)), "exit status: 0");
  EXPECT_EQ(exit_status_text(W_EXITCODE(3, 0)), "exit status: 3");
  EXPECT_EQ(exit_status_text(W_EXITCODE(255, 0)), "exit status: 255");
  EXPECT_EQ(exit_status_text(W_EXITCODE(0, SIGKILL)), "signal: 9 (SIGKILL)");
  EXPECT_EQ(exit_status_text(W_EXITCODE(0, SIGSEGV) | WCOREFLAG), "signal: 11 (SIGSEGV) (core dumped)");
  EXPECT_EQ(exit_status_text(W_EXITCODE(0, SIGABRT) | WCOREFLAG), "signal: 6 (SIGABRT) (core dumped)");
}

TEST(RunEngine, TheMessageEndsWithTheLastCharactersOfTheLog) {
  // 3,200 one-byte and 1,800 two-byte characters: the tail is every "é",
  // 3,600 bytes, where a cut by bytes would keep half of them.
  ScratchDir dir;
  // The payload is 5,000 characters in 6,800 bytes. A tail of 1,800 bytes would hold only 900 of
  // the two-byte characters.
  write_file(dir / "payload", repeat("a", 3200) + repeat("\u00e9", 1800));
  auto result = run_shell(dir, "cat payload; exit 3");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Engine could not convert score (exit status: 3).\n" + repeat("\u00e9", 1800));
}

// The count is in decoded characters, and a replacement counts as one: "a", a bad byte and "b" fit
// in 3. In the four-character case a count of 3 drops only the "x", though the rest takes 9 bytes.
TEST(RunEngine, LossyTail) {
  using import::external::detail::lossy_tail;
  struct Case {
    std::string bytes;
    std::size_t count;
    std::string expected;
  };
  const Case cases[] = {
      {"abc", 2, "bc"},
      {"abc", 10, "abc"},
      {"x\u00e9\u20ac\U0001D11E", 3, "\u00e9\u20ac\U0001D11E"},
      {"a\xff" "b", 3, "a\uFFFD" "b"},
      // One replacement for the whole cut-off sequence, as a decoder gives.
      {"a\xe2\x82", 5, "a\uFFFD"},
      {"\xf0\x9d\x84" "z", 5, "\uFFFDz"},
      // Surrogates and overlong forms are ill-formed byte by byte.
      {"\xed\xa0\x80", 5, "\uFFFD\uFFFD\uFFFD"},
      {"\xc0\xaf", 5, "\uFFFD\uFFFD"},
      {"", 5, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(lossy_tail(c.bytes, c.count), c.expected) << c.bytes;
}

TEST(RunEngine, TheTimeLimit) {
  ScratchDir dir;
  const auto start = std::chrono::steady_clock::now();
  auto result = run_shell(dir, "sleep 300", 1);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Import exceeded 1 seconds. Try fewer pages or a clearer image.");
  // The lower bound catches a limit that strikes early. The upper one is generous for slow
  // machines yet far below the 300 s sleep.
  EXPECT_GE(elapsed, std::chrono::seconds(1));
  EXPECT_LT(elapsed, std::chrono::seconds(30)) << "the program must be stopped at its limit, not left to run";
}

TEST(RunEngine, TheLogLimit) {
  {
    // Exactly 2 MiB is allowed; the child stays a while so that several
    // cycles look at the full log.
    ScratchDir dir;
    auto result = run_shell(dir, "head -c 2097152 /dev/zero; sleep 0.2; exit 0");
    EXPECT_TRUE(result) << result.error();
    EXPECT_EQ(fs::file_size(dir / "engine.log"), 2'097'152u);
  }
  {
    ScratchDir dir;
    // One byte more than 2 MiB. The exec turns the shell into a long sleep, so the child does not
    // end by itself; if the log size were not noticed, the 30 s limit would give a different
    // error.
    auto result = run_shell(dir, "head -c 2097153 /dev/zero; exec sleep 300");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Engine stopped after too many errors.");
  }
}

TEST(RunEngine, CancelKillsTheWholeGroup) {
  // Orphans of the killed group come to this process, which reaps them, so
  // that a dead grandchild does not linger as a zombie of a reaper-less init.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  ScratchDir dir;
  CancelFlag cancel{false};
  // run_engine blocks until the child is gone, so the flag has to be set from another thread.
  // Waiting for the file ensures that the shell and its background sleep were started first.
  std::thread canceller([&] {
    if (wait_for_file(dir / "started")) cancel.store(true);
  });
  // The mv makes "started" appear with its content complete. Written directly, it could be seen
  // while still empty, and a kill at that moment would leave no number to parse.
  auto result = run_engine(shell(dir.path(), "sleep 300 & echo $$ > pgid.tmp && mv pgid.tmp started; wait"),
                           dir.path(), cancel, 60);
  // Joined before any assertion, because a failed ASSERT returns from the test and destroying a
  // joinable thread terminates the program.
  canceller.join();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Import canceled.");

  const pid_t pgid = std::stoi(read_file(dir / "started"));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    // A zombie still counts as a member of its group, so dead members are reaped before each
    // probe.
    while (::waitpid(-pgid, nullptr, WNOHANG) > 0) {
    }
    errno = 0;
    // Signal 0 delivers nothing and only tests for existence; ESRCH means that no process of the
    // group is left.
    if (::kill(-pgid, 0) != 0 && errno == ESRCH) break;
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the group still has a process";
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

TEST(RunEngine, CancelBeforeTheStartRunsNothing) {
  ScratchDir dir;
  CancelFlag cancel{true};
  auto result = run_engine(shell(dir.path(), "touch ran"), dir.path(), cancel, 10);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Import canceled.");
  // The missing files show that the flag is looked at before the log is created and before the
  // child starts.
  EXPECT_FALSE(fs::exists(dir / "ran"));
  EXPECT_FALSE(fs::exists(dir / "engine.log"));
}

TEST(RunEngine, ProgramsThatCannotStart) {
  ScratchDir dir;
  // The content is a valid script, so only the missing execute bits of mode 0644 can stop it; that
  // holds for root too.
  write_file(dir / "not-executable", "#!/bin/sh\nexit 0\n");
  ::chmod((dir / "not-executable").c_str(), 0644);
  CancelFlag cancel{false};
  struct Case {
    fs::path program;
    const char* expected;
  };
  const Case cases[] = {
      {dir / "missing", "Could not start import engine: No such file or directory"},
      {dir / "not-executable", "Could not start import engine: Permission denied"},
      {"", "Could not start import engine: No such file or directory"},
  };
  for (const Case& c : cases) {
    auto result = run_engine(Command{c.program, {}, dir.path(), {}}, dir.path(), cancel, 10);
    ASSERT_FALSE(result) << c.program;
    EXPECT_EQ(result.error(), c.expected) << c.program;
  }
}

TEST(RunEngine, WithoutAWorkFolderTheLogCannotBeMade) {
  ScratchDir dir;
  CancelFlag cancel{false};
  // The command's own folder exists and only the log's folder is missing, so the error is the bare
  // system text without the "Could not start" prefix.
  auto result = run_engine(shell(dir.path(), "true"), dir / "gone", cancel, 10);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "No such file or directory");
}

TEST(RunEngine, WhatTheChildGets) {
  // A descriptor this process opened without close-on-exec must not reach
  // the child: it sees its three standard streams only.
  ScratchDir dir;
  write_file(dir / "held", "x");
  const int leaked = ::open((dir / "held").c_str(), O_RDONLY);
  // A number below 3 would pass for a standard stream and the leak check would prove nothing.
  ASSERT_GE(leaked, 3);
  ::umask(022);
  // The -e test drops the descriptor the shell opened to list the directory, which is closed again
  // by then. Field 5 of /proc/$$/stat is the process group.
  auto result = run_shell(dir,
                          "for f in /proc/$$/fd/*; do [ -e \"$f\" ] && echo \"fd ${f##*/}\"; done; "
                          "readlink /proc/$$/fd/0; pwd; echo \"gid $(cut -d' ' -f5 /proc/$$/stat) pid $$\"");
  ::close(leaked);
  ASSERT_TRUE(result) << result.error();
  const std::string log = read_file(dir / "engine.log");
  const std::string folder = fs::canonical(dir.path()).string();
  EXPECT_EQ(log.substr(0, log.find("gid")), "fd 0\nfd 1\nfd 2\n/dev/null\n" + folder + "\n");
  const std::string ids = log.substr(log.find("gid"));
  // The 5 skips " pid ", and the rest keeps its newline: "gid 812 pid 812\n" gives "812\n", so the
  // last character is cut where the number is expected as the group.
  const std::string pid = ids.substr(ids.find(" pid ") + 5);
  EXPECT_EQ(ids, "gid " + pid.substr(0, pid.size() - 1) + " pid " + pid) << "the child leads its own group";
  // The umask is set to 022 before the run because a stricter inherited one, such as 077, would
  // turn 0644 into 0600.
  EXPECT_EQ(test_support::mode_of(dir / "engine.log"), 0644u);
}

TEST(RunEngine, EachRunEmptiesTheLog) {
  ScratchDir dir;
  // The first line is longer than the second, so overwriting without truncating would leave its
  // end in the log.
  ASSERT_TRUE(run_shell(dir, "echo first run with a longer line"));
  ASSERT_TRUE(run_shell(dir, "echo second"));
  EXPECT_EQ(read_file(dir / "engine.log"), "second\n");
}

TEST(RunEngine, EnvironmentDefaultsFillOnlyWhatIsUnset) {
  ScratchDir dir;
  CancelFlag cancel{false};
  ::setenv("VARNOK_TEST_SET", "kept", 1);
  ::unsetenv("VARNOK_TEST_UNSET");
  Command command = shell(dir.path(), "echo \"$VARNOK_TEST_SET $VARNOK_TEST_UNSET $HOME\"");
  // One variable is already set and must keep its value, the other is unset and takes the default.
  // HOME shows that the rest of the environment is inherited.
  command.environment_defaults = {{"VARNOK_TEST_SET", "replaced"}, {"VARNOK_TEST_UNSET", "added"}};
  ASSERT_TRUE(run_engine(command, dir.path(), cancel, 10));
  EXPECT_EQ(read_file(dir / "engine.log"), std::string("kept added ") + std::getenv("HOME") + "\n");
  ::unsetenv("VARNOK_TEST_SET");
}

TEST(RunEngine, ARelativeProgramIsFoundFromThisProcesssFolder) {
  ScratchDir dir;
  fs::create_directory(dir / "work");
  write_file(dir / "tool", "#!/bin/sh\necho ran in \"$(pwd)\"\n");
  ::chmod((dir / "tool").c_str(), 0755);
  const fs::path before = fs::current_path();
  // "tool" exists here but not in "work", so the run succeeds only if the name is resolved against
  // this folder and not the child's.
  fs::current_path(dir.path());
  CancelFlag cancel{false};
  auto result = run_engine(Command{"tool", {}, dir / "work", {}}, dir / "work", cancel, 10);
  // The current folder belongs to the whole process, so it is restored before an assertion can
  // leave the test.
  fs::current_path(before);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(read_file(dir / "work" / "engine.log"), "ran in " + fs::canonical(dir / "work").string() + "\n");
}

}  // namespace
