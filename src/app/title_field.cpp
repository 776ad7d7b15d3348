#include "app/title_field.h"

#include <imgui.h>

#include <cstdint>

#include "app/varovi_app.h"

namespace app {

namespace {

// The tab's id as the toolkit's id-stack entry.
class TabIdScope {
 public:
  explicit TabIdScope(std::uint64_t tab) {
    ImGui::PushID(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(tab)));
  }
  ~TabIdScope() { ImGui::PopID(); }
  TabIdScope(const TabIdScope&) = delete;
  TabIdScope& operator=(const TabIdScope&) = delete;
};

constexpr std::string_view kFieldName = "chart_title";

}  // namespace

ui::WidgetId title_field_id(std::uint64_t tab) {
  TabIdScope scope(tab);
  return ui::text_field_id(kFieldName);
}

ui::TextFieldResponse title_field(ui::Context& ctx, const VaroviApp& editor, std::string& text, float size) {
  ui::TextFieldOptions options;
  options.hint = kTitleHint;
  options.char_limit = kTitleCharLimit;
  options.style = ui::TextStyle{paint::FontFamily::Jazz, size};
  // Room for the score view's staff buttons at the left.
  options.margins = {editor.session.chart.notation.visible ? 34.0f : 8.0f, 8, 4, 4};
  // The conditions under which apply_edit takes an edit.
  options.enabled = editor.editable();
  TabIdScope scope(editor.tabs[editor.current_tab].id);
  return ui::text_field(ctx, kFieldName, text, options);
}

}  // namespace app
