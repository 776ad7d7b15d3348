// An unchanged frame of the keypad allocates nothing once its first frames
// have run, in each of its layouts. The program counts every allocation made
// through operator new while the keypad draws.
#include <gtest/gtest.h>
#include <imgui.h>

#include "../app/score_fixture.h"
#include "keys/keypad.h"
#include "support/allocation_counter.h"

namespace app_test {
namespace {

TEST(KeypadIdle, AnUnchangedFrameAllocatesNothing) {
  for (const char* layout : {"chart", "staff", "piano"}) {
    SCOPED_TRACE(layout);
    Harness h(Harness::with_fonts());
    VaroviApp& e = h.make(scored_session(scored_chart(std::string_view(layout) != "chart")));
    e.piano_keyboard = std::string_view(layout) == "piano";
    bool measure = false;
    const auto view = [&](ui::Context& ctx) {
      ImGui::SetNextWindowPos(ImVec2(0, 400));
      ImGui::SetNextWindowSize(ImVec2(700, 220));
      ImGui::Begin("varnok_keys", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
      g_counting = measure;
      keys::keypad(e, ctx);
      g_counting = false;
      ImGui::End();
    };
    // Resting over a key until its hover text shows.
    h.h.move_to({300, 470});
    for (int i = 0; i < 6; ++i) {
      h.h.frame(view);
      h.h.advance(0.25);
    }
    g_allocations = 0;
    measure = true;
    h.h.frame(view);
    EXPECT_EQ(g_allocations.load(), 0u);
  }
}

}  // namespace
}  // namespace app_test
