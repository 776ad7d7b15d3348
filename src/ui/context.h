// ui::Context: one toolkit context (the window's, or an off-screen pass's) with
// everything a view reads and writes besides painting. See ui/ui.h for how a
// view uses it.
#pragma once

#include <cstdint>
#include <expected>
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
#include "paint/font_set.h"
#include "paint/shape.h"

namespace paint {
struct ScreenTarget;
}

struct ImDrawList;
struct ImGuiContext;
struct ImGuiWindow;
struct ImFontAtlas;
struct ImDrawData;
struct ImGuiStyle;

namespace ui {

class PaintCallbacks;  // ui/paint_callback.h

// Installs the fonts of a context into its (cleared) atlas and tells which
// font families it holds; the context builds the atlas. The embedded fonts
// are `chart_view::install_fonts`. When a setup fails the context falls back
// to the toolkit's own font and keeps the message (`Context::font_error`).
using FontSetup = std::function<std::expected<paint::FontSet, std::string>(ImFontAtlas&)>;
// The toolkit's own font as the proportional family, at its size of 13.
std::expected<paint::FontSet, std::string> install_default_fonts(ImFontAtlas& atlas);

// The mouse cursor the window should show.
enum class Cursor : std::uint8_t { Default, ResizeHorizontal, ResizeVertical, Text, PointingHand, Crosshair, NotAllowed };
// How many cursors there are: tables indexed by `Cursor` take this size.
inline constexpr std::size_t kCursorCount = static_cast<std::size_t>(Cursor::NotAllowed) + 1;

// A rectangle by which the window may be moved (a view's drag handle), with
// what was drawn above it in the same frame: widgets that take the pointer and
// windows in front. A point of the rectangle that none of them covers drags
// the window.
struct DragRegion {
  Rect rect;
  std::vector<Rect> covers;
  friend bool operator==(const DragRegion&, const DragRegion&) = default;
};
bool draggable_at(std::span<const DragRegion> regions, Vec2 point);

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

// An atlas built before its context existed, with the families it holds.
struct PreparedFonts {
  std::shared_ptr<ImFontAtlas> atlas;
  paint::FontSet fonts;
};

struct ContextOptions {
  // The clock of repaint deadlines, in seconds; the headless pass injects its own.
  std::function<double()> clock = steady_seconds;
  FontSetup fonts = install_default_fonts;
  // Runs after the font atlas was (re)built, with the context current: the
  // window's renderer uploads the atlas here. Without it the atlas gets a
  // placeholder texture id, which is all an off-screen pass needs.
  std::function<void()> fonts_built;
  // An atlas that already holds the fonts of `fonts`, built before the context
  // existed (on another thread while the window opened, with no toolkit
  // context anywhere in the process), and the families it holds: the context
  // uses it as it is for its first frame, and `fonts` for any later rebuild.
  std::shared_ptr<ImFontAtlas> font_atlas;
  paint::FontSet font_set;
  // An off-screen pass (export, printing): painters record their shapes,
  // read with `shapes()` after the frame, instead of drawing them.
  bool record_shapes = false;
  // On screen, keep a copy of what the painters drew as well (the headless pass).
  bool keep_shapes = false;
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
  Cursor cursor = Cursor::Default;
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
  // Keys reach the toolkit's own widgets only through a focused text field,
  // which takes the keys still unconsumed when it is drawn: a key a view
  // consumed never reaches the toolkit, whose keyboard navigation and window
  // switcher stay off. Escape with a popup open (a menu, a combo list)
  // closes the popups and is consumed before any view runs.
  void set_input_filter(InputFilter filter) { input_filter_ = std::move(filter); }
  // Hands an event to the focused text field in the next frame, past the
  // input filter and the shortcuts (which never see it): the menu's Copy,
  // Cut, Select All, Undo and Redo while a field has focus.
  void hand_over(Event event);
  // The events handed over for this frame.
  std::span<const Event> handed_over() const { return handed_over_; }
  // Drops the handed-over events (the focused field took them).
  void take_handed_over() { handed_over_.clear(); }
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

  // --- Fonts and painting ---
  // The font families of the atlas in force, and their measurer.
  const paint::FontSet& fonts() const { return fonts_; }
  const paint::TextMeasurer& measurer() const { return measurer_; }
  // The layout of `text` in `format`, shared with every other call for the
  // same text and format in this frame and the last one: views that lay the
  // same texts out every frame allocate nothing for them (ui::layout).
  std::shared_ptr<const paint::TextLayout> cached_layout(std::string_view text, paint::TextFormat format,
                                                         float wrap_width) const;
  // Why the fonts asked for could not be installed; empty when they were.
  const std::string& font_error() const { return font_error_; }
  bool off_screen() const { return options_.record_shapes; }
  bool keeps_shapes() const { return options_.record_shapes || options_.keep_shapes; }
  // The shapes painted in the last finished frame: all of them off screen, and
  // on screen when the context keeps them; each with its clip rectangle.
  const paint::ShapeList& shapes() const { return last_shapes_; }
  // Painting this frame (ui/paint.h): opacity of disabled and faded scopes.
  float opacity() const { return opacity_.back(); }
  void push_opacity(float factor) { opacity_.push_back(opacity_.back() * factor); }
  void pop_opacity();
  paint::ShapeList& recording() { return shapes_; }
  paint::ScreenTarget& screen_target(ImDrawList* list);

  // --- Window move and cursor ---
  // A rectangle of the current window that moves the window when a drag
  // starts there and nothing drawn above it in this frame covers the point.
  void add_drag_rect(Rect rect);
  // The drag regions of the last finished frame.
  const std::vector<DragRegion>& drag_regions() const { return drag_regions_; }
  void set_cursor(Cursor cursor) { cursor_ = cursor; }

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
  void describe(AccessNode node) { describe_in_place() = std::move(node); }
  // A blank record to fill: the one at this place in the last frame, with the
  // storage of its texts kept, so that a view describing the same widgets
  // every frame allocates nothing.
  AccessNode& describe_in_place();
  std::span<const AccessNode> accessibility() const { return {access_.data(), access_count_}; }

  // --- Style ---
  // The style in force: the innermost style scope's, else the theme's.
  const Style& style() const { return style_overrides_.empty() ? style_for(preference_) : style_overrides_.back(); }
  const Style& style_for(ThemePreference p) const { return styles_[static_cast<int>(p)]; }
  void set_style(ThemePreference p, Style style);
  ThemePreference theme_preference() const { return preference_; }
  void set_theme_preference(ThemePreference p);
  // A style in force for part of a frame, for the context's readers and the
  // toolkit alike (ui::StyleScope in ui/widgets.h); scopes nest.
  void push_style(Style style);
  void pop_style();

  // --- Font setup (in effect from the next frame) ---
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
  // A widget drawn by the toolkit itself, added to the pointer bookkeeping
  // with the last item's rectangle (drag regions beneath it).
  void add_toolkit_item(WidgetId id, Rect rect);

  // --- Text fields (ui/text_field.h) ---
  // The clipboard text a paste into the focused field reads, for one call.
  void set_paste_text(std::optional<std::string> text) { paste_text_ = std::move(text); }

 private:
  void build_fonts();
  void apply_style();
  void mirror_into_toolkit();
  void close_popup_on_escape();
  void order_layers();
  bool windows_settling() const;
  void build_drag_regions();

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
  std::vector<AccessNode> access_;  // the first access_count_ are this frame's
  std::size_t access_count_ = 0;
  Style styles_[2];
  ThemePreference preference_ = ThemePreference::Dark;
  bool style_dirty_ = true;
  std::vector<Style> style_overrides_;
  // The toolkit's style beneath each scope, kept for its end; the entries
  // stay allocated from frame to frame.
  std::vector<std::unique_ptr<ImGuiStyle>> toolkit_styles_;
  bool fonts_dirty_ = true;
  bool adopt_atlas_ = false;  // the first build keeps the atlas it was given
  std::function<std::string()> clipboard_source_;
  std::string clipboard_text_;  // keeps the text handed to the toolkit alive
  std::optional<std::string> paste_text_;
  std::vector<Event> handed_over_, handed_over_next_;

  paint::FontSet fonts_;
  paint::AtlasMeasurer measurer_{fonts_};
  struct CachedLayout {
    paint::TextFormat format;
    float wrap_width = 0;
    std::shared_ptr<const paint::TextLayout> layout;
    std::uint64_t used = 0;  // the frame that last asked for it
  };
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  mutable std::unordered_map<std::string, std::vector<CachedLayout>, TextHash, std::equal_to<>> layouts_;
  // Point lists of painted paths, for the painters to fill again.
  std::vector<std::vector<Vec2>> spare_points_;
  void recycle_shapes(paint::ShapeList& list);
  std::string font_error_;
  std::vector<float> opacity_{1.0f};
  paint::ShapeList shapes_, last_shapes_;
  std::vector<std::unique_ptr<paint::ScreenTarget>> targets_;
  Cursor cursor_ = Cursor::Default;

  struct DragRect {
    Rect rect;
    const void* window = nullptr;
    std::size_t hits_before = 0;  // widgets of the window added before it
  };
  std::vector<DragRect> drag_rects_;
  std::vector<DragRegion> drag_regions_;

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
