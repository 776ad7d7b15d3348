/*
 * Reads, checks and stores lists of published links as JSON. Text from a file goes through a parse
 * that fails as a whole, then a filter that drops single entries with a malformed id or key. The
 * two readers of service replies check structure alone and leave the format of ids and keys to
 * their caller. Saving runs the other way, from list to text to an atomic write.
 */
#include "share/links.h"

#include <limits>

#include "json/text_record.h"
#include "json/write.h"
#include "share/pending_scores.h"
#include "storage/file_io.h"

namespace share {

bool is_link_secret(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

namespace {

// Shared by the file parser and the publish-reply parser, so a key added here as required becomes
// required in both.
constexpr json::TextField<Link> kLinkFields[] = {
    {"id", json::kRequired, [](json::Reader& r, Link& l) { return json::read_into(r, l.id); }},
    {"title", json::kRequired, [](json::Reader& r, Link& l) { return json::read_into(r, l.title); }},
    {"secret", json::kRequired, [](json::Reader& r, Link& l) { return json::read_into(r, l.secret); }},
};

std::expected<std::vector<Link>, json::Error> parse_links(std::string_view text) {
  json::Reader r(text);
  if (r.peek() != json::Reader::Next::Array) return std::unexpected(json::type_error(r, "a sequence"));
  if (auto b = r.begin_array(); !b) return std::unexpected(std::move(b.error()));
  std::vector<Link> links;
  for (;;) {
    // Three outcomes: an error, false once the array has ended, or true with an element ready to
    // read.
    auto more = r.next_element();
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) break;
    Link link;
    if (auto read = json::read_text_record(r, "struct Link", kLinkFields, link); !read) {
      return std::unexpected(std::move(read.error()));
    }
    links.push_back(std::move(link));
  }
  // Text left after the closing bracket fails here, and the links already read are discarded with
  // it.
  if (auto f = r.finish(); !f) return std::unexpected(std::move(f.error()));
  return links;
}

}  // namespace

std::vector<Link> read_links(std::string_view text) {
  auto parsed = parse_links(text);
  if (!parsed) return {};
  std::vector<Link> kept;
  for (Link& link : *parsed) {
    if (is_link_id(link.id) && is_link_secret(link.secret)) kept.push_back(std::move(link));
  }
  return kept;
}

std::optional<Link> read_link_object(std::string_view text) {
  json::Reader r(text);
  if (r.peek() != json::Reader::Next::Object) return std::nullopt;
  Link link;
  if (!json::read_text_record(r, "struct Link", kLinkFields, link)) return std::nullopt;
  if (!r.finish()) return std::nullopt;
  return link;
}

std::optional<std::vector<Link>> links_of_value(const json::Value& value) {
  if (!value.is_array()) return std::nullopt;
  std::vector<Link> links;
  // An empty array gives an empty list, not nullopt, so a caller can tell "no links" from an
  // unreadable reply.
  for (const json::Value& element : value.as_array()) {
    if (!element.is_object()) return std::nullopt;
    const json::Value* id = element.find("id");
    const json::Value* title = element.find("title");
    const json::Value* secret = element.find("secret");
    if (!id || !title || !secret || !id->is_string() || !title->is_string() || !secret->is_string()) {
      return std::nullopt;
    }
    links.push_back({id->as_string(), title->as_string(), secret->as_string()});
  }
  return links;
}

// Reports no failure: a file that cannot be opened, read or parsed gives the same empty list as
// one without links.
std::vector<Link> load_links(const std::filesystem::path& path) {
  auto file = storage::File::open_read(path);
  if (!file) return {};
  auto text = storage::read_text_limited(std::move(*file), storage::SETTINGS_FILE_CAP, path);
  if (!text) return {};
  return read_links(*text);
}

std::string links_file_text(const std::vector<Link>& links) {
  json::PrettyWriter w;
  w.begin_array();
  for (const Link& link : links) {
    w.begin_object();
    // The three key names must match kLinkFields, or the next load finds a required field missing
    // and returns nothing.
    w.key("id");
    w.string(link.id);
    w.key("title");
    w.string(link.title);
    w.key("secret");
    w.string(link.secret);
    w.end_object();
  }
  w.end_array();
  return w.take();
}

std::expected<void, std::string> write_links(const std::filesystem::path& path, const std::vector<Link>& links) {
  // A bare file name has an empty parent path and is refused before anything is created.
  if (!path.has_parent_path()) return std::unexpected(std::string("Missing settings directory"));
  if (auto made = storage::create_folders(path.parent_path()); !made) return made;
  return storage::atomic_write(path, links_file_text(links), storage::SETTINGS_FILE_CAP);
}

}  // namespace share
