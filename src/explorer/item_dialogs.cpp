/*
 * Turns what is typed into the new-item, rename and delete dialogs into explorer requests, and
 * draws the bodies of those dialogs. The drawing functions send nothing; they record clicks and
 * Enter as flags in the state they are given. The caller then passes the text to submit_creation
 * or confirm_file_edit, which check it, build the request and hand it to the explorer. A name that
 * fails the check comes back as an error string, and nothing is sent.
 */
#include "explorer/item_dialogs.h"

#include <algorithm>
#include <utility>

#include <imgui.h>

#include "explorer/natural_name.h"
#include "storage/path_match.h"
#include "ui/context.h"
#include "ui/text_field.h"
#include "ui/widgets.h"

namespace explorer {
namespace {

constexpr std::string_view kSpace = " \t\n\v\f\r";

std::string_view trimmed(std::string_view s) {
  const std::size_t first = s.find_first_not_of(kSpace);
  // Text of white space alone has to leave here, since substr throws when it is given npos as the
  // start.
  if (first == std::string_view::npos) return {};
  // Both positions are inclusive, hence the + 1: in "  ab " they are 2 and 3, which gives a length
  // of 2.
  return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

bool is_document_extension(std::string_view ext) { return ext == ".json" || ext == ".quillet"; }

}  // namespace

std::string_view creation_title(CreationDialog::Kind kind) {
  return kind == CreationDialog::Kind::Chart ? "New chart" : "New folder";
}

std::string_view file_edit_title(FileEditDialog::Mode mode) {
  return mode == FileEditDialog::Mode::Rename ? "Rename" : "Delete";
}

// A content width of 300 gives 236, 200 gives the floor of 180, and 1000 gives max_width.
// std::clamp requires max_width to be at least 180.
float dialog_width(float content_width, float max_width) { return std::clamp(content_width - 64, 180.0f, max_width); }

std::expected<std::string, std::string> checked_name(std::string_view typed) {
  const std::string_view name = trimmed(typed);
  // The name is later joined to a folder, so these tests also hold it to one component: ".." fails
  // on its period and "a/b" on its slash. The empty test comes first because front() needs a
  // character.
  if (name.empty() || name.front() == '.' || name.find_first_of("/:\\") != std::string_view::npos) {
    return std::unexpected(std::string(kBadName));
  }
  return std::string(name);
}

std::string chart_file_name(std::string_view name) {
  if (name.ends_with(".json") || name.ends_with(".quillet")) return std::string(name);
  // The extension is appended, not swapped in, so "Take 1.2" becomes "Take 1.2.json" and keeps its
  // ".2".
  return std::string(name) + ".json";
}

model::Chart new_chart(std::string title) {
  model::Chart chart = model::Chart::make_default();
  model::Bar bar;
  bar.varovi.push_back(model::Chord::make("C", "major", 4));
  // Assigning a fresh list replaces whatever bars the default chart came with.
  chart.bars = model::BarList{bar};
  chart.title = std::move(title);
  return chart;
}

std::expected<ExplorerRequest, std::string> creation_request(const CreationDialog& dialog, std::string_view typed) {
  std::expected<std::string, std::string> name = checked_name(typed);
  if (!name) return std::unexpected(name.error());
  if (dialog.kind == CreationDialog::Kind::Folder) return request::CreateFolder{dialog.folder / *name};
  const Path file = chart_file_name(*name);
  // The title drops the last extension, so typing "Blues" or "Blues.json" gives the title "Blues"
  // either way. The final true marks a creation, which never overwrites an existing file.
  return request::Write{dialog.folder / file, new_chart(file.stem().string()), true};
}

std::expected<std::optional<Path>, std::string> rename_target(const Path& old_path, std::string_view typed) {
  std::expected<std::string, std::string> name = checked_name(typed);
  if (!name) return std::unexpected(name.error());
  const std::optional<Path> parent = parent_folder(old_path);
  // An unchanged name gives the same empty result; confirm_file_edit tells the two cases apart by
  // asking for the parent again.
  if (!parent) return std::optional<Path>();
  Path target = *parent / *name;
  const std::string old_ext = old_path.extension().string();
  // Renaming "song.json" to "tune" gives "tune.json" and to "tune.txt" gives "tune.txt.json",
  // while "tune.quillet" is taken as typed.
  if (is_document_extension(old_ext) && !is_document_extension(target.extension().string())) {
    target = *parent / (*name + old_ext);
  }
  // Compared after the extension is restored, so typing "song" for "song.json" counts as no
  // change.
  if (storage::same_path(target, old_path)) return std::optional<Path>();
  return std::optional<Path>(std::move(target));
}

std::string item_name(const Path& path) {
  if (!path.has_filename()) return {};
  return name_text(path.filename().native());
}

std::string delete_question(const Path& path) {
  return "Delete \u201c" + item_name(path) + "\u201d and all its contents?";
}

std::expected<std::optional<Path>, std::string> submit_creation(Explorer& explorer, const CreationDialog& dialog,
                                                               std::string_view typed) {
  std::expected<ExplorerRequest, std::string> request = creation_request(dialog, typed);
  if (!request) return std::unexpected(request.error());
  std::optional<Path> created;
  // The path is copied out before the request is moved into send, because the moved-from request
  // can no longer supply it.
  if (const auto* write = std::get_if<request::Write>(&*request)) created = write->path;
  explorer.send(std::move(*request));
  return created;
}

std::expected<void, std::string> confirm_file_edit(Explorer& explorer, const FileEditDialog& dialog,
                                                   std::string_view rename_text) {
  if (dialog.mode == FileEditDialog::Mode::Delete) {
    explorer.send(request::Delete{dialog.path});
    return {};
  }
  std::expected<std::optional<Path>, std::string> target = rename_target(dialog.path, rename_text);
  if (!target) return std::unexpected(target.error());
  // A path without a parent cannot be renamed; the dialog stays open.
  if (!parent_folder(dialog.path)) return std::unexpected(std::string());
  // An unchanged name asks for nothing but still returns success, so the dialog closes.
  if (*target) explorer.request_rename(dialog.path, **target);
  return {};
}

}  // namespace explorer

namespace app {

void new_item_dialog(ui::Context& ctx, CreationState& state) {
  ui::label(ctx, "Name");
  // Reading and clearing the request together gives the field the focus for one frame, not again
  // on each later one.
  const bool focus = std::exchange(state.focus_request, false);
  const ui::TextFieldResponse field = ui::text_field(ctx, "new_item_name", state.name, {.request_focus = focus});
  const bool create = ui::button(ctx, "Create").clicked;
  // The flag is raised here but never lowered, so the caller has to start it at false.
  state.submitted = state.submitted || create || field.submitted;
}

void file_edit_dialog(ui::Context& ctx, FileEditState& state) {
  const bool deleting = state.dialog.mode == explorer::FileEditDialog::Mode::Delete;
  if (deleting) {
    ui::label(ctx, explorer::delete_question(state.dialog.path));
    ui::label(ctx, "Files will be permanently deleted from disk.");
    ui::label(ctx, "Open tabs will retain their contents without a file path.");
  } else {
    const ui::TextFieldResponse field =
        ui::text_field(ctx, "file_edit_name", state.rename_text, {.request_focus = state.focus_request});
    state.confirmed = state.confirmed || field.submitted;
  }
  // The focus is given by id before the button is drawn, so this string must match the id passed
  // to "Cancel" below.
  if (deleting && state.focus_request) ctx.focus(ui::widget_id("file_edit_cancel"));
  if (ui::button(ctx, "Cancel", {.id = "file_edit_cancel"}).clicked) state.cancelled = true;
  ImGui::SameLine();
  if (ui::button(ctx, deleting ? "Delete" : "Save").clicked) state.confirmed = true;
  // Cleared last because the rename field and the delete branch both read it above.
  state.focus_request = false;
}

}  // namespace app
