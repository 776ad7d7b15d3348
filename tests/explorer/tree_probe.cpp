// A window program for the file tree's window tests: the tree panel of a
// real explorer over the library of a profile folder, in a side panel as the
// editor lays it out, with the least of the editor around it. An Open asks
// the worker for the chart and makes it the active file once it is read; a
// change of the open folders is stored in the profile's session file.
//
//   tree_probe <profile folder> <report> [--theme light|dark|sepia] [--png <path>]
//
// After every frame it writes the report, pretty JSON renamed into place:
//   {"active_file": path or null, "expanded_folders": [...], "explorer": [the tree's rows]}
// With --png it keeps a screenshot of the window there, refreshed at most
// every quarter of a second.
#include <imgui.h>
#include <stb_image_write.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <variant>

#include "chart_view/fonts.h"
#include "explorer/tree_panel.h"
#include "json/write.h"
#include "runtime/window_loop.h"
#include "storage/store.h"
#include "theme/ui_theme.h"
#include "ui/panels.h"

namespace {

using explorer::Path;

// The side bar's and the sheet's colours by theme: Light, Dark, Sepia.
constexpr ui::Color32 kSideBar[] = {ui::Color32::rgb(240, 243, 239), ui::Color32::rgb(7, 7, 7),
                                    ui::Color32::rgb(235, 223, 200)};
constexpr ui::Color32 kSheet[] = {ui::Color32::rgb(250, 251, 249), ui::Color32::rgb(0, 0, 0),
                                  ui::Color32::rgb(244, 234, 213)};

json::Value path_value(const std::optional<Path>& p) { return p ? json::Value(p->string()) : json::Value(); }

class Probe final : public runtime::App {
 public:
  Probe(runtime::WindowLoop* loop, ui::Context& ctx, storage::Store store, theme::Theme theme, std::string report,
        std::string png)
      : loop_(loop),
        store_(std::move(store)),
        session_(store_.load().value_or(storage::Session{})),
        explorer_(explorer::Explorer::make(ctx.repainter(), store_.library_dir(), session_.expanded_folders)),
        theme_(theme),
        report_(std::move(report)),
        png_(std::move(png)) {
    theme_.apply(ctx);
    if (!png_.empty()) loop_->capture_frames(true);
  }

  void ui(ui::Context& ctx, runtime::Frame&) override {
    for (explorer::ExplorerEvent& event : explorer_.poll()) {
      if (auto* opened = std::get_if<explorer::event::Opened>(&event)) session_.active_file = opened->path;
    }
    ui::PanelLayout panels(ctx, ctx.screen_rect());
    std::vector<explorer::TreeAction> actions;
    panels.panel("file_explorer",
                 {.side = ui::Side::Left, .size = 220, .separator = true,
                  .frame = ui::PanelFrame::margin(7, kSideBar[theme_.byte()])},
                 [&] { actions = explorer_.ui(ctx, session_.active_file); });
    panels.central(ui::PanelFrame{.fill = kSheet[theme_.byte()]}, [] {});
    for (const explorer::TreeAction& action : actions) apply(action);
    write_report(ctx);
    if (!png_.empty()) save_png();
  }

 private:
  void apply(const explorer::TreeAction& action) {
    switch (action.kind) {
      case explorer::TreeAction::Kind::Open:
        explorer_.request_open(action.path);
        break;
      case explorer::TreeAction::Kind::ExpansionChanged: {
        session_.workspace_root = explorer_.root;
        session_.expanded_folders = explorer_.expanded_paths();
        if (auto saved = store_.save(session_); !saved) std::fprintf(stderr, "%s\n", saved.error().c_str());
        break;
      }
      default:
        break;
    }
  }

  void write_report(const ui::Context& ctx) {
    json::Object o;
    o.insert("active_file", path_value(session_.active_file));
    json::Array expanded;
    for (const Path& p : explorer_.expanded_paths()) expanded.push_back(json::Value(p.string()));
    o.insert("expanded_folders", std::move(expanded));
    o.insert("explorer", explorer::diagnostic_rows(ctx));
    const std::string text = json::to_pretty(o);
    const std::string writing = report_ + ".writing";
    std::ofstream(writing, std::ios::binary | std::ios::trunc) << text;
    std::rename(writing.c_str(), report_.c_str());
  }

  void save_png() {
    const auto now = std::chrono::steady_clock::now();
    if (now - saved_ < std::chrono::milliseconds(250)) return;
    int w = 0, h = 0;
    std::vector<std::uint8_t> rgba = loop_->read_pixels(w, h);
    if (w <= 0) return;
    const std::string writing = png_ + ".writing.png";
    stbi_write_png(writing.c_str(), w, h, 4, rgba.data(), w * 4);
    std::rename(writing.c_str(), png_.c_str());
    saved_ = now;
  }

  runtime::WindowLoop* loop_;
  storage::Store store_;
  storage::Session session_;
  explorer::Explorer explorer_;
  theme::Theme theme_;
  std::string report_, png_;
  std::chrono::steady_clock::time_point saved_{};
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: tree_probe <profile folder> <report> [--theme name] [--png path]\n");
    return 2;
  }
  theme::Theme theme = theme::Theme::Dark;
  std::string png;
  for (int i = 3; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--png") == 0) png = argv[i + 1];
    if (std::strcmp(argv[i], "--theme") == 0) theme = theme::Theme::variant_from_name(argv[i + 1]).value_or(theme);
  }
  runtime::WindowOptions options{"Varnok", "com.quillet.editor", {1024, 680}, ui::Vec2{360, 220}};
  options.fonts = [](ImFontAtlas& atlas) { return chart_view::install_fonts(atlas); };
  auto loop = runtime::WindowLoop::open("Varnok", options);
  if (!loop) {
    std::fprintf(stderr, "Error: %s\n", loop.error().c_str());
    return 1;
  }
  runtime::WindowLoop* raw = loop->get();
  storage::Store store{argv[1]};
  std::string report = argv[2];
  runtime::AppCreator creator = [&](runtime::CreationContext& c) {
    return std::make_unique<Probe>(raw, c.ui, store, theme, report, png);
  };
  (*loop)->create_app(creator);
  while ((*loop)->step()) {
  }
  return 0;
}
