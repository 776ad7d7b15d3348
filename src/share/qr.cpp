#include "share/qr.h"

#include <qrencode.h>

#include <cerrno>
#include <memory>

namespace share {

std::string qr_error_text(QrError error) {
  switch (error) {
    case QrError::DataTooLong:
      return "data too long";
    case QrError::InvalidVersion:
      return "invalid version";
    case QrError::UnsupportedCharacterSet:
      return "unsupported character set";
    case QrError::InvalidEciDesignator:
      return "invalid ECI designator";
    case QrError::InvalidCharacter:
      return "invalid character";
  }
  return "invalid character";
}

std::expected<QrCode, QrError> encode_qr(std::string_view text) {
  // The encoder reads a NUL-terminated text: one inside it would cut it short.
  if (text.find('\0') != std::string_view::npos) return std::unexpected(QrError::InvalidCharacter);
  const std::string owned(text);
  errno = 0;
  // Version 0 lets the encoder pick the smallest version; the text is taken
  // as it is, case included, in the densest modes that fit its parts.
  std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
      QRcode_encodeString(owned.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
  if (!code) {
    // ERANGE: more than version 40 holds; ENOMEM likewise means it did not fit.
    if (errno == EINVAL) return std::unexpected(QrError::InvalidCharacter);
    return std::unexpected(QrError::DataTooLong);
  }
  QrCode out;
  out.size = static_cast<std::uint32_t>(code->width);
  out.modules.resize(std::size_t(out.size) * out.size);
  // Bit 0 of each byte is the module's colour; the others are the encoder's own marks.
  for (std::size_t i = 0; i < out.modules.size(); ++i) out.modules[i] = (code->data[i] & 1) != 0;
  return out;
}

}  // namespace share
