// The repertoire catalog: favourite charts, one tag text per chart and named
// setlists, all naming charts by their path relative to the library folder.
//
// Catalog paths compare as paths: "Jazz//Blue.json", "Jazz/./Blue.json" and
// "Jazz/Blue.json" are one path, and paths order component by component, so
// "a/b.json" sorts before "a-b.json". Setlist names and tag texts compare as
// bytes.
//
// Both profile files ("repertoire.json" with the catalog, "repertoire-base.json"
// with the last catalog agreed with the service and its version) are written
// in the pretty form of the JSON writer and read with the record rules of
// json/text_record.h (any key order, every key required, unknown keys ignored,
// or an array of the values in field order).
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"
#include "json/write.h"

namespace catalog_sync {

// Component-wise order of catalog paths; equivalent paths are one path.
struct PathLess {
  bool operator()(std::string_view a, std::string_view b) const;
  using is_transparent = void;
};
bool same_catalog_path(std::string_view a, std::string_view b);

using Setlist = std::vector<std::string>;
bool same_setlist(const Setlist& a, const Setlist& b);

struct Catalog {
  std::set<std::string, PathLess> favorites;
  std::map<std::string, std::string, PathLess> tags;
  std::map<std::string, Setlist> lists;  // by name, in byte order

  // Favourites as paths, tags by path with byte-identical texts, setlists by
  // name with equal entries in the same order.
  friend bool operator==(const Catalog& a, const Catalog& b);

  // The catalog in a reply of the service; none for null.
  static std::expected<std::optional<Catalog>, std::string> from_json_value(const json::Value& value);
};

struct Base {
  std::int64_t version = 0;  // 0: never agreed
  Catalog catalog;
  friend bool operator==(const Base&, const Base&) = default;
};

// Not empty, no root, no leading "." component, no "..", a chart file
// ("json" or "quillet" in any case), no backslash and no NUL.
bool is_catalog_path(std::string_view path);
// Every favourite, tag key and setlist entry is a catalog path.
bool validate_catalog(const Catalog& catalog);

inline constexpr std::string_view kInvalidUtf8Path = "path contains invalid UTF-8 characters";

// Appends the catalog object at the writer's current indent.
std::expected<void, std::string> write_catalog(const Catalog& catalog, json::PrettyWriter& writer);
// The whole content of "repertoire.json" / "repertoire-base.json".
std::expected<std::string, std::string> catalog_file_text(const Catalog& catalog);
std::expected<std::string, std::string> base_file_text(const Base& base);

// Reads a whole file; failures end with " at line {} column {}".
std::expected<Catalog, std::string> read_catalog(std::string_view bytes);
std::expected<Base, std::string> read_base(std::string_view bytes);

}  // namespace catalog_sync
