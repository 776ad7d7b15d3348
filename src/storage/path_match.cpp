#include "storage/path_match.h"

#include <algorithm>

namespace storage {

std::vector<std::string> path_components(const std::filesystem::path& path) {
  std::vector<std::string> out;
  bool first = true;
  for (const std::filesystem::path& element : path) {
    const std::string& name = element.native();
    // An empty element stands for a trailing separator.
    const bool keep = !name.empty() && (name != "." || (first && path.is_relative()));
    if (keep) out.push_back(name);
    first = false;
  }
  return out;
}

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
  return path_components(a) == path_components(b);
}

std::optional<std::filesystem::path> path_below(const std::filesystem::path& path,
                                                const std::filesystem::path& folder) {
  const auto inner = path_components(path);
  const auto outer = path_components(folder);
  if (outer.size() > inner.size() || !std::equal(outer.begin(), outer.end(), inner.begin())) return std::nullopt;
  std::filesystem::path rest;
  for (auto it = inner.begin() + static_cast<std::ptrdiff_t>(outer.size()); it != inner.end(); ++it) rest /= *it;
  return rest;
}

bool PathLess::operator()(const std::filesystem::path& a, const std::filesystem::path& b) const {
  return path_components(a) < path_components(b);
}

}  // namespace storage
