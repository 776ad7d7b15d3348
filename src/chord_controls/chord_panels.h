// The contents of the two chord menus of the score toolbar: the Tensions
// panel, checkboxes that switch tensions on and off, and the Bass panel, a
// small turning drum from which a bass note is picked by a click or the
// wheel. The panels only report what the user did; the editor applies the
// change to the selected chords (`app::VaroviApp::apply_chord_change`).
//
//   if (auto change = chord_controls::faded_panel(ctx, opacity, editable, editor.chord_menu, chord,
//                                                 editor.bass_cursor, ui::Id::key("chord_menu")))
//     editor.apply_chord_change(*change);
//
// Like every view, a panel is drawn in the current toolkit window at its
// cursor (the area it is given), and takes the room it used from the flow.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chord_controls/chord_menu.h"
#include "model/bar.h"
#include "ui/color.h"
#include "ui/context.h"
#include "ui/geometry.h"
#include "ui/memory.h"

namespace chord_controls {

// --- The menus ---------------------------------------------------------------------------------

// The first line of the panel; empty for no menu.
std::string_view menu_title(ChordMenu menu);

// Below this opacity a fading panel does not react yet.
inline constexpr float kInteractiveOpacity = 0.95f;

// Draws the panel for `menu` (the Tensions panel for Tensions, the Bass
// panel for any other value) at `opacity` (clamped to 0..1 when finite);
// it reacts only when `enabled` and nearly opaque.
std::optional<ChordChange> faded_panel(ui::Context& ctx, float opacity, bool enabled, ChordMenu menu,
                                       const model::Chord& chord, std::int32_t& bass_cursor, ui::Id id);
// The panel itself: its title, a separator, then the tensions or the drum;
// drawn in the disabled look and inert when not `interactive`.
std::optional<ChordChange> ui(ui::Context& ctx, bool interactive, ChordMenu menu, const model::Chord& chord,
                              std::int32_t& bass_cursor, ui::Id id);

// --- Tensions ----------------------------------------------------------------------------------

struct TensionGroup {
  std::string_view title;
  std::array<std::string_view, 3> tensions;
  std::size_t count = 0;
};

// The columns of the Tensions panel, followed by the row of kAlteredTensions.
inline constexpr std::array<TensionGroup, 6> TENSION_GROUPS = {{
    {"2", {"add2", "sus2"}, 2},
    {"4", {"add4", "sus4"}, 2},
    {"6", {"6"}, 1},
    {"9", {"9", "b9", "#9"}, 3},
    {"11", {"11", "b11", "#11"}, 3},
    {"13", {"13", "b13", "#13"}, 3},
}};
inline constexpr std::array<std::string_view, 2> kAlteredTensions = {"b5", "7"};

// A checkbox the user switched: the tension and its new state.
struct TensionToggle {
  std::string tension;
  bool checked = false;
  friend bool operator==(const TensionToggle&, const TensionToggle&) = default;
};

// The tension as the panel shows it: "b" as "♭", "#" as "♯".
std::string tension_text(std::string_view tension);
// Checked when the tension is built into the chord's quality or listed in its tensions.
bool tension_checked(const model::Chord& chord, std::string_view tension);

// One column per group in a row, a separator, then the altered row.
std::optional<TensionToggle> tension_rows(ui::Context& ctx, const model::Chord& chord);
std::optional<TensionToggle> tension_groups_row(ui::Context& ctx, const model::Chord& chord);
// The group's title over its checkboxes.
std::optional<TensionToggle> tension_group_column(ui::Context& ctx, const model::Chord& chord,
                                                  const TensionGroup& group);
std::optional<TensionToggle> altered_row(ui::Context& ctx, const model::Chord& chord);
std::optional<TensionToggle> tension_checkbox(ui::Context& ctx, const model::Chord& chord, std::string_view tension);

// --- The bass drum -----------------------------------------------------------------------------

inline constexpr float kDrumWidth = 112;
inline constexpr float kDrumHeight = 150;
inline constexpr float kDrumRowPitch = 29;  // the band's height, and the scroll per step
inline constexpr float kDrumTurnSeconds = 0.15f;

// The entry of BASS_CHOICES at `position` modulo its size (taken non-negative).
std::string_view bass_choice(std::int64_t position);
// A drum row's text: "No bass" for the empty choice, else "/" and the bass
// with "♭" and "♯".
std::string drum_row_text(std::int64_t position);

// One visible row of the drum around the drum position `t`.
struct DrumRow {
  std::int64_t position = 0;
  std::string text;
  ui::Rect rect;  // the whole width of the drum, cut to the drum
  float font_size = 0;
  ui::Color32 color;  // the text colour faded by the row's distance
  friend bool operator==(const DrumRow&, const DrumRow&) = default;
};
// The rows of a drum in `drum` turned to `t`, in position order.
std::vector<DrumRow> drum_rows(ui::Rect drum, float t, ui::Color32 text_color);
// The same into `rows`, reusing its storage.
void drum_rows_into(std::vector<DrumRow>& rows, ui::Rect drum, float t, ui::Color32 text_color);

// The wheel on the drum: `remainder` (points) minus `delta` (points, upward
// positive) gives a; whole rows of a step the drum (truncated toward zero),
// the rest is kept.
struct DrumScroll {
  int step = 0;
  float remainder = 0;
  friend bool operator==(const DrumScroll&, const DrumScroll&) = default;
};
DrumScroll drum_scroll(float remainder, float delta);

// The drum: exactly kDrumWidth x kDrumHeight at the cursor. Moves
// `bass_cursor` by a click or the wheel and reports the bass it stopped on;
// inert when not `interactive`.
std::optional<ChordChange> bass_drum(ui::Context& ctx, std::int32_t& bass_cursor, ui::Id id, bool interactive = true);

// The drum's scroll remainder kept under `id` (0 before the first scroll).
float drum_remainder(const ui::Context& ctx, ui::Id id);

}  // namespace chord_controls
