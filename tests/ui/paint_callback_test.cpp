// GPU paint callbacks through the headless pass, with a stand-in renderer that
// walks the draw data as the toolkit's OpenGL renderer does.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <vector>

#include "ui/modal.h"
#include "ui/paint_callback.h"
#include "ui/ui.h"

namespace {

using Log = std::vector<std::string>;

// Writes each call into a log shared by several recorders, so one vector shows the order across
// all of them. The log is held by reference and must still exist whenever a method is called.
class Recorder final : public ui::PaintCallback {
 public:
  Recorder(std::string name, Log& log) : name_(std::move(name)), log_(log) {}
  void prepare(const ui::ScreenDescriptor& s, ui::CallbackResources&) override {
    log_.push_back("prepare " + name_ + " " + std::to_string(s.width_px) + "x" + std::to_string(s.height_px));
  }
  void finish_prepare(ui::CallbackResources&) override { log_.push_back("finish " + name_); }
  void paint(const ui::PaintInfo& info, ui::CallbackResources&) override {
    // The width is cut to an int to keep the text short, while the scale is printed as a
    // floating-point number, so 2 appears as 2.000000.
    log_.push_back("paint " + name_ + " " + std::to_string(static_cast<int>(info.rect.width())) + " at " +
                   std::to_string(info.screen.pixels_per_point));
  }

 private:
  std::string name_;
  Log& log_;
};

// What a renderer does with the commands: draws meshes, runs callbacks,
// resets its state when asked.
void render(const ImDrawData& data, Log& log) {
  for (int n = 0; n < data.CmdListsCount; ++n) {
    const ImDrawList* list = data.CmdLists[n];
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      // This value is a marker and not a real function, so it has to be recognised before the
      // branch that calls callbacks.
      if (cmd.UserCallback == ImDrawCallback_ResetRenderState) {
        log.push_back("reset");
      } else if (cmd.UserCallback) {
        cmd.UserCallback(list, &cmd);
      }
    }
  }
}

// The list belongs to the window and can still be added to after End, which is how the tests
// append their callbacks behind the rectangle. The rectangle makes sure the list has a mesh to
// draw.
ImDrawList* window_list(const char* name) {
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(400, 300));
  ImGui::Begin(name, nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
  ImDrawList* list = ImGui::GetWindowDrawList();
  list->AddRectFilled(ImVec2(10, 10), ImVec2(50, 50), IM_COL32(200, 100, 50, 255));
  ImGui::End();
  return list;
}

// Every callback is prepared before any is finished, and both steps come before painting. Each
// callback is followed by a reset command, because it may leave the renderer's state changed.
TEST(PaintCallback, PreparedInDrawOrderThenPaintedInsideAPassOnly) {
  ui::Headless h({.size = {400, 300}});
  Log log;
  h.frame([&](ui::Context& ctx) {
    ui::add_paint_callback(ctx, *window_list("a"), {{0, 0}, {120, 80}}, std::make_shared<Recorder>("a", log));
    ui::add_paint_callback(ctx, *window_list("b"), {{0, 0}, {400, 300}}, std::make_shared<Recorder>("b", log));
  });
  ImDrawData& data = *h.context().draw_data();
  ui::CallbackResources resources;
  // In pixels: the 400 by 300 point view at 2 pixels per point. prepare logs these numbers, while
  // paint logs its rectangle in points.
  ui::ScreenDescriptor screen{800, 600, 2};
  ui::prepare_paint_callbacks(data, screen, resources);
  EXPECT_EQ(log, (Log{"prepare a 800x600", "prepare b 800x600", "finish a", "finish b"}));

  log.clear();
  render(data, log);
  EXPECT_EQ(log, (Log{"reset", "reset"})) << "outside a pass nothing paints, but the renderer still resets";

  log.clear();
  {
    // The pass lasts as long as this object, so the draw data has to be rendered inside the block.
    ui::PaintPass pass(screen, resources);
    render(data, log);
  }
  EXPECT_EQ(log, (Log{"paint a 120 at 2.000000", "reset", "paint b 400 at 2.000000", "reset"}));
}

TEST(PaintCallback, KeptUntilTheNextFrameBegins) {
  ui::Headless h;
  Log log;
  std::weak_ptr<Recorder> weak;
  h.frame([&](ui::Context& ctx) {
    auto r = std::make_shared<Recorder>("a", log);
    weak = r;
    // The pointer is moved in, so no strong reference stays behind in the test, and the weak one
    // shows when the callback is let go.
    ui::add_paint_callback(ctx, *window_list("a"), ctx.screen_rect(), std::move(r));
  });
  EXPECT_FALSE(weak.expired()) << "the renderer draws the frame after it ended";
  h.frame([](ui::Context&) {});
  EXPECT_TRUE(weak.expired());
}

TEST(PaintCallback, ListsBeneathAreTakenOutOfTheFrame) {
  ui::Headless h({.size = {400, 300}});
  auto taken = std::make_shared<ui::DrawLists>();
  Log log;
  ImDrawList *background = nullptr, *a = nullptr, *b = nullptr, *dim_list = nullptr;
  // The order of the calls sets the stacking: the background and both windows come before the
  // layer and are taken, while the dim and the dialog come after it and must stay.
  h.frame([&](ui::Context& ctx) {
    background = ImGui::GetBackgroundDrawList();
    background->AddRectFilled(ImVec2(0, 0), ImVec2(20, 20), IM_COL32_WHITE);
    a = window_list("a");
    b = window_list("b");
    ImDrawList* layer = ui::modal_blur_layer(ctx);
    ui::add_paint_callback(ctx, *layer, ctx.screen_rect(), std::make_shared<Recorder>("blur", log));
    ui::take_lists_beneath(ctx, *layer, taken);
    ui::paint_modal_dim(ctx, ui::Color32::rgba(0, 0, 0, 200));
    // Looked up by name during the frame, since paint_modal_dim has just made the window and does
    // not hand out its list here.
    dim_list = ImGui::FindWindowByName("modal_dim")->DrawList;
    ui::show_modal(ctx, "dialog", {.width = 100}, [] { ImGui::TextUnformatted("Dialog"); });
  });
  EXPECT_EQ(*taken, (ui::DrawLists{background, a, b}));

  const ImDrawData& data = *h.context().draw_data();
  // Renderers size their buffers from the totals in the draw data, so these must shrink along with
  // the lists that were removed. They are counted again from what is left.
  int vertices = 0, indices = 0;
  bool dim_left = false;
  for (int n = 0; n < data.CmdListsCount; ++n) {
    const ImDrawList* l = data.CmdLists[n];
    EXPECT_TRUE(l != background && l != a && l != b) << "list " << n << " was drawn beneath the layer";
    vertices += l->VtxBuffer.Size;
    indices += l->IdxBuffer.Size;
    dim_left = dim_left || l == dim_list;
  }
  EXPECT_TRUE(dim_left) << "what lies above the layer stays in the frame";
  EXPECT_EQ(data.TotalVtxCount, vertices);
  EXPECT_EQ(data.TotalIdxCount, indices);
  EXPECT_NE(data.CmdLists[0]->CmdBuffer[0].UserCallback, nullptr) << "the layer is now the lowest list";
}

TEST(CallbackResources, OneValuePerTypeDestroyedOnClear) {
  // Counts its living instances through a reference, so the test can see when the store destroys
  // one.
  struct Counted {
    int& alive;
    explicit Counted(int& a) : alive(a) { ++alive; }
    ~Counted() { --alive; }
  };
  int alive = 0;
  ui::CallbackResources store;
  EXPECT_EQ(store.find<Counted>(), nullptr);
  Counted& c = store.insert(std::make_unique<Counted>(alive));
  // The same address comes back, so the store keeps the object it was given and makes no copy. The
  // type is the key, and asking for int finds nothing.
  EXPECT_EQ(store.find<Counted>(), &c);
  EXPECT_EQ(store.find<int>(), nullptr);
  EXPECT_EQ(alive, 1);
  store.clear();
  EXPECT_EQ(alive, 0);
  EXPECT_EQ(store.find<Counted>(), nullptr);
}

}  // namespace
