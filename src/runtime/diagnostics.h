// The diagnostics report: with "--diagnostics <path>", a JSON snapshot of the
// UI state written after every frame that ran with an editor, for tests that
// drive the program from outside. Nothing in the program reads it back.
//
// The report is pretty JSON (two spaces), every object's keys in ascending
// byte order. 32-bit floats are written as the exact 64-bit value of the
// 32-bit number (0.1f as 0.10000000149011612); non-finite numbers as null.
// It is written to a sibling file with the extension "writing" and renamed
// over the report path, so a reader never sees half a report there; it is not
// synced to the disk.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/varovi_app.h"
#include "json/value.h"
#include "ui/context.h"

namespace runtime {

using Instant = std::chrono::steady_clock::time_point;

// Memory keys the report reads besides those of the views' own headers.
inline constexpr std::string_view kNotationToggleKey = "notation_toggle";      // a ui::Rect
inline constexpr std::string_view kBarsPerRowKey = "settings_bars_per_row";    // a ui::Rect

// Milliseconds from `start` to `now`; 0 when the clock reads earlier.
double elapsed_ms(Instant start, Instant now);

// The "app" object: the editor's state at the end of the frame.
json::Value app_report(const app::VaroviApp& editor);

// The whole report. Reads the editor, its menu snapshot and the context's
// memory, focus, repaint causes and viewport; changes nothing.
json::Value build_report(const ui::Context& ctx, const app::VaroviApp& editor, std::uint64_t frames,
                         double first_frame_ms);

// The report as text; none when it cannot be written as JSON text (a path
// that is not valid UTF-8).
std::optional<std::string> report_text(const json::Value& report);

// "state.json" and "state" both give "state.writing".
std::filesystem::path sibling_path(const std::filesystem::path& report);

// Writes the text to the sibling file and renames it over `report`. False
// when either step failed; the previous report then stays in place.
bool write_report(const std::filesystem::path& report, std::string_view text);
// The same with the text in parts, written one after another.
bool write_report(const std::filesystem::path& report, std::span<const std::string_view> parts);

// The report without its chart: the chart's slot holds null.
json::Value report_without_chart(const ui::Context& ctx, const app::VaroviApp& editor, std::uint64_t frames,
                                 double first_frame_ms);

// The report's text frame after frame. The current chart is most of the
// report (a 512-bar chart gives some 15 MB of it) and changes only on an
// edit, so its text is kept while the chart stays equal and written from
// where it lies; the rest of the report is serialised anew every time.
class ReportText {
 public:
  // The text of `report` (built without its chart) with `chart` in its slot,
  // in three parts whose concatenation is what `report_text` gives for the
  // whole report; none when that gives none.
  std::optional<std::array<std::string_view, 3>> parts(const json::Value& report, const model::Chart& chart);

 private:
  model::Chart chart_;                     // the chart the kept text is of
  std::optional<std::string> chart_text_;  // its value as the report holds it, indented
  bool chart_utf8_ = true;
  std::string rest_;  // the latest report around the chart
};

// Builds and writes the report frame after frame.
//
// `post` is what the program does: the UI thread builds the frame's report
// values (reading UI state only) and hands them to the writer's own thread,
// which serialises and writes them through the sibling file and the rename.
// A report handed over while the previous one is still being written
// replaces the one waiting, so the file always catches up with the newest
// frame and a 15 MB report costs the frame only its building. The writer's
// end writes the report still waiting.
class ReportWriter {
 public:
  ReportWriter();
  ~ReportWriter();
  ReportWriter(const ReportWriter&) = delete;
  ReportWriter& operator=(const ReportWriter&) = delete;

  // The report's text in three parts, whose concatenation is
  // `report_text(build_report(...))`; none when that gives none.
  std::optional<std::array<std::string_view, 3>> text(const ui::Context& ctx, const app::VaroviApp& editor,
                                                      std::uint64_t frames, double first_frame_ms);
  // Writes it at once, as `write_report` does; false when it was not written.
  bool write(const std::filesystem::path& report, const ui::Context& ctx, const app::VaroviApp& editor,
             std::uint64_t frames, double first_frame_ms);

  // Builds the report and hands it to the writer thread (started on first use).
  void post(const std::filesystem::path& report, const ui::Context& ctx, const app::VaroviApp& editor,
            std::uint64_t frames, double first_frame_ms);
  // Waits until no report is waiting or being written; how many reports the
  // thread wrote so far.
  std::uint64_t wait_written();

 private:
  struct Background;
  ReportText text_;  // for `text` and `write`
  std::unique_ptr<Background> background_;
};

}  // namespace runtime
