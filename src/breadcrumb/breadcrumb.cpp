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
  return {ui::Color32::rgb(20, 20, 20), ui::Color32::rgb(205, 205, 205), ui::Color32::rgb(150, 150, 150)};
}

constexpr ui::TextStyle kTextStyle{paint::FontFamily::Proportional, kTextSize};
constexpr float kAncestorPad = 17;   // a label's width plus this is its segment
constexpr float kDocumentPad = 25;   // the document's name plus this is its segment
constexpr float kMarkMinWidth = 20;  // narrower document segments have no drop-down mark

bool is_blank(std::string_view s) {
  return std::ranges::all_of(s, [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; });
}

std::string display(const fs::path& path) { return json::lossy_utf8(path.native()); }

// The path without separators at its end, unless it is only a root.
fs::path without_trailing_separators(const fs::path& path) {
  std::string s = path.native();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return fs::path(s);
}

// The components as they stand, empty ones (trailing separators) and "."
// dropped, so that "/lib/" and "/lib" compare as one folder.
std::vector<fs::path> components(const fs::path& path) {
  std::vector<fs::path> out;
  for (const fs::path& c : path) {
    if (c.empty() || c == ".") continue;
    out.push_back(c);
  }
  return out;
}

// The folders of `parent` below `root`, when `parent` lies under `root`.
std::optional<std::vector<fs::path>> relative_folders(const fs::path& parent, const fs::path& root) {
  const std::vector<fs::path> p = components(parent), r = components(root);
  if (r.size() > p.size() || !std::equal(r.begin(), r.end(), p.begin())) return std::nullopt;
  std::vector<fs::path> rest;
  for (std::size_t i = r.size(); i < p.size(); ++i) {
    if (p[i] == "..") continue;
    rest.push_back(p[i]);
  }
  return rest;
}

// The parent folder, none for a root or a path of one relative name.
std::optional<fs::path> parent_of(const fs::path& path) {
  const fs::path trimmed = without_trailing_separators(path);
  if (!trimmed.has_relative_path()) return std::nullopt;
  fs::path parent = trimmed.parent_path();
  if (parent.empty()) return std::nullopt;
  return parent;
}

}  // namespace

// --- 1. Names and segments --------------------------------------------------------------------

std::string_view display_title(std::string_view title) { return is_blank(title) ? kUntitled : title; }

std::string unsaved_text(std::string_view title) {
  std::string out(title);
  out += " \u00b7 ";
  out += kUnsaved;
  return out;
}

std::string file_name_lossy(const fs::path& path) {
  const fs::path trimmed = without_trailing_separators(path);
  if (trimmed.has_relative_path()) {
    const fs::path name = trimmed.filename();
    if (!name.empty() && name != "." && name != "..") return json::lossy_utf8(name.native());
  }
  return display(path);
}

Segments path_segments(const BreadcrumbContext& context) {
  Segments s;
  if (context.active_file) {
    const fs::path& file = *context.active_file;
    s.document = file_name_lossy(file);
    s.full_text = display(file);
    const std::optional<fs::path> parent = parent_of(file);
    std::optional<std::vector<fs::path>> inside;
    if (context.workspace_root && parent) inside = relative_folders(*parent, *context.workspace_root);
    if (inside) {
      s.ancestors.push_back(file_name_lossy(*context.workspace_root));
      for (const fs::path& folder : *inside) s.ancestors.push_back(json::lossy_utf8(folder.native()));
    } else if (parent) {
      s.ancestors.push_back(file_name_lossy(*parent));
    }
    return s;
  }
  const std::string_view d = display_title(context.title);
  if (d == kUntitled) {
    s.document = kUnsaved;
  } else {
    s.ancestors.emplace_back(kUnsaved);
    s.document = d;
  }
  s.full_text = unsaved_text(d);
  return s;
}

// --- 2. Fitting --------------------------------------------------------------------------------------

Fitted fit_segments(std::span<const std::string> ancestors, std::string_view document, float avail,
                    const WidthFn& width) {
  Fitted f;
  f.document_width = std::min(width(document) + kDocumentPad, avail);
  const float room = avail - f.document_width;
  float all = 0;
  for (const std::string& a : ancestors) all += width(a) + kAncestorPad;
  if (all <= room) {
    for (std::size_t i = 0; i < ancestors.size(); ++i) f.shown.push_back(i);
    return f;
  }
  float left = room - (width(kEllipsis) + kAncestorPad);
  if (left < 0) return f;
  f.ellipsis = true;
  for (std::size_t i = ancestors.size(); i-- > 0;) {
    const float w = width(ancestors[i]) + kAncestorPad;
    if (w > left) break;
    left -= w;
    f.shown.insert(f.shown.begin(), i);
  }
  return f;
}

std::string shown_name(std::string_view name, float budget, const WidthFn& width) {
  if (width(name) <= budget) return std::string(name);
  if (width(kEllipsis) > budget) return {};
  // The character boundaries after the first one, so boundaries[k] is the
  // byte length of the first k characters.
  std::vector<std::size_t> boundaries{0};
  for (std::size_t i = 1; i <= name.size(); ++i) {
    if (i == name.size() || (static_cast<unsigned char>(name[i]) & 0xC0) != 0x80) boundaries.push_back(i);
  }
  auto candidate = [&](std::size_t k) {
    std::string s(name.substr(0, boundaries[k]));
    s += kEllipsis;
    return s;
  };
  std::size_t lo = 0, hi = boundaries.size() - 1;
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo + 1) / 2;
    if (width(candidate(mid)) <= budget) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  return candidate(lo);
}

float segment_width(const ui::Context& ctx, std::string_view text) {
  return ui::layout(ctx, text, kTextStyle, colours(theme::current(ctx)).strong)->size.x;
}

// --- 3. The bar -----------------------------------------------------------------------------------

namespace {

void paint_label(ui::Context& ctx, paint::Painter& p, std::string_view text, float x, float cy, ui::Color32 colour) {
  auto layout = ui::layout(ctx, text, kTextStyle, colour);
  p.text({x, cy - layout->size.y / 2}, layout);
}

void paint_toggle_icon(paint::Painter& p, ui::Rect toggle, bool sidebar, ui::Color32 colour) {
  const ui::Vec2 c = toggle.center();
  const ui::Rect icon{{c.x - 7.5f, c.y - 6.5f}, {c.x + 7.5f, c.y + 6.5f}};
  const paint::Stroke stroke{1, colour.premultiplied()};
  p.rect_stroke(icon, 2, stroke);
  p.line_segment({icon.min.x + 5, icon.min.y}, {icon.min.x + 5, icon.max.y}, stroke);
  if (sidebar) p.rect_filled({{icon.min.x + 2, icon.min.y + 2}, {icon.min.x + 4, icon.max.y - 2}}, 0, colour.premultiplied());
}

void document_menu(ui::Context& ctx, const BreadcrumbContext& context, ui::WidgetId menu, ui::Rect segment,
                   std::vector<BreadcrumbRegion>& regions, std::vector<BreadcrumbAction>& actions) {
  if (!ImGui::IsPopupOpen(menu, 0)) return;
  const float content = ctx.screen_rect().width();
  const float width = std::max(std::min(content - 20, 280.0f), 100.0f);
  ImGui::SetNextWindowPos(ImVec2(segment.min.x, segment.max.y), ImGuiCond_Appearing);
  ImGui::SetNextWindowSize(ImVec2(width, 0));
  if (!ui::begin_popup(menu)) return;
  for (std::size_t i = 0; i < context.tab_titles.size(); ++i) {
    const auto& [title, file] = context.tab_titles[i];
    const std::string_view d = display_title(title);
    const std::string label = file ? file_name_lossy(*file) : std::string(d);
    ImGui::PushID(static_cast<int>(i));
    const ui::Response row = ui::selectable(ctx, label, i == context.active_tab,
                                            {.min_size = {ui::available_width(ctx), 0}, .id = "tab"});
    ImGui::PopID();
    regions.push_back({i, label, RegionKind::Tab, row.rect});
    ui::hover_text(ctx, row, file ? display(*file) : unsaved_text(d));
    if (row.clicked) {
      actions.push_back(BreadcrumbAction::switch_tab(i));
      ui::close_current_popup();
    }
  }
  ui::end_popup();
}

}  // namespace

std::vector<BreadcrumbAction> ui(ui::Context& ctx, const BreadcrumbContext& context) {
  std::vector<BreadcrumbAction> actions;
  std::vector<BreadcrumbRegion> regions;
  const Colours c = colours(theme::current(ctx));
  const ui::Vec2 at = ui::cursor(ctx);
  const ui::Rect bar = ui::allocate(ctx, {std::max(ui::available_width(ctx), 0.0f), kBarHeight});
  const float L = bar.min.x, T = bar.min.y, R = bar.max.x, B = bar.max.y;
  const float cy = (T + B) / 2;
  (void)at;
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
  ctx.describe({t.id, ui::Role::Toggle, std::string(kFilesPanel), context.sidebar_visible, true, toggle, {}});
  regions.push_back({std::nullopt, std::string(kFilesPanel), RegionKind::Sidebar, toggle});

  // The path.
  const Segments s = path_segments(context);
  const WidthFn width = [&](std::string_view text) { return segment_width(ctx, text); };
  const float x0 = std::min(toggle.max.x + 5, R);
  const float avail = std::max(R - x0 - 3, 0.0f);
  const Fitted fitted = fit_segments(s.ancestors, s.document, avail, width);

  float x = x0;
  auto ancestor = [&](std::string_view label) {
    const float w = width(label);
    const ui::Rect r{{x, T}, {x + w + kAncestorPad, B}};
    const ui::Response a = ui::interact(ctx, ui::widget_id("ancestor", static_cast<std::int64_t>(regions.size())), r,
                                        ui::Sense::hover());
    paint_label(ctx, p, label, x, cy, c.muted);
    const float cx = x + w + 8.5f;
    p.line({{cx - 1.5f, cy - 3}, {cx + 1.5f, cy}, {cx - 1.5f, cy + 3}}, {1, c.muted.premultiplied()});
    ui::hover_text(ctx, a, s.full_text);
    regions.push_back({std::nullopt, std::string(label), RegionKind::Ancestor, r});
    x = r.max.x;
  };
  if (fitted.ellipsis) ancestor(kEllipsis);
  for (const std::size_t i : fitted.shown) ancestor(s.ancestors[i]);

  // The document's own segment, which opens the document menu.
  const float x_end = x + fitted.document_width;
  const ui::Rect doc{{x, T}, {x_end, B}};
  const ui::WidgetId doc_id = ui::widget_id("document");
  const ui::WidgetId menu_id = ui::widget_id("document_menu");
  const ui::Response d = ui::interact(ctx, doc_id, doc, ui::Sense::click_only());
  if (d.hovered) p.rect_filled({{x, T + 4}, {x_end, B - 4}}, 4, c.hover.premultiplied());
  const std::string shown = shown_name(s.document, std::max(fitted.document_width - kDocumentPad, 0.0f), width);
  if (!shown.empty()) paint_label(ctx, p, shown, x + 4, cy, c.strong);
  if (fitted.document_width >= kMarkMinWidth) {
    p.line({{x_end - 12, cy - 1.5f}, {x_end - 9, cy + 1.5f}, {x_end - 6, cy - 1.5f}}, {1, c.muted.premultiplied()});
  }
  regions.push_back({context.active_tab, s.document, RegionKind::Document, doc});
  ctx.describe({d.id, ui::Role::Button, s.document, std::nullopt, true, doc, {}});
  std::string hover = s.full_text;
  hover += '\n';
  hover += kSwitchDocument;
  ui::hover_text(ctx, d, hover);
  if (d.clicked) {
    if (ImGui::IsPopupOpen(menu_id, 0)) {
      ImGui::ClosePopupToLevel(0, true);
    } else {
      ui::open_popup(menu_id);
    }
  }
  document_menu(ctx, context, menu_id, doc, regions, actions);

  // The empty rest moves the window.
  if (R - x_end > 3) ctx.add_drag_rect({{x_end, T}, {R, B}});
  ImGui::PopID();

  ctx.memory().publish<std::vector<BreadcrumbRegion>>(kRegionsKey) = std::move(regions);
  return actions;
}

}  // namespace breadcrumb
