// The file tree panel
//
//   1. Colours and geometry
//   2. The header and its buttons
//   3. The panel: focus anchor, reveal, virtualised rows, the toggle and the retry
#include "explorer/tree_panel.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "explorer/rows.h"
#include "storage/path_match.h"
#include "theme/ui_theme.h"
#include "ui/flow.h"
#include "ui/paint.h"
#include "ui/scroll.h"
#include "ui/widgets.h"

namespace explorer {

namespace {

using ui::Color32;
using ui::Rect;
using ui::Vec2;

// --- 1. Colours and geometry ------------------------------------------------------

struct HeaderColors {
  // The first three follow the pointer; the disc lies under the plus sign in either state.
  Color32 idle_glyph, hovered_glyph, hover_fill, badge_disc;
};

// Indexed by the theme's byte: Light, Dark, Sepia.
constexpr HeaderColors kHeaderColors[] = {
    {Color32::rgb(100, 109, 98), Color32::rgb(35, 39, 37), Color32::rgb(225, 230, 223), Color32::rgb(225, 230, 223)},
    {Color32::rgb(190, 190, 190), Color32::rgb(255, 255, 255), Color32::rgb(20, 20, 20), Color32::rgb(9, 9, 9)},
    {Color32::rgb(120, 98, 70), Color32::rgb(62, 48, 33), Color32::rgb(226, 211, 185), Color32::rgb(226, 211, 185)},
};

// A byte above 2 falls back to the last entry instead of reading past the table.
const HeaderColors& header_colors(theme::Theme theme) { return kHeaderColors[std::min<std::size_t>(theme.byte(), 2)]; }

void set_cursor(Vec2 p) { ImGui::SetCursorScreenPos(ImVec2(p.x, p.y)); }

// Enter or Space while the widget has the keyboard focus.
bool key_activated(ui::Context& ctx, ui::WidgetId id) {
  // Without the focus the keys stay unconsumed for other readers. Enter is tried first, and Space
  // is left unread when Enter fires.
  if (!ctx.has_focus(id)) return false;
  return ctx.input().consume_key(ui::Modifiers::none(), ui::Key::Enter) ||
         ctx.input().consume_key(ui::Modifiers::none(), ui::Key::Space);
}

}  // namespace

ui::WidgetId tree_focus_id() {
  // Hashed without a window's id as seed, which is what makes the value independent of the current
  // window.
  static const ui::WidgetId id = ImHashStr(kTreeFocusKey.data(), kTreeFocusKey.size());
  return id;
}

// Worked example: with pitch 26, top 52 and bottom 152, first is 2 and end is 6 + 1 = 7, so rows 2
// to 6 are laid out. If only 5 rows exist, the length of 5 is kept, end becomes 5 and first
// becomes 0.
RowRange visible_range(float top, float bottom, float pitch, std::size_t rows) {
  if (rows == 0 || pitch <= 0) return {};
  // Negative positions become 0 before the cast, since converting a negative double to an unsigned
  // type is undefined.
  const auto row_at = [&](double y) { return static_cast<std::size_t>(std::max(y, 0.0)); };
  std::size_t first = row_at(std::floor(top / pitch));
  std::size_t end = row_at(std::ceil(bottom / pitch)) + 1;
  // Keeps the subtraction below from wrapping when bottom lies above top.
  end = std::max(end, first);
  if (end > rows) {
    const std::size_t length = end - first;
    end = rows;
    first = rows > length ? rows - length : 0;
  }
  return {first, end};
}

// Worked example: row 10 at pitch 26 starts at 260. From offset 0 in a view 200 high its lower
// edge, 283, is out of sight, so the offset becomes 83. From offset 300 its top is cut off, so the
// offset becomes 260. The gap below the row is not counted.
float reveal_offset(std::size_t index, float pitch, float current, float view_height) {
  const float top = static_cast<float>(index) * pitch;
  float offset = current;
  if (top < current) {
    offset = top;
  } else if (top + kRowHeight > current + view_height) {
    offset = top + kRowHeight - view_height;
  }
  return std::max(offset, 0.0f);
}

// --- 2. The header and its buttons --------------------------------------------------

void paint_add_icon(paint::Painter& p, theme::Theme theme, bool folder, Color32 color, Vec2 c) {
  const paint::Stroke stroke{1.2f, color.premultiplied()};
  // The glyph's origin, up and left of the centre. From it the folder spans 12 by 9 points, and
  // the page, with its cut corner, 10 by 10.
  const float x0 = c.x - 7, y0 = c.y - 5;
  if (folder) {
    p.line({{x0, 2 + y0}, {x0, y0}, {5 + x0, y0}, {6.5f + x0, 2 + y0}, {12 + x0, 2 + y0}, {12 + x0, 9 + y0},
            {x0, 9 + y0}, {x0, 2 + y0}},
           stroke);
  } else {
    p.line({{1 + x0, y0}, {8 + x0, y0}, {11 + x0, 3 + y0}, {11 + x0, 10 + y0}, {1 + x0, 10 + y0}, {1 + x0, y0}},
           stroke);
  }
  // Painted after the outline, so that it covers the lines under the badge, and before the two
  // strokes of the plus.
  p.circle_filled({c.x + 6, c.y + 5}, 4, header_colors(theme).badge_disc.premultiplied());
  p.line_segment({c.x + 3.5f, c.y + 5}, {c.x + 8.5f, c.y + 5}, stroke);
  p.line_segment({c.x + 6, c.y + 2.5f}, {c.x + 6, c.y + 7.5f}, stroke);
}

ui::Response icon_button(ui::Context& ctx, bool folder) {
  const Rect rect = ui::allocate(ctx, {kIconButtonSize, kIconButtonSize});
  const ui::WidgetId id = ui::widget_id(folder ? "tree_new_folder" : "tree_new_chart");
  ui::Response r = ui::interact(ctx, id, rect, ui::Sense::click_only().focus());
  // The key check below looks only at the focus, so a disabled button has to be ruled out here.
  const bool enabled = (GImGui->CurrentItemFlags & ImGuiItemFlags_Disabled) == 0;
  // A key press is reported as a click, so callers need to test one flag only.
  if (enabled && key_activated(ctx, id)) r.clicked = true;
  // Only the painting depends on visibility; the button is described in either case.
  if (r.visible) {
    const theme::Theme theme = theme::current(ctx);
    const HeaderColors& colors = header_colors(theme);
    paint::Painter p = ui::painter(ctx);
    if (r.hovered) p.rect_filled(rect, 4, colors.hover_fill.premultiplied());
    paint_add_icon(p, theme, folder, r.hovered ? colors.hovered_glyph : colors.idle_glyph, rect.center());
  }
  ctx.describe({id, ui::Role::Button, std::string(folder ? kNewFolder : kNewChart), std::nullopt, enabled, rect, {}});
  return r;
}

// One row: the name, then the two buttons, each centred on the row's height.
void tree_header(ui::Context& ctx, const Path& root, std::vector<TreeAction>& actions) {
  const ui::Style& style = ctx.style();
  const ui::TextStyle name_style{paint::FontFamily::Proportional, 13};
  const float name_height = ui::line_height(ctx, name_style);
  const float height = std::max(kIconButtonSize, name_height);
  const Vec2 origin = ui::cursor(ctx);

  // The lower of the two heights is centred: a name 16 high in a row of 24 starts 4 points down.
  set_cursor({origin.x, origin.y + (height - name_height) / 2});
  const ui::Response name = ui::label(ctx, folder_label(root),
                                      {.style = name_style, .color = style.visuals.widgets.active.fg_stroke.color});
  float x = name.rect.max.x + style.spacing.item_spacing.x;
  const float button_top = origin.y + (height - kIconButtonSize) / 2;
  // False is the chart button and true the folder button, so the chart comes first.
  for (const bool folder : {false, true}) {
    set_cursor({x, button_top});
    const ui::Response button = icon_button(ctx, folder);
    ui::hover_text(ctx, button, folder ? kNewFolder : kNewChart);
    if (button.clicked) actions.push_back(folder ? TreeAction::new_folder(root) : TreeAction::new_chart(root));
    x = button.rect.max.x + style.spacing.item_spacing.x;
  }
  // The cursor was placed by hand for each item, so it is put back at the left edge, below the
  // taller item, for what follows.
  set_cursor({origin.x, origin.y + height + style.spacing.item_spacing.y});
}

// --- 3. The panel -------------------------------------------------------------------

namespace {

// Never drawn: it only holds the keyboard focus for the tree keyboard.
void focus_anchor(ui::Context& ctx) {
  // Covers what is left of the panel from the cursor on, so it has to be measured before the
  // header and rows move the cursor.
  const Rect rect = Rect::from_min_size(
      ui::cursor(ctx), {ui::available_width(ctx), std::max(ImGui::GetContentRegionAvail().y, 0.0f)});
  const ui::WidgetId id = tree_focus_id();
  if (ctx.take_focus_request(id)) ctx.focus(id);
  // It senses hovering only, so clicks are left to the header and rows laid out over it.
  ui::interact(ctx, id, rect.intersect(ui::visible_rect(ctx)), ui::Sense::hover());
}

// Counts placeholders too, unlike the keyboard's positions, because they take up height in the
// list and the reveal offset is computed from this index.
std::optional<std::size_t> row_of(const std::vector<TreeRow>& rows, const Path& path) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (storage::same_path(rows[i].path, path)) return i;
  }
  return std::nullopt;
}

// The offset that shows the selected row, when the keyboard asked for it.
// The flag lives one frame: it is cleared whether the row is found or not.
std::optional<float> take_reveal(ui::Context& ctx, Explorer& explorer, float pitch, float view_height) {
  if (!explorer.scroll_to_selected) return std::nullopt;
  explorer.scroll_to_selected = false;
  if (explorer.rows.empty() || !explorer.selected) return std::nullopt;
  const std::optional<std::size_t> index = row_of(explorer.rows, *explorer.selected);
  if (!index) return std::nullopt;
  // The scroll area is not open yet at this point, so the offset comes from what is remembered
  // under its id.
  return reveal_offset(*index, pitch, ui::remembered_offset(ctx, kTreeScrollId), view_height);
}

// The list's full height is reserved at once; only the rows the viewport
// meets are laid out, each at its index times the pitch.
void virtual_rows(ui::Context& ctx, Explorer& explorer, const std::optional<Path>& active_file, float pitch,
                  TreeOutput& out) {
  const std::size_t count = explorer.rows.size();
  const float spacing = pitch - kRowHeight;
  // Taken before the reservation below, which moves the cursor.
  const Vec2 top_left = ui::cursor(ctx);
  // No gap follows the last row: 10 rows at pitch 26 with a gap of 3 need 257 points. An empty
  // list would give -3, hence the lower bound.
  ui::allocate(ctx, {0, std::max(static_cast<float>(count) * pitch - spacing, 0.0f)});
  const float top = ImGui::GetScrollY();
  const float bottom = top + ImGui::GetCurrentWindow()->InnerRect.GetHeight();
  const RowRange range = visible_range(top, bottom, pitch, count);
  // Goes back up into the reserved space. From here the rows follow one another by the normal item
  // spacing, which has to match the pitch.
  set_cursor({top_left.x, top_left.y + static_cast<float>(range.first) * pitch});
  tree_ui(ctx, explorer, active_file, range.first, range.end, out);
}

}  // namespace

// Draws first and applies afterwards: a toggle or retry is only noted in the output while the rows
// are laid out, since rebuilding them at that moment would pull the list from under the loop. The
// anchor comes before everything else, and without a root only the notice is shown.
std::vector<TreeAction> Explorer::ui(ui::Context& ctx, const std::optional<Path>& active_file) {
  focus_anchor(ctx);
  if (!root) {
    ui::add_space(ctx, 8);
    ui::label(ctx, kLibraryUnavailable);
    return {};
  }

  // The published list lends its storage to this frame's, and takes it back.
  std::vector<ExplorerHitRegion>& published = ctx.memory().publish<std::vector<ExplorerHitRegion>>(kHitRegionsKey);
  TreeOutput out;
  out.regions.swap(published);
  // Drops the previous regions but keeps the vector's capacity.
  out.regions.clear();
  tree_header(ctx, *root, out.actions);

  // Row height plus the style's item spacing, so that computed positions agree with those the
  // layout gives.
  const float pitch = kRowHeight + ctx.style().spacing.item_spacing.y;
  const std::optional<float> forced = take_reveal(ctx, *this, pitch, ImGui::GetContentRegionAvail().y);
  ui::scroll_area(ctx, kTreeScrollId, {.offset = forced},
                  [&] { virtual_rows(ctx, *this, active_file, pitch, out); });
  published.swap(out.regions);

  if (out.toggled) {
    // Erasing nothing means the folder was folded, so it is opened instead.
    if (expanded.erase(*out.toggled) == 0) expanded.insert(*out.toggled);
    rebuild_rows();
    out.actions.push_back(TreeAction::expansion_changed());
  }
  if (out.retry) {
    // The old listing goes first, so that neither the request nor the rebuilt rows find it.
    listings.erase(*out.retry);
    request_list(*out.retry);
    rebuild_rows();
  }
  // The explicit move is needed because a member of a local object is not moved by a plain return.
  return std::move(out.actions);
}

}  // namespace explorer
