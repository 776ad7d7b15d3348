// Any bytes as the text of "chart.json": the reader and the quick preview of
// the first frame never crash, and a session the reader accepts is written
// as a text that reads back as the same session and writes the same bytes
// again, and whose preview shows the session's current chart, theme and
// switches.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "storage/session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)storage::session_preview(text);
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
  auto preview = storage::session_preview(*written);
  if (!preview || !(preview->chart == session->chart) || preview->theme != session->theme ||
      preview->zen != session->zen || preview->floating != session->floating ||
      preview->active_file || preview->workspace_root || preview->document_dirty != session->document_dirty ||
      preview->sheet_width != session->sheet_width || preview->window_size != session->window_size) {
    std::abort();
  }
  return 0;
}
