/*
 * Compares, checks, writes and reads repertoire catalogs. Ordering, equality and the path rule all
 * walk paths through the same component iterator, so they agree on what a component is. Writing
 * stops at the first path that is not UTF-8, and the base text nests the same catalog object that
 * stands alone in the other file. Reading is driven by field tables whose functions pull values
 * from one JSON reader. The readers do not apply the path rule, so a caller that needs it runs
 * validate_catalog on the result.
 */
#include "catalog_sync/catalog.h"

#include <algorithm>
#include <utility>

#include "json/read.h"
#include "json/record.h"
#include "json/text_record.h"
#include "json/utf8.h"
#include "sync/chart_path.h"

namespace catalog_sync {

namespace {

// Walks the components of a catalog path: a leading "/" is a component of
// its own, a leading "." too (both make the path invalid); empty and "."
// components elsewhere do not count.
class Components {
 public:
  explicit Components(std::string_view path) : rest_(path) {
    if (rest_.starts_with('/')) {
      root_ = true;
      rest_.remove_prefix(1);
    } else if (rest_ == "." || rest_.starts_with("./")) {
      leading_dot_ = true;
      // Only the dot is removed: "./a.json" leaves "/a.json", whose empty first part next() skips.
      rest_.remove_prefix(1);
    }
  }

  // Yields the root or dot marker once, then the remaining parts. The views point into the path
  // given to the constructor, which must outlive them.
  std::optional<std::string_view> next() {
    if (root_) {
      root_ = false;
      return std::string_view("/");
    }
    if (leading_dot_) {
      leading_dot_ = false;
      return std::string_view(".");
    }
    while (!rest_.empty()) {
      const std::size_t cut = rest_.find('/');
      const std::string_view part = rest_.substr(0, cut);
      // The last part has no slash after it, so everything is consumed. Without that case npos + 1
      // would wrap to 0, nothing would be removed and the loop would not end.
      rest_.remove_prefix(cut == std::string_view::npos ? rest_.size() : cut + 1);
      if (!part.empty() && part != ".") return part;
    }
    return std::nullopt;
  }

 private:
  std::string_view rest_;
  bool root_ = false;
  bool leading_dot_ = false;
};

// Returns -1, 0 or 1. For "a/b.json" against "a-b.json" the first parts are "a" and "a-b.json";
// "a" is a prefix, so the first path is less, although '-' sorts before '/' as a byte.
int compare_paths(std::string_view a, std::string_view b) {
  Components ca(a), cb(b);
  for (;;) {
    const std::optional<std::string_view> x = ca.next(), y = cb.next();
    // The path that runs out first is the smaller, so "a" precedes "a/b"; when both end together
    // they are the same path.
    if (!x || !y) return x ? 1 : (y ? -1 : 0);
    if (const int c = x->compare(*y); c != 0) return c < 0 ? -1 : 1;
  }
}

}  // namespace

// Two spellings of one path are equivalent keys, so a set or map holds a single entry for them and
// keeps the spelling inserted first.
bool PathLess::operator()(std::string_view a, std::string_view b) const { return compare_paths(a, b) < 0; }
bool same_catalog_path(std::string_view a, std::string_view b) { return compare_paths(a, b) == 0; }

// Compares position by position, so order and repeated entries count.
bool same_setlist(const Setlist& a, const Setlist& b) {
  return std::ranges::equal(a, b, [](const std::string& x, const std::string& y) { return same_catalog_path(x, y); });
}

// The containers' own equality would compare the path strings byte by byte and tell "a//b.json"
// from "a/b.json". Walking both sides in step is enough because both are sorted by the same order.
bool operator==(const Catalog& a, const Catalog& b) {
  return std::ranges::equal(a.favorites, b.favorites,
                            [](const std::string& x, const std::string& y) { return same_catalog_path(x, y); }) &&
         std::ranges::equal(a.tags, b.tags,
                            [](const auto& x, const auto& y) {
                              return same_catalog_path(x.first, y.first) && x.second == y.second;
                            }) &&
         std::ranges::equal(a.lists, b.lists, [](const auto& x, const auto& y) {
           return x.first == y.first && same_setlist(x.second, y.second);
         });
}

// --- Path rule -------------------------------------------------------------------

bool is_catalog_path(std::string_view path) {
  if (path.empty()) return false;
  // Bytes that are not UTF-8 would become U+FFFD, which is neither of these.
  if (path.find('\\') != std::string_view::npos || path.find('\0') != std::string_view::npos) return false;
  Components parts(path);
  std::optional<std::string_view> last;
  bool first = true;
  while (const std::optional<std::string_view> part = parts.next()) {
    // The iterator gives "/" or "." only as its first component, so testing later ones would find
    // nothing. In contrast, ".." is refused at any depth.
    if (first && (*part == "/" || *part == ".")) return false;
    if (*part == "..") return false;
    first = false;
    last = part;
  }
  return last && library_sync::is_chart_file(std::filesystem::path(std::string(*last)));
}

// Looks at paths only: tag texts and setlist names are not checked, and an empty catalog passes.
bool validate_catalog(const Catalog& catalog) {
  for (const std::string& path : catalog.favorites) {
    if (!is_catalog_path(path)) return false;
  }
  for (const auto& [path, tag] : catalog.tags) {
    if (!is_catalog_path(path)) return false;
  }
  for (const auto& [name, entries] : catalog.lists) {
    for (const std::string& path : entries) {
      if (!is_catalog_path(path)) return false;
    }
  }
  return true;
}

// --- Writing -----------------------------------------------------------------------

namespace {

// Tests before writing, so a bad path adds nothing to the writer.
std::expected<void, std::string> path_string(json::PrettyWriter& w, std::string_view path) {
  if (!json::is_utf8(path)) return std::unexpected(std::string(kInvalidUtf8Path));
  w.string(path);
  return {};
}

}  // namespace

// On failure the writer is left inside an unfinished object. Both callers below return the error
// and drop their writer, and a new caller must do the same.
std::expected<void, std::string> write_catalog(const Catalog& catalog, json::PrettyWriter& w) {
  w.begin_object();
  w.key("favorites");
  w.begin_array();
  for (const std::string& path : catalog.favorites) {
    if (auto ok = path_string(w, path); !ok) return ok;
  }
  w.end_array();
  w.key("tags");
  w.begin_object();
  for (const auto& [path, tag] : catalog.tags) {
    // The path is a key here, not a value, so path_string cannot be used and the test is repeated.
    if (!json::is_utf8(path)) return std::unexpected(std::string(kInvalidUtf8Path));
    w.key(path);
    w.string(tag);
  }
  w.end_object();
  w.key("lists");
  w.begin_object();
  for (const auto& [name, entries] : catalog.lists) {
    w.key(name);
    w.begin_array();
    for (const std::string& path : entries) {
      if (auto ok = path_string(w, path); !ok) return ok;
    }
    w.end_array();
  }
  w.end_object();
  w.end_object();
  return {};
}

std::expected<std::string, std::string> catalog_file_text(const Catalog& catalog) {
  json::PrettyWriter w;
  if (auto ok = write_catalog(catalog, w); !ok) return std::unexpected(std::move(ok.error()));
  return w.take();
}

std::expected<std::string, std::string> base_file_text(const Base& base) {
  json::PrettyWriter w;
  w.begin_object();
  w.key("version");
  w.i64(base.version);
  w.key("catalog");
  if (auto ok = write_catalog(base.catalog, w); !ok) return std::unexpected(std::move(ok.error()));
  w.end_object();
  return w.take();
}

// --- Reading -----------------------------------------------------------------------

namespace {

using json::Reader;

// The whole list is read before the old favourites are cleared, so a failed read leaves them as
// they were. Repeats of one path collapse into one entry, and the list's own order is lost to the
// set's.
std::expected<void, json::Error> read_favorites(Reader& r, Catalog& c) {
  auto list = json::string_list_from_bytes(r);
  if (!list) return std::unexpected(std::move(list.error()));
  c.favorites.clear();
  for (std::string& path : *list) c.favorites.insert(std::move(path));
  return {};
}

// An object whose values `read_value` reads; a repeated key keeps the later value.
template <class Map, class ReadValue>
std::expected<void, json::Error> read_map(Reader& r, Map& out, ReadValue read_value) {
  // On an error partway through, the entries read so far stay in `out`.
  if (r.peek() != Reader::Next::Object) return std::unexpected(json::type_error(r, "a map"));
  if (auto b = r.begin_object(); !b) return b;
  out.clear();
  for (;;) {
    auto key = r.next_key();
    if (!key) return std::unexpected(std::move(key.error()));
    // An empty optional inside a successful result marks the end of the object.
    if (!*key) return {};
    auto value = read_value(r);
    if (!value) return std::unexpected(std::move(value.error()));
    // What counts as a repeated key is up to the map: in tags, "a//b.json" followed by "a/b.json"
    // is one entry with the second text under the first spelling, while setlist names must match
    // byte for byte.
    out.insert_or_assign(std::move(**key), std::move(*value));
  }
}

std::expected<void, json::Error> read_tags(Reader& r, Catalog& c) {
  return read_map(r, c.tags, [](Reader& in) { return json::string_from_text(in); });
}

std::expected<void, json::Error> read_lists(Reader& r, Catalog& c) {
  return read_map(r, c.lists, [](Reader& in) { return json::string_list_from_bytes(in); });
}

// The row order is also the order of the values in the array form, so moving a row changes how
// such a file is read.
constexpr json::TextField<Catalog> kCatalogFields[] = {
    {"favorites", json::kRequired, read_favorites},
    {"tags", json::kRequired, read_tags},
    {"lists", json::kRequired, read_lists},
};

// Uses the same table as read_catalog, so a catalog nested in a base follows the rules of a
// standalone one.
std::expected<void, json::Error> read_catalog_record(Reader& r, Catalog& c) {
  return json::read_text_record(r, "struct Catalog", kCatalogFields, c);
}

constexpr json::TextField<Base> kBaseFields[] = {
    {"version", json::kRequired, [](Reader& r, Base& b) { return json::read_into(r, b.version); }},
    {"catalog", json::kRequired, [](Reader& r, Base& b) { return read_catalog_record(r, b.catalog); }},
};

}  // namespace

std::expected<Catalog, std::string> read_catalog(std::string_view bytes) {
  auto catalog = json::read_text_document(bytes, "struct Catalog", kCatalogFields);
  if (!catalog) return std::unexpected(catalog.error().text());
  return std::move(*catalog);
}

std::expected<Base, std::string> read_base(std::string_view bytes) {
  auto base = json::read_text_document(bytes, "struct Base", kBaseFields);
  if (!base) return std::unexpected(base.error().text());
  return std::move(*base);
}

// Null is a success holding no catalog, distinct from an error. Other values are turned back into
// compact text so that read_catalog's rules apply; positions in error texts therefore refer to
// that text, not to the reply as received.
std::expected<std::optional<Catalog>, std::string> Catalog::from_json_value(const json::Value& value) {
  if (value.is_null()) return std::optional<Catalog>();
  auto catalog = read_catalog(json::to_compact(value));
  if (!catalog) return std::unexpected(std::move(catalog.error()));
  return std::optional<Catalog>(std::move(*catalog));
}

}  // namespace catalog_sync
