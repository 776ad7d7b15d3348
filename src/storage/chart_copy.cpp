#include "storage/chart_copy.h"

#include "storage/file_io.h"

namespace storage {

std::expected<LibraryChart, std::string> read_library_chart(const std::filesystem::path& path) {
  auto file = File::open_read(path);
  if (!file) return std::unexpected("Could not open chart: " + file.error());
  auto text = read_text_limited(std::move(*file), CHART_READ_CAP);
  if (!text) return std::unexpected(std::move(text.error()));
  return LibraryChart{std::move(*text)};
}

bool same_library_chart(const LibraryChart& a, const LibraryChart& b) { return a == b; }

// Any text that was read is written back whole: the read cap is the larger of
// the two chart write caps.
std::expected<void, std::string> write_library_chart(const std::filesystem::path& path, const LibraryChart& chart) {
  return atomic_write(path, chart.text, CHART_READ_CAP);
}

}  // namespace storage
