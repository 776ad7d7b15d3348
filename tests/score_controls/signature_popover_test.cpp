// The signature popover's body in a popup run as the editor's frame runs it:
// seeding the drafts, the selected choices, the edits returned, the removal
// row, and closing.
#include "score_controls/signature_popover.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <gtest/gtest.h>

#include "rig.h"
#include "ui/widgets.h"

namespace {

using score_controls_test::node;
using Kind = score_view::ScorePopover::Kind;
namespace sig = app_score::signature;

// Only the meter's text is set here; beatsPerBar stays as the default chart has it, so a test that
// depends on the bar length sets that too. The default chart's own bars are dropped so that the
// count is exact.
model::Chart chart_of(std::size_t bars, std::string meter = "4/4") {
  model::Chart c = model::Chart::make_default();
  c.bars.clear();
  c.meter = std::move(meter);
  for (std::size_t b = 0; b < bars; ++b) {
    model::Bar bar;
    bar.varovi.push_back(model::Chord::make("C", "major", 4.0));
    c.bars.push_back(std::move(bar));
  }
  c.notation.visible = true;
  return c;
}

// The popover over frames: the editor's steps around the body, with the
// edits of each frame kept.
struct Popover {
  ui::Headless h;
  model::Chart chart;
  score_view::ScorePopover popover;
  // Collects across all frames and is not cleared on reopening. A size of 1 after a click
  // therefore shows that the click returned one edit, not one for each frame run until the pass
  // settled.
  std::vector<app_score::SignatureEdit> edits;
  bool shown_last = false;

  explicit Popover(model::Chart c) : chart(std::move(c)) {}

  // Setting fresh leaves the seeding and the opening of the popup to the next pass through host.
  // Frames run before this returns, so a test can look at the drafts and the widgets at once.
  void open(Kind kind, std::size_t bar, std::uint64_t staff = 0) {
    popover.kind = kind;
    popover.bar = bar;
    popover.staff = staff;
    popover.anchor = {300, 100};
    popover.fresh = true;
    shown_last = false;
    frames();
  }
  void frames() { h.run_until_settled(ui_test::in_window([this](ui::Context& ctx) { host(ctx); })); }
  void click(std::string_view label) {
    const std::optional<ui::AccessNode> n = node(h, label);
    ASSERT_TRUE(n) << label;
    h.click(n->rect.center());
    frames();
  }

  // One frame of the popover: check that its target still exists, read the key and meter in force,
  // seed and open on the first pass, draw the body, then close if ImGui or an edit asks for it.
  // Edits are only collected; the chart stays as it is.
  void host(ui::Context& ctx) {
    const ImGuiID id = ImHashStr("score_signature_popup");
    if (!popover.open()) return;
    // A time signature applies to the whole measure, so a staff number left in the popover plays
    // no part in the range check below.
    const std::uint64_t staff = popover.kind == Kind::TimeSignature ? 0 : popover.staff;
    // Checked on each frame and before the lookups by index, because the chart can shrink while
    // the popover is open. With bar 3 open and one of four bars removed, 3 >= 3 closes it without
    // an edit.
    if (popover.bar >= chart.bars.size() || staff >= chart.notation.staves.size()) {
      popover.close();
      return;
    }
    const std::int8_t key = chart.key_at(popover.bar, staff);
    const std::optional<notation::TimeSignature> time = chart.time_signature_at(popover.bar);
    // Runs once for each opening. Seeding on later frames would overwrite the drafts while the
    // user changes them, and without OpenPopupEx the BeginPopupEx below would return false and the
    // popover would close at once.
    if (popover.fresh) {
      popover.numerator = time ? time->numerator : 4;
      popover.denominator = time ? time->denominator : 4;
      popover.fresh = false;
      ImGui::OpenPopupEx(id);
    }
    // ImGui applies these to the next window begun, so they have to come before BeginPopupEx.
    // Equal minimum and maximum widths fix the width at 230, while the height follows the
    // contents.
    ImGui::SetNextWindowPos({popover.anchor.x, popover.anchor.y});
    ImGui::SetNextWindowSizeConstraints({230, 0}, {230, FLT_MAX});
    // Kept apart from the edits member so that the closing test below sees this frame alone.
    // Testing the collected list would close a reopened popover as soon as an earlier edit was in
    // it.
    std::vector<app_score::SignatureEdit> frame_edits;
    const bool shown = ImGui::BeginPopupEx(id, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar);
    // EndPopup may be called only when BeginPopupEx returned true.
    if (shown) {
      score_controls::signature_popover(ctx, popover, popover.bar, chart, frame_edits, key, time);
      ImGui::EndPopup();
    }
    // The popup is not shown once ImGui has closed it, as after a click outside; a returned edit
    // closes it too. Changing a draft returns no edit, so the popover stays open for it.
    if (!shown || !frame_edits.empty()) popover.close();
    edits.insert(edits.end(), frame_edits.begin(), frame_edits.end());
  }
};

// Bars 0 to 2 are in 3/4 and 6/8 holds from bar 3 on. The beats are set by hand to match the
// meter's text.
model::Chart three_four_with_six_eight_at_3() {
  model::Chart c = chart_of(8, "3/4");
  c.beatsPerBar = 3;
  c.bars[3].notation.signatures.meter = notation::TimeSignature{6, 8};
  return c;
}

// Bar 5 stores no change itself, so it shows the 6/8 that began at bar 3. The label counts
// measures from one, so index 5 reads as measure 6.
TEST(SignaturePopover, TimeSignatureInForceSelectsItsPresetAndSeedsTheDrafts) {
  Popover p(three_four_with_six_eight_at_3());
  p.open(Kind::TimeSignature, 5);
  ASSERT_TRUE(p.popover.open());
  EXPECT_EQ(p.popover.numerator, 6);
  EXPECT_EQ(p.popover.denominator, 8);
  EXPECT_TRUE(node(p.h, "From measure 6 until the next change"));
  EXPECT_EQ(node(p.h, "6/8", ui::Role::Button)->selected.value_or(false), true);
  EXPECT_EQ(node(p.h, "3/4", ui::Role::Button)->selected.value_or(false), false);
  // The drafts' field shows the numerator, the list the denominator.
  EXPECT_TRUE(node(p.h, "6", ui::Role::TextField));
  EXPECT_TRUE(node(p.h, "8", ui::Role::Menu));
  EXPECT_TRUE(p.edits.empty());
}

// A custom meter yields no time signature and the drafts fall back to 4/4. The 4/4 preset must
// still be unselected, because selection follows the chart's meter and not the drafts.
TEST(SignaturePopover, CustomMeterSelectsNoPresetAndDraftsFourFour) {
  model::Chart c = chart_of(4, "custom");
  Popover p(std::move(c));
  p.open(Kind::TimeSignature, 2);
  EXPECT_EQ(p.popover.numerator, 4);
  EXPECT_EQ(p.popover.denominator, 4);
  for (const char* preset : {"2/4", "3/4", "4/4", "5/4", "6/4", "3/8", "6/8", "7/8", "9/8", "12/8"}) {
    const auto n = node(p.h, preset, ui::Role::Button);
    ASSERT_TRUE(n) << preset;
    EXPECT_EQ(n->selected.value_or(false), false) << preset;
  }
}

TEST(SignaturePopover, PresetOnMeasureZeroChangesTheChartMeterAndCloses) {
  Popover p(chart_of(4));
  p.open(Kind::TimeSignature, 0);
  p.click("3/8");
  ASSERT_EQ(p.edits.size(), 1u);
  const auto* set = std::get_if<sig::SetMeterAt>(&p.edits[0]);
  ASSERT_TRUE(set);
  EXPECT_EQ(set->bar, 0u);
  EXPECT_EQ(set->num, 3);
  EXPECT_EQ(set->den, 8);
  EXPECT_FALSE(p.popover.open());
  // The harness does not apply edits, so the test does it with the returned values. Three eighths
  // last 3 * 4 / 8 = 1.5 quarter beats.
  ASSERT_TRUE(p.chart.set_meter_at(set->bar, set->num, set->den));
  EXPECT_EQ(p.chart.meter, "3/8");
  EXPECT_DOUBLE_EQ(p.chart.beatsPerBar, 1.5);
}

TEST(SignaturePopover, DraftsChangeAloneAndApplyReturnsThem) {
  Popover p(chart_of(4));
  p.open(Kind::TimeSignature, 2);
  // Dragging the numerator to the right raises it; nothing is returned.
  const ui::Rect field = node(p.h, "4", ui::Role::TextField)->rect;
  // Frames run between press, move and release so that the field sees a drag over time. The 31
  // points to the right take the draft from 4 to 7.
  p.h.press(field.center());
  p.frames();
  p.h.move_to(field.center() + ui::Vec2{31, 0});
  p.frames();
  p.h.release(field.center() + ui::Vec2{31, 0});
  p.frames();
  EXPECT_EQ(p.popover.numerator, 7);
  // The numerator now reads 7, so the label "4" is left to the denominator's list. Before the drag
  // both showed 4 and the lookup by label would have been ambiguous.
  p.click("4");  // the denominator's list
  p.click("16");
  EXPECT_EQ(p.popover.denominator, 16);
  EXPECT_TRUE(node(p.h, "16", ui::Role::Menu));  // the list closed, its face shows the draft
  EXPECT_FALSE(node(p.h, "32"));
  EXPECT_TRUE(p.popover.open());
  EXPECT_TRUE(p.edits.empty());
  p.click("Apply");
  ASSERT_EQ(p.edits.size(), 1u);
  EXPECT_EQ(std::get<sig::SetMeterAt>(p.edits[0]).bar, 2u);
  EXPECT_EQ(std::get<sig::SetMeterAt>(p.edits[0]).num, 7);
  EXPECT_EQ(std::get<sig::SetMeterAt>(p.edits[0]).den, 16);
  EXPECT_FALSE(p.popover.open());
}

TEST(SignaturePopover, RemovalRowOnlyWhereTheMeasureStoresAChangeOfItsKind) {
  model::Chart c = chart_of(6);
  c.notation.staves.push_back(notation::Staff{notation::Clef::Bass});
  c.bars[0].notation.signatures.meter = notation::TimeSignature{3, 4};
  c.bars[2].notation.signatures.staffKeys[1] = notation::KeySignature{2};
  c.bars[3].notation.signatures.clefs[1] = notation::Clef::Alto;
  c.bars[4].notation.signatures.meter = notation::TimeSignature{6, 8};
  struct Case {
    Kind kind;
    std::size_t bar;
    std::uint64_t staff;
    bool row;
  };
  // A key change counts for the whole measure, so staff 0 offers to remove the key stored for
  // staff 1. A clef change counts only for its own staff: bar 3 has the row on staff 1 and not on
  // staff 0.
  const Case cases[] = {
      {Kind::TimeSignature, 0, 0, false},  // never on the first measure
      {Kind::TimeSignature, 4, 0, true},   {Kind::TimeSignature, 2, 0, false},
      {Kind::KeySignature, 2, 0, true},    // a per-staff key alone counts
      {Kind::KeySignature, 3, 0, false},   {Kind::Clef, 3, 1, true},
      {Kind::Clef, 3, 0, false},
  };
  for (const Case& k : cases) {
    Popover p(c);
    p.open(k.kind, k.bar, k.staff);
    EXPECT_EQ(node(p.h, "Remove change and inherit previous setting").has_value(), k.row)
        << static_cast<int>(k.kind) << " at " << k.bar;
  }
  Popover p(c);
  p.open(Kind::KeySignature, 2, 1);
  p.click("Remove change and inherit previous setting");
  ASSERT_EQ(p.edits.size(), 1u);
  EXPECT_EQ(std::get<sig::ClearKeyAt>(p.edits[0]).bar, 2u);
}

// The key stored for staff 1 at bar 1 is still in force at bar 2: two sharps, D major. A choice
// comes back as a count of fifths with flats negative, so E♭ major gives -3.
TEST(SignaturePopover, KeyOfTheStaffIsSelectedAndKeysReturnTheirFifths) {
  model::Chart c = chart_of(4);
  c.notation.staves.push_back(notation::Staff{notation::Clef::Bass});
  c.bars[1].notation.signatures.staffKeys[1] = notation::KeySignature{2};
  Popover p(c);
  p.open(Kind::KeySignature, 2, 1);
  EXPECT_EQ(node(p.h, "D major", ui::Role::Button)->selected.value_or(false), true);
  EXPECT_EQ(node(p.h, "C major · C", ui::Role::Button)->selected.value_or(false), false);
  EXPECT_TRUE(node(p.h, "Applies to all staves."));
  // Flats on the left, sharps on the right, in equal columns.
  const ui::Rect f = node(p.h, "F major")->rect, g = node(p.h, "G major")->rect;
  EXPECT_LT(f.max.x, g.min.x);
  EXPECT_FLOAT_EQ(f.width(), g.width());
  EXPECT_LT(node(p.h, "C♭ major")->rect.min.y, 1000);
  p.click("E♭ major");
  ASSERT_EQ(p.edits.size(), 1u);
  EXPECT_EQ(std::get<sig::SetKeyAt>(p.edits[0]).fifths, -3);
}

// No measure stores a clef here, so the selected one is the staff's own. Opening on staff 1 tells
// the popover's staff apart from staff 0.
TEST(SignaturePopover, ClefInForceIsSelectedAndAClickSetsItForTheStaff) {
  model::Chart c = chart_of(4);
  c.notation.staves.push_back(notation::Staff{notation::Clef::Bass});
  Popover p(c);
  p.open(Kind::Clef, 2, 1);
  EXPECT_EQ(node(p.h, "Bass", ui::Role::Button)->selected.value_or(false), true);
  EXPECT_EQ(node(p.h, "Treble", ui::Role::Button)->selected.value_or(false), false);
  p.click("Alto");
  ASSERT_EQ(p.edits.size(), 1u);
  const auto& set = std::get<sig::SetClefAt>(p.edits[0]);
  EXPECT_EQ(set.bar, 2u);
  EXPECT_EQ(set.staff, 1u);
  EXPECT_EQ(set.clef, notation::Clef::Alto);
}

TEST(SignaturePopover, ClosesOnAMissingMeasureOrAClickOutsideAndReopeningReseeds) {
  Popover p(chart_of(4));
  p.open(Kind::TimeSignature, 3);
  p.chart.bars.pop_back();  // an undo took the measure away
  p.frames();
  EXPECT_FALSE(p.popover.open());
  EXPECT_TRUE(p.edits.empty());

  p.open(Kind::TimeSignature, 1);
  p.popover.numerator = 9;
  // The popup's left edge is at x = 300, so x = 20 is outside it whatever its height.
  p.h.click({20, 600});
  p.frames();
  EXPECT_FALSE(p.popover.open());
  EXPECT_TRUE(p.edits.empty());
  // Opening marks the popover fresh again, so the abandoned 9 gives way to the chart's 4.
  p.open(Kind::TimeSignature, 1);
  EXPECT_EQ(p.popover.numerator, 4);
}

}  // namespace
