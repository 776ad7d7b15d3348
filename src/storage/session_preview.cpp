// A quick look at a session file before it is read whole: what the first
// frame of the editor shows while the rest is read off the UI thread.
//
// The file is mapped, not read, and only scanned where the preview needs it:
// the members before "tabs" (the current document comes second) and the
// sheet width and window size near the end. Those members are then read by
// the session reader itself, so the preview holds exactly what a whole read
// of a file with those members would give.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <string_view>

#include "storage/session.h"
#include "storage/file_io.h"
#include "storage/store.h"

namespace storage {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t skip_space(std::string_view t, std::size_t at) {
  while (at < t.size() && is_space(t[at])) ++at;
  return at;
}

// The end of the string that opens at `at` (just past its closing quote).
std::optional<std::size_t> string_end(std::string_view t, std::size_t at) {
  for (std::size_t i = at + 1; i < t.size();) {
    const std::size_t stop = t.find_first_of("\"\\", i);
    if (stop == std::string_view::npos) return std::nullopt;
    if (t[stop] == '"') return stop + 1;
    i = stop + 2;  // an escape and the character it escapes
  }
  return std::nullopt;
}

// The end of the value that starts at `at`, by its brackets and strings
// alone; what lies inside is left to the reader.
std::optional<std::size_t> value_end(std::string_view t, std::size_t at) {
  if (at >= t.size()) return std::nullopt;
  if (t[at] == '"') return string_end(t, at);
  if (t[at] != '{' && t[at] != '[') {
    std::size_t i = at;
    while (i < t.size() && t[i] != ',' && t[i] != '}' && t[i] != ']' && !is_space(t[i])) ++i;
    return i;
  }
  std::size_t depth = 0;
  for (std::size_t i = at; i < t.size();) {
    const char c = t[i];
    if (c == '"') {
      auto end = string_end(t, i);
      if (!end) return std::nullopt;
      i = *end;
      continue;
    }
    if (c == '{' || c == '[') ++depth;
    if ((c == '}' || c == ']') && --depth == 0) return i + 1;
    ++i;
  }
  return std::nullopt;
}

// `"key":value` of a member near the end, found by its last occurrence: a
// key's quotes cannot stand unescaped inside a string.
std::optional<std::string_view> trailing_member(std::string_view t, std::string_view quoted_key) {
  const std::size_t tail = t.size() > 65536 ? t.size() - 65536 : 0;
  const std::size_t at = t.rfind(quoted_key);
  if (at == std::string_view::npos || at < tail) return std::nullopt;
  const std::size_t value = skip_space(t, at + quoted_key.size());
  auto end = value_end(t, value);
  if (!end) return std::nullopt;
  return t.substr(at, *end - at);
}

}  // namespace

std::optional<Session> session_preview(std::string_view t) {
  std::size_t at = skip_space(t, 0);
  if (at >= t.size() || t[at] != '{') return std::nullopt;
  ++at;
  std::string members;
  bool chart = false;
  for (;;) {
    at = skip_space(t, at);
    if (at >= t.size() || t[at] != '"') break;
    const std::size_t key_start = at;
    auto key_end = string_end(t, at);
    if (!key_end) return std::nullopt;
    const std::string_view key = t.substr(key_start, *key_end - key_start);
    // The tabs, and everything after them, are the whole read's.
    if (key == "\"tabs\"" || key == "\"closed_tabs\"") break;
    at = skip_space(t, *key_end);
    if (at >= t.size() || t[at] != ':') return std::nullopt;
    const std::size_t value = skip_space(t, at + 1);
    auto end = value_end(t, value);
    if (!end) return std::nullopt;
    if (!members.empty()) members += ',';
    members.append(t.substr(key_start, *end - key_start));
    chart = chart || key == "\"chart\"";
    at = skip_space(t, *end);
    if (at < t.size() && t[at] == ',') ++at;
  }
  if (!chart) return std::nullopt;
  for (std::string_view key : {std::string_view("\"sheet_width\":"), std::string_view("\"window_size\":")}) {
    if (auto member = trailing_member(t, key)) {
      members += ',';
      members.append(*member);
    }
  }
  auto session = session_from_text("{" + members + "}");
  if (!session) return std::nullopt;
  // Opening the profile may move the library and every path below it: the
  // paths are the whole read's to tell.
  session->workspace_root.reset();
  session->expanded_folders.clear();
  session->active_file.reset();
  return std::move(*session);
}

std::optional<Session> Store::preview() const {
  const int fd = ::open(session_file().c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::optional<Session> preview;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
      static_cast<std::uint64_t>(st.st_size) <= SESSION_FILE_CAP) {
    const auto size = static_cast<std::size_t>(st.st_size);
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped != MAP_FAILED) {
      preview = session_preview(std::string_view(static_cast<const char*>(mapped), size));
      ::munmap(mapped, size);
    }
  }
  ::close(fd);
  return preview;
}

}  // namespace storage
