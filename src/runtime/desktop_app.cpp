#include "runtime/desktop_app.h"

#include <utility>

#include "dialog/file_panel.h"
#include "runtime/clear_color.h"

namespace runtime {

DesktopApp::DesktopApp(ui::Context& ctx, account::AccountGate gate, std::optional<std::filesystem::path> diagnostics,
                       Instant start)
    : gate_(std::move(gate)),
      drawn_(ctx),
      menu_(native_menu::install(ctx, drawn_)),
      diagnostics_(std::move(diagnostics)),
      start_(start) {}

// The editor goes before the menu bar it may still refer to through the context.
DesktopApp::~DesktopApp() { editor_.reset(); }

void DesktopApp::ui(ui::Context& ctx, Frame& frame) {
  run_menu_commands(ctx);
  const float bar_height = drawn_.draw(ctx);
  ui::Rect area = ctx.screen_rect();
  area.min.y += bar_height;

  const bool had_editor = editor_ != nullptr;
  gate_.ui(editor_, ctx, area, frame);
  // Above every dialog of the editor.
  dialog::show_file_panel(ctx);
  if (!editor_) {
    if (had_editor) rebuild_menu(ctx);
    return;
  }
  apply_menu_state(ctx);
  ++frames_;
  if (diagnostics_) write_diagnostics(ctx);
}

// Commands chosen while no editor exists are dropped, also once one exists.
void DesktopApp::run_menu_commands(ui::Context& ctx) {
  commands_.clear();
  while (std::optional<app::MenuCommand> command = menu_.try_recv()) commands_.push_back(*command);
  if (!editor_) return;
  if (dialog::file_panel_open(ctx)) {
    // As under a system panel: only the panel's text fields take commands.
    for (const app::MenuCommand& command : commands_) {
      if (command.tag == app::MenuCommand::Paste) {
        ctx.send(ui::ViewportCommand::request_paste());
      } else if (std::optional<ui::Event> handed = app::text_field_event(command.tag); handed && ctx.text_field_focused()) {
        ctx.hand_over(std::move(*handed));
      }
    }
    return;
  }
  for (const app::MenuCommand& command : commands_) editor_->run_command(ctx, command);
}

// After a sign-out: a fresh bar, which has no last applied state.
void DesktopApp::rebuild_menu(ui::Context& ctx) {
  native_menu::NativeMenu fresh = native_menu::install(ctx, drawn_);
  menu_.release();
  menu_ = std::move(fresh);
  applied_.reset();
}

void DesktopApp::apply_menu_state(const ui::Context& ctx) {
  editor_->menu_state_into(ctx, snapshot_);
  if (applied_ && *applied_ == snapshot_) return;
  applied_ = snapshot_;
  menu_.apply_state(snapshot_);
}

void DesktopApp::write_diagnostics(const ui::Context& ctx) {
  if (!first_frame_ms_) first_frame_ms_ = elapsed_ms(start_, std::chrono::steady_clock::now());
  report_.post(*diagnostics_, ctx, *editor_, frames_, *first_frame_ms_);
}

std::array<float, 4> DesktopApp::clear_color(const ui::Visuals& visuals) const {
  return runtime::clear_color(visuals);
}

void DesktopApp::on_exit() {
  if (editor_) editor_->on_exit();
}

}  // namespace runtime
