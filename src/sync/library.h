// The library folder mirrored into a bare Git repository.
//
// Each commit of "refs/heads/library" is a complete picture of the library
// folder: every chart as a blob in canonical form (the chart file's pretty
// JSON) and every folder below the library as a ".quillet-folder" entry
// holding the empty blob. Git serves only as object store and history: no
// working tree, no index on disk, no remote; the repository's own HEAD is
// never read or moved.
//
// A `Library` belongs to the sync worker thread. Other threads that read the
// history open the repository by its path with a handle of their own.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct git_repository;
struct git_reference;

namespace library_sync {

// The library branch, and the newest library commit the peer is known to have.
inline constexpr std::string_view LIBRARY_BRANCH = "refs/heads/library";
inline constexpr std::string_view ACKNOWLEDGED_HEAD = "refs/remotes/mac/library";

// Limits of one library: entries (charts and folder markers together) and the
// size of one chart file.
inline constexpr std::size_t MAX_LIBRARY_ENTRIES = 10'000;
inline constexpr std::uint64_t MAX_CHART_BYTES = 100'663'296;  // 96 MiB

// The committer of every library commit is the program itself: the name
// "Quillet" and this address. The deployment may set another address in the
// environment variable VARNOK_COMMITTER_EMAIL.
inline constexpr std::string_view COMMITTER_NAME = "Quillet";
inline constexpr std::string_view DEFAULT_COMMITTER_EMAIL = "library-sync@varnok.invalid";
std::string committer_email();

// A Git object id (SHA-1), ordered by its bytes.
struct Oid {
  std::array<std::uint8_t, 20> bytes{};
  friend auto operator<=>(const Oid&, const Oid&) = default;
};

// 40 lower-case hexadecimal digits.
std::string oid_hex(const Oid& id);
// The id written as 40 hexadecimal digits (either case); libgit2's message otherwise.
std::expected<Oid, std::string> parse_oid(std::string_view hex);

// One library tree: library-relative path ("/" separators, no leading "/")
// to blob id, in the byte order of the paths.
using LibraryEntries = std::map<std::string, Oid>;

class Library {
 public:
  // Creates the library folder (and missing parents) unless it is a symbolic
  // link ("The library must be a regular directory."), then opens the bare
  // repository at `repository`, or creates it there when nothing is there.
  static std::expected<Library, std::string> open(const std::filesystem::path& root,
                                                  const std::filesystem::path& repository);

  Library(Library&& other) noexcept;
  Library& operator=(Library&& other) noexcept;
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  ~Library();

  // The commit "refs/heads/library" points at; none when the reference is
  // missing, symbolic or unreadable.
  std::optional<Oid> head() const;

  // Commits the library folder when its tree differs from the branch's and
  // returns the branch's commit afterwards. Reads chart files, never writes
  // them. The caller holds the library's LibraryLock for the whole call.
  std::expected<Oid, std::string> snapshot();

  // The commit a named direct reference points at (see reference_target).
  std::optional<Oid> reference_target(std::string_view name) const;

  // Points "refs/remotes/mac/library" at `head`, overwriting, with the
  // reflog message "Shared library acknowledged".
  std::expected<void, std::string> acknowledge(const Oid& head);

  // Whether the repository holds a commit with this id.
  bool has_commit(const Oid& id) const;

  const std::filesystem::path& root() const { return root_; }
  git_repository* repository() const { return repository_; }

  // Chart blobs already read as valid charts. A blob's content never changes,
  // so a received tree's charts are parsed once per worker, not on every read
  // of a tree that holds them.
  bool is_verified_chart(const Oid& blob) const { return verified_charts_.contains(blob); }
  void remember_verified_chart(const Oid& blob) const;

 private:
  Library(std::filesystem::path root, git_repository* repository) : root_(std::move(root)), repository_(repository) {}

  std::filesystem::path root_;
  git_repository* repository_ = nullptr;
  mutable std::set<Oid> verified_charts_;
};

// Appends to `paths` every chart file below `folder` and a ".quillet-folder"
// path for every folder below it, skipping names that begin with "." (and
// hidden folders' contents), symbolic links and files that are not charts.
// Fails with "Too many library entries", "Too many charts", "Chart too large"
// or the system's text.
std::expected<void, std::string> walk_library(const std::filesystem::path& folder,
                                              std::vector<std::filesystem::path>& paths);

// Writes the entries as nested trees (every file mode 100644) and returns the
// root tree's id, or libgit2's message.
std::expected<Oid, std::string> build_tree(Library& library, const LibraryEntries& entries);

// Commits `tree` with `parents` (in order) and `message`, author and committer
// the program at the current time, updating "refs/heads/library". libgit2
// refuses (with its message) when the branch does not point at the first parent.
std::expected<Oid, std::string> commit(Library& library, const Oid& tree, const std::vector<Oid>& parents,
                                       std::string_view message);

// The commit a direct reference points at; none for a symbolic one. Frees the reference.
std::optional<Oid> reference_target(git_reference* reference);

}  // namespace library_sync
