// One headless frame of a few thousand widgets and shapes: our widget layer
// (responses, memory, hover bookkeeping) against the same frame drawn with the
// toolkit's own calls alone, which is the floor the layer adds to. The editor's
// goal is under 4 ms of processor time per frame for a full chart.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cstdlib>
#include <vector>

#include "ui/ui.h"

namespace {

bool smoke() { return std::getenv("VARNOK_BENCH_SMOKE") != nullptr; }

int cells() { return smoke() ? 64 : 2048; }

// A grid of chord-cell-like widgets: a sensed rectangle, a fill, an outline
// and a label each, with the published regions put in memory.
void sheet(ui::Context& ctx, int count, bool layer) {
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(1024, 680));
  ImGui::Begin("sheet", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
  ImDrawList* list = ImGui::GetWindowDrawList();
  std::vector<ui::Rect> regions;
  regions.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    float x = static_cast<float>(i % 32) * 32, y = static_cast<float>(i / 32) * 10;
    ui::Rect r{{x, y}, {x + 30, y + 9}};
    bool hovered;
    if (layer) {
      ui::Response resp = ui::interact(ctx, ui::widget_id("chord", i / 4, i % 4), r, ui::Sense::click_and_drag());
      hovered = resp.hovered;
      regions.push_back(r);
    } else {
      ImGui::PushID(i);
      ImGui::SetCursorScreenPos(ImVec2(x, y));
      ImGui::InvisibleButton("cell", ImVec2(30, 9));
      hovered = ImGui::IsItemHovered();
      ImGui::PopID();
    }
    list->AddRectFilled(ImVec2(x, y), ImVec2(x + 30, y + 9), hovered ? IM_COL32(30, 30, 30, 255) : IM_COL32(0, 0, 0, 255), 3);
    list->AddRect(ImVec2(x, y), ImVec2(x + 30, y + 9), IM_COL32(216, 187, 125, 255), 3);
    list->AddText(ImVec2(x + 2, y), IM_COL32(205, 205, 205, 255), "Cm7");
  }
  if (layer) ctx.memory().put("chart_hit_regions", std::move(regions));
  ImGui::End();
}

void BM_LayerFrame(benchmark::State& state) {
  ui::Headless h;
  h.move_to({100, 100});
  int n = cells();
  for (auto _ : state) {
    h.advance(1.0 / 60);
    h.frame([&](ui::Context& ctx) { sheet(ctx, n, true); });
  }
  state.counters["widgets"] = n;
}

void BM_ToolkitOnlyFrame(benchmark::State& state) {
  ui::Headless h;
  h.move_to({100, 100});
  int n = cells();
  for (auto _ : state) {
    h.advance(1.0 / 60);
    h.frame([&](ui::Context& ctx) { sheet(ctx, n, false); });
  }
  state.counters["widgets"] = n;
}

BENCHMARK(BM_LayerFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToolkitOnlyFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
