/*
 * Turns library history into Git pack bytes and back, and reads a commit's tree into a checked map
 * of paths to blob ids. When sending, one reachability walk covers what the peer knows and another
 * covers the head, and the difference is packed. When receiving, the JSON value is decoded to
 * bytes and the bytes are stored in the object database. That has to happen before the commit's
 * tree is read, because the tree and blob lookups go to the same repository. Chart blobs that pass
 * the checks are remembered in the library, so a later read need not parse them again.
 */
#include "sync/pack.h"

#include <algorithm>
#include <cstring>

#include "json/record.h"
#include "json/utf8.h"
#include "model/chart.h"
#include "notation/base64.h"
#include "sync/chart_path.h"
#include "sync/git_util.h"

namespace library_sync {
namespace {

std::unexpected<std::string> fail(std::string message) { return std::unexpected(std::move(message)); }

bool is_empty_pack(std::span<const std::uint8_t> pack) {
  // The sizes are compared first because this form of std::equal reads as many bytes from
  // EMPTY_PACK as `pack` holds, and a longer pack would run past its end.
  return pack.size() == EMPTY_PACK.size() && std::equal(pack.begin(), pack.end(), EMPTY_PACK.begin());
}

// Pushes what an object refers to onto the walk's stack.
std::expected<void, std::string> push_children(git_object* object, std::vector<Oid>& stack) {
  switch (git_object_type(object)) {
    case GIT_OBJECT_COMMIT: {
      // The casts in this switch rely on git_object being libgit2's common handle for commits,
      // trees and blobs; the type has to be tested before the cast.
      auto* commit = reinterpret_cast<git_commit*>(object);
      const git_oid* tree = git_commit_tree_id(commit);
      if (tree == nullptr) return fail("Invalid commit");
      stack.push_back(git::from_git(*tree));
      for (unsigned i = 0, n = git_commit_parentcount(commit); i < n; ++i) {
        const git_oid* parent = git_commit_parent_id(commit, i);
        if (parent == nullptr) return fail("Invalid commit");
        stack.push_back(git::from_git(*parent));
      }
      return {};
    }
    case GIT_OBJECT_TREE: {
      auto* tree = reinterpret_cast<git_tree*>(object);
      for (std::size_t i = 0, n = git_tree_entrycount(tree); i < n; ++i) {
        const git_tree_entry* entry = git_tree_entry_byindex(tree, i);
        if (entry == nullptr) return fail("Invalid tree");
        // Subfolders and files are pushed alike. A submodule entry is pushed too, and the walk
        // then fails at its lookup unless that commit is in the repository.
        stack.push_back(git::from_git(*git_tree_entry_id(entry)));
      }
      return {};
    }
    case GIT_OBJECT_BLOB:
      return {};
    // An annotated tag ends here, since the walk follows commits, trees and blobs alone.
    default:
      return fail("Unsupported Git object");
  }
}

// The position and kind of the first fault of a text that is not canonical
// base64, for the message of a refused pack.
std::string base64_fault(std::string_view text) {
  auto is_symbol = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
  };
  // Trailing '=' signs are peeled off first, so one further in counts as a bad symbol: "A=BC"
  // reports symbol 61 at offset 1.
  std::size_t end = text.size();
  while (end > 0 && text[end - 1] == '=') --end;
  for (std::size_t i = 0; i < end; ++i) {
    if (!is_symbol(text[i])) return "Invalid symbol " + std::to_string(static_cast<unsigned char>(text[i])) +
                                    ", offset " + std::to_string(i) + ".";
  }
  // A single symbol left after groups of four carries 6 bits, too few for a byte, so no padding
  // could complete it; "QUJDR" is such a text.
  if (end % 4 == 1) return "Invalid input length.";
  // "QUI" lacks its '=' and fails the first test; "QUJD====" has a length divisible by 4 but fails
  // the second.
  if (text.size() % 4 != 0 || text.size() - end > 2) return "Invalid padding";
  // With symbols and length in order, what remains is a last symbol whose unused low bits are not
  // zero. "QUI=" is canonical, while "QUJ=" reports symbol 74 at offset 2.
  if (end > 0) {
    return "Invalid last symbol " + std::to_string(static_cast<unsigned char>(text[end - 1])) + ", offset " +
           std::to_string(end - 1) + ".";
  }
  // Only an empty text gets this far, since a text of nothing but '=' has already failed one of
  // the padding tests.
  return "Invalid padding";
}

// Where the first ill-formed UTF-8 sequence of a chart blob starts.
std::string utf8_fault(std::string_view text) {
  // Counts the bytes of whole sequences, so the index is that of the faulty sequence's first byte:
  // "ab" followed by C3 28 gives 2.
  std::size_t valid = 0;
  while (valid < text.size()) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data() + valid);
    if (*p < 0x80) {
      ++valid;
      continue;
    }
    const std::size_t length = json::utf8_sequence(p, text.size() - valid);
    if (length == 0) break;
    valid += length;
  }
  return "invalid utf-8 sequence from index " + std::to_string(valid);
}

// Checks one blob entry of a received tree: a chart or an empty marker.
std::expected<void, std::string> check_remote_blob(const Library& library, const git_tree_entry* entry,
                                                   const std::string& path, bool marker) {
  // The path is checked before the shortcut below, because a remembered id vouches for a blob's
  // content and says nothing about where the blob sits.
  if (!check_chart_path(path)) return fail("Invalid chart path");
  const Oid id = git::from_git(*git_tree_entry_id(entry));
  // Markers don't take this shortcut: a blob remembered as a chart must still be refused when it
  // appears under the marker's name.
  if (!marker && library.is_verified_chart(id)) return {};
  git_blob* raw = nullptr;
  if (git_blob_lookup(&raw, library.repository(), git_tree_entry_id(entry)) != 0) return git::failure();
  const git::Blob blob(raw);
  const auto size = static_cast<std::uint64_t>(git_blob_rawsize(blob.get()));
  if (size > MAX_CHART_BYTES) return fail("Remote chart is too large");
  if (marker) {
    if (size != 0) return fail("Invalid folder marker");
    return {};
  }
  const std::string_view text(static_cast<const char*>(git_blob_rawcontent(blob.get())), size);
  if (!json::is_utf8(text)) return fail(utf8_fault(text));
  if (auto chart = model::Chart::from_json(text); !chart) return std::unexpected(std::move(chart.error()));
  // Reached only after a complete parse. The id is a hash of the content, so the verdict holds for
  // the same blob at another path or in another commit.
  library.remember_verified_chart(id);
  return {};
}

}  // namespace

std::expected<ObjectSet, std::string> collect_objects(const Library& library, std::optional<Oid> start) {
  ObjectSet visited;
  if (!start) return visited;
  // An explicit stack instead of recursion keeps a long chain of commits from deepening the call
  // stack.
  std::vector<Oid> stack{*start};
  while (!stack.empty()) {
    const Oid id = stack.back();
    stack.pop_back();
    // An object can be pushed several times before its first visit, for example a folder that two
    // commits share, so duplicates are dropped when popped.
    if (visited.contains(id)) continue;
    if (visited.size() >= MAX_WALK_OBJECTS) return fail("Git history too large");
    visited.insert(id);
    const git_oid oid = git::to_git(id);
    git_object* raw = nullptr;
    if (git_object_lookup(&raw, library.repository(), &oid, GIT_OBJECT_ANY) != 0) return git::failure();
    const git::Object object(raw);
    if (auto pushed = push_children(object.get(), stack); !pushed) return std::unexpected(std::move(pushed.error()));
  }
  return visited;
}

std::expected<std::vector<std::uint8_t>, std::string> build_pack(const Library& library, const Oid& head,
                                                                 std::optional<Oid> known) {
  ObjectSet excluded;
  if (known && library.has_commit(*known)) {
    // Answered before either walk, so a peer that is up to date never meets the history limit.
    if (*known == head) return std::vector<std::uint8_t>(EMPTY_PACK.begin(), EMPTY_PACK.end());
    auto collected = collect_objects(library, known);
    if (!collected) return std::unexpected(std::move(collected.error()));
    excluded = std::move(*collected);
  }
  // This walks the head's entire history, not just the new part, so MAX_WALK_OBJECTS applies to
  // the whole even when the peer lacks a single commit.
  auto included = collect_objects(library, head);
  if (!included) return std::unexpected(std::move(included.error()));

  git_packbuilder* raw = nullptr;
  if (git_packbuilder_new(&raw, library.repository()) != 0) return git::failure();
  const git::PackBuilder builder(raw);
  for (const Oid& id : *included) {  // ascending id order
    if (excluded.contains(id)) continue;
    const git_oid oid = git::to_git(id);
    if (git_packbuilder_insert(builder.get(), &oid, nullptr) != 0) return git::failure();
  }
  // libgit2 allocates the bytes behind `buffer`, and no owner object frees them here. Each exit
  // below has to dispose it, and the successful one copies the bytes out first.
  git_buf buffer = GIT_BUF_INIT;
  if (git_packbuilder_write_buf(&buffer, builder.get()) != 0) {
    git_buf_dispose(&buffer);
    return git::failure();
  }
  const std::size_t size = buffer.size;
  if (size > MAX_PACK_BYTES) {
    git_buf_dispose(&buffer);
    return fail("Git diff exceeds the transfer limit");
  }
  std::vector<std::uint8_t> pack(buffer.ptr, buffer.ptr + size);
  git_buf_dispose(&buffer);
  return pack;
}

std::expected<void, std::string> write_pack(Library& library, std::span<const std::uint8_t> pack) {
  if (pack.size() > MAX_PACK_BYTES) return fail("Git diff too large");
  if (is_empty_pack(pack)) return {};

  git_odb* raw_odb = nullptr;
  if (git_repository_odb(&raw_odb, library.repository()) != 0) return git::failure();
  const git::Odb odb(raw_odb);
  git_odb_writepack* writer = nullptr;
  if (git_odb_write_pack(&writer, odb.get(), nullptr, nullptr) != 0) return git::failure();
  // The writer is freed through its own function pointer. `release` is declared after `odb`, so it
  // is destroyed first, while the database handle is still open.
  struct Release {
    git_odb_writepack* writer;
    ~Release() { writer->free(writer); }
  } release{writer};

  git_indexer_progress progress{};
  // Appending feeds the bytes to the indexer, and the commit finishes the pack in the database. A
  // failed append returns without committing.
  if (writer->append(writer, pack.data(), pack.size(), &progress) < 0) return fail("Write error");
  if (writer->commit(writer, &progress) < 0) return git::failure();
  return {};
}

std::expected<LibraryEntries, std::string> read_commit_entries(const Library& library, std::optional<Oid> commit) {
  LibraryEntries entries;
  if (!commit) return entries;
  const git_oid id = git::to_git(*commit);
  git_commit* raw_commit = nullptr;
  if (git_commit_lookup(&raw_commit, library.repository(), &id) != 0) return git::failure();
  const git::Commit owned_commit(raw_commit);
  git_tree* raw_tree = nullptr;
  if (git_commit_tree(&raw_tree, owned_commit.get()) != 0) return git::failure();
  const git::Tree tree(raw_tree);
  // On failure the partly filled map is dropped here, whereas a direct caller of read_remote_tree
  // keeps the entries added before the fault.
  if (auto read = read_remote_tree(library, tree.get(), "", entries); !read) {
    return std::unexpected(std::move(read.error()));
  }
  return entries;
}

std::expected<void, std::string> read_remote_tree(const Library& library, const git_tree* tree,
                                                  std::string_view prefix, LibraryEntries& entries) {
  for (std::size_t i = 0, n = git_tree_entrycount(tree); i < n; ++i) {
    const git_tree_entry* entry = git_tree_entry_byindex(tree, i);
    const std::string_view name = git_tree_entry_name(entry);
    if (!json::is_utf8(name)) return fail("Invalid file name");
    // The folder marker is the one dotted name let through. A slash or backslash inside a name
    // could be taken for a folder boundary once the name is joined into a path.
    if ((name.starts_with('.') && name != FOLDER_MARKER) || name.find('/') != std::string_view::npos ||
        name.find('\\') != std::string_view::npos) {
      return fail("Path not allowed in the remote library");
    }
    std::string path = std::string(prefix) + std::string(name);
    // The count is tested before adding, so 10,000 entries fit, but one more name fails, even a
    // folder's. Folders are not counted themselves. Each level adds at least its slash to the
    // path, so the length limit also bounds the recursion.
    if (path.size() > MAX_REMOTE_PATH_BYTES || entries.size() >= MAX_LIBRARY_ENTRIES) {
      return fail("Library exceeds the sync limit");
    }

    const git_object_t type = git_tree_entry_type(entry);
    if (type == GIT_OBJECT_TREE) {
      git_tree* raw = nullptr;
      if (git_tree_lookup(&raw, library.repository(), git_tree_entry_id(entry)) != 0) return git::failure();
      const git::Tree subtree(raw);
      // The same map goes down to the subfolders, so the entry limit counts the whole library and
      // not one folder.
      if (auto read = read_remote_tree(library, subtree.get(), path + "/", entries); !read) return read;
      continue;
    }
    const bool marker = name == FOLDER_MARKER;
    // Symbolic links and executable files are blobs as well; their file mode sends them to the
    // refusal below, as a submodule's type does.
    if (type == GIT_OBJECT_BLOB && git_tree_entry_filemode(entry) == GIT_FILEMODE_BLOB &&
        (marker || is_chart_file(std::filesystem::path(path)))) {
      if (auto checked = check_remote_blob(library, entry, path, marker); !checked) return checked;
      entries.emplace(std::move(path), git::from_git(*git_tree_entry_id(entry)));
      continue;
    }
    return fail("Unsupported object in the remote library");
  }
  return {};
}

std::expected<std::vector<std::uint8_t>, std::string> deserialize_pack(const json::Value& value) {
  if (value.is_string()) {
    auto bytes = notation::base64::decode(value.as_string());
    // The decoder gives no reason here, so the text is scanned a second time to find one for the
    // message.
    if (!bytes) return fail(base64_fault(value.as_string()));
    return std::move(*bytes);
  }
  if (value.is_array()) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(value.as_array().size());
    for (const json::Value& element : value.as_array()) {
      auto byte = json::read_int<std::uint8_t>(element);
      if (!byte) return std::unexpected(std::move(byte.error()));
      bytes.push_back(*byte);
    }
    return bytes;
  }
  return fail(json::invalid_type(json::describe(value), "a base64 Git pack or a legacy byte array"));
}

std::string serialize_pack(std::span<const std::uint8_t> pack, bool compact) {
  if (compact) return "\"" + notation::base64::encode(pack) + "\"";  // base64 needs no escapes
  std::string out;
  // Room for three digits and a comma per byte plus the brackets: three bytes of 255 need 13
  // characters and 14 are reserved.
  out.reserve(pack.size() * 4 + 2);
  out.push_back('[');
  for (std::size_t i = 0; i < pack.size(); ++i) {
    if (i > 0) out.push_back(',');
    out += std::to_string(pack[i]);
  }
  out.push_back(']');
  return out;
}

}  // namespace library_sync
