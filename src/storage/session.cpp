// Sections:
//   1. the record reader
//   2. repairs and limits shared by load and save
//   3. the file's text, and what one save keeps for the next
//   4. Store::load and Store::save
#include "storage/session.h"


#include <algorithm>
#include <list>
#include <unordered_map>
#include <cerrno>
#include <cmath>
#include <mutex>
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
// half a step or more it is an infinity (which a sheet width is repaired
// from).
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
  return json::read_record<StoredTab>(v, "struct StoredTab", kTabFields);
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

// Bytes of the file that the session's text does not copy (a bar's kept
// text, an imported source's Base64 between the quotes that the text holds
// there): they belong at `at` and are written into the file from where they
// lie.
struct Splice {
  std::size_t at;
  std::string_view bytes;
};

// The compact writer, except that a long string that needs no escape is left
// out of the text and handed on as a splice: the session file holds every
// open tab's chart, and copying a 64 MiB source into the text on each save
// would cost as much as writing it.
class SplicingWriter {
 public:
  static constexpr std::size_t kSplicedBytes = std::size_t{64} << 10;

  SplicingWriter(std::string& out, std::vector<Splice>& splices) : w_(out), out_(out), splices_(splices) {}

  void begin_object() { w_.begin_object(); }
  void end_object() { w_.end_object(); }
  void begin_array() { w_.begin_array(); }
  void end_array() { w_.end_array(); }
  void key(std::string_view k) { w_.key(k); }
  void null() { w_.null(); }
  void boolean(bool b) { w_.boolean(b); }
  void u64(std::uint64_t v) { w_.u64(v); }
  void i64(std::int64_t v) { w_.i64(v); }
  void f64(double v) { w_.f64(v); }
  void f32(float v) { w_.f32(v); }
  void string(std::string_view s) {
    if (s.size() < kSplicedBytes || !json::is_plain_string(s)) return w_.string(s);
    w_.string({});
    splices_.push_back({out_.size() - 1, s});
  }

 private:
  json::CompactWriter w_;
  std::string& out_;
  std::vector<Splice>& splices_;
};

// The compact text of every chart, kept from one save to the next in two
// parts: each chart's head (every member before its bars) and each bar's
// object. The editor saves after every edit and an edit changes one bar, or
// one chart's settings, so nearly every part of the text is found here,
// whatever the session's size, and long parts are written into the file
// from where they lie.
//
// A chart equal to one the last save wrote takes that chart's parts as they
// were. Any other is normalised first; its bars come out of the normaliser
// as the blocks it found valid before, which is how their texts are found:
// by the block, held here so that it cannot change. A bar is a value, so
// its text depends on nothing else.
//
// A head is found by equality of its members. Normalisation is a pure
// function of the chart, so equal heads (floats equal by value) have the
// same text: the only floats equal by value yet written differently are +0
// and -0, and a zero zoom or measure length is refused. The long strings of
// a head (an imported source's Base64) are spliced in, not kept in its text;
// the entry keeps the normalised head, which holds their bytes.
class ChartTexts {
 public:
  // Appends the chart's normalised compact text to `out` and `splices`; the
  // normaliser's message when it fails.
  Result append(const model::Chart& chart, std::string& out, std::vector<Splice>& splices) {
    // The chart the last save wrote, unchanged: its parts as they were.
    for (Whole& whole : wholes_) {
      if (whole.chart == chart) {
        whole.used = true;
        put(*whole.head, whole.bars, out, splices);
        return {};
      }
    }
    auto normalized = model::Chart::normalize(chart);
    if (!normalized) return std::unexpected(std::move(normalized.error()));
    Whole whole{chart, &head_of(*normalized), {}, true};
    const model::BarList& bars = normalized->bars;
    whole.bars.reserve(bars.size());
    for (std::size_t i = 0; i < bars.size(); ++i) whole.bars.push_back(&bar_text(bars, i));
    put(*whole.head, whole.bars, out, splices);
    wholes_.push_back(std::move(whole));
    return {};
  }

  // Forgets the parts that the last text did not hold, once it is written.
  void keep_used() {
    std::erase_if(wholes_, [](const Whole& w) { return !w.used; });
    for (Whole& w : wholes_) w.used = false;
    std::erase_if(heads_, [](const Head& h) { return !h.used; });
    for (Head& h : heads_) h.used = false;
    std::erase_if(bars_, [](const auto& entry) { return !entry.second.used; });
    for (auto& [id, bar] : bars_) bar.used = false;
  }

 private:
  struct Head {
    model::Chart chart;  // normalised, without bars; holds the spliced bytes
    std::string text;    // up to and with the opening of "bars"
    std::vector<Splice> splices;  // positions within `text`
    bool used = true;
  };
  struct BarText {
    model::BarList::Hold hold;
    std::string text;
    bool used = true;
  };
  // A chart as the session held it, and the parts of its normalised text.
  struct Whole {
    model::Chart chart;
    Head* head;
    std::vector<BarText*> bars;
    bool used = true;
  };

  // Short bar texts are copied: one part of the file each would cost more
  // than the copy.
  static constexpr std::size_t kSplicedBar = 4096;

  static void put(Head& head, const std::vector<BarText*>& bars, std::string& out, std::vector<Splice>& splices) {
    head.used = true;
    for (const Splice& s : head.splices) splices.push_back({out.size() + s.at, s.bytes});
    out += head.text;
    for (std::size_t i = 0; i < bars.size(); ++i) {
      if (i > 0) out += ',';
      BarText& bar = *bars[i];
      bar.used = true;
      if (bar.text.size() < kSplicedBar) {
        out += bar.text;
      } else {
        splices.push_back({out.size(), bar.text});
      }
    }
    out += "]}";
  }

  static bool same_head(const model::Chart& a, const model::Chart& b) {
    return a.version == b.version && a.title == b.title && a.zoom == b.zoom && a.beatsPerBar == b.beatsPerBar &&
           a.meter == b.meter && a.fixedBarsPerRow == b.fixedBarsPerRow && a.barsPerRow == b.barsPerRow &&
           a.notation == b.notation;
  }

  Head& head_of(const model::Chart& chart) {
    for (Head& head : heads_) {
      if (same_head(head.chart, chart)) {
        head.used = true;
        return head;
      }
    }
    Head head;
    head.chart = chart;
    head.chart.bars.clear();
    SplicingWriter w(head.text, head.splices);
    head.chart.write_head(w);
    heads_.push_back(std::move(head));
    return heads_.back();
  }

  BarText& bar_text(const model::BarList& bars, std::size_t i) {
    auto [at, added] = bars_.try_emplace(bars.id(i), BarText{bars.hold(i), {}, true});
    BarText& entry = at->second;
    if (added) {
      json::CompactWriter w(entry.text);
      entry.hold.bar().write_json(w);
    }
    return entry;
  }

  std::vector<Whole> wholes_;
  // Lists and map nodes stay where they are while others come and go, and
  // the wholes point at them.
  std::list<Head> heads_;
  // Nodes stay where they are while others are added, and so do the texts.
  std::unordered_map<const void*, BarText> bars_;
};

void append_bool(std::string& out, std::string_view key, bool b) {
  out += key;
  out += b ? "true" : "false";
}

// Paths are written as they are and only remembered when they are not
// UTF-8, so that every normalisation failure, which comes first, is
// reported before them.
class PathWriter {
 public:
  bool ok() const { return ok_; }
  void path(std::string& out, const fs::path& p) {
    ok_ = ok_ && is_utf8(p.native());
    json::append_string(out, p.native());
  }
  void optional_path(std::string& out, const std::optional<fs::path>& p) {
    if (p) {
      path(out, *p);
    } else {
      out += "null";
    }
  }

 private:
  bool ok_ = true;
};

// The text with its splices in place: the parts of the file, in order.
std::vector<std::string_view> file_parts(std::string_view text, const std::vector<Splice>& splices) {
  std::vector<std::string_view> parts;
  parts.reserve(2 * splices.size() + 1);
  std::size_t from = 0;
  for (const Splice& s : splices) {
    parts.push_back(text.substr(from, s.at - from));
    parts.push_back(s.bytes);
    from = s.at;
  }
  parts.push_back(text.substr(from));
  return parts;
}

// The session's text and the long strings spliced into it, as one save
// builds them.
struct SessionText {
  std::string& out;
  std::vector<Splice>& splices;
  ChartTexts& texts;

  Result chart(const model::Chart& c) { return texts.append(c, out, splices); }
};

// Each chart is normalised right before it is written.
Result append_tabs(SessionText& t, const std::vector<StoredTab>& tabs, PathWriter& paths) {
  std::string& out = t.out;
  out += '[';
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    out += i == 0 ? "{\"chart\":" : ",{\"chart\":";
    if (auto r = t.chart(tabs[i].chart); !r) return r;
    out += ",\"active_file\":";
    paths.optional_path(out, tabs[i].active_file);
    append_bool(out, ",\"document_dirty\":", tabs[i].document_dirty);
    out += '}';
  }
  out += ']';
  return {};
}

// Save steps 2 to 6 into `t`: the members in the file's order, compact.
Result write_session(const Session& s, SessionText& t) {
  std::string& out = t.out;
  out += "{\"theme\":";
  json::append_string(out, s.theme.name());
  out += ",\"chart\":";
  if (auto r = t.chart(s.chart); !r) return r;
  if (auto r = check_tab_counts(s); !r) return r;

  PathWriter paths;
  append_bool(out, ",\"floating\":", s.floating);
  append_bool(out, ",\"zen\":", s.zen);
  out += ",\"workspace_root\":";
  paths.optional_path(out, s.workspace_root);
  out += ",\"expanded_folders\":[";
  for (std::size_t i = 0; i < s.expanded_folders.size(); ++i) {
    if (i > 0) out += ',';
    paths.path(out, s.expanded_folders[i]);
  }
  out += ']';
  append_bool(out, ",\"sidebar_visible\":", s.sidebar_visible);
  out += ",\"active_file\":";
  paths.optional_path(out, s.active_file);
  append_bool(out, ",\"document_dirty\":", s.document_dirty);
  out += ",\"tabs\":";
  if (auto r = append_tabs(t, s.tabs, paths); !r) return r;
  out += ",\"active_tab\":";
  json::append_u64(out, s.active_tab);
  out += ",\"closed_tabs\":";
  if (auto r = append_tabs(t, s.closed_tabs, paths); !r) return r;
  out += ",\"sheet_width\":";
  json::append_f32(out, repaired_sheet_width(s.sheet_width));
  out += ",\"window_size\":";
  // The reader takes only numbers here, so a size that is not finite is
  // left out as a whole rather than written with a null inside.
  if (s.window_size && std::isfinite((*s.window_size)[0]) && std::isfinite((*s.window_size)[1])) {
    out += '[';
    json::append_f32(out, (*s.window_size)[0]);
    out += ',';
    json::append_f32(out, (*s.window_size)[1]);
    out += ']';
  } else {
    out += "null";
  }
  append_bool(out, ",\"import_queue_paused\":", s.import_queue_paused);
  out += '}';

  if (!paths.ok()) {
    return std::unexpected("Could not prepare chart for saving: path contains invalid UTF-8 characters");
  }
  return {};
}

// What the saves of this process keep for the next one: the chart texts and
// the buffer, whose pages stay mapped so that writing a large session does
// not fault in fresh memory on every edit. A buffer much larger than the
// last session's text is given back.
struct SaveMemo {
  std::mutex mutex;
  ChartTexts texts;
  std::string buffer;
  std::vector<Splice> splices;

  void trim() {
    texts.keep_used();
    if (buffer.capacity() > 2 * buffer.size() + (std::size_t{1} << 20)) {
      buffer.clear();
      buffer.shrink_to_fit();
    }
  }
};

SaveMemo& save_memo() {
  static SaveMemo memo;
  return memo;
}

}  // namespace

float repaired_sheet_width(float width) {
  if (!std::isfinite(width)) return DEFAULT_SHEET_WIDTH;
  return std::clamp(width, MIN_SHEET_WIDTH, MAX_SHEET_WIDTH);
}

std::expected<Session, std::string> session_from_text(std::string_view text) {
  auto value = json::parse(text);
  if (!value) return std::unexpected("Invalid saved chart JSON: " + value.error().text());
  if (!value->find("chart")) {
    // The older form: the file holds one chart.
    auto chart = model::Chart::from_json(text);
    if (!chart) return std::unexpected(std::move(chart.error()));
    Session session;
    session.chart = std::move(*chart);
    return session;
  }
  Session session;
  if (auto r = json::read_record(*value, "struct Session", kSessionFields, session); !r) {
    return std::unexpected("Could not read saved session: " + r.error());
  }
  return repaired(std::move(session));
}

std::expected<std::string, std::string> session_file_text(const Session& session) {
  ChartTexts texts;
  std::string out;
  out.reserve(128);
  std::vector<Splice> splices;
  SessionText t{out, splices, texts};
  if (auto r = write_session(session, t); !r) return std::unexpected(std::move(r.error()));
  if (splices.empty()) return out;
  std::string whole;
  for (std::string_view part : file_parts(out, splices)) whole += part;
  return whole;
}

// ---------------------------------------------------------------------------
// 4. Store::load and Store::save

std::expected<Session, std::string> Store::load() const {
  const fs::path file = session_file();
  auto opened = File::open_read_errno(file);
  if (!opened) {
    if (opened.error() == ENOENT) return Session{};
    return std::unexpected("Could not open saved chart: " + with_path(file, open_error_text(opened.error())));
  }
  auto text = read_text_limited(std::move(*opened), SESSION_FILE_CAP, file);
  if (!text) return std::unexpected(std::move(text.error()));
  return session_from_text(*text);
}

std::expected<void, std::string> Store::save(const Session& session) const {
  SaveMemo& memo = save_memo();
  const std::lock_guard lock(memo.mutex);
  memo.buffer.clear();
  memo.splices.clear();
  SessionText t{memo.buffer, memo.splices, memo.texts};
  auto written = write_session(session, t);
  if (written) written = atomic_write(session_file(), file_parts(memo.buffer, memo.splices), SESSION_FILE_CAP);
  // The spliced bytes are needed until here.
  memo.trim();
  return written;
}

}  // namespace storage
