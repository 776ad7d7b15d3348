#include "explorer/diagnostics.h"

#include "notation/score_settings.h"

namespace explorer {

json::Value diagnostic_rows(const ui::Context& ctx) {
  json::Array rows;
  const auto* regions = ctx.memory().get_this_frame<std::vector<ExplorerHitRegion>>(kHitRegionsKey);
  if (!regions) return rows;
  rows.reserve(regions->size());
  for (const ExplorerHitRegion& r : *regions) {
    json::Object row;
    row.insert("path", json::Value(r.path.string()));
    row.insert("directory", json::Value(r.directory != 0));
    row.insert("import_state", notation::ImportState::as_str(r.import_state));
    row.insert("x", json::Value(static_cast<double>(r.rect[0])));
    row.insert("y", json::Value(static_cast<double>(r.rect[1])));
    row.insert("width", json::Value(static_cast<double>(r.rect[2] - r.rect[0])));
    row.insert("height", json::Value(static_cast<double>(r.rect[3] - r.rect[1])));
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace explorer
