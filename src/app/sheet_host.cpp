// The sheet host
//
//   1. Sheet column and width grip (sheet_area)
//   2. View pass (VaroviApp::sheet_ui) and the quality wheel's blockers
//   3. Chart heading
#include "app/sheet_host.h"

#include <imgui.h>

#include <algorithm>
#include <cstdint>

#include "app/title_field.h"
#include "app/varovi_app.h"
#include "chord_controls/quality_wheel.h"
#include "score_view/notation_sheet.h"
#include "theme/ui_theme.h"
#include "ui/flow.h"
#include "ui/paint.h"
#include "ui/response.h"
#include "ui/widgets.h"

namespace app {

namespace {

struct GripColours {
  ui::Color32 idle, hovered;
};

GripColours grip_colours(theme::Theme theme) {
  switch (theme) {
    case theme::Theme::Light: return {ui::Color32::rgb(133, 140, 130), ui::Color32::rgb(100, 109, 98)};
    case theme::Theme::Sepia: return {ui::Color32::rgb(156, 133, 100), ui::Color32::rgb(120, 98, 70)};
    case theme::Theme::Dark: break;
  }
  return {ui::Color32::rgb(76, 76, 76), ui::Color32::rgb(135, 135, 135)};
}

constexpr ui::TextStyle title_style(float size) { return {paint::FontFamily::Jazz, size}; }

// The tab's id as the identity of the view's area: each tab keeps its own
// scroll position.
class TabArea {
 public:
  // The tab number is cast to a pointer only to be hashed into the ID stack; it is never
  // dereferenced. The matching PopID in the destructor keeps the stack balanced when the scope
  // ends.
  explicit TabArea(std::uint64_t tab) { ImGui::PushID(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(tab))); }
  ~TabArea() { ImGui::PopID(); }
  TabArea(const TabArea&) = delete;
  TabArea& operator=(const TabArea&) = delete;
};

// The rest of the current toolkit window from its cursor on.
ui::Rect remaining_area() {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  // The available size can be negative once the cursor is past the content edge; clamping keeps
  // the rectangle from turning inside out.
  return ui::Rect::from_min_size({at.x, at.y}, {std::max(avail.x, 0.0f), std::max(avail.y, 0.0f)});
}

// The grip at the column's right edge: hovered, it shows the resize cursor
// and its hover text; dragged, it sets the stored width, which the column
// follows in the same frame. Returns the column's width.
float width_grip(ui::Context& ctx, VaroviApp& editor, ui::Rect area, float width, float available) {
  const float centre = (area.min.x + area.max.x) / 2;
  // The column is centred in the full area, not in the available width. For an area from 0 to 1000
  // and a width of 600, the centre is 500 and the grip spans 800 to 812.
  const float right = centre - width / 2 + width;
  const ui::Rect grip{{right, area.min.y}, {right + kGripWidth, area.max.y}};
  const ui::Response r = ui::interact(ctx, ui::widget_id(kSheetWidthGripId), grip, ui::Sense::drag_only());
  if (r.hovered || r.dragged) ctx.set_cursor(ui::Cursor::ResizeHorizontal);
  ui::hover_text(ctx, r, kSheetWidthTooltip);

  // The movement below is measured from the press point, so it must be added to the width at the
  // start of the drag; adding it to the current width would count it again on each frame.
  if (r.drag_started) editor.width_drag_start = width;
  // The release frame is included so that its last movement still counts, which is why the start
  // width is reset only after this block.
  if ((r.dragged || r.drag_stopped) && editor.width_drag_start) {
    const ui::PointerButtonState& primary = ctx.input().button(ui::PointerButton::Primary);
    // Without a pointer position the movement counts as zero, which gives the width from the start
    // of the drag.
    const float dx = ctx.input().pointer_pos().value_or(primary.press_pos).x - primary.press_pos.x;
    const float next = dragged_sheet_width(*editor.width_drag_start, dx, available);
    // A drag that never alters the width leaves `width_changed` unset, and the release then saves
    // nothing.
    if (next != width) {
      editor.session.sheet_width = next;
      editor.width_changed = true;
      width = next;
    }
  }
  if (r.drag_stopped) {
    editor.width_drag_start.reset();
    // Written once per drag, at the release.
    if (std::exchange(editor.width_changed, false)) editor.save_session();
  }

  // The edge is worked out again because the drag may just have changed the width. The three
  // lines, 3, 6 and 9 points beyond it, then follow at once, while the hit area above used the
  // width from before.
  const float line_right = centre - width / 2 + width;
  const float cy = (area.min.y + area.max.y) / 2;
  const GripColours colours = grip_colours(theme::current(ctx));
  const paint::Stroke stroke{1, (r.hovered || r.dragged ? colours.hovered : colours.idle).premultiplied()};
  paint::Painter p = ui::painter(ctx);
  for (const float x : {line_right + 3, line_right + 6, line_right + 9}) p.line_segment({x, cy - 9}, {x, cy + 9}, stroke);
  return width;
}

}  // namespace

ChartHeadingLayout floating_heading(float scroll, float inset, ui::Rect column, ui::Rect breadcrumb) {
  // A zero inset would divide by zero, so it counts as fully inside the bar. Scrolled by 20 under
  // an inset of 40, the heading is halfway and its size is 25 * 0.5 + 14 * 0.5 = 19.5.
  const float t = inset > 0 ? std::clamp(scroll / inset, 0.0f, 1.0f) : 1.0f;
  const float s = 1 - t;
  ChartHeadingLayout h;
  // Inside the bar the left edge keeps clear of the window's buttons even when the column reaches
  // under them: with the column at 100 and the bar at 60 it ends at 140. The right edge stays with
  // the column throughout.
  h.rect.min.x = column.min.x * s + std::max(column.min.x, breadcrumb.min.x + kTitleBarButtonsSpace) * t;
  h.rect.min.y = column.min.y * s + breadcrumb.min.y * t;
  h.rect.max.x = column.max.x;
  h.rect.max.y = (column.min.y + inset) * s + breadcrumb.max.y * t;
  h.size = kTitleSize * s + kFloatedTitleSize * t;
  h.progress = t;
  return h;
}

float dragged_sheet_width(float start, float dx, float available) {
  // A centred column moves each edge by half its growth, hence the doubling: from 600, a drag of
  // 50 gives 700 if that much is available. Taking the smaller value as lower bound keeps the
  // clamp valid in a narrow area; with 250 available both bounds are 250.
  return std::clamp(start + 2 * dx, std::min(available, kMinSheetWidth), available);
}

// --- 1. Sheet column and width grip ------------------------------------------------------

std::vector<chart_view::SheetAction> sheet_area(ui::Context& ctx, VaroviApp& editor, std::optional<ui::Rect> breadcrumb,
                                                std::vector<score_view::ScoreAction>& score_actions,
                                                std::optional<ChartHeadingLayout>& heading) {
  // Cleared first, so a frame whose view pass is skipped or has no breadcrumb bar leaves no
  // heading from an earlier frame.
  heading.reset();
  const ui::Rect area = remaining_area();
  const bool zen = editor.session.zen;
  const float reserve = zen ? 0 : kGripReserve;
  // At least one point wide, since BeginChild reads a width of zero as the rest of the window.
  const float available = std::max(area.width() - reserve, 1.0f);
  // Only the local width is narrowed; the stored one stays, so the column grows back when the
  // window does.
  float width = std::min(editor.session.sheet_width, available);
  if (!zen) width = width_grip(ctx, editor, area, width, available);

  const float left = (area.min.x + area.max.x) / 2 - width / 2;
  const ui::Rect column = ui::Rect::from_min_size({left, area.min.y}, {width, area.height()});
  ImGui::SetCursorScreenPos(ImVec2(column.min.x, column.min.y));
  constexpr ImGuiWindowFlags kColumn =
      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBackground;
  std::vector<chart_view::SheetAction> actions;
  if (ImGui::BeginChild("sheet_column", ImVec2(column.width(), column.height()), false, kColumn)) {
    actions = editor.sheet_ui(ctx, breadcrumb, score_actions, heading, column);
  }
  // EndChild must be called even when BeginChild returns false.
  ImGui::EndChild();
  return actions;
}

// --- 2. View pass -------------------------------------------------------------------------------

std::optional<chart_view::MeasureRange> VaroviApp::sheet_range() const {
  if (!selection.cursor || !selection.anchor) return std::nullopt;
  const std::size_t bar = selection.cursor->first, anchor = *selection.anchor;
  // The anchor may lie after the cursor, so the ends are sorted: cursor bar 2 and anchor 5 give 2
  // to 5.
  return chart_view::MeasureRange{std::min(bar, anchor), std::max(bar, anchor), measure_drag};
}

bool VaroviApp::quality_wheel_blocked(const ui::Context& ctx) const {
  return session.zen || locked || chord_editor || chart_settings_open || general_settings_open ||
         account_profile_open || creation || section_editor || pending_open || deferred_open ||
         ctx.text_field_focused() || ui::any_popup_open() || !ctx.window_focused() || ctx.input().scrolled();
}

std::vector<chart_view::SheetAction> VaroviApp::sheet_ui(ui::Context& ctx, std::optional<ui::Rect> breadcrumb,
                                                         std::vector<score_view::ScoreAction>& score_actions,
                                                         std::optional<ChartHeadingLayout>& heading,
                                                         ui::Rect column) {
  float inset = 0;
  if (breadcrumb) {
    // Measured at the resting title size, so the room above the sheet does not shrink as the
    // heading glides. `floating_heading` divides the scroll by this same inset. Without a
    // breadcrumb bar the heading is laid out in the flow and takes its own room, so the inset
    // stays 0.
    inset = ui::line_height(ctx, title_style(kTitleSize)) + 8 + ctx.style().spacing.item_spacing.y;
  } else {
    chart_heading(ctx, kTitleSize);
  }
  // Read after the heading has run, because a title typed there goes through `apply_edit` first.
  const std::optional<chart_view::MeasureRange> range = sheet_range();
  const model::Chart& chart = std::as_const(session).chart;
  const std::uint64_t tab = tabs[current_tab].id;

  std::vector<chart_view::SheetAction> actions;
  float scroll = 0;
  if (chart.notation.visible) {
    TabArea area(tab);
    score_view::SheetOutput out =
        score_view::notation_sheet(ctx, chart, score, selection.cursor, range, session.zen, inset);
    score_actions = std::move(out.actions);
    scroll = out.scroll;
  } else {
    std::optional<chord_controls::QualityWheelFrame> wheel;
    // Any blocker also clears the wheel's active flag. With no blocker and no cursor the wheel's
    // state is left alone, but the sheet gets no wheel either.
    if (quality_wheel_blocked(ctx)) {
      quality_wheel.active = false;
    } else if (selection.cursor) {
      const auto [bar, chord] = *selection.cursor;
      wheel = chord_controls::quality_wheel_frame(quality_wheel, {tab, bar, chord}, ctx.time());
    }
    TabArea area(tab);
    chart_view::SheetOutput out = chart_view::chord_sheet(
        ctx, chart, session.zen ? std::nullopt : selection.cursor, range, session.zen, wheel, inset);
    actions = std::move(out.actions);
    scroll = out.scroll;
  }
  // This has to follow the view, which reports the scroll of this frame.
  if (breadcrumb) heading = floating_heading(scroll, inset, column, *breadcrumb);
  return actions;
}

// --- 3. Chart heading ------------------------------------------------------------------------------

void VaroviApp::chart_heading(ui::Context& ctx, float size) {
  const std::string& title = std::as_const(session).chart.title;
  if (session.zen) {
    // An untitled chart takes no heading room at all in Zen Mode.
    if (title.empty()) return;
    ui::add_space(ctx, 2);
    ui::label(ctx, title, {.style = title_style(kTitleSize)});
    return;
  }
  const std::uint64_t tab = tabs[current_tab].id;
  const ui::WidgetId id = title_field_id(tab);
  ctx.memory().put(kTitleFieldKey, id);
  // The request is used up here; left set, it would pull the focus back to the title on every
  // frame.
  if (title_editing) {
    ctx.request_focus(id);
    title_editing = false;
  }
  // Refilled from the chart on each frame, so a title changed elsewhere shows up. Typed text
  // survives because it is put into the chart in the frame it changes.
  title_text = title;
  const ui::TextFieldResponse r = title_field(ctx, *this, title_text, size);
  if (r.changed && title_text != title) {
    // The edit is made on a copy, so the session's chart still holds the old title when
    // `apply_edit` is called.
    model::Chart next = std::as_const(session).chart;
    next.title = title_text;
    apply_edit(std::move(next), selection);
  }
  if (r.submitted || (r.has_focus && ctx.input().key_pressed(ui::Key::Enter))) ctx.surrender_focus();
}

}  // namespace app
