// The blurred backdrop
//
//   1. Sizes and choices
//   2. The paint callback
//   3. The layers under the dialogs
#include "dialog/blur.h"

#include <algorithm>
#include <cmath>

#include "dialog/blur_gl.h"
#include "ui/modal.h"

namespace dialog::blur {

// --- 1. Sizes and choices --------------------------------------------------------------

namespace {

// 1921 pixels at 1.5 pixels per point are 1280.67 points, hence 640.33 texels, rounded up to 641
// so that the last strip is covered. The minimum of 1 keeps the texture size valid for a screen of
// zero pixels.
int half_logical(int pixels, float pixels_per_point) {
  float texels = std::ceil(static_cast<float>(pixels) / pixels_per_point * 0.5f);
  return std::max(static_cast<int>(texels), 1);
}

}  // namespace

Size background_size(const ui::ScreenDescriptor& screen) {
  IM_ASSERT(screen.pixels_per_point > 0 && "a screen has a positive number of pixels per point");
  return {half_logical(screen.width_px, screen.pixels_per_point),
          half_logical(screen.height_px, screen.pixels_per_point)};
}

std::string_view fragment_entry(ui::ColorFormat target) {
  // These names are also the macros that `kBlurShader` tests, so both places must change together.
  return ui::is_srgb(target) ? "fragment_linear" : "fragment";
}

std::vector<Mesh> font_meshes(const ui::DrawLists& lists, ImTextureID font_texture) {
  std::vector<Mesh> meshes;
  for (const ImDrawList* list : lists) {
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      if (cmd.UserCallback == nullptr && cmd.ElemCount > 0 && cmd.TextureId == font_texture) {
        // The result points into `lists`, which must stay alive and unchanged while it is in use.
        meshes.push_back({list, &cmd});
      }
    }
  }
  return meshes;
}

BlurResources::~BlurResources() { gl::release(*this); }

// --- 2. The paint callback ---------------------------------------------------------------

Backdrop::Backdrop(std::shared_ptr<const ui::DrawLists> primitives, ImTextureID font_image,
                   ui::ColorFormat target_format)
    : primitives_(std::move(primitives)), font_image_(font_image), target_format_(target_format) {
  IM_ASSERT(primitives_ && "a backdrop needs its list of meshes, even an empty one");
}

void Backdrop::prepare(const ui::ScreenDescriptor& screen, ui::CallbackResources& resources) {
  // Covers the making of objects as well as the drawing, because both change bindings that the
  // renderer still relies on.
  gl::StateGuard guard;
  BlurResources* r = resources.find<BlurResources>();
  if (!r) {
    r = &resources.insert(std::make_unique<BlurResources>());
    gl::make_resources(*r, target_format_);
  }
  // An error is kept for the life of the resources: neither the shaders nor the texture are tried
  // again in later frames.
  if (!r->error.empty()) return;
  Size size = background_size(screen);
  if (r->texture == 0 || r->size != size) {
    if (auto made = gl::make_background(*r, size); !made) {
      r->error = made.error();
      return;
    }
  }
  gl::draw_background(*r, font_meshes(*primitives_, font_image_));
}

void Backdrop::paint(const ui::PaintInfo& info, ui::CallbackResources& resources) {
  const BlurResources* r = resources.find<BlurResources>();
  // Stays silent until a `prepare` has succeeded, as there is no texture to read before that.
  if (!r || !r->error.empty() || r->texture == 0) return;
  gl::draw_blur(*r, info);
}

// --- 3. The layers under the dialogs -------------------------------------------------------

std::shared_ptr<const Backdrop> add_backdrop(ui::Context& ctx, ImDrawList& layer, ui::ColorFormat target_format) {
  // The backdrop holds this same list object, so draw lists put into it after this call, when the
  // frame ends, are seen by `prepare`.
  auto beneath = std::make_shared<ui::DrawLists>();
  ui::take_lists_beneath(ctx, layer, beneath);
  auto backdrop = std::make_shared<Backdrop>(beneath, ctx.font_atlas().TexID, target_format);
  ui::add_paint_callback(ctx, layer, ctx.screen_rect(), backdrop);
  return backdrop;
}

void paint_backdrop(ui::Context& ctx, std::optional<ui::ColorFormat> gpu_target) {
  if (gpu_target) add_backdrop(ctx, *ui::modal_blur_layer(ctx), *gpu_target);
  ui::paint_modal_dim(ctx, kDimColor);
}

}  // namespace dialog::blur
