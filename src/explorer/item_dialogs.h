// The item dialogs of the library: naming a new chart or folder, renaming or
// deleting a file or folder. The bodies draw inside the editor's dialog frame
// (title, close button, "Esc" hint); the rules that turn their results into
// explorer requests are plain functions the editor calls after the frame.
//
//   if (editor.creation) {
//     app::CreationState s{.title = creation_title(*editor.creation), ...};
//     ...show the frame with app::new_item_dialog(ctx, s) as its body...
//     if (s.submitted) {
//       auto path = explorer::submit_creation(editor.explorer, *editor.creation, s.name);
//       if (path) { editor.pending_open = *path; editor.creation.reset(); }
//       else editor.status_message = path.error();
//     }
//   }
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "explorer/explorer.h"
#include "model/chart.h"

namespace ui {
class Context;
}

namespace explorer {

// What a new name must not break: not blank after trimming, no leading
// period, none of "/", ":" and "\".
inline constexpr std::string_view kBadName = "Enter a name without slashes, colons or a leading period.";

// The new-item dialog while it is open.
struct CreationDialog {
  enum class Kind : std::uint8_t { Chart = 0, Folder = 1 };
  Path folder;  // where the item goes
  Kind kind = Kind::Chart;
  friend bool operator==(const CreationDialog&, const CreationDialog&) = default;
};

// The rename or delete dialog while it is open.
struct FileEditDialog {
  enum class Mode : std::uint8_t { Rename, Delete };
  Path path;
  Mode mode = Mode::Rename;
  friend bool operator==(const FileEditDialog&, const FileEditDialog&) = default;
};

std::string_view creation_title(CreationDialog::Kind kind);    // "New chart", "New folder"
std::string_view file_edit_title(FileEditDialog::Mode mode);   // "Rename", "Delete"
// A dialog's width: the window's content width less 64, within 180 .. max.
float dialog_width(float content_width, float max_width);
inline constexpr float kCreationMaxWidth = 380;
inline constexpr float kFileEditMaxWidth = 420;

// The typed name without surrounding white space, or kBadName.
std::expected<std::string, std::string> checked_name(std::string_view typed);
// The chart file for a checked name: the name itself when it ends in ".json"
// or ".quillet" (case-sensitive), else the name with ".json".
std::string chart_file_name(std::string_view name);
// The default chart with one bar of C major, four beats, titled `title`.
model::Chart new_chart(std::string title);
// The request a submitted new-item dialog sends: Create (the chart at
// folder/file name) or CreateFolder; kBadName for a name that breaks the rule.
std::expected<ExplorerRequest, std::string> creation_request(const CreationDialog& dialog, std::string_view typed);

// The path a rename asks for: the parent joined with the checked name, the
// old document extension ("json", "quillet") kept when the new name has none
// or another. None when nothing is to be done: the same path, or an old path
// without a parent. kBadName for a name that breaks the rule.
std::expected<std::optional<Path>, std::string> rename_target(const Path& old_path, std::string_view typed);

// The last component of a path as text (U+FFFD for bytes that are not UTF-8);
// empty when it has no plain file name. The rename text starts as this.
std::string item_name(const Path& path);
// "Delete “{}” and all its contents?" with the item's name.
std::string delete_question(const Path& path);

// The editor's side of a submission or confirmation: checks, then sends the
// request through the explorer. On success the dialog closes.
// A created chart's path (the editor opens it when the worker reports it);
// none for a folder.
std::expected<std::optional<Path>, std::string> submit_creation(Explorer& explorer, const CreationDialog& dialog,
                                                               std::string_view typed);
// Delete sends ExplorerRequest::Delete (dropped when the worker is gone);
// rename asks for the target of `rename_target` unless it is the same path.
// An error keeps the dialog open with the message as the status.
std::expected<void, std::string> confirm_file_edit(Explorer& explorer, const FileEditDialog& dialog,
                                                   std::string_view rename_text);

}  // namespace explorer

namespace app {

// The new-item body's state, kept by the editor between frames (name, focus
// request) and for one frame (submitted).
struct CreationState {
  std::string name;
  bool focus_request = false;
  bool submitted = false;
};
// "Name", the name field, "Create". Submits on "Create" or when the field
// loses the focus through Enter.
void new_item_dialog(ui::Context& ctx, CreationState& state);

struct FileEditState {
  explorer::FileEditDialog dialog;
  std::string rename_text;
  bool focus_request = false;
  bool confirmed = false;
  bool cancelled = false;
};
// Rename: the name field, then "Cancel" and "Save". Delete: the question and
// its two notices, then "Cancel" and "Delete"; a fresh delete dialog gives
// "Cancel" the focus, so Enter or Space cancels.
void file_edit_dialog(ui::Context& ctx, FileEditState& state);

}  // namespace app
