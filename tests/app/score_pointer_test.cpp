// Notes drawn, dragged and erased with the pointer on the editor's score:
// each one edit, undone in one step, and sent to the explorer to be saved.
#include <gtest/gtest.h>

#include <optional>

#include "chart_view/hit_regions.h"
#include "score_fixture.h"

namespace app_test {
namespace {

std::optional<ui::Rect> region_of(Harness& h, chart_view::RegionKind kind, std::size_t bar, std::size_t index) {
  for (const auto& r : chart_view::chart_hit_regions(h.h.context())) {
    if (r.kind == kind && r.bar == bar && r.chord == index) return ui::Rect::from_min_size({r.x, r.y}, {r.width, r.height});
  }
  return std::nullopt;
}

// The charts sent to be saved since the last call, each answered as a
// successful save (the next save waits for that answer).
std::vector<model::Chart> written(Harness& h) {
  std::vector<model::Chart> out;
  for (auto& r : h.take_requests()) {
    if (auto* w = std::get_if<explorer::request::Write>(&r)) {
      out.push_back(w->chart);
      h.answer->send(explorer::result::Created{w->path, w->chart, false});
    }
  }
  h.settle();
  return out;
}

TEST(ScorePointer, ANoteDrawnDraggedAndErasedIsOneEditEach) {
  Harness h(Harness::with_fonts());
  VaroviApp& e = h.make(scored_session());
  h.settle();
  (void)h.take_requests();
  const auto& notes = [&]() -> const std::vector<notation::MidiNote>& { return e.session.chart.bars[0].notation.notes; };

  // Draw: a quarter on the empty first measure, where the pointer is.
  e.score.tool = score_view::ScoreTool::Draw;
  h.settle();
  const auto staff = region_of(h, chart_view::RegionKind::Staff, 0, 0);
  ASSERT_TRUE(staff);
  const ui::Vec2 at{staff->min.x + staff->width() * 0.3f, staff->center().y};
  h.h.move_to(at);
  h.settle();
  h.h.click(at);
  h.settle();
  ASSERT_EQ(notes().size(), 1u);
  const std::uint8_t drawn = notes()[0].pitch;
  auto saved = written(h);
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].bars[0].notation.notes, notes());

  // Drag it up two staff spaces (four steps).
  h.settle();
  const auto head = region_of(h, chart_view::RegionKind::Note, 0, 0);
  ASSERT_TRUE(head);
  const ui::Vec2 c = head->center();
  const float u = head->width() / 1.65f;
  h.h.move_to(c);
  h.settle();
  h.h.press(c);
  h.settle();
  for (int i = 1; i <= 4; ++i) {
    h.h.move_to(c + ui::Vec2{2, -static_cast<float>(i) * u / 2});
    h.settle();
  }
  h.h.release(c + ui::Vec2{2, -2 * u});
  h.settle();
  ASSERT_EQ(notes().size(), 1u);
  EXPECT_GT(notes()[0].pitch, drawn);
  EXPECT_EQ(written(h).size(), 1u);

  // Erase it.
  e.score.tool = score_view::ScoreTool::Erase;
  h.settle();
  const auto moved = region_of(h, chart_view::RegionKind::Note, 0, 0);
  ASSERT_TRUE(moved);
  h.h.move_to(moved->center());
  h.settle();
  h.h.click(moved->center());
  h.settle();
  EXPECT_TRUE(notes().empty());
  EXPECT_EQ(written(h).size(), 1u);

  // One undo each: back to the dragged note, the drawn one, then nothing.
  e.step_history(false);
  ASSERT_EQ(notes().size(), 1u);
  EXPECT_GT(notes()[0].pitch, drawn);
  e.step_history(false);
  ASSERT_EQ(notes().size(), 1u);
  EXPECT_EQ(notes()[0].pitch, drawn);
  e.step_history(false);
  EXPECT_TRUE(notes().empty());
}

}  // namespace
}  // namespace app_test
