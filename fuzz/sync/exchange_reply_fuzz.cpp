// Any bytes as the computer's reply and as a page of the cloud service's
// reply: the readers never crash, and whatever they accept reads back the
// same once written again (the pack in either of its transfer forms).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "json/write.h"
#include "sync/cloud_exchange.h"
#include "sync/device_exchange.h"
#include "sync/pack.h"

namespace {

std::string json_string(std::string_view text) {
  std::string out;
  json::append_string(out, text);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto reply = library_sync::parse_reply(text)) {
    for (const bool compact : {false, true}) {
      const std::string written =
          R"({"head":)" + json_string(reply->head) + R"(,"pack":)" + library_sync::serialize_pack(reply->pack, compact) + "}";
      auto back = library_sync::parse_reply(written);
      if (!back || !(*back == *reply)) std::abort();
    }
  }
  if (auto page = cloud_sync::parse_revision(text)) {
    const std::string written = R"({"head":)" + json_string(page->head) + R"(,"pack":)" + json_string(page->pack) +
                                R"(,"more":)" + (page->more ? "true" : "false") + "}";
    auto back = cloud_sync::parse_revision(written);
    if (!back || !(*back == *page)) std::abort();
  }
  return 0;
}
