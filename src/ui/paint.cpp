/*
 * Joins the toolkit window being built to the paint layer: a painter starts from the clip
 * rectangle of the window's draw list, then either records shapes or draws into that list, as the
 * context decides. Layouts and line heights come from the context by the style's family and size.
 * `FontScope` changes the toolkit's font stack, so scopes must end in the reverse order of their
 * creation.
 */
#include "ui/paint.h"

#include <imgui.h>
#include <imgui_internal.h>

#include "paint/screen.h"

namespace ui {

paint::Painter painter(Context& ctx) {
  ImDrawList* list = ImGui::GetWindowDrawList();
  IM_ASSERT(list != nullptr && "ui::painter needs a toolkit window");
  const ImVec2 min = list->GetClipRectMin(), max = list->GetClipRectMax();
  const Rect clip{{min.x, min.y}, {max.x, max.y}};
  paint::Painter p = [&] {
    if (ctx.off_screen()) return paint::Painter::recording(ctx.recording(), clip);
    paint::ScreenTarget& target = ctx.screen_target(list);
    target.fonts = &ctx.fonts();
    target.record = ctx.keeps_shapes() ? &ctx.recording() : nullptr;
    return paint::Painter::screen(target, clip);
  }();
  p.set_opacity(ctx.opacity());
  return p;
}

paint::Painter painter(Context& ctx, Rect clip) { return painter(ctx).with_clip_rect(clip); }

std::shared_ptr<const paint::TextLayout> layout(const Context& ctx, std::string_view text, TextStyle style,
                                                Color32 color, float wrap_width) {
  return ctx.cached_layout(text, {style.family, style.size, color.premultiplied()}, wrap_width);
}

float line_height(const Context& ctx, TextStyle style) { return ctx.measurer().line(style.family, style.size).height; }

FontScope::FontScope(const Context& ctx, TextStyle style) {
  const paint::BakedFont* baked = ctx.fonts().find(style.family, style.size);
  // Without a usable baked font `font_` stays null: the current font remains in force and the
  // destructor pops nothing.
  if (!baked || !baked->font || baked->size <= 0) return;
  font_ = baked->font;
  scale_ = font_->Scale;
  // A font baked at 20 and wanted at 15 gets scale 0.75. It is set before the push, which computes
  // the current size from it.
  font_->Scale = style.size / baked->size;
  ImGui::PushFont(font_);
}

// The scale goes back first: popping the font recomputes the size of the
// font beneath, which may be this same font at its own scale.
FontScope::~FontScope() {
  if (!font_) return;
  font_->Scale = scale_;
  ImGui::PopFont();
}

}  // namespace ui
