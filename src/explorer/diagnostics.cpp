#include "explorer/diagnostics.h"

#include <cmath>

#include "explorer/natural_name.h"
#include "notation/score_settings.h"

namespace explorer {

namespace {

// The report writes a number that is not finite as null.
json::Value number(float v) { return std::isfinite(v) ? json::Value(static_cast<double>(v)) : json::Value(); }

}  // namespace

json::Value diagnostic_rows(const ui::Context& ctx) {
  json::Array rows;
  // The list the tree last published: while the library root is missing the
  // panel publishes nothing and the rows of its last drawn frame stay.
  const auto* regions = ctx.memory().get<std::vector<ExplorerHitRegion>>(kHitRegionsKey);
  if (!regions) return rows;
  rows.reserve(regions->size());
  for (const ExplorerHitRegion& r : *regions) {
    json::Object row;
    // A path that is not UTF-8 would make the whole report unwritable.
    row.insert("path", json::Value(name_text(r.path.native())));
    row.insert("directory", json::Value(r.directory != 0));
    row.insert("import_state", notation::ImportState::as_str(r.import_state));
    row.insert("x", number(r.rect[0]));
    row.insert("y", number(r.rect[1]));
    row.insert("width", number(r.rect[2] - r.rect[0]));
    row.insert("height", number(r.rect[3] - r.rect[1]));
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace explorer
