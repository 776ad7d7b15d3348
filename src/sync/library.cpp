/*
 * Records a folder of charts as commits in a bare Git repository, through libgit2. A snapshot
 * walks the folder, stores each chart's canonical text as a blob, builds a tree from the blobs and
 * commits it on the library branch when it differs from the branch's current tree. A second
 * reference keeps the head that was last acknowledged. Library::open comes first: it initialises
 * libgit2 and yields the object that owns the repository handle the other steps share. Failures
 * travel back as text, mostly libgit2's own message.
 */
#include "sync/library.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>

#include "json/utf8.h"
#include "storage/chart_file.h"
#include "sync/chart_path.h"
#include "sync/git_util.h"

namespace fs = std::filesystem;

namespace library_sync {

namespace git {

// libgit2 counts its initialisations; the flag keeps this function's share at one however many
// threads arrive, and late ones wait until the first is done.
void ensure_initialised() {
  static std::once_flag once;
  std::call_once(once, [] { git_libgit2_init(); });
}

std::string last_error() {
  // To be read straight after the failed call: a later failure on this thread replaces the
  // message, which is why the text is copied out.
  const git_error* error = git_error_last();
  if (error == nullptr || error->message == nullptr) return "Unknown Git error";
  return error->message;
}

}  // namespace git

namespace {

std::unexpected<std::string> fail(std::string message) { return std::unexpected(std::move(message)); }

std::string system_error_text(int error) { return std::generic_category().message(error); }

}  // namespace

std::string committer_email() {
  const char* configured = std::getenv("VARNOK_COMMITTER_EMAIL");
  if (configured != nullptr && *configured != '\0') return configured;
  return std::string(DEFAULT_COMMITTER_EMAIL);
}

std::string oid_hex(const Oid& id) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(40);
  for (std::uint8_t byte : id.bytes) {
    // The high half goes first: byte 0x3A becomes "3a".
    text.push_back(kHex[byte >> 4]);
    text.push_back(kHex[byte & 15]);
  }
  return text;
}

std::expected<Oid, std::string> parse_oid(std::string_view hex) {
  git::ensure_initialised();
  git_oid id;
  // git_oid_fromstrn accepts a short prefix; a commit id must be whole.
  if (hex.size() != GIT_OID_HEXSZ) {
    return fail("unable to parse OID - contains invalid characters or is not 40 characters long");
  }
  if (git_oid_fromstrn(&id, hex.data(), hex.size()) != 0) return git::failure();
  return git::from_git(id);
}

// ---------------------------------------------------------------------------
// Library

std::expected<Library, std::string> Library::open(const fs::path& root, const fs::path& repository) {
  git::ensure_initialised();
  struct stat st{};
  // lstat looks at the link itself. It must run before create_directories, which would accept a
  // link to a folder. A missing root makes lstat fail and is created below.
  if (::lstat(root.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    return fail("The library must be a regular directory.");
  }
  std::error_code ec;
  fs::create_directories(root, ec);
  if (ec) return fail(ec.message());

  git_repository* repo = nullptr;
  // symlink_status counts a dangling link as present, so such a path goes to the open call, which
  // fails, and no repository is created through it.
  if (fs::exists(fs::symlink_status(repository, ec))) {
    if (git_repository_open_bare(&repo, repository.c_str()) != 0) return git::failure();
  } else {
    // HEAD names the library branch, so that git's own tools show it; the
    // program itself never reads HEAD.
    git_repository_init_options options = GIT_REPOSITORY_INIT_OPTIONS_INIT;
    options.flags = GIT_REPOSITORY_INIT_BARE | GIT_REPOSITORY_INIT_MKPATH;
    options.initial_head = "library";
    if (git_repository_init_ext(&repo, repository.c_str(), &options) != 0) return git::failure();
  }
  return Library(root, repo);
}

// The source is left with a null repository, which its destructor skips; two owners would free the
// handle twice.
Library::Library(Library&& other) noexcept
    : root_(std::move(other.root_)),
      repository_(std::exchange(other.repository_, nullptr)),
      verified_charts_(std::move(other.verified_charts_)) {}

Library& Library::operator=(Library&& other) noexcept {
  if (this != &other) {
    if (repository_ != nullptr) git_repository_free(repository_);
    root_ = std::move(other.root_);
    repository_ = std::exchange(other.repository_, nullptr);
    verified_charts_ = std::move(other.verified_charts_);
  }
  return *this;
}

Library::~Library() {
  if (repository_ != nullptr) git_repository_free(repository_);
}

std::optional<Oid> Library::reference_target(std::string_view name) const {
  git_reference* reference = nullptr;
  // libgit2 needs a NUL-terminated name, which a string_view does not promise. A lookup that fails
  // for whatever reason reads as no target.
  const std::string text(name);
  if (git_reference_lookup(&reference, repository_, text.c_str()) != 0) return std::nullopt;
  return library_sync::reference_target(reference);
}

std::optional<Oid> Library::head() const { return reference_target(LIBRARY_BRANCH); }

std::expected<void, std::string> Library::acknowledge(const Oid& head) {
  const git_oid id = git::to_git(head);
  git_reference* reference = nullptr;
  const std::string name(ACKNOWLEDGED_HEAD);
  // The 1 lets an existing reference be overwritten, so each acknowledgement moves it to the new
  // head.
  if (git_reference_create(&reference, repository_, name.c_str(), &id, 1, "Shared library acknowledged") != 0) {
    return git::failure();
  }
  git_reference_free(reference);
  return {};
}

void Library::remember_verified_chart(const Oid& blob) const {
  // Bounded: a long history of edits must not grow the set without end.
  if (verified_charts_.size() >= 4 * MAX_LIBRARY_ENTRIES) verified_charts_.clear();
  verified_charts_.insert(blob);
}

bool Library::has_commit(const Oid& id) const {
  const git_oid oid = git::to_git(id);
  git_commit* found = nullptr;
  if (git_commit_lookup(&found, repository_, &oid) != 0) return false;
  git_commit_free(found);
  return true;
}

// Takes ownership of `reference` and frees it whatever its type. The target is copied out before
// that because it points into the reference. A symbolic reference yields none.
std::optional<Oid> reference_target(git_reference* reference) {
  if (reference == nullptr) return std::nullopt;
  std::optional<Oid> target;
  if (git_reference_type(reference) == GIT_REFERENCE_DIRECT) {
    if (const git_oid* id = git_reference_target(reference)) target = git::from_git(*id);
  }
  git_reference_free(reference);
  return target;
}

// ---------------------------------------------------------------------------
// Snapshot

std::expected<void, std::string> walk_library(const fs::path& folder, std::vector<fs::path>& paths) {
  std::error_code ec;
  fs::directory_iterator items(folder, ec);
  if (ec) return fail(ec.message());
  for (const fs::directory_iterator end; items != end; items.increment(ec)) {
    if (ec) return fail(ec.message());
    const fs::path& path = items->path();
    const std::string name = path.filename().native();
    if (!name.empty() && name.front() == '.') continue;  // lock, markers, hidden files and folders
    // Links are not followed, so a link to a folder is neither a directory nor a regular file here
    // and is left out, which also keeps the walk from going round in a cycle.
    const fs::file_status status = items->symlink_status(ec);
    if (ec) return fail(ec.message());
    if (fs::is_directory(status)) {
      // Each visible folder gets a marker entry, with or without charts in it, because a Git tree
      // cannot record an empty folder. Markers count towards the limit: the test after this push
      // and the one before a chart's push both allow exactly MAX_LIBRARY_ENTRIES.
      paths.push_back(path / FOLDER_MARKER);
      if (paths.size() > MAX_LIBRARY_ENTRIES) return fail("Too many library entries");
      if (auto walked = walk_library(path, paths); !walked) return walked;
    } else if (fs::is_regular_file(status) && is_chart_file(path)) {
      struct stat st{};
      if (::lstat(path.c_str(), &st) != 0) return fail(system_error_text(errno));
      if (static_cast<std::uint64_t>(st.st_size) > MAX_CHART_BYTES) return fail("Chart too large");
      if (paths.size() >= MAX_LIBRARY_ENTRIES) return fail("Too many charts");
      paths.push_back(path);
    }
    // Anything else (other files, symbolic links, sockets, devices) is not part of the library.
  }
  // A failed increment turns the iterator into the end, so the loop stops without reaching its own
  // check and the error is seen here.
  if (ec) return fail(ec.message());
  return {};
}

namespace {

// The library-relative form of a path that the walk produced below `root`.
std::string relative_text(const fs::path& root, const fs::path& path) {
  // Works on the text alone, without the disk, and gives forward slashes, as Git paths need.
  return path.lexically_relative(root).generic_string();
}

std::expected<Oid, std::string> store_blob(Library& library, std::string_view contents) {
  git_oid id;
  if (git_blob_create_from_buffer(&id, library.repository(), contents.data(), contents.size()) != 0) {
    return git::failure();
  }
  return git::from_git(id);
}

// The bytes stored for one walked path: nothing for a marker, else the
// chart's canonical form.
std::expected<std::string, std::string> canonical_contents(const fs::path& path, std::string_view relative) {
  // Tested before the import because a marker path need not exist on disk.
  if (fs::path(relative).filename() == FOLDER_MARKER) return std::string();
  auto chart = storage::import_chart(path);
  if (!chart) return std::unexpected(std::move(chart.error()));
  return chart->to_pretty_json();
}

}  // namespace

// Blobs are written while the paths are checked one by one, so a failure midway can leave some in
// the repository, but the branch stays where it was.
std::expected<Oid, std::string> Library::snapshot() {
  std::vector<fs::path> paths;
  if (auto walked = walk_library(root_, paths); !walked) return std::unexpected(std::move(walked.error()));

  LibraryEntries entries;
  for (const fs::path& path : paths) {
    const std::string relative = relative_text(root_, path);
    if (!json::is_utf8(relative)) return fail("Non-UTF-8 path");
    if (auto checked = check_chart_path(relative); !checked) return std::unexpected(std::move(checked.error()));
    auto contents = canonical_contents(path, relative);
    if (!contents) return std::unexpected(std::move(contents.error()));
    auto blob = store_blob(*this, *contents);
    if (!blob) return std::unexpected(std::move(blob.error()));
    entries[relative] = *blob;
  }

  auto tree = build_tree(*this, entries);
  if (!tree) return std::unexpected(std::move(tree.error()));

  const std::optional<Oid> branch = head();
  if (!branch) return commit(*this, *tree, {}, "Create library");
  const git_oid branch_id = git::to_git(*branch);
  git_commit* found = nullptr;
  if (git_commit_lookup(&found, repository_, &branch_id) != 0) return git::failure();
  const git::Commit current(found);
  // A tree id depends only on names, modes and contents, so equal ids mean that nothing changed.
  // An edit that leaves the canonical text the same makes no commit.
  if (git::from_git(*git_commit_tree_id(current.get())) == *tree) return *branch;
  return commit(*this, *tree, {*branch}, "Save local changes");
}

std::expected<Oid, std::string> build_tree(Library& library, const LibraryEntries& entries) {
  // This index lives in memory and belongs to no repository. It sorts its entries, so the order in
  // which they are added does not affect the tree id.
  git_index* raw = nullptr;
  if (git_index_new(&raw) != 0) return git::failure();
  const git::Index index(raw);
  for (const auto& [path, blob] : entries) {
    git_index_entry entry;
    std::memset(&entry, 0, sizeof entry);
    entry.mode = GIT_FILEMODE_BLOB;
    entry.id = git::to_git(blob);
    entry.path = path.c_str();
    if (git_index_add(index.get(), &entry) != 0) return git::failure();
  }
  git_oid tree;
  if (git_index_write_tree_to(&tree, index.get(), library.repository()) != 0) return git::failure();
  return git::from_git(tree);
}

// Moves the library branch to the new commit. libgit2 refuses when the first parent is not the
// branch's current tip, so a branch that moved in the meantime gives a failure and keeps its
// commits.
std::expected<Oid, std::string> commit(Library& library, const Oid& tree, const std::vector<Oid>& parents,
                                       std::string_view message) {
  const std::string name(COMMITTER_NAME);
  const std::string email = committer_email();
  git_signature* raw_signature = nullptr;
  if (git_signature_now(&raw_signature, name.c_str(), email.c_str()) != 0) return git::failure();
  const git::Signature signature(raw_signature);

  const git_oid tree_id = git::to_git(tree);
  git_tree* raw_tree = nullptr;
  if (git_tree_lookup(&raw_tree, library.repository(), &tree_id) != 0) return git::failure();
  const git::Tree owned_tree(raw_tree);

  // Two lists over the same commits: the first frees them on every return, the second is the
  // pointer array that libgit2 takes.
  std::vector<git::Commit> owned_parents;
  std::vector<const git_commit*> parent_list;
  for (const Oid& parent : parents) {
    const git_oid id = git::to_git(parent);
    git_commit* found = nullptr;
    if (git_commit_lookup(&found, library.repository(), &id) != 0) return git::failure();
    owned_parents.emplace_back(found);
    parent_list.push_back(found);
  }

  const std::string branch(LIBRARY_BRANCH);
  const std::string text(message);
  git_oid id;
  if (git_commit_create(&id, library.repository(), branch.c_str(), signature.get(), signature.get(), nullptr,
                        text.c_str(), owned_tree.get(), parent_list.size(), parent_list.data()) != 0) {
    return git::failure();
  }
  return git::from_git(id);
}

}  // namespace library_sync
