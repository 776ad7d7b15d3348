/*
 * Carries out one start choice: it tidies the editor's layout, then opens the import panel or
 * builds a template chart. Without a library root the chart goes straight into a tab; with one it
 * is sent to the explorer as a write request. A choice that yields no chart ends as a status
 * message.
 */
#include "start/apply_choice.h"

#include <utility>

#include "app/varovi_app.h"

namespace start {

void apply_choice(app::VaroviApp& editor, StartChoice choice, ui::Context& ctx) {
  editor.start_dialog_open = false;
  if (editor.session.zen) editor.toggle_zen(ctx);
  editor.session.sidebar_visible = false;
  if (choice == StartChoice::ImportFile) {
    editor.import_scores_dialog(ctx);
    return;
  }
  std::expected<model::Chart, std::string> chart = template_chart(choice);
  if (!chart) {
    editor.status_message = std::move(chart.error());
    return;
  }
  editor.keypad_open = keypad_fits(ctx.screen_rect().height());
  if (!editor.explorer.root) {
    editor.open_in_new_tab(std::move(*chart), std::nullopt);
    return;
  }
  std::filesystem::path path = new_file_path(*editor.explorer.root, chart->title, file_exists);
  // Copied before the next statement moves the path away.
  editor.pending_open = path;
  editor.explorer.send(explorer::request::Write{std::move(path), std::move(*chart), true});
}

}  // namespace start
