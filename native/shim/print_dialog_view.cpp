// Sections: widgets · the dialog's body · once per frame
#include "native/shim/print_dialog_view.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <memory>
#include <string>
#include <utility>

#include "ui/modal.h"
#include "ui/widgets.h"

namespace native {
namespace {

constexpr std::string_view kMemoryKey = "print_dialog";
constexpr float kDialogWidth = 380;

// What the context's memory keeps between frames.
struct Held {
  std::shared_ptr<PrintDialog> dialog;
  float content_height = -1;  // of the last frame drawn
};

// ---- widgets ------------------------------------------------------------------

ui::Rect item_rect() {
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  return {{min.x, min.y}, {max.x, max.y}};
}

void text_line(ui::Context& ctx, std::string_view text) {
  ImGui::PushTextWrapPos(0.0f);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
  ctx.describe({0, ui::Role::Label, std::string(text), std::nullopt, true, item_rect(), {}});
}

// In the style's button text.
bool button(ui::Context& ctx, std::string_view label, bool enabled) {
  ui::DisabledScope off(ctx, !enabled);
  return ui::button(ctx, label).clicked && enabled;
}

// A destination's title comes from the printing system: drawn as text, never
// as a toolkit label (where "##" would cut it short).
void destinations(ui::Context& ctx, PrintDialog& dialog) {
  const PrintDialogState& state = dialog.state();
  for (std::size_t i = 0; i < state.destinations.size(); ++i) {
    const std::string& title = state.destinations[i].title;
    const bool selected = state.selected == i;
    ImGui::PushID(static_cast<int>(i));
    const float x = ImGui::GetCursorPosX();
    const bool clicked = ImGui::Selectable("##destination", selected, ImGuiSelectableFlags_AllowItemOverlap);
    ctx.describe({ImGui::GetItemID(), ui::Role::Cell, title, selected, true, item_rect(), {}});
    ImGui::SameLine(x);
    ImGui::TextUnformatted(title.c_str());
    ImGui::PopID();
    if (clicked) dialog.select(i);
  }
}

// ---- the dialog's body ----------------------------------------------------------

std::string_view progress(const PrintDialogState& state) {
  if (!state.job_id) return kSendingJob;
  switch (state.job_state) {
    case PrintJobState::held: return kJobHeld;
    case PrintJobState::processing: return kJobPrinting;
    case PrintJobState::stopped: return kPrinterStopped;
    default: return kJobWaiting;
  }
}

// True when the user is done with the dialog.
bool body(ui::Context& ctx, PrintDialog& dialog) {
  const PrintDialogState& state = dialog.state();
  text_line(ctx, kPrintTitle);
  ImGui::Separator();
  switch (state.phase) {
    case PrintPhase::loading: text_line(ctx, kLookingForPrinters); break;
    case PrintPhase::choosing:
      destinations(ctx, dialog);
      if (!state.message.empty()) text_line(ctx, state.message);
      break;
    case PrintPhase::printing: text_line(ctx, progress(state)); break;
    case PrintPhase::done: text_line(ctx, kPrintDone); break;
    case PrintPhase::failed: text_line(ctx, state.message); break;
  }
  ImGui::Spacing();
  const bool before_the_job = state.phase == PrintPhase::loading || state.phase == PrintPhase::choosing;
  if (!before_the_job) return button(ctx, kCloseButton, true);
  if (button(ctx, kPrintButton, dialog.can_print())) dialog.print();
  ImGui::SameLine();
  return button(ctx, kCancelButton, true);
}

}  // namespace

// ---- once per frame -------------------------------------------------------------

bool run_print_dialog(ui::Context& ctx) {
  static const PrintBackend cups = cups_print_backend();
  return run_print_dialog(ctx, cups);
}

bool run_print_dialog(ui::Context& ctx, const PrintBackend& backend) {
  ui::Memory& memory = ctx.memory();
  const ui::Id key = ui::Id::key(kMemoryKey);
  if (std::optional<PrintRequest> request = take_print_request()) {
    memory.remove(key);  // the dialog shown gives way; its worker is joined first
    ui::Repainter repainter = ctx.repainter();
    memory.put(key, Held{std::make_shared<PrintDialog>(std::move(*request),
                                                       [repainter] { repainter.request("print dialog"); }, backend)});
  }
  Held* held = memory.get<Held>(key);
  if (!held) return false;
  PrintDialog& dialog = *held->dialog;
  dialog.poll();
  bool done = false;
  float content_height = 0;
  const ui::ModalResponse response = ui::show_modal(ctx, kPrintDialogId, {.width = kDialogWidth}, [&] {
    done = body(ctx, dialog);
    content_height = ImGui::GetCursorPosY();
  });
  if (done || response.should_close) {
    memory.remove(key);
    return true;
  }
  // The dialog fits its new content one frame later; that frame must come
  // even when nothing else asks for it (a report of the worker changed it).
  if (content_height != held->content_height) {
    held->content_height = content_height;
    ctx.request_repaint("print dialog resized");
  }
  return true;
}

}  // namespace native
