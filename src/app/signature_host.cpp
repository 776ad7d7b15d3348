// The host of the score's signature popover: works out the key and time
// signature in force at the popover's measure, places the popup
// "score_signature_popup" at the stored anchor in its panel frame, runs its
// body and applies the edits it returns, in order.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <utility>

#include "app/varovi_app.h"
#include "score_controls/signature_popover.h"
#include "theme/ui_theme.h"
#include "ui/widgets.h"

namespace app {

namespace {

constexpr std::string_view kPopupId = "score_signature_popup";
constexpr float kPopupWidth = 230;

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

void VaroviApp::signature_popover_host(ui::Context& ctx) {
  PopupPlace& place = ctx.memory().get_or_insert(ui::Id::key(kPopupId).with("place"), PopupPlace{});
  const ImGuiID id = popup_id();
  if (session.zen || !score_popover.open()) {
    if (place.shown) close_popup_if_open(id);
    place.shown = false;
    return;
  }

  using Kind = score_view::ScorePopover::Kind;
  const model::Chart& chart = std::as_const(session).chart;
  const std::size_t measure = score_popover.bar;
  const std::uint64_t staff = score_popover.kind == Kind::TimeSignature ? 0 : score_popover.staff;
  if (measure >= chart.bars.size() || staff >= chart.notation.staves.size()) {
    score_popover.close();
    if (place.shown) close_popup_if_open(id);
    place.shown = false;
    return;
  }

  const std::int8_t key = chart.key_at(measure, staff);
  const std::optional<notation::TimeSignature> time = chart.time_signature_at(measure);
  // A popover opened this frame, or again over one still shown, opens the popup anew.
  const bool opening = score_popover.fresh || !place.shown;
  if (score_popover.fresh) {
    const notation::TimeSignature seed = time.value_or(notation::TimeSignature{4, 4});
    score_popover.numerator = seed.numerator;
    score_popover.denominator = seed.denominator;
    score_popover.fresh = false;
  }
  if (opening && !ImGui::IsPopupOpen(id, ImGuiPopupFlags_AnyPopupLevel)) ImGui::OpenPopupEx(id);

  ImGui::SetNextWindowPos(popup_position(score_popover.anchor, place.size, ctx.screen_rect()));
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
    score_controls::signature_popover(ctx, score_popover, measure, chart, edits, key, time);
    place.size = ImGui::GetWindowSize();
    if (!edits.empty()) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  } else {
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(2);
  }
  place.shown = shown && edits.empty();
  if (!shown || !edits.empty()) score_popover.close();
  for (const app_score::SignatureEdit& edit : edits) apply_signature_edit(edit);
}

}  // namespace app
