/*
 * Draws one chart into a central panel over the whole screen, as score or chord sheet by
 * `chart.notation.visible`; the score's edit state is local, so nothing carries over between
 * passes.
 */
#include "app/render_root_pass.h"

#include "chart_view/sheet.h"
#include "score_view/notation_sheet.h"
#include "score_view/score_edit.h"
#include "ui/panels.h"

namespace app {

void render_root_pass(const model::Chart& chart, ui::Context& ctx) {
  ui::PanelLayout root(ctx, ctx.screen_rect());
  root.central(ui::PanelFrame{}, [&] {
    if (chart.notation.visible) {
      score_view::ScoreEditState fresh;
      (void)score_view::notation_sheet(ctx, chart, fresh, std::nullopt, std::nullopt, true, 0);
    } else {
      (void)chart_view::chord_sheet(ctx, chart, std::nullopt, std::nullopt, true, std::nullopt, 0);
    }
  });
}

}  // namespace app
