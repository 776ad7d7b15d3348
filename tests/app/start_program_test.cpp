// The start page in the real program on an X server of the test's own, as a
// user works it: real clicks sent by xdotool on the buttons the diagnostics
// report lists. "Plantillas y ejemplos" and "Blues en Fa · 12 compases"
// create "Blues en Fa.json" in the device library and open it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "storage/store.h"
#include "support/program_driver.h"
#include "support/scratch_dir.h"

namespace {

using namespace std::chrono_literals;

class StartProgram : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(program_.ready()) << "no window"; }

  test_support::ScratchDir dir_;
  std::filesystem::path data_ = dir_ / "D";
  test_support::ProgramDriver program_{data_, dir_ / "report.json"};
};

TEST_F(StartProgram, ATemplateChosenWithClicksIsCreatedInTheLibrary) {
  // The device start page shows first; its templates open the device profile.
  ASSERT_TRUE(program_.click("Plantillas y ejemplos"));
  const bool picked = program_.click("Blues en Fa \u00b7 12 compases");
  if (!picked) {
    auto r = program_.report();
    const json::Value* app = r ? r->find("app") : nullptr;
    ADD_FAILURE() << "buttons: " << program_.labels() << " start_dialog_open: "
                  << (app && app->find("start_dialog_open")->as_bool()) << " templates page: "
                  << (app && app->find("start_templates_page")->as_bool());
    return;
  }
  const std::filesystem::path created = data_ / "guest" / "Vazarediri" / "Blues en Fa.json";
  ASSERT_TRUE(test_support::ProgramDriver::eventually([&] { return std::filesystem::exists(created); }));
  bool opened = false;
  for (int i = 0; i < 100 && !opened; ++i) {
    auto session = storage::Store(data_ / "guest").load();
    opened = session && session->active_file == created && session->chart.title == "Blues en Fa";
    if (!opened) std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(opened) << "the new chart is opened";
}

}  // namespace
