// The blurred backdrop under dialogs.
//
// While a dialog is open the content behind it is shown blurred and dimmed.
// Once per frame, before the dialogs are drawn, the host calls
//
//   dialog::blur::paint_backdrop(ctx, frame.gpu_available ? std::optional(frame.target_format) : std::nullopt);
//
// With a GPU renderer this adds a `Backdrop` paint callback over the content
// area on the layer "modal_blur", which takes every draw list displayed
// beneath that layer out of the frame (the renderer no longer draws them
// itself); in any case it paints the dim layer "modal_dim" above it (black at
// alpha 200). In a pass with no window (tests, export) that is all there is.
//
// The backdrop works in the renderer's two phases. `prepare` draws the taken
// lists again, at half the logical size per axis, into the texture "modal
// background" (cleared to opaque black); `paint` draws one triangle over the
// callback's rectangle that reads that texture through a 9 x 9 Gaussian
// (standard deviation 2 texels) and writes alpha 1, with no blending, so the
// result replaces what was under it.
//
// The GPU objects, as OpenGL 3.3 has them (one set per renderer, made at the
// first prepare; the texture and its framebuffer are made again whenever the
// background size changes):
//
//   | object (label)                      | here                                                  |
//   |-------------------------------------|-------------------------------------------------------|
//   | bind group layout "modal blur       | the program's sampler uniform "background" on texture |
//   |   texture"                          |   unit 0 (no object of its own)                       |
//   | pipeline layout "modal blur"        | the program's interface (no object of its own)        |
//   | shader module "modal Gaussian blur" | kBlurShader: one GLSL text compiled as the vertex     |
//   |                                     |   shader and as one of two fragment shaders           |
//   | render pipeline "modal blur"        | the program (vertex + "fragment" or "fragment_linear",|
//   |                                     |   chosen once by the target format), an empty vertex  |
//   |                                     |   array, and the state `paint` sets: no blending, no  |
//   |                                     |   scissor, all channels written                       |
//   | sampler                             | a sampler object: clamp to edge, linear min and mag,  |
//   |                                     |   level of detail 0 to 32, no comparison              |
//   | texture "modal background"          | a GL_RGBA8 2D texture of one level                    |
//   | bind group "modal blur"             | that texture and the sampler, bound to unit 0 by      |
//   |                                     |   `paint` (no object of its own)                      |
//   | render pass "modal background"      | a framebuffer with the texture as its only colour     |
//   |                                     |   attachment, cleared to (0, 0, 0, 1); no depth       |
//   | offscreen UI renderer               | a mesh program with its vertex array and buffers,     |
//   |                                     |   the toolkit's shading and blending                  |
//   | its font texture (id 0)             | the window renderer's font texture, shared in the one |
//   |                                     |   GL context instead of uploaded again, read through  |
//   |                                     |   a linear clamp-to-edge sampler without mipmaps      |
//   | command buffers of prepare          | none: GL runs the commands in order                   |
//
// Labels go on the objects when the driver has KHR_debug.
//
// GL keeps texture rows in the order they are written; the offscreen pass
// writes the top of the screen into row 0, so texture coordinate (0, 0) is
// the top-left corner, as the vertex stage expects.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "ui/color.h"
#include "ui/paint_callback.h"

namespace dialog::blur {

inline constexpr ui::Color32 kDimColor = ui::Color32::rgba(0, 0, 0, 200);

struct Size {
  int width = 0;
  int height = 0;
  friend bool operator==(Size, Size) = default;
};

// Per axis: the size in physical pixels over the pixels per point, times 0.5,
// rounded up, at least 1. One texel covers 2 x 2 points on any display scale.
Size background_size(const ui::ScreenDescriptor& screen);

// "fragment_linear" for a target that encodes to sRGB on write, else "fragment".
std::string_view fragment_entry(ui::ColorFormat target);

// One clipped mesh to draw again: a command of a draw list.
struct Mesh {
  const ImDrawList* list = nullptr;
  const ImDrawCmd* cmd = nullptr;
};

// The meshes of `lists` that use the font texture, in order; meshes of other
// textures (images) and paint callbacks are left out.
std::vector<Mesh> font_meshes(const ui::DrawLists& lists, ImTextureID font_texture);

class Backdrop final : public ui::PaintCallback {
 public:
  Backdrop(std::shared_ptr<const ui::DrawLists> primitives, ImTextureID font_image, ui::ColorFormat target_format);

  void prepare(const ui::ScreenDescriptor& screen, ui::CallbackResources& resources) override;
  void finish_prepare(ui::CallbackResources&) override {}
  void paint(const ui::PaintInfo& info, ui::CallbackResources& resources) override;

  const ui::DrawLists& primitives() const { return *primitives_; }
  ImTextureID font_image() const { return font_image_; }
  ui::ColorFormat target_format() const { return target_format_; }

 private:
  std::shared_ptr<const ui::DrawLists> primitives_;
  ImTextureID font_image_;
  ui::ColorFormat target_format_;
};

// Adds a backdrop over the content area to `layer`, taking in the draw lists
// displayed beneath it when the frame ends.
std::shared_ptr<const Backdrop> add_backdrop(ui::Context& ctx, ImDrawList& layer, ui::ColorFormat target_format);

// What lies under the dialogs of one frame (see the top of this file).
void paint_backdrop(ui::Context& ctx, std::optional<ui::ColorFormat> gpu_target);

// The offscreen UI renderer's GL objects.
struct MeshRenderer {
  unsigned program = 0;
  unsigned vertex_array = 0;
  unsigned vertex_buffer = 0;
  unsigned index_buffer = 0;
  unsigned font_sampler = 0;
  int projection = -1;  // uniform locations
  int texture = -1;
};

// The GL objects of the backdrop for one renderer; kept in its callback
// resources and deleted with them (the renderer's context current).
struct BlurResources {
  BlurResources() = default;
  ~BlurResources();
  BlurResources(const BlurResources&) = delete;
  BlurResources& operator=(const BlurResources&) = delete;

  std::string error;  // why the objects could not be made; nothing is painted then
  bool labels = false;  // the driver takes object labels (KHR_debug)
  std::string_view fragment_entry;
  unsigned program = 0;
  unsigned vertex_array = 0;  // empty: the triangle has no vertex buffer
  unsigned sampler = 0;
  // The texture slot; empty while texture is 0.
  unsigned texture = 0;
  unsigned framebuffer = 0;
  Size size;
  std::uint64_t textures_made = 0;
  MeshRenderer meshes;
};

}  // namespace dialog::blur
