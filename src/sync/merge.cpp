#include "sync/merge.h"

#include <utility>
#include <vector>

#include "json/write.h"

namespace library_sync {
namespace {

// Both sides changed the object: the same keys as the base on both, merged
// key by key. Objects keep their members sorted, so the keys line up by
// position.
std::optional<json::Object> merge_object_members(const json::Object& base, const json::Object& local,
                                                 const json::Object& remote) {
  if (local.size() != base.size() || remote.size() != base.size()) return std::nullopt;
  std::vector<json::Member> merged;
  merged.reserve(base.size());
  for (std::size_t i = 0; i < base.size(); ++i) {
    const json::Member& b = base[i];
    if (local[i].key != b.key || remote[i].key != b.key) return std::nullopt;
    auto value = merge_values(b.value, local[i].value, remote[i].value);
    if (!value) return std::nullopt;
    merged.push_back({b.key, std::move(*value)});
  }
  return json::Object::from_sorted(std::move(merged));
}

}  // namespace

std::optional<json::Value> merge_values(const json::Value& base, const json::Value& local, const json::Value& remote) {
  if (local == remote) return local;
  if (remote == base) return local;
  if (local == base) return remote;
  if (base.is_array()) {
    if (!local.is_array() || !remote.is_array()) return std::nullopt;
    auto items = merge_array_items(base.as_array(), local.as_array(), remote.as_array());
    if (!items) return std::nullopt;
    return json::Value(std::move(*items));
  }
  if (base.is_object()) {
    if (!local.is_object() || !remote.is_object()) return std::nullopt;
    auto members = merge_object_members(base.as_object(), local.as_object(), remote.as_object());
    if (!members) return std::nullopt;
    return json::Value(std::move(*members));
  }
  return std::nullopt;  // a scalar, or a change of kind, changed both ways
}

std::optional<json::Array> merge_array_items(const json::Array& base, const json::Array& local,
                                             const json::Array& remote) {
  if (local.size() != base.size() || remote.size() != base.size()) return std::nullopt;
  json::Array merged;
  merged.reserve(base.size());
  for (std::size_t i = 0; i < base.size(); ++i) {
    auto item = merge_values(base[i], local[i], remote[i]);
    if (!item) return std::nullopt;
    merged.push_back(std::move(*item));
  }
  return merged;
}

std::expected<std::optional<model::Chart>, std::string> merge_charts(const model::Chart& base,
                                                                     const model::Chart& local,
                                                                     const model::Chart& remote) {
  json::Value values[3];
  const model::Chart* charts[3] = {&base, &local, &remote};
  for (int i = 0; i < 3; ++i) {
    auto normalized = model::Chart::normalize(*charts[i]);
    if (!normalized) return std::unexpected(std::move(normalized.error()));
    values[i] = normalized->to_json_value();
  }
  auto merged = merge_values(values[0], values[1], values[2]);
  if (!merged) return std::optional<model::Chart>();
  // Read back as a chart file is read: each side was valid alone, but two
  // changes together can still break a rule or a limit.
  auto chart = model::Chart::from_json(json::to_compact(*merged));
  if (!chart) return std::optional<model::Chart>();
  return std::optional<model::Chart>(std::move(*chart));
}

}  // namespace library_sync
