#include "sync/chart_path.h"

#include <sys/stat.h>

#include <optional>
#include <vector>

namespace library_sync {
namespace {

// One component of a "/"-separated path, split the way the platform's path
// functions split it: repeated separators and "." segments are dropped, except
// a "." that begins a relative path.
struct Component {
  enum Kind { Root, CurDir, ParentDir, Normal } kind;
  std::string_view name;  // Normal only
};

std::vector<Component> components(std::string_view path) {
  std::vector<Component> out;
  std::size_t at = 0;
  if (path.starts_with('/')) {
    out.push_back({Component::Root, {}});
  } else if (path == "." || path.starts_with("./")) {
    out.push_back({Component::CurDir, {}});
    at = 1;
  }
  while (at < path.size()) {
    const std::size_t slash = path.find('/', at);
    const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
    const std::string_view part = path.substr(at, end - at);
    if (part == "..") {
      out.push_back({Component::ParentDir, {}});
    } else if (!part.empty() && part != ".") {
      out.push_back({Component::Normal, part});
    }
    at = end + 1;
  }
  return out;
}

// The last component when it is a plain name.
std::optional<std::string_view> file_name(std::string_view path) {
  const auto parts = components(path);
  if (parts.empty() || parts.back().kind != Component::Normal) return std::nullopt;
  return parts.back().name;
}

bool equals_ascii_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool is_chart_name(std::string_view path) {
  const auto name = file_name(path);
  if (!name) return false;
  const std::size_t dot = name->rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  // Non-UTF-8 bytes can never equal either extension, so no separate check.
  const std::string_view extension = name->substr(dot + 1);
  return equals_ascii_nocase(extension, "json") || equals_ascii_nocase(extension, "quillet");
}

std::unexpected<std::string> invalid_chart_path() { return std::unexpected(std::string("Invalid chart path")); }

}  // namespace

bool is_chart_file(const std::filesystem::path& path) { return is_chart_name(path.native()); }

std::expected<void, std::string> check_chart_path(std::string_view relative) {
  if (relative.empty() || relative.find('\\') != std::string_view::npos ||
      relative.find('\0') != std::string_view::npos) {
    return invalid_chart_path();
  }
  if (!is_chart_name(relative) && file_name(relative) != FOLDER_MARKER) return invalid_chart_path();
  for (const Component& part : components(relative)) {
    if (part.kind != Component::Normal) return invalid_chart_path();
    if (part.name.starts_with('.') && part.name != FOLDER_MARKER) return invalid_chart_path();
  }
  return {};
}

std::expected<std::filesystem::path, std::string> check_library_path(const std::filesystem::path& library,
                                                                     std::string_view relative) {
  if (auto checked = check_chart_path(relative); !checked) return std::unexpected(checked.error());
  std::filesystem::path path = library;
  for (const Component& part : components(relative)) {
    path /= part.name;
    // lstat: a final symbolic link is looked at, not followed. A prefix that
    // does not exist (or cannot be examined) is fine: nothing is there yet.
    struct stat st{};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      return std::unexpected(std::string("Symbolic links cannot be synced"));
    }
  }
  return path;
}

}  // namespace library_sync
