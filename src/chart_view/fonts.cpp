#include "chart_view/fonts.h"

#include <cassert>
#include <cstdint>

#include "imgui.h"

namespace chart_view {

namespace {

using paint::FamilyFace;
using paint::FontFace;
using paint::FontFamily;

// Pairs of first and last code point, ended by 0. Only these characters are
// baked; the atlas holds the Basic Multilingual Plane alone.
constexpr std::uint16_t kInterfaceText[] = {
    0x0020, 0x00FF,  // Basic Latin, Latin-1 (Spanish included)
    0x0100, 0x017F,  // Latin Extended-A
    0x0394, 0x0394,  // the major-seventh triangle of chord labels and keypad keys
    0x2010, 0x205E,  // general punctuation: dashes, quotes, ellipsis, bullet
    0x20AC, 0x20AC,  // euro sign
    0x2122, 0x2122,  // trade mark sign
    0x2212, 0x2212,  // minus sign
    0,
};
constexpr std::uint16_t kJazzText[] = {
    0x0020, 0x00FF, 0x0100, 0x017F, 0x2010, 0x205E, 0x2212, 0x2212, 0x266D, 0x266F, 0,
};
// Petaluma Text as a fallback: the accidentals and the SMuFL chord-symbol
// and tuplet glyphs.
constexpr std::uint16_t kSymbolText[] = {
    0x0020, 0x0020, 0x266D, 0x266F, 0xE870, 0xE88F, 0,
};
// The SMuFL ranges the score draws: clefs, time signatures, noteheads,
// individual notes, flags, accidentals, rests, dynamics, tuplet numbers.
constexpr std::uint16_t kMusic[] = {
    0x0020, 0x0020, 0xE000, 0xE0FF, 0xE1D0, 0xE1EF, 0xE240, 0xE26F,
    0xE4E0, 0xE4FF, 0xE520, 0xE54F, 0xE880, 0xE88F, 0,
};
constexpr std::uint16_t kCommandSign[] = {0x2318, 0x2318, 0};

constexpr FamilyFace kPetaluma{FontFace::Petaluma, kSymbolText};
// The same beside interface letters: Petaluma Text's accidentals are drawn
// for music text and would stand small and low next to Ubuntu's capitals.
constexpr FamilyFace kPetalumaBesideText{FontFace::Petaluma, kSymbolText, 1.35f, 0.33f};
constexpr FamilyFace kUISymbols{FontFace::UISymbols, kCommandSign};

}  // namespace

// Baked sizes follow what the views draw: interface text at 11 to 18 points,
// chord symbols around 43 points at zoom 100, music glyphs fitted to staff
// spaces. Larger text scales the largest baking up.
std::vector<paint::FamilySpec> font_families() {
  return {
      {FontFamily::Proportional, {{FontFace::UbuntuLight, kInterfaceText}, kPetalumaBesideText, kUISymbols}, {18, 11, 13, 15, 24, 36}},
      {FontFamily::Monospace, {{FontFace::UbuntuMono, kInterfaceText}, kPetalumaBesideText, kUISymbols}, {15, 18}},
      {FontFamily::Jazz, {{FontFace::MuseJazz, kJazzText}, kPetaluma, kUISymbols}, {14, 20, 28, 36, 43, 54, 72}},
      {FontFamily::JazzSymbols, {kPetaluma, kPetaluma, kUISymbols}, {16, 24, 32, 44, 64, 88}},
      {FontFamily::Music, {{FontFace::PetalumaMusic, kMusic}}, {16, 24, 32, 40, 48}},
      {FontFamily::UISymbols, {kUISymbols}, {18}},
  };
}

std::expected<paint::FontSet, std::string> install_fonts(ImFontAtlas& atlas) {
  const std::vector<paint::FamilySpec> families = font_families();
  return paint::install_families(atlas, families);
}

std::expected<paint::FontSet, std::string> install_fonts(ImGuiContext* context) {
  assert(context && "install_fonts needs a context");
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(context);
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  ImGui::SetCurrentContext(previous);
  return install_fonts(*atlas);
}

}  // namespace chart_view
