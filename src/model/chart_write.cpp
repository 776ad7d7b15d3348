/*
 * Writes a chart as compact text, pretty text or a json::Value. The compact and value forms share
 * write_json, while the pretty form writes its parts in sequence. Only to_json normalizes first.
 */
#include "model/chart.h"

namespace model {

void Chart::to_compact_json(std::string& out) const {
  json::CompactWriter w(out);
  write_json(w);
}

void bars_to_pretty_json(const BarList& bars, json::PrettyWriter& w) {
  for (const Bar& bar : bars) bar.write_json(w);
}

std::string Chart::to_pretty_json() const {
  json::PrettyWriter w;
  write_head(w);
  bars_to_pretty_json(bars, w);
  // write_head leaves the chart object and its bars array open, so both are closed here, the inner
  // one first.
  w.end_array();
  w.end_object();
  return w.take();
}

json::Value Chart::to_json_value() const {
  json::ValueWriter w;
  write_json(w);
  return w.take();
}

std::expected<std::string, std::string> Chart::to_json() const {
  auto normalized = normalize(*this);
  if (!normalized) return std::unexpected(std::move(normalized.error()));
  std::string out;
  normalized->to_compact_json(out);
  return out;
}

}  // namespace model
