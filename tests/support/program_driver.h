// The real program on an X server of the test's own, worked as a user works
// it: real clicks sent by xdotool on what the diagnostics report's "buttons"
// list shows (buttons, menus and menu items with their labels and places).
//
//   test_support::ProgramDriver program(data_folder, report_path);
//   ASSERT_TRUE(program.ready());
//   ASSERT_TRUE(program.click("File"));
#pragma once

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "json/read.h"
#include "runtime/process.h"

namespace test_support {

class ProgramDriver {
 public:
  ProgramDriver(const std::filesystem::path& data, const std::filesystem::path& report) : report_(report) {
    if (!xvfb_.ready()) return;
    unsetenv("SDL_VIDEODRIVER");
    program_ = std::make_unique<runtime_test::Child>(std::vector<std::string>{
        VARNOK_BINARY_DIR "/src/bin/varnok", "--data-dir", data.string(), "--diagnostics", report.string()});
    for (int i = 0; i < 200 && window_.empty(); ++i) {
      if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      window_ = runtime_test::capture("xdotool search --onlyvisible --classname com.quillet.editor 2>/dev/null");
      window_ = window_.substr(0, window_.find('\n'));
    }
  }
  ProgramDriver(const ProgramDriver&) = delete;
  ProgramDriver& operator=(const ProgramDriver&) = delete;
  ~ProgramDriver() {
    if (!program_) return;
    kill(program_->pid(), SIGTERM);
    int status = 0;
    waitpid(program_->pid(), &status, 0);
    program_->forget();
  }

  // The X server runs and the program's window shows.
  bool ready() const { return !window_.empty(); }

  std::optional<json::Value> report() const {
    std::ifstream in(report_);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto parsed = json::parse(text);
    if (!parsed) return std::nullopt;
    return std::move(*parsed);
  }
  // The centre of the `nth` button, menu or menu item with `label` in the report.
  std::optional<std::pair<int, int>> centre_of(const std::string& label, std::size_t nth = 0) const {
    auto r = report();
    const json::Value* buttons = r ? r->find("buttons") : nullptr;
    if (!buttons || !buttons->is_array()) return std::nullopt;
    for (const json::Value& b : buttons->as_array()) {
      if (b.find("label")->as_string() != label || nth-- > 0) continue;
      return std::pair{static_cast<int>(number(b.find("x")) + number(b.find("width")) / 2),
                       static_cast<int>(number(b.find("y")) + number(b.find("height")) / 2)};
    }
    return std::nullopt;
  }
  bool shows(const std::string& label) const { return centre_of(label).has_value(); }
  // Every label of the report's buttons, for a failure's message.
  std::string labels() const {
    std::string out;
    auto r = report();
    if (const json::Value* buttons = r ? r->find("buttons") : nullptr; buttons && buttons->is_array()) {
      for (const json::Value& b : buttons->as_array()) out += b.find("label")->as_string() + "; ";
    }
    return out;
  }
  // Waits up to 10 s for `label`, points at it, and clicks once it has stood
  // still under the pointer for half a second (a dialog settles into place
  // over its first frames).
  bool click(const std::string& label, std::size_t nth = 0) {
    std::optional<std::pair<int, int>> last;
    for (int i = 0; i < 100; ++i) {
      const std::optional<std::pair<int, int>> at = centre_of(label, nth);
      if (at) {
        const std::string where = std::to_string(at->first) + " " + std::to_string(at->second);
        if (at == last) {
          runtime_test::capture("xdotool mousemove --window " + window_ + " " + where + " click 1 2>&1");
          return true;
        }
        runtime_test::capture("xdotool mousemove --window " + window_ + " " + where + " 2>&1");
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      last = at;
    }
    return false;
  }
  // Waits up to `seconds` for `done`.
  static bool eventually(const std::function<bool()>& done, int seconds = 10) {
    for (int i = 0; i < seconds * 10; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return done();
  }

 private:
  static double number(const json::Value* v) {
    if (!v) return 0;
    if (v->is_float()) return v->as_float();
    if (v->is_unsigned()) return static_cast<double>(v->as_unsigned());
    if (v->is_signed()) return static_cast<double>(v->as_signed());
    return 0;
  }

  runtime_test::Xvfb xvfb_;
  std::filesystem::path report_;
  std::unique_ptr<runtime_test::Child> program_;
  std::string window_;
};

}  // namespace test_support
