// Any bytes as the "pack" value of a reply: the decoder never crashes, a
// base64 text it accepts is the canonical encoding of what it decodes to,
// and both request encodings read back as the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "json/read.h"
#include "notation/base64.h"
#include "sync/pack.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto value = json::parse(text);
  if (!value) return 0;
  const auto pack = library_sync::deserialize_pack(*value);
  if (!pack) return 0;
  if (value->is_string() && notation::base64::encode(*pack) != value->as_string()) std::abort();
  for (bool compact : {true, false}) {
    const auto written = json::parse(library_sync::serialize_pack(*pack, compact));
    if (!written) std::abort();
    const auto back = library_sync::deserialize_pack(*written);
    if (!back || *back != *pack) std::abort();
  }
  return 0;
}
