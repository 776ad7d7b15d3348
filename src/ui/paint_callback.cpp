/*
 * Runs drawing of our own at its place inside the toolkit's draw lists, and can take lists out of
 * a finished frame. Adding a callback stores an entry in the context and a command pointing to it
 * in the list; preparation finds the entries by walking those commands, and the renderer later
 * reaches `run_paint` through them. The pass travels in a thread-local pointer, so it must be
 * opened on the thread that renders. Entries are dropped when a frame begins, not when it ends,
 * because the draw data still points to them.
 */
#include "ui/paint_callback.h"

#include <imgui.h>

#include <algorithm>

namespace ui {

namespace {

thread_local PaintPass* current_pass = nullptr;

// The one ImDrawCallback of our paint callbacks; what to run is in the
// command's user data.
void run_paint(const ImDrawList*, const ImDrawCmd* cmd) {
  PaintPass* pass = current_pass;
  if (!pass) return;
  const auto* entry = static_cast<const PaintCallbackEntry*>(cmd->UserCallbackData);
  entry->callback->paint({entry->rect, pass->screen()}, pass->resources());
}

template <class F>
void for_each_callback(const ImDrawData& data, F&& f) {
  for (int n = 0; n < data.CmdListsCount; ++n) {
    for (const ImDrawCmd& cmd : data.CmdLists[n]->CmdBuffer) {
      // Commands with another callback may carry user data of another type, so the function is
      // compared before the cast.
      if (cmd.UserCallback == run_paint) f(*static_cast<const PaintCallbackEntry*>(cmd.UserCallbackData));
    }
  }
}

}  // namespace

void add_paint_callback(Context& ctx, ImDrawList& list, Rect rect, std::shared_ptr<PaintCallback> callback) {
  IM_ASSERT(callback && "a paint callback needs something to run");
  PaintCallbackEntry& entry = ctx.paint_callbacks().add(std::move(callback), rect);
  list.AddCallback(run_paint, &entry);
  list.AddCallback(ImDrawCallback_ResetRenderState, nullptr);
}

void take_lists_beneath(Context& ctx, const ImDrawList& list, std::shared_ptr<DrawLists> into) {
  ctx.paint_callbacks().take_beneath(&list, std::move(into));
}

void prepare_paint_callbacks(const ImDrawData& data, const ScreenDescriptor& screen, CallbackResources& resources) {
  for_each_callback(data, [&](const PaintCallbackEntry& e) { e.callback->prepare(screen, resources); });
  // A second walk, so that each `finish_prepare` runs after the `prepare` of every callback, not
  // just its own.
  for_each_callback(data, [&](const PaintCallbackEntry& e) { e.callback->finish_prepare(resources); });
}

PaintPass::PaintPass(const ScreenDescriptor& screen, CallbackResources& resources)
    : screen_(screen), resources_(resources), outer_(current_pass) {
  // Passes may nest: `outer_` has already saved the previous pass, which the destructor puts back.
  current_pass = this;
}

PaintPass::~PaintPass() { current_pass = outer_; }

// --- The context's bookkeeping ---

void PaintCallbacks::begin_frame() {
  entries_.clear();
  takes_.clear();
}

PaintCallbackEntry& PaintCallbacks::add(std::shared_ptr<PaintCallback> callback, Rect rect) {
  // Each entry has its own allocation: draw commands hold its address, which must not move when
  // the vector grows.
  entries_.push_back(std::make_unique<PaintCallbackEntry>(PaintCallbackEntry{std::move(callback), rect}));
  return *entries_.back();
}

void PaintCallbacks::take_beneath(const ImDrawList* list, std::shared_ptr<DrawLists> into) {
  IM_ASSERT(into && "take_lists_beneath needs a place to put the lists");
  takes_.emplace_back(list, std::move(into));
}

void PaintCallbacks::end_frame(ImDrawData* data) {
  if (takes_.empty() || !data) return;
  for (auto& [list, into] : takes_) {
    ImDrawList** begin = data->CmdLists;
    ImDrawList** end = begin + data->CmdListsCount;
    ImDrawList** found = std::find(begin, end, list);
    // A list that was never drawn into this frame has nothing beneath it.
    if (found == end) continue;
    // Lists stand in display order, so those before `found` lie beneath it. The totals shrink with
    // them to match the lists that stay.
    for (ImDrawList** l = begin; l != found; ++l) {
      into->push_back(*l);
      data->TotalVtxCount -= (*l)->VtxBuffer.Size;
      data->TotalIdxCount -= (*l)->IdxBuffer.Size;
    }
    // With lists A B C D and a request for C, A and B are handed over, C and D move to the front
    // and the count becomes 2. The next request works on this shortened array.
    std::move(found, end, begin);
    data->CmdListsCount -= static_cast<int>(found - begin);
  }
}

}  // namespace ui
