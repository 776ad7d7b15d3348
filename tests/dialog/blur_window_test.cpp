// The backdrop in a real window on an X server of the test's own (Xvfb, Mesa's
// software renderer): a known pattern under a test dialog, read back after the
// blur and compared with a CPU reference of the same filter; the sRGB variant
// through a target that encodes on write; the texture made again on resize;
// and screenshots to look at.
//
//   1. The pattern and the scene
//   2. The CPU reference of the filter
//   3. Reading back and comparing
//   4. The tests
#define GL_GLEXT_PROTOTYPES 1
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL2/SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>
#include <stb_image_write.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "dialog/blur.h"
#include "runtime/process.h"
#include "runtime/window_loop.h"
#include "ui/modal.h"

namespace {

using dialog::blur::Size;

constexpr int kWidth = 400, kHeight = 300;

// --- 1. The pattern and the scene ---------------------------------------------------

// Solid patches on even points, so that each texel of the half-size
// background lies wholly inside a patch or wholly outside.

struct Patch {
  ui::Rect rect;
  ui::Color32 colour;
  bool in_window;  // drawn in a toolkit window rather than the background list
};

std::vector<Patch> pattern() {
  std::vector<Patch> p;
  for (int i = 0; i < 20; ++i) {
    float x = 40.0f + 8.0f * static_cast<float>(i);
    ui::Color32 colour = i % 2 ? ui::Color32::rgb(40, 120, 230) : ui::Color32::rgb(230, 60, 40);
    p.push_back({{{x, 40}, {x + 8, 140}}, colour, false});
  }
  p.push_back({{{240, 40}, {320, 120}}, ui::Color32::rgb(50, 200, 90), true});
  p.push_back({{{40, 200}, {200, 202}}, ui::Color32::rgb(255, 255, 255), true});  // one texel high
  p.push_back({{{60, 220}, {64, 250}}, ui::Color32::rgb(250, 210, 40), false});   // two texels wide
  return p;
}

// An image under the dialog: a mesh with its own texture, left out of the blur.
constexpr ui::Rect kImageRect{{240, 160}, {320, 240}};

struct Scene {
  bool dim = false;  // the whole backdrop of the modal frame, dim layer included
  ui::ColorFormat format = ui::ColorFormat::Rgba8Unorm;
  bool editor = false;  // text and widgets under the dialog, for the eye
  GLuint image = 0;
  ui::Rect dialog;
};

void fill(ImDrawList* list, const ui::Rect& r, ui::Color32 c) {
  list->AddRectFilled(ImVec2(r.min.x, r.min.y), ImVec2(r.max.x, r.max.y), IM_COL32(c.r, c.g, c.b, c.a));
}

void paint_pattern(const Scene& scene) {
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(kWidth, kHeight));
  ImGui::Begin("content", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground);
  ImDrawList* window = ImGui::GetWindowDrawList();
  for (const Patch& p : pattern()) fill(p.in_window ? window : ImGui::GetBackgroundDrawList(), p.rect, p.colour);
  window->AddImage(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(scene.image)),
                   ImVec2(kImageRect.min.x, kImageRect.min.y), ImVec2(kImageRect.max.x, kImageRect.max.y));
  ImGui::End();
}

// Something like the editor: a toolbar, a sheet of chord cells with text.
void paint_editor() {
  ImDrawList* bg = ImGui::GetBackgroundDrawList();
  fill(bg, {{0, 0}, {kWidth, kHeight}}, ui::Color32::rgb(30, 31, 30));
  fill(bg, {{0, 0}, {kWidth, 28}}, ui::Color32::rgb(52, 54, 52));
  fill(bg, {{0, 28}, {90, kHeight}}, ui::Color32::rgb(40, 42, 40));
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(kWidth, kHeight));
  ImGui::Begin("content", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground);
  ImDrawList* list = ImGui::GetWindowDrawList();
  const char* chords[] = {"Cmaj7", "Am7", "Dm7", "G7", "Em7", "A7", "Dm7", "G7"};
  for (int i = 0; i < 24; ++i) {
    float x = 100.0f + 72.0f * static_cast<float>(i % 4), y = 44.0f + 40.0f * static_cast<float>(i / 4);
    list->AddRectFilled(ImVec2(x, y), ImVec2(x + 68, y + 34), IM_COL32(216, 187, 125, i % 5 == 0 ? 255 : 40), 4);
    list->AddText(ImVec2(x + 8, y + 10), IM_COL32(235, 235, 235, 255), chords[i % 8]);
  }
  for (int i = 0; i < 6; ++i) list->AddText(ImVec2(10, 40.0f + 20.0f * static_cast<float>(i)), IM_COL32_WHITE, "Blues");
  list->AddText(ImVec2(10, 8), IM_COL32_WHITE, "Varnok  File  Edit  View");
  ImGui::End();
}

class SceneApp final : public runtime::App {
 public:
  explicit SceneApp(Scene& scene) : scene_(scene) {}
  void ui(ui::Context& ctx, runtime::Frame& frame) override {
    scene_.editor ? paint_editor() : paint_pattern(scene_);
    if (scene_.dim) {
      dialog::blur::paint_backdrop(ctx, frame.gpu_available ? std::optional(scene_.format) : std::nullopt);
    } else {
      dialog::blur::add_backdrop(ctx, *ui::modal_blur_layer(ctx), scene_.format);
    }
    scene_.dialog = ui::show_modal(ctx, "test_dialog", {.width = 120}, [&] {
                      ImGui::TextUnformatted(scene_.editor ? "Edit chord" : "Blurred");
                      if (scene_.editor) ImGui::Button("Done");
                    }).rect;
  }

 private:
  Scene& scene_;
};

// --- 2. The CPU reference of the filter ------------------------------------------------

struct Rgb {
  double r = 0, g = 0, b = 0;
};

struct Image {
  int width = 0, height = 0;
  std::vector<Rgb> texels;
  Rgb at(int x, int y) const {
    x = std::clamp(x, 0, width - 1);  // clamp to edge
    y = std::clamp(y, 0, height - 1);
    return texels[static_cast<std::size_t>(y) * width + x];
  }
};

// What the offscreen pass should hold: each texel takes the patch under its
// centre, black elsewhere; the image is missing.
Image background_of(const std::vector<Patch>& patches, Size size) {
  Image img{size.width, size.height, std::vector<Rgb>(static_cast<std::size_t>(size.width) * size.height)};
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      ui::Vec2 centre{2.0f * static_cast<float>(x) + 1, 2.0f * static_cast<float>(y) + 1};
      for (const Patch& p : patches) {
        if (!p.rect.contains(centre)) continue;
        img.texels[static_cast<std::size_t>(y) * size.width + x] = {p.colour.r / 255.0, p.colour.g / 255.0,
                                                                    p.colour.b / 255.0};
      }
    }
  }
  return img;
}

Rgb bilinear(const Image& img, double u, double v) {
  double s = u * img.width - 0.5, t = v * img.height - 0.5;
  int x0 = static_cast<int>(std::floor(s)), y0 = static_cast<int>(std::floor(t));
  double fx = s - x0, fy = t - y0;
  auto mix = [](Rgb a, Rgb b, double f) {
    return Rgb{a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f};
  };
  return mix(mix(img.at(x0, y0), img.at(x0 + 1, y0), fx), mix(img.at(x0, y0 + 1), img.at(x0 + 1, y0 + 1), fx), fy);
}

// The 9 x 9 Gaussian of standard deviation 2 texels at one output pixel.
Rgb blurred(const Image& img, int px, int py, int width, int height) {
  double u = (px + 0.5) / width, v = (py + 0.5) / height;
  Rgb sum;
  double total = 0;
  for (int y = -4; y <= 4; ++y) {
    for (int x = -4; x <= 4; ++x) {
      double w = std::exp(-(x * x + y * y) / 8.0);
      Rgb s = bilinear(img, u + x / static_cast<double>(img.width), v + y / static_cast<double>(img.height));
      sum = {sum.r + w * s.r, sum.g + w * s.g, sum.b + w * s.b};
      total += w;
    }
  }
  return {sum.r / total, sum.g / total, sum.b / total};
}

// --- 3. Reading back and comparing ----------------------------------------------------

using Pixels = std::vector<std::uint8_t>;

ui::Color32 pixel(const Pixels& rgba, int width, int x, int y) {
  std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
  return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

struct Comparison {
  int compared = 0, over_tolerance = 0, black_expected = 0, not_black = 0, not_opaque = 0, worst = 0;
  std::string first;
};

// Every pixel outside the dialog against the reference (scaled by `keep`,
// the part of it a dim layer lets through).
Comparison compare(const Pixels& rgba, int width, int height, const Image& bg, ui::Rect dialog, double keep = 1) {
  ui::Rect excluded{{dialog.min.x - 2, dialog.min.y - 2}, {dialog.max.x + 2, dialog.max.y + 2}};
  Comparison c;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (excluded.contains({static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f})) continue;
      Rgb want = blurred(bg, x, y, width, height);
      ui::Color32 got = pixel(rgba, width, x, y);
      double diffs[] = {got.r - want.r * keep * 255, got.g - want.g * keep * 255, got.b - want.b * keep * 255};
      int worst = 0;
      for (double d : diffs) worst = std::max(worst, static_cast<int>(std::ceil(std::abs(d) - 0.5)));
      ++c.compared;
      c.worst = std::max(c.worst, worst);
      if (worst > 2) {
        if (c.over_tolerance++ == 0) {
          std::ostringstream s;
          s << "at (" << x << ", " << y << ") got " << int(got.r) << "," << int(got.g) << "," << int(got.b) << " want "
            << want.r * keep * 255 << "," << want.g * keep * 255 << "," << want.b * keep * 255;
          c.first = s.str();
        }
      }
      if (want.r == 0 && want.g == 0 && want.b == 0) {
        ++c.black_expected;
        c.not_black += got.r != 0 || got.g != 0 || got.b != 0;
      }
      c.not_opaque += got.a != 255;
    }
  }
  return c;
}

Pixels flipped(const Pixels& rows, int width, int height) {
  Pixels out(rows.size());
  std::size_t row = static_cast<std::size_t>(width) * 4;
  for (int y = 0; y < height; ++y) {
    std::copy_n(rows.begin() + static_cast<std::ptrdiff_t>(y * row), row,
                out.begin() + static_cast<std::ptrdiff_t>((height - 1 - y) * row));
  }
  return out;
}

// Draws the window's last frame again into a target of our own, as a second
// renderer with its own resources would, and reads it back (top row first).
// The target starts transparent and orange, so whatever the backdrop does not
// cover shows.
Pixels draw_into_target(runtime::WindowLoop& loop, GLenum internal_format, ui::CallbackResources& resources) {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(loop.sdl_window(), &w, &h);
  GLuint texture = 0, framebuffer = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal_format), w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  glViewport(0, 0, w, h);
  glClearColor(1.0f, 0.5f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  bool srgb = internal_format == GL_SRGB8_ALPHA8;
  if (srgb) glEnable(GL_FRAMEBUFFER_SRGB);

  ImGuiContext* outer = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(loop.context().imgui());
  ImDrawData* data = loop.context().draw_data();
  ui::ScreenDescriptor screen{w, h, 1};
  ui::prepare_paint_callbacks(*data, screen, resources);
  {
    ui::PaintPass pass(screen, resources);
    ImGui_ImplOpenGL3_RenderDrawData(data);
  }
  ImGui::SetCurrentContext(outer);

  if (srgb) glDisable(GL_FRAMEBUFFER_SRGB);
  Pixels rows(static_cast<std::size_t>(w) * h * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteTextures(1, &texture);
  return flipped(rows, w, h);
}

// --- 4. The tests ----------------------------------------------------------------------

class BlurWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(xvfb_.ready()) << "Xvfb did not start";
    unsetenv("SDL_VIDEODRIVER");
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  }

  void open(Scene& scene) {
    runtime::WindowOptions options{"Varnok", "com.quillet.editor", {kWidth, kHeight}};
    auto loop = runtime::WindowLoop::open("Varnok", options);
    ASSERT_TRUE(loop) << loop.error();
    loop_ = std::move(*loop);
    // A white texture of its own for the image.
    glGenTextures(1, &scene.image);
    glBindTexture(GL_TEXTURE_2D, scene.image);
    const std::uint8_t white[4] = {255, 255, 255, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    runtime::AppCreator creator = [&scene](runtime::CreationContext&) { return std::make_unique<SceneApp>(scene); };
    loop_->create_app(creator);
    // The dialog measures itself in its first frame and shows from the second.
    for (int i = 0; i < 3; ++i) loop_->run_frame();
  }

  void TearDown() override {
    if (loop_) {
      extra_.clear();  // while the window's GL context is still there
      loop_.reset();
    }
  }

  // The window's last frame, top row first. Under Xvfb Mesa's software
  // renderer gives nothing back from the front buffer (the window loop's
  // read_pixels reads black there), but its back buffer still holds the frame
  // after the swap.
  Pixels window_pixels(int& w, int& h) {
    SDL_GL_GetDrawableSize(loop_->sdl_window(), &w, &h);
    Pixels rows(static_cast<std::size_t>(w) * h * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    return flipped(rows, w, h);
  }

  dialog::blur::BlurResources* resources() { return loop_->callback_resources().find<dialog::blur::BlurResources>(); }

  runtime_test::Xvfb xvfb_;
  std::unique_ptr<runtime::WindowLoop> loop_;
  ui::CallbackResources extra_;  // a second renderer's, for targets of the test's own
};

void save_png(const char* name, const Pixels& rgba, int w, int h) {
  std::string path = std::string(VARNOK_BINARY_DIR) + "/" + name;
  stbi_write_png(path.c_str(), w, h, 4, rgba.data(), w * 4);
}

TEST_F(BlurWindow, PatternUnderADialogMatchesTheReference) {
  Scene scene;
  open(scene);
  ASSERT_NE(resources(), nullptr);
  ASSERT_EQ(resources()->error, "");
  EXPECT_EQ(resources()->fragment_entry, "fragment");
  ASSERT_EQ(resources()->size, (Size{200, 150}));

  int w = 0, h = 0;
  Pixels rgba = window_pixels(w, h);
  ASSERT_EQ(w, kWidth);
  ASSERT_EQ(h, kHeight);
  save_png("blur_pattern.png", rgba, w, h);
  ASSERT_GT(scene.dialog.width(), 100) << "the dialog was drawn";

  Image bg = background_of(pattern(), {200, 150});
  Comparison c = compare(rgba, w, h, bg, scene.dialog);
  EXPECT_EQ(c.over_tolerance, 0) << "of " << c.compared << " pixels; worst " << c.worst << "/255; first " << c.first;
  EXPECT_GT(c.black_expected, 20000) << "the pattern leaves large areas uncovered";
  EXPECT_EQ(c.not_black, 0) << "uncovered areas are black, not the window's clear colour";
  // The white image is missing: its middle is as dark as the empty background.
  EXPECT_EQ(pixel(rgba, w, 280, 200).rgb_value(), 0u);
}

TEST_F(BlurWindow, AlphaIsOneOnATargetThatStartsTransparent) {
  Scene scene;
  open(scene);
  Image bg = background_of(pattern(), {200, 150});
  int w = kWidth, h = kHeight;

  // A plain target that starts transparent: the backdrop writes alpha 1.
  Pixels plain = draw_into_target(*loop_, GL_RGBA8, extra_);
  Comparison c = compare(plain, w, h, bg, scene.dialog);
  EXPECT_EQ(c.over_tolerance, 0) << "worst " << c.worst << "/255; first " << c.first;
  EXPECT_EQ(c.not_opaque, 0) << "pixels with alpha below 1";
  EXPECT_EQ(c.not_black, 0);
}

TEST_F(BlurWindow, LinearVariantOnATargetThatEncodesOnWrite) {
  Scene scene;
  scene.format = ui::ColorFormat::Rgba8UnormSrgb;
  open(scene);
  Pixels srgb = draw_into_target(*loop_, GL_SRGB8_ALPHA8, extra_);
  auto* r = extra_.find<dialog::blur::BlurResources>();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->fragment_entry, "fragment_linear");
  // Decoded by the shader and encoded again on write: the stored values are
  // those of the plain target.
  Image bg = background_of(pattern(), {200, 150});
  Comparison c = compare(srgb, kWidth, kHeight, bg, scene.dialog);
  EXPECT_EQ(c.over_tolerance, 0) << "worst " << c.worst << "/255; first " << c.first;
  EXPECT_EQ(c.not_opaque, 0);

  // The entry is chosen once, with the pipeline: a later backdrop for another
  // format draws with it.
  const unsigned program = r->program;
  scene.format = ui::ColorFormat::Rgba8Unorm;
  loop_->run_frame();
  draw_into_target(*loop_, GL_SRGB8_ALPHA8, extra_);
  EXPECT_EQ(r->program, program);
  EXPECT_EQ(r->fragment_entry, "fragment_linear");
}

TEST_F(BlurWindow, DimLayerLiesOverTheBlur) {
  Scene scene;
  scene.dim = true;
  open(scene);
  int w = 0, h = 0;
  Pixels rgba = window_pixels(w, h);
  Image bg = background_of(pattern(), {200, 150});
  Comparison c = compare(rgba, w, h, bg, scene.dialog, 55.0 / 255.0);  // black at alpha 200 over it
  EXPECT_EQ(c.over_tolerance, 0) << "worst " << c.worst << "/255; first " << c.first;
}

TEST_F(BlurWindow, ResizeMakesANewTextureAndKeepsThePipeline) {
  Scene scene;
  open(scene);
  ASSERT_NE(resources(), nullptr);
  const unsigned program = resources()->program;
  EXPECT_EQ(resources()->textures_made, 1u) << "three frames of one size share one texture";
  EXPECT_EQ(resources()->size, (Size{200, 150}));

  SDL_SetWindowSize(loop_->sdl_window(), 560, 362);
  int w = 0, h = 0;
  for (int i = 0; i < 100 && w != 560; ++i) {
    loop_->step(0.02);
    SDL_GL_GetDrawableSize(loop_->sdl_window(), &w, &h);
  }
  ASSERT_EQ(w, 560);
  loop_->run_frame();
  EXPECT_EQ(resources()->size, (Size{280, 181}));
  EXPECT_EQ(resources()->textures_made, 2u);
  EXPECT_EQ(resources()->program, program) << "the pipeline is kept";
  loop_->run_frame();
  EXPECT_EQ(resources()->textures_made, 2u);

  // The new texture is drawn at the new size: the pattern is where it was.
  Pixels rgba = window_pixels(w, h);
  ASSERT_EQ(w, 560);
  ASSERT_EQ(h, 362);
  Image bg = background_of(pattern(), {280, 181});
  ui::Rect dialog = scene.dialog;
  Comparison c = compare(rgba, w, h, bg, dialog);
  EXPECT_EQ(c.over_tolerance, 0) << "worst " << c.worst << "/255; first " << c.first;
}

// The steepest step between neighbouring pixels outside the dialog, and the
// mean brightness there.
struct Softness {
  int steepest = 0;
  double mean = 0;
};

Softness softness(const Pixels& rgba, int w, int h, ui::Rect dialog) {
  Softness s;
  ui::Rect excluded = dialog.shrink(-3);
  long sum = 0, count = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 1; x < w; ++x) {
      if (excluded.contains({static_cast<float>(x), static_cast<float>(y)})) continue;
      ui::Color32 a = pixel(rgba, w, x - 1, y), b = pixel(rgba, w, x, y);
      s.steepest = std::max({s.steepest, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
      sum += b.r + b.g + b.b;
      count += 3;
    }
  }
  s.mean = static_cast<double>(sum) / static_cast<double>(count);
  return s;
}

TEST_F(BlurWindow, ScreenshotOfABlurredDialog) {
  Scene scene;
  scene.editor = true;
  scene.dim = true;
  open(scene);
  int w = 0, h = 0;
  Pixels dimmed = window_pixels(w, h);
  save_png("blurred_dialog.png", dimmed, w, h);
  // The same without the dim layer, for the eye.
  scene.dim = false;
  for (int i = 0; i < 2; ++i) loop_->run_frame();
  Pixels undimmed = window_pixels(w, h);
  save_png("blurred_dialog_undimmed.png", undimmed, w, h);

  // Sharp edges and text under the dialog come out soft: no two neighbouring
  // pixels outside the dialog differ much (unblurred, the chord cells alone
  // step by 186).
  Softness soft = softness(undimmed, w, h, scene.dialog);
  EXPECT_GT(soft.mean, 30) << "the content shows through the blur";
  EXPECT_LT(soft.steepest, 30);
  Softness dim = softness(dimmed, w, h, scene.dialog);
  EXPECT_NEAR(dim.mean, soft.mean * 55 / 255, 1.5) << "black at alpha 200 over the blur";
  EXPECT_LT(dim.steepest, 8);
}

}  // namespace
