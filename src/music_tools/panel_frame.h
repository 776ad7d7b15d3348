// The music tools panel, opened from the studio toolbar's "Música" button:
// what the page does not show. In staff view the voice and the rhythm
// modifiers of new notes and the properties of the selected note (lyric,
// dynamic, articulation, ties); then the rhythm of the selected chord inside
// its bar (chord_rhythm.h) and the transposition of the whole document
// (transposition.h). Its texts are Spanish.
//
//   if (ui::begin_popup(popup)) {
//     music_tools::panel_frame(editor, reveal, width, max_height, ctx);
//     ui::end_popup();
//   }
//
// The panel keeps no state of its own but the transposition's interval:
// every change of the document goes through `app::VaroviApp::apply_edit` or
// the editor's score editing companions, and each frame starts again from
// the current chart.
#pragma once

#include <cstddef>
#include <string_view>

#include "notation/measure.h"
#include "notation/note_value.h"
#include "ui/context.h"
#include "ui/memory.h"

namespace app {
class VaroviApp;
}

namespace music_tools {

// The panel's widgets are live once its reveal has come this far.
inline constexpr float kInteractiveReveal = 0.95f;

inline constexpr std::string_view kVoiceLabel = "Voz";
inline constexpr std::string_view kDotLabel = "Puntillo \u00b7";
inline constexpr std::string_view kTripletLabel = "Tresillo 3";
inline constexpr std::string_view kLyricHint = "Letra o s\u00edlaba";
inline constexpr std::size_t kLyricMaxChars = 128;
inline constexpr std::string_view kTieLabel = "Ligadura de prolongaci\u00f3n";
inline constexpr std::string_view kTieDisabledHint = "Escribe otra nota contigua de la misma altura y voz.";
inline constexpr std::string_view kSlurLabel = "Ligadura de expresi\u00f3n";
inline constexpr std::string_view kSlurDisabledHint = "Escribe la siguiente nota de la misma voz.";
inline constexpr std::string_view kNoNoteHint =
    "Selecciona una nota para editar letra, din\u00e1mica, articulaci\u00f3n y ligaduras.";

// The dynamics offered, as stored and shown.
inline constexpr std::string_view kDynamics[] = {"pp", "p", "mp", "mf", "f", "ff"};
// The articulations offered: the stored value and its label.
struct Articulation {
  std::string_view value, label;
};
inline constexpr Articulation kArticulations[] = {
    {"staccato", "Staccato"}, {"accent", "Acento"}, {"tenuto", "Tenuto"}, {"marcato", "Marcato"}};

// The container: `width` points wide, a scroll area at most `max_height`
// high around `ui`, fading in with the reveal of `reveal` (re-armed every
// frame it is drawn) and inert until the reveal reaches kInteractiveReveal.
void panel_frame(app::VaroviApp& editor, ui::Id reveal, float width, float max_height, ui::Context& ctx);

// The content, top to bottom, in the current toolkit window.
void ui(app::VaroviApp& editor, ui::Context& ctx);

// "Voz" and "1" to "4" on the voice of new notes. A new voice brings the
// Draw tool back and ends the keypad's stacking of notes.
void voice_row(app::VaroviApp& editor, ui::Context& ctx);

// "Puntillo ·" and "Tresillo 3" on the note value of new notes; a changed
// value is written to the selection under the Select tool (apply_duration).
void rhythm_modifiers(app::VaroviApp& editor, ui::Context& ctx);

// The value after a click on "Puntillo ·": a dotted value loses its dot,
// any other gets one.
notation::NoteDuration toggle_dot(notation::NoteDuration d);
// The value after a click on "Tresillo 3": a triplet becomes plain, any
// other becomes the triplet of its base value.
notation::NoteDuration toggle_triplet(notation::NoteDuration d);

// The six dynamics on `note`: a click sets one, or clears it when it was set.
void dynamics_row(ui::Context& ctx, notation::MidiNote& note);
// The four articulations on `note`, alike.
void articulations_row(ui::Context& ctx, notation::MidiNote& note);

}  // namespace music_tools
