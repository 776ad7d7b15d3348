// An idle frame of the desktop shell with its editor allocates nothing once
// the first frames have run. The program counts every allocation made through
// operator new while the shell draws.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>

#include <gtest/gtest.h>

#include "runtime/desktop_app.h"
#include "support/fake_profiles.h"
#include "support/scratch_dir.h"
#include "ui/headless.h"

#include "support/allocation_counter.h"
#include "support/local_access.h"

namespace {

// Allocations made by the fifth frame of a shell whose profile opens as
// `loaded` gives it.
std::size_t idle_frame_allocations(std::expected<app::Session, std::string> loaded) {
  test_support::ScratchDir dir;
  test_support::FakeProfiles profiles;
  profiles.next_load = std::move(loaded);
  ui::Headless h;
  test_support::local_access(dir.path());
  account::AccountGate gate(dir.path(), false, profiles.files());
  runtime::DesktopApp app(h.context(), std::move(gate), std::nullopt, std::chrono::steady_clock::now());
  bool measure = false;
  auto body = [&](ui::Context& ctx) {
    runtime::Frame frame{false};
    g_counting = measure;
    app.ui(ctx, frame);
    g_counting = false;
  };
  for (int i = 0; i < 4; ++i) h.frame(body);
  EXPECT_NE(app.editor(), nullptr);
  g_allocations = 0;
  measure = true;
  h.frame(body);
  return g_allocations.load();
}

TEST(DesktopIdle, AFrameWithTheEditorAllocatesNothing) {
  app::Session session;
  session.chart.title = "A title longer than the small-string buffer";
  EXPECT_EQ(idle_frame_allocations(session), 0u);
  // Locked, with its message in the strip under the sheet.
  EXPECT_EQ(idle_frame_allocations(std::unexpected(std::string("Invalid saved chart JSON: a message this long"))), 0u);
}

}  // namespace
