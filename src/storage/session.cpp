// Sections:
//   1. the record reader
//   2. repairs and limits shared by load and save
//   3. the file's text
//   4. Store::load and Store::save
#include "storage/session.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <system_error>

#include "json/read.h"
#include "json/record.h"
#include "json/write.h"
#include "storage/file_io.h"
#include "storage/store.h"

namespace storage {
namespace {

namespace fs = std::filesystem;
using json::Field;
using json::kOptional;
using json::kRequired;
using json::Value;
using Result = std::expected<void, std::string>;

// ---------------------------------------------------------------------------
// 1. The record reader

Result read_chart(const Value& v, model::Chart& out) {
  auto chart = model::Chart::from_session_value(v);
  if (!chart) return std::unexpected(std::move(chart.error()));
  out = std::move(*chart);
  return {};
}

// Null gives none; any string is taken as a path.
Result read_optional_path(const Value& v, std::optional<fs::path>& out) {
  std::optional<std::string> text;
  if (auto r = json::read_into(v, text); !r) return r;
  out.reset();
  if (text) out = fs::path(std::move(*text));
  return {};
}

Result read_path_list(const Value& v, std::vector<fs::path>& out) {
  auto texts = json::string_list_from_value(v);
  if (!texts) return std::unexpected(std::move(texts.error()));
  out.assign(texts->begin(), texts->end());
  return {};
}

// Any JSON number as the nearest 32-bit float: beyond the largest float by
// half a step or more it is an infinity (the repairs take care of it).
Result read_nearest_f32(const Value& v, float& out) {
  auto d = json::read_f64(v);
  if (!d) return std::unexpected(std::move(d.error()));
  constexpr double kOverflow = 0x1.ffffffp127;
  if (std::fabs(*d) >= kOverflow) {
    out = std::signbit(*d) ? -HUGE_VALF : HUGE_VALF;
  } else {
    out = static_cast<float>(*d);
  }
  return {};
}

// Null, or exactly two numbers.
Result read_window_size(const Value& v, std::optional<std::array<float, 2>>& out) {
  if (v.is_null()) {
    out.reset();
    return {};
  }
  if (!v.is_array()) return std::unexpected(json::invalid_type(json::describe(v), "a tuple of size 2"));
  const json::Array& items = v.as_array();
  if (items.size() != 2) return std::unexpected(json::invalid_length(items.size(), "a tuple of size 2"));
  std::array<float, 2> size{};
  for (std::size_t i = 0; i < 2; ++i) {
    if (auto r = read_nearest_f32(items[i], size[i]); !r) return r;
  }
  out = size;
  return {};
}

constexpr Field<StoredTab> kTabFields[] = {
    {"chart", kRequired, [](const Value& v, StoredTab& t) { return read_chart(v, t.chart); }},
    {"active_file", kOptional, [](const Value& v, StoredTab& t) { return read_optional_path(v, t.active_file); }},
    {"document_dirty", kOptional, [](const Value& v, StoredTab& t) { return json::read_into(v, t.document_dirty); }},
};

json::Read<StoredTab> read_tab(const Value& v) {
  StoredTab tab;
  if (auto r = json::read_record(v, "struct StoredTab", kTabFields, tab); !r) {
    return std::unexpected(std::move(r.error()));
  }
  return tab;
}

Result read_tabs(const Value& v, std::vector<StoredTab>& out) {
  auto tabs = json::read_array<StoredTab>(v, read_tab);
  if (!tabs) return std::unexpected(std::move(tabs.error()));
  out = std::move(*tabs);
  return {};
}

constexpr Field<Session> kSessionFields[] = {
    {"theme", kOptional,
     [](const Value& v, Session& s) -> Result {
       auto theme = theme::Theme::from_json(v);
       if (!theme) return std::unexpected(std::move(theme.error()));
       s.theme = *theme;
       return {};
     }},
    {"chart", kRequired, [](const Value& v, Session& s) { return read_chart(v, s.chart); }},
    {"floating", kOptional, [](const Value& v, Session& s) { return json::read_into(v, s.floating); }},
    {"zen", kOptional, [](const Value& v, Session& s) { return json::read_into(v, s.zen); }},
    {"workspace_root", kOptional,
     [](const Value& v, Session& s) { return read_optional_path(v, s.workspace_root); }},
    {"expanded_folders", kOptional,
     [](const Value& v, Session& s) { return read_path_list(v, s.expanded_folders); }},
    {"sidebar_visible", kOptional, [](const Value& v, Session& s) { return json::read_into(v, s.sidebar_visible); }},
    {"active_file", kOptional, [](const Value& v, Session& s) { return read_optional_path(v, s.active_file); }},
    {"document_dirty", kOptional, [](const Value& v, Session& s) { return json::read_into(v, s.document_dirty); }},
    {"tabs", kOptional, [](const Value& v, Session& s) { return read_tabs(v, s.tabs); }},
    {"active_tab", kOptional, [](const Value& v, Session& s) { return json::read_into(v, s.active_tab); }},
    {"closed_tabs", kOptional, [](const Value& v, Session& s) { return read_tabs(v, s.closed_tabs); }},
    {"sheet_width", kOptional, [](const Value& v, Session& s) { return read_nearest_f32(v, s.sheet_width); }},
    {"window_size", kOptional, [](const Value& v, Session& s) { return read_window_size(v, s.window_size); }},
    {"import_queue_paused", kOptional,
     [](const Value& v, Session& s) { return json::read_into(v, s.import_queue_paused); }},
};

// ---------------------------------------------------------------------------
// 2. Repairs and limits shared by load and save

Result check_tab_counts(const Session& s) {
  if (s.tabs.size() > MAX_OPEN_TABS) return std::unexpected("Too many open tabs in this session.");
  if (s.closed_tabs.size() > MAX_CLOSED_TABS) return std::unexpected("Too many closed tabs in this session.");
  return {};
}

Result normalize_in_place(model::Chart& chart) {
  auto normalized = model::Chart::normalize(std::move(chart));
  if (!normalized) return std::unexpected(std::move(normalized.error()));
  chart = std::move(*normalized);
  return {};
}

// The load's steps after the record is read.
std::expected<Session, std::string> repaired(Session s) {
  s.sheet_width = repaired_sheet_width(s.sheet_width);
  if (auto r = normalize_in_place(s.chart); !r) return std::unexpected(std::move(r.error()));
  if (auto r = check_tab_counts(s); !r) return std::unexpected(std::move(r.error()));
  for (auto* list : {&s.tabs, &s.closed_tabs}) {
    for (StoredTab& tab : *list) {
      if (auto r = normalize_in_place(tab.chart); !r) return std::unexpected(std::move(r.error()));
    }
  }
  if (!s.tabs.empty()) {
    s.active_tab = std::min(s.active_tab, s.tabs.size() - 1);
    const StoredTab& current = s.tabs[s.active_tab];
    s.chart = current.chart;
    s.active_file = current.active_file;
    s.document_dirty = current.document_dirty;
  }
  return s;
}

// ---------------------------------------------------------------------------
// 3. The file's text

// Writes the members in the file's order. Paths are written as they are and
// only remembered when they are not UTF-8, so that every normalisation
// failure, which comes first, is reported before them.
class SessionWriter {
 public:
  explicit SessionWriter(std::string& out) : w_(out) {}

  json::CompactWriter& w() { return w_; }
  bool paths_ok() const { return paths_ok_; }

  void path(const fs::path& p) {
    paths_ok_ = paths_ok_ && is_utf8(p.native());
    w_.string(p.native());
  }
  void optional_path(const std::optional<fs::path>& p) {
    if (p) {
      path(*p);
    } else {
      w_.null();
    }
  }
  void boolean(std::string_view key, bool b) {
    w_.key(key);
    w_.boolean(b);
  }

  // Normalises each chart right before it is written.
  Result tabs(const std::vector<StoredTab>& tabs) {
    w_.begin_array();
    for (const StoredTab& tab : tabs) {
      auto chart = model::Chart::normalize(tab.chart);
      if (!chart) return std::unexpected(std::move(chart.error()));
      w_.begin_object();
      w_.key("chart");
      chart->write_json(w_);
      w_.key("active_file");
      optional_path(tab.active_file);
      boolean("document_dirty", tab.document_dirty);
      w_.end_object();
    }
    w_.end_array();
    return {};
  }

 private:
  json::CompactWriter w_;
  bool paths_ok_ = true;
};

}  // namespace

float repaired_sheet_width(float width) {
  if (!std::isfinite(width)) return DEFAULT_SHEET_WIDTH;
  return std::clamp(width, MIN_SHEET_WIDTH, MAX_SHEET_WIDTH);
}

std::expected<Session, std::string> session_from_value(const json::Value& value) {
  Session session;
  if (auto r = json::read_record(value, "struct Session", kSessionFields, session); !r) {
    return std::unexpected(std::move(r.error()));
  }
  return session;
}

std::expected<std::string, std::string> session_file_text(const Session& s) {
  auto chart = model::Chart::normalize(s.chart);
  if (!chart) return std::unexpected(std::move(chart.error()));
  if (auto r = check_tab_counts(s); !r) return std::unexpected(std::move(r.error()));

  std::string out;
  out.reserve(128);
  SessionWriter writer(out);
  json::CompactWriter& w = writer.w();
  w.begin_object();
  w.key("theme");
  w.string(s.theme.name());
  w.key("chart");
  chart->write_json(w);
  writer.boolean("floating", s.floating);
  writer.boolean("zen", s.zen);
  w.key("workspace_root");
  writer.optional_path(s.workspace_root);
  w.key("expanded_folders");
  w.begin_array();
  for (const fs::path& folder : s.expanded_folders) writer.path(folder);
  w.end_array();
  writer.boolean("sidebar_visible", s.sidebar_visible);
  w.key("active_file");
  writer.optional_path(s.active_file);
  writer.boolean("document_dirty", s.document_dirty);
  w.key("tabs");
  if (auto r = writer.tabs(s.tabs); !r) return std::unexpected(std::move(r.error()));
  w.key("active_tab");
  w.u64(s.active_tab);
  w.key("closed_tabs");
  if (auto r = writer.tabs(s.closed_tabs); !r) return std::unexpected(std::move(r.error()));
  w.key("sheet_width");
  w.f32(repaired_sheet_width(s.sheet_width));
  w.key("window_size");
  // The reader takes only numbers here, so a size that is not finite is
  // left out as a whole rather than written with a null inside.
  if (s.window_size && std::isfinite((*s.window_size)[0]) && std::isfinite((*s.window_size)[1])) {
    w.begin_array();
    w.f32((*s.window_size)[0]);
    w.f32((*s.window_size)[1]);
    w.end_array();
  } else {
    w.null();
  }
  writer.boolean("import_queue_paused", s.import_queue_paused);
  w.end_object();

  if (!writer.paths_ok()) {
    return std::unexpected("Could not prepare chart for saving: path contains invalid UTF-8 characters");
  }
  return out;
}

// ---------------------------------------------------------------------------
// 4. Store::load and Store::save

std::expected<Session, std::string> Store::load() const {
  const int fd = ::open(session_file().c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return Session{};
    return std::unexpected("Could not open saved chart: " + std::system_category().message(errno));
  }
  auto text = read_text_limited(File(fd), SESSION_FILE_CAP);
  if (!text) return std::unexpected(std::move(text.error()));

  auto value = json::parse(*text);
  if (!value) return std::unexpected("Invalid saved chart JSON: " + value.error().text());
  if (!value->find("chart")) {
    // The older form: the file holds one chart.
    auto chart = model::Chart::from_json(*text);
    if (!chart) return std::unexpected(std::move(chart.error()));
    Session session;
    session.chart = std::move(*chart);
    return session;
  }
  auto session = session_from_value(*value);
  if (!session) return std::unexpected("Could not read saved session: " + session.error());
  return repaired(std::move(*session));
}

std::expected<void, std::string> Store::save(const Session& session) const {
  auto text = session_file_text(session);
  if (!text) return std::unexpected(std::move(text.error()));
  return atomic_write(session_file(), *text, SESSION_FILE_CAP);
}

}  // namespace storage
