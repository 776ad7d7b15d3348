// The transposition section: target keys, the interval, the copy in a new
// tab and the edit in place.
#include <gtest/gtest.h>

#include "music_tools/panel_frame.h"
#include "music_tools/transposition.h"
#include "panel_rig.h"
#include "score_view/key_names.h"
#include "ui/host.h"
#include "ui/response.h"

namespace music_tools_test {
namespace {

// Builds the text the panel shows for a transposition. `from` counts fifths, sharps positive and
// flats negative, so -2 is B♭; `interval` is in semitones.
std::string arrow(int from, int interval) {
  return std::string(score_view::key_short_name(from)) + " \u2192 " +
         std::string(score_view::key_short_name(music_tools::target_key(static_cast<std::int8_t>(from), interval)));
}

TEST(Transposition, TargetKeys) {
  struct Case {
    int from, interval;
    const char* shown;
  };
  // Spelling depends on where the key comes from: F up 1 and C up 6 reach the same pitch, yet are
  // expected as G♭ and F♯. Whole octaves, such as 12, -12 and 24, keep the key.
  const Case cases[] = {
      {0, 2, "C \u2192 D"},         {-2, 9, "B\u266d \u2192 G"},  {-1, 1, "F \u2192 G\u266d"},
      {1, 11, "G \u2192 F\u266f"},  {0, 12, "C \u2192 C"},        {0, -12, "C \u2192 C"},
      {-3, 24, "E\u266d \u2192 E\u266d"}, {0, -2, "C \u2192 B\u266d"}, {0, 6, "C \u2192 F\u266f"},
      {7, 1, "C\u266f \u2192 D"},   {-7, -1, "C\u266d \u2192 B\u266d"},
  };
  for (const Case& c : cases) EXPECT_EQ(arrow(c.from, c.interval), c.shown) << c.from << " + " << c.interval;
}

TEST(Transposition, TheDocumentsKeyIsTheFirstStaffsAtTheFirstBar) {
  model::Chart c = app_test::chart_of(2);
  // Each assignment below leaves the earlier ones in place, so the results 1, -2 and 3 show the
  // precedence: the chart's key yields to the first bar's, and that to the first staff's own.
  c.notation.key.fifths = 1;
  EXPECT_EQ(music_tools::document_key(c), 1);
  c.bars[0].notation.signatures.key = notation::KeySignature{-2};
  EXPECT_EQ(music_tools::document_key(c), -2);
  c.bars[0].notation.signatures.staffKeys[0] = notation::KeySignature{3};
  EXPECT_EQ(music_tools::document_key(c), 3);
}

// A chart in C, whose first chord becomes D when moved up two semitones. Dereferencing the result
// relies on normalize accepting the chart.
model::Chart blue_bossa() {
  model::Chart c = app_test::chart_of(2, "Blue bossa");
  return *model::Chart::normalize(std::move(c));
}

TEST(Transposition, AFreshPanelShowsTwoSemitonesUp) {
  PanelRig rig(app_test::scored_session(blue_bossa()));
  rig.draw();
  EXPECT_NE(rig.find("2 semitonos", ui::Role::TextField), nullptr);
  EXPECT_TRUE(rig.shows("C \u2192 D"));
  EXPECT_TRUE(rig.find(music_tools::kCopyLabel)->enabled);
  // The preset replaces the default interval of 2 with 9, and nine semitones above C is A.
  rig.click("Mi\u266d  +9");
  EXPECT_NE(rig.find("9 semitonos", ui::Role::TextField), nullptr);
  EXPECT_TRUE(rig.shows("C \u2192 A"));
}

TEST(Transposition, NoIntervalNoButtons) {
  PanelRig rig(app_test::scored_session(blue_bossa()));
  // The interval is kept through the context, so it has to be stored inside a frame. The callback
  // runs ahead of the panel, which therefore already sees 0 in the first frame.
  rig.draw_with([](ui::Context& ctx) { music_tools::store_interval(ctx, 0); });
  EXPECT_FALSE(rig.find(music_tools::kCopyLabel)->enabled);
  EXPECT_FALSE(rig.find(music_tools::kApplyLabel)->enabled);
  EXPECT_TRUE(rig.shows("C \u2192 C"));
}

TEST(Transposition, ACopyOpensInAnUnsavedTabAndLeavesTheDocument) {
  PanelRig rig(app_test::scored_session(blue_bossa()));
  VaroviApp& e = rig.editor();
  // A copy by value, so that it still holds the old chart when compared after the click.
  const model::Chart before = rig.chart();
  rig.click(music_tools::kCopyLabel);
  ASSERT_EQ(e.tabs.size(), 2u);
  EXPECT_EQ(e.current_tab, 1u);
  // From here rig.chart() reads the new tab, since the copy became the current one. Its title is
  // the old one plus the target key.
  EXPECT_EQ(rig.chart().title, "Blue bossa \u00b7 D");
  EXPECT_EQ(rig.chart().bars[0].varovi[0].root, "D");
  EXPECT_FALSE(e.session.active_file);
  // The original has moved into its tab entry, and its empty undo list shows that it was not
  // changed and then restored.
  EXPECT_EQ(e.tabs[0].chart, before) << "the document itself is not changed";
  EXPECT_TRUE(e.tabs[0].undo.empty());
}

TEST(Transposition, ApplyingIsOneUndoStep) {
  PanelRig rig(app_test::scored_session(blue_bossa()));
  VaroviApp& e = rig.editor();
  const model::Chart before = rig.chart();
  // Placed away from the start, so that a selection reset to the beginning would be noticed.
  e.selection = app_test::at(1, 0);
  rig.click(music_tools::kApplyLabel);
  EXPECT_EQ(rig.chart().bars[0].varovi[0].root, "D");
  EXPECT_EQ(rig.chart().title, "Blue bossa");
  EXPECT_EQ(e.undo.size(), 1u);
  EXPECT_EQ(e.selection, app_test::at(1, 0));
  EXPECT_EQ(e.tabs.size(), 1u);
  // Passing false steps back. One step has to bring back the whole chart, not just the chords.
  e.step_history(false);
  EXPECT_EQ(rig.chart(), before);
}

TEST(Transposition, RefusalsBecomeTheStatusMessage) {
  model::Chart c = app_test::scored_chart();
  // The pitch 120 is valid by itself, but an octave up gives 120 + 12 = 132, above the MIDI
  // maximum of 127.
  c.bars[0].notation.notes = {app_test::note_at(120, 0)};
  PanelRig rig(app_test::scored_session(*model::Chart::normalize(std::move(c))));
  VaroviApp& e = rig.editor();
  const model::Chart before = rig.chart();
  rig.draw_with([](ui::Context& ctx) { music_tools::store_interval(ctx, 12); });
  const ui::AccessNode* apply = rig.find(music_tools::kApplyLabel);
  ASSERT_NE(apply, nullptr);
  rig.h.h.click(apply->rect.center());
  rig.draw();
  EXPECT_EQ(e.status_message, "La transposici\u00f3n dejar\u00eda notas fuera del rango MIDI.");
  EXPECT_EQ(rig.chart(), before);

  // Cleared so that the same message can only come from the second button, not remain from the
  // first.
  e.status_message.reset();
  rig.click(music_tools::kCopyLabel);
  EXPECT_EQ(e.status_message, "La transposici\u00f3n dejar\u00eda notas fuera del rango MIDI.");
  EXPECT_EQ(e.tabs.size(), 1u);
}

TEST(Transposition, TheThirtyThirdTabIsRefused) {
  PanelRig rig(app_test::scored_session(blue_bossa()));
  VaroviApp& e = rig.editor();
  while (e.tabs.size() < 32) ASSERT_TRUE(e.open_in_new_tab(blue_bossa(), std::nullopt));
  // The copy would be the 33rd tab, so the limit's message appears and the count stays at 32.
  rig.click(music_tools::kCopyLabel);
  EXPECT_EQ(e.tabs.size(), 32u);
  EXPECT_EQ(e.status_message, "Close a tab before opening another (maximum 32).");
}

TEST(Transposition, ATitleAtItsLimitCannotTakeTheKey) {
  model::Chart c = blue_bossa();
  // Exactly at the limit, so the chart itself is accepted; adding " · D" would make 204
  // characters.
  c.title = std::string(200, 'x');
  PanelRig rig(app_test::scored_session(*model::Chart::normalize(std::move(c))));
  rig.click(music_tools::kCopyLabel);
  EXPECT_EQ(rig.editor().tabs.size(), 1u);
  EXPECT_EQ(rig.editor().status_message, "Title must be at most 200 characters.");
}

TEST(Transposition, EitherButtonClosesThePopup) {
  PanelRig rig(app_test::scored_session(blue_bossa()));
  const ui::WidgetId popup = 77;
  bool open = false;
  auto frames = [&] {
    // Draws the panel itself instead of calling rig.draw(), because the panel has to stand inside
    // the popup it is expected to close.
    rig.h.h.run_until_settled(ui_test::in_window([&](ui::Context& ctx) {
      // Updated in every frame, so after settling it tells whether the popup was still open in the
      // last one. end_popup belongs only to a begin_popup that returned true.
      open = ui::begin_popup(popup);
      if (open) {
        music_tools::ui(rig.editor(), ctx);
        ui::end_popup();
      }
    }));
  };
  // Opened in a single frame of its own; repeating this inside frames() would reopen the popup
  // after the button closed it.
  rig.h.h.frame(ui_test::in_window([&](ui::Context&) { ui::open_popup(popup); }));
  frames();
  ASSERT_TRUE(open);
  const ui::AccessNode* apply = rig.find(music_tools::kApplyLabel);
  ASSERT_NE(apply, nullptr);
  rig.h.h.click(apply->rect.center());
  frames();
  EXPECT_FALSE(open);
  EXPECT_EQ(rig.chart().bars[0].varovi[0].root, "D");
}

}  // namespace
}  // namespace music_tools_test
