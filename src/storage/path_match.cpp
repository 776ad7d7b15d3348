/*
 * Splits the text of paths into components and compares them in step, without asking the file
 * system. Everything rests on one cursor that yields a root and then each name, so equality,
 * ordering and the test for lying below a folder agree on which spellings are the same. Equality
 * and ordering walk two cursors and stop at the first difference, while the folder test collects
 * both lists first.
 */
#include "storage/path_match.h"

#include <algorithm>
#include <string_view>

namespace storage {

namespace {

// The components of a path's text, one at a time and without copies.
// Ordered sets and maps of paths compare often, so comparing allocates
// nothing. (std::filesystem::path's own iteration would also yield "//" as
// one element for a path of slashes alone.)
class ComponentCursor {
 public:
  // Keeps a view of the text, so the path must outlive the cursor.
  explicit ComponentCursor(std::string_view text) : text_(text), absolute_(!text.empty() && text[0] == '/') {}

  // "/a//./b/" gives "/", "a", "b" and then none, and further calls keep giving none. "./a" keeps
  // its leading ".".
  std::optional<std::string_view> next() {
    if (first_ && absolute_) {
      first_ = false;
      return std::string_view("/");
    }
    while (true) {
      pos_ = text_.find_first_not_of('/', pos_);
      if (pos_ == std::string_view::npos) return std::nullopt;
      const std::size_t end = std::min(text_.find('/', pos_), text_.size());
      const std::string_view name = text_.substr(pos_, end - pos_);
      pos_ = end;
      const bool leading = first_;
      first_ = false;
      if (name != "." || leading) return name;
    }
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  bool absolute_;
  bool first_ = true;
};

}  // namespace

std::vector<std::string> path_components(const std::filesystem::path& path) {
  std::vector<std::string> out;
  ComponentCursor cursor(path.native());
  while (const std::optional<std::string_view> name = cursor.next()) out.emplace_back(*name);
  return out;
}

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
  ComponentCursor left(a.native());
  ComponentCursor right(b.native());
  while (true) {
    const std::optional<std::string_view> x = left.next();
    const std::optional<std::string_view> y = right.next();
    if (x != y) return false;
    // Both are none here, so the two paths ended together.
    if (!x) return true;
  }
}

std::optional<std::filesystem::path> path_below(const std::filesystem::path& path,
                                                const std::filesystem::path& folder) {
  const auto inner = path_components(path);
  const auto outer = path_components(folder);
  // The size test comes first because `std::equal` would otherwise read past the end of `inner`.
  // "/a/b/c" below "/a/" gives "b/c", while "/ab" is not below "/a".
  if (outer.size() > inner.size() || !std::equal(outer.begin(), outer.end(), inner.begin())) return std::nullopt;
  std::filesystem::path rest;
  for (auto it = inner.begin() + static_cast<std::ptrdiff_t>(outer.size()); it != inner.end(); ++it) rest /= *it;
  return rest;
}

bool PathLess::operator()(const std::filesystem::path& a, const std::filesystem::path& b) const {
  ComponentCursor left(a.native());
  ComponentCursor right(b.native());
  while (true) {
    const std::optional<std::string_view> x = left.next();
    const std::optional<std::string_view> y = right.next();
    // This test comes before the one for `x`, so paths that end together are not less than each
    // other, as a strict order requires. A path sorts before those below it.
    if (!y) return false;
    if (!x) return true;
    if (const int order = x->compare(*y); order != 0) return order < 0;
  }
}

}  // namespace storage
