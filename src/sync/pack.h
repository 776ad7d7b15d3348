// Git packs: what goes to the peer, what comes back, and the trees read out of them.
//
// One pack per request holds what the peer lacks; one pack per reply holds
// what this device lacks. Received trees are read back with every check that
// keeps a hostile or damaged tree out of the library folder. Inside JSON a
// pack travels either as base64 text (compact) or as an array of byte values
// (legacy).
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"
#include "sync/library.h"

struct git_tree;

namespace library_sync {

// The pack with no objects: "PACK", version 2, count 0, and the SHA-1 of those 12 bytes.
inline constexpr std::array<std::uint8_t, 32> EMPTY_PACK = {
    0x50, 0x41, 0x43, 0x4B, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x02, 0x9D, 0x08, 0x82,
    0x3B, 0xD8, 0xA8, 0xEA, 0xB5, 0x10, 0xAD, 0x6A, 0xC7, 0x5C, 0x82, 0x3C, 0xFD, 0x3E, 0xD3, 0x1E};

inline constexpr std::size_t MAX_WALK_OBJECTS = 200'000;
inline constexpr std::size_t MAX_PACK_BYTES = 50'331'648;  // 48 MiB, both directions
inline constexpr std::size_t MAX_REMOTE_PATH_BYTES = 2'048;

using ObjectSet = std::set<Oid>;

// Every object reachable from `start` (commits, trees, blobs); the empty set
// for none. Fails with "Git history too large" past 200,000 objects,
// "Invalid commit", "Invalid tree", "Unsupported Git object" or libgit2's
// message for a missing object.
std::expected<ObjectSet, std::string> collect_objects(const Library& library, std::optional<Oid> start);

// The pack of what is reachable from `head` but not from `known`: the empty
// pack when `known` is `head`, the whole history when `known` is absent or
// not in the repository. Fails with "Git diff exceeds the transfer limit"
// past 48 MiB.
std::expected<std::vector<std::uint8_t>, std::string> build_pack(const Library& library, const Oid& head,
                                                                 std::optional<Oid> known);

// Stores a received pack in the repository's object database. The empty pack
// is accepted without touching it; a pack over 48 MiB fails with "Git diff
// too large", a failed append with "Write error".
std::expected<void, std::string> write_pack(Library& library, std::span<const std::uint8_t> pack);

// The entries of the commit's tree, read with every check of
// read_remote_tree; the empty map for none.
std::expected<LibraryEntries, std::string> read_commit_entries(const Library& library, std::optional<Oid> commit);

// Reads `tree` recursively into `entries` under `prefix` ("" or a path ending
// in "/"). Only charts and empty folder markers of mode 100644 are allowed,
// under plain names; at most 10,000 entries and paths of 2,048 bytes, blobs
// of 96 MiB; every chart must read as a valid chart.
std::expected<void, std::string> read_remote_tree(const Library& library, const git_tree* tree,
                                                  std::string_view prefix, LibraryEntries& entries);

// The "pack" value of a reply in either encoding: a base64 string (standard
// alphabet, canonical padding) or an array of integers 0 to 255.
std::expected<std::vector<std::uint8_t>, std::string> deserialize_pack(const json::Value& value);

// The pack as a request writes it, without white space: a JSON string of
// base64 text when `compact`, else a JSON array of byte values.
std::string serialize_pack(std::span<const std::uint8_t> pack, bool compact);

}  // namespace library_sync
