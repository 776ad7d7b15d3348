// The start dialog in the real program on an X server of the test's own, as
// a user works it: real clicks sent by xdotool on the menu bar and the
// dialog's buttons, found through the diagnostics report. "New from
// Template…", "Plantillas y ejemplos" and "Blues en Fa · 12 compases" create
// "Blues en Fa.json" in the library and open it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "json/read.h"
#include "runtime/process.h"
#include "storage/store.h"
#include "support/scratch_dir.h"

namespace {

using namespace std::chrono_literals;

const std::string kProgram = VARNOK_BINARY_DIR "/src/bin/varnok";

double number(const json::Value* v) {
  if (!v) return 0;
  if (v->is_float()) return v->as_float();
  if (v->is_unsigned()) return static_cast<double>(v->as_unsigned());
  if (v->is_signed()) return static_cast<double>(v->as_signed());
  return 0;
}

class StartProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(xvfb_.ready()) << "Xvfb did not start";
    unsetenv("SDL_VIDEODRIVER");
    program_ = std::make_unique<runtime_test::Child>(
        std::vector<std::string>{kProgram, "--data-dir", data_.string(), "--diagnostics", report_.string()});
    for (int i = 0; i < 200 && id_.empty(); ++i) {
      if (i > 0) std::this_thread::sleep_for(100ms);
      id_ = runtime_test::capture("xdotool search --onlyvisible --classname com.quillet.editor 2>/dev/null");
      id_ = id_.substr(0, id_.find('\n'));
    }
    ASSERT_FALSE(id_.empty()) << "no window";
  }
  void TearDown() override {
    if (!program_) return;
    kill(program_->pid(), SIGTERM);
    int status = 0;
    waitpid(program_->pid(), &status, 0);
    program_->forget();
  }
  std::optional<json::Value> report() {
    std::ifstream in(report_);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto parsed = json::parse(text);
    if (!parsed) return std::nullopt;
    return std::move(*parsed);
  }
  // Where the report shows a button, menu or menu item with `label`.
  std::optional<std::pair<int, int>> centre_of(const std::string& label) {
    auto r = report();
    if (!r || !r->find("buttons")) return std::nullopt;
    for (const json::Value& b : r->find("buttons")->as_array()) {
      if (b.find("label")->as_string() != label) continue;
      return std::pair{static_cast<int>(number(b.find("x")) + number(b.find("width")) / 2),
                       static_cast<int>(number(b.find("y")) + number(b.find("height")) / 2)};
    }
    return std::nullopt;
  }
  // Waits up to 10 s for `label`, points at it, and clicks once it has stood
  // still under the pointer for half a second (a dialog settles into place
  // over its first frames).
  bool click(const std::string& label) {
    std::optional<std::pair<int, int>> last;
    for (int i = 0; i < 100; ++i) {
      const std::optional<std::pair<int, int>> at = centre_of(label);
      if (at && at == last) {
        runtime_test::capture("xdotool mousemove --window " + id_ + " " + std::to_string(at->first) + " " +
                              std::to_string(at->second) + " click 1 2>&1");
        return true;
      }
      if (at) {
        runtime_test::capture("xdotool mousemove --window " + id_ + " " + std::to_string(at->first) + " " +
                              std::to_string(at->second) + " 2>&1");
        std::this_thread::sleep_for(500ms);
      } else {
        std::this_thread::sleep_for(100ms);
      }
      last = at;
    }
    return false;
  }
  bool wait_for_file(const std::filesystem::path& file) {
    for (int i = 0; i < 100; ++i) {
      if (std::filesystem::exists(file)) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  runtime_test::Xvfb xvfb_;
  test_support::ScratchDir dir_;
  std::filesystem::path data_ = dir_ / "D";
  std::filesystem::path report_ = dir_ / "report.json";
  std::unique_ptr<runtime_test::Child> program_;
  std::string id_;
};

TEST_F(StartProgram, ATemplateChosenWithClicksIsCreatedInTheLibrary) {
  // The device start page shows first; its templates open the device profile.
  ASSERT_TRUE(click("Plantillas y ejemplos"));
  const bool picked = click("Blues en Fa \u00b7 12 compases");
  if (!picked) {
    auto r = report();
    std::string labels;
    if (r && r->find("buttons")) {
      for (const json::Value& b : r->find("buttons")->as_array()) labels += b.find("label")->as_string() + "; ";
    }
    const json::Value* app = r ? r->find("app") : nullptr;
    ADD_FAILURE() << "buttons: " << labels << " start_dialog_open: "
                  << (app && app->find("start_dialog_open")->as_bool()) << " templates page: "
                  << (app && app->find("start_templates_page")->as_bool());
    return;
  }
  const std::filesystem::path created = data_ / "guest" / "Vazarediri" / "Blues en Fa.json";
  ASSERT_TRUE(wait_for_file(created));
  bool opened = false;
  for (int i = 0; i < 100 && !opened; ++i) {
    auto session = storage::Store(data_ / "guest").load();
    opened = session && session->active_file == created && session->chart.title == "Blues en Fa";
    if (!opened) std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(opened) << "the new chart is opened";
}

}  // namespace
