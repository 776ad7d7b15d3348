// QR codes of published links' addresses, at error-correction level M in the
// smallest version that holds the text.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace share {

// The module grid of a QR code, row by row (true: dark), without the quiet zone.
struct QrCode {
  std::uint32_t size = 0;  // modules per side
  std::vector<bool> modules;
  bool dark(std::uint32_t x, std::uint32_t y) const { return modules[std::size_t(y) * size + x]; }
  friend bool operator==(const QrCode&, const QrCode&) = default;
};

enum class QrError { DataTooLong, InvalidVersion, UnsupportedCharacterSet, InvalidEciDesignator, InvalidCharacter };

// "data too long", "invalid version", "unsupported character set",
// "invalid ECI designator" or "invalid character".
std::string qr_error_text(QrError error);

std::expected<QrCode, QrError> encode_qr(std::string_view text);

}  // namespace share
