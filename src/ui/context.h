// ui::Context: one toolkit context (the window's, or an off-screen pass's) with
// everything a view reads and writes besides painting. See ui/ui.h for how a
// view uses it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ui/color.h"
#include "ui/geometry.h"
#include "ui/input.h"
#include "ui/input_state.h"
#include "ui/memory.h"
#include "ui/repaint.h"
#include "ui/viewport.h"
#include "ui/visuals.h"

struct ImGuiContext;
struct ImGuiWindow;
struct ImFontAtlas;
struct ImDrawData;

namespace ui {

class PaintCallbacks;  // ui/paint_callback.h

// Adds the fonts of a context to its atlas; the context builds the atlas.
using FontSetup = std::function<void(ImFontAtlas&)>;
// The toolkit's own font, until the embedded fonts are installed.
void install_default_fonts(ImFontAtlas& atlas);

enum class Role : std::uint8_t { Button, Toggle, Cell, TextField, Label, Menu, MenuItem, Group };

// What assistive tools would be told about one widget in this frame.
struct AccessNode {
  WidgetId id = 0;
  Role role = Role::Button;
  std::string label;
  std::optional<bool> selected;
  bool enabled = true;
  Rect rect;             // where it was drawn
  std::string shortcut;  // a menu item's key equivalent as shown ("Ctrl+S")
  friend bool operator==(const AccessNode&, const AccessNode&) = default;
};

struct ContextOptions {
  // The clock of repaint deadlines, in seconds; the headless pass injects its own.
  std::function<double()> clock = steady_seconds;
  FontSetup fonts = install_default_fonts;
  // Runs after the font atlas was (re)built, with the context current: the
  // window's renderer uploads the atlas here. Without it the atlas gets a
  // placeholder texture id, which is all an off-screen pass needs.
  std::function<void()> fonts_built;
};

struct FrameInput {
  double time = 0;  // seconds of the input clock; never goes backwards
  Vec2 screen_size{1024, 680};
  float pixels_per_point = 1;
  std::vector<Event> events;
  ViewportInfo viewport;
  std::vector<RepaintCause> repaint_causes;  // the requests that made this frame run
};

struct FrameOutput {
  std::vector<ViewportCommand> commands;
  // Input changed something, or a window is still measuring itself: the loop
  // should run one more frame even without new input.
  bool wants_another_frame = false;
};

struct ModalRecord {
  std::string id;
  std::string window_name;
  std::string catcher_name;
  bool backdrop_clicked = false;
  bool close_asked = false;
};

// Sees a frame's events before the toolkit, the input state and the views do,
// and may remove some (the menu bar takes its key equivalents here).
using InputFilter = std::function<void(std::vector<Event>&)>;

class Context {
 public:
  explicit Context(ContextOptions options = {});
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  // --- Frames ---
  void begin_frame(FrameInput input);
  FrameOutput end_frame();
  template <class F>
  FrameOutput run(FrameInput input, F&& body) {
    begin_frame(std::move(input));
    body(*this);
    return end_frame();
  }
  bool in_frame() const { return in_frame_; }
  std::uint64_t frame_number() const { return frame_; }
  Rect screen_rect() const { return {{0, 0}, screen_size_}; }
  float pixels_per_point() const { return pixels_per_point_; }

  // --- Input and time ---
  // One filter at a time; it runs inside begin_frame and must not draw.
  void set_input_filter(InputFilter filter) { input_filter_ = std::move(filter); }
  Input& input() { return input_; }
  const Input& input() const { return input_; }
  double time() const { return input_.time(); }
  bool window_focused() const { return input_.window_focused(); }

  // --- Memory ---
  Memory& memory() { return memory_; }
  const Memory& memory() const { return memory_; }

  // --- Repaint ---
  Repainter repainter() const { return Repainter(hub_); }
  void request_repaint(std::string_view reason, std::source_location loc = std::source_location::current());
  void request_repaint_after(double seconds, std::string_view reason,
                             std::source_location loc = std::source_location::current());
  std::span<const RepaintCause> repaint_causes() const { return causes_; }
  RepaintHub& repaint_hub() { return *hub_; }

  // --- Animation: values that move linearly toward a target over time ---
  // 0 or 1 for a new id; afterwards moves toward the target at 1/duration per
  // second of input time, and asks for frames while it moves.
  float animate_bool(Id id, bool target, float duration);
  // The target for a new id; after a change of target, moves from the value
  // then shown to the new target in `duration`.
  float animate_value(Id id, float target, float duration);

  // --- Keyboard focus ---
  std::optional<WidgetId> focused_widget() const;
  bool has_focus(WidgetId id) const { return focused_widget() == id; }
  bool text_field_focused() const;
  void focus(WidgetId id);  // gives a widget the keyboard focus now
  // Takes the focus from the focused widget (a text field stops editing).
  void surrender_focus();
  // Asks a text field to take the focus when it is next drawn.
  void request_focus(WidgetId id) { focus_request_ = id; }
  bool take_focus_request(WidgetId id);

  // --- Window ---
  void send(ViewportCommand command) { commands_.push_back(std::move(command)); }
  const ViewportInfo& viewport() const { return viewport_; }
  void copy_text(std::string text) { send(ViewportCommand::copy_text(std::move(text))); }
  // The clipboard's text for the toolkit's own text fields.
  void set_clipboard_source(std::function<std::string()> source) { clipboard_source_ = std::move(source); }

  // --- Accessibility ---
  void describe(AccessNode node) { access_.push_back(std::move(node)); }
  std::span<const AccessNode> accessibility() const { return access_; }

  // --- Style ---
  const Style& style() const { return style_for(preference_); }
  const Style& style_for(ThemePreference p) const { return styles_[static_cast<int>(p)]; }
  void set_style(ThemePreference p, Style style);
  ThemePreference theme_preference() const { return preference_; }
  void set_theme_preference(ThemePreference p);

  // --- Fonts (in effect from the next frame) ---
  void set_fonts(FontSetup setup);
  ImFontAtlas& font_atlas();

  // --- The toolkit underneath ---
  ImGuiContext* imgui() const { return imgui_; }
  // The draw lists of the last finished frame. Their commands may carry a
  // vertex offset (long lists are split rather than overflowing 16-bit indices).
  ImDrawData* draw_data() const { return draw_data_; }

  // --- Modal layer bookkeeping (ui/modal.h) ---
  std::vector<ModalRecord>& modals_this_frame() { return modals_; }
  const std::vector<ModalRecord>& modals_this_frame() const { return modals_; }
  const std::vector<ModalRecord>& modals_last_frame() const { return last_modals_; }
  void use_layer(std::string_view name) { used_layers_.emplace_back(name); }
  // A toolkit window that stays above the content, the dialogs and their
  // backdrop this frame (the menu bar); popups still go above it.
  void keep_above_dialogs(ImGuiWindow* window) { above_dialogs_.push_back(window); }

  // --- GPU paint callbacks of this frame (ui/paint_callback.h) ---
  PaintCallbacks& paint_callbacks() { return *paint_callbacks_; }

  // --- Pointer bookkeeping of ui::interact (ui/response.h) ---
  struct Hit {
    WidgetId id = 0;
    Rect rect;
    const void* window = nullptr;
  };
  void add_hit(const Hit& hit) { hits_.push_back(hit); }
  // The sensing widget added last in the previous frame, in `window`, whose
  // rectangle holds `pos`.
  std::optional<WidgetId> top_hit(Vec2 pos, const void* window) const;
  WidgetId& pointer_owner(PointerButton b) { return owners_[static_cast<int>(b)]; }
  void note_focus_press() { focus_set_this_frame_ = true; }
  // When the pointer started resting on `id` (hover texts).
  double hover_since(WidgetId id);

 private:
  void build_fonts();
  void apply_style();
  void mirror_into_toolkit();
  void order_layers();
  bool windows_settling() const;

  ImGuiContext* imgui_ = nullptr;
  ImGuiContext* outer_ = nullptr;  // the context current before this frame began
  ContextOptions options_;
  std::shared_ptr<RepaintHub> hub_;
  bool in_frame_ = false;
  std::uint64_t frame_ = 0;
  Vec2 screen_size_{1024, 680};
  float pixels_per_point_ = 1;
  Input input_;
  InputFilter input_filter_;
  Memory memory_;
  std::vector<RepaintCause> causes_;
  ViewportInfo viewport_;
  std::vector<ViewportCommand> commands_;
  std::vector<AccessNode> access_;
  Style styles_[2];
  ThemePreference preference_ = ThemePreference::Dark;
  bool style_dirty_ = true;
  bool fonts_dirty_ = true;
  std::function<std::string()> clipboard_source_;
  std::string clipboard_text_;  // keeps the text handed to the toolkit alive

  struct Animation {
    float from = 0, to = 0;
    double start = 0;
    float duration = 0;
  };
  std::unordered_map<std::uint64_t, Animation> animations_;

  std::optional<WidgetId> focus_;
  bool focus_set_this_frame_ = false;
  std::optional<WidgetId> focus_request_;
  WidgetId hovered_ = 0;
  double hovered_since_ = 0;
  std::uint64_t hovered_frame_ = 0;

  std::vector<Hit> hits_, last_hits_;
  WidgetId owners_[kPointerButtons] = {};

  std::vector<ModalRecord> modals_, last_modals_;
  std::vector<std::string> used_layers_;
  std::unique_ptr<PaintCallbacks> paint_callbacks_;
  std::vector<ImGuiWindow*> above_dialogs_;
  ImDrawData* draw_data_ = nullptr;

  friend struct ContextAccess;
};

}  // namespace ui
