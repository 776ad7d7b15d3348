// The context menu of a measure: review notes, clef, key and time signature
// changes, repeats, endings, the section label and the staves. It opens on a
// secondary click on a staff of a measure, the measure's number strip or its
// "Review" badge, and only appends actions; the editor applies them.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "model/chart.h"
#include "notation/measure.h"
#include "score_view/score_edit.h"
#include "ui/context.h"
#include "ui/response.h"

namespace score_view {

// Records the popover anchor at a secondary click on the widget and attaches
// the menu to it; call every frame for every widget that carries it. `staff`
// is absent for the measure header.
void context_menu(ui::Context& ctx, const ui::Response& response, const model::Chart& chart, std::size_t measure,
                  std::optional<std::size_t> staff, ScoreEditState& edit, std::vector<ScoreAction>& actions);

// The menu's rows, while it is open.
void measure_context_menu(ui::Context& ctx, std::size_t measure, const model::Chart& chart,
                          std::vector<ScoreAction>& actions, std::optional<std::size_t> staff);
// "Change clef": one "Staff {}" per staff.
void clef_submenu(ui::Context& ctx, const model::Chart& chart, std::vector<ScoreAction>& actions, std::size_t measure);
// "Ending": "No ending" and endings 1 to 8.
void ending_menu(ui::Context& ctx, const notation::MeasureNotation& notation, std::vector<ScoreAction>& actions,
                 std::size_t measure);

}  // namespace score_view
