// The studio toolbar
//
//   1. Sizes and the play button's look
//   2. The row
//   3. The "Música" popup and the "···" menu
#include "studio/toolbar.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "app/varovi_app.h"
#include "app/workspace.h"
#include "book/open_repertoire.h"
#include "motion/motion.h"
#include "music_tools/panel_frame.h"
#include "playback/transport_bar.h"
#include "ui/flow.h"
#include "ui/paint.h"
#include "ui/response.h"
#include "ui/widgets.h"

namespace studio {

// --- 1. Sizes and the play button's look ------------------------------------------------------

float music_popup_width(float content_width) { return std::clamp(content_width - 42, 170.0f, 308.0f); }

// The floor of 100 takes over once the content height drops below 205: 600 gives 495, while 150
// gives 100 instead of 45.
float music_popup_max_height(float content_height) { return std::max(content_height - 105, 100.0f); }

// A null transport counts as stopped, so callers may pass the player's pointer unchecked. The
// range only changes the label of the Play state; while something plays, the look is Pause and
// selected whatever the selection is.
PlayButtonLook play_button_look(const playback::Transport* transport, bool has_range) {
  const std::string_view play = has_range ? playback::kPlaySelectionLabel : playback::kPlayLabel;
  if (!transport || transport->stopped() || transport->is_paused()) return {playback::TransportIcon::Play, false, play};
  return {playback::TransportIcon::Pause, true, playback::kPauseLabel};
}

namespace {

// The items of one row, each vertically centred on it.
class Row {
 public:
  // Top and height are read once, before any item moves the cursor, so the row must be constructed
  // before the first widget it is to hold.
  Row() : top_(ImGui::GetCursorScreenPos().y), height_(ImGui::GetContentRegionAvail().y) {}
  // Moves the cursor to where the next item of `height` goes.
  void next(float height) {
    // The first item keeps the cursor as it found it; SameLine there would attach it to whatever
    // was drawn before the row.
    if (started_) ImGui::SameLine();
    started_ = true;
    // SameLine supplies the x and the y is computed afresh from the row's top: in a row 40 high,
    // an item of 24 starts 8 below the top. An item taller than the row starts at the top, not
    // above it.
    ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, top_ + std::max(height_ - height, 0.0f) / 2));
  }
  void separator(ui::Context& ctx) {
    next(height_ * 0.6f);
    const ui::Vec2 at = ui::cursor(ctx);
    const ui::Rect line = ui::allocate(ctx, {1, height_ * 0.6f});
    (void)at;
    const ui::Stroke s = ctx.style().visuals.widgets.noninteractive.bg_stroke;
    // The half-point offset centres the line in the 1-point column just allocated, and a style
    // stroke thinner than 1 is drawn at 1.
    ui::painter(ctx).line_segment({line.min.x + 0.5f, line.min.y}, {line.min.x + 0.5f, line.max.y},
                                  {std::max(s.width, 1.0f), s.color.premultiplied()});
  }

 private:
  float top_, height_;
  bool started_ = false;
};

void music_button(app::VaroviApp& editor, ui::Context& ctx, Row& row) {
  const float height = ctx.style().spacing.interact_height;
  const ui::WidgetId popup = ui::widget_id(kMusicPopupId);
  const ui::Id reveal = ui::Id::key(kMusicPopupId);
  row.next(height);
  ui::Response r;
  {
    // The scope closes before the hover text is attached, so only the button itself is drawn
    // inside it.
    ui::DisabledScope off(ctx, !editor.editable());
    r = ui::button(ctx, kMusicLabel);
  }
  ui::hover_text(ctx, r, kMusicHover);
  if (r.clicked && editor.editable()) {
    // Runs on opening and closing alike, before the popup state changes; panel_frame below
    // receives the same key.
    motion::trigger(ctx, reveal, std::nullopt);
    if (ImGui::IsPopupOpen(popup, 0)) {
      ImGui::ClosePopupToLevel(0, true);
    } else {
      ui::open_popup(popup);
    }
  }
  // The two SetNextWindow calls below apply to whichever window begins next, so they must not be
  // made when no popup will follow.
  if (!ImGui::IsPopupOpen(popup, 0)) return;
  const ui::Rect screen = ctx.screen_rect();
  const float width = music_popup_width(screen.width());
  ImGui::SetNextWindowPos(ImVec2(r.rect.min.x, r.rect.max.y), ImGuiCond_Appearing);
  // Equal minimum and maximum widths fix the width, while the height follows the content from 0 up
  // to the limit.
  ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0), ImVec2(width, music_popup_max_height(screen.height())));
  if (ui::begin_popup(popup)) {
    music_tools::panel_frame(editor, reveal, width, music_popup_max_height(screen.height()), ctx);
    ui::end_popup();
  }
}

void menu_button(app::VaroviApp& editor, ui::Context& ctx, Row& row) {
  const ui::WidgetId popup = ui::widget_id(kAppMenuPopupId);
  row.next(ctx.style().spacing.interact_height);
  const ui::Response r = ui::button(ctx, kMenuLabel, {.id = "app_menu"});
  if (r.clicked) {
    if (ImGui::IsPopupOpen(popup, 0)) {
      ImGui::ClosePopupToLevel(0, true);
    } else {
      ui::open_popup(popup);
    }
  }
  if (!ImGui::IsPopupOpen(popup, 0)) return;
  // The pivot (1, 0) puts the popup's top right corner under the button's bottom right corner, so
  // it extends leftwards from the row's last button.
  ImGui::SetNextWindowPos(ImVec2(r.rect.max.x, r.rect.max.y), ImGuiCond_Appearing, ImVec2(1, 0));
  if (ui::begin_popup(popup)) {
    app_menu_list(editor, ctx);
    ui::end_popup();
  }
}

}  // namespace

// --- 2. The row ---------------------------------------------------------------------------------------

void toolbar(app::VaroviApp& editor, ui::Context& ctx, float available, bool wide, playback::Player::Range range) {
  const float height = ctx.style().spacing.interact_height;
  Row row;

  row.next(height);
  const ui::Response keys = ui::button(ctx, kKeypadLabel, {.selected = editor.keypad_open});
  ui::hover_text(ctx, keys, kKeypadHover);
  if (keys.clicked) {
    editor.keypad_open = !editor.keypad_open;
    editor.text_entry_open = false;
    // A keypad needs room under the sheet: a short window grows to 650.
    if (editor.keypad_open && ctx.screen_rect().height() < kKeypadWindowMinHeight) {
      ctx.send(ui::ViewportCommand::inner_size({available, kKeypadWindowHeight}));
    }
  }

  music_button(editor, ctx, row);

  // Below this width only the button goes away; `text_entry_open` keeps its value.
  if (available >= kTextEntryMinWidth) {
    row.next(height);
    if (ui::button(ctx, kTextLabel, {.selected = editor.text_entry_open}).clicked) {
      editor.text_entry_open = !editor.text_entry_open;
      editor.text_entry_focus = true;
    }
  }

  const model::Chart& chart = std::as_const(editor.session).chart;
  if (wide) {
    row.separator(ctx);
    row.next(height);
    if (ui::button(ctx, kRepertoireLabel).clicked) book::open_repertoire(editor);
    row.separator(ctx);
    row.next(playback::kToggleButtonHeight);
    editor.player.transport_ui(ctx, chart, range);
  } else {
    if (!editor.compact_transport_open) {
      const PlayButtonLook look = play_button_look(editor.player.transport.get(), range.has_value());
      row.next(playback::kToggleButtonHeight);
      // One call serves both icons: the look decides what is shown, and the click goes to the
      // player with the current range either way.
      if (playback::toggle_button(ctx, look.icon, look.selected, look.label, kPlayButtonSize)) {
        editor.player.play_selection(chart, range);
      }
    }
    row.next(height);
    const ui::Response audio = ui::button(ctx, kAudioLabel, {.selected = editor.compact_transport_open});
    ui::hover_text(ctx, audio, kAudioHover);
    if (audio.clicked) editor.compact_transport_open = !editor.compact_transport_open;
  }

  menu_button(editor, ctx, row);
}

// --- 3. The "···" menu ------------------------------------------------------------------------------

void app_menu_list(app::VaroviApp& editor, ui::Context& ctx) { app::app_menu(editor, ctx); }

}  // namespace studio
