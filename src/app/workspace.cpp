// The workspace around the sheet
//
//   1. Sizes and colours
//   2. The panels in their order (VaroviApp::workspace_panels)
//   3. The toolbar row and the left bar
//   4. The message bar
//   5. The app menu
//   6. Breadcrumb content and the floating title
//   7. The sync indicator
#include "app/workspace.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "account/account_button.h"
#include "app/varovi_app.h"
#include "app_score/score_toolbar.h"
#include "breadcrumb/breadcrumb.h"
#include "keys/keypad.h"
#include "score_controls/notation_toggle.h"
#include "studio/chord_entry_panel.h"
#include "studio/toolbar.h"
#include "sync/status_button.h"
#include "theme/ui_theme.h"
#include "ui/flow.h"
#include "ui/paint.h"
#include "ui/panels.h"
#include "ui/response.h"
#include "ui/scroll.h"
#include "ui/widgets.h"

namespace app {

namespace {

using theme::Theme;

ui::Color32 by_theme(Theme theme, ui::Color32 light, ui::Color32 dark, ui::Color32 sepia) {
  switch (theme) {
    case Theme::Light: return light;
    case Theme::Sepia: return sepia;
    case Theme::Dark: break;
  }
  return dark;
}

ui::Color32 toolbar_colour(Theme t) {
  return by_theme(t, ui::Color32::rgb(225, 230, 223), ui::Color32::rgb(17, 17, 17), ui::Color32::rgb(226, 211, 185));
}
ui::Color32 mode_bar_colour(Theme t) {
  return by_theme(t, ui::Color32::rgb(225, 230, 223), ui::Color32::rgb(15, 15, 15), ui::Color32::rgb(226, 211, 185));
}
ui::Color32 side_bar_colour(Theme t) {
  return by_theme(t, ui::Color32::rgb(240, 243, 239), ui::Color32::rgb(7, 7, 7), ui::Color32::rgb(235, 223, 200));
}
ui::Color32 message_colour(Theme t) {
  return by_theme(t, ui::Color32::rgb(164, 57, 43), ui::Color32::rgb(240, 185, 170), ui::Color32::rgb(151, 54, 33));
}
// The typed chord entry and the keypad keep one dark strip in every theme.
constexpr ui::Color32 kEntryStrip = ui::Color32::rgb(15, 15, 15);

constexpr std::array<AppMenuItem, 12> kAppMenu{{
    {"Crear desde plantilla", MenuCommand::NewFromTemplate},
    {"Escribir acordes", MenuCommand::TypeVarovi},
    {"Repertorio", MenuCommand::RepertoireHistory},
    {"Duplicar compases", MenuCommand::DuplicateMeasures},
    {"Exportar PDF", MenuCommand::ExportPdf},
    {"MusicXML", MenuCommand::ExportMusicXml},
    {"MIDI", MenuCommand::ExportMidi},
    {"Imprimir", MenuCommand::Print},
    {"Compartir", MenuCommand::ShareScore},
    {"Importar", MenuCommand::ImportMusicFile},
    {"Biblioteca", MenuCommand::ShowFileExplorer},
    {"Modo zen", MenuCommand::ZenMode},
}};

// A toolkit window of our own over `rect`, in front of the panels, with no
// fill and no margin. (The toolkit puts windows that never come to the front
// behind all others: these may come to the front, which keeps them above
// the panels, which never do.)
class Overlay {
 public:
  // `name` is a literal's view, so its text ends in a null.
  Overlay(std::string_view name, ui::Rect rect) {
    ImGui::SetNextWindowPos(ImVec2(rect.min.x, rect.min.y));
    ImGui::SetNextWindowSize(ImVec2(std::max(rect.width(), 0.0f), std::max(rect.height(), 0.0f)));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
    ImGui::Begin(name.data(), nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollWithMouse |
                     ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav);
    ImGui::PopStyleVar(3);
  }
  ~Overlay() { ImGui::End(); }
  Overlay(const Overlay&) = delete;
  Overlay& operator=(const Overlay&) = delete;
};

// The content rectangle of the current toolkit window.
ui::Rect content_rect() {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  return ui::Rect::from_min_size({at.x, at.y}, {std::max(avail.x, 0.0f), std::max(avail.y, 0.0f)});
}

// Places the next item of a left-to-right row vertically centred on the
// row from `top` of height `height`.
void centre_next(float top, float height, float item_height) {
  ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, top + std::max(height - item_height, 0.0f) / 2));
}

}  // namespace

ui::Color32 sheet_colour(Theme t) {
  return by_theme(t, ui::Color32::rgb(250, 251, 249), ui::Color32::rgb(0, 0, 0), ui::Color32::rgb(244, 234, 213));
}

// --- 1. Sizes and colours -------------------------------------------------------------------------

float keypad_height(float available_height) { return std::clamp(0.41f * available_height, 125.0f, 222.0f); }

float file_tree_max_width(float available_width) {
  return std::clamp(0.55f * available_width, kFileTreeMinWidth, kFileTreeMaxWidth);
}

float app_menu_max_height(float content_height) { return std::max(content_height - 138, 90.0f); }

std::span<const AppMenuItem> app_menu_entries() { return kAppMenu; }

// --- 2. The panels in their order -----------------------------------------------------------------

ui::Rect VaroviApp::workspace_panels(ui::Context& ctx, ui::PanelLayout& panels) {
  const Theme theme = theme::current(ctx);
  const ui::Rect breadcrumb = panels.panel(
      "breadcrumb", {.side = ui::Side::Top, .size = kBreadcrumbHeight, .frame = ui::PanelFrame{.fill = sheet_colour(theme)}},
      [] {});

  const float available = panels.remaining().width();
  const bool wide = is_wide_layout(available);
  const std::optional<chart_view::MeasureRange> selected = sheet_range();
  playback::Player::Range range;
  if (selected) range = playback::sequence::BarRange{selected->first, selected->last};

  panels.panel("workspace_actions",
               {.side = ui::Side::Top, .size = kWorkspaceActionsHeight, .separator = true,
                .frame = ui::PanelFrame{6, 6, 1, 1, toolbar_colour(theme)}},
               [&] { workspace_actions(*this, ctx, available, wide, range); });

  if (!wide && compact_transport_open) {
    panels.panel("transport", {.side = ui::Side::Top, .size = kTransportRowHeight, .separator = true},
                 [&] { player.transport_ui(ctx, std::as_const(session).chart, range); });
  }
  if (text_entry_open) {
    panels.panel("live_progression",
                 {.side = ui::Side::Top, .size = 20, .grows = true, .separator = true,
                  .frame = ui::PanelFrame::margin(6, kEntryStrip)},
                 [&] { studio::chord_entry_panel(*this, ctx); });
  }
  // Read again: the entry may have closed itself just now, and the keypad
  // then comes back in the same frame.
  if (keypad_open && !text_entry_open) {
    const float height = keypad_height(panels.remaining().height());
    panels.panel("varnok_keys",
                 {.side = ui::Side::Bottom, .size = height, .separator = true,
                  .frame = ui::PanelFrame{.fill = kEntryStrip}},
                 [&] { keys::keypad(*this, ctx); });
  }
  const bool staff_view = std::as_const(session).chart.notation.visible;
  panels.panel("notation_mode",
               {.side = ui::Side::Bottom, .size = kNotationModeHeight, .separator = true,
                .frame = ui::PanelFrame{.fill = mode_bar_colour(theme)}},
               [&] {
                 ui::Style style = ctx.style();
                 style.spacing.item_spacing.x = 2;
                 ui::StyleScope spacing(ctx, std::move(style));
                 score_controls::notation_toggle(ctx, *this, staff_view);
               });
  panels.panel("score_navigation",
               {.side = ui::Side::Left, .size = kNavigationWidth,
                .frame = ui::PanelFrame::margin(8, side_bar_colour(theme))},
               [&] { navigation_panel(*this, ctx); });
  if (session.sidebar_visible) {
    const float widest = file_tree_max_width(panels.remaining().width());
    std::vector<explorer::TreeAction> tree;
    panels.panel("file_explorer",
                 {.side = ui::Side::Left, .size = kFileTreeWidth, .separator = true,
                  .frame = ui::PanelFrame::margin(7, side_bar_colour(theme)), .resizable = true,
                  .min = kFileTreeMinWidth, .max = widest},
                 [&] { tree = explorer.ui(ctx, session.active_file); });
    apply_tree_actions(ctx, tree);
  }
  if (status_message) {
    panels.panel("message", {.side = ui::Side::Bottom, .size = 20, .grows = true, .separator = true},
                 [&] { message_bar(*this, ctx); });
  }
  return breadcrumb;
}

// --- 3. The toolbar row and the left bar --------------------------------------------------------

void workspace_actions(VaroviApp& editor, ui::Context& ctx, float available, bool wide,
                       playback::Player::Range range) {
  ui::Style style = ctx.style();
  style.spacing.item_spacing.x = 5;
  style.spacing.button_padding = {6, 4};
  style.spacing.interact_height = 34;
  ui::StyleScope row(ctx, std::move(style));
  studio::toolbar(editor, ctx, available, wide, range);
}

// The score tools above, the account strip "toolbar_account" at the foot,
// both in the panel's own window: the strip's height is the one measured in
// the last frame, and the tools end where it begins.
void navigation_panel(VaroviApp& editor, ui::Context& ctx) {
  ui::Style style = ctx.style();
  style.spacing.item_spacing = {0, 2};
  ui::StyleScope spacing(ctx, std::move(style));
  const ui::Rect content = content_rect();
  float& strip = ctx.memory().get_or_insert(ui::Id::key(kAccountStripId).with("height"), 20.0f);
  const float tools_height = content.max.y - ImGui::GetCursorScreenPos().y - strip;
  ui::scroll_area(ctx, kNavigationScrollId, {.bar = false, .height = std::max(tools_height, 1.0f)},
                  [&] { navigation_tools(editor, ctx); });
  ImGui::SetCursorScreenPos(ImVec2(content.min.x, std::max(content.max.y - strip, content.min.y)));
  ImGui::BeginGroup();
  account_strip(editor, ctx);
  ImGui::EndGroup();
  const float measured = std::ceil(ImGui::GetItemRectSize().y + 4);
  if (measured != strip) {
    strip = measured;
    ctx.request_repaint("account strip measured");
  }
}

void account_strip(VaroviApp& editor, ui::Context& ctx) {
  ui::separator(ctx);
  ui::add_space(ctx, 6);
  account::account_button(editor, ctx);
}

void navigation_tools(VaroviApp& editor, ui::Context& ctx) {
  ui::DisabledScope inert(ctx, !editor.editable());
  app_score::score_toolbar(editor, ctx);
}

// --- 4. The message bar -----------------------------------------------------------------------------

void message_bar(VaroviApp& editor, ui::Context& ctx) {
  ImGui::BeginGroup();
  message_row(editor, ctx);
  ImGui::EndGroup();
}

// The message, then the way out while the editor is locked, else its "×".
void message_row(VaroviApp& editor, ui::Context& ctx) {
  if (!editor.status_message) return;
  constexpr float kMargin = 8;
  const float row_top = ImGui::GetCursorScreenPos().y;
  const float height = ctx.style().spacing.interact_height;
  const float width = ui::available_width(ctx);
  const bool locked = editor.locked;
  // Long messages wrap, leaving the row's end for what follows the text.
  const float after = locked ? ui::layout(ctx, kLockedHint, ctx.style().text.body, ui::Color32{})->size.x : 40.0f;
  const float wrap = std::max(width - 3 * kMargin - after, 120.0f);
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + kMargin);
  centre_next(row_top, height, ui::line_height(ctx, {paint::FontFamily::Proportional, 17}));
  (void)ui::label(ctx, *editor.status_message,
                  {.style = ui::TextStyle{paint::FontFamily::Proportional, 17},
                   .color = message_colour(theme::current(ctx)), .wrap_width = wrap});
  ImGui::SameLine(0, kMargin);
  if (locked) {
    centre_next(row_top, height, ui::line_height(ctx, ctx.style().text.body));
    (void)ui::label(ctx, kLockedHint);
    return;
  }
  centre_next(row_top, height, height);
  if (ui::button(ctx, kDismissMessage, {.frame = false, .id = "dismiss_message"}).clicked) editor.status_message.reset();
}

// --- 5. The app menu ----------------------------------------------------------------------------------

namespace {

// The widest item's button, so the list is as wide as it needs.
float app_menu_width(const ui::Context& ctx) {
  const ui::Style& style = ctx.style();
  float widest = 0;
  for (const AppMenuItem& item : kAppMenu) {
    widest = std::max(widest, ui::layout(ctx, item.label, style.text.button, ui::Color32{})->size.x);
  }
  return std::ceil(widest + 2 * style.spacing.button_padding.x);
}

}  // namespace

void app_menu(VaroviApp& editor, ui::Context& ctx) {
  const float most = app_menu_max_height(ctx.screen_rect().height());
  const float width = app_menu_width(ctx) + ImGui::GetStyle().ScrollbarSize;
  ui::scroll_area(ctx, "app_menu_list", {.width = width, .max_height = most}, [&] { app_menu_items(editor, ctx); });
}

void app_menu_items(VaroviApp& editor, ui::Context& ctx) {
  const float width = app_menu_width(ctx);
  for (const AppMenuItem& item : kAppMenu) {
    if (ui::button(ctx, item.label, {.min_size = {width, 0}, .frame = false}).clicked) {
      ui::close_current_popup();
      editor.run_command(ctx, MenuCommand{item.command});
    }
  }
}

// --- 6. Breadcrumb content and the floating title -----------------------------------------------

void VaroviApp::breadcrumb_and_title(ui::Context& ctx, ui::Rect bar) {
  const ChartHeadingLayout h = heading_.value_or(ChartHeadingLayout{bar, kTitleSize, 0});
  {
    Overlay area(kBreadcrumbContentId, bar);
    ui::FadeScope fade(ctx, std::clamp(1 - h.progress, 0.0f, 1.0f));
    if (h.progress < 1) {
      ImGui::SetCursorScreenPos(ImVec2(bar.min.x + kTitleBarButtonsSpace, bar.min.y));
      fill_tab_titles(breadcrumb_tabs_);
      const breadcrumb::BreadcrumbContext context{
          .title = std::as_const(session).chart.title,
          .tab_titles = breadcrumb_tabs_,
          .workspace_root = explorer.root ? &*explorer.root : nullptr,
          .active_file = session.active_file ? &*session.active_file : nullptr,
          .active_tab = current_tab,
          .sidebar_visible = session.sidebar_visible,
      };
      for (const breadcrumb::BreadcrumbAction& a : breadcrumb::ui(ctx, context)) {
        if (a.tag == breadcrumb::BreadcrumbAction::Tag::ToggleFiles) {
          run_command(ctx, MenuCommand{MenuCommand::ShowFileExplorer});
        } else {
          switch_tab(a.value);
        }
      }
    } else {
      // The title sits in the bar now: no stale regions, and the whole bar
      // moves the window (the title field above it still takes its clicks).
      ctx.memory().publish<std::vector<breadcrumb::BreadcrumbRegion>>(breadcrumb::kRegionsKey).clear();
      ctx.add_drag_rect(bar);
    }
  }

  const float row = std::max(ui::line_height(ctx, {paint::FontFamily::Jazz, h.size}) + 8, ctx.style().spacing.interact_height);
  const float cy = (h.rect.min.y + h.rect.max.y) / 2;
  const ui::Rect title_box{{h.rect.min.x, cy - row / 2}, {h.rect.max.x, cy + row / 2}};
  ui::Rect area = title_box;
  area.min.y = std::min(area.min.y, h.rect.min.y);
  area.max.y = std::max(area.max.y, h.rect.max.y);
  Overlay title(kFloatingTitleId, area);
  if (h.rect.max.y > bar.max.y) {
    // Sheet content scrolling under the title stays hidden behind it.
    const ui::Rect backing{{h.rect.min.x, std::max(h.rect.min.y, bar.max.y)}, h.rect.max};
    ui::painter(ctx).rect_filled(backing, 0, sheet_colour(theme::current(ctx)).premultiplied());
  }
  ImGui::SetCursorScreenPos(ImVec2(title_box.min.x, title_box.min.y));
  chart_heading(ctx, h.size);
}

// As `tab_titles`, into the storage of the last frame's list.
void VaroviApp::fill_tab_titles(std::vector<breadcrumb::TabTitle>& out) const {
  out.resize(tabs.size());
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    const bool live = i == current_tab;
    const std::string& title = live ? session.chart.title : tabs[i].chart.title;
    const std::optional<std::filesystem::path>& file = live ? session.active_file : tabs[i].file;
    out[i].first.assign(title.empty() ? std::string_view(breadcrumb::kUntitled) : std::string_view(title));
    if (!file) {
      out[i].second.reset();
    } else if (out[i].second) {
      *out[i].second = *file;
    } else {
      out[i].second = *file;
    }
  }
}

// --- 7. The sync indicator --------------------------------------------------------------------------

void VaroviApp::sync_indicator(ui::Context& ctx, ui::Rect area) {
  if (session.zen || keypad_open || !sync.status.configured) return;
  ui::anchored_area(ctx, kSyncIndicatorId, area, ui::Corner::BottomRight, {12, 10}, [&] {
    library_sync::status_button(sync.status, ctx, theme::current(ctx), sync_dialog_open);
  });
}

}  // namespace app
