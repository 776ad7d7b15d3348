// The breadcrumb bar
//
//   1. Names and segments
//   2. Fitting
//   3. The bar: toggle, ancestors, document segment, document menu, empty rest
#include "breadcrumb/breadcrumb.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "json/utf8.h"
#include "theme/ui_theme.h"
#include "ui/flow.h"
#include "ui/paint.h"
#include "ui/response.h"
#include "ui/widgets.h"

namespace breadcrumb {

namespace fs = std::filesystem;

namespace {

struct Colours {
  // `hover` fills the background under the pointer, `strong` is for the document's name and the
  // hovered toggle, `muted` for ancestors, chevrons and the drop-down mark.
  ui::Color32 hover, strong, muted;
};

Colours colours(theme::Theme theme) {
  switch (theme) {
    case theme::Theme::Light:
      return {ui::Color32::rgb(225, 230, 223), ui::Color32::rgb(35, 39, 37), ui::Color32::rgb(100, 109, 98)};
    case theme::Theme::Sepia:
      return {ui::Color32::rgb(226, 211, 185), ui::Color32::rgb(62, 48, 33), ui::Color32::rgb(120, 98, 70)};
    case theme::Theme::Dark: break;
  }
  // Dark leaves the switch to come here, as would a value outside the enumeration.
  return {ui::Color32::rgb(20, 20, 20), ui::Color32::rgb(205, 205, 205), ui::Color32::rgb(150, 150, 150)};
}

// Measuring and painting share this style; if they differed, the fitted widths would not match the
// drawn text.
constexpr ui::TextStyle kTextStyle{paint::FontFamily::Proportional, kTextSize};
// The chevron is centred in this space, 8.5 points after the label.
constexpr float kAncestorPad = 17;   // a label's width plus this is its segment
// The name starts 4 points in and so ends 21 before the segment's right edge; the mark begins 12
// before it, which leaves 9 points between them.
constexpr float kDocumentPad = 25;   // the document's name plus this is its segment
constexpr float kMarkMinWidth = 20;  // narrower document segments have no drop-down mark

// True for an empty string as well. Only ASCII white space counts.
bool is_blank(std::string_view s) {
  return std::ranges::all_of(s, [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; });
}

// `text` with invalid UTF-8 replaced by U+FFFD, into `out`; well-formed text
// is copied into the storage `out` has.
void assign_lossy(std::string& out, std::string_view text) {
  if (json::is_utf8(text)) {
    out.assign(text);
  } else {
    out = json::lossy_utf8(text);
  }
}

// True for a component that can serve as a name, which rules out the root and the "." and ".."
// steps.
bool ordinary(const fs::path& component) {
  const std::string& c = component.native();
  return !c.empty() && c != "." && c != ".." && c != "/";
}

bool skipped(const fs::path& component) { return component.native().empty() || component.native() == "."; }

// Moves to the next component that matters for a comparison, so "/a/./b" and "/a/b/" walk through
// the same names.
fs::path::iterator skip(fs::path::iterator it, fs::path::iterator end) {
  while (it != end && skipped(*it)) ++it;
  return it;
}

// The name a path ends in: its last component that is not empty (a
// trailing separator); none for "." at the end.
const fs::path* last_component(const fs::path& path) {
  const fs::path* last = nullptr;
  for (const fs::path& c : path) {
    if (!c.native().empty()) last = &c;
  }
  return last;
}

// "/music/book/" gives "book". A path without a usable last name, such as "/" or "a/..", is shown
// whole.
void assign_name(std::string& out, const fs::path& path) {
  const fs::path* last = last_component(path);
  if (last && ordinary(*last)) {
    assign_lossy(out, last->native());
  } else {
    assign_lossy(out, path.native());
  }
}

// `used` counts the names written this time; strings beyond it are left from an earlier call and
// are overwritten first, which reuses their storage. The caller has to cut the list to `used` at
// the end.
void append(std::vector<std::string>& list, std::size_t& used, std::string_view text) {
  if (used == list.size()) list.emplace_back();
  assign_lossy(list[used++], text);
}

}  // namespace

// --- 1. Names and segments --------------------------------------------------------------------

std::string_view display_title(std::string_view title) { return is_blank(title) ? kUntitled : title; }

// The same form that `path_segments` gives `full_text` for a document without a file.
std::string unsaved_text(std::string_view title) {
  std::string out(title);
  out += " \u00b7 ";
  out += kUnsaved;
  return out;
}

std::string file_name_lossy(const fs::path& path) {
  std::string out;
  assign_name(out, path);
  return out;
}

// Rewrites every part of `s`, whatever it held before. With the root "/lib", the file
// "/lib/jazz/a.txt" gives the ancestors "lib" and "jazz" and the document "a.txt"; a file outside
// the root gets just its direct folder, so "/home/x/a.txt" has the single ancestor "x".
void path_segments(const BreadcrumbContext& context, Segments& s) {
  std::size_t used = 0;
  if (const fs::path* file = context.active_file) {
    assign_name(s.document, *file);
    assign_lossy(s.full_text, file->native());
    // The file's folders are its components before its name.
    const fs::path* name = last_component(*file);
    // The name is found by address, not by text: in "a/b/a" the last component must match, not the
    // first.
    auto parent_end = file->begin();
    for (auto it = file->begin(); it != file->end(); ++it) {
      if (&*it == name) parent_end = it;
    }
    // A bare "a.txt" has nothing before its name and gets no ancestors.
    const bool has_parent = name && ordinary(*name) && parent_end != file->begin();

    bool inside = false;
    auto at = file->begin();
    if (has_parent && context.workspace_root && !context.workspace_root->empty()) {
      // Inside until a root component differs or the file's folders run out. Whole components are
      // compared as text, so "/library/a.txt" does not count as inside "/lib", and links are not
      // resolved.
      inside = true;
      const fs::path& root = *context.workspace_root;
      at = skip(file->begin(), parent_end);
      for (auto r = skip(root.begin(), root.end()); r != root.end(); r = skip(std::next(r), root.end())) {
        if (at == parent_end || at->native() != r->native()) {
          inside = false;
          break;
        }
        // After the loop `at` stands on the first folder below the root, where the ancestors
        // continue.
        at = skip(std::next(at), parent_end);
      }
    }
    if (inside) {
      if (used == s.ancestors.size()) s.ancestors.emplace_back();
      // The whole root is one segment, shown by its last name; the folders above it are left out.
      assign_name(s.ancestors[used++], *context.workspace_root);
      for (; at != parent_end; ++at) {
        if (ordinary(*at)) append(s.ancestors, used, at->native());
      }
    } else if (has_parent) {
      const fs::path& folder = *std::prev(parent_end);
      // "/a.txt" shows "/" as its folder. A step such as ".." has no name of its own, so
      // "x/../a.txt" shows the parent path "x/..".
      if (ordinary(folder) || folder.native() == "/") {
        append(s.ancestors, used, folder.native());
      } else {
        if (used == s.ancestors.size()) s.ancestors.emplace_back();
        assign_name(s.ancestors[used++], file->parent_path());
      }
    }
    // Drops the names left over from a longer path.
    s.ancestors.resize(used);
    return;
  }
  const std::string_view d = display_title(context.title);
  // Without a title the unsaved mark itself becomes the document's name; with one, the mark stands
  // before the title as its only ancestor.
  if (d == kUntitled) {
    s.document.assign(kUnsaved);
  } else {
    append(s.ancestors, used, kUnsaved);
    s.document.assign(d);
  }
  s.ancestors.resize(used);
  s.full_text.assign(d);
  s.full_text += " \u00b7 ";
  s.full_text += kUnsaved;
}

Segments path_segments(const BreadcrumbContext& context) {
  Segments s;
  path_segments(context, s);
  return s;
}

// --- 2. Fitting --------------------------------------------------------------------------------------

Fitted fit_segments(std::span<const std::string> ancestors, std::string_view document, float avail,
                    const WidthFn& width) {
  Fitted f;
  // An index equal to the count means that no ancestor is shown, the result when not even the
  // ellipsis fits.
  f.first = ancestors.size();
  // The document takes its width first; ancestors share what remains.
  f.document_width = std::min(width(document) + kDocumentPad, avail);
  const float room = avail - f.document_width;
  float all = 0;
  for (const std::string& a : ancestors) all += width(a) + kAncestorPad;
  if (all <= room) {
    f.first = 0;
    return f;
  }
  // With 200 points and a document of 80, the room is 120. Three ancestors of 50 need 150, so an
  // ellipsis of 25 leaves 95: the last ancestor fits, the one before needs 50 of the remaining 45,
  // and `first` is 2.
  float left = room - (width(kEllipsis) + kAncestorPad);
  if (left < 0) return f;
  f.ellipsis = true;
  // Goes from the nearest folder outwards, so the outermost ones give way first.
  while (f.first > 0) {
    const float w = width(ancestors[f.first - 1]) + kAncestorPad;
    if (w > left) break;
    left -= w;
    --f.first;
  }
  return f;
}

// Gives the whole name if it fits, otherwise the longest beginning that fits with an ellipsis, and
// an empty text when the ellipsis alone is too wide.
void shown_name(std::string_view name, float budget, const WidthFn& width, std::string& out) {
  if (width(name) <= budget) {
    out.assign(name);
    return;
  }
  out.clear();
  if (width(kEllipsis) > budget) return;
  // Bisection over the character boundaries: k characters are the bytes up
  // to the k-th boundary.
  auto boundary = [&](std::size_t k) {
    // Returns the byte length of the first `k` characters; a `k` past the end gives the whole
    // name.
    std::size_t i = 0;
    for (std::size_t n = 0; n < k && i < name.size(); ++n) {
      ++i;
      while (i < name.size() && (static_cast<unsigned char>(name[i]) & 0xC0) == 0x80) ++i;
    }
    return i;
  };
  std::size_t chars = 0;
  // Counts the bytes that are not continuation bytes, one for each character.
  for (const char c : name) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  // Builds the trial text in `out` itself. The last trial may have been too wide, which is why the
  // text for `lo` is built once more after the search.
  auto candidate = [&](std::size_t k) {
    out.assign(name.substr(0, boundary(k)));
    out += kEllipsis;
    return width(out);
  };
  // `lo` characters are known to fit, zero at first because the ellipsis fits; more than `hi` are
  // taken not to.
  std::size_t lo = 0, hi = chars;
  while (lo < hi) {
    // Rounded up so that the range shrinks each time: with 4 and 5 it tries 5, whereas 4 would
    // leave `lo` where it was for ever.
    const std::size_t mid = lo + (hi - lo + 1) / 2;
    if (candidate(mid) <= budget) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  (void)candidate(lo);
}

std::string shown_name(std::string_view name, float budget, const WidthFn& width) {
  std::string out;
  shown_name(name, budget, width, out);
  return out;
}

// The colour only completes the call; the width does not depend on it.
float segment_width(const ui::Context& ctx, std::string_view text) {
  return ui::layout(ctx, text, kTextStyle, colours(theme::current(ctx)).strong)->size.x;
}

// --- 3. The bar -----------------------------------------------------------------------------------

namespace {

// `cy` is the vertical centre of the text, `x` its left edge.
void paint_label(ui::Context& ctx, paint::Painter& p, std::string_view text, float x, float cy, ui::Color32 colour) {
  auto layout = ui::layout(ctx, text, kTextStyle, colour);
  p.text({x, cy - layout->size.y / 2}, layout);
}

void paint_toggle_icon(paint::Painter& p, ui::Rect toggle, bool sidebar, ui::Color32 colour) {
  const ui::Vec2 c = toggle.center();
  // A frame of 15 by 13 points around the centre, divided 5 points from its left edge. The narrow
  // part gets a filled strip while the sidebar is visible.
  const ui::Rect icon{{c.x - 7.5f, c.y - 6.5f}, {c.x + 7.5f, c.y + 6.5f}};
  const paint::Stroke stroke{1, colour.premultiplied()};
  p.rect_stroke(icon, 2, stroke);
  p.line_segment({icon.min.x + 5, icon.min.y}, {icon.min.x + 5, icon.max.y}, stroke);
  if (sidebar) p.rect_filled({{icon.min.x + 2, icon.min.y + 2}, {icon.min.x + 4, icon.max.y - 2}}, 0, colour.premultiplied());
}

// The regions of this frame, written over those of the last one so that
// their storage is kept.
class Regions {
 public:
  explicit Regions(ui::Context& ctx) : list_(ctx.memory().publish<std::vector<BreadcrumbRegion>>(kRegionsKey)) {}
  // Cuts off regions left from a longer frame. Until then the tail of the list may hold old
  // entries, so `used_` gives the true count.
  ~Regions() { list_.resize(used_); }
  // A copy would cut the shared list a second time, to its own count.
  Regions(const Regions&) = delete;
  Regions& operator=(const Regions&) = delete;

  // `index` is a tab's position for the document and the menu rows, and empty for the toggle and
  // the ancestors.
  void add(std::optional<std::size_t> index, std::string_view label, RegionKind kind, ui::Rect rect) {
    if (used_ == list_.size()) list_.emplace_back();
    BreadcrumbRegion& r = list_[used_++];
    r.index = index;
    r.label.assign(label);
    r.kind = kind;
    r.rect = rect;
  }
  std::size_t size() const { return used_; }

 private:
  std::vector<BreadcrumbRegion>& list_;
  std::size_t used_ = 0;
};

// The texts of one frame, kept between frames for their storage only.
struct Scratch {
  Segments segments;
  // The document's name as shortened for this frame; `segments.document` keeps it whole.
  std::string shown;
  std::string hover;
};

void describe(ui::Context& ctx, ui::WidgetId id, ui::Role role, std::string_view label, std::optional<bool> selected,
              ui::Rect rect) {
  // The node is filled in place, so the fields that do not apply are reset as well, the shortcut
  // among them.
  ui::AccessNode& node = ctx.describe_in_place();
  node.id = id;
  node.role = role;
  node.label.assign(label);
  node.selected = selected;
  node.enabled = true;
  node.rect = rect;
  node.shortcut.clear();
}

bool menu_open(ui::WidgetId menu) { return ImGui::IsPopupOpen(menu, 0); }

// Adds one region and one row per tab; a click records an action and closes the menu, and the
// caller does the switching.
void document_menu(ui::Context& ctx, const BreadcrumbContext& context, ui::WidgetId menu, ui::Rect segment,
                   Regions& regions, std::vector<BreadcrumbAction>& actions) {
  if (!menu_open(menu)) return;
  const float content = ctx.screen_rect().width();
  // A window 1000 wide gives 280, one of 250 gives 230, and one of 90 gives the minimum of 100.
  const float width = std::max(std::min(content - 20, 280.0f), 100.0f);
  ImGui::SetNextWindowPos(ImVec2(segment.min.x, segment.max.y), ImGuiCond_Appearing);
  ImGui::SetNextWindowSize(ImVec2(width, 0));
  if (!ui::begin_popup(menu)) return;
  for (std::size_t i = 0; i < context.tab_titles.size(); ++i) {
    const auto& [title, file] = context.tab_titles[i];
    const std::string_view d = display_title(title);
    const std::string label = file ? file_name_lossy(*file) : std::string(d);
    // Tabs may share a name and all rows use the id "tab", so the index tells them apart.
    ImGui::PushID(static_cast<int>(i));
    const ui::Response row = ui::selectable(ctx, label, i == context.active_tab,
                                            {.min_size = {ui::available_width(ctx), 0}, .id = "tab"});
    ImGui::PopID();
    regions.add(i, label, RegionKind::Tab, row.rect);
    // The text is put together only for the row under the pointer: the full path of a file, or the
    // title with the unsaved mark.
    if (row.hovered) ui::hover_text(ctx, row, file ? json::lossy_utf8(file->native()) : unsaved_text(d));
    if (row.clicked) {
      actions.push_back(BreadcrumbAction::switch_tab(i));
      ui::close_current_popup();
    }
  }
  ui::end_popup();
}

}  // namespace

// Lays out, draws and handles the bar from left to right in one pass and returns the clicks as
// actions in the order they were met. Each part starts where the one before ended, so the order of
// the steps fixes the positions.
std::vector<BreadcrumbAction> ui(ui::Context& ctx, const BreadcrumbContext& context) {
  std::vector<BreadcrumbAction> actions;
  // Lives until the function returns, so the list is cut after the menu has added its rows.
  Regions regions(ctx);
  Scratch& scratch = ctx.memory().get_or_insert(ui::Id::key("breadcrumb_scratch"), Scratch{});
  const Colours c = colours(theme::current(ctx));
  const ui::Rect bar = ui::allocate(ctx, {std::max(ui::available_width(ctx), 0.0f), kBarHeight});
  const float L = bar.min.x, T = bar.min.y, R = bar.max.x, B = bar.max.y;
  const float cy = (T + B) / 2;
  ImGui::PushID("breadcrumb");
  (void)ui::interact(ctx, ui::widget_id("bar"), bar, ui::Sense::hover());
  paint::Painter p = ui::painter(ctx);

  // The files panel's toggle.
  const ui::Rect toggle{{L, T}, {L + std::min(R - L, kToggleWidth), T + kBarHeight}};
  const ui::Response t = ui::interact(ctx, ui::widget_id("files"), toggle, ui::Sense::click_only());
  if (t.hovered) {
    p.rect_filled({{toggle.min.x + 1, toggle.min.y + 4}, {toggle.max.x - 1, toggle.max.y - 4}}, 4, c.hover.premultiplied());
  }
  paint_toggle_icon(p, toggle, context.sidebar_visible, t.hovered ? c.strong : c.muted);
  if (t.clicked) actions.push_back(BreadcrumbAction::toggle_files());
  ui::hover_text(ctx, t, kToggleHover);
  describe(ctx, t.id, ui::Role::Toggle, kFilesPanel, context.sidebar_visible, toggle);
  regions.add(std::nullopt, kFilesPanel, RegionKind::Sidebar, toggle);

  // The path.
  const Segments& s = scratch.segments;
  // `s` refers to these segments, so they have to be filled before the fitting below reads them.
  path_segments(context, scratch.segments);
  const WidthFn width = [&ctx](std::string_view text) { return segment_width(ctx, text); };
  const float x0 = std::min(toggle.max.x + 5, R);
  // Keeps 3 points free at the right: with the toggle ending at 40 and the bar at 300, `x0` is 45
  // and 252 points remain.
  const float avail = std::max(R - x0 - 3, 0.0f);
  const Fitted fitted = fit_segments(s.ancestors, s.document, avail, width);

  float x = x0;
  // Draws one segment at `x` and moves `x` to its end, so calls have to run from the outermost
  // folder inwards.
  auto ancestor = [&](std::string_view label) {
    const float w = width(label);
    const ui::Rect r{{x, T}, {x + w + kAncestorPad, B}};
    // The running region count serves as the id; the toggle has already taken one, so the first
    // ancestor gets 1.
    const ui::Response a = ui::interact(ctx, ui::widget_id("ancestor", static_cast<std::int64_t>(regions.size())), r,
                                        ui::Sense::hover());
    paint_label(ctx, p, label, x, cy, c.muted);
    const float cx = x + w + 8.5f;
    // Two segments, not a path: nothing to allocate.
    const paint::Stroke chevron{1, c.muted.premultiplied()};
    p.line_segment({cx - 1.5f, cy - 3}, {cx + 1.5f, cy}, chevron);
    p.line_segment({cx + 1.5f, cy}, {cx - 1.5f, cy + 3}, chevron);
    ui::hover_text(ctx, a, s.full_text);
    regions.add(std::nullopt, label, RegionKind::Ancestor, r);
    x = r.max.x;
  };
  // Stands in for the ancestors before `fitted.first`, and so has to come before them.
  if (fitted.ellipsis) ancestor(kEllipsis);
  for (std::size_t i = fitted.first; i < s.ancestors.size(); ++i) ancestor(s.ancestors[i]);

  // The document's own segment, which opens the document menu.
  const float x_end = x + fitted.document_width;
  const ui::Rect doc{{x, T}, {x_end, B}};
  const ui::WidgetId menu_id = ui::widget_id("document_menu");
  const ui::Response d = ui::interact(ctx, ui::widget_id("document"), doc, ui::Sense::click_only());
  if (d.hovered) p.rect_filled({{x, T + 4}, {x_end, B - 4}}, 4, c.hover.premultiplied());
  shown_name(s.document, std::max(fitted.document_width - kDocumentPad, 0.0f), width, scratch.shown);
  if (!scratch.shown.empty()) paint_label(ctx, p, scratch.shown, x + 4, cy, c.strong);
  if (fitted.document_width >= kMarkMinWidth) {
    const paint::Stroke mark{1, c.muted.premultiplied()};
    p.line_segment({x_end - 12, cy - 1.5f}, {x_end - 9, cy + 1.5f}, mark);
    p.line_segment({x_end - 9, cy + 1.5f}, {x_end - 6, cy - 1.5f}, mark);
  }
  // The region and the accessibility node carry the whole name, even when the bar shows it
  // shortened.
  regions.add(context.active_tab, s.document, RegionKind::Document, doc);
  describe(ctx, d.id, ui::Role::Button, s.document, std::nullopt, doc);
  if (d.hovered) {
    scratch.hover.assign(s.full_text);
    scratch.hover += '\n';
    scratch.hover += kSwitchDocument;
    ui::hover_text(ctx, d, scratch.hover);
  }
  // A click on the segment of an open menu closes the popups and gives the focus back to the
  // window beneath.
  if (d.clicked) {
    if (menu_open(menu_id)) {
      ImGui::ClosePopupToLevel(0, true);
    } else {
      ui::open_popup(menu_id);
    }
  }
  // Comes after the click, so a menu opened in this frame can be drawn in it.
  document_menu(ctx, context, menu_id, doc, regions, actions);

  // The empty rest moves the window.
  if (R - x_end > 3) ctx.add_drag_rect({{x_end, T}, {R, B}});
  ImGui::PopID();
  return actions;
}

}  // namespace breadcrumb
