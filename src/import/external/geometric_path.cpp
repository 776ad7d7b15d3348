// The geometric reader's path. Sections:
//   1. the interpreter and the files written for the run
//   2. reading "result/result.json"
//   3. the path
#include "import/external/geometric_path.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "import/external/geometric_scripts.h"
#include "import/external/pipeline.h"
#include "import/external/runner.h"
#include "import/external/tools.h"
#include "import/external/work_folder.h"
#include "import/file_name.h"
#include "import/geometric/result.h"
#include "import/io_error.h"
#include "import/read_limited.h"
#include "json/read.h"
#include "json/utf8.h"
#include "notation/text.h"
#include "paint/fonts.h"

namespace import::external {
namespace detail {
namespace {

namespace fs = std::filesystem;
using Check = std::expected<void, std::string>;

// ---------------------------------------------------------------------------
// 1. The interpreter and the files written for the run

std::span<const std::uint8_t> as_bytes(std::string_view text) {
  // The span borrows the characters, so the text must outlive it.
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The variable wins whenever it is set, even to an empty value: the path is then empty and the
// regular-file check in recognize_geometric fails, with no fallback to the virtual environment.
fs::path geometry_interpreter() {
  if (const char* named = std::getenv(kGeometryPythonVariable)) return fs::path(named);
  return import_tools_folder() / "geometric-venv" / "bin" / "python";
}

// Also creates "web/fonts", which write_inputs needs for the font, so this must run before it. The
// second folder is attempted only if the first succeeded, which keeps the first error in `ec`.
Check write_scripts(const WorkFolder& work) {
  const fs::path scripts = work / kScriptFolder;
  std::error_code ec;
  fs::create_directories(scripts, ec);
  if (!ec) fs::create_directories(work / "web" / "fonts", ec);
  if (ec) return std::unexpected(io_error_text(ec));
  const std::pair<std::string_view, std::string_view> files[] = {
      {"read_score.py", kReadScoreScript},
      {"context_geometry.py", kContextGeometryScript},
      {"navigation_geometry.py", kNavigationGeometryScript},
      {"rhythm_geometry.py", kRhythmGeometryScript},
  };
  for (const auto& [name, text] : files) {
    if (auto written = write_new_file(scripts / name, as_bytes(text)); !written) {
      return std::unexpected(io_error_text(written.error()));
    }
  }
  return {};
}

Check write_inputs(const WorkFolder& work, const fs::path& source, std::span<const std::uint8_t> bytes) {
  if (auto w = write_new_file(work / kFontFile, paint::font_data(paint::FontFace::PetalumaMusic)); !w) {
    return std::unexpected(io_error_text(w.error()));
  }
  if (auto w = write_new_file(source, bytes); !w) return std::unexpected(io_error_text(w.error()));
  return {};
}

// ---------------------------------------------------------------------------
// 2. Reading "result/result.json"

// What a reading left behind: the parsed text, and the outcome it gives.
struct Reading {
  std::optional<std::string> text;  // set once the text decoded and parsed
  ImportOutcome outcome;
  std::optional<std::string> import_error;
};

// Turns the reader's JSON into a chart, with `run` telling how the program ended. A file that is
// too large, not UTF-8 or not JSON returns early with no text, so the caller stores no geometry
// result for it.
Reading read_result(const fs::path& file, std::string_view title, const std::expected<void, std::string>& run) {
  auto bytes = read_limited(file, kGeometryResultCap);
  if (!bytes) return {std::nullopt, std::unexpected(std::move(bytes.error())), std::nullopt};
  std::string text(bytes->begin(), bytes->end());
  if (auto error = utf8_error_text(text)) return {std::nullopt, std::unexpected(std::move(*error)), std::nullopt};
  auto value = json::parse(text);
  if (!value) return {std::nullopt, std::unexpected(json_error_text(value.error())), std::nullopt};

  Reading reading{std::nullopt, geometric::chart_from_geometry(*value, title), std::nullopt};
  // A result file can exist although the run failed, since the reader saves after each page. The
  // chart is then kept, but each bar gets a note and the failure becomes the import error, so the
  // reading cannot pass for a complete one.
  if (reading.outcome) {
    if (!run) {
      for (model::Bar& bar : reading.outcome->chart.bars) {
        geometric::add_review_note(bar, "Partial result: " + run.error());
      }
      reading.import_error = run.error();
    } else if (value->is_object()) {
      // Looked at only after a successful run, so a run failure takes precedence. Only a JSON true
      // counts; a number or a string under this key is ignored.
      const json::Value* partial = value->find("partial");
      if (partial != nullptr && partial->is_bool() && partial->as_bool()) {
        reading.import_error = std::string(kPartialRecognition);
      }
    }
  }
  reading.text = std::move(text);
  return reading;
}

// symlink_status reports a link as a link, so even a link to a regular file gives false. A missing
// file or a failed query gives false as well.
bool is_written_file(const fs::path& path) {
  // The reader's own output, read only where it wrote it: never through a link.
  std::error_code ec;
  return fs::is_regular_file(fs::symlink_status(path, ec));
}

}  // namespace

// ---------------------------------------------------------------------------
// 3. The path

ImportOutcome recognize_geometric(const fs::path& path, std::span<const std::uint8_t> bytes,
                                  const CancelFlag& cancel) {
  const std::string title = fallback_title(path);
  std::optional<std::string> geometry_text;
  std::optional<std::string> import_error;
  // The work folder lives only as long as this lambda, so whatever is needed afterwards is moved
  // into the variables above or returned before the folder goes.
  ImportOutcome outcome = [&]() -> ImportOutcome {
    auto created = WorkFolder::create(".tmpXXXXXX");
    if (!created) return std::unexpected(std::move(created.error()));
    const WorkFolder work = std::move(*created);  // removed when this returns

    const fs::path interpreter = geometry_interpreter();
    std::error_code ec;
    // This check follows links, unlike is_written_file, because a virtual environment's python is
    // commonly a symbolic link.
    if (!fs::is_regular_file(interpreter, ec)) return std::unexpected(std::string(kGeometryInterpreterMissing));
    if (auto written = write_scripts(work); !written) return std::unexpected(std::move(written.error()));
    const fs::path source = work / ("source." + extension(path));
    if (auto written = write_inputs(work, source, bytes); !written) return std::unexpected(std::move(written.error()));

    const fs::path output = work / "result";
    Command command{interpreter,
                    {(work / kScriptFolder / "read_score.py").string(), source.string(), "--pages", "all",
                     "--context", "auto", "--output", output.string()},
                    std::nullopt,
                    {}};
    // A failure is not returned at once: a run that was stopped may have left finished pages
    // behind, so the result file is looked for first.
    const auto run = run_engine(std::move(command), work.path(), cancel, kEngineSeconds);

    if (!is_written_file(output / "result.json")) {
      // With no file, the run's own message says more than the general one, which is left for a
      // run that succeeded without output.
      if (!run) return std::unexpected(run.error());
      return std::unexpected(std::string(kNoGeometryResult));
    }
    Reading reading = read_result(output / "result.json", title, run);
    geometry_text = std::move(reading.text);
    import_error = std::move(reading.import_error);
    return std::move(reading.outcome);
  }();

  // This call replaces a failure with the placeholder and builds a new source, so the source
  // fields below must be set after it or they would be lost.
  auto result = finish_recognition(path, bytes, std::move(outcome));
  if (!result || !result->chart.notation.source) return result;
  notation::ScoreSource& out = *result->chart.notation.source;
  out.recognition_engine = "geometric";
  if (geometry_text) {
    out.geometry_result = notation::SharedText(std::move(*geometry_text));
    // Overrides the value finish_recognition worked out from the chart: once the geometry text is
    // stored, the transcription is not pending, even if the chart is the placeholder.
    out.transcription_pending = false;
  }
  if (import_error) out.import_error = std::move(import_error);
  return result;
}

}  // namespace detail
}  // namespace import::external
