// A window with the drawn menu bar installed, for the real-window menu tests.
// Its menu state allows everything but Undo, with the tabs "Blues" and
// "Autumn Leaves •". On standard output it reports:
//   "row <menu|item> <x> <y> <title>"  every menu and item drawn (x, y: its
//                                      centre in the window), whenever the
//                                      drawn set changes;
//   "command <name>"                   each command the menu delivered;
//   "editor <key>"                     a Ctrl key press that reached the
//                                      editor's own shortcuts;
//   "on_exit"                          when the window closes.
#include <cmath>
#include <cstdio>
#include <string>

#include "native_menu/drawn_menu.h"
#include "native_menu/recording_backend.h"
#include "runtime/window_loop.h"

namespace {

app::MenuState probe_state() {
  app::MenuState s;
  s.tab_titles = {"Blues", "Autumn Leaves •"};
  s.active_tab = 0;
  s.zoom = 100;
  s.editable = s.files_free = s.no_modal = s.can_redo = s.can_reopen_tab = true;
  s.has_workspace = s.explorer_visible = true;
  s.bars_per_row = 4;
  return s;
}

class Probe final : public runtime::App {
 public:
  explicit Probe(ui::Context& ctx) : drawn_(ctx), menu_(native_menu::install(ctx, drawn_)) {}

  void ui(ui::Context& ctx, runtime::Frame&) override {
    // The shell's order: the commands first, then the frame, then the state.
    while (auto command = menu_.try_recv()) {
      std::printf("command %s\n", native_menu::test_support::describe(*command).c_str());
    }
    drawn_.draw(ctx);
    for (const ui::Event& e : ctx.input().events()) {
      if (e.kind == ui::Event::Kind::Key && e.pressed && e.mods.ctrl) {
        std::printf("editor Ctrl+%s\n", std::string(ui::key_name(e.key)).c_str());
      }
    }
    menu_.apply_state(probe_state());
    report_rows(ctx);
    std::fflush(stdout);
  }

  void on_exit() override {
    std::printf("on_exit\n");
    std::fflush(stdout);
  }

 private:
  void report_rows(const ui::Context& ctx) {
    std::string rows;
    for (const ui::AccessNode& n : ctx.accessibility()) {
      if (n.role != ui::Role::Menu && n.role != ui::Role::MenuItem) continue;
      const ui::Vec2 c = n.rect.center();
      rows += n.role == ui::Role::Menu ? "row menu " : "row item ";
      rows += std::to_string(std::lround(c.x)) + " " + std::to_string(std::lround(c.y)) + " " + n.label + "\n";
    }
    if (rows == last_rows_) return;
    last_rows_ = rows;
    std::fputs(rows.c_str(), stdout);
  }

  native_menu::DrawnMenuBar drawn_;
  native_menu::NativeMenu menu_;
  std::string last_rows_;
};

}  // namespace

int main() {
  runtime::WindowOptions options{"Varnok", "com.quillet.editor", {1024, 680}, ui::Vec2{360, 220}};
  auto result = runtime::run_window("Varnok", options, [](runtime::CreationContext& c) {
    return std::make_unique<Probe>(c.ui);
  });
  if (!result) {
    std::fprintf(stderr, "Error: %s\n", result.error().c_str());
    return 1;
  }
  return 0;
}
