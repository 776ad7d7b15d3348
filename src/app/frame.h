// The steps of the editor's frame, in the order they run, and the playhead
// the frame publishes for the views.
//
// The order is fixed: first what the background workers produced (steps 2 to
// 8, every frame, whatever dialog is open and also in Zen Mode), then the
// keys, playback and the playhead, the panels, the sheet and its actions, the
// dialogs under their backdrop, and last the window title.
#pragma once

#include <cstdint>
#include <optional>

#include "chart_view/playhead.h"
#include "playback/transport.h"

namespace app {

enum class FrameStep : std::uint8_t {
  WindowSize = 1,     // the window's inner size, kept for the session
  ExplorerEvents,     // the file explorer's answers
  SyncStatus,         // the sync worker's status
  RepertoireSync,     // the repertoire's sync
  LiveMode,           // the setlist controls in Zen Mode
  SharedScores,       // shared-score links and share jobs
  Import,             // the import job's events
  DroppedFiles,       // files dropped on the window
  Keyboard,           // the file tree's keys, then the shortcuts
  Playback,           // the player and the MIDI keyboard's notes
  Playhead,           // "varnok-playhead"
  Panels,             // the panels and toolbars around the sheet, then the focus release
  Sheet,              // the chart view or the score view under the title
  SheetActions,       // the views' actions and the measure drag
  SyncIndicator,      // the sync status in the corner
  DialogBackdrop,     // blur and dim under an open dialog
  Dialogs,            // the dialogs, each while open
  FileDropOverlay,    // while files are hovered over the window
  WindowTitle,        // "{title} — Varnok" when the title changed
};

// Where a running playback stands: the bar of the last bar mark starting at
// or before the transport's tick, with the progress through that mark. None
// without a transport, with the tick at or past the sequence's end (a
// stopped transport's tick is past every end) or before the first mark.
std::optional<chart_view::PlayheadPosition> playhead_at(const playback::Transport* transport);

}  // namespace app
