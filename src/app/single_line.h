// One row of text cut to a width with "…", for labels that must not wrap
// (the score's section labels). Needs only the painter's text layout, so the
// views may use it.
#pragma once

#include <memory>
#include <string_view>

#include "paint/text.h"

namespace app {

// The text on one line in the format; when it is wider than `width`, the
// longest start of it (whole characters) followed by "…" that fits, or "…"
// alone when nothing else does.
std::shared_ptr<const paint::TextLayout> single_line_job(const paint::TextMeasurer& fonts, std::string_view text,
                                                         paint::TextFormat format, float width);

}  // namespace app
