/*
 * Takes a second commit into the local library, so that the branch and the folder on disk end up
 * with the same tree. `merge_heads` drives it: it keeps the local head, moves forward to the
 * remote one, or merges both against their common ancestor. The merge decides path by path on blob
 * ids and opens chart contents only where both sides changed the same chart. `apply_tree` then
 * carries the difference between two entry maps to disk, and the branch moves only after that has
 * succeeded. The last two functions answer questions about committed trees and never look at the
 * folder.
 */
#include "sync/library_merge.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <system_error>

#include "json/utf8.h"
#include "storage/chart_file.h"
#include "storage/file_io.h"
#include "sync/chart_path.h"
#include "sync/conflict_name.h"
#include "sync/git_util.h"
#include "sync/merge.h"
#include "sync/pack.h"

namespace fs = std::filesystem;

namespace library_sync {
namespace {

std::unexpected<std::string> fail(std::string message) { return std::unexpected(std::move(message)); }

std::string system_error_text(int error) { return std::generic_category().message(error); }

// 1 when `commit` descends from `ancestor`, 0 when not, negative on a libgit2 failure.
int descends(const Library& library, const Oid& commit, const Oid& ancestor) {
  const git_oid a = git::to_git(commit);
  const git_oid b = git::to_git(ancestor);
  return git_graph_descendant_of(library.repository(), &a, &b);
}

// Any libgit2 failure counts as "no common ancestor", the same as two unrelated histories.
std::optional<Oid> merge_base(const Library& library, const Oid& local, const Oid& remote) {
  const git_oid a = git::to_git(local);
  const git_oid b = git::to_git(remote);
  git_oid base;
  if (git_merge_base(&base, library.repository(), &a, &b) != 0) return std::nullopt;
  return git::from_git(base);
}

std::optional<Oid> find(const LibraryEntries& entries, const std::string& path) {
  const auto it = entries.find(path);
  if (it == entries.end()) return std::nullopt;
  return it->second;
}

// The merged entry of one path and whether the local version needs a copy.
struct Decision {
  // None means the path is absent from the merged tree.
  std::optional<Oid> entry;
  // Set only where a local version exists, since `merged_entries` dereferences the local id to
  // name and fill the copy.
  bool copy = false;
};

// The per-path rules of a true merge, tried in order; the first that matches
// decides. Only the last-but-one row merges chart contents.
std::expected<Decision, std::string> decide(Library& library, std::optional<Oid> b, std::optional<Oid> l,
                                            std::optional<Oid> r) {
  if (l && r && *l == *r) return Decision{l};
  // An unchanged side yields to the other. With ids base 1, local 2, remote 1, the local edit 2
  // stays; the next rule does the same for a local deletion.
  if (b && l && r && *r == *b) return Decision{l};
  if (b && !l && r && *r == *b) return Decision{};
  if (!b && l && !r) return Decision{l};
  // The remote side deleted the path. With base 1 and local 1 it simply goes; with base 1 and
  // local 2 it goes too, but the edit survives as a conflict copy.
  if (b && l && !r) return Decision{std::nullopt, *l != *b};
  if (!l && !r) return Decision{};
  if (!b && !l && r) return Decision{r};
  // An unchanged remote was caught above, so here the remote side edited what the local side
  // deleted, and the edit wins over the deletion.
  if (b && !l && r) return Decision{r};
  if (b && l && r && *l == *b) return Decision{r};
  if (b && l && r) {
    // All three ids differ here. An empty result means the contents could not be combined: the
    // remote version takes the path and the local one becomes a copy.
    auto merged = merge_chart_blobs(library, *b, *l, *r);
    if (!merged) return std::unexpected(std::move(merged.error()));
    if (*merged) return Decision{*merged};
    return Decision{r, true};
  }
  return Decision{r, true};  // both created the path, with different contents
}

// Every path of three maps, sorted, once.
std::set<std::string> all_paths(const LibraryEntries& a, const LibraryEntries& b, const LibraryEntries& c) {
  std::set<std::string> paths;
  for (const LibraryEntries* entries : {&a, &b, &c}) {
    for (const auto& [path, id] : *entries) paths.insert(path);
  }
  return paths;
}

std::expected<LibraryEntries, std::string> merged_entries(Library& library, const LibraryEntries& base,
                                                          const LibraryEntries& local,
                                                          const LibraryEntries& remote) {
  LibraryEntries merged;
  // Collected apart and added after the loop, so that a path visited later cannot overwrite a
  // copy; where a copy's name is already an entry, the copy's id wins.
  LibraryEntries copies;
  for (const std::string& path : all_paths(base, local, remote)) {
    const std::optional<Oid> l = find(local, path);
    auto decision = decide(library, find(base, path), l, find(remote, path));
    if (!decision) return std::unexpected(std::move(decision.error()));
    if (decision->entry) merged[path] = *decision->entry;
    if (decision->copy) copies[conflict_copy_path(fs::path(path), oid_hex(*l)).generic_string()] = *l;
  }
  for (auto& [path, id] : copies) merged[path] = id;
  return merged;
}

// Overwrites the branch whatever it points at (the 1 is libgit2's force flag). Used only when
// `target` descends from the local head, so no local commit drops out of the history.
std::expected<void, std::string> point_branch(Library& library, const Oid& target) {
  const git_oid id = git::to_git(target);
  const std::string name(LIBRARY_BRANCH);
  git_reference* reference = nullptr;
  if (git_reference_create(&reference, library.repository(), name.c_str(), &id, 1, "Receive library") != 0) {
    return git::failure();
  }
  git_reference_free(reference);
  return {};
}

// The folders between the library folder and a relative path: "a" and "a/b" for "a/b/c.json".
void add_folders_of(std::string_view path, std::set<std::string>& folders) {
  for (std::size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', slash + 1)) {
    folders.insert(std::string(path.substr(0, slash)));
  }
}

// `lstat` does not follow a symbolic link, so a link, a folder or a missing file under this name
// is left alone and counts as success.
std::expected<void, std::string> remove_file(const fs::path& file) {
  struct stat st{};
  if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  if (::unlink(file.c_str()) != 0) return fail(system_error_text(errno));
  return {};
}

// Removes the remembered folders that no longer hold anything of `to`, the
// innermost first; a folder that is gone or still holds other files stays.
std::expected<void, std::string> remove_emptied_folders(const Library& library, const std::set<std::string>& folders,
                                                        const LibraryEntries& to) {
  std::set<std::string> needed;
  for (const auto& [path, id] : to) add_folders_of(path, needed);
  // A folder sorts before everything inside it ("a" before "a/b"), so walking backwards empties
  // the inner folder before its parent is tried.
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
    if (needed.contains(*it)) continue;
    const fs::path folder = library.root() / *it;
    // `rmdir` refuses a folder with content, which keeps files the library does not track. POSIX
    // lets a system report that as either ENOTEMPTY or EEXIST.
    if (::rmdir(folder.c_str()) != 0 && errno != ENOENT && errno != ENOTEMPTY && errno != EEXIST) {
      return fail(system_error_text(errno));
    }
  }
  return {};
}

std::expected<void, std::string> write_entry(const Library& library, const fs::path& file, std::string_view path,
                                             const Oid& blob) {
  const git_oid id = git::to_git(blob);
  git_blob* raw = nullptr;
  if (git_blob_lookup(&raw, library.repository(), &id) != 0) return git::failure();
  const git::Blob owned(raw);
  if (!file.has_parent_path()) return fail("Path has no parent folder");
  if (auto made = storage::create_folders(file.parent_path()); !made) return made;
  // A marker stands for its folder, which now exists; the file is written empty without looking at
  // the blob's content.
  if (fs::path(path).filename() == FOLDER_MARKER) {
    return storage::atomic_write(file, std::string_view(), storage::SETTINGS_FILE_CAP);
  }
  // The view borrows the blob's memory, so `owned` has to live until the chart is parsed.
  const std::string_view text(static_cast<const char*>(git_blob_rawcontent(owned.get())),
                              static_cast<std::size_t>(git_blob_rawsize(owned.get())));
  if (!json::is_utf8(text)) return fail("Chart blob is not valid UTF-8");
  auto chart = model::Chart::from_json(text);
  if (!chart) return std::unexpected(std::move(chart.error()));
  return storage::export_chart(file, *chart);
}

}  // namespace

std::expected<Oid, std::string> merge_heads(Library& library, const Oid& remote) {
  const std::optional<Oid> local = library.head();
  if (!local) return fail("Library has no history");
  // libgit2 does not count a commit as its own descendant, so without this test equal heads would
  // reach the true merge and gain a needless commit.
  if (*local == remote) return *local;
  const int local_descends = descends(library, *local, remote);
  if (local_descends < 0) return git::failure();
  if (local_descends == 1) return *local;

  auto local_entries = read_commit_entries(library, local);
  if (!local_entries) return std::unexpected(std::move(local_entries.error()));
  auto remote_entries = read_commit_entries(library, remote);
  if (!remote_entries) return std::unexpected(std::move(remote_entries.error()));

  const int remote_descends = descends(library, remote, *local);
  if (remote_descends < 0) return git::failure();
  // The remote head already contains the local history, so no merge commit is needed. The folder
  // comes first: if writing fails, the branch still names the local commit.
  if (remote_descends == 1) {
    if (auto applied = apply_tree(library, *local_entries, *remote_entries); !applied) {
      return std::unexpected(std::move(applied.error()));
    }
    if (auto pointed = point_branch(library, remote); !pointed) return std::unexpected(std::move(pointed.error()));
    return remote;
  }

  // Without a common ancestor the base stays empty: no deletion can be recognised, paths on one
  // side are kept, and paths that differ on both sides get the remote version plus a local copy.
  LibraryEntries base_entries;
  if (const std::optional<Oid> base = merge_base(library, *local, remote)) {
    auto read = read_commit_entries(library, base);
    if (!read) return std::unexpected(std::move(read.error()));
    base_entries = std::move(*read);
  }
  auto merged = merged_entries(library, base_entries, *local_entries, *remote_entries);
  if (!merged) return std::unexpected(std::move(merged.error()));
  // Built before the folder is touched, so a tree that cannot be stored changes nothing on disk.
  auto tree = build_tree(library, *merged);
  if (!tree) return std::unexpected(std::move(tree.error()));
  if (auto applied = apply_tree(library, *local_entries, *merged); !applied) {
    return std::unexpected(std::move(applied.error()));
  }
  // The local head must be the first parent, because `commit` is refused when the branch does not
  // point at it.
  return commit(library, *tree, {*local, remote}, "Merge library across devices");
}

std::expected<model::Chart, std::string> read_chart_blob(const Library& library, const Oid& blob) {
  const git_oid id = git::to_git(blob);
  git_blob* raw = nullptr;
  if (git_blob_lookup(&raw, library.repository(), &id) != 0) return git::failure();
  const git::Blob owned(raw);
  const std::string_view text(static_cast<const char*>(git_blob_rawcontent(owned.get())),
                              static_cast<std::size_t>(git_blob_rawsize(owned.get())));
  if (!json::is_utf8(text)) return fail("Chart blob is not valid UTF-8");
  return model::Chart::from_json(text);
}

// Three outcomes: an error when a blob cannot be read or merging fails, an empty optional when the
// charts cannot be combined, otherwise the id of a newly stored blob. No tree refers to that blob
// until `build_tree` runs.
std::expected<std::optional<Oid>, std::string> merge_chart_blobs(Library& library, const Oid& base, const Oid& local,
                                                                 const Oid& remote) {
  auto b = read_chart_blob(library, base);
  if (!b) return std::unexpected(std::move(b.error()));
  auto l = read_chart_blob(library, local);
  if (!l) return std::unexpected(std::move(l.error()));
  auto r = read_chart_blob(library, remote);
  if (!r) return std::unexpected(std::move(r.error()));
  auto merged = merge_charts(*b, *l, *r);
  if (!merged) return std::unexpected(std::move(merged.error()));
  if (!*merged) return std::optional<Oid>();
  const std::string text = (*merged)->to_pretty_json();
  git_oid id;
  if (git_blob_create_from_buffer(&id, library.repository(), text.data(), text.size()) != 0) return git::failure();
  return std::optional<Oid>(git::from_git(id));
}

// Compares the two maps, not the files, so `from` has to describe the folder as it stands. An
// entry with the same id in both is skipped, even if its file is missing.
std::expected<void, std::string> apply_tree(Library& library, const LibraryEntries& from, const LibraryEntries& to) {
  // Both maps are checked in full before the first change, so one refused path leaves the folder
  // as it was.
  for (const LibraryEntries* entries : {&from, &to}) {
    for (const auto& [path, id] : *entries) {
      if (auto checked = check_library_path(library.root(), path); !checked) {
        return std::unexpected(std::move(checked.error()));
      }
    }
  }

  // Removals and emptied folders come before the writes, which frees their names for new entries.
  std::set<std::string> touched_folders;
  for (const auto& [path, id] : from) {
    if (to.contains(path)) continue;
    if (auto removed = remove_file(library.root() / path); !removed) return removed;
    add_folders_of(path, touched_folders);
  }
  if (auto removed = remove_emptied_folders(library, touched_folders, to); !removed) return removed;

  for (const auto& [path, id] : to) {
    if (const auto before = from.find(path); before != from.end() && before->second == id) continue;
    // The first pass dropped its results; this call supplies the file path to write to.
    auto file = check_library_path(library.root(), path);
    if (!file) return std::unexpected(std::move(file.error()));
    if (auto written = write_entry(library, *file, path, id); !written) return written;
  }
  return {};
}

std::expected<std::vector<Conflict>, std::string> conflicts_in_head(const Library& library) {
  auto entries = read_commit_entries(library, library.head());
  if (!entries) return std::unexpected(std::move(entries.error()));
  std::vector<Conflict> conflicts;
  for (const auto& [path, id] : *entries) {
    // Goes by the name alone: the chart it was copied from need not be in the tree any more.
    if (auto chart = parse_conflict_name(fs::path(path))) conflicts.push_back({*chart, fs::path(path)});
  }
  return conflicts;
}

std::expected<std::vector<std::string>, std::string> changed_since_acknowledged(const Library& library) {
  auto acknowledged = read_commit_entries(library, library.reference_target(ACKNOWLEDGED_HEAD));
  if (!acknowledged) return std::unexpected(std::move(acknowledged.error()));
  auto current = read_commit_entries(library, library.head());
  if (!current) return std::unexpected(std::move(current.error()));
  std::vector<std::string> changed;
  for (const std::string& path : all_paths(*acknowledged, *current, {})) {
    // An absent path compares as none, so additions and deletions count as well as edits: none
    // against 5, 5 against none and 5 against 6 are all listed, 5 against 5 is not.
    if (find(*acknowledged, path) != find(*current, path)) changed.push_back(path);
  }
  return changed;
}

}  // namespace library_sync
