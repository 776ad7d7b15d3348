// The keyboard step of the editor's frame, the file tree's actions and the
// notes played on a MIDI keyboard.
//
//   1. The keyboard step: shortcuts, then the editing keys
//   2. The editing keys' helpers: navigation, plus, quality
//   3. The file tree's actions
//   4. The MIDI keyboard
//
// Every shortcut consumes its key press from the frame's events (the rule of
// `ui::Modifiers::matches`), so a key acts at most once and later checks no
// longer see it. A Shift variant is therefore tried before the plain one.
// Command is Ctrl here. Keys owned by an enabled item of the in-window menu
// bar never get here: its input filter takes them before the frame begins.
#include <algorithm>
#include <cctype>
#include <utility>

#include "app/varovi_app.h"
#include "chord_controls/chord_panels.h"
#include "explorer/item_dialogs.h"
#include "explorer/tree_panel.h"
#include "keys/entry.h"
#include "studio/duplicate_measures.h"
#include "ui/response.h"

namespace app {

namespace {

using chord_controls::ChordMenu;
using ui::Event;
using ui::Key;
using ui::Modifiers;

constexpr Modifiers kCtrl = Modifiers::cmd();
constexpr Modifiers kCtrlShift = Modifiers::cmd_shift();
// Control alone names Control; Command mirrors it here, so both hold.
constexpr Modifiers kControl{false, true, false, false};
constexpr Modifiers kControlShift{false, true, true, false};

// Neither Command, Control nor Option is held now; Shift may be.
bool no_modifiers(const ui::Input& input) {
  const Modifiers m = input.modifiers();
  return !m.ctrl && !m.command && !m.alt;
}
bool plain(const Modifiers& m) { return !m.ctrl && !m.command && !m.alt; }

bool tree_has_focus(const ui::Context& ctx, const Session& session) {
  return session.sidebar_visible && !session.zen && ctx.has_focus(explorer::tree_focus_id());
}

// Removes the event at `index` of the frame's remaining events.
void remove_event(ui::Input& input, std::size_t index) {
  std::size_t at = 0;
  input.remove_if([&](const Event&) { return at++ == index; });
}

}  // namespace

// --- 1. The keyboard step ----------------------------------------------------------------------

void VaroviApp::keyboard_step(ui::Context& ctx) {
  ui::Input& input = ctx.input();
  // 0. Dialogs that take the whole keyboard.
  if (start_dialog_open || player.popover_open || player.error || file_edit) return;

  // 1. The file tree while it has the focus.
  if (tree_has_focus(ctx, session) && !creation && !ui::any_popup_open()) {
    const std::vector<explorer::TreeAction> actions = explorer.keyboard(ctx);
    apply_tree_actions(ctx, actions);
    if (!actions.empty()) return;
  }

  // 2 to 9. Tabs, files and panels.
  if (input.consume_key(kControlShift, Key::Tab)) {
    if (!tabs.empty()) switch_tab((current_tab + tabs.size() - 1) % tabs.size());
    return;
  }
  if (input.consume_key(kControl, Key::Tab)) {
    if (!tabs.empty()) switch_tab((current_tab + 1) % tabs.size());
    return;
  }
  if (input.consume_key(kCtrl, Key::W)) {
    ctx.send(ui::ViewportCommand::cancel_close());
    close_tab(current_tab);
    return;
  }
  if (input.consume_key(kCtrlShift, Key::T)) {
    reopen_closed_tab();
    return;
  }
  const auto leave_zen = [&] {
    if (session.zen) toggle_zen(ctx);
  };
  if (input.consume_key(kCtrl, Key::T)) {
    leave_zen();
    new_tab();
    return;
  }
  if (input.consume_key(kCtrl, Key::N)) {
    leave_zen();
    perform(ctx, {MenuCommand::NewFile});
    return;
  }
  if (input.consume_key(kCtrl, Key::Comma)) {
    run_command(ctx, {MenuCommand::GeneralSettings});
    return;
  }
  if (input.consume_key(kCtrl, Key::B)) {
    run_command(ctx, {MenuCommand::ShowFileExplorer});
    return;
  }

  // 10. Escape, the first that applies.
  if (input.consume_key(Modifiers::none(), Key::Escape)) {
    if (sync_dialog_open) {
      sync_dialog_open = false;
    } else if (import.dialog_open) {
      close_import_dialog();
    } else {
      ui::close_all_popups();
      if (ctx.focused_widget()) ctx.surrender_focus();
      if (session.zen) {
        toggle_zen(ctx);
      } else {
        const bool menu_was_open = chord_menu != ChordMenu::None;
        close_popovers();
        if (!menu_was_open) selection.anchor.reset();
        score.clear_selection();
      }
    }
    return;
  }

  // 11 to 14. Saving, opening and importing.
  if (input.consume_key(kCtrlShift, Key::S)) {
    perform(ctx, {MenuCommand::SaveAs});
    return;
  }
  if (input.consume_key(kCtrl, Key::S)) {
    perform(ctx, {MenuCommand::Save});
    return;
  }
  if (input.consume_key(kCtrl, Key::O)) {
    leave_zen();
    perform(ctx, {MenuCommand::OpenFile});
    return;
  }
  if (input.consume_key(kCtrl, Key::I)) {
    perform(ctx, {MenuCommand::ImportMusicFile});
    return;
  }

  // 15. A focused text field (or the tree) receives the other keys itself.
  if (tree_has_focus(ctx, session) || ctx.text_field_focused()) return;

  // 16, 17. Open dialogs and popups leave only undo and redo.
  bool restricted = false;
  if (dialog_open() || ui::any_popup_open()) {
    if (session.zen) return;
    restricted = true;
  }

  if (!restricted) {
    // 18. The repertoire and duplicating measures.
    if (input.consume_key(kCtrl, Key::K)) {
      perform(ctx, {MenuCommand::RepertoireHistory});
      return;
    }
    if (input.consume_key(kCtrl, Key::D)) {
      studio::duplicate_measures(*this);
      return;
    }
    // 19. Single keys.
    if (no_modifiers(input)) {
      if (input.consume_key(Modifiers::none(), Key::Space)) {
        const model::Chart& chart = std::as_const(session).chart;
        playback::Player::Range range;
        if (const auto r = measure_range()) range = playback::sequence::BarRange{r->first, r->second};
        player.play_selection(chart, range);
        return;
      }
      if (input.consume_key(Modifiers::none(), Key::P)) {
        toggle_notation_view();
        return;
      }
      if (input.consume_key(Modifiers::none(), Key::Z)) {
        toggle_zen(ctx);
        return;
      }
    }
    // 20. Copy, and go on.
    if (input.take_copy() || input.consume_key(kCtrl, Key::C)) copy_measures(ctx);
    // 21.
    if (session.zen) return;
  }

  // 22. Undo and redo.
  if (input.consume_key(kCtrlShift, Key::Z)) {
    run_command(ctx, {MenuCommand::Redo});
    return;
  }
  if (input.consume_key(kCtrl, Key::Z)) {
    run_command(ctx, {MenuCommand::Undo});
    return;
  }
  if (restricted) return;

  // 23 to 25. Cut and paste.
  if (input.take_cut() || input.consume_key(kCtrl, Key::X)) {
    cut(ctx);
    return;
  }
  if (std::optional<std::string> text = input.take_paste()) {
    paste_measures(*text);
    return;
  }
  if (input.consume_key(kCtrl, Key::V)) {
    ctx.send(ui::ViewportCommand::request_paste());
    return;
  }

  // 26. The editing keys need the editing gate.
  if (!editable()) return;
  editing_keys(ctx);
}

void VaroviApp::editing_keys(ui::Context& ctx) {
  ui::Input& input = ctx.input();
  // 27. Measure steps and the chord menus.
  if (const std::optional<NavigationKey> nav = navigation_key(input)) {
    remove_event(input, nav->index);
    ctx.surrender_focus();
    navigate_or_chord_menu(ctx, nav->kind, nav->key);
    return;
  }
  // 28. The bass menu's arrows.
  if (chord_menu == ChordMenu::Bass) {
    for (const auto& [key, step] : {std::pair{Key::ArrowUp, -1}, std::pair{Key::ArrowDown, +1}}) {
      if (!input.consume_key(Modifiers::none(), key) || !selected_chord()) continue;
      ctx.surrender_focus();
      bass_cursor += step;
      apply_chord_change(chord_controls::chord_change::Bass{std::string(chord_controls::bass_choice(bass_cursor))});
      return;
    }
    if (input.consume_key(Modifiers::none(), Key::Enter)) chord_menu = ChordMenu::None;
    return;
  }
  // 29. The Tensions panel handles its own clicks; no keys here.
  if (chord_menu == ChordMenu::Tensions) return;
  // 30. The score's own keys.
  if (chord_menu == ChordMenu::None && handle_score_keys(ctx)) return;
  // 31. Plus: a measure, or with Shift a chord.
  if (const std::optional<bool> shift = plus_request(input)) {
    if (*shift) {
      insert_chord_after();
    } else {
      add_measure();
    }
    return;
  }
  // 32. Deleting.
  if (no_modifiers(input) && delete_key_pressed(ctx)) {
    delete_selection();
    return;
  }
  // 33. Measure by measure.
  if (input.consume_key(Modifiers::shift_only(), Key::Tab)) {
    ctx.surrender_focus();
    step_measure(-1);
    return;
  }
  if (input.consume_key(Modifiers::none(), Key::Tab)) {
    ctx.surrender_focus();
    step_measure(+1);
    return;
  }
  // 34. The accidental.
  if (input.consume_key(Modifiers::none(), Key::ArrowLeft)) {
    ctx.surrender_focus();
    cycle_accidental(-1);
    return;
  }
  if (input.consume_key(Modifiers::none(), Key::ArrowRight)) {
    ctx.surrender_focus();
    cycle_accidental(+1);
    return;
  }
  // 35. The chord under the cursor.
  if (!selection.cursor) return;
  if (input.consume_key(Modifiers::none(), Key::Enter)) {
    selection.anchor.reset();
    chord_editor = *selection.cursor;
    return;
  }
  if (input.consume_key(Modifiers::none(), Key::ArrowDown)) {
    ctx.surrender_focus();
    step_quality(ctx, +1);
  } else if (input.consume_key(Modifiers::none(), Key::ArrowUp)) {
    ctx.surrender_focus();
    step_quality(ctx, -1);
  }
  if (const std::optional<char> letter = typed_root(input)) set_root(std::string_view(&*letter, 1));
}

// --- 2. The editing keys' helpers ------------------------------------------------------------

std::optional<VaroviApp::NavigationKey> VaroviApp::navigation_key(const ui::Input& input) const {
  const bool staff_without_cursor = !selection.cursor && std::as_const(session).chart.notation.visible;
  const std::span<const Event> events = input.events();
  for (std::size_t i = 0; i < events.size(); ++i) {
    const Event& e = events[i];
    if (e.kind != Event::Kind::Key || !e.pressed || e.mods.ctrl || e.mods.alt) continue;
    const bool shift = e.mods.shift, command = e.mods.command;
    std::optional<ChordMenu> kind;
    if (shift && !command && e.key == Key::ArrowLeft) kind = ChordMenu::PreviousMeasure;
    if (shift && !command && e.key == Key::ArrowRight) kind = ChordMenu::NextMeasure;
    if (!shift && !command && !e.repeat && e.key == Key::Comma) kind = ChordMenu::Tensions;
    if (!staff_without_cursor && !shift && !command && !e.repeat && e.key == Key::Period) kind = ChordMenu::Bass;
    if (kind) return NavigationKey{*kind, e.key, i};
  }
  return std::nullopt;
}

std::optional<bool> plus_request(ui::Input& input) {
  std::optional<bool> shift;
  input.remove_if([&](const Event& e) {
    const bool match = plain(e.mods) && ((e.kind == Event::Kind::Key && e.pressed && e.key == Key::Plus) ||
                                         (e.kind == Event::Kind::Text && e.text == "+") ||
                                         (e.kind == Event::Kind::Text && e.text == "*" && e.mods.shift));
    if (match && !shift) shift = e.mods.shift;
    return match;
  });
  return shift;
}

std::optional<char> typed_root(const ui::Input& input) {
  std::optional<char> letter;
  for (const Event& e : input.events()) {
    if (e.kind != Event::Kind::Text || e.text.size() != 1 || !plain(e.mods)) continue;
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(e.text[0])));
    if (c >= 'A' && c <= 'G') letter = c;
  }
  return letter;
}

void VaroviApp::step_quality(ui::Context& ctx, int step) {
  if (!selection.cursor) return;
  const auto [bar, index] = *selection.cursor;
  const model::Chart& chart = std::as_const(session).chart;
  if (bar >= chart.bars.size() || index >= chart.bars[bar].varovi.size()) return;
  const std::string before = chart.bars[bar].varovi[index].quality;
  model::Chart copy = chart;
  for (const auto& [b, c] : selection_varovi()) {
    model::Chord& chord = copy.bars[b].varovi[c];
    const std::optional<int> slot = chord_controls::wheel_slot(chord.quality);
    const int next = slot ? ((*slot + step) % chord_controls::kWheelSlots + chord_controls::kWheelSlots) %
                                chord_controls::kWheelSlots
                          : (step > 0 ? 0 : chord_controls::kWheelSlots - 1);
    chord.quality = std::string(chord_controls::kWheelQualities[static_cast<std::size_t>(next)]);
  }
  const std::string after = std::as_const(copy).bars[bar].varovi[index].quality;
  apply_edit(std::move(copy), selection);
  if (!selection.anchor) {
    chord_controls::turn_quality_wheel(quality_wheel, {tabs[current_tab].id, bar, index}, before, after, step,
                                       ctx.time());
  }
}

// --- 3. The file tree's actions --------------------------------------------------------------

void VaroviApp::apply_tree_actions(ui::Context&, std::span<const explorer::TreeAction> actions) {
  using Kind = explorer::TreeAction::Kind;
  for (const explorer::TreeAction& action : actions) {
    switch (action.kind) {
      case Kind::Open:
        open_path(action.path);
        break;
      case Kind::NewChart:
      case Kind::NewFolder:
        close_popovers();
        creation = Creation{action.path, action.kind == Kind::NewChart ? Creation::Kind::Chart : Creation::Kind::Folder,
                            {}, true};
        break;
      case Kind::ExpansionChanged:
        save_workspace_state();
        break;
      case Kind::Rename:
        file_edit = FileEditDialog{action.path, FileEditDialog::Mode::Rename, explorer::item_name(action.path), true};
        break;
      case Kind::Delete:
        file_edit = FileEditDialog{action.path, FileEditDialog::Mode::Delete, {}, true};
        break;
    }
  }
}

// --- 4. The MIDI keyboard --------------------------------------------------------------------

void VaroviApp::take_midi_input(ui::Context& ctx) {
  if (!player.midi.on()) return;
  midi_pitches_.clear();
  while (const std::optional<playback::MidiInputEvent> e = player.midi.try_recv()) midi_pitches_.push_back(e->pitch);
  // The channel carries pitches only: failures of the input show when it is
  // switched on.
  if (!midi_pitches_.empty()) enter_midi_pitches(ctx, midi_pitches_, std::nullopt);
}

void VaroviApp::enter_midi_pitches(const ui::Context& ctx, std::span<const std::uint8_t> pitches,
                                   std::optional<std::string> error) {
  if (error) {
    player.error = std::move(error);
    player.midi.state.reset();
    return;
  }
  for (const std::uint8_t pitch : pitches) {
    if (!editable() || start_dialog_open || player.popover_open) continue;
    if (player.error || ctx.text_field_focused()) continue;
    keys::insert_note_or_rest(*this, true, pitch);
  }
}

}  // namespace app
