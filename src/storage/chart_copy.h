// How the copy of an older library reads, compares and writes one chart.
//
// For now a chart here is its file's text: it is read under the chart read
// cap, two charts are the same when their texts are, and the copy writes the
// text unchanged. Once the chart document exists these become
// `storage::import_chart`, equality of `model::Chart` and
// `storage::export_chart`, so that copied charts are normalised and written
// anew.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace storage {

struct LibraryChart {
  std::string text;

  friend bool operator==(const LibraryChart&, const LibraryChart&) = default;
};

// "Could not open chart: {}" when the file cannot be opened, else the
// limited reader's messages.
std::expected<LibraryChart, std::string> read_library_chart(const std::filesystem::path& path);

bool same_library_chart(const LibraryChart& a, const LibraryChart& b);

// Written through `atomic_write`.
std::expected<void, std::string> write_library_chart(const std::filesystem::path& path, const LibraryChart& chart);

}  // namespace storage
