#include "score_view/notation_sheet.h"

namespace score_view {

SheetOutput notation_sheet(ui::Context&, const model::Chart&, ScoreEditState&,
                           std::optional<std::pair<std::size_t, std::size_t>>, std::optional<chart_view::MeasureRange>,
                           bool, float) {
  return {};
}

}  // namespace score_view
