// The editor's dialogs through the headless pass, clicked and typed at as a
// user would (widgets found by their accessible labels): the shared frame
// and its closing rules, the backdrop, the chord editor, the section editor,
// the chart settings and the general settings.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <string>

#include "app/chart_settings.h"
#include "app/chord_editor.h"
#include "app/dialog_frame.h"
#include "editor_harness.h"
#include "support/fake_profiles.h"
#include "theme/ui_theme.h"
#include "ui/paint_callback.h"

namespace app_test {
namespace {

using ui::Key;
using ui::Modifiers;

// Tall enough that every dialog's body shows whole.
constexpr ui::Vec2 kWindow{1024, 1100};

// Drives whole dialogs in the editor. Widgets are looked up in the accessibility list of the last
// frame, and click and key settle the editor afterwards, so the next lookup sees the result of the
// action.
class Dialogs : public ::testing::Test {
 protected:
  Dialogs() : h_(ui::HeadlessOptions{.size = kWindow}) {}

  // The chart is put straight into the session and not through an edit, so the undo history starts
  // empty and the tests can count steps from zero. Passing files replaces the profile's storage
  // with the caller's own.
  VaroviApp& make(model::Chart chart, std::optional<app::ProfileFiles> files = std::nullopt) {
    VaroviApp& e = h_.make(Session{}, std::move(files));
    e.session.chart = std::move(chart);
    h_.settle();
    return e;
  }
  // The first widget with this label; a control skips plain labels.
  const ui::AccessNode* node(std::string_view label, bool control = false) {
    for (const ui::AccessNode& n : h_.h.context().accessibility()) {
      if (n.label == label && !(control && n.role == ui::Role::Label)) return &n;
    }
    return nullptr;
  }
  // The last text field holding `text`: a dialog's, drawn after the sheet's.
  const ui::AccessNode* last_field(std::string_view text) {
    // Later matches overwrite earlier ones. This matters where the sheet has a field with the same
    // text, such as the chart's title.
    const ui::AccessNode* found = nullptr;
    for (const ui::AccessNode& n : h_.h.context().accessibility()) {
      if (n.role == ui::Role::TextField && n.label == text) found = &n;
    }
    return found;
  }
  bool shown(std::string_view label) { return node(label) != nullptr; }
  bool enabled(std::string_view label) {
    const ui::AccessNode* n = node(label, true);
    // A missing widget is reported here as a failure, so expecting false from this helper cannot
    // pass merely because the label was not found.
    EXPECT_NE(n, nullptr) << label;
    return n && n->enabled;
  }
  void click(std::string_view label) {
    const ui::AccessNode* n = node(label, true);
    // The assertion leaves only this helper; the test goes on after the failure is recorded.
    ASSERT_NE(n, nullptr) << label;
    h_.h.click(n->rect.center());
    h_.settle();
  }
  void key(Key k) {
    h_.h.key(k, Modifiers::none());
    h_.settle();
  }
  // Draw lists of the last frame by window name.
  ImDrawList* list_of(const char* name) {
    // The lookup works on ImGui's current context, so the editor's is made current for it and the
    // former one put back before returning.
    ImGuiContext* outer = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(h_.h.context().imgui());
    ImGuiWindow* w = ImGui::FindWindowByName(name);
    // ImGui keeps a window after it stops being drawn, so finding it by name is not enough; only
    // an active one was part of the last frame.
    ImDrawList* list = w && w->Active ? w->DrawList : nullptr;
    ImGui::SetCurrentContext(outer);
    return list;
  }

  Harness h_;
};

// --- The frame ------------------------------------------------------------------------------

TEST(DialogFrame, WidthsAreTheContentLess64WithinTheirLimits) {
  struct Case {
    float content, max, width;
  };
  // Around the lower limit: 243 - 64 = 179 is raised to 180, and 244 - 64 = 180 is the first width
  // that needs no raising. Around the upper: 504 - 64 = 440 just reaches the maximum, and 2000 is
  // cut to whichever maximum is given.
  const Case cases[] = {{100, 440, 180}, {243, 440, 180}, {244, 440, 180}, {300, 440, 236},
                        {504, 440, 440}, {2000, 360, 360}, {2000, 520, 520}};
  for (const Case& c : cases) EXPECT_EQ(app::dialog_width(c.content, c.max), c.width) << c.content << " " << c.max;

  // Drawn: a narrow window gives its minimum, a wide one its maximum.
  for (const auto& [window, want] : {std::pair{240.0f, 180.0f}, std::pair{1024.0f, 440.0f}}) {
    ui::Headless h({.size = {window, 600}});
    ui::ModalResponse r;
    h.run_until_settled([&](ui::Context& ctx) {
      bool close = false;
      const float width = app::dialog_width(window, app::kChordEditorMax);
      r = app::show_dialog(ctx, ctx.screen_rect(), app::kChordEditorId, width, "Edit chord", close,
                           [&] { ImGui::TextUnformatted("body"); });
    });
    EXPECT_FLOAT_EQ(r.rect.width(), want) << window;
  }
}

// The keyboard step comes before the dialogs: Escape is taken for the
// topmost dialog there, so no shortcut sees it, and only that dialog closes.
TEST(DialogFrame, EscapeIsTakenBeforeTheKeysAndClosesOnlyTheTopDialog) {
  ui::Headless h;
  bool seen_by_keys = false;
  ui::ModalResponse lower, upper;
  bool lower_closed = false, upper_closed = false;
  auto frame = [&](ui::Context& ctx) {
    // This must run before the key is read below, in the order the editor uses; otherwise the
    // shortcuts would see the Escape as well.
    app::claim_dialog_escape(ctx);
    seen_by_keys = seen_by_keys || ctx.input().key_pressed(Key::Escape);
    bool close = false;
    // Drawing order decides which is on top: the second dialog shown lies over the first.
    lower = app::show_dialog(ctx, ctx.screen_rect(), app::kChordEditorId, 300, "Edit chord", close, [] {});
    upper = app::show_dialog(ctx, ctx.screen_rect(), app::kChartSettingsId, 300, "Score settings", close, [] {});
    // The request to close may last a single frame while several are run, so it is collected over
    // all of them.
    lower_closed = lower_closed || lower.should_close;
    upper_closed = upper_closed || upper.should_close;
  };
  h.run_until_settled(frame);
  h.key(Key::Escape, Modifiers::none());
  h.run_until_settled(frame);
  EXPECT_FALSE(seen_by_keys);
  EXPECT_FALSE(lower_closed);
  EXPECT_TRUE(upper_closed);

  // With Ctrl held it is no dialog's.
  upper_closed = false;
  // The plain Escape never set seen_by_keys, so the flag turning true now comes from this press
  // alone.
  h.key(Key::Escape, Modifiers::cmd());
  h.run_until_settled(frame);
  EXPECT_TRUE(seen_by_keys);
  EXPECT_FALSE(upper_closed);
}

TEST_F(Dialogs, TwoOpenDialogsEscapeClosesTheOneDrawnLast) {
  VaroviApp& e = make(chart_of(2));
  // Both are opened by state. The chart settings are drawn after the chord editor, so the first
  // Escape is theirs and the second reaches the chord editor.
  e.chord_editor = std::pair<std::size_t, std::size_t>{0, 0};
  e.chart_settings_open = true;
  h_.settle();
  key(Key::Escape);
  EXPECT_FALSE(e.chart_settings_open);
  EXPECT_TRUE(e.chord_editor) << "beneath it";
  key(Key::Escape);
  EXPECT_FALSE(e.chord_editor);
}

TEST_F(Dialogs, AnOpenListKeepsTheDialogOnEscapeAndAClickOutsideClosesIt) {
  VaroviApp& e = make(chart_of(2));
  e.chord_editor = std::pair<std::size_t, std::size_t>{0, 0};
  h_.settle();
  click("Major");  // the quality list's face
  // This label exists only in the opened list, so its presence or absence tells the list's state.
  ASSERT_TRUE(shown("Minor \u00b7 \u2212")) << "the list is open";
  key(Key::Escape);
  EXPECT_TRUE(e.chord_editor) << "Escape closed the list only";
  EXPECT_FALSE(shown("Minor \u00b7 \u2212"));

  // A point near the window's corner, well outside the centred dialog. Closing this way makes no
  // edit.
  h_.h.click({4, 4});
  h_.settle();
  EXPECT_FALSE(e.chord_editor);
  EXPECT_TRUE(e.undo.empty());
}

TEST_F(Dialogs, TheBackdropDimsAlwaysAndBlursOnlyWithAGpu) {
  VaroviApp& e = make(chart_of(2));
  // The editor's pass is called directly here, because the test has to choose the frame's flag:
  // true stands for a renderer that can blur, false for none.
  h_.h.run_until_settled([&](ui::Context& ctx) { e.ui(ctx, ctx.screen_rect(), ui::Frame{true}); });
  EXPECT_EQ(list_of("modal_dim"), nullptr) << "no dialog, no backdrop";

  e.chord_editor = std::pair<std::size_t, std::size_t>{0, 0};
  h_.h.run_until_settled([&](ui::Context& ctx) { e.ui(ctx, ctx.screen_rect(), ui::Frame{false}); });
  ImDrawList* dim = list_of("modal_dim");
  ASSERT_NE(dim, nullptr);
  // Four vertices are one rectangle, each corner black at alpha 200.
  ASSERT_EQ(dim->VtxBuffer.Size, 4);
  for (const ImDrawVert& v : dim->VtxBuffer) EXPECT_EQ(v.col, IM_COL32(0, 0, 0, 200));
  EXPECT_EQ(list_of("modal_blur"), nullptr) << "no blur without a renderer";

  h_.h.run_until_settled([&](ui::Context& ctx) { e.ui(ctx, ctx.screen_rect(), ui::Frame{true}); });
  ImDrawList* blur = list_of("modal_blur");
  ASSERT_NE(blur, nullptr);
  ASSERT_FALSE(blur->CmdBuffer.empty());
  // The blur is no ordinary geometry but a paint callback, carried by the window's first draw
  // command; it must cover the whole screen.
  const auto* entry = static_cast<const ui::PaintCallbackEntry*>(blur->CmdBuffer[0].UserCallbackData);
  ASSERT_NE(entry, nullptr) << "the backdrop's paint callback";
  EXPECT_EQ(entry->rect, h_.h.context().screen_rect());
  // The dim stays when the blur is there; one does not replace the other.
  EXPECT_NE(list_of("modal_dim"), nullptr);
}

// --- The chord editor -----------------------------------------------------------------------

TEST_F(Dialogs, ChordEditorAddsAChordAndEditsTheNewOne) {
  VaroviApp& e = make(chart_of(3));
  // The pair is bar and chord counted from 0, while the dialog's title counts from 1, so {1, 0}
  // reads as measure 2, chord 1.
  e.chord_editor = std::pair<std::size_t, std::size_t>{1, 0};
  h_.settle();
  EXPECT_TRUE(shown("Measure 2 \u00b7 chord 1"));
  EXPECT_TRUE(shown("Full measure"));
  // A bar's only chord cannot be deleted.
  EXPECT_FALSE(enabled("Delete chord"));
  EXPECT_TRUE(enabled("+ Chord"));

  click("+ Chord");
  const auto& chords = e.session.chart.bars[1].varovi;
  ASSERT_EQ(chords.size(), 2u);
  // The new chord starts as a copy of the edited one, and the dialog and the sheet's selection
  // both move on to it.
  EXPECT_EQ(chords[0].label(), chords[1].label());
  EXPECT_EQ(e.chord_editor, (std::pair<std::size_t, std::size_t>{1, 1}));
  EXPECT_EQ(e.selection, at(1, 1));
  EXPECT_TRUE(shown("1/2 of a measure"));
  EXPECT_TRUE(shown("Measure 2 \u00b7 chord 2"));
  EXPECT_EQ(e.undo.size(), 1u);
}

TEST_F(Dialogs, ChordEditorKeepsSixteenChordsAtMost) {
  model::Chart chart = chart_of(1);
  // The bar already has one chord, so fifteen more bring it to the limit of 16.
  for (int i = 1; i < 16; ++i) chart.bars[0].varovi.push_back(model::Chord::make("G", "7", 0.25));
  VaroviApp& e = make(*model::Chart::normalize(std::move(chart)));
  e.chord_editor = std::pair<std::size_t, std::size_t>{0, 3};
  h_.settle();
  EXPECT_FALSE(enabled("+ Chord"));
  EXPECT_TRUE(enabled("Delete chord"));
  EXPECT_FALSE(enabled("Delete measure")) << "the only bar";
}

TEST_F(Dialogs, DeletingTheFirstChordClearsTheNewFirstsStart) {
  model::Chart chart = chart_of(2);
  model::Chord second = model::Chord::make("F", "major", 1), third = model::Chord::make("G", "7", 1);
  // Explicit start positions for the second and third chords; the first has none.
  second.start = 960;
  third.start = 1440;
  chart.bars[0].varovi.push_back(second);
  chart.bars[0].varovi.push_back(third);
  VaroviApp& e = make(*model::Chart::normalize(std::move(chart)));
  // Makes sure that normalizing kept the positions, since the test would otherwise prove nothing.
  ASSERT_EQ(e.session.chart.bars[0].varovi[1].start, 960u);
  e.chord_editor = std::pair<std::size_t, std::size_t>{0, 0};
  h_.settle();
  click("Delete chord");
  const auto& chords = e.session.chart.bars[0].varovi;
  ASSERT_EQ(chords.size(), 2u);
  EXPECT_EQ(chords[0].root, "F");
  // The chord that moves up to first place loses its start of 960, while the one behind it keeps
  // 1440.
  EXPECT_FALSE(chords[0].start);
  EXPECT_EQ(chords[1].start, 1440u);
  // The pair has not changed, but it now names the F that moved up.
  EXPECT_EQ(e.chord_editor, (std::pair<std::size_t, std::size_t>{0, 0}));
  EXPECT_TRUE(shown("Measure 1 \u00b7 chord 1"));
}

TEST_F(Dialogs, NoChordDisablesTheControlsAndEmptiesTheChord) {
  model::Chart chart = chart_of(2);
  model::Chord& chord = chart.bars[0].varovi[0];
  // Accidental, tension and bass are all filled, so that each one can be seen to be emptied.
  chord.accidental = "b";
  chord.tensions = {"9"};
  chord.bass = "G";
  VaroviApp& e = make(*model::Chart::normalize(std::move(chart)));
  e.chord_editor = std::pair<std::size_t, std::size_t>{0, 0};
  h_.settle();
  click("More\u2026");
  click("No chord  N.C.");
  const model::Chord& now = e.session.chart.bars[0].varovi[0];
  EXPECT_EQ(now.quality, "none");
  EXPECT_EQ(now.accidental, "");
  EXPECT_TRUE(now.tensions.empty());
  EXPECT_EQ(now.bass, "");
  // Quality, accidental, tensions and bass change together as a single undo step.
  EXPECT_EQ(e.undo.size(), 1u);
  // One control each for the root and the accidental, and two for the tensions. The quality list
  // below stays enabled, as it is the way back to a real chord.
  for (const char* control : {"D", "\u266d Flat", "9", "\u266d5"}) EXPECT_FALSE(enabled(control)) << control;
  EXPECT_TRUE(enabled("More\u2026"));
}

TEST_F(Dialogs, EachChangeIsOneUndoStepAndTheSameChoiceNone) {
  VaroviApp& e = make(chart_of(2));
  e.chord_editor = std::pair<std::size_t, std::size_t>{0, 0};
  h_.settle();
  click("C");  // already the root
  click("\u266e Natural");
  EXPECT_TRUE(e.undo.empty()) << "the same root and accidental make no edit";

  struct Step {
    const char* control;
    std::string label;  // the chord afterwards
  };
  // The steps build on one another. The last shows that tensions are labelled in a fixed order and
  // not as clicked: the flat five comes before the 9 chosen earlier.
  const Step steps[] = {{"D", "D"}, {"\u266d Flat", "D\u266d"}, {"9", "D\u266d(9)"}, {"\u266d5", "D\u266d(\u266d5,9)"}};
  std::size_t n = 0;
  for (const Step& s : steps) {
    click(s.control);
    // The expected count rises by one per click, reaching 4 after the loop and 5 with the bass.
    EXPECT_EQ(e.undo.size(), ++n) << s.control;
    EXPECT_EQ(e.session.chart.bars[0].varovi[0].label(), s.label) << s.control;
  }
  click("No bass");  // the bass list's face
  click("C#");
  EXPECT_EQ(e.session.chart.bars[0].varovi[0].bass, "C#");
  EXPECT_EQ(e.undo.size(), ++n);
  EXPECT_TRUE(e.chord_editor);
}

TEST_F(Dialogs, DeletingTheLastMeasureSelectsTheNewLastAndCloses) {
  VaroviApp& e = make(chart_of(3));
  e.chord_editor = std::pair<std::size_t, std::size_t>{2, 0};
  h_.settle();
  click("Delete measure");
  EXPECT_EQ(e.session.chart.bars.size(), 2u);
  // Bar 2 is gone, so the selection falls back to bar 1, the last one left.
  EXPECT_EQ(e.selection, at(1, 0));
  EXPECT_FALSE(e.chord_editor);
}

// The pair may name no chord: after an undo that removed it, or after an
// added chord that apply_edit refused. It is brought back to an existing one.
TEST_F(Dialogs, ChordEditorPairPastTheChartIsClamped) {
  VaroviApp& e = make(chart_of(2));
  // The chart has two bars of one chord each, so {5, 3} comes back as the last bar's only chord,
  // {1, 0}.
  e.chord_editor = std::pair<std::size_t, std::size_t>{5, 3};
  h_.settle();
  EXPECT_EQ(e.chord_editor, (std::pair<std::size_t, std::size_t>{1, 0}));
  EXPECT_TRUE(shown("Measure 2 \u00b7 chord 1"));

  e.locked = true;  // apply_edit refuses every edit
  e.chord_editor = std::pair<std::size_t, std::size_t>{0, 0};
  h_.settle();
  // A successful add would leave the pair at {0, 1}. With the edit refused there is no such chord,
  // so the pair must still name {0, 0} and the dialog go on showing it.
  click("+ Chord");
  EXPECT_EQ(e.session.chart.bars[0].varovi.size(), 1u);
  EXPECT_EQ(e.chord_editor, (std::pair<std::size_t, std::size_t>{0, 0}));
  EXPECT_TRUE(shown("Measure 1 \u00b7 chord 1"));
  EXPECT_TRUE(shown("Full measure"));
}

TEST_F(Dialogs, ChordEditorClosesOnDoneAndOnItsCloseButton) {
  VaroviApp& e = make(chart_of(2));
  for (const char* control : {"Done", "\u00d7"}) {
    e.chord_editor = std::pair<std::size_t, std::size_t>{0, 0};
    h_.settle();
    click(control);
    EXPECT_FALSE(e.chord_editor) << control;
  }
  // Opening and closing twice without a change leaves no undo step.
  EXPECT_TRUE(e.undo.empty());
}

// --- The section editor ---------------------------------------------------------------------

TEST_F(Dialogs, SectionEditorEnterAppliesAndCloses) {
  VaroviApp& e = make(chart_of(3));
  e.edit_section(0);
  h_.settle();
  EXPECT_TRUE(shown("Section \u00b7 measure 1"));
  // Typed without clicking the field first, since the editor takes the focus when it opens.
  h_.h.type("Intro");
  h_.settle();
  key(Key::Enter);
  EXPECT_EQ(e.session.chart.bars[0].section, "Intro");
  EXPECT_FALSE(e.section_editor);
  EXPECT_EQ(e.undo.size(), 1u);

  // Escape closes it without an edit.
  e.edit_section(1);
  h_.settle();
  h_.h.type("Verse");
  h_.settle();
  key(Key::Escape);
  key(Key::Escape);  // the first ends the typing
  EXPECT_FALSE(e.section_editor);
  EXPECT_EQ(e.session.chart.bars[1].section, "");
}

TEST_F(Dialogs, SectionEditorStopsAt120Characters) {
  VaroviApp& e = make(chart_of(2));
  e.edit_section(1);
  h_.settle();
  // Ten characters over the limit: the surplus is dropped and the editor stays open with the first
  // 120.
  h_.h.type(std::string(130, 'a'));
  h_.settle();
  ASSERT_TRUE(e.section_editor);
  EXPECT_EQ(e.section_editor->text, std::string(120, 'a'));
}

TEST_F(Dialogs, RemoveLabelWinsOverDoneInTheSameFrame) {
  model::Chart chart = chart_of(2);
  chart.bars[1].section = "Chorus";
  VaroviApp& e = make(*model::Chart::normalize(std::move(chart)));
  e.edit_section(1);
  h_.settle();
  // Leaves a pending change, so that an Enter that won would store a label and not an empty one.
  h_.h.type(" B");
  h_.settle();
  const ui::AccessNode* remove = node("Remove label");
  ASSERT_NE(remove, nullptr);
  // The button goes down, then Enter and its release come in one frame.
  h_.h.press(remove->rect.center());
  // The press gets a frame of its own, so the button is already held when the release arrives.
  h_.frame();
  // Enter asks to apply the text and the release completes the click on the button, both read by
  // the same frame. The empty section at the end shows that the removal won.
  h_.h.key_down(Key::Enter);
  h_.h.release(remove->rect.center());
  h_.frame();
  h_.settle();
  EXPECT_FALSE(e.section_editor);
  EXPECT_EQ(e.session.chart.bars[1].section, "");
}

TEST_F(Dialogs, ARefusedLabelShowsTheModelsMessageAndCloses) {
  VaroviApp& e = make(chart_of(2));
  e.edit_section(0);
  e.section_editor->text = "Ver\x01se";  // as if pasted
  h_.settle();
  e.finish_session_writes();  // no earlier write's answer replaces the message
  click("Done");
  EXPECT_FALSE(e.section_editor);
  // The expected message is taken from the model by giving it the same label, so the test checks
  // that the dialog passes the model's words on unchanged.
  model::Chart refused = chart_of(2);
  refused.bars[0].section = "Ver\x01se";
  const auto model_says = model::Chart::normalize(std::move(refused));
  ASSERT_FALSE(model_says);
  EXPECT_EQ(e.status_message, model_says.error());
  EXPECT_NE(model_says.error().find("Section name must be one line without control characters."), std::string::npos);
  // The refused label left nothing to undo.
  EXPECT_TRUE(e.undo.empty());
}

// --- The chart settings ---------------------------------------------------------------------

TEST(ChartSettingsPass, TheMeterShownComesFromTheFirstBarThenTheChart) {
  struct Case {
    std::string meter;
    double beats;
    std::optional<notation::TimeSignature> first_bar;
    std::string text;
    double shown_beats;
  };
  // The beats are quarter notes: 6/8 is six eighths, so 3. The third case lets the first bar's 3/4
  // win over the chart's 4/4, and the last shows that a meter text the dialog does not know is
  // shown as custom, with its beats kept.
  const Case cases[] = {
      {"4/4", 4, std::nullopt, "4/4", 4},
      {"6/8", 3, std::nullopt, "6/8", 3},
      {"4/4", 4, notation::TimeSignature{3, 4}, "3/4", 3},
      {"custom", 5.5, std::nullopt, "custom", 5.5},
      {"waltz", 3, std::nullopt, "custom", 3},
  };
  for (const Case& c : cases) {
    model::Chart chart = chart_of(1);
    chart.meter = c.meter;
    chart.beatsPerBar = c.beats;
    // The fields are set without normalizing, so each text reaches from_chart exactly as written.
    chart.bars[0].notation.signatures.meter = c.first_bar;
    const app::ChartSettingsPass pass = app::ChartSettingsPass::from_chart(chart);
    EXPECT_EQ(pass.meter_text, c.text) << c.meter;
    EXPECT_EQ(pass.meter_beats, c.shown_beats) << c.meter;
  }
}

TEST_F(Dialogs, SixEightOnFourFourDropsTheFirstBarsChange) {
  model::Chart chart = chart_of(2);
  chart.bars[0].notation.signatures.meter = notation::TimeSignature{3, 4};
  VaroviApp& e = make(*model::Chart::normalize(std::move(chart)));
  e.chart_settings_open = true;
  h_.settle();
  EXPECT_TRUE(shown("3/4")) << "the first bar's own signature";
  // The dialog leaves the rectangle of this row in the frame's memory under the key; finding it
  // there means the row was drawn.
  ASSERT_NE(h_.h.context().memory().get_this_frame<ui::Rect>(app::kSettingsBarsPerRowKey), nullptr);
  // The shown signature is the face of the list, so clicking it opens the choices.
  click("3/4");
  ASSERT_TRUE(shown("6/8"));
  click("6/8");
  EXPECT_EQ(e.status_message, std::nullopt);
  EXPECT_EQ(e.session.chart.meter, "6/8");
  EXPECT_EQ(e.session.chart.beatsPerBar, 3);
  // Left in place, the bar's own 3/4 would still win over the chart's new 6/8. Dropping it belongs
  // to the same undo step.
  EXPECT_FALSE(e.session.chart.bars[0].notation.signatures.meter);
  EXPECT_EQ(e.undo.size(), 1u);

  // Escape closes the dialog; what was applied stays.
  key(Key::Escape);
  EXPECT_FALSE(e.chart_settings_open);
  EXPECT_EQ(e.session.chart.meter, "6/8");
}

TEST_F(Dialogs, CustomKeepsTheQuarterNotesAndTakesTypedOnes) {
  VaroviApp& e = make(chart_of(2));
  e.chart_settings_open = true;
  h_.settle();
  // The row for the number of quarter notes appears only once the meter is custom.
  EXPECT_FALSE(shown("Quarter notes per measure"));
  click("4/4");
  click("Custom");
  EXPECT_EQ(e.session.chart.meter, "custom");
  // Switching from 4/4 changes the meter's text but keeps its 4 quarter notes.
  EXPECT_EQ(e.session.chart.beatsPerBar, 4);
  EXPECT_TRUE(shown("Custom"));
  ASSERT_TRUE(shown("Quarter notes per measure"));

  // A double click types into the value.
  const ui::AccessNode* value = node("4.00");
  ASSERT_NE(value, nullptr);
  h_.h.click(value->rect.center());
  h_.h.click(value->rect.center());
  h_.settle();
  // Selects the old value, so that the typed 5.5 replaces it instead of being added to it.
  h_.h.key(Key::A, Modifiers::cmd());
  h_.h.type("5.5");
  h_.settle();
  key(Key::Enter);
  EXPECT_EQ(e.session.chart.meter, "custom");
  EXPECT_EQ(e.session.chart.beatsPerBar, 5.5);
}

TEST_F(Dialogs, RenamingRetitlesTheWindowAtOnce) {
  VaroviApp& e = make(chart_of(2, "Blue"));
  e.chart_settings_open = true;
  h_.settle();
  // The last match is the dialog's field, not the title on the sheet behind it.
  const ui::AccessNode* field = last_field("Blue");
  ASSERT_NE(field, nullptr);
  h_.h.click(field->rect.center());
  h_.settle();
  ASSERT_TRUE(e.chart_settings_open);
  // Puts the cursor behind the existing text, so that the typed words are appended.
  h_.h.key(Key::End, Modifiers::none());
  h_.h.type(" Moon");
  h_.settle();
  EXPECT_EQ(e.session.chart.title, "Blue Moon");
  // The title follows the typing itself; neither Enter nor Done was needed.
  EXPECT_EQ(h_.h.viewport().title, "Blue Moon \u2014 Varnok");
}

TEST_F(Dialogs, LockedDisablesTheNameAndTheTimeSignatureRow) {
  VaroviApp& e = make(chart_of(2, "Blue"));
  e.locked = true;
  e.chart_settings_open = true;
  h_.settle();
  const ui::AccessNode* field = last_field("Blue");
  ASSERT_NE(field, nullptr);
  EXPECT_FALSE(field->enabled);
  EXPECT_FALSE(enabled("4/4"));
  EXPECT_FALSE(enabled("Measures per Row"));
  click("Done");
  EXPECT_FALSE(e.chart_settings_open) << "closing still works";
}

TEST_F(Dialogs, UncheckedMeasuresPerRowShowsTheCountThatCannotBeDragged) {
  model::Chart chart = chart_of(2);
  chart.fixedBarsPerRow = false;
  chart.barsPerRow = 3;
  VaroviApp& e = make(*model::Chart::normalize(std::move(chart)));
  e.chart_settings_open = true;
  h_.settle();
  // The count is still shown while the box is unchecked, but as a disabled control. Checking the
  // box is one undo step and enables it.
  EXPECT_FALSE(enabled("3"));
  click("Measures per Row");
  EXPECT_TRUE(e.session.chart.fixedBarsPerRow);
  EXPECT_EQ(e.undo.size(), 1u);
  EXPECT_TRUE(enabled("3"));
}

// --- The general settings -------------------------------------------------------------------

TEST_F(Dialogs, ATheClickedThemeIsAppliedAndSavedOnItsFrameOnce) {
  test_support::FakeProfiles profiles;
  VaroviApp& e = make(chart_of(2), profiles.files());
  e.general_settings_open = true;
  h_.settle();
  // Writes still under way are finished first, so that the count taken next holds only saves made
  // before the click.
  e.finish_session_writes();
  const std::size_t before = profiles.saved.size();

  click("Sepia");
  EXPECT_EQ(e.session.theme, theme::Theme::Sepia);
  // The context's theme must change along with the session's, or the colours on screen would lag
  // behind the choice.
  EXPECT_EQ(theme::current(h_.h.context()), theme::Theme::Sepia);
  e.finish_session_writes();
  ASSERT_EQ(profiles.saved.size(), before + 1);
  EXPECT_EQ(profiles.saved.back().session.theme, theme::Theme::Sepia);

  // Choosing the theme already in use must not start another write.
  click("Sepia");
  e.finish_session_writes();
  EXPECT_EQ(profiles.saved.size(), before + 1) << "the selected theme again saves nothing";

  key(Key::Escape);
  EXPECT_FALSE(e.general_settings_open);
  EXPECT_EQ(e.session.theme, theme::Theme::Sepia);
}

TEST_F(Dialogs, SignOutOnlyAsksAndDoneCloses) {
  VaroviApp& e = make(chart_of(2));
  e.general_settings_open = true;
  h_.settle();
  click("Cerrar sesi\u00f3n");
  // The button only raises a request for its owner to act on; the dialog stays open until Done.
  EXPECT_TRUE(e.sign_out_requested);
  EXPECT_TRUE(e.general_settings_open);
  click("Done");
  EXPECT_FALSE(e.general_settings_open);
}

// --- The sound and profile hosts ------------------------------------------------------------

TEST_F(Dialogs, TheSoundDialogGetsTheMeasureRangeOnly) {
  VaroviApp& e = make(chart_of(5));
  e.player.popover_open = true;
  // Bars 1 to 3 counted from 0, shown to the user as measures 2 to 4.
  e.selection = at(3, 0, 1);
  h_.settle();
  EXPECT_TRUE(shown("Compases 2 \u2013 4"));
  e.selection = at(3, 0);
  h_.settle();
  // The whole list is searched by the label's beginning, so a range with other numbers would be
  // caught too.
  for (const ui::AccessNode& n : h_.h.context().accessibility()) {
    EXPECT_FALSE(n.label.starts_with("Compases")) << "a single chord is no range";
  }
}

TEST_F(Dialogs, ThePlayersMessageOpensTheSoundDialogAndClosingDropsIt) {
  VaroviApp& e = make(chart_of(2));
  // Only the error is set; the editor has to open the dialog by itself to show it.
  e.player.error = "The audio device was lost.";
  h_.settle();
  EXPECT_TRUE(shown("Sonido y teclado MIDI"));
  EXPECT_TRUE(e.player.popover_open);
  key(Key::Escape);
  EXPECT_FALSE(e.player.popover_open);
  // The error must go together with the dialog, since a message left behind would open it again.
  EXPECT_FALSE(e.player.error);

  e.account_profile_open = true;
  h_.settle();
  EXPECT_TRUE(shown("Perfil"));
  // The profile dialog follows the shared rule that a click outside closes it.
  h_.h.click({4, 4});
  h_.settle();
  EXPECT_FALSE(e.account_profile_open);
}

}  // namespace
}  // namespace app_test
