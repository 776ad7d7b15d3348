#include "paint/font_set.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "imgui.h"
#include "imgui_freetype.h"

namespace paint {

const BakedFont* FontSet::find(FontFamily family, float size) const {
  const std::vector<BakedFont>* list = &baked_[family.index()];
  if (list->empty()) list = &baked_[FontFamily::Proportional];
  if (list->empty()) return nullptr;
  for (const BakedFont& b : *list) {
    if (b.size >= size - 0.01f) return &b;
  }
  return &list->back();
}

void FontSet::add(FontFamily family, BakedFont font) {
  std::vector<BakedFont>& list = baked_[family.index()];
  auto at = std::lower_bound(list.begin(), list.end(), font.size,
                             [](const BakedFont& b, float size) { return b.size < size; });
  list.insert(at, font);
}

namespace {

const std::string kUnreadableFont = "No se pudo abrir la tipografía.";

// Line height over em of each face: the FreeType builder asks for a size by
// the line height (ascender minus descender), so an em of e pixels is asked
// for as e times this.
std::expected<std::array<float, FontFace::kCount>, std::string> line_per_em() {
  std::array<float, FontFace::kCount> out{};
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) != 0) return std::unexpected(kUnreadableFont);
  bool ok = true;
  for (std::size_t i = 0; i < FontFace::kCount && ok; ++i) {
    const std::span<const std::uint8_t> data = font_data(static_cast<FontFace::Value>(i));
    FT_Face face = nullptr;
    ok = FT_New_Memory_Face(lib, data.data(), static_cast<FT_Long>(data.size()), 0, &face) == 0;
    if (!ok) break;
    ok = face->units_per_EM > 0 && face->ascender - face->descender > 0;
    if (ok) out[i] = static_cast<float>(face->ascender - face->descender) / static_cast<float>(face->units_per_EM);
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
  if (!ok) return std::unexpected(kUnreadableFont);
  return out;
}

}  // namespace

std::expected<FontSet, std::string> install_families(ImFontAtlas& atlas, std::span<const FamilySpec> families) {
  const auto ratios = line_per_em();
  if (!ratios) return std::unexpected(ratios.error());
  atlas.Clear();
  atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  // Light hinting snaps only vertically, keeping glyph shapes and spacing
  // close to the outlines that the PDF export draws.
  atlas.FontBuilderFlags = ImGuiFreeTypeBuilderFlags_LightHinting;
  atlas.Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;  // OpenGL 3 takes any texture height
  FontSet set;
  set.set_atlas(&atlas);
  for (const FamilySpec& spec : families) {
    for (float size : spec.sizes) {
      ImFont* first = nullptr;
      for (std::size_t i = 0; i < spec.faces.size(); ++i) {
        const std::span<const std::uint8_t> data = font_data(spec.faces[i].face);
        ImFontConfig cfg;
        // The atlas only reads the bytes; they belong to the program.
        cfg.FontData = const_cast<std::uint8_t*>(data.data());
        cfg.FontDataSize = static_cast<int>(data.size());
        cfg.FontDataOwnedByAtlas = false;
        cfg.SizePixels = size * spec.faces[i].scale * (*ratios)[spec.faces[i].face.index()];
        cfg.GlyphOffset.y = -spec.faces[i].rise * size;
        cfg.MergeMode = i > 0;
        cfg.GlyphRanges = reinterpret_cast<const ImWchar*>(spec.faces[i].ranges);
        std::snprintf(cfg.Name, sizeof cfg.Name, "%.*s %.*s %gpx", static_cast<int>(spec.family.name().size()),
                      spec.family.name().data(), static_cast<int>(spec.faces[i].face.name().size()),
                      spec.faces[i].face.name().data(), static_cast<double>(size));
        ImFont* font = atlas.AddFont(&cfg);
        if (i == 0) first = font;
      }
      if (first) set.add(spec.family, {size, first});
    }
  }
  if (!atlas.Build()) return std::unexpected(kUnreadableFont);
  return set;
}

namespace {

// The FreeType builder places every glyph of a merged font relative to the
// first face's ascent, rounded to whole pixels: that is the baseline.
float baseline_of(const ImFont& font) { return std::round(font.Ascent); }

}  // namespace

LineMetrics AtlasMeasurer::line(FontFamily family, float size) const {
  const BakedFont* baked = fonts_->find(family, size);
  if (!baked) return {};
  const float scale = size / baked->size;
  return {baseline_of(*baked->font) * scale, baked->font->FontSize * scale};
}

GlyphMetrics AtlasMeasurer::glyph(FontFamily family, float size, char32_t c) const {
  const BakedFont* baked = fonts_->find(family, size);
  if (!baked) return {};
  const ImFont* font = baked->font;
  const float scale = size / baked->size;
  // The atlas holds the Basic Multilingual Plane only.
  const ImWchar w = c <= 0xFFFF ? static_cast<ImWchar>(c) : static_cast<ImWchar>(0xFFFD);
  const ImFontGlyph* g = font->FindGlyph(w);
  if (!g) return {font->FallbackAdvanceX * scale, false, {}};
  GlyphMetrics m{g->AdvanceX * scale, g->Visible != 0, {}};
  if (m.has_ink) {
    const float base = baseline_of(*font);
    m.ink = {{g->X0 * scale, (g->Y0 - base) * scale}, {g->X1 * scale, (g->Y1 - base) * scale}};
  }
  return m;
}

}  // namespace paint
