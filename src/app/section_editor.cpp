/*
 * Draws the dialog that edits one bar's section label and turns its buttons into an edit. The
 * dialog method does nothing unless section_editor holds a value. The body and the buttons set the
 * done and remove flags while drawing, and the method reads them afterwards. The typed text lives
 * in section_editor between frames, so the chart is not touched until the label is applied.
 */
#include "app/section_editor.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

#include "app/dialog_frame.h"
#include "app/varovi_app.h"
#include "ui/text_field.h"
#include "ui/widgets.h"

namespace app {

std::string section_editor_title(std::size_t bar) { return "Section \u00b7 measure " + std::to_string(bar + 1); }

void section_editor_body(ui::Context& ctx, std::uint64_t tab_id, std::size_t bar, std::string& text, bool& focus,
                         bool& done, bool& remove) {
  ui::label(ctx, "Section name");
  // Each bar of each tab keeps its own field state.
  std::array<char, 64> name{};
  // With 64-bit numbers the longest key is 13 + 20 + 1 + 20 = 54 characters, which fits the 64
  // with its closing zero.
  const int n = std::snprintf(name.data(), name.size(), "section_name_%llu_%zu", static_cast<unsigned long long>(tab_id), bar);
  const ui::TextFieldResponse field = ui::text_field(
      ctx, std::string_view(name.data(), static_cast<std::size_t>(std::max(n, 0))),
      text, {.hint = "Intro, A, Chorus\u2026", .char_limit = kSectionCharLimit, .request_focus = focus});
  // A request for one frame; left set, it would ask for the focus again on the next draw.
  focus = false;
  if (field.submitted) done = true;
  section_editor_buttons(ctx, done, remove);
}

void section_editor_buttons(ui::Context& ctx, bool& done, bool& remove) {
  if (ui::button(ctx, "Done").clicked) done = true;
  ImGui::SameLine();
  if (ui::button(ctx, "Remove label").clicked) remove = true;
}

void VaroviApp::section_editor_dialog(ui::Context& ctx, ui::Rect content) {
  if (!section_editor) return;
  const model::Chart& current = std::as_const(session).chart;
  const std::size_t bar = section_editor->bar;
  if (bar >= current.bars.size()) {
    section_editor.reset();
    return;
  }
  const std::uint64_t tab_id = current_tab < tabs.size() ? tabs[current_tab].id : 0;
  bool close = false, done = false, remove = false;
  const ui::ModalResponse r =
      show_dialog(ctx, content, kSectionEditorId, dialog_width(content.width(), kSectionEditorMax),
                  section_editor_title(bar), close, [&] {
                    section_editor_body(ctx, tab_id, bar, section_editor->text, section_editor->focus_request, done,
                                        remove);
                  });
  // Applying wins over closing in the same frame, and removing wins over the typed text.
  if (done || remove) {
    model::Chart chart = current;
    // Trimming and the checks are the model's, inside apply_edit.
    chart.bars[bar].section = remove ? std::string() : section_editor->text;
    // The text was copied into the chart above, so the editor state can go before the edit runs.
    section_editor.reset();
    apply_edit(std::move(chart), selection);
  } else if (close || r.should_close) {
    section_editor.reset();
  }
}

}  // namespace app
