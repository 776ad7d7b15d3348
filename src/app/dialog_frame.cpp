// The dialog frame:
//
//   1. Widths and ids
//   2. Look
//   3. Header, footer and lists
//   4. The layout of one dialog
//   5. Escape for the topmost dialog
//
// The card's pieces are dialog/card.h's. Its height is known only once the
// body is laid out, so the content goes on a draw channel above and the card
// is painted afterwards on the channel beneath (shapes kept for the tests
// are put back in that order).
#include "app/dialog_frame.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>

#include "dialog/card.h"
#include "ui/flow.h"
#include "ui/paint.h"
#include "ui/response.h"
#include "ui/scroll.h"
#include "ui/widgets.h"

namespace app {

namespace {

// Memory key: Escape was taken for the topmost dialog in this frame.
constexpr std::string_view kClaimedEscapeKey = "dialog_escape";

constexpr std::array<std::string_view, 13> kDialogIds = {
    kStartDialogId,    kSoundDialogId,    kChordEditorId,   kProfileDialogId, kGeneralSettingsId, kChartSettingsId,
    kNewItemDialogId, kFileEditDialogId, kSectionEditorId, kSyncDialogId,    kImportDialogId,    kShareDialogId,
    kRepertoireDialogId};

ui::Vec2 cursor() {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  return {at.x, at.y};
}
void move_to(ui::Vec2 at) { ImGui::SetCursorScreenPos(ImVec2(at.x, at.y)); }

}  // namespace

// --- 1. Widths and ids --------------------------------------------------------------------

bool is_editor_dialog(std::string_view id) { return std::ranges::find(kDialogIds, id) != kDialogIds.end(); }

float dialog_width(float content_width, float max_width) { return std::clamp(content_width - 64, 180.0f, max_width); }

// --- 2. Look ------------------------------------------------------------------------------

ui::Style dialog_style() { return dialog::card_style(); }

// --- 3. Header, footer and lists -----------------------------------------------------------------

void dialog_title(ui::Context& ctx, std::string_view title) { dialog::card_title(ctx, title); }

void dialog_header(ui::Context& ctx, std::string_view title, float left, float width, bool& close_requested) {
  dialog::card_header(ctx, title, left, width, close_requested);
}

ui::Rect dialog_footer(ui::Context& ctx, float left, float width) { return dialog::card_footer(ctx, left, width); }

void fit_list_rows(ui::Context& ctx, std::size_t rows) {
  const ui::Style& style = ctx.style();
  const float row = std::max(ui::line_height(ctx, style.text.body) + 2 * style.spacing.button_padding.y,
                             style.spacing.interact_height) +
                    style.spacing.item_spacing.y;
  const float margin = 2 * style.spacing.window_margin.y;
  ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(FLT_MAX, static_cast<float>(rows) * row + margin));
}

// --- 4. The layout of one dialog ----------------------------------------------------------

DialogLayout::DialogLayout(ui::Context& ctx, ui::Rect content, std::string_view id, float width,
                           std::string_view title, bool& close_requested)
    : ctx_(&ctx), id_(id), width_(width) {
  close_requested = false;
  ui::begin_modal(ctx, id, {.width = width, .bare = true});
  ctx.push_style(dialog_style());
  ImDrawList* list = ImGui::GetWindowDrawList();
  first_shape_ = ctx.recording().size();
  list->ChannelsSplit(2);
  list->ChannelsSetCurrent(1);

  origin_ = cursor();
  dialog_header(ctx, title, origin_.x, width, close_requested);
  dialog::card_separator(ctx, origin_.x, width);
  move_to({origin_.x + dialog::kCardMargin, cursor().y + dialog::kCardMargin});
  ui::Style spaced = ctx.style();
  spaced.spacing.item_spacing = {8, 10};
  ctx.push_style(spaced);
  ui::begin_scroll_area(ctx, id, {.width = width - 2 * dialog::kCardMargin, .max_height = std::max(content.height() - 190, 40.0f)});
}

ui::ModalResponse DialogLayout::end() {
  IM_ASSERT(!ended_ && "a dialog ended twice");
  ended_ = true;
  ui::Context& ctx = *ctx_;
  const ui::ScrollOutput body = ui::end_scroll_area(ctx);
  ctx.pop_style();
  move_to({origin_.x, body.viewport.max.y + dialog::kCardMargin});
  dialog::card_separator(ctx, origin_.x, width_);
  const ui::Rect footer = dialog_footer(ctx, origin_.x, width_);
  const ui::Rect card{origin_, {origin_.x + width_, footer.max.y}};

  ImDrawList* list = ImGui::GetWindowDrawList();
  list->ChannelsSetCurrent(0);
  paint::ShapeList& kept = ctx.recording();
  const std::size_t first_card = kept.size();
  dialog::paint_card(ctx, card, footer);
  std::rotate(kept.begin() + static_cast<std::ptrdiff_t>(first_shape_),
              kept.begin() + static_cast<std::ptrdiff_t>(first_card), kept.end());
  list->ChannelsMerge();
  ctx.pop_style();

  // The window is exactly as large as the card.
  move_to(origin_);
  ImGui::Dummy(ImVec2(card.width(), card.height()));
  ui::ModalResponse r = ui::end_modal(ctx);
  const bool* claimed = ctx.memory().get_this_frame<bool>(kClaimedEscapeKey);
  if (claimed && *claimed && ui::is_top_modal(ctx, id_)) {
    ctx.memory().put(kClaimedEscapeKey, false);
    r.escape = true;
    r.should_close = true;
  }
  return r;
}

DialogLayout::~DialogLayout() {
  if (!ended_) end();
}

// --- 5. Escape for the topmost dialog -----------------------------------------------------

bool claim_dialog_escape(ui::Context& ctx) {
  const std::vector<ui::ModalRecord>& last = ctx.modals_last_frame();
  if (last.empty() || !is_editor_dialog(last.back().id) || ui::any_popup_open()) return false;
  if (!ctx.input().consume_key(ui::Modifiers::none(), ui::Key::Escape)) return false;
  ctx.memory().put(kClaimedEscapeKey, true);
  return true;
}

bool take_claimed_escape(ui::Context& ctx) {
  const bool* claimed = ctx.memory().get_this_frame<bool>(kClaimedEscapeKey);
  if (!claimed || !*claimed) return false;
  ctx.memory().put(kClaimedEscapeKey, false);
  return true;
}

}  // namespace app
