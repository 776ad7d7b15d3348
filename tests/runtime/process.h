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
// to it meanwhile.
class Xvfb {
 public:
  Xvfb() : server_({"Xvfb", "-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"}) {
    auto line = server_.wait_for([](const std::string& l) { return !l.empty(); }, 0, std::chrono::seconds(20));
    if (!line) return;
    display_ = ":" + server_.lines()[*line].text;
    setenv("DISPLAY", display_.c_str(), 1);
  }
  ~Xvfb() { unsetenv("DISPLAY"); }
  bool ready() const { return !display_.empty(); }
  const std::string& display() const { return display_; }

 private:
  Child server_;
  std::string display_;
};

}  // namespace runtime_test
