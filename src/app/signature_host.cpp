// The host of the score's signature popover: works out the key and time
// signature in force at the popover's measure, places the popup
// "score_signature_popup" at the stored anchor in its panel frame, runs its
// body and applies the edits it returns, in order.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <utility>

#include "app/signature_host.h"

#include "app/varovi_app.h"
#include "score_controls/signature_popover.h"
#include "theme/ui_theme.h"
#include "ui/widgets.h"

namespace app {

namespace {

constexpr std::string_view kPopupId = kSignaturePopupId;
constexpr float kPopupWidth = kSignaturePopupWidth;

ImGuiID popup_id() { return ImHashStr(kPopupId.data(), kPopupId.size()); }

ImU32 popup_fill(theme::Theme theme) {
  switch (theme) {
    case theme::Theme::Light: return IM_COL32(225, 230, 223, 255);
    case theme::Theme::Sepia: return IM_COL32(226, 211, 185, 255);
    case theme::Theme::Dark: break;
  }
  return IM_COL32(9, 9, 9, 255);
}

// Where the popup stood last frame, and whether it was shown: a popup gone
// since then was closed by a click away or Escape.
struct PopupPlace {
  bool shown = false;
  ImVec2 size{kPopupWidth, 0};
};

void close_popup_if_open(ImGuiID id) {
  ImGuiContext& g = *GImGui;
  for (int level = 0; level < g.OpenPopupStack.Size; ++level) {
    if (g.OpenPopupStack[level].PopupId == id) {
      ImGui::ClosePopupToLevel(level, true);
      return;
    }
  }
}

// Below the anchor while it fits, else above it; never past the right edge.
ImVec2 popup_position(ui::Vec2 anchor, ImVec2 size, ui::Rect screen) {
  constexpr float kMargin = 4;
  float x = std::min(anchor.x, screen.max.x - size.x - kMargin);
  float y = anchor.y;
  if (y + size.y > screen.max.y - kMargin) y = std::max(screen.min.y + kMargin, anchor.y - size.y);
  x = std::max(x, screen.min.x + kMargin);
  return {x, y};
}

}  // namespace

std::optional<SignatureContext> signature_context(const model::Chart& chart, const score_view::ScorePopover& popover) {
  using Kind = score_view::ScorePopover::Kind;
  const std::size_t measure = popover.bar;
  const std::uint64_t staff = popover.kind == Kind::TimeSignature ? 0 : popover.staff;
  if (measure >= chart.bars.size() || staff >= chart.notation.staves.size()) return std::nullopt;
  return SignatureContext{measure, staff, chart.key_at(measure, staff), chart.time_signature_at(measure)};
}

void VaroviApp::signature_popover_host(ui::Context& ctx) {
  host_signature_popover(*this, ctx, score_controls::signature_popover);
}

void host_signature_popover(VaroviApp& editor, ui::Context& ctx, SignatureBody body) {
  score_view::ScorePopover& popover = editor.score_popover;
  PopupPlace& place = ctx.memory().get_or_insert(ui::Id::key(kPopupId).with("place"), PopupPlace{});
  const ImGuiID id = popup_id();
  const model::Chart& chart = std::as_const(editor.session).chart;
  const std::optional<SignatureContext> at =
      editor.session.zen || !popover.open() ? std::nullopt : signature_context(chart, popover);
  if (!at) {
    // A measure or staff that went closes the popover; Zen Mode only hides it.
    if (!editor.session.zen) popover.close();
    if (place.shown) close_popup_if_open(id);
    place.shown = false;
    return;
  }

  // A popover opened this frame, or again over one still shown, opens the popup anew.
  const bool opening = popover.fresh || !place.shown;
  if (popover.fresh) {
    const notation::TimeSignature seed = at->time.value_or(notation::TimeSignature{4, 4});
    popover.numerator = seed.numerator;
    popover.denominator = seed.denominator;
    popover.fresh = false;
  }
  if (opening && !ImGui::IsPopupOpen(id, ImGuiPopupFlags_AnyPopupLevel)) ImGui::OpenPopupEx(id);

  ImGui::SetNextWindowPos(popup_position(popover.anchor, place.size, ctx.screen_rect()));
  ImGui::SetNextWindowSizeConstraints({kPopupWidth, 0}, {kPopupWidth, FLT_MAX});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {12, 12});
  ImGui::PushStyleVar(ImGuiStyleVar_PopupRounding, 10);
  ImGui::PushStyleColor(ImGuiCol_PopupBg, popup_fill(theme::current(ctx)));
  std::vector<app_score::SignatureEdit> edits;
  bool shown = false;
  if (ImGui::BeginPopupEx(id, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                  ImGuiWindowFlags_NoSavedSettings)) {
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(2);
    shown = true;
    // The body's texts follow the theme, as the panel's fill does.
    body(ctx, popover, at->measure, chart, edits, at->key, at->time);
    place.size = ImGui::GetWindowSize();
    if (!edits.empty()) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  } else {
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(2);
  }
  place.shown = shown && edits.empty();
  if (!shown || !edits.empty()) popover.close();
  for (const app_score::SignatureEdit& edit : edits) editor.apply_signature_edit(edit);
}

}  // namespace app
