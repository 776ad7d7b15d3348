#include "sync/pack.h"

#include "sync/git_util.h"

namespace library_sync {

std::expected<ObjectSet, std::string> collect_objects(const Library&, std::optional<Oid>) {
  return std::unexpected(std::string("Not available yet"));
}
std::expected<std::vector<std::uint8_t>, std::string> build_pack(const Library&, const Oid&, std::optional<Oid>) {
  return std::unexpected(std::string("Not available yet"));
}
std::expected<void, std::string> write_pack(Library&, std::span<const std::uint8_t>) {
  return std::unexpected(std::string("Not available yet"));
}
std::expected<LibraryEntries, std::string> read_commit_entries(const Library&, std::optional<Oid>) {
  return std::unexpected(std::string("Not available yet"));
}
std::expected<void, std::string> read_remote_tree(const Library&, const git_tree*, std::string_view, LibraryEntries&) {
  return std::unexpected(std::string("Not available yet"));
}
std::expected<std::vector<std::uint8_t>, std::string> deserialize_pack(const json::Value&) {
  return std::unexpected(std::string("Not available yet"));
}
std::string serialize_pack(std::span<const std::uint8_t>, bool) { return "[]"; }

}  // namespace library_sync
