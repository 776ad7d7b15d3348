// The workspace: the panels around the sheet, in a fixed order each frame
// (an earlier panel takes its strip from what is left first), then the
// central area with the sheet, the breadcrumb bar over its panel with the
// floating title, and the sync indicator in the corner. In Zen Mode none of
// the panels is drawn and the sheet fills the window.
//
//   1 "breadcrumb"        top, 30       kept as the breadcrumb bar's place
//   2 "workspace_actions" top, 44       the studio toolbar
//   3 "transport"         top, 46       narrow layout with the transport opened
//   4 "live_progression"  top, 20+      typed chord entry
//   5 "varnok_keys"       bottom, h     the keypad, unless the chord entry is open
//   6 "notation_mode"     bottom, 44    the notation view toggle
//   7 "score_navigation"  left, 60      the score tools and the account button
//   8 "file_explorer"     left, 220     the file tree, resizable within [155, w]
//   9 "message"           bottom, 20+   the status message
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "app/menu_command.h"
#include "playback/player.h"
#include "theme/theme.h"
#include "ui/context.h"

namespace app {

class VaroviApp;

inline constexpr float kWideLayoutWidth = 735;
inline constexpr float kBreadcrumbHeight = 30;
inline constexpr float kWorkspaceActionsHeight = 44;
inline constexpr float kTransportRowHeight = 46;
inline constexpr float kNotationModeHeight = 44;
inline constexpr float kNavigationWidth = 60;
inline constexpr float kFileTreeWidth = 220;
inline constexpr float kFileTreeMinWidth = 155;
inline constexpr float kFileTreeMaxWidth = 400;
inline constexpr std::string_view kBreadcrumbContentId = "breadcrumb_content";
inline constexpr std::string_view kFloatingTitleId = "floating_chart_title";
inline constexpr std::string_view kSyncIndicatorId = "sync_indicator";
inline constexpr std::string_view kNavigationScrollId = "score_navigation_scroll";
inline constexpr std::string_view kAccountStripId = "toolbar_account";
inline constexpr std::string_view kDismissMessage = "\u00d7";

// The sheet's colour (the breadcrumb panel, the central area, the title's backing).
ui::Color32 sheet_colour(theme::Theme theme);

// The editor area is wide enough for the full transport in the toolbar.
constexpr bool is_wide_layout(float available_width) { return available_width >= kWideLayoutWidth; }
// The keypad's height for the height left when it is added: 41 %, within 125 to 222.
float keypad_height(float available_height);
// The file tree's greatest width for the width left when it is added: 55 %, within 155 to 400.
float file_tree_max_width(float available_width);
// The app menu's greatest height for the window's content height.
float app_menu_max_height(float content_height);

// One item of the app menu.
struct AppMenuItem {
  std::string_view label;
  MenuCommand::Tag command;
};
// The twelve items, top to bottom.
std::span<const AppMenuItem> app_menu_entries();

// The toolbar row of the "workspace_actions" panel: its spacing and sizes,
// then the studio toolbar.
void workspace_actions(VaroviApp& editor, ui::Context& ctx, float available, bool wide,
                       playback::Player::Range range);
// The left bar: the account strip at its foot, the score tools above it.
void navigation_panel(VaroviApp& editor, ui::Context& ctx);
void account_strip(VaroviApp& editor, ui::Context& ctx);
// The score toolbar, inert unless the document is editable.
void navigation_tools(VaroviApp& editor, ui::Context& ctx);
// The status message with its "×", or while locked the way out in its place.
void message_bar(VaroviApp& editor, ui::Context& ctx);
void message_row(VaroviApp& editor, ui::Context& ctx);
// The app menu's popup body: the items in a scroll area, each running its command.
void app_menu(VaroviApp& editor, ui::Context& ctx);
void app_menu_items(VaroviApp& editor, ui::Context& ctx);

}  // namespace app
