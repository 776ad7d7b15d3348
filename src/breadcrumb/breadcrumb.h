// The breadcrumb bar: the 30-point strip above the sheet with the files
// panel's toggle, where the current document lies (its folders, then its
// name) and an empty rest that moves the window.
//
//   std::vector<BreadcrumbAction> actions = breadcrumb::ui(ctx, context);
//   ...the frame carries them out in order after the call...
//
// The bar keeps nothing between frames. A click on the document's name opens
// the document menu, one row per open tab. Each frame it is drawn it publishes
// what it drew under "breadcrumb_regions" (breadcrumb/region.h).
//
// The fitting rules are pure functions of a width function, so they can be
// checked without fonts: `path_segments`, `fit_segments`, `shown_name`. The
// bar fills the texts of one frame into buffers kept in the UI memory, so an
// unchanged frame allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "breadcrumb/region.h"
#include "ui/context.h"

namespace breadcrumb {

inline constexpr float kBarHeight = 30;
inline constexpr float kToggleWidth = 28;
inline constexpr float kTextSize = 12;
inline constexpr std::string_view kEllipsis = "\u2026";
inline constexpr std::string_view kUntitled = "Untitled";
inline constexpr std::string_view kUnsaved = "Unsaved";
inline constexpr std::string_view kFilesPanel = "Files panel";
// The menu labels its key equivalents this way on Linux.
inline constexpr std::string_view kToggleHover = "Show or hide files \u00b7 Ctrl+B";
inline constexpr std::string_view kSwitchDocument = "Switch document";

using TabTitle = std::pair<std::string, std::optional<std::filesystem::path>>;

// What the bar reads of the editor, once per frame; the paths are borrowed
// and may be absent (null).
struct BreadcrumbContext {
  std::string_view title;                // of the current chart
  std::span<const TabTitle> tab_titles;  // one per open tab, in tab order
  const std::filesystem::path* workspace_root = nullptr;
  const std::filesystem::path* active_file = nullptr;
  std::size_t active_tab = 0;
  bool sidebar_visible = false;
};

struct BreadcrumbAction {
  enum class Tag : std::uint8_t { ToggleFiles = 0, SwitchTab = 1 };
  Tag tag = Tag::ToggleFiles;
  std::size_t value = 0;  // the tab index of SwitchTab; 0 for ToggleFiles

  static constexpr BreadcrumbAction toggle_files() { return {Tag::ToggleFiles, 0}; }
  static constexpr BreadcrumbAction switch_tab(std::size_t index) { return {Tag::SwitchTab, index}; }
  friend bool operator==(const BreadcrumbAction&, const BreadcrumbAction&) = default;
};

// Draws the bar at the cursor of the current toolkit window, over the width
// left there, and returns this frame's actions.
std::vector<BreadcrumbAction> ui(ui::Context& ctx, const BreadcrumbContext& context);

// The last component of the path when it is an ordinary name, invalid UTF-8
// replaced by U+FFFD; else (a root, "." or "..", an empty path) the whole
// path's text, replaced alike.
std::string file_name_lossy(const std::filesystem::path& path);

// The text's width on one line at 12 points in the bar's font.
float segment_width(const ui::Context& ctx, std::string_view text);

using WidthFn = std::function<float(std::string_view)>;

// The folders before the document, its name, and the full text of the hover texts.
struct Segments {
  std::vector<std::string> ancestors;  // outermost first
  std::string document;
  std::string full_text;
  friend bool operator==(const Segments&, const Segments&) = default;
};
Segments path_segments(const BreadcrumbContext& context);
// The same into `out`, keeping its storage.
void path_segments(const BreadcrumbContext& context, Segments& out);

// The ancestors shown in front of the document segment within `avail`
// points, and the document segment's width. The shown ones are always the
// nearest: those from `first` on.
struct Fitted {
  bool ellipsis = false;  // a "…" segment stands in front of the kept ones
  std::size_t first = 0;  // the first ancestor shown; the count of ancestors when none is
  float document_width = 0;
  friend bool operator==(const Fitted&, const Fitted&) = default;
};
Fitted fit_segments(std::span<const std::string> ancestors, std::string_view document, float avail,
                    const WidthFn& width);

// The document's name within `budget` points: whole, else its longest prefix
// (cut at a character boundary) followed by "…", else empty.
std::string shown_name(std::string_view name, float budget, const WidthFn& width);
// The same into `out`, keeping its storage.
void shown_name(std::string_view name, float budget, const WidthFn& width, std::string& out);

// "{} · Unsaved".
std::string unsaved_text(std::string_view title);
// The title, or "Untitled" when it is empty or only white space.
std::string_view display_title(std::string_view title);

}  // namespace breadcrumb
