// Child processes for the window tests: an X server of their own and the
// window program, with its standard output collected line by line.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace runtime_test {

using Clock = std::chrono::steady_clock;

// Runs a command to its end and returns what it printed on standard output.
inline std::string capture(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// Reads a pipe to its end and closes it.
inline std::string drain(int fd) {
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
  close(fd);
  return text;
}

// The environment of this process with `set` added ("NAME=value") and the
// variables named in `unset` removed.
inline std::vector<std::string> environment(const std::vector<std::string>& set,
                                            const std::vector<std::string>& unset) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('='));
    bool dropped = false;
    for (const std::string& u : unset) dropped = dropped || u == name;
    for (const std::string& s : set) dropped = dropped || s.substr(0, s.find('=')) == name;
    if (!dropped) env.push_back(entry);
  }
  env.insert(env.end(), set.begin(), set.end());
  return env;
}

struct Outcome {
  int status = -1;
  std::string out, err;
};

// Runs argv[0] (a path) to its end in the environment of `environment`.
inline Outcome run(std::vector<std::string> args, const std::vector<std::string>& set = {},
                   const std::vector<std::string>& unset = {}) {
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, err[0]);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = environment(set, unset);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  close(err[1]);
  Outcome result;
  std::thread err_reader([&] { result.err = drain(err[0]); });
  result.out = drain(out[0]);
  err_reader.join();
  if (spawned != 0) return result;
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

class Child {
 public:
  // Starts argv[0] (looked up on PATH) with its standard output on a pipe.
  explicit Child(std::vector<std::string> argv) {
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    reader_ = std::thread([this, fd = fds[0]] { read_lines(fd); });
  }
  ~Child() {
    stop();
    if (reader_.joinable()) reader_.join();
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  // The process was reaped by the test itself.
  void forget() { pid_ = -1; }
  bool running() const { return pid_ > 0; }
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  struct Line {
    Clock::time_point at;
    std::string text;
  };
  std::vector<Line> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  // Waits until a line satisfies `pred`; its index, or none at the deadline.
  std::optional<std::size_t> wait_for(const std::function<bool(const std::string&)>& pred, std::size_t from,
                                      std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    std::optional<std::size_t> found;
    cv_.wait_for(lock, timeout, [&] {
      for (std::size_t i = from; i < lines_.size(); ++i) {
        if (pred(lines_[i].text)) {
          found = i;
          return true;
        }
      }
      return done_;
    });
    return found;
  }

  // User and system processor time so far, in seconds (from /proc).
  double cpu_seconds() const {
    std::string stat = capture("cat /proc/" + std::to_string(pid_) + "/stat");
    std::size_t close_paren = stat.rfind(')');
    if (close_paren == std::string::npos) return -1;
    std::vector<std::string> fields;
    std::size_t pos = close_paren + 2;
    while (pos < stat.size()) {
      std::size_t end = stat.find(' ', pos);
      fields.push_back(stat.substr(pos, end - pos));
      if (end == std::string::npos) break;
      pos = end + 1;
    }
    // Fields 14 and 15 of the stat line (counting from 1, with pid and name first).
    double ticks = std::stod(fields.at(11)) + std::stod(fields.at(12));
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
  }

 private:
  void read_lines(int fd) {
    std::string pending;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) {
      pending.append(buf, static_cast<std::size_t>(n));
      std::size_t nl;
      while ((nl = pending.find('\n')) != std::string::npos) {
        std::lock_guard lock(mutex_);
        lines_.push_back({Clock::now(), pending.substr(0, nl)});
        pending.erase(0, nl + 1);
        cv_.notify_all();
      }
    }
    close(fd);
    std::lock_guard lock(mutex_);
    done_ = true;
    cv_.notify_all();
  }

  pid_t pid_ = -1;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<Line> lines_;
  bool done_ = false;
};

// An X server on a free display for the life of the object; DISPLAY points
// to it meanwhile. With `framebuffer_folder` the screen is also kept there as
// the file "Xvfb_screen0" (an XWD image), for screenshots.
class Xvfb {
 public:
  explicit Xvfb(const std::string& framebuffer_folder = "") : server_(arguments(framebuffer_folder)) {
    auto line = server_.wait_for([](const std::string& l) { return !l.empty(); }, 0, std::chrono::seconds(20));
    if (!line) return;
    display_ = ":" + server_.lines()[*line].text;
    setenv("DISPLAY", display_.c_str(), 1);
  }
  ~Xvfb() { unsetenv("DISPLAY"); }
  bool ready() const { return !display_.empty(); }
  const std::string& display() const { return display_; }

 private:
  static std::vector<std::string> arguments(const std::string& framebuffer_folder) {
    std::vector<std::string> a{"Xvfb", "-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"};
    if (!framebuffer_folder.empty()) a.insert(a.end(), {"-fbdir", framebuffer_folder});
    return a;
  }

  Child server_;
  std::string display_;
};

}  // namespace runtime_test
