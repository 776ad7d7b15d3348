// The chord editor "Edit chord": one chord of the current chart, its root,
// accidental, quality, tensions and bass, and the chords and measures around
// it. Every control acts at once: a change is one edit through `apply_edit`
// in the same frame; "Done", "×", Escape and a click beside it only close it.
//
// The host (VaroviApp::chord_editor_dialog) copies the addressed chord each
// frame, lets the body change the copy and raise its flags, and after the
// dialog applies at most one structural change (add, delete chord, delete
// measure) and the edit.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "model/bar.h"
#include "ui/context.h"

namespace app {

inline constexpr std::string_view kChordEditorTitle = "Edit chord";
inline constexpr std::size_t kMaxChordsPerBar = 16;

// One pass of the body: where the chord stands, the chord as the controls
// change it, and what the user asked for.
struct ChordEditorPass {
  std::size_t bar = 0;
  std::size_t index = 0;
  std::size_t chords_in_bar = 1;
  std::size_t bars = 1;
  model::Chord chord;
  bool changed = false;
  bool add_chord = false;
  bool delete_chord = false;
  bool delete_measure = false;
  bool done = false;
};

// The body, top to bottom; writes only into `pass`.
void chord_editor_body(ui::Context& ctx, ChordEditorPass& pass);

// "Full measure", or "1/{} of a measure" with the bar's chord count.
std::string measure_share_label(std::size_t chords_in_bar);

}  // namespace app
