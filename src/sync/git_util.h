// Small helpers shared by the library's Git code: libgit2 start-up, its last
// error as text, owners of its objects and id conversions. Internal to
// src/sync.
#pragma once

#include <git2.h>

#include <cstring>
#include <memory>
#include <string>
#include <expected>

#include "sync/library.h"

namespace library_sync::git {

// libgit2 needs one initialisation per process before any other call.
void ensure_initialised();

// libgit2's message for the last failed call on this thread.
std::string last_error();
inline std::unexpected<std::string> failure() { return std::unexpected(last_error()); }

inline git_oid to_git(const Oid& id) {
  git_oid out;
  std::memcpy(out.id, id.bytes.data(), id.bytes.size());
  return out;
}

inline Oid from_git(const git_oid& id) {
  Oid out;
  std::memcpy(out.bytes.data(), id.id, out.bytes.size());
  return out;
}

template <typename T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};

using Object = std::unique_ptr<git_object, Deleter<git_object, git_object_free>>;
using Commit = std::unique_ptr<git_commit, Deleter<git_commit, git_commit_free>>;
using Tree = std::unique_ptr<git_tree, Deleter<git_tree, git_tree_free>>;
using Blob = std::unique_ptr<git_blob, Deleter<git_blob, git_blob_free>>;
using Reference = std::unique_ptr<git_reference, Deleter<git_reference, git_reference_free>>;
using Index = std::unique_ptr<git_index, Deleter<git_index, git_index_free>>;
using Signature = std::unique_ptr<git_signature, Deleter<git_signature, git_signature_free>>;
using Odb = std::unique_ptr<git_odb, Deleter<git_odb, git_odb_free>>;
using PackBuilder = std::unique_ptr<git_packbuilder, Deleter<git_packbuilder, git_packbuilder_free>>;

}  // namespace library_sync::git
