#include "score_view/music_glyph.h"

#include <algorithm>

namespace score_view {

namespace {
constexpr float kProbeSize = 40;
}

void paint_music_glyph(paint::Painter& painter, const paint::TextMeasurer& fonts, std::string_view text,
                       paint::Rect box, paint::Color color) {
  const paint::TextLayout probe = paint::layout_text(fonts, text, {paint::FontFamily::Music, kProbeSize, color});
  const float s = std::min(box.width() / std::max(probe.size.x, 1.0f), box.height() / std::max(probe.size.y, 1.0f));
  auto glyph = paint::layout_shared(fonts, text, {paint::FontFamily::Music, kProbeSize * s, color});
  if (glyph->rows.empty()) return;
  const paint::Vec2 top_left = box.center() - glyph->size * 0.5f;
  painter.text(top_left, std::move(glyph));
}

}  // namespace score_view
