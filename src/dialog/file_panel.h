// The open and save panels: a dialog drawn in the window above every other
// dialog, in place of the system's file panels.
//
// An asking step opens the panel with its question and continues on the frame
// of the answer:
//
//   dialog::ask(ctx, "open_chart", {.kind = Kind::Open, .title = "Open chart", .folder = library,
//                                   .filter = {{"Quillet chart", {"json", "quillet"}}}});
//   ...every frame, after the other dialogs:
//   dialog::show_file_panel(ctx);
//   if (auto answer = dialog::take_answer(ctx, "open_chart")) { if (!answer->cancelled()) open(answer->paths[0]); }
//
// The panel lists the folders of the current folder, then the files its
// filter admits (names beginning with "." are not shown), with a path field
// above: a typed folder is opened, a typed file chosen. A folder that cannot
// be read says so inside the panel. An open panel answers with one file, or
// with several when asked for (Ctrl+click adds a file, Shift+click a run of
// them); a save panel answers with the folder joined with the typed name
// (the filter's first extension added when the name has none of them), and
// asks first whether to replace a file that is there already. Escape and
// "Cancel" answer with no path.
//
// While a panel is open the editor takes no keys and the desktop shell drops
// the menu's commands (those a focused text field takes excepted), as under a
// system panel.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/context.h"

namespace dialog {

inline constexpr std::string_view kFilePanelId = "file_panel";

// The panel's own texts.
inline constexpr std::string_view kCancel = "Cancel";
inline constexpr std::string_view kOpen = "Open";
inline constexpr std::string_view kSave = "Save";
inline constexpr std::string_view kReplace = "Replace";
inline constexpr std::string_view kUp = "Up";
inline constexpr std::string_view kName = "Name:";
inline constexpr std::string_view kPathHint = "Type a folder or file and press Enter";
inline constexpr std::string_view kReplaceQuestion = "“{}” already exists. Do you want to replace it?";
inline constexpr std::string_view kUnreadableFolder = "The folder “{}” cannot be read: {}.";
inline constexpr std::string_view kMissingPath = "“{}” does not exist.";
inline constexpr std::string_view kNotAdmitted = "“{}” is not a {}.";
inline constexpr std::string_view kNoFiles = "Nothing to show here.";

struct FileFilter {
  std::string name;                     // "Quillet chart"
  std::vector<std::string> extensions;  // without the dot; compared ignoring case
  bool admits(const std::filesystem::path& file) const;
};

struct FilePanelRequest {
  enum class Kind : std::uint8_t { Open, Save };
  Kind kind = Kind::Open;
  std::string title;
  std::filesystem::path folder;  // where the panel starts
  std::optional<FileFilter> filter;
  std::string suggested_name;  // save panels
  bool multiple = false;       // open panels: several files may be chosen
};

struct FilePanelAnswer {
  std::vector<std::filesystem::path> paths;  // none: cancelled
  bool cancelled() const { return paths.empty(); }
};

// Opens the panel for `asker`. A question asked while a panel is open
// replaces it; the earlier asker is answered with a cancel.
void ask(ui::Context& ctx, std::string_view asker, FilePanelRequest request);
// The answer for `asker`, once, from the frame it was given on.
std::optional<FilePanelAnswer> take_answer(ui::Context& ctx, std::string_view asker);
bool file_panel_open(const ui::Context& ctx);
// Draws the open panel; once per frame, after every other dialog. True while open.
bool show_file_panel(ui::Context& ctx);

// One line of the panel's list.
struct PanelEntry {
  std::string name;
  bool folder = false;
  friend bool operator==(const PanelEntry&, const PanelEntry&) = default;
};
// What the panel lists of `folder`: folders, then the admitted files, each
// by name ignoring case; or the message that the folder cannot be read.
std::expected<std::vector<PanelEntry>, std::string> list_folder(const std::filesystem::path& folder,
                                                                 const std::optional<FileFilter>& filter);

}  // namespace dialog
