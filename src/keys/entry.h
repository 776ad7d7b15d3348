// Entering notes, rests and chords from keys: the operations behind the
// on-screen keypad, which the editor also uses for the notes played on a
// MIDI keyboard.
//
// Each works on a copy of the current chart and hands it to
// `app::VaroviApp::apply_edit`, so it is one undo step and does nothing while
// the editing gate is closed; a refusal becomes the editor's status message.
//
//   keys::insert_note_or_rest(editor, true, 60);  // middle C where the user works
//   keys::advance_or_append(editor);              // "Siguiente"
//   keys::apply_chord_key(editor, "m7");          // the selected chord becomes minor 7
#pragma once

#include <cstdint>
#include <string_view>

#include "model/bar.h"

namespace app {
class VaroviApp;
}

namespace keys {

inline constexpr std::string_view kBarLimitMessage = "L\u00edmite de compases alcanzado";
inline constexpr std::string_view kDoesNotFitMessage = "Esta figura no cabe en el comp\u00e1s.";

// Enters a note of `pitch` (note) or a rest (the pitch is ignored) after the
// selected note or rest, or after the last event of the current voice in the
// bar; a full bar moves on to the next one, appending one after the last.
void insert_note_or_rest(app::VaroviApp& editor, bool note, std::uint8_t pitch);

// Moves to the next chord of the bar (chord view), else to the next bar;
// after the last bar it appends one and selects it.
void advance_or_append(app::VaroviApp& editor);

// Applies one chord key ("C", "m7", "♭", "/", "9", "N.C.", ...) to the chord
// under the cursor (the first chord without one). Unknown labels do nothing.
void apply_chord_key(app::VaroviApp& editor, std::string_view label);

// A bar with a single bar line, no section and no notation, holding one
// no-chord on C of `beats` beats.
model::Bar blank_bar(double beats);

}  // namespace keys
