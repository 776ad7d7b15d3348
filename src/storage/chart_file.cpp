#include "storage/chart_file.h"

#include "storage/file_io.h"

namespace storage {

std::expected<model::Chart, std::string> import_chart(const std::filesystem::path& path) {
  // A FIFO is refused here rather than waited on: a worker that waits holds
  // the library lock, and every save would wait with it.
  auto file = File::open_read(path);
  if (!file) return std::unexpected("Could not open chart: " + file.error());
  auto text = read_text_limited(std::move(*file), CHART_READ_CAP, path);
  if (!text) return std::unexpected(std::move(text.error()));
  return model::Chart::from_json(*text);
}

std::uint64_t chart_write_cap(const model::Chart& chart) {
  return chart.notation.source ? SOURCE_CHART_WRITE_CAP : CHART_WRITE_CAP;
}

std::expected<void, std::string> export_chart(const std::filesystem::path& path, const model::Chart& chart) {
  auto normalized = model::Chart::normalize(chart);
  if (!normalized) return std::unexpected(std::move(normalized.error()));
  std::string buffer;
  buffer.reserve(128);
  normalized->to_compact_json(buffer);
  return atomic_write(path, buffer, chart_write_cap(*normalized));
}

}  // namespace storage
