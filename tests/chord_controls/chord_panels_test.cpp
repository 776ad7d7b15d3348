// The Tensions and Bass panels through the headless pass: checkbox states and
// their toggles, the fade that keeps a panel inert, the drum's rows, its clicks
// and its wheel.
#include "chord_controls/chord_panels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "../ui/host.h"
#include "ui/flow.h"
#include "ui/scroll.h"

namespace {

using chord_controls::ChordChange;
using chord_controls::ChordMenu;
namespace change = chord_controls::chord_change;

// The root and the length are fixed, so the cases differ only in quality and listed tensions. The
// tensions are assigned directly and may repeat what the quality already contains.
model::Chord chord_of(std::string quality, std::vector<std::string> tensions = {}) {
  model::Chord c = model::Chord::make("C", std::move(quality), 4);
  c.tensions = std::move(tensions);
  return c;
}

// A panel in a window with what it returned.
struct Panel {
  ui::Headless h;
  ChordMenu menu = ChordMenu::Tensions;
  model::Chord chord = chord_of("major");
  float opacity = 1;
  std::int32_t bass_cursor = 0;
  // Collected over all runs and never cleared, so a test counts the total and looks at the newest
  // entry. The fixture records a change but does not apply it to the chord: a test that needs the
  // new state assigns the chord and runs again.
  std::vector<ChordChange> changes;
  ui::Id id = ui::Id::key("chord_panel");

  // Runs once up front, so the widgets are already listed when a test looks one up or clicks it.
  Panel() { run(); }
  void run() {
    h.run_until_settled(ui_test::in_window([this](ui::Context& ctx) {
      ui::add_space(ctx, 20);
      if (auto c = chord_controls::faded_panel(ctx, opacity, true, menu, chord, bass_cursor, id)) changes.push_back(*c);
    }));
  }
  // Frames until the drum has turned to the cursor (0.15 s).
  void turn() {
    run();
    // The run before this lets the drum notice the new cursor and start turning, a whole second
    // then passes, far more than the turn takes, and the run after it lays out the rows at rest.
    h.advance(1);
    run();
  }
  // The widget with this label (the checkboxes and drum rows, not the
  // group titles, which are labels).
  std::optional<ui::AccessNode> node(std::string_view label) {
    for (const ui::AccessNode& n : h.context().accessibility()) {
      if (n.label == label && n.role != ui::Role::Label) return n;
    }
    return std::nullopt;
  }
  void click(std::string_view label) {
    const std::optional<ui::AccessNode> n = node(label);
    // A failed assertion leaves only this helper, not the calling test: a missing label is
    // reported, nothing is clicked, and the test goes on to its own checks.
    ASSERT_TRUE(n) << label;
    h.click(n->rect.center());
    // The click is only queued by the line before; this run delivers it to the panel and collects
    // the change.
    run();
  }
};

TEST(TensionsPanel, BuiltInTensionsShowCheckedAndTogglesReportTheNewState) {
  struct Case {
    std::string quality;
    std::vector<std::string> tensions;
    std::string tension;
    bool checked;
  };
  // A tension is checked when the quality contains it or the chord lists it. The last two rows
  // mark the border: the quality "7" does not check the tension "7", but listing "7" on a major
  // chord does.
  const Case cases[] = {
      {"6", {}, "6", true},  {"halfDim7", {}, "b5", true}, {"sus4", {}, "sus4", true},
      {"major", {"9"}, "9", true}, {"major", {"9"}, "b9", false}, {"7sus4", {}, "sus4", true},
      {"minor6", {}, "6", true}, {"7", {}, "7", false}, {"major", {"7"}, "7", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chord_controls::tension_checked(chord_of(c.quality, c.tensions), c.tension), c.checked)
        << c.quality << " " << c.tension;
  }

  Panel p;
  p.chord = chord_of("6");
  p.run();
  EXPECT_TRUE(std::ranges::any_of(p.h.context().accessibility(),
                                  [](const ui::AccessNode& n) { return n.label == "Tensions"; }));
  ASSERT_TRUE(p.node("6"));
  EXPECT_EQ(p.node("6")->selected, true);
  p.click("6");
  ASSERT_EQ(p.changes.size(), 1u);
  // The box was checked, so the click reports false, the state after the click.
  EXPECT_EQ(p.changes[0], (ChordChange{change::Tension{"6", false}}));

  p.chord = chord_of("halfDim7");
  p.run();
  EXPECT_EQ(p.node("\u266d5")->selected, true) << "shown with the flat sign";
  // Widgets are found by their displayed sign, while the reported change carries the plain
  // spelling "#11". The escape takes exactly four hex digits, so the 11 after it is ordinary text.
  p.click("\u266f11");
  ASSERT_EQ(p.changes.size(), 2u);
  EXPECT_EQ(p.changes[1], (ChordChange{change::Tension{"#11", true}}));
}

TEST(TensionsPanel, ColumnsAreCentredStacksCentredOnTheRow) {
  Panel p;
  p.run();
  const auto title = [&](std::string_view text) {
    for (const ui::AccessNode& n : p.h.context().accessibility()) {
      // The title "6" and its checkbox share their text, so the role tells them apart; this is the
      // reverse of the filter in node().
      if (n.label == text && n.role == ui::Role::Label) return n.rect;
    }
    ADD_FAILURE() << text;
    return ui::Rect{};
  };
  // The title "6" over its one checkbox, and that column on the middle of
  // the three-box column "9".
  EXPECT_NEAR(title("6").center().x, p.node("6")->rect.center().x, 0.5);
  const float six = (title("6").min.y + p.node("6")->rect.max.y) / 2;
  // The sharp nine is the lowest box of its column, so the top of the title and the bottom of this
  // box span the whole stack, and half their sum is its middle.
  const float nine = (title("9").min.y + p.node("\u266f9")->rect.max.y) / 2;
  EXPECT_NEAR(six, nine, 0.5);
  // With both stacks centred on one line, the taller one has to start higher.
  EXPECT_LT(title("9").min.y, title("6").min.y);
  // The altered row below the separator, under every column.
  EXPECT_GT(p.node("\u266d5")->rect.min.y, p.node("\u266f9")->rect.max.y);
}

TEST(TensionsPanel, InertWhileFadingIn) {
  Panel p;
  // 0.9 and 0.95 lie on either side of the point where the panel starts to respond. The box is
  // still listed while inert, so the click really lands on it and the empty list is due to the
  // opacity.
  p.opacity = 0.9f;
  p.run();
  p.click("9");
  EXPECT_TRUE(p.changes.empty());
  EXPECT_EQ(p.node("9")->enabled, false);
  p.opacity = 0.95f;
  p.run();
  p.click("9");
  EXPECT_EQ(p.changes.size(), 1u);
}

TEST(BassDrum, RowsAndTexts) {
  const ui::Rect drum{{0, 0}, {112, 150}};
  const ui::Color32 ink = ui::Color32::rgb(200, 200, 200);
  struct Row {
    std::int64_t position;
    std::string text;
    float centre, half, size;
  };
  const auto expect_rows = [&](float t, const std::vector<Row>& want) {
    const std::vector<chord_controls::DrumRow> rows = chord_controls::drum_rows(drum, t, ink);
    ASSERT_EQ(rows.size(), want.size()) << t;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      SCOPED_TRACE(want[i].text);
      EXPECT_EQ(rows[i].position, want[i].position);
      EXPECT_EQ(rows[i].text, want[i].text);
      EXPECT_NEAR(rows[i].rect.center().y, want[i].centre, 0.01);
      EXPECT_NEAR(rows[i].rect.height(), 2 * want[i].half, 0.01);
      EXPECT_NEAR(rows[i].font_size, want[i].size, 0.01);
      EXPECT_EQ(rows[i].rect.min.x, 0);
      EXPECT_EQ(rows[i].rect.max.x, 112);
    }
  };
  // Expected row at distance d from the centre, 75 being half the drum's height. One row down, d =
  // 1, the centre is 75 + 28.15 = 103.15, the half height 13.24 and the font size 20.44; at d = 0
  // they are 75, 14.5 and 22. The floor at 0 would matter only beyond a distance of pi, which
  // these cases don't reach.
  const auto row = [](std::int64_t n, std::string text, float d) {
    const float k = std::max(std::cos(d / 2), 0.0f);
    return Row{n, std::move(text), 75 + 29 * std::sin(0.42f * d) / 0.42f, 14.5f * std::cos(0.42f * d),
               22 * (0.42f + 0.58f * k)};
  };
  expect_rows(0, {row(-2, "/B", -2), row(-1, "/C\u266d", -1), row(0, "No bass", 0), row(1, "/C", 1),
                  row(2, "/B\u266f", 2)});
  // Half way, a row further on each side; 2.6 away is still shown.
  expect_rows(0.5f, {row(-2, "/B", -2.5f), row(-1, "/C\u266d", -1.5f), row(0, "No bass", -0.5f),
                     row(1, "/C", 0.5f), row(2, "/B\u266f", 1.5f), row(3, "/C\u266f", 2.5f)});
  // The texts repeat every 22 positions: 22 reads like 0 and 23 like 1, while the positions
  // themselves keep counting up.
  expect_rows(21.5f, {row(19, "/B\u266d", -2.5f), row(20, "/B", -1.5f), row(21, "/C\u266d", -0.5f),
                      row(22, "No bass", 0.5f), row(23, "/C", 1.5f), row(24, "/B\u266f", 2.5f)});

  // The text fades with the distance: full at the centre.
  const auto rows = chord_controls::drum_rows(drum, 0, ink);
  EXPECT_EQ(rows[2].color, ink);
  // Row 2 is the centre here, so rows 0 and 1 are two and one away from it.
  EXPECT_LT(rows[0].color.a, rows[1].color.a);
  EXPECT_EQ(chord_controls::drum_row_text(-1), "/C\u266d") << "negative positions are valid";
}

TEST(BassDrum, ScrollSteps) {
  using chord_controls::DrumScroll;
  // Arguments are the points left over and the new scroll, which is subtracted; the result is
  // whole steps of 29 points and the new remainder, cut towards zero. From 5 a scroll of 100 gives
  // -95, which is -3 steps (-87) with -8 left.
  EXPECT_EQ(chord_controls::drum_scroll(0, 10), (DrumScroll{0, -10}));
  EXPECT_EQ(chord_controls::drum_scroll(-20, 10), (DrumScroll{-1, -1}));
  EXPECT_EQ(chord_controls::drum_scroll(0, -58), (DrumScroll{2, 0}));
  EXPECT_EQ(chord_controls::drum_scroll(28, -1), (DrumScroll{1, 0}));
  EXPECT_EQ(chord_controls::drum_scroll(5, 100), (DrumScroll{-3, -8}));
}

TEST(BassDrum, AClickTwoRowsDownStepsByTwo) {
  Panel p;
  p.menu = ChordMenu::Bass;
  p.run();
  p.click("/B\u266f");
  EXPECT_EQ(p.bass_cursor, 2);
  // Two rows are crossed but one change is reported, for the row that was clicked.
  ASSERT_EQ(p.changes.size(), 1u);
  EXPECT_EQ(p.changes[0], (ChordChange{change::Bass{"B#"}}));

  // From "Cb" one row on: position 22, the empty bass.
  p.bass_cursor = 21;
  // Without this the click would look up "No bass" among the rows of the previous run, laid out
  // before the cursor moved to 21.
  p.turn();
  p.click("No bass");
  // The cursor goes on to 22 and is not folded back to 0, so the drum turns one row forward
  // instead of 22 back.
  EXPECT_EQ(p.bass_cursor, 22);
  EXPECT_EQ(p.changes.back(), (ChordChange{change::Bass{""}}));
  p.turn();
  EXPECT_EQ(p.node("No bass")->selected, true);
}

TEST(BassDrum, ScrollsTenPointsThreeTimesForOneStepBackAndTheAreaStaysPut) {
  ui::Headless h;
  std::int32_t cursor = 0;
  std::vector<ChordChange> changes;
  // Starts at a value the test never expects, so a run that failed to set it can't pass for an
  // unscrolled area.
  float offset = -1;
  const ui::Id id = ui::Id::key("drum");
  const auto run = [&] {
    h.run_until_settled(ui_test::in_window([&](ui::Context& ctx) {
      offset = ui::scroll_area(ctx, "around", {.height = 300}, [&] {
                 ui::add_space(ctx, 40);
                 if (auto c = chord_controls::bass_drum(ctx, cursor, id)) changes.push_back(*c);
                 // Makes the content taller than the 300-point area. Otherwise the area could not
                 // scroll at all, and an offset of 0 would prove nothing.
                 ui::add_space(ctx, 1000);
               }).offset;
    }));
  };
  run();
  // The middle of the drum, which is 112 by 150 and sits below 40 points of space.
  h.move_to({56, 40 + 75});
  run();
  for (int i = 0; i < 3; ++i) {
    // Wheel events count in lines, so 10 points are converted. Three of them add up to -30: one
    // step of -29, with the -1 left over that is checked below.
    h.push(ui::Event::wheel({0, 10 / ui::kPointsPerWheelLine}));
    run();
    EXPECT_EQ(offset, 0) << "the area around does not scroll";
  }
  EXPECT_EQ(cursor, -1);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0], (ChordChange{change::Bass{"Cb"}}));
  EXPECT_NEAR(chord_controls::drum_remainder(h.context(), id), -1, 1e-3);

  // Off the drum the wheel scrolls the area.
  h.move_to({56, 250});
  run();
  h.push(ui::Event::wheel({0, -1}));
  run();
  EXPECT_GT(offset, 0);
  EXPECT_EQ(cursor, -1);
}

}  // namespace
