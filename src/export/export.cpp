#include "export/export.h"

namespace exporting {

std::expected<std::vector<std::uint8_t>, std::string> export_document(const model::Chart&, ExportFormat,
                                                                      std::uint16_t) {
  return std::unexpected(std::string(kNotAvailable));
}

}  // namespace exporting
