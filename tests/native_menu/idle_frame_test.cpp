// An idle frame of the menu bar and the print dialog step allocates nothing
// once the bar has been drawn once. The program counts every allocation made
// through operator new while the views draw.
#include <atomic>
#include <cstdlib>
#include <new>

#include <gtest/gtest.h>

#include "native/shim/print_dialog_view.h"
#include "native_menu/drawn_menu.h"
#include "ui/headless.h"

#include "support/allocation_counter.h"

namespace {

TEST(IdleFrame, TheBarAndThePrintStepAllocateNothing) {
  ui::Headless h;
  native_menu::DrawnMenuBar drawn(h.context());
  native_menu::NativeMenu menu = native_menu::install(h.context(), drawn);
  app::MenuState s;
  s.tab_titles = {"Blues", "Autumn Leaves •"};
  s.editable = s.files_free = s.no_modal = true;
  menu.apply_state(s);
  bool measure = false;
  auto body = [&](ui::Context& ctx) {
    g_counting = measure;
    drawn.draw(ctx);
    native::run_print_dialog(ctx);
    g_counting = false;
  };
  for (int i = 0; i < 3; ++i) h.frame(body);
  g_allocations = 0;
  measure = true;
  h.frame(body);
  EXPECT_EQ(g_allocations.load(), 0u);
}

}  // namespace
