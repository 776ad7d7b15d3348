// The chart title field: the one-line field, in the chart's font, in which
// the user reads and edits the current chart's title. The sheet heading
// places it and turns its changes into edits; the field itself only shows
// the text and takes input while the document accepts edits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ui/text_field.h"

namespace app {

class VaroviApp;

// Where the heading publishes the field's widget identity each frame.
inline constexpr std::string_view kTitleFieldKey = "chart_title_field";
inline constexpr std::size_t kTitleCharLimit = 200;
inline constexpr std::string_view kTitleHint = "Enter a title\u2026";

// The field's identity for a tab: derived from ("chart_title", tab id), so
// each tab keeps its own cursor and selection.
ui::WidgetId title_field_id(std::uint64_t tab);

// Draws the field over `text` in the "Jazz" family at `size` points across
// the available width; dimmed and inert while the editing gate is closed.
ui::TextFieldResponse title_field(ui::Context& ctx, const VaroviApp& editor, std::string& text, float size);

}  // namespace app
