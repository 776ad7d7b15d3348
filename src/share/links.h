// Published links and the guest's own list of them, "published-links.json".
//
// The file holds the removal keys (`secret`) of the copies a guest published
// from this computer, so it is only ever written through `atomic_write`
// (mode 0600), and no key is shown, logged or put in a message.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"

namespace share {

inline constexpr std::string_view kLinksFile = "published-links.json";

struct Link {
  std::string id;      // 32 lower-case hexadecimal digits
  std::string title;
  std::string secret;  // the removal key: 64 hexadecimal digits, either case
  friend bool operator==(const Link&, const Link&) = default;
};

// Exactly 64 hexadecimal digits, upper or lower case.
bool is_link_secret(std::string_view text);

// The links of a file's content, in file order, keeping those with a link id
// and a removal key; a text that is not one array of links gives none.
std::vector<Link> read_links(std::string_view text);
// A publish reply: one link object with the three keys as texts (others
// ignored), white space around it and nothing after it; none otherwise.
std::optional<Link> read_link_object(std::string_view text);
// A links-list reply: an array whose every element is a link object with the
// three keys as texts (others ignored); none otherwise.
std::optional<std::vector<Link>> links_of_value(const json::Value& value);

// `read_links` of the file; a missing or unreadable file gives none.
std::vector<Link> load_links(const std::filesystem::path& path);
// The file's content: a pretty array of {"id", "title", "secret"}.
std::string links_file_text(const std::vector<Link>& links);
// Creates the file's folder, then writes the list; the failure's text.
std::expected<void, std::string> write_links(const std::filesystem::path& path, const std::vector<Link>& links);

}  // namespace share
