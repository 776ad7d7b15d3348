/*
 * Reduces the selection to an inclusive bar range, extends a copy of the chart and hands it to
 * `apply_edit` together with the new selection.
 */
#include "studio/duplicate_measures.h"

#include <utility>

#include "app/varovi_app.h"

namespace studio {

void duplicate_measures(app::VaroviApp& editor) {
  if (!editor.editable()) return;
  const model::Chart& chart = std::as_const(editor.session).chart;
  std::size_t lo = 0, hi = 0;
  if (const auto& cursor = editor.selection.cursor) {
    lo = hi = cursor->first;
    if (const auto& anchor = editor.selection.anchor) {
      lo = std::min(lo, *anchor);
      hi = std::max(hi, *anchor);
    }
  } else if (editor.score.selected_note) {
    lo = hi = editor.score.selected_note->bar;
  } else if (editor.score.selected_rest) {
    lo = hi = editor.score.selected_rest->bar;
  }
  // Also covers an empty chart, where the default bar 0 does not exist.
  if (hi >= chart.bars.size()) return;

  model::Chart copy = chart;
  const auto at = [&](std::size_t i) { return chart.bars.begin() + static_cast<std::ptrdiff_t>(i); };
  // The source range comes from `chart`, because a vector cannot insert a range of its own
  // elements.
  copy.bars.insert(std::as_const(copy.bars).begin() + static_cast<std::ptrdiff_t>(hi) + 1, at(lo), at(hi + 1));
  const std::size_t count = hi - lo + 1;
  // Duplicating bars 2 to 3 puts the cursor on 5 and the anchor on 4.
  editor.apply_edit(std::move(copy), app::SheetSelection{std::pair{hi + count, std::size_t{0}}, hi + 1});
  editor.score.clear_selection();
}

}  // namespace studio
