// Until the popover's own controls exist, its popup stays empty: the host
// still places it, closes it on a click away or Escape, and drops it when its
// measure goes.
#include "score_controls/signature_popover.h"

namespace score_controls {

void signature_popover(ui::Context&, score_view::ScorePopover&, std::size_t, const model::Chart&,
                       std::vector<app_score::SignatureEdit>&, std::int8_t, std::optional<notation::TimeSignature>) {}

}  // namespace score_controls
