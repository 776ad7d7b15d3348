// The sync status button and the sync dialog's body.
#include <imgui.h>

#include <string>

#include "sync/status_button.h"
#include "sync/status_dialog.h"
#include "ui/flow.h"
#include "ui/response.h"
#include "ui/widgets.h"

namespace library_sync {

namespace {

constexpr float kSpinnerSize = 12;
constexpr float kButtonTextSize = 11;

}  // namespace

ui::Color32 status_button_color(theme::Theme theme) {
  // The three values repeat the theme table's row for design colour 0x969696 (light 0x646d62, dark
  // 0x969696, sepia 0x786246) instead of looking it up, so a change to that row has to be made
  // here too.
  switch (theme.value) {
    case theme::Theme::Light: return ui::Color32::hex(0x646D62);
    case theme::Theme::Sepia: return ui::Color32::hex(0x786246);
    case theme::Theme::Dark: break;
  }
  return ui::Color32::hex(0x969696);
}

std::string status_button_text(const Status& status) {
  // The order of the tests is the priority: a running pass hides the counts, and conflicts come
  // before unconfirmed local changes, so 2 conflicts with 3 pending paths read "2 merge". Being
  // offline shows only when both lists are empty.
  if (status.syncing) return {};
  if (!status.conflicts.empty()) return std::to_string(status.conflicts.size()) + " merge";
  if (!status.pending.empty()) return std::to_string(status.pending.size()) + " local";
  if (status.offline) return "Local";
  return "\u00b7";
}

void status_button(const Status& status, ui::Context& ctx, theme::Theme theme, bool& sync_dialog_open) {
  const ui::Color32 color = status_button_color(theme);
  ui::Response response;
  if (status.syncing) {
    ui::Style tinted = ctx.style();
    tinted.visuals.override_text_color = color;
    ui::StyleScope scope(ctx, std::move(tinted));
    // The position is read before the spinner is drawn, because drawing moves the cursor on. The
    // 12 by 12 square from this point becomes the click area and the described rectangle.
    const ui::Vec2 at = ui::cursor(ctx);
    ui::spinner(ctx, kSpinnerSize);
    const ui::Rect spinner{at, {at.x + kSpinnerSize, at.y + kSpinnerSize}};
    // The id is the one the text button uses in the other branch, so the button keeps one identity
    // when a pass starts or ends.
    response = ui::interact(ctx, ui::widget_id("sync_status_button"), spinner, ui::Sense::click_only());
    ctx.describe({.id = response.id, .role = ui::Role::Button, .label = status.label(), .rect = spinner});
  } else {
    response = ui::button(ctx, status_button_text(status),
                          {.style = ui::TextStyle{paint::FontFamily::Proportional, kButtonTextSize},
                           .text_color = color,
                           .frame = false,
                           .id = "sync_status_button"});
  }
  ui::hover_text(ctx, response, status.label());
  if (response.clicked) sync_dialog_open = true;
}

void conflict_choice(ui::Context& ctx, SyncHandle& handle, const Conflict& conflict) {
  // A click only sends a command. The block stays in the dialog until the worker has settled the
  // conflict and a newer status is drawn.
  if (ui::button(ctx, "Use local version").clicked) handle.resolve(conflict, true);
  ImGui::SameLine();
  if (ui::button(ctx, "Keep shared version").clicked) handle.resolve(conflict, false);
}

PopoverRequests status_popover(ui::Context& ctx, const Status& status, SyncHandle& handle,
                               const std::optional<std::filesystem::path>& library) {
  PopoverRequests requests;
  ui::label(ctx, status.label());
  if (status.error) ui::label(ctx, *status.error);
  if (ui::button(ctx, "Sync now").clicked) handle.sync_now();
  for (const std::filesystem::path& path : status.pending) ui::label(ctx, "Local \u00b7 " + path.string());
  for (std::size_t i = 0; i < status.conflicts.size(); ++i) {
    const Conflict& conflict = status.conflicts[i];
    ImGui::PushID(static_cast<int>(i));  // every block has buttons of the same names
    ui::separator(ctx);
    ui::label(ctx, "Pending merge \u00b7 " + conflict.path.string());
    if (ui::button(ctx, "Open local copy").clicked) {
      // The copy's path is relative to the library folder, so without a known folder there is
      // nothing to open, yet the dialog still closes.
      if (library) requests.open = *library / conflict.local_copy;
      requests.close = true;
    }
    conflict_choice(ctx, handle, conflict);
    ui::label(ctx, "Both versions remain in Git history.");
    ImGui::PopID();
  }
  return requests;
}

}  // namespace library_sync
