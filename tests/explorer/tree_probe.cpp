// A window program for the file tree's window tests: the tree panel of a
// real explorer over the library of a profile folder, in a side panel as the
// editor lays it out, with the least of the editor around it. An Open asks
// the worker for the chart and makes it the active file once it is read; a
// change of the open folders is stored in the profile's session file.
//
//   tree_probe <profile folder> <report> [--theme light|dark|sepia] [--png <path>] [--dialog new|rename|delete]
//
// After every frame it writes the report, pretty JSON renamed into place:
//   {"active_file": path or null, "selected": path or null, "expanded_folders": [...],
//    "explorer": [the tree's rows],
//    "menu": [{"label", "x", "y", "width", "height"} of each item of an open row menu]}
// The tree keyboard runs after the panel while the tree has the focus.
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
#include "explorer/item_dialogs.h"
#include "explorer/row_menu.h"
#include "explorer/tree_keyboard.h"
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

bool is_menu_item(std::string_view label) {
  for (std::string_view item : {explorer::kMenuNewChart, explorer::kMenuNewFolder, explorer::kMenuRename,
                                explorer::kMenuDelete, explorer::kMenuCopyPath}) {
    if (label == item) return true;
  }
  return false;
}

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
    for (explorer::TreeAction& action : explorer_.keyboard(ctx)) actions.push_back(std::move(action));
    panels.central(ui::PanelFrame::margin(18, kSheet[theme_.byte()]), [&] { dialog_body(ctx); });
    for (const explorer::TreeAction& action : actions) apply(action);
    write_report(ctx);
    if (!png_.empty()) save_png();
  }

 // With --dialog, one of the item dialogs' bodies in the sheet's place, at
  // the width the editor would give it.
  std::string dialog;

 private:
  void dialog_body(ui::Context& ctx) {
    if (dialog.empty()) return;
    const float content = ctx.screen_rect().width();
    ImGui::PushItemWidth(explorer::dialog_width(content, explorer::kFileEditMaxWidth) - 36);
    if (dialog == "new") {
      ImGui::SetNextItemWidth(explorer::dialog_width(content, explorer::kCreationMaxWidth) - 36);
      app::new_item_dialog(ctx, creation_);
    } else if (dialog == "rename" || dialog == "delete") {
      file_edit_.dialog = {explorer_.root.value_or(Path()) / "Old charts",
                           dialog == "rename" ? explorer::FileEditDialog::Mode::Rename : explorer::FileEditDialog::Mode::Delete};
      if (file_edit_.rename_text.empty() && dialog == "rename") file_edit_.rename_text = "Old charts";
      app::file_edit_dialog(ctx, file_edit_);
    }
    ImGui::PopItemWidth();
  }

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
    o.insert("selected", path_value(explorer_.selected));
    json::Array expanded;
    for (const Path& p : explorer_.expanded_paths()) expanded.push_back(json::Value(p.string()));
    o.insert("expanded_folders", std::move(expanded));
    o.insert("explorer", explorer::diagnostic_rows(ctx));
    json::Array menu;
    for (const ui::AccessNode& n : ctx.accessibility()) {
      if (n.role != ui::Role::Button || !is_menu_item(n.label)) continue;
      if (!n.rect.is_positive()) continue;  // a menu's first frame is laid out but not yet shown
      json::Object item;
      item.insert("label", json::Value(n.label));
      item.insert("x", json::Value(static_cast<double>(n.rect.min.x)));
      item.insert("y", json::Value(static_cast<double>(n.rect.min.y)));
      item.insert("width", json::Value(static_cast<double>(n.rect.width())));
      item.insert("height", json::Value(static_cast<double>(n.rect.height())));
      menu.push_back(json::Value(std::move(item)));
    }
    o.insert("menu", std::move(menu));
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

  app::CreationState creation_{.name = "Setlist", .focus_request = true};
  app::FileEditState file_edit_{.focus_request = true};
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
  std::string png, dialog;
  for (int i = 3; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--png") == 0) png = argv[i + 1];
    if (std::strcmp(argv[i], "--dialog") == 0) dialog = argv[i + 1];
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
    auto probe = std::make_unique<Probe>(raw, c.ui, store, theme, report, png);
    probe->dialog = dialog;
    return probe;
  };
  (*loop)->create_app(creator);
  while ((*loop)->step()) {
  }
  return 0;
}
