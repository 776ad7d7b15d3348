// The host of the signature popover on the editor's frame: the signatures in
// force it hands the body, the drafts it seeds, and when it closes.
#include "app/signature_host.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "score_fixture.h"

namespace app_test {
namespace {

using Kind = score_view::ScorePopover::Kind;
using notation::TimeSignature;

// 12 bars of 4/4 with a change to 3/4 at bar 5 (index 4).
model::Chart three_four_from_bar_five(std::string meter = "4/4") {
  model::Chart c = chart_of(12);
  c.notation.visible = true;
  c.meter = std::move(meter);
  // EXPECT_ rather than ASSERT_, because a fatal assertion returns void and this helper has a
  // chart to return. The change at index 4 is made whatever `meter` is, so "custom" affects just
  // the bars before it.
  EXPECT_TRUE(c.set_meter_at(4, 3, 4));
  return c;
}

// `bar` counts from zero: in a chart of four bars, 3 is the last and 4 is refused. `fresh` marks
// the popover as just opened, which makes the host's next frame seed the drafts.
score_view::ScorePopover open_at(Kind kind, std::size_t bar, std::uint64_t staff = 0) {
  score_view::ScorePopover p;
  p.kind = kind;
  p.bar = bar;
  p.staff = staff;
  p.anchor = {200, 200};
  p.fresh = true;
  return p;
}

TEST(SignatureContext, TheTimeSignatureInForceAtTheMeasure) {
  const model::Chart c = three_four_from_bar_five();
  struct Case {
    std::size_t bar;
    std::optional<TimeSignature> want;
  };
  // Index 8 inherits the change made at index 4, index 4 is the change itself, and index 2 still
  // has the opening meter.
  for (const Case& k : {Case{8, TimeSignature{3, 4}}, Case{4, TimeSignature{3, 4}}, Case{2, TimeSignature{4, 4}}}) {
    const auto at = app::signature_context(c, open_at(Kind::TimeSignature, k.bar));
    ASSERT_TRUE(at);
    EXPECT_EQ(at->time, k.want) << "bar " << k.bar;
  }
  model::Chart custom = chart_of(4);
  custom.meter = "custom";
  // A custom meter still yields a context, but one without a time signature, so the popover can
  // open with nothing in force.
  EXPECT_EQ(app::signature_context(custom, open_at(Kind::TimeSignature, 2))->time, std::nullopt);
}

TEST(SignatureContext, TheStaffsOwnKeyWinsOverTheGlobalOneOfTheSameBar) {
  model::Chart c = chart_of(4);
  c.notation.staves.push_back({});
  auto& sig = c.bars[2].notation.signatures;
  sig.key = notation::KeySignature{-3};
  // The signatures sit on bar index 2 and are read from index 3, so both lookups below have to
  // carry a key forward: staff 1 finds its own 2, staff 0 falls back to the global -3. Index 1
  // lies before them and gives 0.
  sig.staffKeys[1] = notation::KeySignature{2};
  EXPECT_EQ(app::signature_context(c, open_at(Kind::KeySignature, 3, 1))->key, 2);
  EXPECT_EQ(app::signature_context(c, open_at(Kind::KeySignature, 3, 0))->key, -3);
  EXPECT_EQ(app::signature_context(c, open_at(Kind::KeySignature, 1, 1))->key, 0);
  // The time signature popover works on staff 0, whatever its staff field says.
  EXPECT_EQ(app::signature_context(c, open_at(Kind::TimeSignature, 3, 7))->staff, 0u);
  // Gone measures and staves.
  EXPECT_FALSE(app::signature_context(c, open_at(Kind::KeySignature, 4, 0)));
  // The chart has two staves here, so staff index 2 is the first one that does not exist.
  EXPECT_FALSE(app::signature_context(c, open_at(Kind::Clef, 1, 2)));
}

// A body that returns one key change when asked to, and records what it got.
struct BodyLog {
  int runs = 0;
  std::int8_t key = 0;
  std::optional<TimeSignature> time;
  bool choose = false;
};
// Kept outside the fixture because the body's parameters leave no room for a log. It outlives each
// test, hence the reset in SetUp.
BodyLog body_log;
void recording_body(ui::Context& ctx, score_view::ScorePopover&, std::size_t measure, const model::Chart&,
                    std::vector<app_score::SignatureEdit>& edits, std::int8_t key, std::optional<TimeSignature> time) {
  ++body_log.runs;
  body_log.key = key;
  body_log.time = time;
  // Gives the popup some content to take its size from, as no real controls are drawn.
  ImGui::Dummy(ImVec2(200, 120));
  (void)ctx;
  // The edit goes in on every run while `choose` is set; the host has to close the popover after
  // the first one.
  if (body_log.choose) edits.push_back(app_score::signature::SetKeyAt{measure, 2});
}

class SignatureHost : public ::testing::Test {
 protected:
  void SetUp() override { body_log = {}; }
  VaroviApp& make(model::Chart chart) {
    VaroviApp& e = h_.make(scored_session(std::move(chart)));
    h_.requests();
    return e;
  }
  // One frame of the host alone, as the editor's dialogs step runs it;
  // whether the popup is open after it.
  bool frame() {
    bool open = false;
    h_.h.frame([&](ui::Context&) {
      app::host_signature_popover(h_.editor(), h_.h.context(), recording_body);
      // The id is hashed from the name alone, without a window's id as seed, so it matches only a
      // popup opened under that same unseeded id. AnyPopupLevel finds it wherever it is in the
      // popup stack.
      const ImGuiID id = ImHashStr(app::kSignaturePopupId.data(), app::kSignaturePopupId.size());
      open = ImGui::IsPopupOpen(id, ImGuiPopupFlags_AnyPopupLevel);
    });
    return open;
  }
  Harness h_;
};

TEST_F(SignatureHost, OpeningSeedsTheDraftsFromTheTimeSignatureInForce) {
  struct Case {
    const char* meter;
    std::size_t bar;
    std::uint8_t num, den;
  };
  // With "custom" nothing is in force at index 2, and the drafts fall back to 4/4.
  for (const Case& c : {Case{"4/4", 8, 3, 4}, Case{"4/4", 2, 4, 4}, Case{"custom", 2, 4, 4}}) {
    SCOPED_TRACE(testing::Message() << c.meter << " bar " << c.bar);
    model::Chart chart = three_four_from_bar_five(c.meter);
    VaroviApp& e = make(std::move(chart));
    e.score_popover = open_at(Kind::TimeSignature, c.bar);
    // A leftover draft that matches none of the cases, so the checks below pass only if the first
    // frame overwrites it.
    e.score_popover.numerator = 9;
    frame();
    EXPECT_EQ(e.score_popover.numerator, c.num);
    EXPECT_EQ(e.score_popover.denominator, c.den);
    EXPECT_FALSE(e.score_popover.fresh);
    EXPECT_TRUE(e.score_popover.open());
    // The drafts stay the user's while it stays open.
    e.score_popover.numerator = 7;
    frame();
    EXPECT_EQ(e.score_popover.numerator, 7);
    // The count runs on from case to case within this test, so a lower bound is checked and not an
    // exact number.
    EXPECT_EQ(body_log.runs >= 2, true);
  }
}

TEST_F(SignatureHost, TheBodyGetsTheStaffsKey) {
  model::Chart c = chart_of(4);
  c.notation.visible = true;
  c.notation.staves.push_back({});
  c.bars[1].notation.signatures.key = notation::KeySignature{-1};
  c.bars[1].notation.signatures.staffKeys[1] = notation::KeySignature{3};
  VaroviApp& e = make(*model::Chart::normalize(std::move(c)));
  // Bar 2 has no signature of its own; the 3 comes from staff 1's key on bar 1 and beats the
  // global -1 there.
  e.score_popover = open_at(Kind::KeySignature, 2, 1);
  frame();
  EXPECT_EQ(body_log.key, 3);
}

TEST_F(SignatureHost, AnEditIsAppliedAndClosesThePopoverInItsFrame) {
  VaroviApp& e = make(three_four_from_bar_five());
  e.score_popover = open_at(Kind::KeySignature, 3);
  // This frame opens the popup with no edit, so the closing in the next one can be put down to the
  // edit.
  frame();
  body_log.choose = true;
  EXPECT_FALSE(frame());
  EXPECT_FALSE(e.score_popover.open());
  EXPECT_EQ(e.session.chart.bars[3].notation.signatures.key, notation::KeySignature{2});
  EXPECT_EQ(e.undo.size(), 1u);
}

TEST_F(SignatureHost, AnUndoThatTakesTheBarAwayClosesIt) {
  VaroviApp& e = make(chart_of(4));
  model::Chart longer = e.session.chart;
  // The fifth bar arrives through an edit, which gives the undo below something to take away from
  // under the popover at index 4.
  longer.bars.push_back(longer.bars.back());
  e.apply_edit(longer, {});
  e.score_popover = open_at(Kind::TimeSignature, 4);
  ASSERT_TRUE(frame());
  ASSERT_TRUE(e.score_popover.open());
  e.step_history(false);
  EXPECT_FALSE(frame());
  EXPECT_FALSE(e.score_popover.open());
}

TEST_F(SignatureHost, AClickAwayOrEscapeClosesIt) {
  for (const bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "Escape" : "click away");
    VaroviApp& e = make(chart_of(4));
    e.score_popover = open_at(Kind::Clef, 1);
    ASSERT_TRUE(frame());
    frame();
    ASSERT_TRUE(e.score_popover.open());
    if (escape) {
      h_.h.key(ui::Key::Escape, {});
    } else {
      h_.h.click({900, 600});
    }
    // Input may need more than one frame to reach the popup and for the host to notice that it
    // closed.
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_FALSE(e.score_popover.open());
    EXPECT_EQ(e.session.chart, chart_of(4));
  }
}

TEST_F(SignatureHost, InZenModeNothingShows) {
  VaroviApp& e = make(chart_of(4));
  e.session.zen = true;
  e.score_popover = open_at(Kind::Clef, 1);
  EXPECT_FALSE(frame());
  EXPECT_EQ(body_log.runs, 0);
}

TEST_F(SignatureHost, TheEditorsFrameHostsIt) {
  VaroviApp& e = make(chart_of(4));
  e.score_popover = open_at(Kind::TimeSignature, 9);  // past the last bar
  // Runs the whole editor frame, not the fixture's host-only one. The popover points past the four
  // bars, so its closing shows that the editor called the host.
  h_.frame();
  EXPECT_FALSE(e.score_popover.open());
}

}  // namespace
}  // namespace app_test
