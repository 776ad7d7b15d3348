// Start-up
//
//   1. Window options and base style
//   2. The app creator
//   3. The run
#include "runtime/desktop.h"

#include <imgui.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "account/gate.h"
#include "account/saved_session.h"
#include "chart_view/fonts.h"
#include "native/shim/shim.h"
#include "runtime/command_line.h"
#include "storage/data_folder.h"
#include "storage/store.h"

namespace runtime {

// --- 1. Window options and base style -----------------------------------------------

WindowOptions desktop_window_options() {
  WindowOptions options;
  options.title = std::string(kAppName);
  options.app_id = std::string(kAppId);
  options.inner_size = {1024, 680};
  options.min_inner_size = ui::Vec2{360, 220};
  options.centered = true;
  options.decorations = true;
  return options;
}

ui::Style base_style(const ui::Style& dark) {
  ui::Style style = dark;
  ui::Visuals& v = style.visuals;
  // Replaces the visuals wholesale before the colours are set, so only the spacing, text and other
  // settings outside the visuals carry over from `dark`.
  v = ui::Visuals::dark();
  v.override_text_color = ui::Color32::hex(0xeee8dc);
  v.selection.bg_fill = ui::Color32::hex(0x413c31);
  v.selection.stroke.color = ui::Color32::hex(0xd8bb7d);
  v.window_fill = ui::Color32::hex(0x2a2d2b);
  v.panel_fill = ui::Color32::hex(0x141615);
  style.spacing.window_margin = {10, 10};
  style.text.body = {paint::FontFamily::Proportional, 18};
  style.text.button = {paint::FontFamily::Proportional, 15};
  style.tooltip_delay = 0.3;
  return style;
}

bool probe_saved_session() {
  std::expected<std::string, std::string> reply = account::saved_session("available", "");
  // An error reply counts as no saved session, the same as an answer other than "yes".
  return reply && *reply == "yes";
}

// --- 2. The app creator -----------------------------------------------------------------

std::expected<paint::FontSet, std::string> install_embedded_fonts(ImFontAtlas& atlas) {
  return chart_view::install_fonts(atlas);
}

// Starts both jobs at once and returns without waiting. The futures are shared because each may be
// read from several places: the atlas by the window options and by `create_app`.
Preparation prepare_in_background() {
  Preparation p;
  p.atlas = std::async(std::launch::async, [] {
              ui::PreparedFonts prepared{std::make_shared<ImFontAtlas>(), {}};
              std::expected<paint::FontSet, std::string> fonts = install_embedded_fonts(*prepared.atlas);
              if (!fonts) {
                // The context builds its atlas itself, falling back as it does.
                prepared.atlas.reset();
                // The result then carries a null atlas and no fonts, which readers of the future
                // must expect.
                return prepared;
              }
              prepared.fonts = std::move(*fonts);
              unsigned char* pixels = nullptr;
              int width = 0, height = 0;
              // Asking for the pixels makes the atlas rasterise its glyphs here, on the worker
              // thread. The pointer and sizes are not needed, as the atlas keeps the result for
              // whoever asks next.
              prepared.atlas->GetTexDataAsRGBA32(&pixels, &width, &height);
              return prepared;
            }).share();
  p.saved_session = std::async(std::launch::async, probe_saved_session).share();
  return p;
}

std::unique_ptr<DesktopApp> create_app(StartValues values, CreationContext& creation) {
  ui::Context& ctx = creation.ui;
  if (values.prepared) {
    // The window's context already holds the prepared atlas.
    values.prepared->atlas.wait();
  } else {
    ctx.set_fonts(install_embedded_fonts);
  }
  ctx.set_theme_preference(ui::ThemePreference::Dark);
  ctx.set_style(ui::ThemePreference::Dark, base_style(ctx.style_for(ui::ThemePreference::Dark)));
  // With a preparation this blocks until the secret store has answered; without one the store is
  // asked here, on the calling thread.
  const bool saved_session = values.prepared ? values.prepared->saved_session.get() : probe_saved_session();
  account::AccountGate gate(std::move(values.data_dir), saved_session, std::move(values.files),
                            std::move(values.opening));
  return std::make_unique<DesktopApp>(ctx, std::move(gate), std::move(values.diagnostics), values.start);
}

// --- 3. The run ---------------------------------------------------------------------------

std::expected<storage::DataFolderLock, std::string> claim_data_folder(const std::filesystem::path& folder) {
  // Without HOME the default folder lies where every user may write.
  if (std::getenv("HOME") == nullptr && folder == storage::Store::default_dir()) {
    // Runs before the lock is taken, so a refused folder is never locked. A folder other than the
    // default skips the check, as does the default one when HOME is set.
    auto checked = storage::check_fallback_data_dir(storage::temporary_folder(), getuid());
    if (!checked) return std::unexpected("Refusing the data folder: " + checked.error());
  }
  return storage::DataFolderLock::take(folder);
}

std::expected<void, std::string> run_desktop(int argc, const char* const* argv) {
  varnok_install_url_handler();
  // Taken before the remaining start-up work, so that the time to the first frame includes reading
  // the arguments, claiming the folder and opening the window.
  const Instant start = std::chrono::steady_clock::now();
  std::filesystem::path data_dir = storage::Store::default_dir();

  std::vector<std::string_view> args;
  // Skips the program name. The views point into `argv`, so nothing is copied here.
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  CommandLine line = read_command_line(args, std::move(data_dir));
  if (line.help) {
    std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
    std::fflush(stdout);
    // Returns before the data folder is claimed, so the usage can be printed while another editor
    // holds that folder.
    return {};
  }

  // One editor per data folder, holding it until the process ends.
  auto data_folder = claim_data_folder(line.data_dir);
  // The lock is a local of this function and is held across `run_window`; moving it into an inner
  // scope would free the folder while the editor still runs.
  if (!data_folder) return std::unexpected(data_folder.error());

  // The fonts bake, the secret store answers and the session is read while
  // the window opens.
  Preparation prepared = prepare_in_background();
  app::ProfileFiles files = app::session_files();
  // Must come before `values` is built, which moves both `line.data_dir` and `files` away.
  std::shared_ptr<app::SessionLoad> opening = account::open_first_profile(line.data_dir, files);
  WindowOptions options = desktop_window_options();
  // The lambda keeps its own copy of the shared future, and calling it blocks until the fonts are
  // baked. `values` receives another copy of the same future below.
  options.prepared_fonts = [atlas = prepared.atlas] { return atlas.get(); };
  options.fonts = install_embedded_fonts;

  StartValues values{std::move(line.data_dir), std::move(line.diagnostics), start, std::move(files), prepared,
                     std::move(opening)};
  // The lambda is mutable because it moves `values` on to `create_app`. It can therefore serve one
  // call only: a second would find the values moved from.
  return run_window(kAppName, options, [values = std::move(values)](CreationContext& c) mutable {
    return std::unique_ptr<App>(create_app(std::move(values), c));
  });
}

}  // namespace runtime
