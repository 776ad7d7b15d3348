// The PDF that varnok_print_pdf accepted, waiting for the window to show it in
// its print dialog. One slot: a newer request replaces one not taken yet.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace native {

struct PrintRequest {
  std::vector<std::uint8_t> pdf;
};

// A PDF header ("%PDF-") in the first 1024 bytes and an end-of-file marker
// ("%%EOF") in the last 1024.
bool looks_like_pdf(std::span<const std::uint8_t> bytes);

// Taken by the UI thread, at most once per request.
std::optional<PrintRequest> take_print_request();

}  // namespace native
