/*
 * Merges three catalogs by starting from the remote one and replaying on it what local changed
 * since the base. Favourites, tags and setlists are merged independently of each other. Where both
 * sides changed the same entry, the remote value stays and the local one is added to it: tag texts
 * are joined, setlists are stored as a numbered copy.
 */
#include "catalog_sync/merge.h"

#include <string>

namespace catalog_sync {

namespace {

template <class Map>
const typename Map::mapped_type* find(const Map& map, const std::string& key) {
  const auto it = map.find(key);
  return it == map.end() ? nullptr : &it->second;
}

void merge_favorites(const Catalog& base, const Catalog& local, Catalog& result) {
  for (const std::string& path : base.favorites) {
    if (!local.favorites.contains(path)) result.favorites.erase(path);
  }
  for (const std::string& path : local.favorites) {
    if (!base.favorites.contains(path)) result.favorites.insert(path);
  }
}

// R already holds L as one of its " · " pieces.
bool holds_piece(std::string_view remote, std::string_view local) {
  // Compares whole pieces, so "Slow" is not found in "Slowly · Blue".
  for (;;) {
    const std::size_t cut = remote.find(kTagSeparator);
    if (remote.substr(0, cut) == local) return true;
    if (cut == std::string_view::npos) return false;
    remote.remove_prefix(cut + kTagSeparator.size());
  }
}

void merge_tag(const std::string& path, const std::string* b, const std::string* l, const std::string* r,
               Catalog& result) {
  // Removed locally: the removal holds only if remote still has the base text, and a text changed
  // there survives.
  if (b && !l) {
    if (r && *r == *b) result.tags.erase(path);
    return;
  }
  if (!l || (b && *l == *b)) return;
  // Remote has no tag, did not change it or already agrees, so the local text stands, even over a
  // remote removal.
  if (!r || (b && *r == *b) || *r == *l) {
    result.tags.insert_or_assign(path, *l);
    return;
  }
  // With base "A", local "B" and remote "C" the result is "C · B". Merging "B" into that again
  // stops here instead of appending it twice.
  if (holds_piece(*r, *l)) return;
  std::string joined = *r;
  joined += kTagSeparator;
  joined += *l;
  result.tags.insert_or_assign(path, std::move(joined));
}

void merge_tags(const Catalog& base, const Catalog& local, const Catalog& remote, Catalog& result) {
  // Paths tagged only in remote need no visit, since the result starts as a copy of remote.
  std::set<std::string, PathLess> paths;
  for (const auto& [path, tag] : base.tags) paths.insert(path);
  for (const auto& [path, tag] : local.tags) paths.insert(path);
  for (const std::string& path : paths) {
    merge_tag(path, find(base.tags, path), find(local.tags, path), find(remote.tags, path), result);
  }
}

// Stores `entries` under the first free "{name} (copia {n})", unless a copy
// with the same entries is there already.
void store_copy(const std::string& name, const Setlist& entries, Catalog& result) {
  for (std::size_t n = 1;; ++n) {
    std::string copy = name + " (copia " + std::to_string(n) + ")";
    // Searches the result, so copies that came with remote or were stored earlier in this merge
    // count as taken.
    const auto it = result.lists.find(copy);
    if (it == result.lists.end()) {
      result.lists.emplace(std::move(copy), entries);
      return;
    }
    if (same_setlist(it->second, entries)) return;
  }
}

void merge_lists(const Catalog& base, const Catalog& local, const Catalog& remote, Catalog& result) {
  for (const auto& [name, l] : local.lists) {
    const Setlist* b = find(base.lists, name);
    const Setlist* r = find(remote.lists, name);
    if (b && same_setlist(*b, l)) continue;
    if (r && same_setlist(*r, l)) continue;
    // Both sides changed the list, or both created it differently: remote keeps the name. A list
    // missing from remote is not a conflict and is put back with the local entries.
    if (r && (!b || !same_setlist(*r, *b))) {
      store_copy(name, l, result);
      continue;
    }
    result.lists.insert_or_assign(name, l);
  }
  for (const auto& [name, b] : base.lists) {
    if (local.lists.contains(name)) continue;
    // A local removal takes effect only if remote left the list as it was in the base.
    if (const Setlist* r = find(remote.lists, name); r && same_setlist(*r, b)) result.lists.erase(name);
  }
}

}  // namespace

Catalog merge_catalogs(const Catalog& base, const Catalog& local, const Catalog& remote) {
  Catalog result = remote;
  merge_favorites(base, local, result);
  merge_tags(base, local, remote, result);
  merge_lists(base, local, remote, result);
  return result;
}

}  // namespace catalog_sync
