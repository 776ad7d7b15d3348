// The font families in a real atlas, and painting into a draw list in a
// frame without a window.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <tuple>

#include "chart_view/fonts.h"
#include "imgui.h"
#include "paint/font_set.h"
#include "paint/screen.h"
#include "scene.h"

namespace {

using paint::FontFamily;

class Headless : public ::testing::Test {
 protected:
  void SetUp() override {
    context_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = {scene::kWidth, scene::kHeight};
    io.DeltaTime = 1.0f / 60;
    auto fonts = chart_view::install_fonts(context_);
    ASSERT_TRUE(fonts.has_value()) << fonts.error();
    fonts_ = *fonts;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(1));
  }
  void TearDown() override { ImGui::DestroyContext(context_); }

  ImGuiContext* context_ = nullptr;
  paint::FontSet fonts_;
};

TEST_F(Headless, InstallsEveryFamilyAtItsSizes) {
  ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  EXPECT_EQ(fonts_.atlas(), &atlas);
  // The proportional family at 18 comes first, so it is the toolkit's default font.
  EXPECT_EQ(atlas.Fonts[0], fonts_.find(FontFamily::Proportional, 18)->font);
  for (const paint::FamilySpec& spec : chart_view::font_families()) {
    const auto& baked = fonts_.baked(spec.family);
    ASSERT_EQ(baked.size(), spec.sizes.size()) << spec.family.name();
    // The atlas font's line is taller than its em in every face used here.
    for (const paint::BakedFont& b : baked) EXPECT_GE(b.font->FontSize, b.size) << spec.family.name();
  }
  // Sizes are ems: MuseJazz's C advances 621 units per 1000, and a line is
  // the face's ascender to descender (1460 units in MuseJazz, 2000 in
  // Petaluma's music font).
  EXPECT_NEAR(fonts_.find(FontFamily::Jazz, 43)->font->FindGlyph('C')->AdvanceX, 621.0f * 43 / 1000, 1);
  EXPECT_NEAR(fonts_.find(FontFamily::Jazz, 43)->font->FontSize, 1460.0f * 43 / 1000, 1);
  EXPECT_NEAR(fonts_.find(FontFamily::Music, 40)->font->FontSize, 2000.0f * 40 / 1000, 1);
  // Text takes the smallest baked size at least as large, else the largest.
  struct Case {
    FontFamily family;
    float size, baked;
  };
  for (const Case& c : {Case{FontFamily::Jazz, 43, 43}, Case{FontFamily::Jazz, 43.5f, 54}, Case{FontFamily::Jazz, 5, 14},
                        Case{FontFamily::Jazz, 300, 72}, Case{FontFamily::Proportional, 17.999f, 18},
                        Case{FontFamily::Music, 40, 40}}) {
    EXPECT_FLOAT_EQ(fonts_.find(c.family, c.size)->size, c.baked) << c.family.name() << " " << c.size;
  }
  paint::FontSet empty;
  EXPECT_EQ(empty.find(FontFamily::Jazz, 20), nullptr);
}

// Each family holds its own faces' characters first, then its fallbacks'.
TEST_F(Headless, FamiliesFallBackInTheirOrder) {
  struct Case {
    FontFamily family;
    ImWchar ch;
    bool present;
  };
  const Case cases[] = {
      {FontFamily::Proportional, 'A', true},      {FontFamily::Proportional, 0x00F1, true},  // ñ
      {FontFamily::Proportional, 0x266D, true},   // ♭ from Petaluma
      {FontFamily::Proportional, 0x2318, true},   // ⌘ from UISymbols
      {FontFamily::Monospace, 0x266F, true},      {FontFamily::Monospace, 0x2318, true},
      {FontFamily::Jazz, 'C', true},              {FontFamily::Jazz, 0xE873, true},  // the triangle from Petaluma
      {FontFamily::Jazz, 0x2318, true},           {FontFamily::JazzSymbols, 0xE873, true},
      {FontFamily::JazzSymbols, 0x2318, true},    {FontFamily::JazzSymbols, 'C', false},
      {FontFamily::Music, 0xE050, true},          {FontFamily::Music, 0xE4E5, true},
      {FontFamily::Music, 'C', false},            {FontFamily::UISymbols, 0x2318, true},
  };
  for (const Case& c : cases) {
    for (const paint::BakedFont& b : fonts_.baked(c.family)) {
      EXPECT_EQ(b.font->FindGlyphNoFallback(c.ch) != nullptr, c.present)
          << c.family.name() << " " << b.size << " U+" << std::hex << c.ch;
    }
  }
  // MuseJazz's own flat wins over Petaluma's in "Jazz": it advances
  // MuseJazz's 333 units per 1000, not Petaluma's 152.
  const ImFont* jazz = fonts_.find(FontFamily::Jazz, 43)->font;
  EXPECT_NEAR(jazz->FindGlyph(0x266D)->AdvanceX, 333.0f * 43 / 1000, 1);
}

TEST_F(Headless, MeasuresLikeTheAtlas) {
  const paint::AtlasMeasurer m(fonts_);
  const ImFont* font = fonts_.find(FontFamily::Proportional, 18)->font;
  const char* text = "Varnok paints";
  const ImVec2 want = font->CalcTextSizeA(font->FontSize, FLT_MAX, 0, text);
  const auto layout = paint::layout_text(m, text, {FontFamily::Proportional, 18, {}});
  EXPECT_FLOAT_EQ(layout.size.x, want.x);
  EXPECT_FLOAT_EQ(layout.size.y, want.y);
  // Between baked sizes the next larger one is scaled down.
  const auto small = paint::layout_text(m, text, {FontFamily::Proportional, 12, {}});
  const ImFont* font13 = fonts_.find(FontFamily::Proportional, 13)->font;
  EXPECT_FLOAT_EQ(small.size.x, font13->CalcTextSizeA(font13->FontSize * 12 / 13, FLT_MAX, 0, text).x);
  // A capital H stands on the baseline; a g reaches below it.
  const paint::GlyphMetrics h = m.glyph(FontFamily::Proportional, 18, U'H');
  const paint::GlyphMetrics g = m.glyph(FontFamily::Proportional, 18, U'g');
  EXPECT_NEAR(h.ink.max.y, 0, 1);
  EXPECT_LT(h.ink.min.y, -10);
  EXPECT_GT(g.ink.max.y, 2);
  EXPECT_FALSE(m.glyph(FontFamily::Proportional, 18, U' ').has_ink);
  // Above the Basic Multilingual Plane the atlas has nothing: the fallback glyph's advance.
  EXPECT_FLOAT_EQ(m.glyph(FontFamily::Jazz, 43, 0x1D10B).advance,
                  fonts_.find(FontFamily::Jazz, 43)->font->FallbackAdvanceX);
  const ImFont* jazz28 = fonts_.find(FontFamily::Jazz, 28)->font;
  const paint::LineMetrics line = m.line(FontFamily::Jazz, 21.5f);
  EXPECT_FLOAT_EQ(line.height, jazz28->FontSize * 21.5f / 28);
  EXPECT_FLOAT_EQ(line.ascent, jazz28->Ascent * 21.5f / 28);
}

// The painter on screen and the recorded shapes drawn afterwards produce the
// same triangles, under the same clip rectangles.
TEST_F(Headless, RecordedShapesDrawLikeDirectPainting) {
  const paint::AtlasMeasurer m(fonts_);
  const paint::Rect canvas{{0, 0}, {scene::kWidth, scene::kHeight}};
  ImGui::NewFrame();
  paint::ScreenTarget direct{ImGui::GetBackgroundDrawList(), &fonts_, {}, {}};
  paint::Painter screen = paint::Painter::screen(direct, canvas);
  scene::paint_scene(screen, m);

  paint::ShapeList shapes;
  paint::Painter recording = paint::Painter::recording(shapes, canvas);
  scene::paint_scene(recording, m);
  paint::ScreenTarget replay{ImGui::GetForegroundDrawList(), &fonts_, {}, {}};
  paint::draw_shapes(replay, shapes);
  ImGui::Render();

  const ImDrawList& a = *direct.list;
  const ImDrawList& b = *replay.list;
  ASSERT_GT(a.VtxBuffer.Size, 300);
  ASSERT_EQ(a.VtxBuffer.Size, b.VtxBuffer.Size);
  ASSERT_EQ(a.IdxBuffer.Size, b.IdxBuffer.Size);
  EXPECT_EQ(std::memcmp(a.VtxBuffer.Data, b.VtxBuffer.Data, a.VtxBuffer.size_in_bytes()), 0);
  EXPECT_EQ(std::memcmp(a.IdxBuffer.Data, b.IdxBuffer.Data, a.IdxBuffer.size_in_bytes()), 0);

  // The draw commands carry the canvas, the blue rectangle's clip and the chord slots.
  std::set<std::tuple<float, float, float, float>> clips;
  for (const ImDrawCmd& cmd : a.CmdBuffer) {
    if (cmd.ElemCount > 0) clips.insert({cmd.ClipRect.x, cmd.ClipRect.y, cmd.ClipRect.z, cmd.ClipRect.w});
  }
  auto has = [&](paint::Rect r) { return clips.count({r.min.x, r.min.y, r.max.x, r.max.y}) == 1; };
  EXPECT_TRUE(has(canvas));
  EXPECT_TRUE(has(scene::kBlueClip));
  for (const scene::ChordCell& cell : scene::chord_cells()) EXPECT_TRUE(has(cell.slot)) << cell.name;
  EXPECT_EQ(clips.size(), 6u);
}

// Meshes reach the draw list whole, however many vertices they have, and
// triangles that name a missing vertex are left out.
TEST_F(Headless, MeshesOfAnySizeKeepTheirTriangles) {
  ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;  // as the OpenGL 3 renderer has
  ImGui::NewFrame();
  paint::ScreenTarget t{ImGui::GetBackgroundDrawList(), &fonts_, {}, {}};
  paint::Painter p = paint::Painter::screen(t, {{0, 0}, {scene::kWidth, scene::kHeight}});
  const ImDrawList& dl = *t.list;
  const int before = dl.IdxBuffer.Size;

  paint::Mesh small;
  small.vertices = {{{0, 0}, {}, scene::kRed}, {{10, 0}, {}, scene::kRed}, {{0, 10}, {}, scene::kRed}};
  small.indices = {0, 1, 2, 0, 1, 3, 2, 1};  // the second triangle names vertex 3; two indices left over
  p.mesh(small);
  EXPECT_EQ(dl.IdxBuffer.Size - before, 3);

  // 30,000 triangles of three vertices each: more vertices than 16-bit indices reach.
  paint::Mesh big;
  for (std::uint32_t i = 0; i < 90000; ++i) {
    big.vertices.push_back({{static_cast<float>(i % 640), static_cast<float>(i / 640)}, {}, scene::kBlue});
    big.indices.push_back(i);
  }
  const int vtx_before = dl.VtxBuffer.Size, idx_before = dl.IdxBuffer.Size;
  p.mesh(big);
  ImGui::Render();
  ASSERT_EQ(dl.IdxBuffer.Size - idx_before, 90000);
  // Follow every index of every command to its vertex: the mesh's vertices, in order.
  std::uint32_t next = 0;
  for (const ImDrawCmd& cmd : dl.CmdBuffer) {
    for (unsigned int e = 0; e < cmd.ElemCount; ++e) {
      const unsigned int at = cmd.IdxOffset + e;
      if (static_cast<int>(at) < idx_before) continue;
      const int v = static_cast<int>(cmd.VtxOffset) + dl.IdxBuffer[static_cast<int>(at)];
      ASSERT_LT(v, dl.VtxBuffer.Size);
      ASSERT_GE(v, vtx_before);
      const ImVec2 pos = dl.VtxBuffer[v].pos;
      ASSERT_EQ(pos.x, big.vertices[next].pos.x) << next;
      ASSERT_EQ(pos.y, big.vertices[next].pos.y) << next;
      ++next;
    }
  }
  EXPECT_EQ(next, 90000u);
}

TEST(ScreenColor, ConvertsPremultipliedToStraightAlpha) {
  EXPECT_EQ(paint::to_imgui(paint::Color::hex(0x102030)), IM_COL32(0x10, 0x20, 0x30, 255));
  EXPECT_EQ(paint::to_imgui(paint::Color::premultiplied(64, 32, 0, 128)), IM_COL32(128, 64, 0, 128));
  EXPECT_EQ(paint::to_imgui(paint::Color::unmultiplied(200, 100, 50, 51)), IM_COL32(200, 100, 50, 51));
  EXPECT_EQ(paint::to_imgui(paint::Color::premultiplied(40, 40, 40, 0)), 0u);  // additive: not drawable here
}

}  // namespace
