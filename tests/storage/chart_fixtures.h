// Small charts for the storage tests: the example chart under other titles,
// as the chart file's text.
#pragma once

#include <cstdlib>
#include <string>

#include "model/chart.h"
#include "notation/base64.h"

namespace storage_test {

// The example chart with another title, normalised.
inline model::Chart titled(std::string title) {
  model::Chart chart = model::Chart::make_default();
  chart.title = std::move(title);
  auto normalized = model::Chart::normalize(std::move(chart));
  if (!normalized) std::abort();
  return std::move(*normalized);
}

inline std::string compact(const model::Chart& chart) {
  std::string out;
  chart.to_compact_json(out);
  return out;
}

// The text of a chart file holding `titled(title)`.
inline std::string chart_file(std::string title) { return compact(titled(std::move(title))); }

// `chart` carrying an imported PDF of `bytes` bytes.
inline model::Chart with_source(model::Chart chart, std::size_t bytes) {
  notation::ScoreSource source;
  source.extension = "pdf";
  source.data = notation::SharedText(notation::base64::encode(std::string(bytes, '%')));
  chart.notation.source = std::move(source);
  auto normalized = model::Chart::normalize(std::move(chart));
  if (!normalized) std::abort();
  return std::move(*normalized);
}

}  // namespace storage_test
