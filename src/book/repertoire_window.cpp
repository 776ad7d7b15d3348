/*
 * Draws the repertoire window's body from top to bottom and takes in the answers of the library
 * scan and the history scan. The rows share one `RepertoireState`: a click in the filter row sets
 * `selected_setlist`, and the setlist section and song rows further down look that name up in
 * `local.lists` within the same pass. Edits of the catalog set `requests.save`, while opening,
 * playing and copying leave a value in `requests` for the caller. Polling replaces `songs` and
 * `synced_history`, which the body then lists, and the body shows a spinner as long as `song_scan`
 * is set.
 */
#include "book/repertoire_window.h"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <system_error>

#include "book/library_scan.h"
#include "explorer/natural_name.h"
#include "notation/text.h"
#include "ui/flow.h"
#include "ui/paint.h"
#include "ui/response.h"
#include "ui/scroll.h"
#include "ui/text_field.h"
#include "ui/widgets.h"

namespace book {

namespace fs = std::filesystem;

namespace {

// In seconds. Each unanswered poll asks again, so frames keep coming until the channel answers or
// closes.
constexpr double kAnswerRepaint = 0.075;
// Counted in characters, not bytes, so an accented letter uses up one.
constexpr std::size_t kCopyTitleChars = 185;

// Replaces the first "{}" only; a pattern without one comes back unchanged, and a "{}" inside
// `value` is not expanded.
std::string fill(std::string_view pattern, std::string_view value) {
  std::string out(pattern);
  if (const std::size_t at = out.find("{}"); at != std::string::npos) out.replace(at, 2, value);
  return out;
}

// A row of items that goes on below when the next item would pass the
// right edge of the content region.
class WrapRow {
 public:
  // The right edge is fixed here, so the row has to be built while the cursor stands at the start
  // of its line, before the first item.
  explicit WrapRow(const ui::Context& ctx)
      : right_(ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x),
        gap_(ctx.style().spacing.item_spacing.x) {}
  // Before an item `width` points wide.
  void next(float width) {
    // Measures from the item drawn last, so nothing may be drawn between `next` and the item it
    // announces. With the edge at 300, a gap of 8 and the last item ending at 200, a width of 92
    // stays on the line and 93 goes below.
    if (!first_ && ImGui::GetItemRectMax().x + gap_ + width <= right_) ImGui::SameLine(0, gap_);
    first_ = false;
  }

 private:
  float right_;
  float gap_;
  bool first_ = true;
};

// The text's width plus the padding on both sides. The colour has no bearing on the size, so a
// default one will do.
float button_width(const ui::Context& ctx, std::string_view text) {
  const ui::Style& style = ctx.style();
  return ui::layout(ctx, text, style.text.button, ui::Color32{})->size.x + 2 * style.spacing.button_padding.x;
}

// A button with no padding above and below its text.
ui::Response small_button(ui::Context& ctx, std::string_view text, std::string_view id, bool frame = true) {
  // Only the vertical padding of the copied style changes, so `button_width`, which counts the
  // horizontal one, holds for these buttons too.
  ui::Style style = ctx.style();
  style.spacing.button_padding.y = 0;
  ui::StyleScope scope(ctx, std::move(style));
  return ui::button(ctx, text, {.frame = frame, .id = id});
}

// A set `receiver` means that an answer is outstanding, so both final outcomes reset it. `list` is
// replaced as a whole and only by an answer; until then the rows go on showing the old one.
template <class Receiver, class List>
void poll(ui::Context& ctx, std::optional<Receiver>& receiver, List& list, std::string_view reason) {
  if (!receiver) return;
  if (std::optional<List> answer = receiver->try_recv()) {
    list = std::move(*answer);
    receiver.reset();
  } else if (receiver->disconnected()) {
    receiver.reset();
  } else {
    ctx.request_repaint_after(kAnswerRepaint, reason);
  }
}

}  // namespace

// --- 2. Polling the answers ---------------------------------------------------------------------

void poll_repertoire_answers(ui::Context& ctx, RepertoireState& state) {
  poll(ctx, state.song_scan, state.songs, "library scan outstanding");
  poll(ctx, state.history_scan, state.synced_history, "chart history outstanding");
}

// --- 3. The body ----------------------------------------------------------------------------------

std::string trim_white(std::string_view text) {
  // Works on a copy, so a text field keeps the spaces the user is still typing.
  std::string out(text);
  notation::trim_unicode_space(out);
  return out;
}

std::string copy_title(std::string_view title) {
  std::size_t end = 0, chars = 0;
  while (end < title.size() && chars < kCopyTitleChars) {
    // Steps over one lead byte and then its continuation bytes (10xxxxxx), so the cut never falls
    // inside a character.
    ++end;
    while (end < title.size() && (static_cast<unsigned char>(title[end]) & 0xC0) == 0x80) ++end;
    ++chars;
  }
  // The suffix comes on top of the limit: a long title ends up with 185 + 8 = 193 characters.
  return std::string(title.substr(0, end)) + " · copia";
}

std::string entry_name(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // "Jazz/Blue.v2.txt" gives "Blue.v2": only the last extension goes.
  if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  return explorer::name_text(name);
}

// Minutes are not carried into hours: position 1 with an age of 3725 gives "1 · hace 62 min 5 s".
// A negative age, from a time ahead of the clock, shows as zero.
std::string version_row_label(std::size_t position, std::int64_t age) {
  if (age < 0) age = 0;
  return std::to_string(position) + " · hace " + std::to_string(age / 60) + " min " + std::to_string(age % 60) + " s";
}

std::int64_t file_age(const fs::path& path, std::int64_t now) {
  std::error_code ec;
  const fs::file_time_type written = fs::last_write_time(path, ec);
  if (ec) return 0;
  const auto since_epoch = std::chrono::file_clock::to_sys(written).time_since_epoch();
  const std::int64_t at = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  // A modification time within the current second counts as no age.
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(since_epoch);
  // Rounds the time up to a whole second. A file written at 100.4 starts at 101, so at 103 its age
  // is 2, and at 100 or 101 it is 0.
  const std::int64_t start = since_epoch > whole ? at + 1 : at;
  return now > start ? now - start : 0;
}

void setlist_filter_row(ui::Context& ctx, RepertoireView& view) {
  RepertoireState& s = view.state;
  WrapRow row(ctx);
  row.next(button_width(ctx, kFavorites));
  if (ui::button(ctx, kFavorites, {.selected = s.favorites_only}).clicked) s.favorites_only = !s.favorites_only;
  row.next(button_width(ctx, kAll));
  if (ui::button(ctx, kAll, {.selected = s.selected_setlist.empty()}).clicked) s.selected_setlist.clear();
  for (const auto& [name, entries] : s.local.lists) {
    row.next(button_width(ctx, name));
    // The prefix gives a setlist named like one of the fixed buttons an id that differs from its
    // text.
    const std::string id = "setlist:" + name;
    if (ui::button(ctx, name, {.selected = name == s.selected_setlist, .id = id}).clicked) s.selected_setlist = name;
  }
}

void new_setlist_row(ui::Context& ctx, RepertoireView& view) {
  RepertoireState& s = view.state;
  WrapRow row(ctx);
  row.next(kNewSetlistWidth);
  // As tall as the button beside it.
  const float pad = ctx.style().spacing.button_padding.y;
  ui::text_field(ctx, "new_setlist", s.new_setlist_name,
                 {.hint = kNewSetlistHint, .char_limit = kSetlistNameLimit, .width = kNewSetlistWidth,
                  .margins = {.left = 4, .right = 4, .top = pad, .bottom = pad}});
  // The name is a trimmed copy, so clearing the field after a click leaves it intact, and a field
  // of nothing but spaces disables the button.
  const std::string name = trim_white(s.new_setlist_name);
  row.next(button_width(ctx, kCreate));
  ui::DisabledScope off(ctx, name.empty());
  if (ui::button(ctx, kCreate).clicked && !name.empty()) {
    s.selected_setlist = name;
    // A name that already exists keeps its entries; the click then just selects that setlist.
    s.local.lists.try_emplace(name);
    s.new_setlist_name.clear();
    view.requests.save = true;
  }
}

bool setlist_entry_row(ui::Context& ctx, catalog_sync::Setlist& setlist, std::size_t index, std::string_view entry,
                       RepertoireView& view) {
  // The index tells the rows apart, since a setlist may hold the same path twice and every row
  // uses the ids "up", "down" and "remove".
  ImGui::PushID(static_cast<int>(index));
  WrapRow row(ctx);
  const std::size_t n = setlist.size();
  bool kept = true;
  row.next(button_width(ctx, kMoveUp));
  // The bounds are checked against the live setlist; "Subir" on the first entry and "Bajar" on the
  // last do nothing.
  if (small_button(ctx, kMoveUp, "up").clicked && index > 0 && index < n) {
    std::swap(setlist[index - 1], setlist[index]);
    view.requests.save = true;
  }
  row.next(button_width(ctx, kMoveDown));
  if (small_button(ctx, kMoveDown, "down").clicked && index + 1 < n) {
    std::swap(setlist[index], setlist[index + 1]);
    view.requests.save = true;
  }
  row.next(button_width(ctx, kRemove));
  if (small_button(ctx, kRemove, "remove").clicked && index < n) {
    // Every later entry moves down one index, so the caller's copy no longer matches; returning
    // false ends its loop.
    setlist.erase(setlist.begin() + static_cast<std::ptrdiff_t>(index));
    view.requests.save = true;
    kept = false;
  }
  if (kept) {
    const std::string text = std::to_string(index + 1) + ". " + entry_name(entry);
    row.next(button_width(ctx, text));
    // Small like the row's other buttons, so that the texts line up.
    if (small_button(ctx, text, "open", false).clicked) view.requests.open = std::string(entry);
  }
  // Reached after a removal as well, which keeps the id stack balanced.
  ImGui::PopID();
  return kept;
}

void song_row(ui::Context& ctx, const SongEntry& song, RepertoireView& view) {
  RepertoireState& s = view.state;
  catalog_sync::Catalog& local = s.local;
  // The path serves as the id because two songs may share a title.
  ImGui::PushID(song.path.c_str(), song.path.c_str() + song.path.size());
  // Read before the button is drawn, so the click reverses exactly the state that was shown.
  const bool favourite = local.favorites.contains(song.path);
  if (ui::button(ctx, kFav, {.selected = favourite}).clicked) {
    if (favourite) {
      local.favorites.erase(local.favorites.find(song.path));
    } else {
      local.favorites.insert(song.path);
    }
    view.requests.save = true;
  }
  // No "+" is drawn when no setlist is selected or the selected name is not in the catalog.
  if (const auto list = local.lists.find(s.selected_setlist); list != local.lists.end()) {
    ImGui::SameLine();
    const ui::Response add = ui::button(ctx, kAdd);
    ui::hover_text(ctx, add, kAddHint);
    if (add.clicked) {
      // Duplicates are allowed: a second click adds the song a second time.
      list->second.push_back(song.path);
      view.requests.save = true;
    }
  }
  ImGui::SameLine();
  const ui::Response title = ui::button(ctx, song.title, {.frame = false, .id = "title"});
  ui::hover_text(ctx, title, song.path);
  if (title.clicked) view.requests.open = song.path;
  ImGui::PopID();
}

void history_version_rows(ui::Context& ctx, RepertoireView& view) {
  const std::vector<HistoryVersion>& versions = view.state.synced_history;
  for (std::size_t i = 0; i < versions.size(); ++i) {
    const std::string label = version_row_label(i + 1, view.now - versions[i].time);
    // The label changes every second with the age, so the id comes from the index and the button
    // stays the same one between press and release.
    const std::string id = "synced:" + std::to_string(i);
    if (ui::button(ctx, label, {.id = id}).clicked) view.requests.history_copy = versions[i];
  }
}

void local_version_rows(ui::Context& ctx, RepertoireView& view) {
  const std::vector<fs::path>& versions = view.state.local_versions;
  for (std::size_t i = 0; i < versions.size(); ++i) {
    // The modification time is read from the disk for each row on every pass in which the header
    // is open.
    const std::string label = version_row_label(i + 1, file_age(versions[i], view.now));
    const std::string id = "local:" + std::to_string(i);
    if (ui::button(ctx, label, {.id = id}).clicked) view.requests.local_copy = versions[i];
  }
}

namespace {

void setlist_section(ui::Context& ctx, RepertoireView& view) {
  RepertoireState& s = view.state;
  auto list = s.local.lists.find(s.selected_setlist);
  if (list == s.local.lists.end()) return;
  ui::separator(ctx);
  {
    ui::DisabledScope off(ctx, list->second.empty());
    if (ui::button(ctx, kStartLive).clicked && !list->second.empty()) view.requests.live = list->second;
  }
  // The rows show the entries as the pass began; their buttons change the
  // setlist itself at once.
  const catalog_sync::Setlist shown = list->second;
  // `shown` keeps its size while the live setlist may shrink, hence the stop after a removal.
  // After a move, the remaining rows show the old order until the next pass.
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (!setlist_entry_row(ctx, list->second, i, shown[i], view)) break;
  }
}

void current_chart_section(ui::Context& ctx, RepertoireView& view) {
  if (!view.current_path) return;
  ui::separator(ctx);
  ui::label(ctx, fill(kCurrentChart, view.current_title));
  // Gives the field a string inside the map to edit in place: the existing tags, or a new empty
  // text. Merely showing the field asks for no save.
  auto [tag, added] = view.state.local.tags.try_emplace(*view.current_path);
  if (ui::text_field(ctx, "repertoire_tags", tag->second, {.hint = kTagsHint, .char_limit = kTagsLimit}).changed) {
    view.requests.save = true;
  }
}

// Draws only the rows in view, each placed by its index, which is why all rows need the same pitch
// of 36 + 10 = 46 points.
void song_list(ui::Context& ctx, RepertoireView& view, const std::vector<const SongEntry*>& songs) {
  const float pitch = kSongRowHeight + kSongRowGap;
  // No gap follows the last row: 20 songs take 20 * 46 - 10 = 910 points.
  const float total = songs.empty() ? 0 : pitch * static_cast<float>(songs.size()) - kSongRowGap;
  ui::scroll_area(ctx, kSongList, {.max_height = kSongListMaxHeight}, [&] {
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float top = ImGui::GetScrollY();
    const float view_height = std::min(total, kSongListMaxHeight);
    // With 20 songs scrolled by 100, `first` is floor(100 / 46) = 2 and `last` is ceil(380 / 46) +
    // 1 = 10, so rows 2 to 9 are drawn.
    const std::size_t first = static_cast<std::size_t>(std::max(0.0f, std::floor(top / pitch)));
    const std::size_t last =
        std::min(songs.size(), static_cast<std::size_t>(std::ceil((top + view_height) / pitch)) + 1);
    for (std::size_t i = first; i < last; ++i) {
      ImGui::SetCursorScreenPos(ImVec2(origin.x, origin.y + pitch * static_cast<float>(i)));
      song_row(ctx, *songs[i], view);
    }
    ImGui::SetCursorScreenPos(origin);
    // Claims the full height from the origin, so the scroll range also covers the rows that were
    // not drawn.
    ImGui::Dummy(ImVec2(ImGui::GetContentRegionAvail().x, total));
  });
}

}  // namespace

void repertoire_body(ui::Context& ctx, RepertoireView& view) {
  RepertoireState& s = view.state;
  if (!s.status.empty()) {
    const ui::Style& style = ctx.style();
    ui::label(ctx, s.status, {.color = style.visuals.weak_text_color.value_or(ui::text_color(style).faded(0.6f))});
  }
  if (s.error) ui::label(ctx, *s.error);
  ui::text_field(ctx, "song_query", s.song_query, {.hint = kSearchHint});
  setlist_filter_row(ctx, view);
  new_setlist_row(ctx, view);
  setlist_section(ctx, view);
  current_chart_section(ctx, view);
  if (!s.synced_history.empty() && ui::collapsing_header(ctx, kSyncedHistory)) history_version_rows(ctx, view);
  if (!s.local_versions.empty() && ui::collapsing_header(ctx, kLocalVersions)) local_version_rows(ctx, view);
  ui::separator(ctx);
  if (s.song_scan) ui::spinner(ctx);
  const std::string query = lower_text(trim_white(s.song_query));
  // The pointers lead into `s.songs` and hold for this pass only. A favourite removed in the list
  // below stays visible until the next pass filters again.
  const std::vector<const SongEntry*> shown =
      filter_songs(s.songs, s.favorites_only, s.local.favorites, s.local.tags, query);
  // An empty list during a scan is not yet a result, so the message waits for the scan to end.
  if (shown.empty() && !s.song_scan) ui::label(ctx, kNoSongs);
  song_list(ctx, view, shown);
}

}  // namespace book
