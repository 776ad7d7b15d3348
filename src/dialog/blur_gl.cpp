// The backdrop on OpenGL 3.3
//
//   1. Shaders
//   2. Making and deleting the objects
//   3. The offscreen pass
//   4. The blur
#define GL_GLEXT_PROTOTYPES 1
#include "dialog/blur_gl.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <cstring>
#include <utility>

namespace dialog::blur::gl {

namespace {

// The index type is fixed as GL_UNSIGNED_SHORT in the draw call; wider indices would be read as
// garbage.
static_assert(sizeof(ImDrawIdx) == 2, "the toolkit's meshes have 16-bit indices");

// The capabilities the guard keeps; the same count as StateGuard::switches_.
constexpr GLenum kSwitches[] = {GL_BLEND, GL_SCISSOR_TEST, GL_CULL_FACE, GL_DEPTH_TEST, GL_STENCIL_TEST};
static_assert(std::size(kSwitches) == 5, "StateGuard keeps five switches");

// --- 1. Shaders ---------------------------------------------------------------------

// The shader module "modal Gaussian blur": entry points "vertex", "fragment"
// and "fragment_linear", picked by defining one of those names.
constexpr const char* kBlurShader = R"(
#ifdef vertex
out vec2 uv;
void main() {
  // (-1, -1), (3, -1), (-1, 3): one triangle over the whole viewport.
  vec2 corner = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
  gl_Position = vec4(corner, 0.0, 1.0);
  uv = vec2(corner.x * 0.5 + 0.5, corner.y * -0.5 + 0.5);
}
#else
in vec2 uv;
out vec4 color;
uniform sampler2D background;

vec3 blur(vec2 at) {
  vec2 texel = 1.0 / vec2(textureSize(background, 0));
  vec3 sum = vec3(0.0);
  float total = 0.0;
  for (int y = -4; y <= 4; ++y) {
    for (int x = -4; x <= 4; ++x) {
      float weight = exp(-float(x * x + y * y) / 8.0);
      sum += weight * textureLod(background, at + vec2(x, y) * texel, 0.0).rgb;
      total += weight;
    }
  }
  return sum / total;
}

vec3 linear_from_srgb(vec3 c) {
  return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), greaterThan(c, vec3(0.04045)));
}

void main() {
#ifdef fragment_linear
  color = vec4(linear_from_srgb(blur(uv)), 1.0);
#else
  color = vec4(blur(uv), 1.0);
#endif
}
#endif
)";

// The offscreen UI renderer: the toolkit's own shading of its meshes.
constexpr const char* kMeshVertex = R"(
layout (location = 0) in vec2 position;
layout (location = 1) in vec2 uv;
layout (location = 2) in vec4 color;
uniform mat4 projection;
out vec2 frag_uv;
out vec4 frag_color;
void main() {
  frag_uv = uv;
  frag_color = color;
  gl_Position = projection * vec4(position, 0.0, 1.0);
}
)";

// Solid shapes pass through here too: the toolkit points their uv at a white texel of the font
// texture, so the product is the plain vertex colour.
constexpr const char* kMeshFragment = R"(
in vec2 frag_uv;
in vec4 frag_color;
uniform sampler2D font;
out vec4 out_color;
void main() { out_color = frag_color * texture(font, frag_uv); }
)";

std::string info_log(GLuint object, bool program) {
  GLint length = 0;
  program ? glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length) : glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
  // GL's length counts the terminating zero and is 0 when there is no log. At least one zeroed
  // byte therefore exists for strlen, and the resize then drops the terminator.
  std::string log(static_cast<std::size_t>(std::max(length, 1)), '\0');
  program ? glGetProgramInfoLog(object, length, nullptr, log.data())
          : glGetShaderInfoLog(object, length, nullptr, log.data());
  log.resize(std::strlen(log.c_str()));
  return log;
}

// Returns a shader the caller owns, or the driver's log. `entry` becomes a macro that selects a
// part of `body`; the mesh shaders pass an empty one and get no macro.
std::expected<GLuint, std::string> compile(GLenum stage, std::string_view entry, const char* body) {
  // GLSL wants the version before anything else but comments and white space, so the define
  // follows it: "#version 330 core", then for instance "#define vertex 1", then the body.
  std::string text = "#version 330 core\n";
  if (!entry.empty()) text += "#define " + std::string(entry) + " 1\n";
  text += body;
  GLuint shader = glCreateShader(stage);
  const char* source = text.c_str();
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok) return shader;
  // The log belongs to the shader and has to be read before the shader is deleted.
  std::string log = info_log(shader, false);
  glDeleteShader(shader);
  return std::unexpected("A backdrop shader did not compile: " + log);
}

// Takes over both shaders and deletes them on every path, so callers can pass the results of
// `compile` straight in. If both failed, the vertex error is the one reported.
std::expected<GLuint, std::string> link(std::expected<GLuint, std::string> vertex,
                                        std::expected<GLuint, std::string> fragment) {
  if (!vertex || !fragment) {
    if (vertex) glDeleteShader(*vertex);
    if (fragment) glDeleteShader(*fragment);
    return std::unexpected(vertex ? fragment.error() : vertex.error());
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, *vertex);
  glAttachShader(program, *fragment);
  glLinkProgram(program);
  // A shader still attached to a program is only marked for deletion; detaching first lets the
  // deletes below free it at once.
  glDetachShader(program, *vertex);
  glDetachShader(program, *fragment);
  glDeleteShader(*vertex);
  glDeleteShader(*fragment);
  GLint ok = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (ok) return program;
  std::string log = info_log(program, true);
  glDeleteProgram(program);
  return std::unexpected("A backdrop program did not link: " + log);
}

// --- 2. Making and deleting the objects ----------------------------------------------

bool has_khr_debug() {
  GLint count = 0;
  glGetIntegerv(GL_NUM_EXTENSIONS, &count);
  // A core profile context does not offer the extensions as one string, so they are asked for by
  // index.
  for (GLint i = 0; i < count; ++i) {
    const auto* name = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
    if (name && std::strcmp(name, "GL_KHR_debug") == 0) return true;
  }
  return false;
}

void label(const BlurResources& r, GLenum kind, GLuint name, const char* text) {
  // Without KHR_debug the entry point may not exist, so it is not called. The length of -1 tells
  // GL that the text ends with a zero.
  if (r.labels && name != 0) glObjectLabel(kind, name, -1, text);
}

// On failure only `error` is set and the mesh objects stay 0; `prepare` then stops before it
// draws.
void make_mesh_renderer(BlurResources& r) {
  auto program = link(compile(GL_VERTEX_SHADER, "", kMeshVertex), compile(GL_FRAGMENT_SHADER, "", kMeshFragment));
  if (!program) {
    r.error = program.error();
    return;
  }
  MeshRenderer& m = r.meshes;
  m.program = *program;
  m.projection = glGetUniformLocation(m.program, "projection");
  m.texture = glGetUniformLocation(m.program, "font");
  glGenVertexArrays(1, &m.vertex_array);
  glGenBuffers(1, &m.vertex_buffer);
  glGenBuffers(1, &m.index_buffer);
  // The vertex array must be bound first: it records the index buffer binding, and each attribute
  // pointer captures the array buffer bound at that moment. In `draw_background` binding this
  // object brings back both the layout and the index buffer.
  glBindVertexArray(m.vertex_array);
  glBindBuffer(GL_ARRAY_BUFFER, m.vertex_buffer);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.index_buffer);
  // With a buffer bound, GL takes the pointer argument as a byte offset into it.
  auto offset = [](std::size_t bytes) { return reinterpret_cast<const void*>(bytes); };
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(1);
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert), offset(offsetof(ImDrawVert, pos)));
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert), offset(offsetof(ImDrawVert, uv)));
  // GL_TRUE normalizes the four colour bytes, so 255 reaches the shader as 1.0.
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ImDrawVert), offset(offsetof(ImDrawVert, col)));
  glBindVertexArray(0);

  // A bound sampler object overrides the texture's own parameters, so the font texture shared with
  // the window renderer is read differently here without being changed.
  glGenSamplers(1, &m.font_sampler);
  glSamplerParameteri(m.font_sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glSamplerParameteri(m.font_sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glSamplerParameteri(m.font_sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(m.font_sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

}  // namespace

// Leaves its program bound, and other bindings changed; `prepare` calls it under a StateGuard,
// which puts them back.
void make_resources(BlurResources& r, ui::ColorFormat target) {
  r.labels = has_khr_debug();
  r.fragment_entry = fragment_entry(target);
  auto program = link(compile(GL_VERTEX_SHADER, "vertex", kBlurShader),
                      compile(GL_FRAGMENT_SHADER, r.fragment_entry, kBlurShader));
  if (!program) {
    r.error = program.error();
    return;
  }
  r.program = *program;
  label(r, GL_PROGRAM, r.program, "modal blur");
  // glUniform1i writes to the program in use, so this has to come before it. The value 0 is the
  // texture unit that `draw_blur` binds.
  glUseProgram(r.program);
  glUniform1i(glGetUniformLocation(r.program, "background"), 0);

  // A core profile refuses to draw without a vertex array, even though this triangle takes its
  // corners from gl_VertexID alone.
  glGenVertexArrays(1, &r.vertex_array);
  glGenSamplers(1, &r.sampler);
  glSamplerParameteri(r.sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(r.sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(r.sampler, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(r.sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glSamplerParameteri(r.sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glSamplerParameterf(r.sampler, GL_TEXTURE_MIN_LOD, 0.0f);
  glSamplerParameterf(r.sampler, GL_TEXTURE_MAX_LOD, 32.0f);
  glSamplerParameteri(r.sampler, GL_TEXTURE_COMPARE_MODE, GL_NONE);
  // If this fails, the objects made above are already stored in `r` and go when `release` runs.
  make_mesh_renderer(r);
}

// Replaces the texture and its framebuffer. The old pair goes first, so after a failure `r` has
// neither, and its size is empty.
std::expected<void, std::string> make_background(BlurResources& r, Size size) {
  if (r.framebuffer) glDeleteFramebuffers(1, &r.framebuffer);
  if (r.texture) glDeleteTextures(1, &r.texture);
  // Zeroed at once, so that an early return leaves no deleted names behind for `paint` or
  // `release` to use.
  r.framebuffer = r.texture = 0;
  r.size = {};

  GLuint texture = 0, framebuffer = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  // The null pointer only reserves storage; the texels are undefined until `draw_background`
  // clears them.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.width, size.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &texture);
    return std::unexpected("The backdrop's texture cannot be drawn into.");
  }
  // Stored only after the completeness check, so `r` holds either a usable pair or none.
  r.texture = texture;
  r.framebuffer = framebuffer;
  r.size = size;
  ++r.textures_made;
  label(r, GL_TEXTURE, r.texture, "modal background");
  label(r, GL_FRAMEBUFFER, r.framebuffer, "modal background");
  return {};
}

// Each name is tested and then set to 0, so this works on half-made resources and does nothing
// harmful when called twice. It needs the GL context that made the objects.
void release(BlurResources& r) {
  MeshRenderer& m = r.meshes;
  if (m.program) glDeleteProgram(m.program);
  if (m.vertex_array) glDeleteVertexArrays(1, &m.vertex_array);
  if (m.vertex_buffer) glDeleteBuffers(1, &m.vertex_buffer);
  if (m.index_buffer) glDeleteBuffers(1, &m.index_buffer);
  if (m.font_sampler) glDeleteSamplers(1, &m.font_sampler);
  m = {};
  if (r.framebuffer) glDeleteFramebuffers(1, &r.framebuffer);
  if (r.texture) glDeleteTextures(1, &r.texture);
  if (r.sampler) glDeleteSamplers(1, &r.sampler);
  if (r.vertex_array) glDeleteVertexArrays(1, &r.vertex_array);
  if (r.program) glDeleteProgram(r.program);
  r.framebuffer = r.texture = r.sampler = r.vertex_array = r.program = 0;
}

// --- 3. The offscreen pass -------------------------------------------------------------

StateGuard::StateGuard() {
  // Draw and read bindings are kept apart because binding GL_FRAMEBUFFER, as the code below does,
  // replaces both.
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_framebuffer_);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_framebuffer_);
  glGetIntegerv(GL_VIEWPORT, viewport_);
  glGetIntegerv(GL_SCISSOR_BOX, scissor_box_);
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear_color_);
  glGetBooleanv(GL_COLOR_WRITEMASK, color_mask_);
  glGetIntegerv(GL_CURRENT_PROGRAM, &program_);
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertex_array_);
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &array_buffer_);
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active_texture_);
  // The texture and sampler queries below report on the active unit, so the old unit is saved
  // first and unit 0 selected. It stays active afterwards, and `make_background` and
  // `draw_background` rely on that when they bind textures.
  glActiveTexture(GL_TEXTURE0);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture_);
  glGetIntegerv(GL_SAMPLER_BINDING, &sampler_);
  glGetIntegerv(GL_BLEND_SRC_RGB, &blend_[0]);
  glGetIntegerv(GL_BLEND_DST_RGB, &blend_[1]);
  glGetIntegerv(GL_BLEND_SRC_ALPHA, &blend_[2]);
  glGetIntegerv(GL_BLEND_DST_ALPHA, &blend_[3]);
  glGetIntegerv(GL_BLEND_EQUATION_RGB, &blend_[4]);
  glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &blend_[5]);
  for (std::size_t i = 0; i < std::size(kSwitches); ++i) switches_[i] = glIsEnabled(kSwitches[i]);
}

StateGuard::~StateGuard() {
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw_framebuffer_));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read_framebuffer_));
  glViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
  glScissor(scissor_box_[0], scissor_box_[1], scissor_box_[2], scissor_box_[3]);
  glClearColor(clear_color_[0], clear_color_[1], clear_color_[2], clear_color_[3]);
  glColorMask(color_mask_[0], color_mask_[1], color_mask_[2], color_mask_[3]);
  glUseProgram(static_cast<GLuint>(program_));
  // This also restores the index buffer binding, which is part of the vertex array; that is why
  // only the array buffer is saved separately.
  glBindVertexArray(static_cast<GLuint>(vertex_array_));
  glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(array_buffer_));
  // Unit 0 must still be active here, so the saved unit is selected only after the texture is back
  // in place.
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture_));
  glBindSampler(0, static_cast<GLuint>(sampler_));
  glActiveTexture(static_cast<GLenum>(active_texture_));
  glBlendFuncSeparate(static_cast<GLenum>(blend_[0]), static_cast<GLenum>(blend_[1]), static_cast<GLenum>(blend_[2]),
                      static_cast<GLenum>(blend_[3]));
  glBlendEquationSeparate(static_cast<GLenum>(blend_[4]), static_cast<GLenum>(blend_[5]));
  for (std::size_t i = 0; i < std::size(kSwitches); ++i) {
    switches_[i] ? glEnable(kSwitches[i]) : glDisable(kSwitches[i]);
  }
}

void draw_background(const BlurResources& r, const std::vector<Mesh>& meshes) {
  glBindFramebuffer(GL_FRAMEBUFFER, r.framebuffer);
  glViewport(0, 0, r.size.width, r.size.height);
  // glClear obeys the colour mask and the scissor; state left by the renderer could otherwise
  // leave old texels standing.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  // With nothing to draw, the cleared texture gives a plain black backdrop.
  if (meshes.empty()) return;

  // The toolkit's state for its meshes: blending, scissor, nothing else.
  glEnable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  // The separate alpha factors keep the target opaque: over the cleared alpha of 1, a source alpha
  // of 0.3 gives 0.3 + 1 × 0.7 = 1.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_STENCIL_TEST);
  glEnable(GL_SCISSOR_TEST);

  // A screen of the texture's size at 0.5 pixels per point; the top of the
  // screen goes to row 0.
  constexpr float kScale = 0.5f;
  // Back from texels to points: a texture of 640 × 400 stands for a screen of 1280 × 800 points,
  // the unit of the mesh positions.
  const float width = static_cast<float>(r.size.width) / kScale;
  const float height = static_cast<float>(r.size.height) / kScale;
  // Stored column by column. Point (0, 0) maps to (-1, -1), which is row 0 in GL, and (1280, 800)
  // to (1, 1), so y is not flipped as it would be for a window.
  const float projection[16] = {2 / width, 0, 0, 0, 0, 2 / height, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};
  const MeshRenderer& m = r.meshes;
  glUseProgram(m.program);
  glUniformMatrix4fv(m.projection, 1, GL_FALSE, projection);
  glUniform1i(m.texture, 0);
  glBindVertexArray(m.vertex_array);
  // The vertex array does not carry this binding, and the uploads below write to whatever buffer
  // is bound here.
  glBindBuffer(GL_ARRAY_BUFFER, m.vertex_buffer);
  glBindSampler(0, m.font_sampler);

  const ImDrawList* uploaded = nullptr;
  for (const Mesh& mesh : meshes) {
    // `font_meshes` goes through one list after another, so the meshes of a list stand together
    // and share one upload.
    if (mesh.list != uploaded) {
      uploaded = mesh.list;
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.list->VtxBuffer.Size) * sizeof(ImDrawVert),
                   mesh.list->VtxBuffer.Data, GL_STREAM_DRAW);
      glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.list->IdxBuffer.Size) * sizeof(ImDrawIdx),
                   mesh.list->IdxBuffer.Data, GL_STREAM_DRAW);
    }
    const ImDrawCmd& cmd = *mesh.cmd;
    // A clip rectangle from (10, 20) to (110, 60) becomes a scissor at (5, 10) of 50 × 20 texels.
    // No vertical flip is needed, as row 0 is the top.
    ImVec2 lo(cmd.ClipRect.x * kScale, cmd.ClipRect.y * kScale);
    ImVec2 hi(cmd.ClipRect.z * kScale, cmd.ClipRect.w * kScale);
    // Besides saving the draw, this keeps negative sizes from glScissor, which rejects them with
    // an error.
    if (hi.x <= lo.x || hi.y <= lo.y) continue;
    glScissor(static_cast<GLint>(lo.x), static_cast<GLint>(lo.y), static_cast<GLsizei>(hi.x - lo.x),
              static_cast<GLsizei>(hi.y - lo.y));
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(reinterpret_cast<std::intptr_t>(cmd.TextureId)));
    // IdxOffset counts indices but GL wants bytes: 300 becomes 600.
    const auto first_index = static_cast<std::uintptr_t>(cmd.IdxOffset) * sizeof(ImDrawIdx);
    // GL adds VtxOffset to every index, so a list can hold more vertices than 16 bits can number.
    glDrawElementsBaseVertex(GL_TRIANGLES, static_cast<GLsizei>(cmd.ElemCount), GL_UNSIGNED_SHORT,
                             reinterpret_cast<const void*>(first_index), static_cast<GLint>(cmd.VtxOffset));
  }
}

// --- 4. The blur ------------------------------------------------------------------------

void draw_blur(const BlurResources& r, const ui::PaintInfo& info) {
  const float ppp = info.screen.pixels_per_point;
  // The edges are rounded and the size is taken as their difference, so rectangles that share an
  // edge in points also share it in pixels.
  const auto px = [ppp](float points) { return static_cast<GLint>(std::lround(points * ppp)); };
  GLint x0 = px(info.rect.min.x), x1 = px(info.rect.max.x);
  GLint top = px(info.rect.min.y), bottom = px(info.rect.max.y);
  // GL counts viewport rows from the bottom of the target.
  glViewport(x0, info.screen.height_px - bottom, x1 - x0, bottom - top);
  glDisable(GL_BLEND);
  // The viewport alone bounds the drawing: the triangle reaches beyond it and is clipped at its
  // edges.
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_STENCIL_TEST);
  glUseProgram(r.program);
  glBindVertexArray(r.vertex_array);
  // No StateGuard is at work here, so unit 0 has to be selected before the texture is bound.
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, r.texture);
  glBindSampler(0, r.sampler);
  glDrawArrays(GL_TRIANGLES, 0, 3);
}

}  // namespace dialog::blur::gl
