// The session file "chart.json": the editor's whole working state between
// runs, every open tab with its chart included.
//
// The editor shell owns the live `Session` and writes it after every edit,
// on the UI thread, with `Store::save`; `Store::load` reads it once when a
// profile opens. The file is one line of compact JSON with all 15 keys in
// the order of the record below.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/chart.h"
#include "theme/theme.h"

namespace storage {

inline constexpr std::size_t MAX_OPEN_TABS = 32;
inline constexpr std::size_t MAX_CLOSED_TABS = 10;
inline constexpr float MIN_SHEET_WIDTH = 320.0f;
inline constexpr float MAX_SHEET_WIDTH = 16384.0f;
inline constexpr float DEFAULT_SHEET_WIDTH = 794.0f;

// One open or closed tab.
struct StoredTab {
  model::Chart chart;
  std::optional<std::filesystem::path> active_file;  // none: a document without a file
  bool document_dirty = false;

  friend bool operator==(const StoredTab&, const StoredTab&) = default;
};

// Members in the order of the file's keys. A default-built value is the
// default session: the example chart, Dark, always on top, sidebar shown.
struct Session {
  theme::Theme theme = theme::Theme::Dark;
  model::Chart chart = model::Chart::make_default();  // the current document
  bool floating = true;                               // always on top
  bool zen = false;
  std::optional<std::filesystem::path> workspace_root;
  std::vector<std::filesystem::path> expanded_folders;
  bool sidebar_visible = true;
  std::optional<std::filesystem::path> active_file;
  bool document_dirty = false;
  std::vector<StoredTab> tabs;  // at most 32
  std::size_t active_tab = 0;
  std::vector<StoredTab> closed_tabs;  // at most 10
  float sheet_width = DEFAULT_SHEET_WIDTH;
  std::optional<std::array<float, 2>> window_size;  // width, height
  bool import_queue_paused = false;

  friend bool operator==(const Session&, const Session&) = default;
};

// A sheet width that is not a finite number becomes 794; others are held
// between 320 and 16384.
float repaired_sheet_width(float width);

// Load steps 3 to 11 on the text of "chart.json": the older single-chart
// form as a session with that chart, else the record, its charts read by the
// reduced chart reading and then normalised, the sheet width repaired and
// the current document taken from the active tab.
std::expected<Session, std::string> session_from_text(std::string_view text);

// What the first frame shows of a session before it is read whole: the
// members before the open tabs (the theme, the current document's chart and
// unsaved flag, the switches) and the sheet width and window size near the
// end, each read as `session_from_text` reads it, the chart normalised. No
// paths: opening the profile may move them. None when the text has no chart there or it cannot
// be read. Only the whole read says what the session is: a file that fails
// to load may still give a preview.
std::optional<Session> session_preview(std::string_view text);

// Repairs, checks and normalises a copy of `session` and writes it as the
// file's compact text. Fails with the normaliser's or the tab messages, or
// "Could not prepare chart for saving: {}" for a path that is not UTF-8.
std::expected<std::string, std::string> session_file_text(const Session& session);

}  // namespace storage
