// The score's colours in each theme, all opaque.
#pragma once

#include "paint/color.h"
#include "theme/theme.h"

namespace score_view {

struct ScoreColors {
  paint::Color ink;         // bar lines, bracket, repeats, endings, labels, chords, marks
  paint::Color staff_line;  // the five lines of every staff
  paint::Color muted;       // measure numbers, "libre", disabled staff-button icons
  paint::Color paper;       // section label box, inside hollow noteheads
  paint::Color playhead;
  paint::Color button;
  paint::Color button_hovered;
  paint::Color review;      // review frame and badge
  paint::Color accent;      // signature mark highlight
  friend constexpr bool operator==(const ScoreColors&, const ScoreColors&) = default;
};

constexpr ScoreColors score_colors(theme::Theme theme) {
  using paint::Color;
  switch (theme.value) {
    case theme::Theme::Light:
      return {Color::rgb(35, 39, 37),    Color::rgb(133, 140, 130), Color::rgb(100, 109, 98),
              Color::rgb(250, 251, 249), Color::rgb(225, 230, 223), Color::rgb(225, 230, 223),
              Color::rgb(222, 213, 241), Color::rgb(226, 159, 62),  Color::rgb(105, 68, 157)};
    case theme::Theme::Sepia:
      return {Color::rgb(62, 48, 33),    Color::rgb(156, 133, 100), Color::rgb(120, 98, 70),
              Color::rgb(244, 234, 213), Color::rgb(226, 211, 185), Color::rgb(226, 211, 185),
              Color::rgb(221, 203, 181), Color::rgb(226, 159, 62),  Color::rgb(128, 73, 41)};
    case theme::Theme::Dark:
      break;
  }
  return {Color::rgb(205, 205, 205), Color::rgb(105, 105, 105), Color::rgb(135, 135, 135),
          Color::rgb(0, 0, 0),       Color::rgb(124, 211, 182), Color::rgb(9, 9, 9),
          Color::rgb(30, 30, 30),    Color::rgb(226, 159, 62),  Color::rgb(185, 164, 236)};
}

}  // namespace score_view
