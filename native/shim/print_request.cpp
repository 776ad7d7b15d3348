/*
 * Checks that a buffer looks like a PDF and parks a copy in one mutex-guarded, process-wide slot,
 * from which the UI thread later moves it out, so the print call returns without waiting for the
 * dialog.
 */
#include "native/shim/print_request.h"

#include <algorithm>
#include <mutex>
#include <string_view>
#include <utility>

#include "native/shim/shim.h"
#include "ui/repaint.h"

namespace native {
namespace {

constexpr std::size_t kMarkerWindow = 1024;

struct PendingPrint {
  std::mutex mutex;
  std::optional<PrintRequest> request;
};

PendingPrint& pending_print() {
  static PendingPrint pending;
  return pending;
}

bool contains(std::span<const std::uint8_t> bytes, std::string_view marker) {
  return std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end(),
                     [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); }) !=
         bytes.end();
}

}  // namespace

bool looks_like_pdf(std::span<const std::uint8_t> bytes) {
  // first() and last() need a count no larger than the span, hence the clamp: a 300-byte buffer is
  // searched whole for both markers.
  const std::size_t window = std::min(bytes.size(), kMarkerWindow);
  return contains(bytes.first(window), "%PDF-") && contains(bytes.last(window), "%%EOF");
}

std::optional<PrintRequest> take_print_request() {
  auto& pending = pending_print();
  std::lock_guard lock(pending.mutex);
  // A moved-from optional still holds a value, so without the reset to nullopt the next call would
  // return a second request.
  return std::exchange(pending.request, std::nullopt);
}

}  // namespace native

extern "C" bool varnok_print_pdf(const uint8_t* bytes, size_t length) {
  if (bytes == nullptr || length == 0) return false;
  const std::span<const std::uint8_t> pdf(bytes, length);
  if (!native::looks_like_pdf(pdf)) return false;
  auto& pending = native::pending_print();
  {
    std::lock_guard lock(pending.mutex);
    // Copied because the caller's buffer need not outlive this call.
    pending.request = native::PrintRequest{std::vector<std::uint8_t>(pdf.begin(), pdf.end())};
  }
  // The window shows the dialog in a frame of its own, which must come even
  // when the request was made after this frame's dialog step.
  ui::request_global_repaint("print request");
  return true;
}
