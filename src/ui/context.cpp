// ui::Context
//
//   1. Construction and fonts
//   2. Frames: begin, mirroring input into the toolkit, end
//   3. Repaint, animation, focus, style
#include "ui/context.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "paint/screen.h"
#include "ui/modal.h"
#include "ui/paint_callback.h"
#include "ui/style.h"

namespace ui {

// --- 1. Construction and fonts -------------------------------------------------

std::expected<paint::FontSet, std::string> install_default_fonts(ImFontAtlas& atlas) {
  // The size 13 given to the set below is the size of this font, so the two must change together.
  ImFont* font = atlas.AddFontDefault();
  paint::FontSet set;
  set.set_atlas(&atlas);
  set.add(paint::FontFamily::Proportional, {13, font});
  return set;
}

// Each region is judged by its own covers: a point covered in one region still drags if another
// region holds it uncovered. With no regions the answer is false.
bool draggable_at(std::span<const DragRegion> regions, Vec2 point) {
  for (const DragRegion& region : regions) {
    if (!region.rect.contains(point)) continue;
    const bool covered =
        std::any_of(region.covers.begin(), region.covers.end(), [&](const Rect& r) { return r.contains(point); });
    if (!covered) return true;
  }
  return false;
}

// Reaches the few private parts the toolkit's C callbacks need.
struct ContextAccess {
  // A pending paste text goes before the clipboard source, and without either the text is empty.
  // The returned pointer points into the context's own string and holds only until the next call
  // changes it.
  static const char* clipboard(Context& ctx) {
    if (ctx.paste_text_) {
      ctx.clipboard_text_ = *ctx.paste_text_;
    } else {
      ctx.clipboard_text_ = ctx.clipboard_source_ ? ctx.clipboard_source_() : std::string();
    }
    return ctx.clipboard_text_.c_str();
  }
};

namespace {

// Switches to a context for the span of one call and back.
class Current {
 public:
  // The outer context is remembered before the switch, so scopes may nest and each one restores
  // what it found, even when that was no context.
  explicit Current(ImGuiContext* ctx) : outer_(ImGui::GetCurrentContext()) { ImGui::SetCurrentContext(ctx); }
  ~Current() { ImGui::SetCurrentContext(outer_); }
  Current(const Current&) = delete;
  Current& operator=(const Current&) = delete;

 private:
  ImGuiContext* outer_;
};

const char* clipboard_get(void* user) {
  auto* ctx = static_cast<Context*>(user);
  return ContextAccess::clipboard(*ctx);
}

// Copying only queues a viewport command, which leaves with the frame's output; a paste later in
// the same frame still asks the clipboard source.
void clipboard_set(void* user, const char* text) { static_cast<Context*>(user)->copy_text(text); }

int key_index(Key k) { return static_cast<int>(k); }

}  // namespace

Context::Context(ContextOptions options)
    : options_(std::move(options)), paint_callbacks_(std::make_unique<PaintCallbacks>()) {
  // A caller may pass an empty function explicitly, which the default in ContextOptions does not
  // catch.
  if (!options_.fonts) options_.fonts = install_default_fonts;
  hub_ = std::make_shared<RepaintHub>(options_.clock);
  // The two places must match the values of ThemePreference, which index this array in style_for
  // and set_style.
  styles_[0] = Style{Visuals::dark()};
  styles_[1] = Style{Visuals::light()};
  // An atlas that is given but not yet built is not adopted; the first frame then clears it and
  // runs the font setup on it.
  adopt_atlas_ = options_.font_atlas && options_.font_atlas->IsBuilt();
  // With a null atlas the toolkit creates and owns one. A given atlas stays shared, and options_
  // keeps it alive until after the destructor has destroyed the toolkit context.
  imgui_ = ImGui::CreateContext(options_.font_atlas.get());
  Current current(imgui_);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // nothing is kept between runs
  io.LogFilename = nullptr;
  io.ConfigInputTextCursorBlink = false;  // a blinking cursor would need frames while idle
  io.ConfigWindowsMoveFromTitleBarOnly = true;
  // The toolkit's keyboard navigation stays off; its window switcher and
  // tabbing never see a key (see mirror_into_toolkit).
  io.ConfigFlags &= ~(ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad);
  io.MouseDragThreshold = Input::kDragThreshold;
  io.MouseDoubleClickTime = static_cast<float>(Input::kDoubleClickDelay);
  io.MouseDoubleClickMaxDist = Input::kDoubleClickDistance;
  io.BackendPlatformName = "varnok";
  // Draw lists beyond 65,536 vertices (a long chart) are split into commands
  // with a vertex offset instead of overflowing the 16-bit indices; whoever
  // reads the draw data (the GPU renderer, an export) honours VtxOffset.
  io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  io.GetClipboardTextFn = clipboard_get;
  io.SetClipboardTextFn = clipboard_set;
  // The toolkit keeps this raw pointer for both clipboard callbacks, so the context must stay at
  // one address; its copy operations are deleted.
  io.ClipboardUserData = this;
  const std::pair<ImGuiKey, Key> map[] = {
      {ImGuiKey_Tab, Key::Tab}, {ImGuiKey_LeftArrow, Key::ArrowLeft}, {ImGuiKey_RightArrow, Key::ArrowRight},
      {ImGuiKey_UpArrow, Key::ArrowUp}, {ImGuiKey_DownArrow, Key::ArrowDown}, {ImGuiKey_PageUp, Key::PageUp},
      {ImGuiKey_PageDown, Key::PageDown}, {ImGuiKey_Home, Key::Home}, {ImGuiKey_End, Key::End},
      {ImGuiKey_Insert, Key::Insert}, {ImGuiKey_Delete, Key::Delete}, {ImGuiKey_Backspace, Key::Backspace},
      {ImGuiKey_Space, Key::Space}, {ImGuiKey_Enter, Key::Enter}, {ImGuiKey_Escape, Key::Escape},
      {ImGuiKey_KeyPadEnter, Key::Enter}, {ImGuiKey_A, Key::A}, {ImGuiKey_C, Key::C}, {ImGuiKey_V, Key::V},
      {ImGuiKey_X, Key::X}, {ImGuiKey_Y, Key::Y}, {ImGuiKey_Z, Key::Z}};
  // The toolkit looks keys up by our own Key numbers. Both Enter keys map to the same number, so
  // text fields treat them alike.
  for (auto [imgui_key, key] : map) io.KeyMap[imgui_key] = key_index(key);
  static_assert(static_cast<int>(Key::Count) <= 512, "keys must fit the toolkit's key table");
}

Context::~Context() {
  // Avoids leaving a destroyed context current; if another context is current, it is left in
  // place.
  if (ImGui::GetCurrentContext() == imgui_) ImGui::SetCurrentContext(nullptr);
  ImGui::DestroyContext(imgui_);
}

// Takes effect in the next begin_frame, because the toolkit locks its atlas while a frame is open.
// A prepared atlas still waiting for the first frame is given up too, or the new setup would be
// skipped.
void Context::set_fonts(FontSetup setup) {
  options_.fonts = std::move(setup);
  fonts_dirty_ = true;
  adopt_atlas_ = false;
}

ImFontAtlas& Context::font_atlas() {
  Current current(imgui_);
  return *ImGui::GetIO().Fonts;
}

std::shared_ptr<const paint::TextLayout> Context::cached_layout(std::string_view text, paint::TextFormat format,
                                                                float wrap_width) const {
  // The map can be searched with a string_view, so a std::string is made only for a text seen for
  // the first time.
  auto it = layouts_.find(text);
  if (it == layouts_.end()) it = layouts_.emplace(std::string(text), std::vector<CachedLayout>{}).first;
  for (CachedLayout& c : it->second) {
    if (c.format == format && c.wrap_width == wrap_width) {
      // Marks the entry as wanted in this frame; end_frame drops entries by this number.
      c.used = frame_;
      return c.layout;
    }
  }
  auto laid = paint::layout_shared(measurer_, text, format, wrap_width);
  it->second.push_back({format, wrap_width, laid, frame_});
  return laid;
}

// Runs inside begin_frame before the toolkit's new frame, with this context current. The fonts
// come from the prepared atlas, the setup or the default font, in that order of choice; then the
// texture is built and handed to the renderer.
void Context::build_fonts() {
  layouts_.clear();  // measured with the fonts being replaced
  ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  if (adopt_atlas_) {
    // Adoption happens once. Any later rebuild clears the atlas and goes through the setup.
    adopt_atlas_ = false;
    fonts_ = options_.font_set;
  } else {
    atlas.Clear();
    // set_fonts may have stored an empty function since construction, so it is tested again here.
    std::expected<paint::FontSet, std::string> installed =
        options_.fonts ? options_.fonts(atlas) : install_default_fonts(atlas);
    font_error_.clear();
    if (installed) {
      fonts_ = std::move(*installed);
    } else {
      font_error_ = std::move(installed.error());
      // A failed setup may have added some fonts before it gave up; they are cleared so that the
      // atlas holds just the fallback.
      atlas.Clear();
      fonts_ = *install_default_fonts(atlas);
    }
  }
  // Covers a setup that succeeded without adding a font and an adopted atlas that holds none: the
  // toolkit cannot start a frame without a font.
  if (atlas.Fonts.empty()) fonts_ = *install_default_fonts(atlas);
  // Each path above may have replaced fonts_ as a whole, so the atlas is set after them.
  fonts_.set_atlas(&atlas);
  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  // Asking for the pixels is what builds the texture when it is not built yet; the pointers
  // themselves are not used here.
  atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
  if (options_.fonts_built) {
    options_.fonts_built();
  } else {
    atlas.SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(1)));
  }
  fonts_dirty_ = false;
}

// --- 2. Frames -------------------------------------------------------------------

void Context::begin_frame(FrameInput in) {
  IM_ASSERT(!in_frame_ && "begin_frame twice without end_frame");
  // Remembered until end_frame, so a frame of one context can run inside a frame of another, such
  // as an off-screen pass started from a view.
  outer_ = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(imgui_);
  in_frame_ = true;
  ++frame_;
  memory_.begin_frame(frame_);

  // Fonts and style must be in place before ImGui::NewFrame below, which needs a built atlas and
  // reads the style.
  if (fonts_dirty_) build_fonts();
  if (style_dirty_) apply_style();

  ImGuiIO& io = ImGui::GetIO();
  // Read before input_ takes over the new time; afterwards the difference would no longer show how
  // long the last frame took.
  double previous = input_.time();
  bool first = frame_ == 1;
  screen_size_ = in.screen_size;
  pixels_per_point_ = in.pixels_per_point;
  io.DisplaySize = ImVec2(in.screen_size.x, in.screen_size.y);
  io.DisplayFramebufferScale = ImVec2(in.pixels_per_point, in.pixels_per_point);
  // The toolkit needs time to pass between frames; our own clock may stand still.
  io.DeltaTime = first ? 1.0f / 60.0f : std::max(static_cast<float>(in.time - previous), 1e-5f);

  // The filter edits the list in place, so it has to run before the next line moves the events
  // into the input state.
  if (input_filter_) input_filter_(in.events);
  input_.begin_frame(in.time, std::move(in.events));
  // Events handed over during a frame wait in the second list until the next one. What no field
  // took in the last frame is dropped by the clear, not offered again.
  handed_over_.swap(handed_over_next_);
  handed_over_next_.clear();
  mirror_into_toolkit();
  causes_ = std::move(in.repaint_causes);
  viewport_ = in.viewport;
  commands_.clear();
  access_count_ = 0;
  // The widgets of the frame just ended become the ones top_hit searches, while this frame
  // collects its own from an empty list. The modal records change over in the same way.
  last_hits_.swap(hits_);
  hits_.clear();
  last_modals_.swap(modals_);
  modals_.clear();
  used_layers_.clear();
  paint_callbacks_->begin_frame();
  above_dialogs_.clear();
  focus_set_this_frame_ = false;
  // The bottom entry is full opacity and must stay: opacity() reads the last entry and pop_opacity
  // refuses to remove the only one.
  opacity_.assign(1, 1.0f);
  recycle_shapes(shapes_);
  drag_rects_.clear();
  cursor_ = Cursor::Default;

  ImGui::NewFrame();
  close_popup_on_escape();
}

// Escape belongs to the open popups first: it closes them (a menu with its
// submenus, a combo list) and goes no further.
void Context::close_popup_on_escape() {
  ImGuiContext& g = *GImGui;
  // With no popup open, Escape stays unconsumed for the views.
  if (g.OpenPopupStack.empty()) return;
  if (!input_.consume_key(Modifiers::none(), Key::Escape)) return;
  // Level 0 closes the whole stack, and true gives the toolkit's window focus back to the window
  // beneath.
  ImGui::ClosePopupToLevel(0, true);
}

// The one place where the pointer reaches the toolkit's own state. Keys and
// text go to the toolkit only through the focused text field when it is
// drawn (ui/text_field.cpp); the wheel only through the scroll areas
// (ui/scroll.h), with one factor from lines to points.
void Context::mirror_into_toolkit() {
  ImGuiIO& io = ImGui::GetIO();
  for (const Event& e : input_.all_events()) {
    switch (e.kind) {
      case Event::Kind::PointerMoved:
        io.MousePos = ImVec2(e.pos.x, e.pos.y);
        break;
      case Event::Kind::PointerGone:
        // This position is the toolkit's own sign for no mouse, so nothing stays hovered after the
        // pointer has left.
        io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
        break;
      case Event::Kind::PointerButton:
        // A press or release sets the position too, so it lands in the right place without a move
        // event before it.
        io.MousePos = ImVec2(e.pos.x, e.pos.y);
        io.MouseDown[static_cast<int>(e.button)] = e.pressed;
        break;
      case Event::Kind::WindowFocus:
        io.AddFocusEvent(e.pressed);
        break;
      default:
        break;
    }
  }
  Modifiers m = input_.modifiers();
  io.KeyCtrl = m.ctrl;
  io.KeyShift = m.shift;
  io.KeyAlt = m.alt;
  io.KeySuper = false;
}

FrameOutput Context::end_frame() {
  IM_ASSERT(in_frame_ && "end_frame without begin_frame");
  IM_ASSERT(style_overrides_.empty() && "a style scope outlived its frame");
  // Layouts neither this frame nor the last one asked for are let go.
  for (auto it = layouts_.begin(); it != layouts_.end();) {
    // In frame 10 a layout last used in frame 9 stays and one from frame 8 goes. A text left with
    // no layouts loses its map entry as well.
    std::erase_if(it->second, [&](const CachedLayout& c) { return c.used + 1 < frame_; });
    it = it->second.empty() ? layouts_.erase(it) : std::next(it);
  }
  ImGuiContext& g = *GImGui;
  for (int i = 0; i < kPointerButtons; ++i) {
    const PointerButtonState& b = input_.button(static_cast<PointerButton>(i));
    if (b.released || !b.down) {
      // The toolkit's active item is cleared only while it is still the widget that owned this
      // button, so an active text field that is not the owner keeps its editing state.
      if (owners_[i] != 0 && g.ActiveId == owners_[i]) ImGui::ClearActiveID();
      owners_[i] = 0;
    }
  }
  // A primary press that no widget claimed through note_focus_press counts as a click elsewhere
  // and takes the focus away.
  if (input_.button(PointerButton::Primary).pressed && !focus_set_this_frame_) focus_.reset();
  // An active text field holds the focus through the toolkit, so the context's own focus is
  // dropped to keep the two from competing.
  if (text_field_focused()) focus_.reset();

  // The order must be settled before Render, which collects the draw lists in the windows' display
  // order.
  order_layers();
  ImGui::Render();
  draw_data_ = ImGui::GetDrawData();
  paint_callbacks_->end_frame(draw_data_);
  // Needs this frame's draw data and hits: draw_data_ was just set, and hits_ stays in place until
  // the next begin_frame.
  build_drag_regions();
  // The finished frame's shapes become readable through shapes(); the older ones land in shapes_
  // and give their point lists back.
  last_shapes_.swap(shapes_);
  recycle_shapes(shapes_);

  FrameOutput out;
  out.commands = std::move(commands_);
  commands_.clear();
  out.wants_another_frame = input_.had_events() || windows_settling();
  out.cursor = cursor_;
  // A cursor chosen by a view wins; the toolkit's own wish counts only when none was set.
  if (cursor_ == Cursor::Default) {
    switch (ImGui::GetMouseCursor()) {
      case ImGuiMouseCursor_TextInput: out.cursor = Cursor::Text; break;
      case ImGuiMouseCursor_ResizeEW: out.cursor = Cursor::ResizeHorizontal; break;
      case ImGuiMouseCursor_ResizeNS: out.cursor = Cursor::ResizeVertical; break;
      case ImGuiMouseCursor_Hand: out.cursor = Cursor::PointingHand; break;
      default: break;
    }
  }
  in_frame_ = false;
  ImGui::SetCurrentContext(outer_);
  outer_ = nullptr;
  return out;
}

void Context::hand_over(Event event) {
  handed_over_next_.push_back(std::move(event));
  // Without a request an idle loop might not run the next frame, and the event would wait for
  // unrelated input.
  request_repaint("handed-over input");
}

void Context::pop_opacity() {
  IM_ASSERT(opacity_.size() > 1 && "pop_opacity without push_opacity");
  opacity_.pop_back();
}

// Empties the list, keeping the point lists of its paths for new ones.
void Context::recycle_shapes(paint::ShapeList& list) {
  for (paint::ClippedShape& s : list) {
    auto* path = std::get_if<paint::Path>(&s.shape);
    // Lists without storage are not worth keeping, and the limit stops the store from growing
    // after one heavy frame.
    if (path && path->points.capacity() > 0 && spare_points_.size() < paint::kMaxSparePointLists) {
      spare_points_.push_back(std::move(path->points));
    }
  }
  list.clear();
}

paint::ScreenTarget& Context::screen_target(ImDrawList* list) {
  for (auto& target : targets_) {
    if (target->list == list) return *target;
  }
  // Targets are kept from frame to frame and found by their draw list. Each has its own
  // allocation, so a reference handed out earlier survives growth of the vector.
  targets_.push_back(std::make_unique<paint::ScreenTarget>());
  paint::ScreenTarget& target = *targets_.back();
  target.list = list;
  target.spare_points = &spare_points_;
  return target;
}

void Context::add_drag_rect(Rect rect) {
  ImGuiWindow* window = GImGui->CurrentWindow;
  IM_ASSERT(window != nullptr && "add_drag_rect needs a toolkit window");
  const ImRect& clip = window->ClipRect;
  Rect visible = rect.intersect({{clip.Min.x, clip.Min.y}, {clip.Max.x, clip.Max.y}});
  // A handle scrolled or clipped out of its window leaves no region.
  if (!visible.is_positive()) return;
  std::size_t before = 0;
  // Records how many widgets this window already had. They lie beneath the handle, and
  // build_drag_regions leaves that many out of the covers.
  for (const Hit& h : hits_) before += h.window == window;
  drag_rects_.push_back({visible, window, before});
}

// Clipped to the window like a drag rectangle, so the hidden part of an item covers nothing.
void Context::add_toolkit_item(WidgetId id, Rect rect) {
  ImGuiWindow* window = GImGui->CurrentWindow;
  const ImRect& clip = window->ClipRect;
  add_hit({id, rect.intersect({{clip.Min.x, clip.Min.y}, {clip.Max.x, clip.Max.y}}), window});
}

// What covers each drag rectangle: the widgets added after it in its window,
// and the windows drawn in front of it with every widget of theirs.
void Context::build_drag_regions() {
  drag_regions_.clear();
  if (drag_rects_.empty()) return;
  ImGuiContext& g = *GImGui;
  // The index of a window's draw list: later lists are painted over earlier ones, so a higher rank
  // lies in front. It is -1 for a window without a list in the draw data.
  auto rank = [&](const void* window) -> int {
    const auto* w = static_cast<const ImGuiWindow*>(window);
    if (!draw_data_ || !w) return -1;
    for (int i = 0; i < draw_data_->CmdListsCount; ++i) {
      if (draw_data_->CmdLists[i] == w->DrawList) return i;
    }
    return -1;
  };
  // A window that painted nothing has no draw list: its place among the
  // top-level windows, back to front, tells what lies in front of it then.
  auto place = [&](const void* window) -> int {
    const auto* w = static_cast<const ImGuiWindow*>(window);
    if (!w) return -1;
    for (int i = 0; i < g.Windows.Size; ++i) {
      // A child window gets the place of its root, since the child follows the root in depth.
      if (g.Windows[i] == w->RootWindow) return i;
    }
    return -1;
  };
  for (const DragRect& d : drag_rects_) {
    DragRegion region{d.rect, {}};
    const int own = rank(d.window);
    const int own_place = place(d.window);
    // Both sides of a comparison use the same measure, chosen by whether the handle's own window
    // was painted; ranks and places are never mixed.
    auto in_front = [&](const void* window) { return own >= 0 ? rank(window) > own : place(window) > own_place; };
    std::size_t seen = 0;
    for (const Hit& h : hits_) {
      if (h.window == d.window) {
        // With hits_before at 2, the window's first two widgets are passed over and the third and
        // later ones cover the handle. The counter must advance for empty rectangles too, because
        // hits_before counted them.
        if (seen++ >= d.hits_before && h.rect.is_positive()) region.covers.push_back(h.rect);
      } else if (in_front(h.window) && h.rect.is_positive()) {
        region.covers.push_back(h.rect);
      }
    }
    for (ImGuiWindow* w : g.Windows) {
      // Windows that let the mouse through cannot take a drag away from the handle, so they do not
      // cover it.
      if (!w->Active || w->Hidden || w == d.window || (w->Flags & ImGuiWindowFlags_NoMouseInputs)) continue;
      if (!in_front(w)) continue;
      const ImRect& r = w->OuterRectClipped;
      Rect rect{{r.Min.x, r.Min.y}, {r.Max.x, r.Max.y}};
      // Here the whole window covers, even where it holds no widget, so dragging on a dialog's
      // empty area does not move the window behind it.
      if (rect.intersects(region.rect) && rect.is_positive()) region.covers.push_back(rect);
    }
    drag_regions_.push_back(std::move(region));
  }
}

// Windows the toolkit hides for a frame or two while measuring their content
// would otherwise stay unseen until the next input.
bool Context::windows_settling() const {
  for (ImGuiWindow* w : GImGui->Windows) {
    if (w->Active && (w->HiddenFramesCanSkipItems > 0 || w->HiddenFramesCannotSkipItems > 0)) return true;
  }
  return false;
}

// Display order while dialogs are open: the content, then "modal_blur",
// "modal_dim", and each dialog above its own catcher, in the order shown;
// the windows kept above the dialogs come next, and popups (from a dialog or
// from those windows) stay above all.
void Context::order_layers() {
  // Without dialogs or raised windows the toolkit's own order is left alone.
  if (modals_.empty() && above_dialogs_.empty()) return;
  // Each call puts its window above everything raised before it, so the calls below must run from
  // back to front. Unknown names and windows not active in this frame are skipped.
  auto front = [](const std::string& name) {
    if (ImGuiWindow* w = ImGui::FindWindowByName(name.c_str()); w && w->Active) ImGui::BringWindowToDisplayFront(w);
  };
  for (std::string_view layer : {kModalBlurLayer, kModalDimLayer}) {
    // The toolkit keeps a layer's window after its last use, so only layers named through
    // use_layer in this frame are raised.
    if (std::find(used_layers_.begin(), used_layers_.end(), layer) != used_layers_.end()) front(std::string(layer));
  }
  for (const ModalRecord& m : modals_) {
    front(m.catcher_name);
    front(m.window_name);
  }
  for (ImGuiWindow* w : above_dialogs_) {
    if (w->Active) ImGui::BringWindowToDisplayFront(w);
  }
  // The stack runs from the first popup to its innermost submenu, so a submenu ends above its
  // parent.
  for (const ImGuiPopupData& popup : GImGui->OpenPopupStack) {
    if (popup.Window && popup.Window->Active) ImGui::BringWindowToDisplayFront(popup.Window);
  }
}

// --- 3. Repaint, animation, focus, style -------------------------------------------

void Context::request_repaint(std::string_view reason, std::source_location loc) {
  hub_->request_at(hub_->now(), RepaintCause::here(reason, loc));
}

void Context::request_repaint_after(double seconds, std::string_view reason, std::source_location loc) {
  // A negative delay counts as now.
  hub_->request_at(hub_->now() + std::max(seconds, 0.0), RepaintCause::here(reason, loc));
}

namespace {

// Moves at a fixed speed of 1/duration per second and stops exactly at the target: after 0.05 s of
// a 0.2 s duration, 0 has become 0.25. A duration of zero or less jumps there without dividing.
float moved(float from, float to, double elapsed, float duration) {
  if (duration <= 0) return to;
  float step = static_cast<float>(elapsed / duration);
  return from < to ? std::min(from + step, to) : std::max(from - step, to);
}

}  // namespace

float Context::animate_bool(Id id, bool target, float duration) {
  float goal = target ? 1.0f : 0.0f;
  auto [it, inserted] = animations_.try_emplace(id.value, Animation{goal, goal, time(), duration});
  Animation& a = it->second;
  // A widget seen for the first time shows its state at once and does not animate into it.
  if (inserted) return goal;
  if (a.to != goal) {
    // The value shown so far is worked out with the old start and duration before they are
    // replaced, so a reversal does not jump. Turned back at 0.25 with a duration of 0.2 s, it
    // reaches 0 after 0.05 s, not the full duration.
    a.from = moved(a.from, a.to, time() - a.start, a.duration);
    a.to = goal;
    a.start = time();
    a.duration = duration;
  }
  float value = moved(a.from, a.to, time() - a.start, a.duration);
  if (value != a.to) request_repaint("animation");
  return value;
}

float Context::animate_value(Id id, float target, float duration) {
  auto [it, inserted] = animations_.try_emplace(id.value, Animation{target, target, time(), duration});
  Animation& a = it->second;
  if (inserted) return target;
  auto shown = [&] {
    // Guards the division below; without a duration the value is at its target.
    if (a.duration <= 0) return a.to;
    double t = std::clamp((time() - a.start) / a.duration, 0.0, 1.0);
    return static_cast<float>(a.from + (a.to - a.from) * t);
  };
  if (a.to != target) {
    // Must come before the fields below change, because shown reads all of them. Unlike
    // animate_bool, the new move takes the whole duration however short the way is.
    a.from = shown();
    a.to = target;
    a.start = time();
    a.duration = duration;
  }
  float value = shown();
  if (value != a.to) request_repaint("animation");
  return value;
}

bool Context::text_field_focused() const {
  // May be asked between frames, when another context or none is current.
  Current current(imgui_);
  ImGuiContext& g = *GImGui;
  // The toolkit remembers the last edited field's id after editing ends, so that id counts only
  // while it is also the active item. The test against 0 keeps two empty ids from matching.
  return g.ActiveId != 0 && g.ActiveId == g.InputTextState.ID;
}

std::optional<WidgetId> Context::focused_widget() const {
  // The text field being edited is asked first: a focus stored in focus_ shows through only when
  // no field is active.
  if (text_field_focused()) {
    Current current(imgui_);
    return GImGui->ActiveId;
  }
  return focus_;
}

void Context::focus(WidgetId id) {
  // Focusing the field already being edited leaves its editing state alone; focusing anything else
  // ends it first, or the field would go on being reported as focused.
  if (text_field_focused() && focused_widget() != id) surrender_focus();
  focus_ = id;
}

void Context::surrender_focus() {
  if (text_field_focused()) {
    Current current(imgui_);
    ImGui::ClearActiveID();
  }
  focus_.reset();
}

bool Context::take_focus_request(WidgetId id) {
  // A request is answered once, and only for the widget it names; for other widgets it stays
  // pending.
  if (focus_request_ != id) return false;
  focus_request_.reset();
  return true;
}

double Context::hover_since(WidgetId id) {
  // One frame without a call ends the rest: last seen in frame 7, a call in frame 8 keeps the
  // start time and a call in frame 9 begins anew.
  if (hovered_ != id || hovered_frame_ + 1 < frame_) {
    hovered_ = id;
    hovered_since_ = time();
  }
  hovered_frame_ = frame_;
  return hovered_since_;
}

std::optional<WidgetId> Context::top_hit(Vec2 pos, const void* window) const {
  // Searched from the end because widgets added later lie on top. Last frame's list is used since
  // this frame's is still being filled while views ask.
  for (auto it = last_hits_.rbegin(); it != last_hits_.rend(); ++it) {
    if (it->window == window && it->rect.contains(pos)) return it->id;
  }
  return std::nullopt;
}

void Context::set_style(ThemePreference p, Style style) {
  styles_[static_cast<int>(p)] = std::move(style);
  // Readers of style() see the change at once outside a style scope; the toolkit's copy follows in
  // the next begin_frame.
  style_dirty_ = true;
}

void Context::set_theme_preference(ThemePreference p) {
  preference_ = p;
  style_dirty_ = true;
}

void Context::push_style(Style style) {
  IM_ASSERT(in_frame_ && "a style scope belongs inside a frame");
  style_overrides_.push_back(std::move(style));
  // Slots are reused by nesting depth, so a new one is allocated only when scopes nest deeper than
  // ever before.
  if (toolkit_styles_.size() < style_overrides_.size()) toolkit_styles_.push_back(std::make_unique<ImGuiStyle>());
  ImGuiStyle& toolkit = ImGui::GetStyle();
  *toolkit_styles_[style_overrides_.size() - 1] = toolkit;
  // Dimming and fading scopes around this one stay in force.
  const float alpha = toolkit.Alpha;
  to_toolkit_style(style_overrides_.back(), toolkit);
  toolkit.Alpha = alpha;
}

void Context::pop_style() {
  IM_ASSERT(!style_overrides_.empty() && "pop_style without push_style");
  // Puts back the toolkit's whole style as it was at the push, using the depth before the scope is
  // removed from the list.
  ImGui::GetStyle() = *toolkit_styles_[style_overrides_.size() - 1];
  style_overrides_.pop_back();
}

void Context::apply_style() {
  // Called from begin_frame, where no style scope is open, so style() is the preferred theme's.
  to_toolkit_style(style(), ImGui::GetStyle());
  style_dirty_ = false;
}

AccessNode& Context::describe_in_place() {
  // The list never shrinks; access_count_ alone marks how much belongs to this frame. Growing it
  // may move the records, so a returned reference is good only until the next call.
  if (access_count_ == access_.size()) access_.emplace_back();
  AccessNode& node = access_[access_count_++];
  // Every field must be reset, because the record still holds what another widget left in it.
  // Clearing the strings keeps their storage.
  node.id = 0;
  node.role = Role::Button;
  node.label.clear();
  node.selected.reset();
  node.enabled = true;
  node.rect = {};
  node.shortcut.clear();
  return node;
}

}  // namespace ui
