// The editor's frame: one pass per frame on the UI thread, in a fixed order
// of steps (FrameStep). Every step reads what the steps before it left in
// this frame. Nothing here waits for a worker: every channel is polled.
//
//   1. The frame's steps
//   2. Window size and playhead
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "app/dialog_frame.h"
#include "app/varovi_app.h"
#include "app/workspace.h"
#include "breadcrumb/region.h"
#include "native/shim/print_dialog_view.h"
#include "theme/ui_theme.h"
#include "ui/panels.h"

namespace app {

// --- 1. The frame's steps ------------------------------------------------------------------

void VaroviApp::ui(ui::Context& ctx, ui::Rect area, const ui::Frame& frame) {
  take_session_load(ctx);
  take_session_writes();
  take_original_openings();

  // Intake: every frame, whatever dialog is open, also in Zen Mode.
  step(FrameStep::WindowSize);
  record_window_size(ctx);
  step(FrameStep::ExplorerEvents);
  apply_explorer_events();
  step(FrameStep::SyncStatus);
  library_intake();
  step(FrameStep::RepertoireSync);
  step_repertoire_sync(ctx);
  step(FrameStep::LiveMode);
  step_live_mode(ctx, area);
  step(FrameStep::SharedScores);
  step_shared_scores(ctx);
  step(FrameStep::Import);
  import_step(ctx);
  step(FrameStep::DroppedFiles);
  dropped_files_step(ctx);

  step(FrameStep::Keyboard);
  // Escape for the topmost dialog is taken before any shortcut sees it.
  claim_dialog_escape(ctx);
  keyboard_step(ctx);
  step(FrameStep::Playback);
  player.poll(ctx.repainter());
  take_midi_input(ctx);
  step(FrameStep::Playhead);
  publish_playhead(ctx);

  // The panels take their strips first; the sheet gets what they leave.
  // In Zen Mode there are none, and no breadcrumb bar.
  step(FrameStep::Panels);
  ui::PanelLayout panels(ctx, area);
  std::optional<ui::Rect> breadcrumb;
  if (!session.zen) breadcrumb = workspace_panels(ctx, panels);
  if (release_focus) {
    ctx.surrender_focus();
    release_focus = false;
  }

  step(FrameStep::Sheet);
  std::vector<chart_view::SheetAction> chart_actions;
  panels.central(ui::PanelFrame{.fill = sheet_colour(theme::current(ctx))},
                 [&] { chart_actions = sheet_area(ctx, *this, breadcrumb, score_actions_, heading_); });
  if (breadcrumb) {
    breadcrumb_and_title(ctx, *breadcrumb);
  } else {
    ctx.memory().publish<std::vector<breadcrumb::BreadcrumbRegion>>(breadcrumb::kRegionsKey).clear();
  }

  step(FrameStep::SheetActions);
  apply_view_actions(ctx, chart_actions, score_actions_);

  step(FrameStep::SyncIndicator);
  sync_indicator(ctx, area);
  step(FrameStep::DialogBackdrop);
  dialog_backdrop(ctx, frame);
  step(FrameStep::Dialogs);
  take_file_panel_answers(ctx);
  draw_dialogs(ctx, area);
  import_indicator(ctx);
  // A PDF handed to the print command shows the print dialog over the sheet.
  native::run_print_dialog(ctx);
  take_export_answer(ctx);
  step(FrameStep::FileDropOverlay);
  file_drop_overlay(ctx);
  step(FrameStep::WindowTitle);
  update_window_title(ctx);
}

// --- 2. Window size and playhead -----------------------------------------------------------

void VaroviApp::record_window_size(const ui::Context& ctx) {
  const ui::ViewportInfo& info = ctx.viewport();
  if (info.minimized || info.fullscreen || !info.inner_rect) return;
  const float w = info.inner_rect->width(), h = info.inner_rect->height();
  if (std::isfinite(w) && std::isfinite(h) && w > 0 && h > 0) session.window_size = std::array<float, 2>{w, h};
}

std::optional<chart_view::PlayheadPosition> playhead_at(const playback::Transport* transport) {
  if (!transport) return std::nullopt;
  const std::uint32_t tick = transport->tick();
  const playback::Sequence& sequence = transport->sequence;
  if (tick >= sequence.length) return std::nullopt;
  // The marks are in play order and contiguous, so their starts ascend.
  const auto after = std::ranges::upper_bound(sequence.bars, tick, {}, &playback::BarMark::start);
  if (after == sequence.bars.begin()) return std::nullopt;
  const playback::BarMark& mark = *std::prev(after);
  const float progress = mark.length > 0 ? static_cast<float>(tick - mark.start) / static_cast<float>(mark.length) : 0;
  return chart_view::PlayheadPosition{static_cast<std::size_t>(mark.bar), progress};
}

void VaroviApp::publish_playhead(ui::Context& ctx) const {
  chart_view::Playhead& playhead = ctx.memory().publish<chart_view::Playhead>(chart_view::kPlayheadKey);
  playhead = {};
  if (const std::optional<chart_view::PlayheadPosition> at = playhead_at(player.transport.get())) {
    playhead = {true, at->bar, at->progress};
  }
}

void VaroviApp::update_window_title(ui::Context& ctx) {
  if (session.chart.title == window_title) return;
  window_title = session.chart.title;
  ctx.send(ui::ViewportCommand::title(window_title_for(window_title)));
}

}  // namespace app
