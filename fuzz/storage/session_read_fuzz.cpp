// Any bytes as the text of "chart.json": the reader never crashes, and a
// session it accepts is written as a text that reads back as the same
// session and writes the same bytes again.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "storage/session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto session = storage::session_from_text(text);
  if (!session) return 0;
  // A window size that is not finite is left out when written.
  if (session->window_size && !(std::isfinite((*session->window_size)[0]) &&
                                std::isfinite((*session->window_size)[1]))) {
    session->window_size.reset();
  }
  auto written = storage::session_file_text(*session);
  if (!written) std::abort();
  auto back = storage::session_from_text(*written);
  if (!back || !(*back == *session)) std::abort();
  auto again = storage::session_file_text(*back);
  if (!again || *again != *written) std::abort();
  return 0;
}
