/*
 * Tessellates shapes into a Dear ImGui draw list. draw_shape() records the shape if asked, pushes
 * its clip and lets Drawer, a visitor over the shape variant, emit the geometry before the clip is
 * popped. Ellipses, paths and curves become point lists in the target's shared scratch buffers and
 * end in poly(), while text and meshes write vertices and indices directly. Colours pass through
 * to_imgui(), which undoes the premultiplied alpha.
 */
#include "paint/screen.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>

#include "imgui_internal.h"

namespace paint {

namespace {

// Largest distance in pixels between a curve and its tessellation.
constexpr float kCircleError = 0.3f;
constexpr float kCurveTolerance = 0.25f;

ImVec2 im(Vec2 v) { return {v.x, v.y}; }

// Makes unbounded clips finite, so Rect::everything() becomes plus and minus 1e7. NaN is tested
// first because std::clamp would let it through.
float clamp_coordinate(float v) {
  constexpr float kFar = 1e7f;
  return std::isnan(v) ? 0 : std::clamp(v, -kFar, kFar);
}

std::size_t ellipse_segments(float radius) {
  // Written as a negation so that NaN also takes the minimum. For radii below half the error, acos
  // would get an argument under -1.
  if (!(radius > kCircleError)) return 8;
  // A chord spanning this angle strays from the arc by radius * (1 - cos(step / 2)), here set
  // equal to kCircleError. Radius 10 gives a step of about 0.49 and so 13 segments; a huge radius
  // makes the step 0 and n infinite, which the clamp turns into 512.
  const float step = 2 * std::acos(1 - kCircleError / radius);
  const float n = std::ceil(2 * 3.14159265f / step);
  return static_cast<std::size_t>(std::clamp(n, 8.0f, 512.0f));
}

class Drawer {
 public:
  explicit Drawer(ScreenTarget& t) : t_(t), dl_(*t.list) {}

  void operator()(const Circle& s) { ellipse(s.center, {s.radius, s.radius}, s.fill, s.stroke); }
  void operator()(const Ellipse& s) { ellipse(s.center, s.radius, s.fill, s.stroke); }

  void operator()(const LineSegment& s) {
    if (!s.stroke.is_visible()) return;
    dl_.PathLineTo(im(s.points[0]));
    dl_.PathLineTo(im(s.points[1]));
    dl_.PathStroke(to_imgui(s.stroke.color), 0, s.stroke.width);
  }

  void operator()(const Path& s) {
    t_.im_points.clear();
    for (Vec2 p : s.points) t_.im_points.push_back(im(p));
    poly(s.closed, s.fill, s.stroke);
  }

  void operator()(const RectShape& s) {
    if (!s.fill.is_transparent()) dl_.AddRectFilled(im(s.rect.min), im(s.rect.max), to_imgui(s.fill), s.rounding);
    if (s.stroke.is_visible()) {
      dl_.PathRect(im(s.rect.min), im(s.rect.max), s.rounding);
      dl_.PathStroke(to_imgui(s.stroke.color), ImDrawFlags_Closed, s.stroke.width);
    }
  }

  void operator()(const Text& s) {
    if (!t_.fonts || !s.layout || s.color.is_transparent()) return;
    const TextFormat& f = s.layout->format;
    const BakedFont* baked = t_.fonts->find(f.family, f.size);
    if (!baked) return;
    const ImFont* font = baked->font;
    const float scale = f.size / baked->size;
    // Must agree with baseline_of() in font_set.cpp, or text is drawn off its measured place. Size
    // 12 from a font baked at 16 with ascent 15.4 gives 15 * 0.75 = 11.25.
    const float base = std::round(font->Ascent) * scale;
    const ImU32 col = to_imgui(s.color);
    dl_.PushTextureID(font->ContainerAtlas->TexID);
    for (const TextRow& row : s.layout->rows) {
      for (const Glyph& g : row.glyphs) {
        // The same substitution as AtlasMeasurer::glyph(), so the glyph drawn is the one measured.
        const ImWchar w = g.ch <= 0xFFFF ? static_cast<ImWchar>(g.ch) : static_cast<ImWchar>(0xFFFD);
        const ImFontGlyph* q = font->FindGlyph(w);
        if (!q || !q->Visible) continue;
        // Glyph positions lie on the baseline, but the atlas quads count from the top of the line,
        // so the baseline offset is taken off.
        const float x = s.pos.x + g.pos.x, y = s.pos.y + g.pos.y - base;
        dl_.PrimReserve(6, 4);
        dl_.PrimRectUV({x + q->X0 * scale, y + q->Y0 * scale}, {x + q->X1 * scale, y + q->Y1 * scale},
                       {q->U0, q->V0}, {q->U1, q->V1}, col);
      }
    }
    dl_.PopTextureID();
  }

  void operator()(const QuadraticBezier& s) { curve(s, s.closed, s.fill, s.stroke); }
  void operator()(const CubicBezier& s) { curve(s, s.closed, s.fill, s.stroke); }

  void operator()(const Mesh& m) {
    const bool textured = m.texture != 0;
    if (textured) dl_.PushTextureID(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(m.texture)));
    // Untextured meshes sample the atlas's white pixel, which leaves the vertex colours unchanged.
    const ImVec2 white = dl_._Data->TexUvWhitePixel;
    auto uv = [&](const Vertex& v) { return textured ? im(v.uv) : white; };
    const std::size_t n = m.vertices.size();
    // One or two indices left over after the last full triangle are ignored.
    const std::size_t triangles = m.indices.size() / 3;
    // Triangles with an index past the vertices are skipped. They are counted before each
    // PrimReserve, because the reserved space must match exactly what is written.
    auto valid = [&](std::size_t t) {
      return m.indices[3 * t] < n && m.indices[3 * t + 1] < n && m.indices[3 * t + 2] < n;
    };
    if (n < 0x10000) {
      // Shared vertices, indices rebased onto the draw list's.
      std::size_t good = 0;
      for (std::size_t t = 0; t < triangles; ++t) good += valid(t);
      if (good > 0) {
        dl_.PrimReserve(static_cast<int>(3 * good), static_cast<int>(n));
        // Read after PrimReserve, which may start a new vertex offset and reset the current index
        // to 0.
        const ImDrawIdx first = static_cast<ImDrawIdx>(dl_._VtxCurrentIdx);
        for (const Vertex& v : m.vertices) dl_.PrimWriteVtx(im(v.pos), uv(v), to_imgui(v.color));
        for (std::size_t t = 0; t < triangles; ++t) {
          if (!valid(t)) continue;
          for (int k = 0; k < 3; ++k) dl_.PrimWriteIdx(static_cast<ImDrawIdx>(first + m.indices[3 * t + k]));
        }
      }
    } else {
      // 16-bit indices cannot reach every vertex: each triangle gets its own three.
      constexpr std::size_t kChunk = 0xFFFF / 3;
      // A chunk holds at most 21845 triangles, or 65535 vertices, within reach of 16-bit indices.
      // 50000 triangles go out as 21845, 21845 and 6310.
      for (std::size_t t0 = 0; t0 < triangles; t0 += kChunk) {
        const std::size_t t1 = std::min(triangles, t0 + kChunk);
        std::size_t good = 0;
        for (std::size_t t = t0; t < t1; ++t) good += valid(t);
        if (good == 0) continue;
        dl_.PrimReserve(static_cast<int>(3 * good), static_cast<int>(3 * good));
        for (std::size_t t = t0; t < t1; ++t) {
          if (!valid(t)) continue;
          for (int k = 0; k < 3; ++k) {
            const Vertex& v = m.vertices[m.indices[3 * t + k]];
            // The index goes first, since PrimWriteVtx advances _VtxCurrentIdx.
            dl_.PrimWriteIdx(static_cast<ImDrawIdx>(dl_._VtxCurrentIdx));
            dl_.PrimWriteVtx(im(v.pos), uv(v), to_imgui(v.color));
          }
        }
      }
    }
    if (textured) dl_.PopTextureID();
  }

 private:
  void ellipse(Vec2 c, Vec2 r, Color fill, Stroke stroke) {
    // The larger radius sets the count, so the flatter axis gets at least the segments it needs.
    const std::size_t n = ellipse_segments(std::max(std::fabs(r.x), std::fabs(r.y)));
    t_.im_points.clear();
    // Stops short of the full turn: the closed outline joins the last point to the first. With y
    // downwards the points run clockwise for positive radii, as ImGui's anti-aliased fill expects.
    for (std::size_t k = 0; k < n; ++k) {
      const float a = 2 * 3.14159265f * static_cast<float>(k) / static_cast<float>(n);
      t_.im_points.push_back({c.x + r.x * std::cos(a), c.y + r.y * std::sin(a)});
    }
    poly(true, fill, stroke);
  }

  template <class Curve>
  void curve(const Curve& c, bool closed, Color fill, Stroke stroke) {
    // Curves use both buffers: the flattened points land here and are then converted into
    // im_points for poly().
    t_.points.clear();
    flatten_into(c, kCurveTolerance, t_.points);
    t_.im_points.clear();
    for (Vec2 p : t_.points) t_.im_points.push_back(im(p));
    poly(closed, fill, stroke);
  }

  // The points in im_points: filled as a convex polygon, then stroked.
  void poly(bool closed, Color fill, Stroke stroke) {
    const int n = static_cast<int>(t_.im_points.size());
    if (n >= 3 && !fill.is_transparent()) dl_.AddConvexPolyFilled(t_.im_points.data(), n, to_imgui(fill));
    if (n >= 2 && stroke.is_visible()) {
      dl_.AddPolyline(t_.im_points.data(), n, to_imgui(stroke.color), closed ? ImDrawFlags_Closed : 0, stroke.width);
    }
  }

  ScreenTarget& t_;
  ImDrawList& dl_;
};

}  // namespace

ImU32 to_imgui(Color c) {
  // Avoids dividing by zero; additive colours, which have alpha 0, therefore come out fully
  // transparent.
  if (c.a == 0) return 0;
  auto straight = [&](std::uint8_t v) {
    // Divides by alpha with rounding: 64 at alpha 128 gives 128. The cap is for channels above
    // their alpha, such as 200 at alpha 100, which would give 510.
    return static_cast<ImU32>(std::min(255, (v * 255 + c.a / 2) / c.a));
  };
  return IM_COL32(straight(c.r), straight(c.g), straight(c.b), c.a);
}

void draw_shape(ScreenTarget& target, const Rect& clip, const Shape& shape) {
  assert(target.list && "a screen target needs a draw list");
  // Comes before the clip test, so a shape with an empty clip is still recorded.
  if (target.record) target.record->push_back({clip, shape});
  // The negated form also rejects a clip with a NaN corner.
  if (!(clip.min.x < clip.max.x && clip.min.y < clip.max.y)) return;
  target.list->PushClipRect({clamp_coordinate(clip.min.x), clamp_coordinate(clip.min.y)},
                            {clamp_coordinate(clip.max.x), clamp_coordinate(clip.max.y)}, true);
  std::visit(Drawer(target), shape);
  target.list->PopClipRect();
}

// The shapes must not be the list that target.record points to, as draw_shape() would add to it
// during the loop.
void draw_shapes(ScreenTarget& target, const ShapeList& shapes) {
  for (const ClippedShape& s : shapes) draw_shape(target, s.clip, s.shape);
}

}  // namespace paint
