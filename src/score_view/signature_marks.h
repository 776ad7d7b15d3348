// The clef, key signature and time signature of one staff at a system start
// or at a change inside a system, each a target that opens the signature
// popover.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "chart_view/hit_regions.h"
#include "model/chart.h"
#include "score_view/rests.h"
#include "score_view/score_edit.h"
#include "ui/context.h"

namespace score_view {

// The time signature as two texts, numerator over denominator, and whether
// "libre" stands above the staff (a free measure length with no fitting
// denominator).
struct TimeTexts {
  std::string numerator;
  std::string denominator;
  bool libre = false;
  friend bool operator==(const TimeTexts&, const TimeTexts&) = default;
};
TimeTexts time_signature_texts(const model::Chart& chart, std::size_t measure);

// The marks of `staff` at `measure` in `area` (left and right of the room,
// top and bottom lines of the staff). Publishes "clef", "key_signature" and
// "time_signature" regions; outside Zen Mode a click sets the edit state's
// popover anchor and appends EditClef, EditKey or EditMeter.
void signature_marks(ui::Context& ctx, const model::Chart& chart, std::size_t staff, ui::Rect area,
                     ScoreEditState& edit, bool zen, std::vector<chart_view::HitRegion>& regions,
                     std::vector<ScoreAction>& actions, float u, std::size_t measure, bool at_system_start);

// The same with the settings in force taken from a finished walk.
void signature_marks(ui::Context& ctx, const model::Chart& chart, const std::vector<MeasureSignatures>& walk,
                     std::size_t staff, ui::Rect area, ScoreEditState& edit, bool zen,
                     std::vector<chart_view::HitRegion>& regions, std::vector<ScoreAction>& actions, float u,
                     std::size_t measure, bool at_system_start);

}  // namespace score_view
