// The on-screen musical keypad in the "varnok_keys" panel under the sheet.
//
// A grid of 10 columns and 4 rows of keys, in one of three layouts: the
// chart view's (roots, accidentals, qualities, tensions, walking the bars),
// the staff view's with note-name keys, and the staff view's with a small
// piano keyboard in its lower half. Keys are named by their label; the one
// clicked in a frame is carried out after every key is drawn, and only while
// the editor's editing gate is open.
//
//   keys::keypad(editor, ctx);  // inside the panel's window, once per frame
//
// The pure parts (the layouts as data, the geometry, the piano keys, the
// note value toggles) are public for the tests and for whoever needs to know
// where a key stands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "notation/note_value.h"
#include "ui/color.h"
#include "ui/context.h"
#include "ui/geometry.h"

namespace app {
class VaroviApp;
}

namespace keys {

// --- Colours -----------------------------------------------------------------------------

enum class KeyColour : std::uint8_t { Letter, Accidental, Violet, Blue, Grey, Accent };
ui::Color32 key_colour(KeyColour colour);
// Each channel × 1.35, rounded, at most 255: a hovered key.
ui::Color32 hover_colour(ui::Color32 colour);

// --- Layouts -----------------------------------------------------------------------------

// One key of a layout: placed by row (0 to 3), column and width in column units.
struct KeyDef {
  std::string_view label;
  std::string_view description;  // the hover text and the accessible name
  std::uint8_t row = 0;
  float column = 0;
  float width = 1;
  KeyColour colour = KeyColour::Grey;
  bool selected = false;
  friend bool operator==(const KeyDef&, const KeyDef&) = default;
};

// What the layouts depend on.
struct KeypadState {
  bool staff_view = false;
  bool piano_keyboard = false;
  bool more_qualities = false;
  bool bass_entry = false;
  bool stack_notes = false;
  std::int8_t entry_accidental = 0;
  notation::NoteDuration duration = notation::NoteDuration::Quarter;
  std::uint8_t voice = 0;
};
KeypadState keypad_state(const app::VaroviApp& editor);

// The keys of the layout for `state`, in drawing order, into `out` (cleared
// first, its storage kept).
void layout_keys(const KeypadState& state, std::vector<KeyDef>& out);
std::vector<KeyDef> layout_keys(const KeypadState& state);

// --- Geometry ----------------------------------------------------------------------------

// The panel's content rectangle less 3 points left and right and 1 point
// top and bottom, at most 660 points wide and centred.
ui::Rect keypad_rect(ui::Rect content);
inline constexpr float kMaxKeypadWidth = 660;

// A key's cell in the grid of the keypad rectangle.
ui::Rect key_cell(ui::Rect keypad, std::uint8_t row, float column, float width);

// One key of the piano keyboard.
struct PianoKey {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  std::uint8_t pitch = 0;
  bool contains(ui::Vec2 p) const { return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1; }
  friend bool operator==(const PianoKey&, const PianoKey&) = default;
};
struct PianoKeys {
  std::vector<PianoKey> white, black;
};
// The keys of the keyboard in the lower half of `keypad` at `octave`; the
// second form refills `out`, keeping its storage.
PianoKeys piano_keys(ui::Rect keypad, std::int8_t octave);
void piano_keys(ui::Rect keypad, std::int8_t octave, PianoKeys& out);
// The pitch under `p`: a black key before a white one, edges included.
std::optional<std::uint8_t> piano_pitch_at(const PianoKeys& keys, ui::Vec2 p);
// "C4" for 60 on a C, else the letter name.
std::string_view white_key_name(std::uint8_t pitch, char buffer[8]);

// --- Note values -------------------------------------------------------------------------

// "·" (dot) or "3:2" (triplet) applied to `value`: back to the plain value
// when it already is dotted (triplet), else the dotted (triplet) length;
// unchanged when no value has that length.
notation::NoteDuration toggle_note_value(notation::NoteDuration value, bool dot);

// --- Drawing and keys --------------------------------------------------------------------

// The per-frame drawing context handed to every key.
struct KeyGrid {
  ui::Context* ctx = nullptr;
  ui::Rect rect;                          // the keypad rectangle
  std::optional<std::string_view> clicked;  // the label clicked this frame
};

// Draws one key and, when it was clicked with the primary button this
// frame, writes its label into the grid's slot.
void key_button(KeyGrid& grid, std::uint8_t row, std::string_view label, std::string_view description,
                KeyColour colour, bool selected, float column, float width);

// A published key: where it was drawn this frame, under `kKeyRectsKey`.
struct KeyRect {
  std::string_view label;
  ui::Rect rect;
};
inline constexpr std::string_view kKeyRectsKey = "varnok_keypad_keys";
// The piano keyboard's region this frame, under this key (a `ui::Rect`).
inline constexpr std::string_view kPianoRectKey = "varnok_keypad_piano";

// Draws the keypad into the current window's content area and carries out
// at most one key.
void keypad(app::VaroviApp& editor, ui::Context& ctx);

// Carries out the key `label` (the keypad's apply table); nothing while the
// editing gate is closed.
void apply_key(app::VaroviApp& editor, std::string_view label);
// A note of `pitch` from the piano keyboard, under the same gate.
void apply_piano_pitch(app::VaroviApp& editor, std::uint8_t pitch);

}  // namespace keys
