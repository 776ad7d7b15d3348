/*
 * Shows dialogs as Dear ImGui windows and works out when each should close. begin_modal submits
 * the catcher, adds a ModalRecord to the frame's list and leaves the dialog window open for the
 * body; close_modal marks that record, and end_modal ends the window and reads the record back.
 * Records stay on the list afterwards and both functions use the last one, so each begin_modal
 * needs its end_modal before the next dialog begins.
 */
#include "ui/modal.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "ui/response.h"

namespace ui {

namespace {

constexpr ImGuiWindowFlags kLayerFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground |
                                         ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav |
                                         ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoInputs;

// Unlike the layer flags this leaves out NoInputs, because the catcher has to take the pointer.
// NoBringToFrontOnFocus keeps a click on it from raising it over the dialog.
constexpr ImGuiWindowFlags kCatcherFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                           ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground |
                                           ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav |
                                           ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse;

constexpr ImGuiWindowFlags kDialogFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                          ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                          ImGuiWindowFlags_NoSavedSettings;

// Applies to the next ImGui::Begin, so call it directly before that.
void cover_screen(const Context& ctx) {
  Rect s = ctx.screen_rect();
  ImGui::SetNextWindowPos(ImVec2(s.min.x, s.min.y));
  ImGui::SetNextWindowSize(ImVec2(s.width(), s.height()));
}

ImDrawList* layer(Context& ctx, std::string_view name) {
  // The copy guarantees the terminating zero that Begin needs and a string_view does not promise.
  std::string title(name);
  cover_screen(ctx);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::Begin(title.c_str(), nullptr, kLayerFlags);
  // The empty window exists for its draw list, which can still be filled after End, until the
  // frame is rendered.
  ImDrawList* list = ImGui::GetWindowDrawList();
  ImGui::End();
  ImGui::PopStyleVar();
  ctx.use_layer(name);
  return list;
}

// The catcher beneath a dialog: blocks the pointer, reports clicks outside.
bool catcher_clicked(Context& ctx, const std::string& name) {
  cover_screen(ctx);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::Begin(name.c_str(), nullptr, kCatcherFlags);
  Response r = interact(ctx, widget_id("backdrop"), ctx.screen_rect(), Sense::click_and_drag());
  ImGui::End();
  ImGui::PopStyleVar();
  return r.clicked;
}

}  // namespace

// Goes by the previous frame because dialogs still to come in this one are unknown. With A and B
// shown last frame, B is on top even while A is being built; a dialog newly opened over A becomes
// topmost one frame later.
bool is_top_modal(const Context& ctx, std::string_view id) {
  const auto& last = ctx.modals_last_frame();
  if (!last.empty()) return last.back().id == id;
  // No dialog was open in the previous frame: the first one shown now is on top
  // as far as this frame can tell.
  return !ctx.modals_this_frame().empty() && ctx.modals_this_frame().back().id == id;
}

void begin_modal(Context& ctx, std::string_view id, const ModalOptions& options) {
  std::string key(id);
  ModalRecord record{key, "##modal_" + key, "##modal_backdrop_" + key};
  record.backdrop_clicked = catcher_clicked(ctx, record.catcher_name);
  // Pushed before the body runs, so close_modal finds it, and before the focus test below, which
  // looks at this list when no dialog was open last frame.
  ctx.modals_this_frame().push_back(record);

  Rect s = ctx.screen_rect();
  // The pivot of 0.5 puts the window's middle on the screen's centre; the height of 0 below lets
  // it fit its content.
  ImGui::SetNextWindowPos(ImVec2(s.center().x, s.center().y), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(options.width, 0));
  if (options.bare) {
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  }
  ImGui::Begin(record.window_name.c_str(), nullptr, kDialogFlags | (options.bare ? ImGuiWindowFlags_NoBackground : 0));
  // Begin has already taken these values for the dialog. Left pushed, they would also reach child
  // windows in the body. The 2 must equal the number of pushes above.
  if (options.bare) ImGui::PopStyleVar(2);
  // Keyboard focus stays inside the topmost dialog.
  if (is_top_modal(ctx, id) && !ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) && !any_popup_open()) {
    ImGui::FocusWindow(ImGui::GetCurrentWindow());
  }
}

ModalResponse end_modal(Context& ctx) {
  IM_ASSERT(!ctx.modals_this_frame().empty() && "end_modal without begin_modal");
  ModalResponse r;
  // Position, size and the content measurements must be read before End, while the dialog is still
  // the current window.
  ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
  r.rect = {{pos.x, pos.y}, {pos.x + size.x, pos.y + size.y}};
  // The dialog fits new content (and is centred again) one frame later: that
  // frame must come even when nothing else asks for it.
  const ImGuiWindow* window = ImGui::GetCurrentWindow();
  // The content size Begin worked out from the previous frame, which this frame's window was
  // fitted to.
  const ImVec2 used = window->ContentSizeIdeal;
  // Measured as the toolkit measures it for the next frame: the cursor's
  // furthest place counts too (a body that moves the cursor past its items).
  const ImVec2 reach(std::max(window->DC.CursorMaxPos.x, window->DC.IdealMaxPos.x),
                     std::max(window->DC.CursorMaxPos.y, window->DC.IdealMaxPos.y));
  const ImVec2 measured(IM_FLOOR(reach.x - window->DC.CursorStartPos.x), IM_FLOOR(reach.y - window->DC.CursorStartPos.y));
  ImGui::End();
  // Content growing from 200 to 230 differs by 30 and asks for a frame; there both values are 230
  // and the requests stop. The tolerance of 0.5 ignores rounding.
  if (std::fabs(measured.x - used.x) > 0.5f || std::fabs(measured.y - used.y) > 0.5f) {
    ctx.request_repaint("dialog fits its content");
  }

  const ModalRecord& record = ctx.modals_this_frame().back();
  r.asked_to_close = record.close_asked;
  r.backdrop_clicked = record.backdrop_clicked;
  // Asked after the body, so a widget inside that consumed Escape keeps the dialog open. Lower
  // dialogs leave the press for the topmost one.
  if (is_top_modal(ctx, record.id) && !any_popup_open()) {
    r.escape = ctx.input().consume_key(Modifiers::none(), Key::Escape);
  }
  // Nothing is closed here: the dialog goes away when the caller no longer shows it.
  r.should_close = r.asked_to_close || r.backdrop_clicked || r.escape;
  return r;
}

void close_modal(Context& ctx) {
  IM_ASSERT(!ctx.modals_this_frame().empty() && "close_modal outside a dialog");
  // Only sets a flag: the rest of the body still runs, and end_modal reports the request in this
  // same frame.
  ctx.modals_this_frame().back().close_asked = true;
}

ImDrawList* modal_blur_layer(Context& ctx) { return layer(ctx, kModalBlurLayer); }

void paint_modal_dim(Context& ctx, Color32 fill) {
  ImDrawList* list = layer(ctx, kModalDimLayer);
  Rect s = ctx.screen_rect();
  list->AddRectFilled(ImVec2(s.min.x, s.min.y), ImVec2(s.max.x, s.max.y), IM_COL32(fill.r, fill.g, fill.b, fill.a));
}

}  // namespace ui
