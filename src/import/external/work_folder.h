// The private folder of one recognition call, and the one way files are
// written into it.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace import::external::detail {

// A folder made by mkdtemp (mode 0700) in the system's temporary folder,
// removed with everything in it when dropped. Removal does not follow
// symbolic links the programs left in it.
class WorkFolder {
 public:
  // `pattern` ends in "XXXXXX", which mkdtemp fills.
  static std::expected<WorkFolder, std::string> create(std::string_view pattern);
  WorkFolder(WorkFolder&& other) noexcept;
  WorkFolder& operator=(WorkFolder&&) = delete;
  WorkFolder(const WorkFolder&) = delete;
  ~WorkFolder();

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  explicit WorkFolder(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

// Writes a file that must not exist yet (mode 0600).
std::expected<void, std::error_code> write_new_file(const std::filesystem::path& path,
                                                    std::span<const std::uint8_t> bytes);

}  // namespace import::external::detail
