// The profile's session as the editor holds it, and the two operations on the
// profile folder that the editor and the sign-in gate call: opening the
// profile (`load_library`) and writing its session file (`save`).
//
// The session file's own reader and writer are not part of this program yet;
// until they are, the record is declared here and the operations are passed in
// as `ProfileFiles`, so that the editor and the gate run over them unchanged
// once they exist.
#pragma once

#include <array>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/chart.h"
#include "storage/store.h"
#include "theme/theme.h"

namespace app {

// One open or closed tab of the session.
struct StoredTab {
  model::Chart chart;
  std::optional<std::filesystem::path> active_file;
  bool document_dirty = false;
  friend bool operator==(const StoredTab&, const StoredTab&) = default;
};

struct Session {
  theme::Theme theme = theme::Theme::Dark;
  model::Chart chart = model::Chart::make_default();
  bool floating = true;
  bool zen = false;
  std::optional<std::filesystem::path> workspace_root;
  std::vector<std::filesystem::path> expanded_folders;
  bool sidebar_visible = true;
  std::optional<std::filesystem::path> active_file;
  bool document_dirty = false;
  std::vector<StoredTab> tabs;
  std::size_t active_tab = 0;
  std::vector<StoredTab> closed_tabs;
  float sheet_width = 794.0f;
  std::optional<std::array<float, 2>> window_size;
  bool import_queue_paused = false;
  friend bool operator==(const Session&, const Session&) = default;
};

struct ProfileFiles {
  // Reads the profile's session file and prepares its library folder; a
  // message when the session file exists but cannot be read.
  std::function<std::expected<Session, std::string>(const storage::Store&)> load_library;
  // Writes the session file; the previous file stays on failure.
  std::function<std::expected<void, std::string>(const storage::Store&, const Session&)> save;
};

}  // namespace app

namespace app {

// The program's own: the profile opening and session writing of storage.
ProfileFiles session_files();

}  // namespace app
