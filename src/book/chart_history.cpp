/*
 * Lists the distinct contents one chart path has had on a branch, and reads one of them back by
 * its blob id. start_history moves the request into a detached thread, where the worker walks the
 * commits and sends a single list. The worker and read_history_blob each hold their own GitLibrary
 * and repository handle, so they share no Git object.
 */
#include "book/chart_history.h"

#include <git2.h>

#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <utility>

#include "json/utf8.h"

namespace book {

namespace {

// libgit2 counts its initialisations; each use holds one.
struct GitLibrary {
  GitLibrary() { git_libgit2_init(); }
  ~GitLibrary() { git_libgit2_shutdown(); }
  GitLibrary(const GitLibrary&) = delete;
  GitLibrary& operator=(const GitLibrary&) = delete;
};

// The free function is part of the type, so the deleter stores nothing. Owners declared after the
// repository are destroyed before it, which frees walks, commits and blobs while their repository
// is still open.
template <class T, void (*Free)(T*)>
struct GitFree {
  void operator()(T* p) const { Free(p); }
};
template <class T, void (*Free)(T*)>
using GitPtr = std::unique_ptr<T, GitFree<T, Free>>;

using RepositoryPtr = GitPtr<git_repository, git_repository_free>;
using WalkPtr = GitPtr<git_revwalk, git_revwalk_free>;
using CommitPtr = GitPtr<git_commit, git_commit_free>;
using TreePtr = GitPtr<git_tree, git_tree_free>;
using EntryPtr = GitPtr<git_tree_entry, git_tree_entry_free>;
using BlobPtr = GitPtr<git_blob, git_blob_free>;

// Copies the text because libgit2 owns it and a later call may replace it; ask for it straight
// after the failing call.
std::string git_message() {
  const git_error* e = git_error_last();
  return e && e->message ? std::string(e->message) : std::string("unknown Git error");
}

RepositoryPtr open_bare(const std::string& path) {
  git_repository* repo = nullptr;
  if (git_repository_open_bare(&repo, path.c_str()) != 0) return nullptr;
  return RepositoryPtr(repo);
}

std::array<std::uint8_t, 20> id_bytes(const git_oid* oid) {
  std::array<std::uint8_t, 20> out{};
  std::memcpy(out.data(), oid->id, out.size());
  return out;
}

// The versions, or none when anything failed.
std::optional<std::vector<HistoryVersion>> walk_history(const std::string& repository, const std::string& chart) {
  RepositoryPtr repo = open_bare(repository);
  if (!repo) return std::nullopt;
  git_revwalk* raw_walk = nullptr;
  if (git_revwalk_new(&raw_walk, repo.get()) != 0) return std::nullopt;
  WalkPtr walk(raw_walk);
  // Topological order shows a commit before its parents even when clocks disagree, so a content is
  // first met at its newest commit.
  if (git_revwalk_sorting(walk.get(), GIT_SORT_TOPOLOGICAL | GIT_SORT_TIME) != 0) return std::nullopt;
  if (git_revwalk_push_ref(walk.get(), "refs/heads/library") != 0) return std::nullopt;

  std::vector<HistoryVersion> versions;
  std::set<std::array<std::uint8_t, 20>> listed;
  git_oid oid;
  // The limit counts visited commits, including those skipped below, so a chart untouched for that
  // many commits yields an empty list.
  for (std::size_t seen = 0; seen < kHistoryCommitLimit; ++seen) {
    const int next = git_revwalk_next(&oid, walk.get());
    if (next == GIT_ITEROVER) break;
    if (next != 0) return std::nullopt;
    git_commit* raw_commit = nullptr;
    if (git_commit_lookup(&raw_commit, repo.get(), &oid) != 0) return std::nullopt;
    CommitPtr commit(raw_commit);
    git_tree* raw_tree = nullptr;
    if (git_commit_tree(&raw_tree, commit.get()) != 0) return std::nullopt;
    TreePtr tree(raw_tree);
    git_tree_entry* raw_entry = nullptr;
    const int found = git_tree_entry_bypath(&raw_entry, tree.get(), chart.c_str());
    // The chart may be absent here and present in an older commit, so the walk goes on.
    if (found == GIT_ENOTFOUND) continue;
    if (found != 0) return std::nullopt;
    EntryPtr entry(raw_entry);
    const git_filemode_t mode = git_tree_entry_filemode(entry.get());
    // A folder, symbolic link or submodule at this path is not a chart version.
    if (mode != GIT_FILEMODE_BLOB && mode != GIT_FILEMODE_BLOB_EXECUTABLE) continue;
    const std::array<std::uint8_t, 20> blob = id_bytes(git_tree_entry_id(entry.get()));
    // A content that returns is listed once: contents A, B, A from newest to oldest give A at the
    // first commit and B at the second.
    if (!listed.insert(blob).second) continue;
    versions.push_back({repository, static_cast<std::int64_t>(git_commit_time(commit.get())), blob});
    if (versions.size() == kHistoryVersionLimit) break;
  }
  return versions;
}

}  // namespace

void history_worker(HistoryRequest request) {
  std::vector<HistoryVersion> versions;
  {
    // The block ends before the send, so the repository is closed and this use of libgit2 given
    // back before the answer goes out.
    GitLibrary git;
    // A failure partway also gives up the versions found until then.
    versions = walk_history(request.repository, request.chart).value_or(std::vector<HistoryVersion>{});
  }
  // A window that has gone drops the answer with the channel.
  (void)request.sender.send(std::move(versions));
}

void history_thread_main(HistoryRequest request) { history_worker(std::move(request)); }

void start_history(HistoryRequest request) { std::thread(history_thread_main, std::move(request)).detach(); }

std::expected<std::string, std::string> read_history_blob(const HistoryVersion& version) {
  GitLibrary git;
  RepositoryPtr repo = open_bare(version.repository);
  // The message is built before the locals are destroyed, while libgit2 is still initialised.
  if (!repo) return std::unexpected(git_message());
  git_oid oid;
  std::memcpy(oid.id, version.blob.data(), version.blob.size());
  git_blob* raw_blob = nullptr;
  if (git_blob_lookup(&raw_blob, repo.get(), &oid) != 0) return std::unexpected(git_message());
  BlobPtr blob(raw_blob);
  // The explicit size keeps zero bytes inside the content, and the copy outlives the blob that
  // owns the memory.
  std::string text(static_cast<const char*>(git_blob_rawcontent(blob.get())),
                   static_cast<std::size_t>(git_blob_rawsize(blob.get())));
  if (std::optional<std::string> bad = utf8_error_text(text)) return std::unexpected(std::move(*bad));
  return text;
}

}  // namespace book
