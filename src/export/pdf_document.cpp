#include "export/pdf_document.h"

namespace exporting::pdf {

struct PdfDocument::Faces {};

PdfDocument::PdfDocument(std::unique_ptr<Faces> faces) : faces_(std::move(faces)) {}
PdfDocument::PdfDocument(PdfDocument&&) noexcept = default;
PdfDocument& PdfDocument::operator=(PdfDocument&&) noexcept = default;
PdfDocument::~PdfDocument() = default;

std::expected<PdfDocument, std::string> PdfDocument::make() { return std::unexpected(std::string(kFontFailed)); }

std::size_t PdfDocument::add_object(std::string body) {
  objects.push_back(std::move(body));
  return objects.size();
}

std::optional<std::uint32_t> PdfDocument::glyph_id(std::size_t, char32_t) const { return std::nullopt; }
std::optional<float> PdfDocument::advance(std::size_t, std::uint32_t) const { return std::nullopt; }
float PdfDocument::units_per_em(std::size_t) const { return 1000; }
std::optional<PdfDocument::BoundingBox> PdfDocument::outline(std::size_t, std::uint32_t, OutlineBuilder&) const {
  return std::nullopt;
}

std::size_t face_for_family(paint::FontFamily) { return 0; }
bool is_white_space(char32_t) { return false; }

void Outline::move_to(float, float) {}
void Outline::line_to(float, float) {}
void Outline::quad_to(float, float, float, float) {}
void Outline::curve_to(float, float, float, float, float, float) {}
void Outline::close() {}

void write_shape(PdfDocument&, std::string&, const paint::Shape&) {}
void write_text_run(PdfDocument&, std::string&, std::string_view, std::size_t, float, float, float) {}
void write_glyph_xobject(PdfDocument&, std::string&, std::size_t, char32_t, float, float, float) {}
void write_paint(std::string&, paint::Color, float) {}
void write_ellipse(std::string&, paint::Color, float, float, float, float, float) {}

}  // namespace exporting::pdf
