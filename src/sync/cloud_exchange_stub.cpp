// Until the HTTP client lands, the cloud exchange answers a failure.
#include "sync/cloud_exchange.h"

namespace cloud_sync {
std::string request_json(const RequestBody&) { return {}; }
std::expected<Revision, std::string> parse_revision(std::string_view) { return std::unexpected(std::string("unavailable")); }
std::expected<library_sync::Oid, std::string> exchange(const library_sync::Cloud&, library_sync::Library&,
                                                       const ExchangeRequest&) {
  return std::unexpected(std::string("The cloud exchange is not available yet."));
}
}  // namespace cloud_sync
