// The window's application object: everything that exists before and around
// the editor. Each frame it hands the menu bar's commands to the editor, lets
// the sign-in gate decide what the window shows (the gate runs the editor's
// frame), keeps the menu bar in step with the editor and writes the
// diagnostics report when asked to.
//
// The menu bar is drawn inside the window (Linux has no application menu
// bar); it takes the top of the window and the gate gets the rest.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "account/gate.h"
#include "app/menu_command.h"
#include "app/varovi_app.h"
#include "native_menu/drawn_menu.h"
#include "native_menu/native_menu.h"
#include "paint/font_set.h"
#include "runtime/diagnostics.h"
#include "runtime/window_loop.h"

namespace runtime {

class DesktopApp final : public App {
 public:
  // The state without an editor; installs the menu bar into `ctx`.
  DesktopApp(ui::Context& ctx, account::AccountGate gate, std::optional<std::filesystem::path> diagnostics,
             Instant start);
  ~DesktopApp() override;

  void ui(ui::Context& ctx, Frame& frame) override;
  // The visuals' panel fill, from premultiplied sRGB to linear light.
  std::array<float, 4> clear_color(const ui::Visuals& visuals) const override;
  void on_exit() override;

  const app::VaroviApp* editor() const { return editor_.get(); }
  app::VaroviApp* editor() { return editor_.get(); }
  const account::AccountGate& gate() const { return gate_; }
  const native_menu::NativeMenu& menu() const { return menu_; }
  std::uint64_t frames() const { return frames_; }
  std::optional<double> first_frame_ms() const { return first_frame_ms_; }
  // Waits until the reports of the frames so far are on disk (or failed).
  void wait_for_report() { report_.wait_written(); }

 private:
  void run_menu_commands(ui::Context& ctx);
  void rebuild_menu(ui::Context& ctx);
  void apply_menu_state(const ui::Context& ctx);
  void write_diagnostics(const ui::Context& ctx);

  std::unique_ptr<app::VaroviApp> editor_;
  account::AccountGate gate_;
  native_menu::DrawnMenuBar drawn_;
  native_menu::NativeMenu menu_;
  std::optional<std::filesystem::path> diagnostics_;
  Instant start_;
  std::uint64_t frames_ = 0;
  std::optional<double> first_frame_ms_;
  ReportWriter report_;  // writes the report on its own thread, the chart's part kept

  // Kept between frames so that an idle frame allocates nothing.
  std::vector<app::MenuCommand> commands_;
  app::MenuState snapshot_;
  std::optional<app::MenuState> applied_;  // what the menu was last given
};

}  // namespace runtime
