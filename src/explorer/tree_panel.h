// The file tree panel: a header with the library folder's name and two
// creation buttons, then a virtualised list of tree rows in the scroll area
// "file_tree". The editor's side panel calls `Explorer::ui` once per frame:
//
//   std::vector<explorer::TreeAction> actions = editor.explorer.ui(ctx, session.active_file);
//   ...apply them after the pass...
//
// The panel changes no file and no document. It returns what the user asked
// for and changes only the explorer's view state: the selection, the open
// folders, the listing of a folder whose listing is tried again, and the
// reveal flag. Each frame that shows the tree replaces the hit regions under
// "explorer_hit_regions" (explorer/diagnostics.h) with the rows laid out.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "explorer/diagnostics.h"
#include "explorer/explorer.h"
#include "explorer/tree_action.h"
#include "paint/painter.h"
#include "theme/theme.h"
#include "ui/context.h"
#include "ui/response.h"

namespace explorer {

// A widget over the whole panel that only takes the keyboard focus; the tree
// keyboard runs while it has it, and a row click gives it the focus.
inline constexpr std::string_view kTreeFocusKey = "file_tree_focus";
// The scroll area of the rows.
inline constexpr std::string_view kTreeScrollId = "file_tree";

inline constexpr std::string_view kLibraryUnavailable = "Vazarediri is unavailable.";
inline constexpr std::string_view kNewChart = "New chart";
inline constexpr std::string_view kNewFolder = "New folder";
// A row of a chart that sync lists as a local conflict.
inline constexpr std::string_view kLocalSuffix = "  \u00b7 local";

inline constexpr float kRowHeight = 23;
inline constexpr float kIconButtonSize = 24;

// The focus anchor's identity; the same in every window.
ui::WidgetId tree_focus_id();

// The hover text of an import-state badge (0 to 4); empty for none.
std::string_view import_state_hover(std::uint8_t state);

// What the rows of one frame asked for, filled by `tree_ui`.
struct TreeOutput {
  std::vector<TreeAction> actions;          // appended to
  std::vector<ExplorerHitRegion> regions;   // one per laid-out row that is no placeholder
  std::optional<Path> toggled;              // the last folder row clicked
  std::optional<Path> retry;                // the last error placeholder clicked
};

// The header row: the root folder's name, then the "New chart" and "New
// folder" buttons, whose clicks append NewChart and NewFolder with the root.
void tree_header(ui::Context& ctx, const Path& root, std::vector<TreeAction>& actions);

// A 24 x 24 point button in the window's flow with the page glyph (or the
// folder glyph), filled while hovered.
ui::Response icon_button(ui::Context& ctx, bool folder);

// The page or folder glyph with a plus badge, centred at `center`; the badge
// disc is cut out in the theme's disc colour.
void paint_add_icon(paint::Painter& painter, theme::Theme theme, bool folder, ui::Color32 color, ui::Vec2 center);

// Draws rows first .. end - 1 of `explorer.rows` one below the other from the
// cursor, each the available width by 23 points. A primary or secondary click
// selects a row (placeholders excepted) and gives the focus anchor the
// keyboard focus; a primary click also opens a chart or toggles a folder, and
// on an error placeholder asks for the folder's listing again.
void tree_ui(ui::Context& ctx, Explorer& explorer, const std::optional<Path>& active_file, std::size_t first,
             std::size_t end, TreeOutput& out);

// The rows of the virtualised list that a viewport from `top` to `bottom`
// (points from the content's top) lays out: those it meets plus one, shifted
// back to end at the last row when they run past it.
struct RowRange {
  std::size_t first = 0, end = 0;
  friend bool operator==(const RowRange&, const RowRange&) = default;
};
RowRange visible_range(float top, float bottom, float pitch, std::size_t rows);

// The offset that shows the row at `index` whole: unchanged when it is in
// view, else the least change, never below 0.
float reveal_offset(std::size_t index, float pitch, float current, float view_height);

}  // namespace explorer
