// The scene painted into a real window through SDL2 and OpenGL 3 (SDL's
// offscreen driver: EGL and Mesa, no X server), read back and sampled. The
// screenshot is written to the build tree as paint_window.png.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_opengl.h>
#include <stb_image_write.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "chart_view/fonts.h"
#include "imgui.h"
#include "backends/imgui_impl_opengl3.h"
#include "backends/imgui_impl_sdl.h"
#include "paint/screen.h"
#include "scene.h"

namespace {

// The scene's size as whole pixels. The window, the viewport, the readback and the indexing in
// at() share these two numbers, so a change has to reach them together.
constexpr int kW = static_cast<int>(scene::kWidth), kH = static_cast<int>(scene::kHeight);

struct Rgb {
  int r, g, b;
};

// Holds one window, one OpenGL context and one ImGui context per test. SetUp builds them in order
// of dependence, and each ASSERT in it returns early. GoogleTest still calls TearDown then, which
// is why the members start out null or false and are tested before being released.
class Window : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    // SDL reads these attributes when it creates the window and the context, so they must be set
    // before either exists.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    window_ = SDL_CreateWindow("paint", 0, 0, kW, kH, SDL_WINDOW_OPENGL);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    gl_ = SDL_GL_CreateContext(window_);
    ASSERT_NE(gl_, nullptr) << SDL_GetError();
    SDL_GL_MakeCurrent(window_, gl_);
    ImGui::CreateContext();
    // Without a file name ImGui neither loads nor saves imgui.ini, so one run cannot influence the
    // next.
    ImGui::GetIO().IniFilename = nullptr;
    // The fonts go in before the first frame, because the OpenGL backend uploads the font atlas as
    // a texture when its frames begin.
    auto fonts = chart_view::install_fonts(ImGui::GetCurrentContext());
    ASSERT_TRUE(fonts.has_value()) << fonts.error();
    fonts_ = *fonts;
    ASSERT_TRUE(ImGui_ImplSDL2_InitForOpenGL(window_, gl_));
    ASSERT_TRUE(ImGui_ImplOpenGL3_Init("#version 330 core"));
    // Tells TearDown that both backends are up. Shutting down a backend that was never started is
    // an error.
    backends_ = true;
  }

  void TearDown() override {
    // Teardown runs in reverse: the backends still need the ImGui context and the current OpenGL
    // context while they release their objects.
    if (backends_) {
      ImGui_ImplOpenGL3_Shutdown();
      ImGui_ImplSDL2_Shutdown();
    }
    if (ImGui::GetCurrentContext()) ImGui::DestroyContext();
    if (gl_) SDL_GL_DeleteContext(gl_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
  }

  // One frame: paint, render over the page colour, read the pixels back top row first.
  template <class Paint>
  std::vector<unsigned char> frame(Paint paint) {
    // The backends go ahead of ImGui::NewFrame because the SDL one supplies the display size and
    // time step that it reads.
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    // Fetched anew in each frame, after NewFrame, which resets the list. The background list needs
    // no ImGui window around it.
    target_.list = ImGui::GetBackgroundDrawList();
    target_.fonts = &fonts_;
    paint(target_);
    ImGui::Render();
    glViewport(0, 0, kW, kH);
    // OpenGL takes colour channels from 0 to 1, so a byte of 255 becomes 1.0.
    glClearColor(scene::kPage.r / 255.0f, scene::kPage.g / 255.0f, scene::kPage.b / 255.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    glFinish();
    // Four bytes per pixel. Rows of kW * 4 bytes always meet OpenGL's default four-byte row
    // alignment, so no padding appears between them.
    std::vector<unsigned char> up(static_cast<std::size_t>(kW) * kH * 4);
    glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, up.data());
    std::vector<unsigned char> down(up.size());
    // OpenGL returns the bottom row first. Row 0 of the result is therefore copied from row kH -
    // 1, and the last row from row 0.
    for (int y = 0; y < kH; ++y) std::copy_n(&up[(kH - 1 - y) * kW * 4], kW * 4, &down[y * kW * 4]);
    return down;
  }

  SDL_Window* window_ = nullptr;
  SDL_GLContext gl_ = nullptr;
  bool backends_ = false;
  paint::FontSet fonts_;
  paint::ScreenTarget target_;
};

// Reads one pixel from a top-row-first RGBA buffer and drops its alpha. The caller keeps x below
// kW and y below kH, as nothing is checked here.
Rgb at(const std::vector<unsigned char>& px, int x, int y) {
  const unsigned char* p = &px[(static_cast<std::size_t>(y) * kW + x) * 4];
  return {p[0], p[1], p[2]};
}

// Compares channel by channel, so a difference of 6 in red, green and blue at once still passes.
bool near(Rgb a, paint::Color b, int tolerance = 6) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// The limit applies to the sum of the channels: (79, 80, 80) adds up to 239 and is dark, (80, 80,
// 80) is not.
bool dark(Rgb a) { return a.r + a.g + a.b < 240; }

// Counts dark pixels in a half-open box whose edges are cut to whole numbers: {0, 300} to {14,
// 400} looks at 14 columns and 100 rows, and column 14 is left out.
int inked_pixels(const std::vector<unsigned char>& px, paint::Rect r) {
  int n = 0;
  for (int y = static_cast<int>(r.min.y); y < static_cast<int>(r.max.y); ++y)
    for (int x = static_cast<int>(r.min.x); x < static_cast<int>(r.max.x); ++x) n += dark(at(px, x, y));
  return n;
}

std::string describe(Rgb c) {
  char text[40];
  std::snprintf(text, sizeof text, "(%d, %d, %d)", c.r, c.g, c.b);
  return text;
}

TEST_F(Window, ShowsEveryShapeAndTheChordSymbols) {
  const paint::AtlasMeasurer m(fonts_);
  const paint::Rect canvas{{0, 0}, {scene::kWidth, scene::kHeight}};
  const std::vector<unsigned char> px = frame([&](paint::ScreenTarget& t) {
    paint::Painter p = paint::Painter::screen(t, canvas);
    scene::paint_scene(p, m);
  });
  // Written ahead of the colour checks, so the picture is there to look at when one of them fails.
  const std::string png = std::string(VARNOK_BINARY_DIR) + "/paint_window.png";
  ASSERT_NE(stbi_write_png(png.c_str(), kW, kH, 4, px.data(), kW * 4), 0);

  struct Sample {
    const char* what;
    int x, y;
    paint::Color want;
  };
  // Several points come in pairs around an edge: x = 20 and x = 18 show on which side of the
  // rectangle's edge the outline lies, x = 190 and x = 250 where the clip cuts.
  const Sample samples[] = {
      {"red rectangle", 80, 55, scene::kRed},
      {"its inside outline", 20, 55, scene::kInk},
      {"its outline, not outside", 18, 55, scene::kPage},
      {"blue rectangle, inside the clip", 190, 55, scene::kBlue},
      {"blue rectangle, clipped away", 250, 55, scene::kPage},
      {"green circle", 340, 55, scene::kGreen},
      {"its outline", 340, 25, scene::kInk},
      {"ellipse", 512, 55, scene::kOrange},
      {"beside the ellipse", 470, 83, scene::kPage},
      {"ring's middle", 580, 55, scene::kPage},
      {"ring", 600, 55, scene::kInk},
      {"thick line", 110, 120, scene::kInk},
      {"triangle", 253, 155, scene::kPurple},
      {"polyline apex", 360, 167, scene::kInk},
      {"closed quadratic", 470, 190, scene::kOrange},
      {"quadratic stroke top", 470, 135, scene::kInk},
  };
  // Strokes are anti-aliased at their edges: dark is enough there.
  for (const Sample& s : samples) {
    const Rgb got = at(px, s.x, s.y);
    const bool ok = s.want == scene::kInk ? dark(got) : near(got, s.want);
    EXPECT_TRUE(ok) << s.what << " at " << s.x << "," << s.y << ": " << describe(got);
  }
  // The mesh blends its vertex colours: reddish at its first corner, bluish at its last.
  const Rgb red_corner = at(px, 26, 181), blue_corner = at(px, 70, 207);
  // Only the lead of one channel over the other is checked, which leaves room for how the blend is
  // rounded.
  EXPECT_GT(red_corner.r, red_corner.b + 100) << describe(red_corner);
  EXPECT_GT(blue_corner.b, blue_corner.r + 60) << describe(blue_corner);
  // Text and every chord symbol leave ink in their own boxes only.
  EXPECT_GT(inked_pixels(px, {{150, 180}, {300, 205}}), 60);
  for (const scene::ChordCell& cell : scene::chord_cells()) {
    EXPECT_GT(inked_pixels(px, cell.slot), 100) << cell.name;
  }
  EXPECT_EQ(inked_pixels(px, {{0, 300}, {14, 400}}), 0);
}

// The recorded shapes drawn afterwards give the same pixels as painting directly.
TEST_F(Window, RecordedShapesLookLikeTheDirectPainting) {
  const paint::AtlasMeasurer m(fonts_);
  const paint::Rect canvas{{0, 0}, {scene::kWidth, scene::kHeight}};
  const auto direct = frame([&](paint::ScreenTarget& t) {
    paint::Painter p = paint::Painter::screen(t, canvas);
    scene::paint_scene(p, m);
  });
  // Recording needs neither a target nor an open frame. The shapes reach a draw list only in the
  // second frame, through draw_shapes.
  paint::ShapeList shapes;
  paint::Painter recording = paint::Painter::recording(shapes, canvas);
  scene::paint_scene(recording, m);
  const auto replayed = frame([&](paint::ScreenTarget& t) { paint::draw_shapes(t, shapes); });
  // No tolerance here: every byte must match, alpha included.
  EXPECT_TRUE(direct == replayed);
}

}  // namespace
