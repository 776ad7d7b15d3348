// A window program for the toolkit's window tests. It draws a drag handle
// across the top of the window with a button drawn over part of it, two
// toolkit windows and a text field, and reports on standard output:
//   "button <x> <y>"   where the button's centre is (once)
//   "frame <n> switcher <0|1> focus <0|1>"   each frame: whether the toolkit's
//                      window switcher is up and whether the text field has focus
// With --png <path> each frame is also written there as a screenshot.
#include <imgui.h>
#include <imgui_internal.h>
#include <stb_image_write.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "chart_view/fonts.h"
#include "runtime/window_loop.h"
#include "ui/paint.h"
#include "ui/text_field.h"
#include "ui/widgets.h"

namespace {

class Probe final : public runtime::App {
 public:
  explicit Probe(runtime::WindowLoop* loop, std::string png) : loop_(loop), png_(std::move(png)) {}

  void ui(ui::Context& ctx, runtime::Frame&) override {
    constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings |
                                       ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoBringToFrontOnFocus;
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(ctx.screen_rect().width(), ctx.screen_rect().height()));
    ImGui::Begin("sheet", nullptr, flags);
    const ui::Rect handle{{0, 0}, {ctx.screen_rect().width(), 80}};
    ui::painter(ctx).rect_filled(handle, 0, ui::Color32::hex(0x2a2d2b).premultiplied());
    ctx.add_drag_rect(handle);
    ImGui::SetCursorScreenPos(ImVec2(400, 24));
    const ui::Response button = ui::button(ctx, "Share");
    if (!reported_) {
      std::printf("button %d %d\n", static_cast<int>(button.rect.center().x), static_cast<int>(button.rect.center().y));
      reported_ = true;
    }
    ImGui::SetCursorScreenPos(ImVec2(40, 120));
    const ui::TextFieldResponse field = ui::text_field(ctx, "title", title_, {.width = 300});
    ImGui::End();
    ImGui::SetNextWindowPos(ImVec2(600, 200));
    ImGui::SetNextWindowSize(ImVec2(300, 200));
    ImGui::Begin("notes", nullptr, ImGuiWindowFlags_NoSavedSettings);
    ui::label(ctx, "Notes");
    ImGui::End();
    std::printf("frame %llu switcher %d focus %d\n", static_cast<unsigned long long>(++frames_),
                GImGui->NavWindowingTarget != nullptr ? 1 : 0, field.has_focus ? 1 : 0);
    std::fflush(stdout);
    if (!png_.empty()) loop_->capture_frames(true);
    if (!png_.empty() && frames_ > 1) save();
  }

 private:
  void save() {
    int w = 0, h = 0;
    std::vector<std::uint8_t> rgba = loop_->read_pixels(w, h);
    if (w > 0) stbi_write_png(png_.c_str(), w, h, 4, rgba.data(), w * 4);
  }

  runtime::WindowLoop* loop_;
  std::string png_;
  std::string title_ = "Blue Bossa";
  bool reported_ = false;
  unsigned long long frames_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  std::string png;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--png") == 0) png = argv[i + 1];
  }
  runtime::WindowOptions options{"Varnok", "com.quillet.editor", {1024, 680}, ui::Vec2{360, 220}};
  options.fonts = [](ImFontAtlas& atlas) { return chart_view::install_fonts(atlas); };
  auto loop = runtime::WindowLoop::open("Varnok", options);
  if (!loop) {
    std::fprintf(stderr, "Error: %s\n", loop.error().c_str());
    return 1;
  }
  runtime::WindowLoop* raw = loop->get();
  runtime::AppCreator creator = [raw, png](runtime::CreationContext&) { return std::make_unique<Probe>(raw, png); };
  (*loop)->create_app(creator);
  while ((*loop)->step()) {
  }
  return 0;
}
