#include "sync/library_merge.h"

#include "sync/git_util.h"

namespace library_sync {

std::expected<Oid, std::string> merge_heads(Library&, const Oid&) {
  return std::unexpected(std::string("Not available yet"));
}
std::expected<std::optional<Oid>, std::string> merge_chart_blobs(Library&, const Oid&, const Oid&, const Oid&) {
  return std::unexpected(std::string("Not available yet"));
}
std::expected<model::Chart, std::string> read_chart_blob(const Library&, const Oid&) {
  return std::unexpected(std::string("Not available yet"));
}
std::expected<void, std::string> apply_tree(Library&, const LibraryEntries&, const LibraryEntries&) {
  return std::unexpected(std::string("Not available yet"));
}
std::expected<std::vector<Conflict>, std::string> conflicts_in_head(const Library&) {
  return std::unexpected(std::string("Not available yet"));
}
std::expected<std::vector<std::string>, std::string> changed_since_acknowledged(const Library&) {
  return std::unexpected(std::string("Not available yet"));
}

}  // namespace library_sync
