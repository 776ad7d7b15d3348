// The score as numbers: staff space, systems, slot widths and staff room,
// computed from the chart, the available width and Zen Mode alone.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "model/chart.h"
#include "score_view/rests.h"
#include "ui/memory.h"

namespace score_view {

struct ScoreSystem {
  std::vector<float> staff_tops;  // relative to the system's top
  std::vector<float> above;       // room the notes need above each staff's top line
  std::vector<float> below;       // and below its bottom line
  float top = 0;
  float height = 0;
  std::size_t first_measure = 0;
  std::size_t measure_count = 0;
};

struct ScoreLayout {
  float u = 10;
  float system_start_width = 0;
  std::size_t measures_per_system = 1;
  float measure_width = 1;
  std::vector<float> change_widths;  // staff spaces
  std::vector<std::vector<std::uint32_t>> anchors;
  std::vector<ScoreSystem> systems;
  float content_height = 0;
  float margin = 34;
  float available_width = 1;
  // The clefs, keys and time in force at every measure, for the painters.
  std::vector<MeasureSignatures> signatures;
};

// The beat that splits silence: 1920/D, tripled for compound meters.
std::uint32_t beat_ticks(const std::optional<notation::TimeSignature>& time);

// The anchor ticks of one measure, ascending and distinct.
std::vector<std::uint32_t> measure_anchors(const model::Chart& chart, std::size_t measure,
                                           const std::optional<notation::TimeSignature>& time);

ScoreLayout score_layout(const model::Chart& chart, float available_width, bool zen);

// The diatonic step of a clef's bottom staff line (treble 30, bass 18, alto 24).
int clef_bottom_step(notation::Clef c);
// The width, in staff spaces, of a key signature column with `entries` signs.
float key_width(std::size_t entries);

// The layout for this frame: the one kept in `memory` while the chart, the
// width and Zen Mode are those it was built from, else a fresh one, kept for
// the next frame. Copies of a chart share their unchanged bars, so the test
// of an unchanged chart costs a pointer per bar.
inline constexpr std::string_view kScoreLayoutKey = "score_layout";
std::shared_ptr<const ScoreLayout> frame_layout(ui::Memory& memory, const model::Chart& chart,
                                                float available_width, bool zen);
// The layout the last pass used; null before the first.
std::shared_ptr<const ScoreLayout> kept_layout(const ui::Memory& memory);

}  // namespace score_view
