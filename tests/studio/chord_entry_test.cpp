// The typed chord entry: the word being typed and its suggestions, the
// preview, writing the bars, and the strip driven through its widgets.
#include "studio/chord_entry_panel.h"

#include <gtest/gtest.h>

#include "../app/editor_harness.h"
#include "../ui/host.h"

namespace app_test {
namespace {

using Strings = std::vector<std::string>;

// A word is left out of its own suggestions: "Dm" offers "Dm7", "Dmaj7" and "Dm7b5", whose
// suffixes begin with "m", but not "Dm" again. "Cmaj7" has nothing longer to offer, and "dm" and
// "H" do not start with a valid root, so they give an empty list. The order of the list is checked
// too.
TEST(ChordSuggestions, TheRootAndASuffixThatContinueTheWord) {
  struct Case {
    std::string_view word;
    Strings want;
  };
  const Case cases[] = {
      {"Dm", {"Dm7", "Dmaj7", "Dm7b5"}},
      {"D", {"Dm7", "D7", "Dmaj7", "Dm"}},
      {"Bb", {"Bbm7", "Bb7", "Bbmaj7", "Bbm"}},
      {"F#7", {"F#7(b9)"}},
      {"Cmaj7", {}},
      {"dm", {}},
      {"", {}},
      {"H", {}},
  };
  // The streamed word tells which row failed, and EXPECT lets the later rows run after a mismatch.
  for (const Case& c : cases) EXPECT_EQ(studio::chord_suggestions_for(c.word), c.want) << c.word;
}

TEST(ChordSuggestions, TheWordIsWhatFollowsTheLastSpaceOrBar) {
  EXPECT_EQ(studio::typed_word("G7 | Dm").word, "Dm");
  // The start is an offset into the whole text: in "G7 | Dm" the D has index 5, after "G7", a
  // space, the bar and another space.
  EXPECT_EQ(studio::typed_word("G7 | Dm").start, 5u);
  EXPECT_EQ(studio::typed_word("G7|Am").start, 3u);
  EXPECT_EQ(studio::typed_word("G7 ").word, "");
  EXPECT_EQ(studio::typed_word("Cmaj7").start, 0u);
}

TEST(ChordPreview, LabelsJoinedBySpacesAndBarsByTheSeparator) {
  const auto bars = model::Chart::parse_text("Dm7 G7 | Cmaj7", 4.0);
  ASSERT_TRUE(bars);
  const auto& b = *bars;
  // The expected text is built from label(), so this checks the order and the separators, not how
  // a chord is spelled.
  EXPECT_EQ(studio::preview_text(b), b[0].varovi[0].label() + " " + b[0].varovi[1].label() + "   |   " +
                                         b[1].varovi[0].label());
  // At most eight bars.
  const auto ten = model::Chart::parse_text("C | D | E | F | G | A | B | C | D | E", 4.0);
  ASSERT_TRUE(ten);
  EXPECT_EQ(studio::preview_text(*ten), "C   |   D   |   E   |   F   |   G   |   A   |   B   |   C");
}

// Tests set the app's state directly, call draw() to let the panel react, then look for widgets by
// their accessibility label.
class ChordEntry : public ::testing::Test {
 protected:
  VaroviApp& make(model::Chart chart) {
    Session s;
    s.chart = std::move(chart);
    VaroviApp& e = h_.make(std::move(s));
    e.text_entry_open = true;
    return e;
  }
  void draw() {
    // The flag is read again on each frame, so the panel stops being drawn as soon as an action
    // closes the entry.
    h_.h.run_until_settled(ui_test::in_window([&](ui::Context& ctx) {
      if (h_.editor().text_entry_open) studio::chord_entry_panel(h_.editor(), ctx);
    }));
  }
  const ui::AccessNode* node(std::string_view label) {
    for (const ui::AccessNode& n : h_.h.context().accessibility()) {
      if (n.label == label) return &n;
    }
    return nullptr;
  }
  void click(std::string_view label) {
    const ui::AccessNode* n = node(label);
    // A failed ASSERT leaves only this helper; the test that called it carries on.
    ASSERT_TRUE(n) << "nothing labelled " << label;
    h_.h.click(n->rect.center());
    draw();
  }
  // Types into the field after clicking it, then presses Enter.
  void type_and_enter(std::string_view text) {
    // The draws between the steps let the panel take the focus, then the text, before Enter
    // arrives. With an empty text this only focuses the field and presses Enter.
    const auto nodes = h_.h.context().accessibility();
    const auto field = std::ranges::find(nodes, ui::Role::TextField, &ui::AccessNode::role);
    ASSERT_NE(field, nodes.end());
    h_.h.click(field->rect.center());
    draw();
    h_.h.type(text);
    draw();
    h_.h.key(ui::Key::Enter, {});
    draw();
  }
  // This refers to the live chart, so a test that compares before and after must take a copy
  // first.
  const model::Chart& chart() { return h_.editor().session.chart; }

  Harness h_;
};

TEST_F(ChordEntry, ASuggestionReplacesTheWordAndKeepsTyping) {
  VaroviApp& e = make(chart_of(2));
  e.chord_entry = "G7 | Dm";
  draw();
  ASSERT_TRUE(node("Dm7"));
  EXPECT_TRUE(node("Dmaj7"));
  click("Dm7");
  // Only the word from index 5 on is replaced; "G7 | " stays. The added space ends the word, so
  // the next chord can be typed at once.
  EXPECT_EQ(e.chord_entry, "G7 | Dm7 ");
  // The field asked for the focus and has it now.
  EXPECT_TRUE(h_.h.context().text_field_focused());
  // A lower-case word has no suggestion row.
  e.chord_entry = "G7 | dm";
  draw();
  EXPECT_FALSE(node("dm7"));
  EXPECT_FALSE(node("Dm7"));
}

TEST_F(ChordEntry, TheHintThePreviewAndTheParsersMessage) {
  VaroviApp& e = make(chart_of(2));
  draw();
  EXPECT_TRUE(node(studio::kEmptyHint));
  e.chord_entry = "Dm7 G7 | Cmaj7";
  draw();
  EXPECT_TRUE(node(studio::preview_text(*model::Chart::parse_text(e.chord_entry, 4.0))));

  e.chord_entry = "Dm7 Q9";
  draw();
  const auto failure = model::Chart::parse_text(e.chord_entry, 4.0);
  ASSERT_FALSE(failure);
  EXPECT_TRUE(node(failure.error()));
  // Enter and "Aplicar" change nothing then.
  const model::Chart before = chart();
  // Nothing is typed, so Enter meets the same text that failed to parse.
  type_and_enter("");
  click("Aplicar");
  EXPECT_EQ(chart(), before);
  EXPECT_TRUE(e.text_entry_open);
  EXPECT_EQ(e.chord_entry, "Dm7 Q9");
}

TEST_F(ChordEntry, BarsAreWrittenFromTheCursorAndAppendedPastTheEnd) {
  model::Chart c = chart_of(4);
  c.bars[2].section = "B";
  c.bars[3].barline = model::Barline::Double;
  VaroviApp& e = make(*model::Chart::normalize(std::move(c)));
  // Three bars written from index 2 fill indices 2, 3 and 4, so the chart of four grows to five.
  e.selection = at(2, 0);
  e.chord_entry = "Am7 | D7 | Gmaj7 ||";
  draw();
  click("Aplicar");
  ASSERT_EQ(chart().bars.size(), 5u);
  EXPECT_EQ(chart().bars[0].varovi[0].root, "C");
  EXPECT_EQ(chart().bars[2].varovi[0].root, "A");
  EXPECT_EQ(chart().bars[2].section, "B");                        // kept
  EXPECT_EQ(chart().bars[3].barline, model::Barline::Double);     // a single one never downgrades
  EXPECT_EQ(chart().bars[4].barline, model::Barline::Double);     // "||" written
  EXPECT_EQ(chart().bars[4].varovi[0].root, "G");
  EXPECT_EQ(e.selection, at(4, 0));
  EXPECT_EQ(e.chord_entry, "");
  EXPECT_FALSE(e.text_entry_open);
  // Overwriting two bars and appending one is a single undo step.
  EXPECT_EQ(e.undo.size(), 1u);
}

TEST_F(ChordEntry, WithoutASelectionEnterWritesFromTheFirstBar) {
  VaroviApp& e = make(chart_of(3));
  draw();
  type_and_enter("F | Bb");
  EXPECT_EQ(chart().bars[0].varovi[0].root, "F");
  // "Bb" is stored as root "B" with a separate accidental.
  EXPECT_EQ(chart().bars[1].varovi[0].root, "B");
  EXPECT_EQ(chart().bars[1].varovi[0].accidental, "b");
  EXPECT_EQ(chart().bars[2].varovi[0].root, "E");
  EXPECT_EQ(e.selection, at(1, 0));
  EXPECT_FALSE(e.text_entry_open);
}

TEST_F(ChordEntry, CloseKeepsTheTextForNextTime) {
  VaroviApp& e = make(chart_of(2));
  e.chord_entry = "Dm7 G7";
  draw();
  click("\u00d7");
  EXPECT_FALSE(e.text_entry_open);
  EXPECT_EQ(e.chord_entry, "Dm7 G7");
  EXPECT_EQ(chart(), chart_of(2));
}

TEST_F(ChordEntry, AChartThatCannotHoldTheBarsKeepsTheEntryOpen) {
  // 511 bars and three more from the last: beyond the 512 a chart holds.
  VaroviApp& e = make(chart_of(model::kMaxBars - 1));
  // Index 510 is the last bar, so three bars would need indices 510 to 512, a chart of 513.
  e.selection = at(model::kMaxBars - 2, 0);
  e.chord_entry = "C | D | E";
  draw();
  const model::Chart before = chart();
  click("Aplicar");
  // The bar that would still fit is not written either.
  EXPECT_EQ(chart(), before);
  ASSERT_TRUE(e.status_message);
  EXPECT_FALSE(e.status_message->empty());
  EXPECT_TRUE(e.text_entry_open);
  EXPECT_EQ(e.chord_entry, "C | D | E");
}

TEST_F(ChordEntry, ARefusedEditStillClearsAndCloses) {
  VaroviApp& e = make(chart_of(2));
  e.session.zen = true;
  e.chord_entry = "Am";
  draw();
  click("Aplicar");
  // In zen mode the chart stays as it was, yet the text is dropped, unlike the case above where
  // too many bars keep it.
  EXPECT_EQ(chart(), chart_of(2));
  EXPECT_FALSE(e.text_entry_open);
  EXPECT_EQ(e.chord_entry, "");
}

}  // namespace
}  // namespace app_test
