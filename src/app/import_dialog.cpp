// What the user sees of an import: the "import_dialog" with its job section
// and result list, the "import_progress" indicator while the dialog is
// closed, and the "file_drop" overlay while files are dragged over the window.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <utility>

#include "app/dialog_frame.h"
#include "app/varovi_app.h"
#include "ui/paint.h"
#include "ui/widgets.h"

namespace app {

namespace {

// Keeps the last path component, so /music/in/Song.mid is shown as Song.mid.
std::string file_name(const std::filesystem::path& path) { return path.filename().string(); }

// Past this height the list's child window scrolls instead of making the dialog taller.
constexpr float kResultsMaxHeight = 280;

// The result list's height: its rows as the toolkit lays them out, at most 280.
float results_height(const std::vector<ImportRow>& rows) {
  const float line = ImGui::GetTextLineHeightWithSpacing();
  const float button = ImGui::GetFrameHeightWithSpacing();
  float height = 0;
  for (const ImportRow& row : rows) {
    // With a text line of 20 and a button row of 26, a saved row without messages takes 42 + 20 +
    // 26 = 88. Two messages add 40 and the line above them 20, which makes 148. A label added to
    // import_results_list needs its line here too, or the list scrolls too early.
    height += 2 * line + 2 + static_cast<float>(row.messages.size()) * line;
    if (row.saved) height += line + button + (row.messages.empty() ? 0 : line);
  }
  // Four rows of 88 come to 356 with the margin and are cut to 280.
  return std::min(height + 4, kResultsMaxHeight);
}

}  // namespace

// The body notes clicks in locals, and opening a chart or closing the dialog waits until
// show_dialog has returned, so neither happens while the widgets are still being drawn.
void VaroviApp::import_dialog_host(ui::Context& ctx, ui::Rect content) {
  if (!import.dialog_open) return;
  std::optional<std::filesystem::path> path_to_open;
  bool done = false, close = false;
  const ui::ModalResponse r = show_dialog(ctx, content, kImportDialogId, dialog_width(content.width(), kImportDialogMax),
                                          kImportPanelTitle, close, [&] {
    import_job_section(ctx);
    import_results_list(ctx, path_to_open);
    // While a batch runs this button is absent. The frame's own close still hides the dialog, but
    // the job goes on and import_indicator shows it.
    if (!import.job && import.pending.empty()) {
      ui::separator(ctx);
      if (ui::button(ctx, "Close", {.id = "import_close"}).clicked) done = true;
    }
  });
  // A chart picked by hand replaces the one the batch would open by itself. Without the reset,
  // open_after_import could switch documents again later.
  if (path_to_open) {
    import.open_after.reset();
    open_path(*path_to_open);
  }
  if (close || r.should_close || done) close_import_dialog();
}

void VaroviApp::import_job_section(ui::Context& ctx) {
  if (import.destination) {
    ui::label(ctx, "Save in open folder:");
    ui::label(ctx, import.destination->string());
  }
  // The destination above is shown with or without a job; everything from here on describes a
  // running batch.
  if (!import.job) return;
  ui::separator(ctx);
  ui::spinner(ctx);
  ImGui::SameLine();
  ui::label(ctx, import.canceling ? "Canceling\u2026" : "Importing\u2026");
  if (import.current) ui::label(ctx, file_name(*import.current));
  // The total stays 0 until the batch's first Queued event, so no "0 of 0" appears before then.
  if (import.queued_total > 0) {
    ui::label(ctx, std::to_string(import.done_count) + " of " + std::to_string(import.queued_total) +
                       " files processed");
  }
  ui::label(ctx, "Originals are available in the folder. Files are processed one at a time.",
            {.wrap_width = ImGui::GetContentRegionAvail().x});
  bool cancel = false;
  {
    // The braces end the disabled state right after this button, so nothing drawn later is greyed
    // out with it.
    ui::DisabledScope off(ctx, import.canceling);
    cancel = ui::button(ctx, "Cancel import").clicked;
  }
  // Cancelling is a request: the job stays in place and keeps being polled, and canceling remains
  // set until Finished or stop_import clears it. Meanwhile the flag prevents a second request.
  if (cancel && !import.canceling) {
    import.job->cancel();
    import.canceling = true;
    // Set before save_session, so that the saved session already holds the pause.
    session.import_queue_paused = true;
    save_session();
  }
}

// Hands the clicked chart back through path_to_open, which stays untouched when no button was
// clicked; import_dialog_host does the opening.
void VaroviApp::import_results_list(ui::Context& ctx, std::optional<std::filesystem::path>& path_to_open) {
  if (import.rows.empty()) return;
  ImGui::BeginChild("import_results", ImVec2(0, results_height(import.rows)));
  for (std::size_t i = 0; i < import.rows.size(); ++i) {
    const ImportRow& row = import.rows[i];
    // The row index scopes the ImGui ids, so two rows with the same button text don't collide.
    // Each PushID needs the PopID at the end of the loop body.
    ImGui::PushID(static_cast<int>(i));
    ui::separator(ctx);
    ui::label(ctx, file_name(row.source), {.style = ui::TextStyle{paint::FontFamily::Proportional, 16}});
    ui::label(ctx, row.label);
    if (row.saved) {
      ui::label(ctx, "Created: " + row.saved->string());
      if (ui::button(ctx, "Open " + file_name(*row.saved)).clicked) path_to_open = *row.saved;
      if (!row.messages.empty()) ui::label(ctx, "Review in imported score");
    }
    for (const std::string& message : row.messages) ui::label(ctx, message);
    ImGui::PopID();
  }
  ImGui::EndChild();
}

void VaroviApp::import_indicator(ui::Context& ctx) {
  // The dialog and the indicator exclude each other: a click on the button sets dialog_open, which
  // hides the indicator from the next frame on.
  if (!import.dialog_open && (import.job || import.canceling)) {
    const ui::Rect screen = ctx.screen_rect();
    // The pivot (0, 1) places the window's lower left corner, so the window grows upwards and to
    // the right as its text changes. On a 1280 by 800 screen starting at 0, that corner lies at
    // (12, 788).
    ImGui::SetNextWindowPos(ImVec2(screen.min.x + 12, screen.max.y - 12), ImGuiCond_Always, ImVec2(0, 1));
    constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                       ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove |
                                       ImGuiWindowFlags_NoFocusOnAppearing;
    // ImGui wants End after Begin whatever Begin returns. The id is a view of a string literal,
    // which is why data() is null-terminated here.
    ImGui::Begin(kImportProgressId.data(), nullptr, flags);
    if (ui::button(ctx, import_progress_text(import), {.id = "import_progress_button"}).clicked) {
      import.dialog_open = true;
    }
    ImGui::End();
  }
}

void VaroviApp::file_drop_overlay(ui::Context& ctx) {
  if (hovered_files.empty()) return;
  const ui::Rect screen = ctx.screen_rect();
  ImGui::SetNextWindowPos(ImVec2(screen.min.x, screen.min.y));
  ImGui::SetNextWindowSize(ImVec2(screen.width(), screen.height()));
  // NoInputs lets the pointer pass through, so the overlay doesn't take clicks from what lies
  // beneath it.
  constexpr ImGuiWindowFlags overlay = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings |
                                       ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoInputs |
                                       ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;
  // With border and padding at 0 the window's content area reaches the edges of the screen.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::Begin(kFileDropId.data(), nullptr, overlay);
  // Above every dialog, as a tooltip would lie; shown from its first frame.
  ctx.keep_above_dialogs(ImGui::GetCurrentWindow());
  paint::Painter p = ui::painter(ctx, screen);
  p.rect_filled(screen, 0, ui::Color32::rgba(0, 0, 0, 220).premultiplied());
  const ui::Vec2 centre = screen.center();
  const auto title = ui::layout(ctx, "Drop to import scores", {paint::FontFamily::Proportional, 23},
                                ui::Color32::rgb(238, 232, 220));
  const auto formats = ui::layout(ctx, "MusicXML \u00b7 MIDI \u00b7 MuseScore \u00b7 Varnok",
                                  {paint::FontFamily::Proportional, 15}, ui::Color32::rgb(220, 220, 220));
  // Half of each text's size is subtracted to centre it on its point. With the screen's centre at
  // y = 400, the title is centred on 384 and the formats on 420.
  p.text({centre.x - title->size.x / 2, centre.y - 16 - title->size.y / 2}, title);
  p.text({centre.x - formats->size.x / 2, centre.y + 20 - formats->size.y / 2}, formats);
  ImGui::End();
  // The count must match the two PushStyleVar calls above, or the overlay's style would leak into
  // other windows.
  ImGui::PopStyleVar(2);
}

}  // namespace app
