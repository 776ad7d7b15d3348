// The body of the signature popover: the clef, key signature or time
// signature from a measure on, or the removal of the change stored there.
// Each choice appends one signature edit and closes the popup; the editor
// applies the edits after the popup's pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "app_score/signature_edit.h"
#include "model/chart.h"
#include "notation/signature.h"
#include "score_view/score_edit.h"
#include "ui/context.h"

namespace score_controls {

inline constexpr std::string_view kDenominatorComboId = "score_meter_denominator";

// Draws the body into the current popup window: `popover` is read, its
// `numerator` and `denominator` drafts edited in place; `measure` is the
// popover's measure, `key` the key in force there for its staff and `time`
// the time signature in force (none under a meter text that is none).
void signature_popover(ui::Context& ctx, score_view::ScorePopover& popover, std::size_t measure,
                       const model::Chart& chart, std::vector<app_score::SignatureEdit>& edits, std::int8_t key,
                       std::optional<notation::TimeSignature> time);

// Whether measure `measure` stores a change of the popover's kind, which the
// removal row takes away (never on measure 0).
bool has_removable_change(const model::Chart& chart, const score_view::ScorePopover& popover, std::size_t measure);

}  // namespace score_controls
