// The font families installed into a Dear ImGui font atlas, and a text
// measurer that reads the atlas's glyph metrics.
//
// A family is a chain of font faces merged into one atlas font, earlier
// faces winning for a character that several have; each family is baked at
// a few sizes, and text at any size uses the smallest baked size at least as
// large (or the largest), scaled.
//
// A font size is the size of the em, as the PDF export scales glyph outlines
// (size / units per em). The atlas font's FontSize is its line height in
// pixels (ascender to descender), which the FreeType builder sizes by.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "paint/fonts.h"
#include "paint/text.h"

struct ImFont;
struct ImFontAtlas;

namespace paint {

// One face of a family with the characters it contributes: pairs of first
// and last code point, ended by 0, kept alive as long as the atlas.
struct FamilyFace {
  FontFace face;
  const std::uint16_t* ranges;
  // A fallback face drawn beside another face's letters may be scaled and
  // raised to match them: its em is `scale` times the family's, its glyphs
  // lifted by `rise` times the family's em.
  float scale = 1.0f;
  float rise = 0.0f;
};

struct FamilySpec {
  FontFamily family;
  std::vector<FamilyFace> faces;  // in fallback order
  std::vector<float> sizes;       // baked em sizes in pixels
};

struct BakedFont {
  float size = 0;          // the em, in pixels
  ImFont* font = nullptr;  // FontSize is the line height at that em
};

class FontSet {
 public:
  // The baked font for text of the family at the size; a family that was not
  // installed falls back to the proportional family. nullptr on an empty set.
  const BakedFont* find(FontFamily family, float size) const;
  const std::vector<BakedFont>& baked(FontFamily family) const { return baked_[family.index()]; }
  ImFontAtlas* atlas() const { return atlas_; }

  void set_atlas(ImFontAtlas* atlas) { atlas_ = atlas; }
  void add(FontFamily family, BakedFont font);

 private:
  ImFontAtlas* atlas_ = nullptr;
  std::array<std::vector<BakedFont>, FontFamily::kCount> baked_;  // ascending size
};

// Clears the atlas and installs the families with the FreeType builder, the
// first family's first size becoming the atlas's default font; then builds
// the atlas. The set's fonts live as long as the atlas is not cleared.
std::expected<FontSet, std::string> install_families(ImFontAtlas& atlas, std::span<const FamilySpec> families);

class AtlasMeasurer final : public TextMeasurer {
 public:
  explicit AtlasMeasurer(const FontSet& fonts) : fonts_(&fonts) {}
  LineMetrics line(FontFamily family, float size) const override;
  GlyphMetrics glyph(FontFamily family, float size, char32_t c) const override;

 private:
  const FontSet* fonts_;
};

}  // namespace paint
