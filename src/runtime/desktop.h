// Start-up: from the process entry to the first frame.
//
// `run_desktop` registers the URL handler, takes the start instant, chooses
// the data folder, reads the command line, claims the data folder for this
// editor (one editor per data folder) and runs the one window;
// `create_app`, called by the window loop once its UI context exists, installs
// the fonts, the base style and the menu bar, probes the secret store and
// returns a `DesktopApp` that holds no editor yet. All of it runs once, on the
// main thread.
#pragma once

#include <expected>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "app/profile_files.h"
#include "paint/font_set.h"
#include "runtime/desktop_app.h"
#include "runtime/diagnostics.h"
#include "runtime/window_loop.h"
#include "storage/data_folder.h"
#include "ui/visuals.h"

namespace runtime {

inline constexpr std::string_view kAppName = "Varnok";
inline constexpr std::string_view kAppId = "com.quillet.editor";

// Start-up work that needs no window, done on worker threads while the
// window opens: the embedded fonts baked into an atlas of their own (which
// the window's UI context takes over), and the secret store's answer.
struct Preparation {
  std::shared_future<ui::PreparedFonts> atlas;
  std::shared_future<bool> saved_session;
};
Preparation prepare_in_background();

// What the app creator owns until the window loop calls it.
struct StartValues {
  std::filesystem::path data_dir;
  std::optional<std::filesystem::path> diagnostics;
  Instant start;
  app::ProfileFiles files;  // how profiles are opened and sessions saved
  // Done beforehand, or (when absent) done by `create_app` itself.
  std::optional<Preparation> prepared;
  // The first profile's session, being opened while the window opens.
  std::shared_ptr<app::SessionLoad> opening;
};

// Title, class and application id, inner size 1024 x 680, minimum 360 x 220,
// centred, decorated. The macOS title bar options (content under a
// transparent title bar, hidden title text, an empty icon in place of the
// toolkit's) have no counterpart here: an X11 or Wayland window has no
// default icon to replace, and its title bar belongs to the window manager.
// The window level is normal and nothing of the window is kept between runs.
WindowOptions desktop_window_options();

// The base style, built from the toolkit's dark style: text colour #eee8dc,
// selection fill #413c31 outlined #d8bb7d, windows #2a2d2b, panels #141615,
// a 10-point margin inside menus and popups and a 0.3 s hover-text delay.
// The toolkit has no expand or fade animations of its own, so there is no
// animation time to set; body text is 18 points and button text 15, both in
// the proportional family.
ui::Style base_style(const ui::Style& dark);

// Answers "available" of the secret store: true only for the reply "yes".
bool probe_saved_session();

// Installs the embedded fonts and their font families into `atlas` (the UI
// context puts the toolkit's own font in their place should they fail to load).
std::expected<paint::FontSet, std::string> install_embedded_fonts(ImFontAtlas& atlas);

// The window loop's app creator.
std::unique_ptr<DesktopApp> create_app(StartValues values, CreationContext& creation);

// Before the window opens: checks the fallback data folder when HOME is not
// set (the folder is then refused unless it is this user's own) and takes the
// data folder's lock, which the run keeps until it ends.
std::expected<storage::DataFolderLock, std::string> claim_data_folder(const std::filesystem::path& folder);

// The whole run. Returns when the window has closed (or at once after
// "--help"); fails when the data folder cannot be claimed or the window loop
// fails.
std::expected<void, std::string> run_desktop(int argc, const char* const* argv);

}  // namespace runtime
