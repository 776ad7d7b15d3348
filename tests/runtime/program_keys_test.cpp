// The keyboard step in the real program on an X server of the test's own,
// with keys sent by xdotool and the results read from the stored session: a
// plain key reaches the editor's shortcuts (Z for Zen Mode, Escape out of it,
// the keypad's plus for a new measure) and a menu key acts once (Ctrl+T).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include "json/read.h"
#include "process.h"
#include "storage/store.h"
#include "support/local_access.h"
#include "support/scratch_dir.h"

namespace {

using namespace std::chrono_literals;

const std::string kProgram = VARNOK_BINARY_DIR "/src/bin/varnok";

class ProgramKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(xvfb_.ready()) << "Xvfb did not start";
    unsetenv("SDL_VIDEODRIVER");
    profile_ = test_support::program_local_access(data_);
    program_ = std::make_unique<runtime_test::Child>(std::vector<std::string>{kProgram, "--data-dir", data_.string(), "--diagnostics", report_.string()});
    for (int i = 0; i < 200 && id_.empty(); ++i) {
      if (i > 0) std::this_thread::sleep_for(100ms);
      id_ = runtime_test::capture("xdotool search --onlyvisible --classname com.quillet.editor 2>/dev/null");
      id_ = id_.substr(0, id_.find('\n'));
    }
    ASSERT_FALSE(id_.empty()) << "no window";
    // The first frame has opened the profile once the session is stored.
    ASSERT_TRUE(wait_for([](const storage::Session&) { return true; }));
  }
  void TearDown() override {
    if (!program_) return;
    kill(program_->pid(), SIGTERM);
    int status = 0;
    waitpid(program_->pid(), &status, 0);
    program_->forget();
  }
  void key(const std::string& combo) {
    runtime_test::capture("xdotool windowfocus --sync " + id_ + " key " + combo + " 2>&1");
  }
  // Waits up to 10 s for the stored session to satisfy `done`.
  bool wait_for(const std::function<bool(const storage::Session&)>& done) {
    for (int i = 0; i < 100; ++i) {
      auto session = storage::Store(profile_).load();
      if (session && done(*session)) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  // Waits up to 10 s for the diagnostics report to show the title field focused.
  bool title_focused() {
    for (int i = 0; i < 100; ++i) {
      std::ifstream in(report_);
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (auto report = json::parse(text)) {
        const json::Value* editing = report->find("title_editing");
        if (editing && editing->is_bool() && editing->as_bool()) return true;
      }
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  runtime_test::Xvfb xvfb_;
  test_support::ScratchDir dir_;
  std::filesystem::path data_ = dir_ / "D";
  std::filesystem::path profile_;  // opened at start
  std::filesystem::path report_ = dir_ / "report.json";
  std::unique_ptr<runtime_test::Child> program_;
  std::string id_;
};

TEST_F(ProgramKeys, PlainKeysReachTheEditorAndMenuKeysActOnce) {
  const auto bars = [](const storage::Session& s) { return s.chart.bars.size(); };
  std::size_t before = 0;
  ASSERT_TRUE(wait_for([&](const storage::Session& s) { return (before = bars(s)) > 0; }));

  key("KP_Add");
  EXPECT_TRUE(wait_for([&](const storage::Session& s) { return bars(s) == before + 1; })) << "the plus key adds a measure";

  key("z");
  EXPECT_TRUE(wait_for([](const storage::Session& s) { return s.zen; })) << "Z enters Zen Mode";
  key("Escape");
  EXPECT_TRUE(wait_for([](const storage::Session& s) { return !s.zen; })) << "Escape leaves it";

  // Then Escape (the new tab's title field has the focus) and Z again: once
  // Zen Mode is stored on, every earlier key has been handled, and a Ctrl+T
  // taken twice would show three tabs. The field's focus is waited for first,
  // so that a loaded machine cannot deliver Escape before the field has it.
  key("ctrl+t");
  ASSERT_TRUE(title_focused()) << "the new tab's title field takes the focus";
  key("Escape");
  key("z");
  EXPECT_TRUE(wait_for([](const storage::Session& s) { return s.zen; }));
  EXPECT_TRUE(wait_for([](const storage::Session& s) { return s.tabs.size() == 2; })) << "one new tab";
}

}  // namespace
