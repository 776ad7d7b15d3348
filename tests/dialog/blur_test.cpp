// The backdrop's sizes and choices, and its layers through the headless pass
// (no GPU: nothing here draws).
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include "dialog/blur.h"
#include "ui/modal.h"
#include "ui/ui.h"

namespace {

using dialog::blur::Size;

// Sizes go from pixels to points, then halve, round up and stop at 1. For 1366 x 768 at 1.25 that
// is 1092.8 x 614.4 points, halves of 546.4 and 307.2, so 547 x 308. Rounding to whole points
// before halving could give another size.
TEST(BackgroundSize, HalfTheLogicalSizeRoundedUpAndAtLeastOne) {
  struct Case {
    int width_px, height_px;
    float pixels_per_point;
    Size want;
  } cases[] = {
      {1600, 1000, 2.0f, {400, 250}},
      {1600, 1000, 1.0f, {800, 500}},
      {1025, 681, 1.0f, {513, 341}},  // half texels round up
      {1366, 768, 1.25f, {547, 308}},  // 1092.8 x 614.4 points
      {3, 2, 2.0f, {1, 1}},            // under 2 points on an axis
      {1, 1, 1.0f, {1, 1}},
      {0, 0, 1.0f, {1, 1}},            // a minimised window
      {1024, 1, 1.0f, {512, 1}},
  };
  for (const Case& c : cases) {
    Size got = dialog::blur::background_size({c.width_px, c.height_px, c.pixels_per_point});
    EXPECT_EQ(got, c.want) << c.width_px << " x " << c.height_px << " at " << c.pixels_per_point << " gave "
                           << got.width << " x " << got.height;
  }
}

// A target that encodes to sRGB on write needs linear colour from the shader, or the stored values
// would be encoded twice. The plain format stores what it is given.
TEST(FragmentEntry, LinearOnlyForTargetsThatEncodeOnWrite) {
  EXPECT_EQ(dialog::blur::fragment_entry(ui::ColorFormat::Rgba8Unorm), "fragment");
  EXPECT_EQ(dialog::blur::fragment_entry(ui::ColorFormat::Rgba8UnormSrgb), "fragment_linear");
}

// An arbitrary id that is only compared, never sampled. It must differ from the font atlas's id,
// or the image would count as a font mesh; the last test asserts this.
const auto kImage = reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(77));

void noop_callback(const ImDrawList*, const ImDrawCmd*) {}

// Content of a frame: the background list, one window with shapes, an image
// between them, a callback of its own and text.
void content(ui::Context&) {
  ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(0, 0), ImVec2(400, 300), IM_COL32(40, 40, 40, 255));
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(400, 300));
  ImGui::Begin("content", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground);
  ImDrawList* list = ImGui::GetWindowDrawList();
  list->AddRectFilled(ImVec2(20, 20), ImVec2(60, 60), IM_COL32(200, 40, 40, 255));
  // A different texture ends the current draw command, so the two rectangles land in separate
  // commands with the image between them. The callback below splits the list again before the
  // text.
  list->AddImage(kImage, ImVec2(80, 20), ImVec2(120, 60));
  list->AddRectFilled(ImVec2(140, 20), ImVec2(180, 60), IM_COL32(40, 200, 40, 255));
  list->AddCallback(noop_callback, nullptr);
  ImGui::TextUnformatted("Cm7");
  ImGui::End();
}

void dialog_window(ui::Context& ctx) {
  ui::show_modal(ctx, "chord_editor", {.width = 200}, [] { ImGui::TextUnformatted("Edit chord"); });
}

// Borrowed pointers into the ImGui context's own lists, valid only while the harness lives and
// describing its latest frame. Null means that the window was not submitted in that frame.
struct Lists {
  ImDrawList* background = nullptr;
  ImDrawList* content = nullptr;
  ImDrawList* blur = nullptr;
  ImDrawList* dim = nullptr;
};

// Call this after a frame and before the next. The lookups work on ImGui's current context, so it
// is switched to the harness's and put back afterwards.
Lists lists_of(ui::Context& ctx) {
  ImGuiContext* outer = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(ctx.imgui());
  auto find = [](const char* name) {
    ImGuiWindow* w = ImGui::FindWindowByName(name);
    // ImGui keeps a window after it stops being submitted, so finding the name is not enough;
    // Active tells whether it belongs to the latest frame.
    return w && w->Active ? w->DrawList : nullptr;
  };
  Lists l{ImGui::GetBackgroundDrawList(), find("content"), find("modal_blur"), find("modal_dim")};
  ImGui::SetCurrentContext(outer);
  return l;
}

std::vector<const ImDrawList*> drawn(const ImDrawData& data) {
  return {data.CmdLists, data.CmdLists + data.CmdListsCount};
}

bool contains(const std::vector<const ImDrawList*>& v, const ImDrawList* l) {
  return std::find(v.begin(), v.end(), l) != v.end();
}

// The dim layer is one black rectangle at alpha 200 over the whole content area.
void expect_dim_rect(const ImDrawList& dim) {
  // A filled rectangle without rounding is exactly four vertices, so any further shape in the
  // layer fails here. The assertion leaves only this helper, and the calling test carries on.
  ASSERT_EQ(dim.VtxBuffer.Size, 4);
  // The bounds start inside out, so the first vertex replaces both and the result does not depend
  // on vertex order.
  ImVec2 lo(1e9f, 1e9f), hi(-1e9f, -1e9f);
  for (const ImDrawVert& v : dim.VtxBuffer) {
    EXPECT_EQ(v.col, IM_COL32(0, 0, 0, 200));
    lo = ImVec2(std::min(lo.x, v.pos.x), std::min(lo.y, v.pos.y));
    hi = ImVec2(std::max(hi.x, v.pos.x), std::max(hi.y, v.pos.y));
  }
  EXPECT_EQ(lo.x, 0);
  EXPECT_EQ(lo.y, 0);
  EXPECT_EQ(hi.x, 400);
  EXPECT_EQ(hi.y, 300);
}

TEST(Backdrop, WithoutAWindowOnlyTheDimLayer) {
  ui::Headless h({.size = {400, 300}});
  h.frame([](ui::Context& ctx) {
    content(ctx);
    dialog::blur::paint_backdrop(ctx, std::nullopt);
    dialog_window(ctx);
  });
  Lists l = lists_of(h.context());
  auto lists = drawn(*h.context().draw_data());
  EXPECT_EQ(l.blur, nullptr) << "no blur layer without a renderer";
  ASSERT_NE(l.dim, nullptr);
  EXPECT_TRUE(contains(lists, l.background) && contains(lists, l.content)) << "the content is drawn as it is";
  expect_dim_rect(*l.dim);
  for (const ImDrawList* list : lists) {
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      EXPECT_TRUE(cmd.UserCallback == nullptr || cmd.UserCallback == noop_callback) << "a paint callback was added";
    }
  }
}

TEST(Backdrop, WithAWindowTakesTheContentBeneathTheBlurLayer) {
  ui::Headless h({.size = {400, 300}});
  // Until the dialog has measured itself and is drawn too.
  h.run_until_settled([](ui::Context& ctx) {
    content(ctx);
    dialog::blur::paint_backdrop(ctx, ui::ColorFormat::Rgba8Unorm);
    dialog_window(ctx);
  });
  Lists l = lists_of(h.context());
  ASSERT_NE(l.blur, nullptr);
  ASSERT_NE(l.dim, nullptr);
  auto lists = drawn(*h.context().draw_data());
  // Fatal, because the checks below index into the list. The content's own two lists must be gone
  // from the draw data, otherwise it would also be drawn sharp.
  ASSERT_EQ(lists.size(), 3u) << "the blur layer, the dim layer and the dialog";
  EXPECT_EQ(lists[0], l.blur) << "the blur layer is the lowest list left";
  EXPECT_EQ(lists[1], l.dim) << "the dim layer lies right above it";
  expect_dim_rect(*l.dim);

  // The layer's callback is the backdrop, holding the content in display order.
  const ImDrawCmd& cmd = l.blur->CmdBuffer[0];
  ASSERT_NE(cmd.UserCallback, nullptr);
  const auto* entry = static_cast<const ui::PaintCallbackEntry*>(cmd.UserCallbackData);
  const auto* backdrop = dynamic_cast<const dialog::blur::Backdrop*>(entry->callback.get());
  ASSERT_NE(backdrop, nullptr);
  EXPECT_EQ(entry->rect, (ui::Rect{{0, 0}, {400, 300}})) << "over the whole content area";
  // Compares pointers: the backdrop refers to the very lists ImGui filled, with the background
  // list before the window above it.
  EXPECT_EQ(backdrop->primitives(), (ui::DrawLists{l.background, l.content}));
  EXPECT_EQ(backdrop->font_image(), h.context().font_atlas().TexID);
  EXPECT_EQ(backdrop->target_format(), ui::ColorFormat::Rgba8Unorm);
  EXPECT_EQ(l.blur->CmdBuffer[1].UserCallback, ImDrawCallback_ResetRenderState)
      << "the toolkit's renderer sets its state again after the blur";
}

TEST(Backdrop, DrawsAgainOnlyMeshesOfTheFontTexture) {
  ui::Headless h({.size = {400, 300}});
  std::shared_ptr<const dialog::blur::Backdrop> backdrop;
  h.frame([&](ui::Context& ctx) {
    content(ctx);
    // Adds the blur layer alone, with no dim layer, and keeps the returned backdrop so that its
    // lists can be read once the frame has ended.
    backdrop = dialog::blur::add_backdrop(ctx, *ui::modal_blur_layer(ctx), ui::ColorFormat::Rgba8Unorm);
    dialog_window(ctx);
  });
  ImTextureID font = backdrop->font_image();
  ASSERT_NE(font, kImage);
  std::vector<dialog::blur::Mesh> meshes = dialog::blur::font_meshes(backdrop->primitives(), font);

  // Every command of the content with the font texture and something to draw,
  // in order; none of the image's, none of the callback.
  std::vector<const ImDrawCmd*> want;
  int images = 0, callbacks = 0;
  for (const ImDrawList* list : backdrop->primitives()) {
    for (const ImDrawCmd& c : list->CmdBuffer) {
      // A callback command carries a texture id too, so UserCallback has to be checked before the
      // id says anything about a mesh.
      images += c.TextureId == kImage && !c.UserCallback;
      callbacks += c.UserCallback != nullptr;
      if (!c.UserCallback && c.ElemCount > 0 && c.TextureId == font) want.push_back(&c);
    }
  }
  ASSERT_EQ(images, 1) << "the fixture draws one image";
  ASSERT_EQ(callbacks, 1) << "the fixture adds one callback";
  std::vector<const ImDrawCmd*> got;
  for (const auto& m : meshes) {
    got.push_back(m.cmd);
    // A command's offsets refer to the buffers of the list that owns it, so pairing it with
    // another list would draw the wrong triangles.
    EXPECT_TRUE(m.cmd >= m.list->CmdBuffer.begin() && m.cmd < m.list->CmdBuffer.end()) << "a mesh names its own list";
  }
  // Equal addresses in equal order, so a skipped, repeated or reordered command fails.
  EXPECT_EQ(got, want);
  // Keeps the comparison above from passing on two empty vectors.
  EXPECT_GE(got.size(), 3u) << "the background, the shapes before the image and those after it";
}

}  // namespace
