// The open and save panels
//
//   1. Listing folders
//   2. Questions and answers
//   3. The panel's steps: going to a folder, choosing, saving
//   4. Drawing
#include "dialog/file_panel.h"

#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <system_error>
#include <utility>

#include "ui/modal.h"
#include "ui/scroll.h"
#include "ui/text_field.h"
#include "ui/widgets.h"

namespace dialog {

namespace fs = std::filesystem;

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  // The cast matters: `tolower` is undefined for negative values, which bytes above 127 become
  // where `char` is signed.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The texts with "{}" filled in order.
std::string fill(std::string_view text, std::string_view a, std::string_view b = {}) {
  // Only `text` is scanned, so a "{}" inside a file name stays as it is. A third "{}" is copied
  // literally, and a missing `b` fills in nothing.
  std::string out;
  int used = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "{}") == 0 && used < 2) {
      out += used++ == 0 ? a : b;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string display_name(const fs::path& path) {
  std::string name = path.filename().string();
  return name.empty() ? path.string() : name;
}

}  // namespace

// --- 1. Listing folders -------------------------------------------------------------

bool FileFilter::admits(const fs::path& file) const {
  const std::string ext = file.extension().string();
  // The extension includes its dot, so fewer than 2 characters means none at all or a bare dot, as
  // in "name.". Of "a.tar.gz" only "gz" is compared.
  if (ext.size() < 2) return false;
  const std::string want = lower(std::string_view(ext).substr(1));
  return std::any_of(extensions.begin(), extensions.end(), [&](const std::string& e) { return lower(e) == want; });
}

// Folders come first and skip the filter, so the user can still walk through them; names starting
// with a dot are left out. A folder that can't be opened gives the message to show instead of a
// list.
std::expected<std::vector<PanelEntry>, std::string> list_folder(const fs::path& folder,
                                                                 const std::optional<FileFilter>& filter) {
  std::error_code ec;
  fs::directory_iterator it(folder, fs::directory_options::none, ec);
  if (ec) return std::unexpected(fill(kUnreadableFolder, display_name(folder), ec.message()));
  std::vector<PanelEntry> folders, files;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return std::unexpected(fill(kUnreadableFolder, display_name(folder), ec.message()));
    const std::string name = it->path().filename().string();
    if (name.empty() || name.front() == '.') continue;
    std::error_code type_ec;
    if (it->is_directory(type_ec)) {
      folders.push_back({name, true});
    } else if (!filter || filter->admits(it->path())) {
      files.push_back({name, false});
    }
  }
  // Case is ignored first; names that differ only in case fall back to byte order, so "A" precedes
  // "a" whatever order the directory gave.
  auto by_name = [](const PanelEntry& a, const PanelEntry& b) {
    const std::string la = lower(a.name), lb = lower(b.name);
    return la != lb ? la < lb : a.name < b.name;
  };
  std::sort(folders.begin(), folders.end(), by_name);
  std::sort(files.begin(), files.end(), by_name);
  folders.insert(folders.end(), files.begin(), files.end());
  return folders;
}

// --- 2. Questions and answers -----------------------------------------------------------

namespace {

// `selected` and `anchor` are indices into `entries`, so they hold only until the next listing;
// `go_to` resets them with it. A default state is a closed panel.
struct PanelState {
  bool open = false;
  std::string asker;
  FilePanelRequest request;
  fs::path folder;
  std::string path_text;
  std::string name_text;
  std::vector<PanelEntry> entries;
  std::string message;  // a folder that cannot be read, a typed path that is not there
  std::vector<std::size_t> selected;
  std::optional<std::size_t> anchor;
  std::optional<fs::path> replace;  // the file a save would replace, while asked about
  bool focus_name = false;
};

// Kept apart from `PanelState` so that answers outlast the panel's reset and wait until their
// asker takes them.
struct Answers {
  std::vector<std::pair<std::string, FilePanelAnswer>> ready;
};

PanelState& state(ui::Context& ctx) { return ctx.memory().get_or_insert(ui::Id::key("file_panel_state"), PanelState{}); }
Answers& answers(ui::Context& ctx) { return ctx.memory().get_or_insert(ui::Id::key("file_panel_answers"), Answers{}); }

// Closes the panel: queues the paths under the asker, an empty list standing for a cancel, then
// resets the whole state. Callers notice by `s.open` and must not go on with the old entries.
void answer(ui::Context& ctx, PanelState& s, std::vector<fs::path> paths) {
  answers(ctx).ready.emplace_back(s.asker, FilePanelAnswer{std::move(paths)});
  s = PanelState{};
  ctx.request_repaint("file panel answered");
}

void go_to(PanelState& s, const fs::path& folder) {
  s.folder = folder.lexically_normal();
  // Normalizing "/a/b/../c/" gives "/a/c/", whose filename is empty; taking the parent drops that
  // last slash. The root has no relative part and is kept.
  if (s.folder.has_relative_path() && s.folder.filename().empty()) s.folder = s.folder.parent_path();
  s.path_text = s.folder.string();
  s.selected.clear();
  s.anchor.reset();
  s.message.clear();
  auto listed = list_folder(s.folder, s.request.filter);
  if (listed) {
    s.entries = std::move(*listed);
  } else {
    // The panel stays at the unreadable folder with an empty list, so Up and the path field still
    // lead out.
    s.entries.clear();
    s.message = std::move(listed.error());
  }
}

// The folder a panel opens in: the asked one made absolute; without one (or
// when the working folder is gone), the home folder, else the root.
fs::path opening_folder(const fs::path& asked) {
  std::error_code ec;
  if (!asked.empty()) {
    fs::path absolute = fs::absolute(asked, ec);
    if (!ec) return absolute;
  }
  const char* home = std::getenv("HOME");
  if (home && *home == '/') return home;
  return "/";
}

}  // namespace

void ask(ui::Context& ctx, std::string_view asker, FilePanelRequest request) {
  PanelState& s = state(ctx);
  // One panel serves all askers, so a new question cancels the pending one, whose asker gets an
  // empty answer.
  if (s.open) answer(ctx, s, {});
  s.open = true;
  s.asker = std::string(asker);
  s.name_text = request.suggested_name;
  s.focus_name = request.kind == FilePanelRequest::Kind::Save;
  // Moved only after the name and kind were read, and before `go_to`, which lists with the filter
  // in `s.request`.
  s.request = std::move(request);
  go_to(s, opening_folder(s.request.folder));
  ctx.request_repaint("file panel opened");
}

// Hands out the oldest waiting answer for this asker and removes it, so each is delivered once.
std::optional<FilePanelAnswer> take_answer(ui::Context& ctx, std::string_view asker) {
  Answers& a = answers(ctx);
  auto it = std::find_if(a.ready.begin(), a.ready.end(), [&](const auto& r) { return r.first == asker; });
  if (it == a.ready.end()) return std::nullopt;
  FilePanelAnswer found = std::move(it->second);
  a.ready.erase(it);
  return found;
}

bool file_panel_open(const ui::Context& ctx) {
  const PanelState* s = ctx.memory().get<PanelState>(ui::Id::key("file_panel_state"));
  return s && s->open;
}

// --- 3. The panel's steps -----------------------------------------------------------------

namespace {

bool saving(const PanelState& s) { return s.request.kind == FilePanelRequest::Kind::Save; }

fs::path typed_path(const PanelState& s, std::string_view text) {
  std::string t(text);
  // "~" and "~/x" become the home folder and a path in it; "~name" isn't expanded and is looked up
  // in the current folder, like other relative text.
  if (t == "~" || t.starts_with("~/")) {
    if (const char* home = std::getenv("HOME")) t = std::string(home) + t.substr(1);
  }
  fs::path p(t);
  return p.is_absolute() ? p : s.folder / p;
}

// The file a save writes: the typed name in the folder, with the filter's
// first extension when it has none the filter admits.
std::optional<fs::path> save_target(const PanelState& s) {
  // With "png" as the first extension, "shot" becomes "shot.png" and "shot.txt" becomes
  // "shot.txt.png", while an admitted "shot.PNG" stays. A blank name gives no target.
  if (s.name_text.find_first_not_of(" \t") == std::string::npos) return std::nullopt;
  fs::path name(s.name_text);
  const fs::path target = name.is_absolute() ? name : s.folder / name;
  if (s.request.filter && !s.request.filter->extensions.empty() && !s.request.filter->admits(target)) {
    return fs::path(target.string() + "." + s.request.filter->extensions.front());
  }
  return target;
}

void save(ui::Context& ctx, PanelState& s) {
  const std::optional<fs::path> target = save_target(s);
  if (!target) return;
  std::error_code ec;
  // An existing target isn't answered yet: `replace` makes `panel_body` show the question, and its
  // Replace button answers.
  if (fs::exists(*target, ec)) {
    s.replace = *target;
    return;
  }
  answer(ctx, s, {*target});
}

std::vector<fs::path> chosen_files(const PanelState& s) {
  std::vector<fs::path> paths;
  for (std::size_t i : s.selected) {
    if (i < s.entries.size() && !s.entries[i].folder) paths.push_back(s.folder / s.entries[i].name);
  }
  return paths;
}

// One selected folder is entered, not returned. An empty choice must not reach `answer`, where it
// would read as a cancel.
void open_chosen(ui::Context& ctx, PanelState& s) {
  if (s.selected.size() == 1 && s.selected.front() < s.entries.size() && s.entries[s.selected.front()].folder) {
    go_to(s, s.folder / s.entries[s.selected.front()].name);
    return;
  }
  std::vector<fs::path> paths = chosen_files(s);
  if (!paths.empty()) answer(ctx, s, std::move(paths));
}

// Enter in the path field: a folder is opened, a file chosen (an open
// panel's, when the filter admits it) or named (a save panel's).
void follow_typed_path(ui::Context& ctx, PanelState& s) {
  // Resolved into its own copy, because `go_to` rewrites `path_text`. Empty text resolves to the
  // current folder, which is then listed again.
  const fs::path path = typed_path(s, s.path_text);
  std::error_code ec;
  if (fs::is_directory(path, ec)) {
    go_to(s, path);
    return;
  }
  if (saving(s)) {
    if (fs::is_directory(path.parent_path(), ec)) {
      // `go_to` comes first because `save_target` joins the name to `s.folder`.
      go_to(s, path.parent_path());
      s.name_text = path.filename().string();
      save(ctx, s);
      return;
    }
  } else if (fs::is_regular_file(path, ec)) {
    if (!s.request.filter || s.request.filter->admits(path)) {
      answer(ctx, s, {path.lexically_normal()});
    } else {
      s.message = fill(kNotAdmitted, display_name(path), s.request.filter->name);
    }
    return;
  }
  s.message = fill(kMissingPath, s.path_text);
}

// Shift selects the range from the anchor and leaves the anchor in place: with it at 5, a click at
// 8 gives 5 to 8, and a next one at 3 gives 3 to 5. The command key toggles one file. Both apply
// only to files in an open panel that allows several; otherwise the click selects just its entry.
void click_entry(PanelState& s, std::size_t i, const ui::Response& r) {
  const PanelEntry& e = s.entries[i];
  const bool several = s.request.multiple && !saving(s) && !e.folder;
  if (several && r.modifiers.shift && s.anchor && !s.entries[*s.anchor].folder) {
    s.selected.clear();
    for (std::size_t k = std::min(i, *s.anchor); k <= std::max(i, *s.anchor); ++k) {
      if (!s.entries[k].folder) s.selected.push_back(k);
    }
    return;
  }
  if (several && r.modifiers.any_command()) {
    auto it = std::find(s.selected.begin(), s.selected.end(), i);
    if (it != s.selected.end()) {
      s.selected.erase(it);
    } else {
      // Drops a selected folder first, so a selection of several never mixes folders with files.
      s.selected.erase(std::remove_if(s.selected.begin(), s.selected.end(),
                                      [&](std::size_t k) { return s.entries[k].folder; }),
                       s.selected.end());
      s.selected.push_back(i);
    }
    s.anchor = i;
    return;
  }
  s.selected = {i};
  s.anchor = i;
  if (saving(s) && !e.folder) s.name_text = e.name;
}

// --- 4. Drawing --------------------------------------------------------------------

void list(ui::Context& ctx, PanelState& s, float height) {
  ui::scroll_area(ctx, "file_panel_list", {.height = height}, [&] {
    for (std::size_t i = 0; i < s.entries.size(); ++i) {
      const PanelEntry& e = s.entries[i];
      const bool selected = std::find(s.selected.begin(), s.selected.end(), i) != s.selected.end();
      ImGui::PushID(static_cast<int>(i));
      const std::string text = e.folder ? e.name + "/" : e.name;
      ui::ButtonOptions look{.min_size = {ImGui::GetContentRegionAvail().x, 0}, .id = "entry"};
      const ui::Response r = ui::selectable(ctx, text, selected, look);
      ImGui::PopID();
      // Each branch can replace `entries` or reset the state, which leaves `e` dangling, so the
      // loop must end here. The id is popped before this return to keep ImGui's stack balanced.
      if (r.double_clicked) {
        if (e.folder) {
          go_to(s, s.folder / e.name);
        } else if (!saving(s)) {
          answer(ctx, s, {s.folder / e.name});
        } else {
          s.name_text = e.name;
          save(ctx, s);
        }
        return;
      }
      if (r.clicked) click_entry(s, i, r);
    }
    if (s.entries.empty() && s.message.empty()) ui::label(ctx, kNoFiles);
  });
}

void replace_question(ui::Context& ctx, PanelState& s) {
  ui::label(ctx, fill(kReplaceQuestion, display_name(*s.replace)), {.wrap_width = -1});
  ImGui::Spacing();
  if (ui::button(ctx, kCancel).clicked) s.replace.reset();
  ImGui::SameLine();
  if (ui::button(ctx, kReplace).clicked) {
    const fs::path target = *s.replace;
    answer(ctx, s, {target});
  }
}

// Draws the replace question alone while one is pending, otherwise the path row, the list and the
// buttons. Once a step has answered, `s.open` is false and drawing stops, since the rest would
// show the blank, reset state.
void panel_body(ui::Context& ctx, PanelState& s) {
  const ui::Style& style = ctx.style();
  ui::label(ctx, s.request.title, {.style = style.text.heading});
  if (s.replace) {
    replace_question(ctx, s);
    return;
  }
  // The parent of "/" is "/" itself, so having a parent path isn't enough to go up.
  const bool has_parent = s.folder.has_parent_path() && s.folder.parent_path() != s.folder;
  {
    ui::DisabledScope off(ctx, !has_parent);
    if (ui::button(ctx, kUp).clicked && has_parent) go_to(s, s.folder.parent_path());
  }
  if (!s.open) return;
  ImGui::SameLine();
  const ui::TextFieldResponse path = ui::text_field(ctx, "file_panel_path", s.path_text, {.hint = kPathHint});
  if (path.submitted) {
    follow_typed_path(ctx, s);
    if (!s.open) return;
  }
  // A screen 600 high gives a list of 300; below 400 it stays at 100 and above 660 at 360.
  const float list_height = std::clamp(ctx.screen_rect().height() - 300, 100.0f, 360.0f);
  list(ctx, s, list_height);
  if (!s.open) return;
  if (!s.message.empty()) ui::label(ctx, s.message, {.wrap_width = -1});
  if (s.request.filter) ui::label(ctx, s.request.filter->name, {.style = style.text.small});
  if (saving(s)) {
    ui::label(ctx, kName);
    ImGui::SameLine();
    const ui::TextFieldResponse name =
        ui::text_field(ctx, "file_panel_name", s.name_text, {.request_focus = s.focus_name});
    // Focus is asked for only once, or the field would take it back in every frame.
    s.focus_name = false;
    if (name.submitted) {
      save(ctx, s);
      if (!s.open || s.replace) return;
    }
  }
  ImGui::Spacing();
  if (ui::button(ctx, kCancel).clicked) {
    answer(ctx, s, {});
    return;
  }
  ImGui::SameLine();
  if (saving(s)) {
    ui::DisabledScope off(ctx, !save_target(s));
    if (ui::button(ctx, kSave).clicked) save(ctx, s);
  } else {
    ui::DisabledScope off(ctx, s.selected.empty());
    if (ui::button(ctx, kOpen).clicked) open_chosen(ctx, s);
  }
}

}  // namespace

bool show_file_panel(ui::Context& ctx) {
  PanelState& s = state(ctx);
  if (!s.open) return false;
  const float width = std::clamp(ctx.screen_rect().width() - 64, 300.0f, 560.0f);
  const ui::ModalResponse r = ui::show_modal(ctx, kFilePanelId, {.width = width}, [&] { panel_body(ctx, s); });
  // The body may have answered in this frame; without this check Escape would queue a second,
  // empty answer under a blank asker.
  if (!s.open) return false;
  // Escape steps back from the replace question, else cancels; a click
  // outside the panel does nothing, as beside a system panel.
  if (r.escape || r.asked_to_close) {
    if (s.replace) {
      s.replace.reset();
    } else {
      answer(ctx, s, {});
      return false;
    }
  }
  return true;
}

}  // namespace dialog
