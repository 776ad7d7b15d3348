// Any bytes as a repertoire or links file: the readers never crash, what they
// accept writes and reads back as the same record, and merging what they
// read never fails.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "catalog_sync/catalog.h"
#include "catalog_sync/merge.h"
#include "share/links.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto catalog = catalog_sync::read_catalog(text)) {
    auto written = catalog_sync::catalog_file_text(*catalog);
    if (!written) std::abort();
    auto back = catalog_sync::read_catalog(*written);
    if (!back || !(*back == *catalog)) std::abort();
    const catalog_sync::Catalog merged = catalog_sync::merge_catalogs({}, *catalog, *back);
    if (!(merged == *catalog)) std::abort();
    (void)catalog_sync::merge_catalogs(*catalog, {}, *catalog);
  }
  if (auto base = catalog_sync::read_base(text)) {
    auto written = catalog_sync::base_file_text(*base);
    if (!written) std::abort();
    auto back = catalog_sync::read_base(*written);
    if (!back || !(*back == *base)) std::abort();
  }
  const auto links = share::read_links(text);
  if (share::read_links(share::links_file_text(links)) != links) std::abort();
  return 0;
}
