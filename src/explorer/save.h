// Chart files written by the file worker: new charts, which never replace
// anything, and saves of the editor's document under change detection.
//
// A save goes only over a file whose stamp the worker learned in this run and
// that has not changed since. Inside a library a refused save is not dropped:
// the worker merges the user's chart with what the file now holds when the
// changes combine, and otherwise writes it to a conflict copy beside the file.
// It never writes over another program's change.
#pragma once

#include <expected>
#include <string>

#include "explorer/messages.h"
#include "explorer/worker.h"
#include "model/chart.h"

namespace explorer {

// Makes a new chart file at `path`: the chart goes to a hidden temporary file
// in the same folder, which a hard link then names, so an existing name is
// never replaced and the name appears only with the whole chart behind it.
// The temporary file is removed in every case. Takes no lock; callable from
// any thread.
std::expected<void, std::string> create_chart_file(const Path& path, const model::Chart& chart);

// The Write request, as handle_request carries it out: a creation or a save,
// answered by Created, or by Saved once a save refused inside a library was
// salvaged.
ExplorerResult write_chart(WorkerState& state, request::Write request);

}  // namespace explorer
