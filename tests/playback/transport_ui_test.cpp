// The transport bar and the sound popover driven through the headless pass:
// clicks, drags and typing on the real widgets, read back through the toggle
// records, the accessibility records, the shapes and the Player.
#include <imgui.h>

#include <gtest/gtest.h>

#include "playback/charts.h"
#include "playback/fake_midi_host.h"
#include "playback/sound_popover.h"
#include "playback/toggle_button.h"
#include "playback/transport_bar.h"
#include "support/recording_starter.h"
#include "theme/theme.h"
#include "ui/ui.h"

namespace {

using playback::Player;
using playback::ToggleRecord;
using playback::TransportIcon;
using Range = Player::Range;
using ui::Rect;
using ui::Vec2;

// Two chords in each bar give every range something to play, and eight bars leave room for the
// selections used below.
model::Chart eight_bars() {
  model::Chart c = playback_test::chart_of(8);
  for (auto& bar : c.bars) bar.varovi = {playback_test::chord("C"), playback_test::chord("G", "7")};
  return c;
}

// The bar in a window of its own, `available` points wide with no margins,
// and the popover in the editor's modal area while the Player asks for it.
struct Rig {
  ui::Headless h;
  // The engines and the MIDI record come before the player because its initializer uses them.
  // Members are built in this order and destroyed in reverse, so both also outlast the player.
  test_support::RecordingStarter engines;
  playback_test::FakeMidi midi;
  Player player{{.start_engine = engines.starter(), .midi_host = std::make_shared<playback_test::FakeHost>(midi)}};
  model::Chart chart = eight_bars();
  // Handed to the bar and the popover on each frame. It is what the user has selected, which may
  // differ from the range being played; empty means the whole chart.
  Range selection;
  float available = 400;
  // Set by view() when a close goes through and not reset, so a test can still see it after later
  // frames.
  bool popover_closed = false;

  // Draws one frame: the bar, then the popover if it is wanted. Tests change the state of the
  // player and let the next frame show it.
  void view(ui::Context& ctx) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(available, 60));
    // The padding is read by Begin, so it is pushed before and popped right after; the widgets
    // inside keep the normal style.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::Begin("transport", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    ImGui::PopStyleVar();
    player.transport_ui(ctx, chart, selection);
    ImGui::End();
    // An error alone is enough to show the popover, even when nobody opened it.
    if (!player.popover_open && !player.error) return;
    const Rect content = ctx.screen_rect();
    const float width = playback::sound_popover_width(content.width());
    bool close = false;
    ui::ModalResponse r = ui::show_modal(ctx, playback::kSoundPopoverId, {.width = width, .bare = true}, [&] {
      close = playback::sound_popover(ctx, playback::kSoundTitle, width, content, player, selection);
    });
    // The popover's own button and the modal's request, such as Escape, end in the same place. The
    // error must go as well: left set, it would bring the popover back on the next frame.
    if (close || r.should_close) {
      player.popover_open = false;
      player.error.reset();
      popover_closed = true;
    }
  }
  // Runs frames until the interface is at rest. Whatever a test reads afterwards (records, shapes,
  // labels) comes from these frames, so state changed by hand needs this call before it shows.
  void settle() {
    h.run_until_settled([this](ui::Context& ctx) { view(ctx); });
  }
  void click(Vec2 at) {
    h.advance(1);  // no double clicks between the steps of a test
    h.click(at);
    settle();
  }

  // Tests address the bar's buttons by their place in this list: 0 play, 1 stop, 2 metronome, 3
  // repeat, 4 sound. A new button in the middle shifts the rest.
  std::vector<ToggleRecord> toggles() { return playback::toggle_records(h.context()); }
  // The checked access throws when a button is missing, which fails the test where a plain index
  // would read past the end.
  ToggleRecord toggle(std::size_t i) { return toggles().at(i); }
  void press_toggle(std::size_t i) { click(toggle(i).rect.center()); }

  // The last widget of this label: the popover's, where the bar has one too.
  const ui::AccessNode* node(std::string_view label) {
    const ui::AccessNode* found = nullptr;
    for (const ui::AccessNode& n : h.context().accessibility()) {
      if (n.label == label) found = &n;
    }
    return found;
  }
  // A missing label records a failure and skips the click, but the test that called this goes on.
  void press(std::string_view label) {
    const ui::AccessNode* n = node(label);
    ASSERT_NE(n, nullptr) << label;
    click(n->rect.center());
  }
  // The playing transport, as the render callback would take it.
  void start(Range range) {
    // Starts the player directly, not through the play button, so a test can play a range other
    // than the selection. The failed assertion leaves only this helper.
    player.play(chart, range);
    ASSERT_TRUE(player.transport);
    settle();
  }
  std::uint16_t tempo() { return player.options->tempo.load(); }
};

TEST(TransportBar, ButtonWidthFollowsTheAvailableWidth) {
  // The widths follow (available - 78) / 5, held between 25 and 41; the 78 includes the tempo
  // field's 64. For 250 that is 172 / 5 = 34.4, while 203 and 283 are the points where the two
  // limits are reached exactly.
  const std::pair<float, float> cases[] = {{150, 25}, {203, 25}, {250, 34.4f}, {283, 41}, {400, 41}};
  for (auto [available, width] : cases) {
    Rig rig;
    rig.available = available;
    rig.settle();
    const auto toggles = rig.toggles();
    ASSERT_EQ(toggles.size(), 5u);
    for (const ToggleRecord& t : toggles) {
      EXPECT_FLOAT_EQ(t.rect.width(), width) << available << " " << t.label;
      EXPECT_FLOAT_EQ(t.rect.height(), 36);
    }
    // Tight spacing: two points between neighbours, the tempo field between stop and metronome.
    EXPECT_FLOAT_EQ(toggles[1].rect.min.x - toggles[0].rect.max.x, 2);
    EXPECT_FLOAT_EQ(toggles[2].rect.min.x - toggles[1].rect.max.x, 2 + 64 + 2);
  }
}

// Which icon was painted inside a button: the play triangle, the two pause
// bars, the stop square, or something else.
std::string icon_in(ui::Headless& h, Rect button) {
  // Recognises icons by shape and size, since the toggle records do not say what was painted: a
  // closed path of three points, two bars of 4 by 14, or a square of 12. Changing an icon's size
  // means changing these numbers.
  int triangles = 0, bars = 0, squares = 0;
  for (const paint::ClippedShape& s : h.shapes()) {
    if (const auto* path = std::get_if<paint::Path>(&s.shape)) {
      if (path->closed && path->points.size() == 3 && button.contains(path->points[0])) ++triangles;
    } else if (const auto* r = std::get_if<paint::RectShape>(&s.shape)) {
      // Rectangles wider than 20 are passed over, which leaves out one as wide as a button, 25
      // points at the least.
      if (!button.contains(r->rect.center()) || r->rect.width() > 20) continue;
      if (r->rect.width() == 4 && r->rect.height() == 14) ++bars;
      if (r->rect.width() == 12 && r->rect.height() == 12) ++squares;
    }
  }
  // Requires an exact count and no trace of the other icon, so a button that painted both comes
  // back as \"?\".
  if (triangles == 1 && bars == 0) return "play";
  if (bars == 2 && triangles == 0) return "pause";
  if (squares == 1) return "stop";
  return "?";
}

TEST(TransportBar, PlayButtonShowsTheStateOfPlayback) {
  struct Case {
    const char* what;
    Range selection;
    // Brings the rig into the state under test. It runs after the selection is set and before the
    // last settle(), so the checks see a frame drawn after the change.
    std::function<void(Rig&)> state;
    std::string icon, label;
    bool selected;
  };
  // The same range serves as selection and as what plays, so the label depends only on whether
  // playback is running.
  const Range bars = std::pair<std::uint64_t, std::uint64_t>{1, 3};
  const std::vector<Case> cases = {
      {"stopped", std::nullopt, [](Rig&) {}, "play", "Reproducir", false},
      {"stopped with a selection", bars, [](Rig&) {}, "play", "Reproducir selecci\u00f3n", false},
      {"running", bars, [&](Rig& r) { r.start(bars); }, "pause", "Pausa", true},
      {"paused", std::nullopt,
       [](Rig& r) {
         r.start(std::nullopt);
         r.player.transport->toggle_pause();
       },
       "play", "Reproducir", false},
      {"finished", bars,
       [&](Rig& r) {
         r.start(bars);
         // The transport is stopped but the player still holds it. The button must go by the state
         // of the transport and not by its mere presence.
         r.player.transport->stop();  // the sequence ended without repeat
       },
       "play", "Reproducir selecci\u00f3n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    rig.selection = c.selection;
    c.state(rig);
    rig.settle();
    const ToggleRecord play = rig.toggle(0);
    EXPECT_EQ(play.label, c.label);
    EXPECT_EQ(play.selected, c.selected);
    EXPECT_EQ(icon_in(rig.h, play.rect), c.icon);
    EXPECT_EQ(icon_in(rig.h, rig.toggle(1).rect), "stop");
    EXPECT_EQ(rig.toggle(1).label, "Detener y volver al inicio");
  }
}

// One button starts, pauses and resumes, and the comparison with the first transport shows that
// resuming does not start a new one. Stop makes the player let go of it.
TEST(TransportBar, PlayPausesAndResumesAndStopReturnsToTheStart) {
  Rig rig;
  rig.settle();
  rig.press_toggle(0);
  ASSERT_TRUE(rig.player.transport);
  // Kept by the test so that the transport can still be asked about its state after the player has
  // dropped it.
  auto first = rig.player.transport;
  EXPECT_FALSE(first->is_paused());
  rig.press_toggle(0);
  EXPECT_TRUE(first->is_paused()) << "the same button pauses";
  rig.press_toggle(0);
  EXPECT_FALSE(first->is_paused()) << "and resumes";
  EXPECT_EQ(rig.player.transport, first);

  rig.press_toggle(1);
  EXPECT_EQ(rig.player.transport, nullptr);
  EXPECT_TRUE(first->stopped()) << "the stop value went into the playhead";
}

// Counting the engine attempts shows that Stop does not start audio just to have something to
// stop.
TEST(TransportBar, StopWithNothingHeldChangesNothing) {
  Rig rig;
  rig.settle();
  rig.press_toggle(1);
  EXPECT_EQ(rig.player.transport, nullptr);
  EXPECT_EQ(rig.engines.attempts(), 0) << "no engine was started";
  EXPECT_EQ(rig.player.error, std::nullopt);
}

// The click gives the focus and also switches the metronome on, so Space must bring it to 0 and
// Enter back to 1.
TEST(TransportBar, KeyboardActivatesAFocusedButton) {
  Rig rig;
  rig.settle();
  rig.press_toggle(2);  // the metronome takes the focus with its click
  EXPECT_EQ(rig.player.options->metronome.load(), 1);
  rig.h.key(ui::Key::Space, ui::Modifiers::none());
  rig.settle();
  EXPECT_EQ(rig.player.options->metronome.load(), 0);
  rig.h.key(ui::Key::Enter, ui::Modifiers::none());
  rig.settle();
  EXPECT_EQ(rig.player.options->metronome.load(), 1);
  EXPECT_TRUE(rig.toggle(2).selected);
  EXPECT_EQ(rig.toggle(2).label, "Metr\u00f3nomo");
}

TEST(TransportBar, TempoStaysInItsRangeWhenDraggedOrTyped) {
  Rig rig;
  rig.settle();
  const ui::AccessNode* field = rig.node("100 bpm");
  ASSERT_NE(field, nullptr);
  // The box is copied because the field's label follows the tempo: after the first drag no node is
  // called \"100 bpm\" any more.
  const Rect box = field->rect;
  EXPECT_FLOAT_EQ(box.width(), 64);
  EXPECT_FLOAT_EQ(box.height(), 34);

  // Every value the render callback could see, frame by frame.
  std::vector<int> seen;
  // Stores the tempo after every frame drawn through here. The checks at the end then cover the
  // values in the middle of a drag or of typing, not only the final ones.
  auto watch = [&](ui::Context& ctx) {
    rig.view(ctx);
    seen.push_back(rig.tempo());
  };
  auto run = [&] { rig.h.run_until_settled(watch, 64); };
  rig.h.advance(1);
  rig.h.press(box.center());
  rig.h.move_to({box.center().x + 20, box.center().y});  // 0.5 per point beyond the threshold
  run();
  rig.h.release({box.center().x + 20, box.center().y});
  run();
  // Only bounds are given, because part of the 20 points is used up by the drag threshold; at 0.5
  // per point the rise is at most 10.
  EXPECT_GT(rig.tempo(), 100);
  EXPECT_LT(rig.tempo(), 120);
  // Moves in two halves with frames between them, so the field sees a drag in progress and not one
  // jump. The second before the press keeps it from joining the last click into a double click.
  auto drag_by = [&](float dx) {
    rig.h.advance(1);
    rig.h.press(box.center());
    run();
    rig.h.move_to({box.center().x + dx / 2, box.center().y});
    run();
    rig.h.move_to({box.center().x + dx, box.center().y});
    run();
    rig.h.release({box.center().x + dx, box.center().y});
    run();
  };
  // At 0.5 per point this asks for about 500 more, far past the limit of 320; the way back asks
  // for less than 20.
  drag_by(1000);
  EXPECT_EQ(rig.tempo(), 320);
  drag_by(-1000);
  EXPECT_EQ(rig.tempo(), 20);

  for (auto [typed, stored] : {std::pair{"999", 320}, std::pair{"5", 20}, std::pair{"144", 144}}) {
    SCOPED_TRACE(typed);
    rig.h.advance(1);
    rig.h.click(box.center());  // a double click turns the field into a text field
    // A tenth of a second is short enough for the two clicks to count as a double click. The full
    // second before them separates them from the previous round.
    rig.h.advance(0.1);
    rig.h.click(box.center());
    run();
    ASSERT_TRUE(rig.h.context().text_field_focused());
    // The typed text replaces the old value. 999 and 5 show that a number out of range is moved to
    // the nearest limit and not refused.
    rig.h.type(typed);
    rig.h.key(ui::Key::Enter, ui::Modifiers::none());
    run();
    EXPECT_FALSE(rig.h.context().text_field_focused());
    EXPECT_EQ(rig.tempo(), stored);
  }
  for (int t : seen) {
    EXPECT_GE(t, 20);
    EXPECT_LE(t, 320);
  }
  rig.h.move_to(box.center());
  rig.h.advance(1);
  rig.settle();
  EXPECT_NE(rig.node("144 bpm"), nullptr);
}

// Pressing repeat flips the option in all cases. Playback starts anew only when it is running and
// its range differs from the selection; when paused, a different range is left as it is.
TEST(TransportBar, RepeatRestartsOnlyWhenAnotherRangePlays) {
  struct Case {
    const char* what;
    Range selection;
    Range playing;  // what plays when repeat is pressed
    bool paused;
    bool restarts;
    const char* label;
  };
  const Range bars = std::pair<std::uint64_t, std::uint64_t>{2, 4};
  const Range other = std::pair<std::uint64_t, std::uint64_t>{2, 5};
  const std::vector<Case> cases = {
      {"the whole chart plays, a selection exists", bars, std::nullopt, false, true, "Repetir selecci\u00f3n"},
      {"the same selection plays", bars, bars, false, false, "Repetir selecci\u00f3n"},
      {"another selection plays", bars, other, false, true, "Repetir selecci\u00f3n"},
      {"a selection plays, the selection is gone", std::nullopt, bars, false, true, "Repetir tema"},
      {"the whole chart plays, no selection", std::nullopt, std::nullopt, false, false, "Repetir tema"},
      {"paused on the whole chart", bars, std::nullopt, true, false, "Repetir selecci\u00f3n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    rig.selection = c.selection;
    // Plays the range of the case, which may not be the selection. Without this difference there
    // would be nothing for the button to restart.
    rig.start(c.playing);
    if (c.paused) rig.player.transport->toggle_pause();
    rig.settle();
    // Held for comparison: a restart shows as a new transport with the old one stopped, and no
    // restart as the very same one.
    auto before = rig.player.transport;
    EXPECT_EQ(rig.toggle(3).label, c.label);
    EXPECT_FALSE(rig.toggle(3).selected);
    rig.press_toggle(3);
    EXPECT_EQ(rig.player.options->repeat.load(), 1) << "repeat flipped on";
    EXPECT_TRUE(rig.toggle(3).selected);
    if (c.restarts) {
      EXPECT_NE(rig.player.transport, before);
      EXPECT_TRUE(before->stopped());
      // The new playback takes the selection, and an empty selection means the whole chart.
      EXPECT_EQ(rig.player.range, c.selection);
    } else {
      EXPECT_EQ(rig.player.transport, before);
      EXPECT_EQ(rig.player.range, c.playing);
    }
  }
}

// Each case sets one cause and leaves the others off, so none of them can hide the failure of
// another.
TEST(TransportBar, SoundButtonIsSelectedForEachOfItsCauses) {
  struct Case {
    const char* what;
    std::function<void(Rig&)> cause;
    bool selected;
  };
  const std::vector<Case> cases = {
      {"nothing", [](Rig&) {}, false},
      {"MIDI input on, popover closed",
       [](Rig& r) {
         // A keyboard must be in the list before the switch, or input stays off and the case would
         // test the error instead.
         r.midi.sources = {{"Keys", "Keys"}};
         r.player.switch_midi_input(true, {});
         ASSERT_TRUE(r.player.midi.on());
       },
       true},
      {"the popover open", [](Rig& r) { r.player.popover_open = true; }, true},
      {"an error", [](Rig& r) { r.player.error = "La salida de audio no responde"; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    c.cause(rig);
    rig.settle();
    EXPECT_EQ(rig.toggle(4).label, "Sonido y teclado MIDI");
    EXPECT_EQ(rig.toggle(4).selected, c.selected);
  }
  Rig rig;
  rig.settle();
  rig.press_toggle(4);
  EXPECT_TRUE(rig.player.popover_open);
  EXPECT_NE(rig.node("Sonido y teclado MIDI"), nullptr);
}

// Looks for the icon by colour: some shape painted in the theme's ink must have its centre inside
// the metronome button. The option is set directly, so the pointer is not over the button and
// cannot change its look.
TEST(TransportBar, SelectedIconTakesTheThemeColour) {
  const std::pair<theme::Theme, ui::Color32> cases[] = {{theme::Theme::Light, ui::Color32::rgb(135, 93, 26)},
                                                        {theme::Theme::Dark, ui::Color32::rgb(216, 187, 125)},
                                                        {theme::Theme::Sepia, ui::Color32::rgb(127, 79, 26)}};
  for (auto [t, ink] : cases) {
    Rig rig;
    t.apply(rig.h.context());
    rig.player.options->metronome = 1;
    rig.settle();
    const Rect metronome = rig.toggle(2).rect;
    bool found = false;
    for (const ui::PaintedShape& s : rig.h.shapes_of(ink)) found = found || metronome.contains(s.rect.center());
    EXPECT_TRUE(found) << t.name();
  }
}

// --- The sound popover ----------------------------------------------------------

TEST(SoundPopover, LinesWithAndWithoutASelection) {
  Rig with;
  // Bars count from 0 in the range and from 1 on screen, so 2 to 6 reads as 3 to 7.
  with.selection = std::pair<std::uint64_t, std::uint64_t>{2, 6};
  with.player.popover_open = true;
  with.settle();
  EXPECT_NE(with.node("Compases 3 \u2013 7"), nullptr);
  EXPECT_NE(with.node("Repetir selecci\u00f3n"), nullptr);
  EXPECT_NE(with.node("Sonido y teclado MIDI"), nullptr) << "the title";

  Rig without;
  without.player.popover_open = true;
  without.settle();
  for (const ui::AccessNode& n : without.h.context().accessibility()) EXPECT_EQ(n.label.find("Compases"), std::string::npos);
  // The bar has a toggle of the same label. The lookup returns the last match, which is the
  // popover's because it is drawn after the bar.
  const ui::AccessNode* repeat = without.node("Repetir tema");
  ASSERT_NE(repeat, nullptr);
  EXPECT_EQ(repeat->role, ui::Role::Toggle);
  for (const char* label : {"Metr\u00f3nomo", "Acordes", "Notas del pentagrama", "Escuchar al escribir",
                            "Entrada de teclado MIDI", "100 bpm"}) {
    EXPECT_NE(without.node(label), nullptr) << label;
  }
}

TEST(SoundPopover, EachCheckBoxStoresItsOption) {
  Rig rig;
  rig.player.popover_open = true;
  rig.settle();
  // A reference to the player's own options, so each load sees what the last click stored.
  playback::PlaybackOptions& o = *rig.player.options;
  rig.press("Metr\u00f3nomo");
  EXPECT_EQ(o.metronome.load(), 1);
  rig.press("Repetir tema");
  EXPECT_EQ(o.repeat.load(), 1);
  // Chords and staff notes start switched on, so their first press stores 0, unlike the metronome
  // and repeat above.
  rig.press("Acordes");
  EXPECT_EQ(o.varovi.load(), 0);
  rig.press("Notas del pentagrama");
  EXPECT_EQ(o.staff_notes.load(), 0);
  rig.press("Escuchar al escribir");
  EXPECT_FALSE(rig.player.hear_while_typing);
  rig.press("Acordes");
  EXPECT_EQ(o.varovi.load(), 1);
  EXPECT_EQ(rig.player.transport, nullptr) << "the popover's repeat never starts playback";
  EXPECT_TRUE(rig.player.popover_open);
  EXPECT_EQ(rig.toggle(2).selected, true) << "the bar shows the popover's metronome";
}

// The box shows whether input is really on, not what was clicked: a failed attempt leaves it empty
// and puts the reason at the top. The second press tries again, so the keyboards attached in
// between are found.
TEST(SoundPopover, MidiBoxIsTickedOnlyAfterASuccessfulSwitchOn) {
  Rig rig;
  rig.player.popover_open = true;
  rig.settle();
  rig.press("Entrada de teclado MIDI");  // no keyboard attached
  EXPECT_EQ(rig.player.error, std::string(playback::midi::kNoKeyboard));
  EXPECT_FALSE(rig.player.midi.on());
  EXPECT_EQ(rig.node("Entrada de teclado MIDI")->selected, false);
  const ui::AccessNode* error = rig.node(playback::midi::kNoKeyboard);
  ASSERT_NE(error, nullptr) << "the error leads the popover";
  EXPECT_LT(error->rect.min.y, rig.node("Metr\u00f3nomo")->rect.min.y);

  rig.midi.sources = {{"Keystation", "Keystation 61"}, {"Nord", "Nord Stage 3"}};
  rig.press("Entrada de teclado MIDI");
  EXPECT_TRUE(rig.player.midi.on());
  EXPECT_EQ(rig.player.error, std::nullopt) << "switching clears the error";
  EXPECT_EQ(rig.node("Entrada de teclado MIDI")->selected, true);
  EXPECT_NE(rig.node("Keystation 61, Nord Stage 3"), nullptr);

  rig.press("Entrada de teclado MIDI");
  EXPECT_FALSE(rig.player.midi.on());
  // Switching off must also close the ports it opened, one for each keyboard, and take the line
  // with their names away.
  EXPECT_EQ(rig.midi.live_ports, 0);
  EXPECT_EQ(rig.node("Keystation 61, Nord Stage 3"), nullptr);
}

TEST(SoundPopover, TheCloseButtonAndEscapeClose) {
  Rig rig;
  rig.player.popover_open = true;
  // With both the flag and the error set, the one click has to clear both, since either would keep
  // the popover on screen.
  rig.player.error = "La salida de audio no responde";
  rig.settle();
  ASSERT_NE(rig.node("\u00d7"), nullptr);
  rig.press("\u00d7");
  EXPECT_TRUE(rig.popover_closed);
  EXPECT_FALSE(rig.player.popover_open);
  EXPECT_EQ(rig.player.error, std::nullopt);

  Rig esc;
  esc.player.popover_open = true;
  esc.settle();
  esc.h.key(ui::Key::Escape, ui::Modifiers::none());
  esc.settle();
  EXPECT_TRUE(esc.popover_closed);
}

TEST(SoundPopover, TempoSliderStaysInItsRange) {
  Rig rig;
  rig.player.popover_open = true;
  rig.settle();
  // The slider is the second "100 bpm" field: the bar's comes first.
  std::vector<Rect> fields;
  // Both places are copied before any drag, because the labels change with the tempo and could not
  // be found again.
  for (const ui::AccessNode& n : rig.h.context().accessibility()) {
    if (n.label == "100 bpm") fields.push_back(n.rect);
  }
  ASSERT_EQ(fields.size(), 2u);
  const Rect slider = fields[1];
  // The pointer ends 500 points outside the slider on either side, where the value must rest at
  // the limit. The drag starts inside, so the slider keeps following the pointer after it leaves.
  for (auto [x, stored] : {std::pair{slider.max.x + 500, 320}, std::pair{slider.min.x - 500, 20}}) {
    rig.h.advance(1);
    rig.h.press(slider.center());
    rig.settle();
    rig.h.move_to({x, slider.center().y});
    rig.settle();
    rig.h.release({x, slider.center().y});
    rig.settle();
    EXPECT_EQ(rig.tempo(), stored);
  }
}

}  // namespace
