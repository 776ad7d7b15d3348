// Any bytes as a settings file: the readers never crash, and whatever they
// accept is written as a file that reads back as the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "sync/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto pairing = library_sync::Pairing::from_json_bytes(text)) {
    auto written = library_sync::pairing_json(*pairing);
    if (!written) std::abort();
    auto back = library_sync::Pairing::from_json_bytes(*written);
    if (!back || !(*back == *pairing)) std::abort();
  }
  if (auto server = library_sync::ServerSettings::from_json_bytes(text)) {
    auto written = library_sync::server_settings_json(*server);
    if (!written) std::abort();
    auto back = library_sync::ServerSettings::from_json_bytes(*written);
    if (!back || !(*back == *server)) std::abort();
  }
  return 0;
}
