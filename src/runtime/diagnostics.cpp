// The diagnostics report
//
//   1. Values: numbers, paths, rectangles
//   2. The "app" object
//   3. The top-level object
//   4. Text and file
//   5. Reports frame after frame
#include "runtime/diagnostics.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cassert>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <utility>

#include "app/title_field.h"
#include "book/live_controls.h"
#include "breadcrumb/region.h"
#include "chart_view/hit_regions.h"
#include "chord_controls/wheel_overlay.h"
#include "explorer/diagnostics.h"
#include "json/write.h"
#include "playback/audio/sdl_host.h"
#include "storage/file_io.h"

namespace runtime {

namespace {

// --- 1. Values ------------------------------------------------------------------------

// Not finite: null, as the writer would put it.
json::Value f32(float v) { return std::isfinite(v) ? json::Value(static_cast<double>(v)) : json::Value(); }

// Widens to a fixed 64-bit type, so that indices reach the JSON value as unsigned integers
// whatever the platform's `size_t` is.
json::Value index(std::size_t i) { return json::Value(static_cast<std::uint64_t>(i)); }

json::Value optional_index(const std::optional<std::size_t>& i) { return i ? index(*i) : json::Value(); }

json::Value path(const std::filesystem::path& p) { return json::Value(p.string()); }

json::Value optional_path(const std::optional<std::filesystem::path>& p) { return p ? path(*p) : json::Value(); }

json::Value optional_text(const std::optional<std::string>& t) { return t ? json::Value(*t) : json::Value(); }

json::Value pair(std::size_t a, std::size_t b) { return json::Array{index(a), index(b)}; }

// An object built from members added in ascending key order, in one
// allocation: the report builds thousands of small objects every frame.
class Members {
 public:
  // `count` is the number of `add` calls to follow. A lower number still works, but costs further
  // allocations.
  explicit Members(std::size_t count) { members_.reserve(count); }
  Members& add(std::string_view key, json::Value value) {
    // The comparison is strict, so a duplicate key fails as well as one out of order. Builds with
    // NDEBUG do not check this, so a member added later has to be put in its alphabetical place by
    // hand.
    assert((members_.empty() || members_.back().key < key) && "report keys are added in ascending order");
    members_.push_back(json::Member{std::string(key), std::move(value)});
    return *this;
  }
  // Moves the members out, so a `Members` is finished after one call.
  json::Value done() { return json::Object::from_sorted(std::move(members_)); }

 private:
  std::vector<json::Member> members_;
};

json::Value rect_object(float x, float y, float width, float height) {
  return Members(4).add("height", f32(height)).add("width", f32(width)).add("x", f32(x)).add("y", f32(y)).done();
}

json::Value rect_object(const ui::Rect& r) { return rect_object(r.min.x, r.min.y, r.width(), r.height()); }

// Gives null when no rectangle is found under `key` for this frame, which tells a reader that the
// control was not recorded rather than that it has no size.
json::Value stored_rect(const ui::Context& ctx, std::string_view key) {
  const ui::Rect* r = ctx.memory().get_this_frame<ui::Rect>(key);
  return r ? rect_object(*r) : json::Value();
}

// Every text of the tree is valid UTF-8 (paths may not be).
bool all_text_utf8(const json::Value& v) {
  // Descends through arrays and objects and stops at the first bad text. Object keys are checked
  // along with the values; the remaining kinds hold no text and pass.
  switch (v.kind()) {
    case json::Kind::String:
      return storage::is_utf8(v.as_string());
    case json::Kind::Array:
      for (const json::Value& e : v.as_array()) {
        if (!all_text_utf8(e)) return false;
      }
      return true;
    case json::Kind::Object:
      for (const json::Member& m : v.as_object()) {
        if (!storage::is_utf8(m.key) || !all_text_utf8(m.value)) return false;
      }
      return true;
    default:
      return true;
  }
}

// --- 2. The "app" object ----------------------------------------------------------------

json::Value selected(const app::SheetSelection& s) {
  return s.cursor ? pair(s.cursor->first, s.cursor->second) : json::Value();
}

// The range of bars between cursor and anchor, both ends included, or null unless both exist. The
// anchor may lie on either side: cursor bar 5 with anchor 2 gives [2, 5], as does cursor 2 with
// anchor 5.
json::Value selected_measures(const app::SheetSelection& s) {
  if (!s.cursor || !s.anchor) return json::Value();
  const std::size_t bar = s.cursor->first;
  return pair(std::min(bar, *s.anchor), std::max(bar, *s.anchor));
}

json::Value tabs(const app::VaroviApp& e) {
  json::Array list;
  for (std::size_t i = 0; i < e.tabs.size(); ++i) {
    // The current tab is reported from the session, which holds its state while it is being
    // edited; its entry in `tabs` is not consulted. The other tabs have only their entries.
    const bool live = i == e.current_tab;
    const app::Tab& tab = e.tabs[i];
    list.push_back(Members(3)
                       .add("dirty", json::Value(live ? e.session.document_dirty : tab.document_dirty))
                       .add("path", optional_path(live ? e.session.active_file : tab.file))
                       .add("title", json::Value(live ? e.session.chart.title : tab.chart.title))
                       .done());
  }
  return list;
}

// --- 3. The top-level object --------------------------------------------------------------

// The two long lists of the report, taken as plain records: the program's
// frame copies them and the writer thread turns them into JSON.
struct ButtonRow {
  // Points at a string literal, so the record can cross to the writer thread without owning the
  // text. The label is an owned copy for the same reason.
  const char* role;
  std::string label;
  bool enabled;
  ui::Rect rect;
};
struct ReportLists {
  std::vector<chart_view::HitRegion> layout;
  std::vector<ButtonRow> buttons;
};

// Reads the context, so it has to run on the thread that draws. The result holds values of its own
// and can be handed over.
ReportLists report_lists(const ui::Context& ctx) {
  ReportLists lists;
  lists.layout = chart_view::chart_hit_regions(ctx);
  // Every button, menu and menu item the frame described, with where it was
  // drawn: how a test from outside finds what to click in the menu bar and
  // in the start, item and import dialogs.
  for (const ui::AccessNode& node : ctx.accessibility()) {
    // Nodes with any other role get a null role and are skipped below, as are those without a
    // label, which a test could not look up.
    const char* role = node.role == ui::Role::Button     ? "button"
                       : node.role == ui::Role::Menu     ? "menu"
                       : node.role == ui::Role::MenuItem ? "menu_item"
                                                         : nullptr;
    if (!role || node.label.empty()) continue;
    if (!node.rect.is_positive()) continue;  // clipped away: nothing to click
    lists.buttons.push_back({role, node.label, node.enabled, node.rect});
  }
  return lists;
}

json::Value layout(const ReportLists& lists) {
  json::Array list;
  list.reserve(lists.layout.size());
  for (const chart_view::HitRegion& r : lists.layout) {
    list.push_back(Members(7)
                       .add("bar", index(r.bar))
                       .add("chord", optional_index(r.chord))
                       .add("height", f32(r.height))
                       .add("kind", json::Value(chart_view::kind_name(r.kind)))
                       .add("width", f32(r.width))
                       .add("x", f32(r.x))
                       .add("y", f32(r.y))
                       .done());
  }
  return list;
}

json::Value buttons(const ReportLists& lists) {
  json::Array list;
  list.reserve(lists.buttons.size());
  for (const ButtonRow& b : lists.buttons) {
    list.push_back(Members(7)
                       .add("enabled", json::Value(b.enabled))
                       .add("height", f32(b.rect.height()))
                       .add("label", json::Value(b.label))
                       .add("role", json::Value(b.role))
                       .add("width", f32(b.rect.width()))
                       .add("x", f32(b.rect.min.x))
                       .add("y", f32(b.rect.min.y))
                       .done());
  }
  return list;
}

// Puts the lists in their places, which a report built without them holds.
void put_lists(json::Value& report, const ReportLists& lists) {
  // Both keys must already be in the report, since the results of `find` are dereferenced
  // unchecked. `report_object` called without lists puts them there as null.
  json::Object& o = report.as_object();
  *o.find("buttons") = buttons(lists);
  *o.find("layout") = layout(lists);
}

json::Value breadcrumb_regions(const ui::Context& ctx, bool zen) {
  json::Array list;
  const auto* regions = ctx.memory().get_this_frame<std::vector<breadcrumb::BreadcrumbRegion>>(breadcrumb::kRegionsKey);
  // In zen mode, or when no regions are stored, the result is an empty array and not null, so a
  // reader can iterate it either way.
  if (zen || !regions) return list;
  for (const breadcrumb::BreadcrumbRegion& r : *regions) {
    list.push_back(Members(7)
                       .add("height", f32(r.rect.height()))
                       .add("index", optional_index(r.index))
                       .add("kind", json::Value(breadcrumb::kind_name(r.kind)))
                       .add("label", json::Value(r.label))
                       .add("width", f32(r.rect.width()))
                       .add("x", f32(r.rect.min.x))
                       .add("y", f32(r.rect.min.y))
                       .done());
  }
  return list;
}

json::Value quality_wheel(const ui::Context& ctx) {
  using chord_controls::QualityWheelVisual;
  const auto* visual = ctx.memory().get_this_frame<QualityWheelVisual>(chord_controls::kQualityWheelVisualKey);
  // With no visual stored, a default-constructed one is written, so the report keeps the same
  // shape whether or not the wheel is there.
  return (visual ? *visual : QualityWheelVisual{}).to_json_value();
}

json::Value repaint_causes(const ui::Context& ctx) {
  json::Array list;
  for (const ui::RepaintCause& cause : ctx.repaint_causes()) list.push_back(json::Value(cause.text()));
  return list;
}

bool title_editing(const ui::Context& ctx) {
  const ui::WidgetId* id = ctx.memory().get_this_frame<ui::WidgetId>(app::kTitleFieldKey);
  // The stored id is tested first: without it the answer is false, whatever widget has the focus.
  return id && ctx.focused_widget() == *id;
}

// What the audio driver granted when the output was last opened; null until
// sound was first asked for.
json::Value audio_output() {
  const std::optional<playback::audio::GrantedOutput> granted = playback::audio::granted_output();
  // Null for the whole object, so that "not asked for yet" differs from an output that was asked
  // for and has "open" false.
  if (!granted) return json::Value();
  json::Object o;
  o.insert("buffer_frames", json::Value(static_cast<std::uint64_t>(granted->buffer_frames)));
  o.insert("channels", json::Value(static_cast<std::uint64_t>(granted->channels)));
  o.insert("format", json::Value(std::string(playback::audio::format_name(granted->format))));
  o.insert("open", json::Value(granted->open));
  o.insert("sample_rate", json::Value(static_cast<std::uint64_t>(granted->sample_rate)));
  return o;
}

json::Value viewport(const ui::Context& ctx) {
  const std::optional<ui::Rect>& inner = ctx.viewport().inner_rect;
  if (!inner) return json::Value();
  // The order is x, y, width, height, not two corners: a window from (100, 50) to (1124, 730)
  // gives [100, 50, 1024, 680].
  return json::Array{f32(inner->min.x), f32(inner->min.y), f32(inner->width()), f32(inner->height())};
}

// The import batch as its dialog and indicator show it.
json::Value import_report(const app::ImportPanel& panel) {
  json::Object o;
  o.insert("canceling", json::Value(panel.canceling));
  o.insert("dialog_open", json::Value(panel.dialog_open));
  o.insert("done_count", json::Value(panel.done_count));
  o.insert("queued_total", json::Value(panel.queued_total));
  json::Array rows;
  for (const app::ImportRow& row : panel.rows) {
    json::Object r;
    r.insert("label", json::Value(row.label));
    r.insert("saved", optional_path(row.saved));
    r.insert("source", path(row.source));
    rows.push_back(std::move(r));
  }
  o.insert("rows", std::move(rows));
  // Derived from whether a job is held and not from the counts, so it does not depend on
  // "done_count" reaching "queued_total".
  o.insert("running", json::Value(panel.job.has_value()));
  return o;
}

}  // namespace

double elapsed_ms(Instant start, Instant now) {
  // An instant before the start gives 0 instead of a negative time. Otherwise fractions are kept:
  // 1.5 seconds gives 1500.0.
  if (now < start) return 0;
  return std::chrono::duration<double, std::milli>(now - start).count();
}

namespace {

// With `with_chart` false the chart is left null, for the kept text to take its place.
json::Value app_object(const app::VaroviApp& e, bool with_chart) {
  const app::Session& s = e.session;
  json::Object o;
  o.insert("active_file", optional_path(s.active_file));
  o.insert("active_tab", index(e.current_tab));
  // The key is written even without the chart. `ReportText::parts` searches the finished text for
  // this null, so dropping the member would leave it no place to insert the kept chart.
  o.insert("chart", with_chart ? s.chart.to_json_value() : json::Value());
  o.insert("creation_open", json::Value(e.creation.has_value()));
  o.insert("document_dirty", json::Value(s.document_dirty));
  o.insert("editor_open", json::Value(e.chord_editor.has_value()));
  json::Array expanded;
  for (const std::filesystem::path& folder : s.expanded_folders) expanded.push_back(path(folder));
  o.insert("expanded_folders", std::move(expanded));
  o.insert("floating", json::Value(s.floating));
  o.insert("file_edit_open", json::Value(e.file_edit.has_value()));
  o.insert("general_settings_open", json::Value(e.general_settings_open));
  o.insert("import", import_report(e.import));
  o.insert("locked", json::Value(e.locked));
  o.insert("notation_visible", json::Value(s.chart.notation.visible));
  o.insert("paste_open", json::Value(e.paste_open));
  o.insert("pending_open", optional_path(e.pending_open));
  o.insert("save_error", optional_text(e.save_error));
  o.insert("section_editor", e.section_editor ? index(e.section_editor->bar) : json::Value());
  o.insert("selected", selected(e.selection));
  o.insert("selected_measures", selected_measures(e.selection));
  const auto& note = e.score.selected_note;
  o.insert("selected_note", note ? pair(note->bar, note->index) : json::Value());
  o.insert("settings_open", json::Value(e.chart_settings_open));
  // Zen mode hides the sidebar without clearing the session's own flag, so the report combines the
  // two: a set flag in zen mode is reported as false.
  o.insert("sidebar_visible", json::Value(s.sidebar_visible && !s.zen));
  o.insert("start_dialog_open", json::Value(e.start_dialog_open));
  o.insert("start_templates_page", json::Value(e.start_templates_page));
  o.insert("status_message", optional_text(e.status_message));
  o.insert("sync_dialog_open", json::Value(e.sync_dialog_open));
  o.insert("tabs", tabs(e));
  o.insert("workspace_root", optional_path(s.workspace_root));
  o.insert("zen", json::Value(s.zen));
  return o;
}

// The live-mode bar's parts while it is drawn, else null.
json::Value live_controls(const ui::Context& ctx) {
  const auto* r = ctx.memory().get_this_frame<book::LiveControlsRegions>(book::kLiveControlsArea);
  if (!r) return {};
  json::Object o;
  o.insert("exit", rect_object(r->exit));
  o.insert("next", rect_object(r->next));
  o.insert("position", rect_object(r->position));
  o.insert("previous", rect_object(r->previous));
  return o;
}

// Without `lists`, "buttons" and "layout" are left null for `put_lists`.
json::Value report_object(const ui::Context& ctx, const app::VaroviApp& editor, std::uint64_t frames,
                          double first_frame_ms, bool with_chart, const ReportLists* lists) {
  // Reads the context and the editor, so it belongs on the thread that owns them. The chart and
  // the two lists can be left out because they are the bulky parts, which the writer thread can
  // turn into JSON later.
  json::Object o;
  o.insert("app", app_object(editor, with_chart));
  o.insert("audio_output", audio_output());
  o.insert("breadcrumb", breadcrumb_regions(ctx, editor.menu_state(ctx).zen));
  o.insert("buttons", lists ? buttons(*lists) : json::Value());
  // The tree keeps its last rows while hidden; a hidden tree has none to click.
  const bool tree_shown = editor.session.sidebar_visible && !editor.session.zen;
  // A hidden tree gives an empty array, so "explorer" is not null merely because the sidebar is
  // closed.
  o.insert("explorer", tree_shown ? explorer::diagnostic_rows(ctx) : json::Value(json::Array{}));
  o.insert("first_frame_ms", json::Value(first_frame_ms));
  o.insert("frames", json::Value(frames));
  o.insert("layout", lists ? layout(*lists) : json::Value());
  o.insert("live_controls", live_controls(ctx));
  o.insert("notation_toggle", stored_rect(ctx, kNotationToggleKey));
  o.insert("quality_wheel", quality_wheel(ctx));
  o.insert("repaint_causes", repaint_causes(ctx));
  o.insert("settings_bars_per_row", stored_rect(ctx, kBarsPerRowKey));
  o.insert("title_editing", json::Value(title_editing(ctx)));
  o.insert("viewport", viewport(ctx));
  return o;
}

}  // namespace

json::Value app_report(const app::VaroviApp& editor) { return app_object(editor, true); }

json::Value build_report(const ui::Context& ctx, const app::VaroviApp& editor, std::uint64_t frames,
                         double first_frame_ms) {
  const ReportLists lists = report_lists(ctx);
  return report_object(ctx, editor, frames, first_frame_ms, true, &lists);
}

// --- 4. Text and file -------------------------------------------------------------------

std::optional<std::string> report_text(const json::Value& report) {
  // One invalid text, such as a file name with stray bytes, withholds the whole report: JSON text
  // has to be UTF-8, and no substitute characters are put in.
  if (!all_text_utf8(report)) return std::nullopt;
  return json::to_pretty(report);
}

// For "out/report.json" this gives "out/report.writing". Staying in the same folder keeps both
// names on one file system, which `rename` needs.
std::filesystem::path sibling_path(const std::filesystem::path& report) {
  std::filesystem::path sibling = report;
  sibling.replace_extension("writing");
  return sibling;
}

bool write_report(const std::filesystem::path& report, std::string_view text) {
  // Passes the text as a span of one part. The span points at the parameter itself, which lives
  // until the call returns.
  return write_report(report, std::span<const std::string_view>(&text, 1));
}

bool write_report(const std::filesystem::path& report, std::span<const std::string_view> parts) {
  // The text goes to the sibling first and takes the report's name only when complete, so a
  // program polling the report finds the previous one or the new one, never half of one. On
  // failure the report already there stays untouched.
  const std::filesystem::path sibling = sibling_path(report);
  // Truncating clears what an earlier, failed write may have left in the sibling.
  const int fd = ::open(sibling.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  storage::File file(fd);
  // Closing comes before the rename and its result counts, because some write errors are only
  // reported at that point.
  if (!file.write_all(parts) || !file.close()) return false;
  return std::rename(sibling.c_str(), report.c_str()) == 0;
}

// --- 5. Reports frame after frame ---------------------------------------------------------

namespace {

// Where the chart stands in a report built without it: the first member of
// "app" at its depth named "chart". Strings are written with their line
// breaks escaped, so no text of the report can hold this.
constexpr std::string_view kChartSlot = "\n    \"chart\": null";
// The slot without its "null", 14 bytes long: a line break, four spaces, the quoted key, a colon
// and a space. The two constants must agree in indentation with each other and with
// `json::to_pretty`.
constexpr std::string_view kChartAt = "\n    \"chart\": ";

}  // namespace

// Returns the report in three pieces: the text before the chart, the kept chart text and the text
// after it. The views point into `rest_` and `chart_text_`, so they hold only until the next call
// or the end of this object.
std::optional<std::array<std::string_view, 3>> ReportText::parts(const json::Value& report, const model::Chart& chart) {
  // Serialises the chart on the first call and after a change, found by comparing it with the kept
  // copy. For an unchanged chart the cost is one comparison.
  if (!chart_text_ || !(chart_ == chart)) {
    // The chart as the report holds it, at the depth of "app" > "chart".
    json::Object app;
    app.insert("chart", chart.to_json_value());
    json::Object top;
    top.insert("app", std::move(app));
    // The chart is wrapped in the two objects that surround it in the report, so that the printer
    // indents it as deeply as it will stand there. Printed alone, its lines would begin too far
    // left.
    const json::Value wrapped(std::move(top));
    chart_utf8_ = all_text_utf8(wrapped);
    std::string pretty = json::to_pretty(wrapped);
    // Cuts the chart out of its wrapping. The opening lines put `kChartAt` at offset 12, so the
    // value begins at 12 + 14 = 26, and it ends where the closing braces of "app" and the top
    // object begin.
    const std::size_t from = pretty.find(kChartAt) + kChartAt.size();
    const std::size_t to = pretty.rfind("\n  }\n}");
    chart_text_ = pretty.substr(from, to - from);
    chart_ = chart;
  }
  // The chart needs its own check, because `report` holds null in its place. That result is kept
  // with the text, so an unchanged chart is not walked again.
  if (!chart_utf8_ || !all_text_utf8(report)) return std::nullopt;
  rest_ = json::to_pretty(report);
  const std::size_t slot = rest_.find(kChartSlot);
  assert(slot != std::string::npos && "the report without its chart holds the chart's slot");
  const std::size_t value = slot + kChartAt.size();
  const std::string_view rest(rest_);
  // The `+ 4` steps over the word "null", which the chart text replaces. With the slot at offset
  // 100 the value starts at 114, so the pieces are bytes 0 to 113, the chart, and everything from
  // 118 on.
  return std::array<std::string_view, 3>{rest.substr(0, value), *chart_text_, rest.substr(value + 4)};
}

json::Value report_without_chart(const ui::Context& ctx, const app::VaroviApp& editor, std::uint64_t frames,
                                 double first_frame_ms) {
  // Unlike `post`, this fills in the lists at once, so the result lacks nothing but the chart.
  const ReportLists lists = report_lists(ctx);
  return report_object(ctx, editor, frames, first_frame_ms, false, &lists);
}

std::optional<std::array<std::string_view, 3>> ReportWriter::text(const ui::Context& ctx,
                                                                  const app::VaroviApp& editor,
                                                                  std::uint64_t frames, double first_frame_ms) {
  return text_.parts(report_without_chart(ctx, editor, frames, first_frame_ms), std::as_const(editor.session).chart);
}

bool ReportWriter::write(const std::filesystem::path& report, const ui::Context& ctx, const app::VaroviApp& editor,
                         std::uint64_t frames, double first_frame_ms) {
  const auto parts = text(ctx, editor, frames, first_frame_ms);
  // When the text is refused no file is opened, and the result is false just as for a failed
  // write.
  return parts && write_report(report, *parts);
}

// The writer thread: takes the newest report handed over, serialises it
// around its kept chart text and writes it; reports handed over while it
// writes replace one another, so it never falls behind by more than one.
struct ReportWriter::Background {
  // Owns all that one report needs, so the writer thread never touches the context or the editor,
  // which go on changing while it works.
  struct Job {
    std::filesystem::path path;
    json::Value report;  // without its chart and its lists
    ReportLists lists;
    model::Chart chart;
  };
  // Guards `next`, `writing`, `stop` and `written`. `text` needs no lock, because only `run` uses
  // it.
  std::mutex mutex;
  std::condition_variable wake;  // a job came, or the writer is to stop
  std::condition_variable idle;  // nothing is waiting or being written
  // A single place and not a queue. If frames 7 and 8 are posted while 6 is being written, 8
  // replaces 7 and 7 is never written.
  std::optional<Job> next;
  // Needed beside `next`, which is already empty while its job is being written; `wait_written`
  // would otherwise return too early.
  bool writing = false;
  bool stop = false;
  std::uint64_t written = 0;
  ReportText text;  // the thread's own
  std::thread thread;

  void run() {
    std::unique_lock lock(mutex);
    for (;;) {
      wake.wait(lock, [&] { return next || stop; });
      // Waking without a job means that `stop` is set. Looking at the job first is what lets a
      // last report be written before the thread ends.
      if (!next) return;
      Job job = std::move(*next);
      next.reset();
      // Set under the same lock that empties `next`, so no waiter can see the moment between them
      // and take the writer for idle. The lock is then released, so that `post` need not wait for
      // the serialising and the disk.
      writing = true;
      lock.unlock();
      // A report that cannot be written is skipped, silently, as on the UI thread.
      put_lists(job.report, job.lists);
      const auto parts = text.parts(job.report, job.chart);
      const bool ok = parts && write_report(job.path, *parts);
      lock.lock();
      writing = false;
      if (ok) ++written;
      // With another job already waiting the writer is not idle, and a waiter woken now would only
      // go back to sleep.
      if (!next) idle.notify_all();
    }
  }
};

// Defined here, where `Background` is a complete type.
ReportWriter::ReportWriter() = default;

ReportWriter::~ReportWriter() {
  // Without a single `post` there is no thread to stop.
  if (!background_) return;
  {
    std::lock_guard lock(background_->mutex);
    background_->stop = true;  // the job still waiting is written first
  }
  background_->wake.notify_one();
  // Blocks until the report in progress and the one waiting are done. Destroying a `std::thread`
  // that is still joinable would end the program.
  background_->thread.join();
}

void ReportWriter::post(const std::filesystem::path& report, const ui::Context& ctx, const app::VaroviApp& editor,
                        std::uint64_t frames, double first_frame_ms) {
  // The thread starts with the first report, so a run without diagnostics never has one.
  if (!background_) {
    background_ = std::make_unique<Background>();
    // Captures the address of the `Background`, not `this`; the destructor joins the thread before
    // that object goes away. On Linux a thread name may have at most 15 characters, and this one
    // has 13.
    background_->thread = std::thread([b = background_.get()] {
      pthread_setname_np(pthread_self(), "varnok-report");
      b->run();
    });
  }
  // The whole job is built before the lock is taken, on the caller's thread, where the context and
  // the editor can be read. The lock then covers one move.
  Background::Job job{report, report_object(ctx, editor, frames, first_frame_ms, false, nullptr), report_lists(ctx),
                      std::as_const(editor.session).chart};
  {
    std::lock_guard lock(background_->mutex);
    background_->next = std::move(job);
  }
  background_->wake.notify_one();
}

// Waits until no report is waiting or being written, then returns how many have been written since
// the thread started. That can be fewer than were posted, since replaced and failed ones do not
// count. Without a thread it returns 0 at once.
std::uint64_t ReportWriter::wait_written() {
  if (!background_) return 0;
  std::unique_lock lock(background_->mutex);
  background_->idle.wait(lock, [&] { return !background_->next && !background_->writing; });
  return background_->written;
}

}  // namespace runtime
