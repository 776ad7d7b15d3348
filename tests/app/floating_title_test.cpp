// The floating title and the breadcrumb fade on a full editor in a pass
// without a window: scrolled by half the top inset the title is halfway at
// 19.5 points and the bar at half opacity; scrolled further the title sits
// in the bar at 14 points, the bar publishes no regions and moves the window
// everywhere but under the title field, which still takes its clicks.
#include <gtest/gtest.h>

#include "app/title_field.h"
#include "app/workspace.h"
#include "breadcrumb/breadcrumb.h"
#include "editor_harness.h"
#include "ui/paint.h"
#include "ui/scroll.h"

namespace app_test {
namespace {

using breadcrumb::BreadcrumbRegion;

class FloatingTitle : public ::testing::Test {
 protected:
  FloatingTitle() : h_(Harness::with_fonts()) {
    Session s;
    s.chart = chart_of(64, "Blue Bossa");
    s.sidebar_visible = false;
    editor_ = &h_.make(std::move(s));
    h_.settle();
  }
  // The view's top inset: the title's row at 25 points, 8, the item spacing.
  float inset() {
    return ui::line_height(h_.h.context(), {paint::FontFamily::Jazz, 25}) + 8 +
           h_.h.context().style().spacing.item_spacing.y;
  }
  void scroll_by(float points) {
    h_.h.move_to({600, 400});
    h_.h.push(ui::Event::wheel({0, -points / ui::kPointsPerWheelLine}));
    h_.settle();
  }
  const std::vector<BreadcrumbRegion>* regions() {
    return h_.h.context().memory().get_this_frame<std::vector<BreadcrumbRegion>>(breadcrumb::kRegionsKey);
  }
  std::optional<ui::AccessNode> title_field() {
    const ui::WidgetId* id = h_.h.context().memory().get_this_frame<ui::WidgetId>(app::kTitleFieldKey);
    for (const ui::AccessNode& n : h_.h.context().accessibility()) {
      if (id && n.id == *id) return n;
    }
    return std::nullopt;
  }
  // The alpha of the breadcrumb's document name ("Blue Bossa", after the
  // toggle and "Unsaved") as painted.
  std::optional<int> document_alpha() {
    for (const paint::ClippedShape& s : h_.h.shapes()) {
      const auto* text = std::get_if<paint::Text>(&s.shape);
      if (!text || !text->layout || text->layout->text != "Blue Bossa" || text->pos.y > 30) continue;
      return ui::Color32::from_premultiplied(text->color).a;
    }
    return std::nullopt;
  }

  Harness h_;
  VaroviApp* editor_ = nullptr;
};

TEST_F(FloatingTitle, AtRestTheTitleTopsTheSheetAndTheBarIsOpaque) {
  ASSERT_TRUE(editor_->heading());
  EXPECT_EQ(editor_->heading()->progress, 0);
  EXPECT_EQ(editor_->heading()->size, 25);
  EXPECT_EQ(document_alpha(), 255);
  ASSERT_NE(regions(), nullptr);
  EXPECT_EQ(regions()->size(), 3u) << "toggle, \"Unsaved\", the title";
  const std::optional<ui::AccessNode> field = title_field();
  ASSERT_TRUE(field);
  EXPECT_GE(field->rect.min.y, 74) << "below the toolbar, at the top of the sheet";
}

TEST_F(FloatingTitle, HalfTheInsetPutsTheTitleHalfway) {
  scroll_by(inset() / 2);
  ASSERT_TRUE(editor_->heading());
  EXPECT_NEAR(editor_->heading()->progress, 0.5f, 0.01f) << "the wheel moves in whole pixels";
  EXPECT_NEAR(editor_->heading()->size, 19.5f, 0.1f);
  const std::optional<int> alpha = document_alpha();
  ASSERT_TRUE(alpha);
  EXPECT_NEAR(*alpha, 128, 3) << "the bar at half opacity";
  EXPECT_EQ(regions()->size(), 3u) << "still drawn";
}

TEST_F(FloatingTitle, ScrolledFurtherTheTitleSitsInTheBarWhichMovesTheWindow) {
  scroll_by(3 * inset());
  ASSERT_TRUE(editor_->heading());
  EXPECT_EQ(editor_->heading()->progress, 1);
  EXPECT_EQ(editor_->heading()->size, 14);
  ASSERT_NE(regions(), nullptr);
  EXPECT_TRUE(regions()->empty()) << "no stale regions";
  EXPECT_FALSE(document_alpha()) << "the bar is not drawn";

  const std::optional<ui::AccessNode> field = title_field();
  ASSERT_TRUE(field);
  EXPECT_GE(field->rect.min.y, 0);
  EXPECT_LE(field->rect.max.y, 30 + 2) << "inside the bar";
  EXPECT_GE(field->rect.min.x, 80) << "clear of the window's buttons";
  EXPECT_TRUE(h_.h.draggable_at({40, 15})) << "the bar moves the window";
  EXPECT_FALSE(h_.h.draggable_at(field->rect.center())) << "but not under the title field";

  h_.h.click(field->rect.center());
  h_.settle();
  EXPECT_TRUE(h_.h.context().text_field_focused()) << "a click on the title still focuses it";
}

}  // namespace
}  // namespace app_test
