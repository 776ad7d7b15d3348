// The tree rows
//
//   1. Colours and texts
//   2. Glyphs: chevron, folder, import badges
//   3. One row: look, inline buttons, region, selection and activation
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "explorer/tree_panel.h"
#include "explorer/row_menu.h"
#include "storage/path_match.h"
#include "theme/ui_theme.h"
#include "ui/flow.h"
#include "ui/paint.h"

namespace explorer {

namespace {

using ui::Color32;
using ui::Rect;
using ui::Vec2;

// --- 1. Colours and texts -------------------------------------------------------------

struct RowColors {
  // The first two are row backgrounds. The text colour also serves the chevron and the inline
  // buttons, while placeholder rows use one of the next two.
  Color32 highlight, hover, text, placeholder, error, folder;
  std::array<Color32, 5> badge;  // by import state
};

// Indexed by the theme's byte: Light, Dark, Sepia.
constexpr RowColors kRowColors[] = {
    {Color32::rgb(239, 224, 185), Color32::rgb(225, 230, 223), Color32::rgb(35, 39, 37), Color32::rgb(100, 109, 98),
     Color32::rgb(164, 57, 43), Color32::rgb(135, 93, 26),
     {Color32::rgb(225, 230, 223), Color32::rgb(105, 68, 157), Color32::rgb(225, 230, 223),
      Color32::rgb(225, 230, 223), Color32::rgb(225, 230, 223)}},
    {Color32::rgb(30, 30, 30), Color32::rgb(20, 20, 20), Color32::rgb(205, 205, 205), Color32::rgb(135, 135, 135),
     Color32::rgb(240, 185, 170), Color32::rgb(192, 157, 92),
     {Color32::rgb(145, 145, 145), Color32::rgb(185, 164, 236), Color32::rgb(124, 192, 143),
      Color32::rgb(226, 159, 62), Color32::rgb(224, 116, 109)}},
    {Color32::rgb(219, 196, 155), Color32::rgb(226, 211, 185), Color32::rgb(62, 48, 33), Color32::rgb(120, 98, 70),
     Color32::rgb(151, 54, 33), Color32::rgb(127, 79, 26),
     {Color32::rgb(226, 211, 185), Color32::rgb(128, 73, 41), Color32::rgb(226, 211, 185),
      Color32::rgb(226, 211, 185), Color32::rgb(226, 211, 185)}},
};

// Bytes past the table take the last entry.
const RowColors& row_colors(theme::Theme theme) { return kRowColors[std::min<std::size_t>(theme.byte(), 2)]; }

// Indexed by import state. The length also decides which states get a badge, so it has to match
// the badge colours.
constexpr std::array<std::string_view, 5> kBadgeHover = {
    "Queued", "Processing", "Complete", "Complete \u00b7 review needed", "Error \u00b7 original retained"};

constexpr float kLineWidth = 1.3f;
// The delay asked for between two steps of the turning arc.
constexpr double kArcRepaint = 0.05;

// --- 2. Glyphs ---------------------------------------------------------------------------

void paint_chevron(paint::Painter& p, Vec2 c, bool open, Color32 color) {
  const paint::Stroke stroke{1.25f, color.premultiplied()};
  // An open folder's chevron points down and a folded one's points right.
  if (open) {
    p.line({{c.x - 3, c.y - 1.5f}, {c.x, c.y + 1.5f}, {c.x + 3, c.y - 1.5f}}, stroke);
  } else {
    p.line({{c.x - 1.5f, c.y - 3}, {c.x + 1.5f, c.y}, {c.x - 1.5f, c.y + 3}}, stroke);
  }
}

// The tab reaches one point into the body, so no gap shows between the two.
void paint_folder(paint::Painter& p, float indent, float cy, Color32 color) {
  p.rect_filled({{indent + 13, cy - 4}, {indent + 24, cy + 4}}, 1, color.premultiplied());
  p.rect_filled({{indent + 13, cy - 6}, {indent + 18, cy - 3}}, 1, color.premultiplied());
}

// The badge of an import state centred at (bx, cy); the processing arc turns
// with the input time and asks for the next frame.
void paint_badge(ui::Context& ctx, paint::Painter& p, std::uint8_t state, Vec2 c, Color32 color) {
  const paint::Stroke stroke{kLineWidth, color.premultiplied()};
  switch (state) {
    // A clock face: a circle with two hands meeting at its centre.
    case 0:
      p.circle_stroke(c, 5, stroke);
      p.line_segment({c.x, c.y - 3}, c, stroke);
      p.line_segment(c, {c.x + 2.5f, c.y + 1}, stroke);
      break;
    case 1: {
      // Sixteen points 0.28 radians apart cover 15 * 0.28 = 4.2 radians, about two thirds of a
      // circle, which leaves the gap that makes the turning visible. The start angle grows by 4
      // radians per unit of time.
      std::vector<Vec2> arc(16);
      const double t = ctx.time();
      for (std::size_t k = 0; k < arc.size(); ++k) {
        const double a = 4 * t + 0.28 * static_cast<double>(k);
        arc[k] = {c.x + 5 * static_cast<float>(std::cos(a)), c.y + 5 * static_cast<float>(std::sin(a))};
      }
      p.line(std::move(arc), stroke);
      // Without this request the arc would stand still until something else caused a frame.
      ctx.request_repaint_after(kArcRepaint, "processing badge");
      break;
    }
    case 2:
      p.line({{c.x - 4, c.y}, {c.x - 1, c.y + 3}, {c.x + 5, c.y - 3}}, stroke);
      break;
    case 3:
    // Both states show the same exclamation mark; the hover text tells them apart.
    case 4:
      p.circle_stroke(c, 5.5f, stroke);
      p.line_segment({c.x, c.y - 3}, {c.x, c.y + 0.5f}, stroke);
      p.circle_filled({c.x, c.y + 3}, 0.8f, color.premultiplied());
      break;
    default:
      break;
  }
}

// --- 3. One row ------------------------------------------------------------------------

// The row's state byte: an entry of `import_states` wins over the listing's.
std::uint8_t import_state_of(const Explorer& explorer, const TreeRow& row) {
  // Looked up for each laid-out row, so a change in the map shows without rebuilding the rows.
  const auto found = explorer.import_states.find(row.path);
  return found == explorer.import_states.end() ? row.import_state : static_cast<std::uint8_t>(found->second.value);
}

bool same(const std::optional<Path>& a, const Path& b) { return a && storage::same_path(*a, b); }

// Ids derived from the row's own id, so that buttons of different rows stay apart. They are needed
// before the buttons exist, for the hover test.
struct InlineButtons {
  ui::WidgetId chart = 0, folder = 0;
};

// The pointer rests on the row: the row is hovered, or one of its own
// inline buttons (drawn above it) covers the point.
bool row_hovered(ui::Context& ctx, const ui::Response& row, const InlineButtons* buttons) {
  // A button above the row takes the hover away from it. If only this flag counted, the buttons
  // would disappear as soon as the pointer reached them, since they are drawn for hovered rows
  // only.
  if (row.hovered) return true;
  // Has to precede the next line, which dereferences the pointer position.
  if (!buttons || !row.contains_pointer) return false;
  const std::optional<ui::WidgetId> top = ctx.top_hit(*ctx.input().pointer_pos(), ImGui::GetCurrentWindow());
  return top && (*top == buttons->chart || *top == buttons->folder);
}

// "New chart" and "New folder" at the right end of a hovered folder row;
// they take their clicks from the row beneath.
void inline_buttons(ui::Context& ctx, paint::Painter& p, theme::Theme theme, const TreeRow& row, Rect rect,
                    const InlineButtons& ids, Color32 color, TreeOutput& out) {
  // Two cells 20 points wide with a 2 point margin at the right: in a row ending at x = 300, the
  // chart button spans 258 to 278 and the folder button 278 to 298.
  const Rect chart{{rect.max.x - 42, rect.min.y}, {rect.max.x - 22, rect.max.y}};
  const Rect folder{{rect.max.x - 22, rect.min.y}, {rect.max.x - 2, rect.max.y}};
  const ui::Response new_chart = ui::interact(ctx, ids.chart, chart, ui::Sense::click_only());
  const ui::Response new_folder = ui::interact(ctx, ids.folder, folder, ui::Sense::click_only());
  ui::hover_text(ctx, new_chart, kNewChart);
  ui::hover_text(ctx, new_folder, kNewFolder);
  paint_add_icon(p, theme, false, color, chart.center());
  paint_add_icon(p, theme, true, color, folder.center());
  if (new_chart.clicked) out.actions.push_back(TreeAction::new_chart(row.path));
  if (new_folder.clicked) out.actions.push_back(TreeAction::new_folder(row.path));
}

// Registers the row for input, paints it, describes it, and last handles its clicks. Selection and
// focus change at once; whatever could alter the list of rows goes into the output, because the
// row passed in is a reference into that list. Placeholders leave early, with no region, selection
// or menu.
void row_ui(ui::Context& ctx, Explorer& explorer, const std::optional<Path>& active_file, const TreeRow& row,
            theme::Theme theme, TreeOutput& out) {
  const RowColors& colors = row_colors(theme);
  const std::uint8_t state = import_state_of(explorer, row);

  const Rect rect = ui::allocate(ctx, {ui::available_width(ctx), kRowHeight});
  // An error placeholder carries the path of its folder, so the second argument keeps its id apart
  // from the folder row's.
  const ui::WidgetId id = ui::widget_id(row.path.native(), row.placeholder ? 1 : 0);
  const ui::Response response = ui::interact(ctx, id, rect, ui::Sense::click_only());
  const float cy = (rect.min.y + rect.max.y) / 2;
  // Each level adds 10 points: depth 2 starts 24 points from the left edge. Chevron, folder glyph,
  // badge and name are all placed relative to this.
  const float indent = rect.min.x + 4 + 10 * static_cast<float>(row.depth);

  const InlineButtons ids{ui::widget_id("new_file", id), ui::widget_id("new_folder", id)};
  // The selection and the active file both light up, so two rows can be highlighted at once.
  const bool highlighted = !row.placeholder && (same(explorer.selected, row.path) || same(active_file, row.path));
  const bool hovered = !row.placeholder && row_hovered(ctx, response, row.is_dir ? &ids : nullptr);
  Color32 text = colors.text;
  if (row.placeholder) text = row.error ? colors.error : colors.placeholder;

  paint::Painter p = ui::painter(ctx, rect);
  // The highlight wins over the hover fill, but a highlighted folder still shows its buttons under
  // the pointer.
  if (highlighted) {
    p.rect_filled(rect, 3, colors.highlight.premultiplied());
  } else if (hovered) {
    p.rect_filled(rect, 3, colors.hover.premultiplied());
  }
  if (row.is_dir) {
    paint_chevron(p, {indent + 5, cy}, row.expanded, text);
    paint_folder(p, indent, cy, colors.folder);
  }
  // States past the table mean no badge, and the test also keeps both lookups in range.
  if (state < kBadgeHover.size()) {
    paint_badge(ctx, p, state, {indent + 18, cy}, colors.badge[state]);
    ui::hover_text(ctx, response, kBadgeHover[state]);
  }
  // The suffix is only painted; the description below keeps the plain label.
  const bool pending = explorer.pending_sync.contains(row.path);
  const auto name = ui::layout(ctx, pending ? row.label + std::string(kLocalSuffix) : row.label,
                               {paint::FontFamily::Proportional, 13}, text);
  p.text({indent + 28, cy - name->size.y / 2}, name);
  ui::AccessNode& told = ctx.describe_in_place();
  told.id = id;
  told.role = ui::Role::Cell;
  told.label = row.label;
  told.selected = highlighted;
  // An error placeholder counts as enabled because clicking it asks for the listing again; other
  // placeholders do nothing.
  told.enabled = !(row.placeholder && !row.error);
  told.rect = rect;

  if (row.placeholder) {
    if (row.error && response.clicked) out.retry = row.path;
    return;
  }
  // Drawn after the name, so the icons lie over a long one.
  if (row.is_dir && hovered) inline_buttons(ctx, p, theme, row, rect, ids, text, out);
  out.regions.push_back({row.path, {rect.min.x, rect.min.y, rect.max.x, rect.max.y},
                         static_cast<std::uint8_t>(row.is_dir ? 1 : 0), state});
  // A secondary click selects as well, so the highlight marks the row whose menu opens. Focusing
  // the anchor lets the tree keyboard carry on from this row.
  if (response.clicked || response.secondary_clicked) {
    explorer.selected = row.path;
    ctx.focus(tree_focus_id());
  }
  if (response.clicked) {
    if (row.is_dir) {
      // Only noted here; Explorer::ui folds or unfolds once all rows are drawn.
      out.toggled = row.path;
    } else {
      out.actions.push_back(TreeAction::open(row.path));
    }
  }
  // The menu appends to the same action list as the clicks above.
  ui::context_menu(ctx, response, [&] { row_context_menu(ctx, row, out.actions, explorer.root); });
}

}  // namespace

std::string_view import_state_hover(std::uint8_t state) {
  return state < kBadgeHover.size() ? kBadgeHover[state] : std::string_view();
}

void tree_ui(ui::Context& ctx, Explorer& explorer, const std::optional<Path>& active_file, std::size_t first,
             std::size_t end, TreeOutput& out) {
  // The panel's visible_range already caps the end at the row count; this catches a caller that
  // passes its own range.
  IM_ASSERT(end <= explorer.rows.size() && "tree_ui: the range runs past the rows");
  const theme::Theme theme = theme::current(ctx);
  // Rows are handed on by reference, so the list must not change during this loop.
  for (std::size_t i = first; i < end; ++i) row_ui(ctx, explorer, active_file, explorer.rows[i], theme, out);
}

}  // namespace explorer
