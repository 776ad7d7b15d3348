// GPU paint callbacks: drawing of our own inside the toolkit's draw lists.
//
// A callback is added to a draw list with `add_paint_callback`; the renderer
// that draws the frame runs it in two phases, as the window loop does:
//
//   ui::ScreenDescriptor screen{width_px, height_px, pixels_per_point};
//   ui::prepare_paint_callbacks(*draw_data, screen, resources);  // before the frame's drawing
//   {
//     ui::PaintPass pass(screen, resources);                      // `paint` runs inside
//     ImGui_ImplOpenGL3_RenderDrawData(draw_data);
//   }
//
// `prepare` may draw into targets of its own (it must leave the bound
// framebuffer as it found it); `paint` draws into the frame's target at the
// callback's place in the list, after which the toolkit's renderer sets its
// own state again. Resources that outlive a frame (programs, textures) live in
// the renderer's `CallbackResources`, one store per GL context, emptied while
// that context is still current.
//
// A callback may also take the draw lists displayed beneath its list out of
// the frame (`take_lists_beneath`): the renderer then does not draw them, and
// the callback gets them to draw as it likes.
#pragma once

#include <cstdint>
#include <memory>
#include <typeindex>
#include <utility>
#include <vector>

#include "ui/context.h"
#include "ui/geometry.h"

struct ImDrawData;
struct ImDrawList;

namespace ui {

// The colour format of a render target.
enum class ColorFormat : std::uint8_t {
  Rgba8Unorm,      // 8 bits per channel, stored as written
  Rgba8UnormSrgb,  // 8 bits per channel, sRGB-encoded on write
};
constexpr bool is_srgb(ColorFormat f) { return f == ColorFormat::Rgba8UnormSrgb; }

// The target a frame is drawn into.
struct ScreenDescriptor {
  int width_px = 0;
  int height_px = 0;
  float pixels_per_point = 1;
};

// A renderer's store of callback resources, one value per type.
class CallbackResources {
 public:
  template <class T>
  T* find() {
    for (Entry& e : entries_) {
      if (e.type == std::type_index(typeid(T))) return static_cast<T*>(e.value.get());
    }
    return nullptr;
  }
  template <class T>
  T& insert(std::unique_ptr<T> value) {
    T& ref = *value;
    entries_.push_back({std::type_index(typeid(T)), std::shared_ptr<void>(std::move(value))});
    return ref;
  }
  // Destroys every resource; the renderer's context must be current.
  void clear() { entries_.clear(); }

 private:
  struct Entry {
    std::type_index type;
    std::shared_ptr<void> value;
  };
  std::vector<Entry> entries_;
};

// Where a callback paints: its rectangle in points, and the frame's target.
struct PaintInfo {
  Rect rect;
  ScreenDescriptor screen;
};

class PaintCallback {
 public:
  virtual ~PaintCallback() = default;
  virtual void prepare(const ScreenDescriptor& screen, CallbackResources& resources) = 0;
  virtual void finish_prepare(CallbackResources&) {}
  virtual void paint(const PaintInfo& info, CallbackResources& resources) = 0;
};

// Draw lists of one frame in display order, valid until the next frame begins.
using DrawLists = std::vector<const ImDrawList*>;

// Adds `callback` to `list`, covering `rect`; the context keeps it alive until
// the next frame begins. The toolkit's render state is set again after it.
void add_paint_callback(Context& ctx, ImDrawList& list, Rect rect, std::shared_ptr<PaintCallback> callback);

// When this frame ends, the lists displayed beneath `list` are taken out of
// the frame's draw data and stored into `into`.
void take_lists_beneath(Context& ctx, const ImDrawList& list, std::shared_ptr<DrawLists> into);

// The renderer's side: runs `prepare`, then `finish_prepare`, of every paint
// callback in `data`, in draw order.
void prepare_paint_callbacks(const ImDrawData& data, const ScreenDescriptor& screen, CallbackResources& resources);

// While it lives, the paint callbacks met by the toolkit's renderer paint into
// `screen` with `resources`; outside a pass they paint nothing.
class PaintPass {
 public:
  PaintPass(const ScreenDescriptor& screen, CallbackResources& resources);
  ~PaintPass();
  PaintPass(const PaintPass&) = delete;
  PaintPass& operator=(const PaintPass&) = delete;

  const ScreenDescriptor& screen() const { return screen_; }
  CallbackResources& resources() const { return resources_; }

 private:
  ScreenDescriptor screen_;
  CallbackResources& resources_;
  PaintPass* outer_;
};

// --- The context's bookkeeping (kept by ui::Context, used above) ---

struct PaintCallbackEntry {
  std::shared_ptr<PaintCallback> callback;
  Rect rect;
};

class PaintCallbacks {
 public:
  // Drops last frame's callbacks and requests (the frame was drawn by now).
  void begin_frame();
  // Carries out the requests of `take_lists_beneath` on the finished frame.
  void end_frame(ImDrawData* data);

  PaintCallbackEntry& add(std::shared_ptr<PaintCallback> callback, Rect rect);
  void take_beneath(const ImDrawList* list, std::shared_ptr<DrawLists> into);

 private:
  std::vector<std::unique_ptr<PaintCallbackEntry>> entries_;
  std::vector<std::pair<const ImDrawList*, std::shared_ptr<DrawLists>>> takes_;
};

}  // namespace ui
