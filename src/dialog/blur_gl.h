// The backdrop's OpenGL work (blur_gl.cpp), apart from its choices (blur.cpp).
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "dialog/blur.h"

namespace dialog::blur::gl {

// Makes the program, vertex array, sampler and offscreen renderer; the
// texture slot stays empty. The resources' error says what failed.
void make_resources(BlurResources& r, ui::ColorFormat target);

// Makes the texture "modal background" of `size` with its framebuffer,
// replacing the previous ones.
std::expected<void, std::string> make_background(BlurResources& r, Size size);

// The render pass "modal background": clears the texture to opaque black and
// draws the meshes into it, for a screen of the texture's size at 0.5 pixels
// per point. Leaves the GL state as it found it.
void draw_background(const BlurResources& r, const std::vector<Mesh>& meshes);

// Draws the blurred texture over `info.rect` of the bound target.
void draw_blur(const BlurResources& r, const ui::PaintInfo& info);

// Deletes whatever of `r` exists.
void release(BlurResources& r);

// Keeps the GL state that the offscreen pass changes and puts it back, so the
// window's renderer finds its target bound as before.
class StateGuard {
 public:
  StateGuard();
  ~StateGuard();
  StateGuard(const StateGuard&) = delete;
  StateGuard& operator=(const StateGuard&) = delete;

 private:
  int draw_framebuffer_ = 0, read_framebuffer_ = 0;
  int viewport_[4] = {}, scissor_box_[4] = {};
  float clear_color_[4] = {};
  unsigned char color_mask_[4] = {};
  int program_ = 0, vertex_array_ = 0, array_buffer_ = 0;
  int active_texture_ = 0, texture_ = 0, sampler_ = 0;
  int blend_[6] = {};
  unsigned char switches_[5] = {};
};

}  // namespace dialog::blur::gl
