// The three-way merge of catalogs after a sync the service did not accept.
//
// The result is the service's catalog with the user's own changes since the
// last agreed catalog put on top: favourites added or removed, tags set,
// changed or removed, setlists made, changed or deleted. Where both sides
// changed the same thing both are kept: two tag texts are joined as
// "{remote} · {local}", and a setlist both changed keeps the service's
// entries under its name and the user's under "{name} (copia {n})".
#pragma once

#include <string_view>

#include "catalog_sync/catalog.h"

namespace catalog_sync {

inline constexpr std::string_view kTagSeparator = " \u00b7 ";

// Pure; never fails.
Catalog merge_catalogs(const Catalog& base, const Catalog& local, const Catalog& remote);

}  // namespace catalog_sync
