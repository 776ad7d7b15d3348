#include "export/pdf.h"

#include "export/pdf_document.h"

namespace exporting::pdf {

std::vector<float> row_tops(std::span<const chart_view::HitRegion>) { return {}; }

std::vector<ShapeRow> assign_rows(const paint::ShapeList&, std::span<const float>) { return {}; }

std::expected<std::vector<std::uint8_t>, std::string> write_pdf(const paint::ShapeList&,
                                                                std::span<const chart_view::HitRegion>,
                                                                const model::Chart&) {
  return std::unexpected(std::string(kLayoutFailed));
}

}  // namespace exporting::pdf
