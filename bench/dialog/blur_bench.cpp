// One frame of the editor's size with a dialog open, drawn by Mesa's software
// renderer in a window of SDL's offscreen driver: with the blurred backdrop,
// and the same frame with the dim layer alone (the yardstick). Each frame is
// waited for on the GPU (glFinish), so the offscreen pass and the 81-tap blur
// are in the time. Prints what one blurred frame costs next to the plain one.
#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "dialog/blur.h"
#include "runtime/window_loop.h"
#include "support/compare.h"
#include "ui/modal.h"

namespace {

ui::Vec2 window_size() { return bench::smoke() ? ui::Vec2{200, 150} : ui::Vec2{1024, 680}; }

// A sheet of chord cells with labels, a toolbar and a dialog over them.
class Editor final : public runtime::App {
 public:
  bool blur = true;

  void ui(ui::Context& ctx, runtime::Frame& frame) override {
    ui::Rect screen = ctx.screen_rect();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(screen.width(), screen.height()));
    ImGui::Begin("sheet", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddRectFilled(ImVec2(0, 0), ImVec2(screen.width(), 28), IM_COL32(52, 54, 52, 255));
    for (int i = 0; i < 640; ++i) {
      float x = 100.0f + static_cast<float>(i % 16) * 56, y = 40.0f + static_cast<float>(i / 16) * 16;
      list->AddRectFilled(ImVec2(x, y), ImVec2(x + 52, y + 14), IM_COL32(216, 187, 125, 60), 3);
      list->AddText(ImVec2(x + 4, y), IM_COL32(235, 235, 235, 255), "Cmaj7");
    }
    ImGui::End();
    dialog::blur::paint_backdrop(ctx, blur && frame.gpu_available ? std::optional(frame.target_format) : std::nullopt);
    ui::show_modal(ctx, "chord_editor", {.width = 360}, [] {
      ImGui::TextUnformatted("Edit chord");
      ImGui::Button("Done");
    });
  }
};

struct Window {
  std::unique_ptr<runtime::WindowLoop> loop;
  Editor* editor = nullptr;
};

Window& window() {
  static Window w = [] {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    Window made;
    auto loop = runtime::WindowLoop::open("Varnok", {"Varnok", "com.quillet.editor", window_size()});
    if (!loop) {
      std::fprintf(stderr, "%s\n", loop.error().c_str());
      std::exit(1);
    }
    made.loop = std::move(*loop);
    runtime::AppCreator creator = [&made](runtime::CreationContext&) {
      auto editor = std::make_unique<Editor>();
      made.editor = editor.get();
      return editor;
    };
    made.loop->create_app(creator);
    return made;
  }();
  return w;
}

void frames(benchmark::State& state, bool blur) {
  Window& w = window();
  w.editor->blur = blur;
  for (int i = 0; i < 3; ++i) w.loop->run_frame();  // the dialog has measured itself
  for (auto _ : state) {
    w.loop->run_frame();
    glFinish();
  }
}

void BM_Blurred(benchmark::State& state) { frames(state, true); }
void BM_WithoutBlur(benchmark::State& state) { frames(state, false); }

// Prints the blurred frame's time over the plain frame's.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      // The name up to any "/min_time:..." the runner appends.
      std::string name = r.benchmark_name();
      if (auto cut = name.find("/min_time"); cut != std::string::npos) name.resize(cut);
      if (r.run_type == Run::RT_Iteration) times_[name] = r.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    auto blurred = times_.find("dialog_frame/blurred"), plain = times_.find("dialog_frame/without_blur");
    if (blurred == times_.end() || plain == times_.end() || plain->second <= 0) return;
    ui::Vec2 size = window_size();
    std::printf("one blurred frame at %.0f x %.0f costs %.2fx the same frame without the blur\n", size.x, size.y,
                blurred->second / plain->second);
    std::fflush(stdout);
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  bench::add("dialog_frame/blurred", BM_Blurred);
  bench::add("dialog_frame/without_blur", BM_WithoutBlur);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
