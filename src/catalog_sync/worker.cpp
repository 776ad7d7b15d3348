/*
 * Carries one sync pass from the local catalog to a result on the channel. run_worker drives it in
 * a fixed order: sync_params builds the parameters, the supplied call sends them, and read_remote
 * checks the reply. The first step that fails ends the pass, and its text becomes the message of a
 * CatalogSyncFailure. The base version takes part at both ends: it is sent with a proposal and is
 * the lowest version accepted back.
 */
#include "catalog_sync/worker.h"

#include <limits>
#include <utility>

#include "json/utf8.h"

namespace catalog_sync {

namespace {

// A path that is not valid UTF-8 fails the whole catalog instead of being skipped, so a proposal
// cannot quietly lack an entry.
std::expected<json::Value, std::string> path_value(const std::string& path) {
  if (!json::is_utf8(path)) return std::unexpected(std::string(kInvalidUtf8Path));
  return json::Value(path);
}

std::expected<json::Value, std::string> catalog_value(const Catalog& catalog) {
  json::Array favorites;
  for (const std::string& path : catalog.favorites) {
    auto value = path_value(path);
    if (!value) return value;
    favorites.push_back(std::move(*value));
  }
  json::Object tags;
  for (const auto& [path, tag] : catalog.tags) {
    // Here the path is an object key, not a value, so it is checked directly instead of through
    // path_value.
    if (!json::is_utf8(path)) return std::unexpected(std::string(kInvalidUtf8Path));
    tags.insert(path, json::Value(tag));
  }
  json::Object lists;
  for (const auto& [name, entries] : catalog.lists) {
    json::Array items;
    for (const std::string& path : entries) {
      auto value = path_value(path);
      if (!value) return value;
      items.push_back(std::move(*value));
    }
    lists.insert(name, json::Value(std::move(items)));
  }
  json::Object out;
  out.insert("favorites", json::Value(std::move(favorites)));
  out.insert("lists", json::Value(std::move(lists)));
  out.insert("tags", json::Value(std::move(tags)));
  return json::Value(std::move(out));
}

std::optional<std::int64_t> as_i64(const json::Value& v) {
  if (v.kind() == json::Kind::Signed) return v.as_signed();
  // An integer may arrive as either kind. Unsigned is taken up to 9223372036854775807; one more
  // would not fit the signed type and gives nothing.
  if (v.kind() == json::Kind::Unsigned && v.as_unsigned() <= std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
    return static_cast<std::int64_t>(v.as_unsigned());
  }
  return std::nullopt;
}

}  // namespace

std::expected<json::Value, std::string> sync_params(std::int64_t base_version, const Catalog& base,
                                                    const Catalog& local) {
  // Compared before the catalog is converted, so an unchanged one cannot fail on a path and still
  // asks for the service's state.
  if (local == base) return json::Value(json::Object{});
  auto catalog = catalog_value(local);
  if (!catalog) return catalog;
  json::Object params;
  params.insert("p_catalog", std::move(*catalog));
  params.insert("p_version", json::Value(base_version));
  return json::Value(std::move(params));
}

std::expected<Remote, std::string> read_remote(const json::Value& reply, std::int64_t base_version) {
  const auto incomplete = [] { return std::unexpected(std::string(kIncompleteReply)); };
  if (!reply.is_object()) return incomplete();
  Remote remote;
  const json::Value* version = reply.find("version");
  const json::Value* accepted = reply.find("accepted");
  // Both fields are required. A missing catalog is fine but an unreadable one fails; a library
  // that is not a string counts as absent.
  if (!version || !accepted || accepted->kind() != json::Kind::Bool) return incomplete();
  const std::optional<std::int64_t> number = as_i64(*version);
  if (!number) return incomplete();
  remote.version = *number;
  remote.accepted = accepted->as_bool();
  if (const json::Value* catalog = reply.find("catalog")) {
    auto read = Catalog::from_json_value(*catalog);
    if (!read) return incomplete();
    remote.catalog = std::move(*read);
  }
  if (const json::Value* library = reply.find("library"); library && library->is_string()) {
    remote.library = library->as_string();
  }
  // The version may stay the same but not go back: from base 7, 7 and 8 pass and 6 fails. A
  // catalog that fails validation gets the same text.
  if ((remote.catalog && !validate_catalog(*remote.catalog)) || remote.version < base_version) {
    return std::unexpected(std::string(kInvalidVersion));
  }
  return remote;
}

void run_worker(channel::Sender<CatalogSyncResult> sender, const account::SessionHandle& session,
                const ui::Repainter& repaint, std::int64_t base_version, Catalog base, Catalog local,
                const Rpc& rpc) {
  // Wrapped in a lambda so that each early return still reaches the single send and the repaint
  // below.
  CatalogSyncResult outcome = [&]() -> CatalogSyncResult {
    auto params = sync_params(base_version, base, local);
    if (!params) return CatalogSyncFailure{std::move(params.error())};
    auto reply = rpc(session, kProcedure, *params);
    if (!reply) return CatalogSyncFailure{std::move(reply.error())};
    auto remote = read_remote(*reply, base_version);
    if (!remote) return CatalogSyncFailure{std::move(remote.error())};
    return CatalogSyncOutcome{base_version, std::move(base), std::move(*remote)};
  }();
  // A send to an editor that has gone is dropped.
  sender.send(std::move(outcome));
  // Asked for after the send, so the frame it causes can find the result waiting. The other way
  // round, that frame could come too early and no other would be requested.
  repaint.request("repertoire synchronised");
}

}  // namespace catalog_sync
