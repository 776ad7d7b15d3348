// The fonts and font families that every view paints with.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "paint/font_set.h"

struct ImFontAtlas;
struct ImGuiContext;

namespace chart_view {

// The families in installation order, with their faces in fallback order:
//   Proportional  Ubuntu-Light, Petaluma, UISymbols (the first size is the default font)
//   Monospace     UbuntuMono, Petaluma, UISymbols
//   Jazz          MuseJazz, Petaluma, UISymbols
//   JazzSymbols   Petaluma, Petaluma, UISymbols
//   Music         PetalumaMusic
//   UISymbols     UISymbols
std::vector<paint::FamilySpec> font_families();

// Replaces the atlas's fonts with these families, rendered by the FreeType
// builder, and builds it. Call before the renderer uploads the atlas.
std::expected<paint::FontSet, std::string> install_fonts(ImFontAtlas& atlas);
// The same for the font atlas of that context.
std::expected<paint::FontSet, std::string> install_fonts(ImGuiContext* context);

}  // namespace chart_view
