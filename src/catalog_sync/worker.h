// One catalog sync pass with the service's procedure "varnok_catalog", run on
// its own short-lived thread.
//
// The pass proposes the local catalog against the version of the last agreed
// one, or, when nothing changed since, only asks for the service's state. It
// sends exactly one `CatalogSyncResult` and asks for a repaint. The call goes
// through an `Rpc` the caller supplies (the account's authenticated call), so
// the pass itself touches no network code.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "account/session_handle.h"
#include "catalog_sync/catalog.h"
#include "channel/channel.h"
#include "json/value.h"
#include "ui/repaint.h"

namespace catalog_sync {

inline constexpr std::string_view kProcedure = "varnok_catalog";
inline constexpr std::string_view kIncompleteReply = "Respuesta de repertorio incompleta";
inline constexpr std::string_view kInvalidVersion = "Versión de repertorio inválida";

// The reply of "varnok_catalog".
struct Remote {
  std::int64_t version = 0;
  std::optional<Catalog> catalog;      // none: the service holds no catalog
  bool accepted = false;               // the proposal became the service's catalog
  std::optional<std::string> library;  // the reply's "library" text, when it has one
  friend bool operator==(const Remote&, const Remote&) = default;
};

struct CatalogSyncOutcome {
  std::int64_t base_version = 0;  // what the pass started from
  Catalog base;
  Remote remote;
};

struct CatalogSyncFailure {
  std::string message;
};

using CatalogSyncResult = std::variant<CatalogSyncFailure, CatalogSyncOutcome>;

// The authenticated remote-procedure call: the reply, or a failure text.
using Rpc = std::function<std::expected<json::Value, std::string>(const account::SessionHandle&,
                                                                  std::string_view procedure,
                                                                  const json::Value& params)>;

// The parameters: {} when `local` equals `base`, else "p_catalog" and "p_version".
std::expected<json::Value, std::string> sync_params(std::int64_t base_version, const Catalog& base,
                                                    const Catalog& local);
// The reply read and checked against the version the pass started from.
std::expected<Remote, std::string> read_remote(const json::Value& reply, std::int64_t base_version);

// The body of the pass.
void run_worker(channel::Sender<CatalogSyncResult> sender, const account::SessionHandle& session,
                const ui::Repainter& repaint, std::int64_t base_version, Catalog base, Catalog local,
                const Rpc& rpc);

}  // namespace catalog_sync
