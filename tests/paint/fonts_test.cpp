/*
 * Checks the font bytes built into the program in three steps, with no ImGui involved. First the
 * five faces that come from packages are compared with the files under VARNOK_FONT_DIR, by size
 * and digest, and their licence texts by content. Then each face is opened in FreeType straight
 * from memory and asked which characters it maps. Last, the command sign is loaded once in font
 * units and once as a bitmap, to check both its outline and the pixels it gives.
 */
#include "paint/fonts.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using paint::FontFace;

// A file that cannot be opened yields an empty vector, not an error. A missing font package
// therefore shows up in the size assertion, which prints the path.
std::vector<std::uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Returns the digest as lower-case hex, 64 characters for the 32 bytes of SHA-256. Comparing
// digests keeps a failure message to two short strings instead of hundreds of thousands of bytes.
std::string sha256(std::span<const std::uint8_t> bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int len = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &len, EVP_sha256(), nullptr);
  std::string hex;
  for (unsigned int i = 0; i < len; ++i) {
    // Two hex digits and the terminating zero. The zero padding matters: byte 10 must give "0a",
    // or different digests could print alike.
    char b[3];
    std::snprintf(b, sizeof b, "%02x", digest[i]);
    hex += b;
  }
  return hex;
}

struct Packaged {
  FontFace face;
  const char* file;      // in the font packages' folder
  std::size_t size;      // as published
  const char* licence;
  // Searched for in the licence after upper(), so it must be written in capitals here.
  const char* licence_mark;
};

// UISymbols has no row because it is not compared with a package file; the test below only expects
// its licence to be empty. Both Ubuntu faces share one licence file.
const std::array<Packaged, 5> kPackaged = {{
    {FontFace::UbuntuLight, "ubuntu-fontface/fonts/original-pack/Ubuntu-L.ttf", 415552,
     "ubuntu-fontface/fonts/original-pack/LICENCE.txt", "UBUNTU FONT LICENCE"},
    {FontFace::UbuntuMono, "ubuntu-fontface/fonts/original-pack/UbuntuMono-R.ttf", 205748,
     "ubuntu-fontface/fonts/original-pack/LICENCE.txt", "UBUNTU FONT LICENCE"},
    {FontFace::MuseJazz, "@vexflow-fonts/musejazztext/musejazztext.otf", 256028,
     "@vexflow-fonts/musejazztext/LICENSE.txt", "SIL OPEN FONT LICENSE"},
    {FontFace::Petaluma, "@vexflow-fonts/petalumatext/petalumatext.otf", 413924,
     "@vexflow-fonts/petalumatext/LICENSE.txt", "SIL OPEN FONT LICENSE"},
    {FontFace::PetalumaMusic, "@vexflow-fonts/petaluma/petaluma.otf", 397440, "@vexflow-fonts/petaluma/LICENSE.txt",
     "SIL OPEN FONT LICENSE"},
}};

std::string upper(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char is needed because toupper is undefined for negative values, which
  // bytes of UTF-8 text above 127 become where char is signed.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The embedded bytes are the files of the installed packages, byte for byte.
TEST(EmbeddedFonts, AreThePackagesFiles) {
  for (const Packaged& p : kPackaged) {
    const std::string path = std::string(VARNOK_FONT_DIR) + "/" + p.file;
    const std::vector<std::uint8_t> file = read_file(path);
    const std::span<const std::uint8_t> embedded = paint::font_data(p.face);
    // Checked first, and fatal: if the installed file is absent or has another size, the
    // comparisons after it would only repeat that one cause. A package update that changes a
    // font's size must change the table too.
    ASSERT_EQ(file.size(), p.size) << path;
    EXPECT_EQ(embedded.size(), p.size) << p.face.name();
    EXPECT_EQ(sha256(embedded), sha256(file)) << p.face.name();
    const std::vector<std::uint8_t> licence = read_file(std::string(VARNOK_FONT_DIR) + "/" + p.licence);
    const std::string_view embedded_licence = paint::font_licence(p.face);
    EXPECT_EQ(embedded_licence, std::string_view(reinterpret_cast<const char*>(licence.data()), licence.size()));
    EXPECT_NE(upper(embedded_licence).find(p.licence_mark), std::string::npos) << p.face.name();
  }
  EXPECT_TRUE(paint::font_licence(FontFace::UISymbols).empty());
}

// Owns the library for one test. FT_Done_FreeType also releases faces still open, so a fatal
// assertion that returns before FT_Done_Face leaves nothing behind.
struct FreeType {
  FT_Library lib = nullptr;
  FreeType() { FT_Init_FreeType(&lib); }
  ~FreeType() { FT_Done_FreeType(lib); }
};

// Every face opens from its bytes and maps the characters the views draw with it.
TEST(EmbeddedFonts, OpenAndMapWhatTheViewsDraw) {
  struct Case {
    FontFace face;
    std::vector<char32_t> mapped;
    // Characters the face must lack. Absence counts as much as presence where families fall back:
    // the Jazz family takes U+E873 from Petaluma, and MuseJazz is expected not to map it.
    std::vector<char32_t> unmapped;
  };
  const std::vector<Case> cases = {
      {FontFace::UbuntuLight, {U'A', U'ñ', U'¿', U'—', U'…'}, {0x266D, 0x2318}},
      {FontFace::UbuntuMono, {U'A', U'0'}, {0x2318}},
      {FontFace::MuseJazz, {U'A', U'7', U'(', U'/', 0x266D, 0x266F, U'°', U'ø'}, {0xE873}},
      {FontFace::Petaluma, {0x266D, 0x266F, 0xE873}, {U'A'}},
      {FontFace::PetalumaMusic, {0xE050, 0xE062, 0xE080, 0xE1D5, 0xE260, 0xE4E5, 0xE520}, {U'A'}},
      {FontFace::UISymbols, {0x2318}, {U'A', U' '}},
  };
  FreeType ft;
  for (const Case& c : cases) {
    const auto data = paint::font_data(c.face);
    FT_Face face = nullptr;
    // FreeType reads from the given bytes without copying them, so they must outlive the face. The
    // 0 picks the first face in the data.
    ASSERT_EQ(FT_New_Memory_Face(ft.lib, data.data(), static_cast<FT_Long>(data.size()), 0, &face), 0) << c.face.name();
    // FT_Get_Char_Index returns 0 for a character the face does not map, so a nonzero index is the
    // proof of presence.
    for (char32_t ch : c.mapped) EXPECT_NE(FT_Get_Char_Index(face, ch), 0u) << c.face.name() << " U+" << std::hex << static_cast<std::uint32_t>(ch);
    for (char32_t ch : c.unmapped) EXPECT_EQ(FT_Get_Char_Index(face, ch), 0u) << c.face.name() << " U+" << std::hex << static_cast<std::uint32_t>(ch);
    FT_Done_Face(face);
  }
}

// The command sign: four bars and four rings (each an outer and an inner
// contour), inside the em, with the rings' holes left empty.
TEST(UISymbolsFont, DrawsTheCommandSign) {
  FreeType ft;
  const auto data = paint::ui_symbols_font();
  // Both accessors must hand out the same buffer, not two equal copies.
  EXPECT_EQ(data.data(), paint::font_data(FontFace::UISymbols).data());
  FT_Face face = nullptr;
  ASSERT_EQ(FT_New_Memory_Face(ft.lib, data.data(), static_cast<FT_Long>(data.size()), 0, &face), 0);
  EXPECT_EQ(face->units_per_EM, 1000);
  EXPECT_STREQ(face->family_name, "UISymbols");
  const FT_UInt glyph = FT_Get_Char_Index(face, paint::kUISymbolsCodePoint);
  // Glyph 0 is kept for missing characters, so the sign is the first real glyph.
  ASSERT_EQ(glyph, 1u);
  // Without scaling, the outline and metrics stay in font units and compare directly with the em
  // of 1000. The 12 contours are 4 bars plus 4 rings of 2 contours each.
  ASSERT_EQ(FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE), 0);
  EXPECT_EQ(face->glyph->outline.n_contours, 12);
  EXPECT_EQ(face->glyph->metrics.horiAdvance, 1000);
  EXPECT_GT(face->glyph->metrics.horiBearingY, 600);  // about as tall as a capital
  EXPECT_LT(face->glyph->metrics.horiBearingY, 800);

  // Rendered at 100 pixels: ink on the square's sides and the rings, none in
  // the square's middle or the rings' holes.
  ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, 100), 0);
  // This load overwrites the face's single glyph slot, so the unscaled values had to be read
  // before it. Hinting is off to keep edges where the outline puts them; at 100 pixels per em, one
  // pixel is 10 units.
  ASSERT_EQ(FT_Load_Glyph(face, glyph, FT_LOAD_RENDER | FT_LOAD_NO_HINTING), 0);
  const FT_Bitmap& bm = face->glyph->bitmap;
  const int left = face->glyph->bitmap_left, top = face->glyph->bitmap_top;
  // Font units count upwards from the baseline and bitmap rows downwards from bitmap_top, hence
  // the subtraction for y. The point (500, 450) becomes column 50 - left, row top - 45. A point
  // outside the bitmap reads as 0, the same as no ink.
  auto ink = [&](double ux, double uy) {  // font units to the bitmap
    const int x = static_cast<int>(ux / 10) - left, y = top - static_cast<int>(uy / 10);
    if (x < 0 || y < 0 || x >= static_cast<int>(bm.width) || y >= static_cast<int>(bm.rows)) return 0;
    // Rows are pitch bytes apart, which may be more than the width. Values are coverage from 0 to
    // 255, so above 128 means more than half covered.
    return static_cast<int>(bm.buffer[y * bm.pitch + x]);
  };
  EXPECT_GT(ink(390, 340), 128);  // left side of the square
  EXPECT_GT(ink(500, 450), 128);  // its top side
  EXPECT_EQ(ink(500, 340), 0);    // its middle
  EXPECT_EQ(ink(720, 560), 0);    // the hole of the upper right ring
  EXPECT_GT(ink(720, 560 + 110), 128);  // that ring's top
  FT_Done_Face(face);
}

}  // namespace
