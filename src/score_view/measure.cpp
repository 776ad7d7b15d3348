#include "score_view/systems.h"

namespace score_view {

// Notes and rests are not drawn yet: the frame is built and handed over,
// and the measure itself stays empty.
void paint_measure(ui::Context&, const model::Chart&, std::size_t, std::size_t, const MeasureFrame&, ScoreEditState&,
                   bool, std::vector<chart_view::HitRegion>&, std::vector<ScoreAction>&) {}

}  // namespace score_view
