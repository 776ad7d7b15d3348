// The recognition pipeline. Sections:
//   1. the work folder and its files
//   2. the commands of each engine
//   3. the common path: convert or recognise, find and read the score, finish the reading
//   4. the placeholder and the source (finish_recognition)
#include "import/external/pipeline.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <system_error>
#include <utility>

#include "import/external/annotations.h"
#include "import/external/geometric_path.h"
#include "import/external/runner.h"
#include "import/external/work_folder.h"
#include "import/external/tools.h"
#include "import/file_name.h"
#include "import/io_error.h"
#include "import/musicxml/document.h"
#include "import/musicxml/mxl.h"
#include "import/read_limited.h"
#include "json/read.h"
#include "notation/base64.h"
#include "notation/text.h"

namespace import::external {
namespace {

namespace fs = std::filesystem;
using Check = std::expected<void, std::string>;

std::unexpected<std::string> fail(std::string_view message) { return std::unexpected(std::string(message)); }

// ---------------------------------------------------------------------------
// 1. The work folder and its files

using detail::WorkFolder;
using detail::write_new_file;

// Follows symbolic links; a query that fails counts as no file.
bool is_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// The view borrows the buffer, so callers keep the bytes alive while parsing or copy the text out,
// as read_score_text does.
std::string_view as_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The texts among the report's "warnings"; any other JSON gives none.
std::vector<std::string> report_warnings(const json::Value& report) {
  std::vector<std::string> out;
  if (!report.is_object()) return out;
  const json::Value* list = report.find("warnings");
  if (list == nullptr || !list->is_array()) return out;
  for (const json::Value& item : list->as_array()) {
    if (item.is_string()) out.emplace_back(item.as_string());
  }
  return out;
}

// ---------------------------------------------------------------------------
// 2. The commands of each engine

std::vector<std::pair<std::string, std::string>> musescore_environment() {
  // MuseScore is a Qt program: without a display it needs Qt's offscreen
  // platform to run at all.
  const auto set = [](const char* name) {
    // A variable set to an empty value counts as no display.
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
  };
  // The result is used as environment defaults, which the runner adds only where unset, so a
  // QT_QPA_PLATFORM chosen by the user stays in force.
  if (set("DISPLAY") || set("WAYLAND_DISPLAY")) return {};
  return {{"QT_QPA_PLATFORM", "offscreen"}};
}

// Carries what the preparation learned to the later steps of common_path: a set `prepare` makes it
// run the annotation step, and the warnings are added to the result near the end. Both stay empty
// for the other kinds, so no test of the kind is needed there.
struct Printed {
  std::optional<fs::path> prepare;  // the preparation tool, when installed
  std::vector<std::string> warnings;
};

// The preparation step of printed recognition: the image Audiveris reads.
std::expected<fs::path, std::string> prepare_printed(const WorkFolder& work, const fs::path& source,
                                                     const CancelFlag& cancel, Printed& printed) {
  // A missing tool is no failure: Audiveris then reads the source itself, a warning says so, and
  // the unset `prepare` skips the annotation step.
  printed.prepare = find_tool(prepare_printed_tool());
  if (!printed.prepare) {
    printed.warnings.emplace_back(kPreparationMissing);
    return source;
  }
  const fs::path image = work / "prepared.tiff";
  const fs::path report = work / "preparation.json";
  Command command{*printed.prepare, {source.string(), image.string(), report.string()}, work.path(), {}};
  // Once the tool is installed, its failure ends the recognition; there is no fallback to the
  // unprepared source.
  if (auto run = run_engine(std::move(command), work.path(), cancel, kEngineSeconds); !run) {
    return std::unexpected(std::move(run.error()));
  }
  // A successful exit is not enough. Audiveris needs the image, and the report is read here and
  // again by the later "recover" command.
  if (!is_file(image) || !is_file(report)) return fail(kPreparationIncomplete);
  auto bytes = read_limited(report, kReportCap);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto parsed = json::parse(as_text(*bytes));
  if (!parsed) return std::unexpected("Invalid preparation report: " + json_error_text(parsed.error()));
  printed.warnings = report_warnings(*parsed);
  return image;
}

// What common_path has to run. The geometric engine has no entry because recognize sends its
// documents elsewhere; a MuseScore document becomes MuseScore whatever engine was chosen.
enum class Kind { MuseScore, Handwritten, Printed };

// Builds the command without running it, except that for Printed it first runs the whole
// preparation. The call can therefore take long, be canceled or fail with that tool's message.
std::expected<Command, std::string> engine_command(Kind kind, const WorkFolder& work, const fs::path& source,
                                                   const CancelFlag& cancel, Printed& printed) {
  // MuseScore and the handwriting tool write this exact file, which find_score_file looks for
  // first; Audiveris writes into the "recognized" folder instead.
  const fs::path score = work / "score.musicxml";
  switch (kind) {
    case Kind::MuseScore: {
      auto tool = find_tool(musescore_tool());
      if (!tool) return fail(kMuseScoreMissing);
      return Command{*tool, {"-o", score.string(), source.string()}, work.path(), musescore_environment()};
    }
    case Kind::Handwritten: {
      auto tool = find_tool(handwritten_tool());
      if (!tool) return fail(kHandwritingMissing);
      return Command{*tool, {source.string(), score.string()}, work.path(), {}};
    }
    case Kind::Printed:
      break;
  }
  auto input = prepare_printed(work, source, cancel, printed);
  if (!input) return std::unexpected(std::move(input.error()));
  auto tool = find_tool(audiveris_tool());
  if (!tool) return fail(kAudiverisMissing);
  // The "--" ends the options, so the path after it is taken as an input file.
  return Command{*tool,
                 {"-batch", "-export", "-constant", "org.audiveris.omr.sheet.ProcessingSwitches.chordNames=true",
                  "-output", (work / "recognized").string(), "--", input->string()},
                 work.path(),
                 {}};
}

// ---------------------------------------------------------------------------
// 3. The common path

std::expected<fs::path, std::string> find_score_file(const WorkFolder& work) {
  // The fixed name wins and the folder is then not searched. If neither that file nor the
  // "recognized" folder exists, the message is the one for the missing folder, not the one for a
  // missing score.
  const fs::path score = work / "score.musicxml";
  if (is_file(score)) return score;
  std::vector<fs::path> found;
  if (auto walked = collect_outputs(work / "recognized", found, 0); !walked) {
    return std::unexpected(std::move(walked.error()));
  }
  if (found.empty()) return fail(kNoScoreProduced);
  // Choosing one of several scores would silently drop the others, so two files under "recognized"
  // already fail.
  if (found.size() > 1) return fail(kMultipleScores);
  return found.front();
}

// The extension alone decides the format: "mxl" is unpacked as a container and its main score
// taken, anything else is read as plain MusicXML. The result is a copy, independent of the file
// buffer.
std::expected<std::string, std::string> read_score_text(const fs::path& score) {
  auto bytes = read_limited(score, kScoreFileCap);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  if (extension(score) != "mxl") return std::string(as_text(*bytes));
  auto main_score = musicxml::read_mxl_container(*bytes);
  if (!main_score) return std::unexpected(std::move(main_score.error()));
  return std::string(as_text(*main_score));
}

bool has_notes(const model::Chart& chart) {
  for (const model::Bar& bar : chart.bars) {
    if (!bar.notation.notes.empty()) return true;
  }
  return false;
}

// A chord of quality "none" does not count as content, so a chart holding nothing else is treated
// as empty.
bool has_rests_or_chords(const model::Chart& chart) {
  for (const model::Bar& bar : chart.bars) {
    if (!bar.notation.rests.empty()) return true;
    for (const model::Chord& chord : bar.varovi) {
      if (chord.quality != "none") return true;
    }
  }
  return false;
}

// The checks that close a recognised reading.
void finish_reading(ImportResult& result, RecognitionEngine engine) {
  // Needs the finished chart, so common_path calls it last. Reads of single bars go through
  // std::as_const; only a bar that gets a note is reached through non-const access.
  model::Chart& chart = result.chart;
  if (!has_notes(std::as_const(chart))) {
    // Here no bar has a note, rest or real chord, so the loop need not look at the content again.
    // It marks each bar that has no review note yet. A chart with rests or chords but no notes
    // skips this and gets only the warning below.
    if (!chart.bars.empty() && !has_rests_or_chords(std::as_const(chart))) {
      for (std::size_t i = 0; i < chart.bars.size(); ++i) {
        if (std::as_const(chart.bars)[i].notation.review.empty()) {
          chart.bars[i].notation.review.emplace_back(kEmptyMeasure);
        }
      }
    }
    result.warnings.emplace_back(kNoNotes);
  }
  const std::string_view note = engine == RecognitionEngine::Handwritten ? kHandwritingNote : kOpticalNote;
  // Inserted at the front so that the engine's general caution comes before the warnings collected
  // by the reader, the annotations and the preparation.
  result.warnings.insert(result.warnings.begin(), std::string(note));
}

ImportOutcome common_path(const fs::path& path, std::span<const std::uint8_t> bytes, RecognitionEngine engine,
                          bool recognisable, const CancelFlag& cancel) {
  auto created = WorkFolder::create("varnok-recognition-XXXXXX");
  if (!created) return std::unexpected(std::move(created.error()));
  // The folder is removed when this function returns, so the score text and the annotations must
  // be fully read into the result before then.
  const WorkFolder work = std::move(*created);

  // The document gets a fixed stem and keeps its extension, so the engines do not see the user's
  // file name. The title is restored from `path` further down.
  const fs::path source = work / ("source." + extension(path));
  if (auto written = write_new_file(source, bytes); !written) {
    return std::unexpected("Could not prepare score: " + io_error_text(written.error()));
  }

  // The document type is tested first; the chosen engine matters only for documents that need
  // recognition.
  const Kind kind = !recognisable                                ? Kind::MuseScore
                    : engine == RecognitionEngine::Handwritten ? Kind::Handwritten
                                                               : Kind::Printed;
  Printed printed;
  auto command = engine_command(kind, work, source, cancel, printed);
  if (!command) return std::unexpected(std::move(command.error()));
  if (auto run = run_engine(std::move(*command), work.path(), cancel, kEngineSeconds); !run) {
    return std::unexpected(std::move(run.error()));
  }
  // A run that ends by itself succeeds without another look at the flag, so a cancellation in its
  // last moments is caught here.
  if (auto c = check_canceled(cancel); !c) return std::unexpected(std::move(c.error()));

  auto score = find_score_file(work);
  if (!score) return std::unexpected(std::move(score.error()));
  auto text = read_score_text(*score);
  if (!text) return std::unexpected(std::move(text.error()));
  const std::string title = fallback_title(path);
  auto read = musicxml::import_musicxml(*text, title, recognisable);
  if (!read) return read;
  // A reference into `read`, so the changes below are part of what is returned.
  ImportResult& result = *read;

  // Without the preparation tool there is neither a "recover" command nor a preparation report for
  // it to read.
  if (printed.prepare) {
    const fs::path mapping = work / "annotation-varovi.json";
    Command recover{*printed.prepare,
                    {"recover", (work / "preparation.json").string(), (work / "recognized").string(),
                     mapping.string()},
                    work.path(),
                    {}};
    auto applied = read_annotation_mapping(std::move(recover), work.path(), cancel, mapping, result, *text);
    // Annotations only improve the chords, so their failure keeps the recognised chart. It adds a
    // warning and a review note to every bar, since the failure is not tied to particular bars.
    if (!applied) {
      // The flag, not the message text, tells a cancellation from an ordinary failure; only the
      // first discards the chart.
      if (auto c = check_canceled(cancel); !c) return std::unexpected(std::move(c.error()));
      result.warnings.push_back("Check chords against the original: " + applied.error());
      for (std::size_t i = 0; i < result.chart.bars.size(); ++i) {
        result.chart.bars[i].notation.review.emplace_back(kReviewChords);
      }
    }
  }
  for (std::string& w : printed.warnings) result.warnings.push_back(std::move(w));

  const std::string& chart_title = result.chart.title;
  // These are the stems of files in the work folder, which can end up as the title when the score
  // has none of its own. A PDF read through "prepared.tiff" may arrive titled "prepared" and then
  // gets the title derived from its path.
  if (chart_title == "score" || chart_title == "prepared" || chart_title == "source") {
    result.chart.title = std::string(notation::first_chars(title, model::kMaxTitleChars));
  }
  if (recognisable) finish_reading(result, engine);
  return read;
}

// ---------------------------------------------------------------------------
// 4. The placeholder and the source

bool transcription_pending(const model::Chart& chart) {
  // True when the chart has no note, no rest and no chord of a quality other than "none". A chart
  // without bars is pending too, whereas finish_reading has no bar to mark in that case.
  return !has_notes(chart) && [&] {
    for (const model::Bar& bar : chart.bars) {
      if (!bar.notation.rests.empty()) return false;
      for (const model::Chord& chord : bar.varovi) {
        if (chord.quality != "none") return false;
      }
    }
    return true;
  }();
}

}  // namespace

ImportOutcome recognize(const fs::path& path, std::span<const std::uint8_t> bytes, RecognitionEngine engine,
                        const CancelFlag& cancel) {
  const bool recognisable = needs_recognition(path);
  if (recognisable && engine == RecognitionEngine::Geometric) return detail::recognize_geometric(path, bytes, cancel);

  // The work folder is gone once the common path returns.
  ImportOutcome outcome = common_path(path, bytes, engine, recognisable, cancel);
  // Must come before finish_recognition, which would turn the message of a canceled run into a
  // placeholder chart. It also discards a chart that was completed just before the flag was set.
  if (auto c = check_canceled(cancel); !c) return std::unexpected(std::move(c.error()));
  // A MuseScore document skips this step, so its failure stays a message and no copy of the
  // document is attached.
  if (recognisable) return finish_recognition(path, bytes, std::move(outcome));
  return outcome;
}

// Walks the tree depth first. `found` is shared by all levels, while the entry count belongs to
// one folder. With the first call at depth 0, a folder at depth 8 is still listed and one at depth
// 9 is refused.
std::expected<void, std::string> collect_outputs(const fs::path& folder, std::vector<fs::path>& found,
                                                 std::size_t depth) {
  if (depth > kMaxOutputDepth || found.size() > kMaxOutputs) return fail(kOutputTooDeep);
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return fail(kNoOutputFolder);
  std::size_t index = 0;
  for (const fs::directory_iterator end; it != end;) {
    if (index == kMaxFolderEntries) return fail(kTooManyFiles);
    ++index;
    // The status of the entry itself, not of a link's target: a linked folder is not entered, so
    // the walk cannot loop or leave the output tree.
    const fs::file_status status = it->symlink_status(ec);
    if (ec) return std::unexpected(io_error_text(ec));
    if (fs::is_directory(status)) {
      if (auto walked = collect_outputs(it->path(), found, depth + 1); !walked) return walked;
    } else if (!fs::is_symlink(status)) {
      const std::string ext = extension(it->path());
      if (ext == "musicxml" || ext == "mxl") found.push_back(it->path());
    }
    // The error-code form does not throw. On failure it turns `it` into the end iterator, so `ec`
    // must be checked before the loop condition or a broken listing would look complete.
    it.increment(ec);
    if (ec) return std::unexpected(io_error_text(ec));
  }
  return {};
}

ImportOutcome finish_recognition(const fs::path& path, std::span<const std::uint8_t> bytes, ImportOutcome outcome) {
  if (!outcome) {
    // Taken out before `outcome` is overwritten. The message is used twice: shortened to the
    // review limit on the bar, and in full in the warning.
    const std::string message = std::move(outcome.error());
    auto bars = model::Chart::parse_text("N.C.", 4.0);
    // The one way this function returns a message: the placeholder's own text could not be parsed.
    if (!bars) return std::unexpected(std::move(bars.error()));
    model::Chart chart = model::Chart::make_default();
    chart.bars = std::move(*bars);
    chart.title = std::string(notation::first_chars(fallback_title(path), model::kMaxTitleChars));
    chart.notation.visible = true;
    if (!chart.bars.empty()) {
      chart.bars[0].notation.review.emplace_back(notation::first_chars(message, notation::kMaxReviewChars));
    }
    outcome = ImportResult{std::move(chart), {"Original retained. Transcription needs review: " + message}};
  }
  notation::ScoreSource source;
  source.extension = extension(path);
  source.data = notation::SharedText(notation::base64::encode(bytes));
  // Judged on the final chart, so a placeholder goes through the same test as a recognised one.
  // The new source then replaces whatever source the chart had.
  source.transcription_pending = transcription_pending(std::as_const(outcome->chart));
  outcome->chart.notation.source = std::move(source);
  return outcome;
}

}  // namespace import::external
