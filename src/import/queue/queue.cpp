/*
 * Builds the chart that stands in for a document awaiting recognition, and replaces a chart file
 * only while its contents are the ones the caller last saw. The document travels inside the chart
 * as Base64 text, so recognition later needs only the chart file.
 */
#include "import/queue/queue.h"

#include "notation/base64.h"
#include "notation/text.h"
#include "storage/chart_file.h"
#include "sync/library_lock.h"

namespace import::queue {

ImportOutcome queued_chart(std::string_view title, std::string_view extension, std::span<const std::uint8_t> bytes,
                           RecognitionEngine engine, std::string_view note, bool recognise) {
  auto bars = model::Chart::parse_text("N.C.", 4.0);
  if (!bars) return std::unexpected(std::move(bars.error()));

  model::Chart chart = model::Chart::make_default();
  chart.bars = std::move(*bars);
  chart.title = std::string(notation::first_chars(title, model::kMaxTitleChars));

  notation::ScoreSource source;
  // Review counts as finished in recognize_batch_queue, so a document that is not to be recognised
  // is passed over there.
  source.import_state = recognise ? notation::ImportState::Queued : notation::ImportState::Review;
  engine.store_in(source);
  source.extension = std::string(extension);
  source.data = notation::SharedText(notation::base64::encode(bytes));
  source.transcription_pending = true;
  chart.notation.source = std::move(source);

  if (!note.empty() && !chart.bars.empty()) {
    chart.bars[0].notation.review.push_back(std::string(notation::first_chars(note, kMaxNoteChars)));
  }
  return ImportResult{std::move(chart), {}};
}

std::expected<void, std::string> store_recognition_result(const std::filesystem::path& path,
                                                          const model::Chart& expected,
                                                          const model::Chart& updated) {
  // Held to the end of this function: the read, the comparison and the write
  // cannot be split by the explorer's or the sync worker's writes.
  auto lock = library_sync::lock_for_path(path);
  if (!lock) return std::unexpected(std::move(lock.error()));

  auto current = storage::import_chart(path);
  if (!current) return std::unexpected(std::move(current.error()));
  // The whole chart is compared, not a timestamp, so a change to any part that chart equality
  // covers leaves the file as it is and returns the error.
  if (!(*current == expected)) return std::unexpected(std::string(kChangedDuringRecognition));
  return storage::export_chart(path, updated);
}

}  // namespace import::queue
