// Any bytes: the reader never crashes, and whatever it accepts reads back
// the same from both of our layouts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "json/read.h"
#include "json/write.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto value = json::parse(text);
  if (!value) return 0;
  for (const std::string& again : {json::to_compact(*value), json::to_pretty(*value)}) {
    auto back = json::parse(again);
    if (!back || !(*back == *value)) std::abort();
  }
  json::Reader walk(text);
  if (!walk.skip_value() || !walk.finish()) std::abort();
  return 0;
}
