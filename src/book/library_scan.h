// The library scan behind the repertoire's song list, and the filter the
// window applies to the list each frame.
//
// The scan reads every chart file below the library folder to learn its
// title; it runs on a thread of its own and answers once. Chart files are
// only ever replaced by an atomic rename, so it reads them without the
// library lock.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "book/repertoire.h"
#include "catalog_sync/catalog.h"
#include "channel/channel.h"

namespace book {

// Appends the charts found at any depth below `folder` (hidden ones too),
// with paths relative to `library`: regular files with a chart extension,
// titled by their chart's title, or by their file name when they cannot be
// read as a chart. Symbolic links, other files and folders that cannot be
// listed are skipped without a message.
void scan_charts(const std::filesystem::path& library, const std::filesystem::path& folder,
                 std::vector<SongEntry>& out);

// The scan thread's body: every chart of the library, sorted by lower-cased
// title (equal titles keep the scan's order), sent once.
void scan_worker(channel::Sender<std::vector<SongEntry>> sender, std::filesystem::path library);

// Starts `scan_worker` on an unnamed, detached thread.
void start_scan(channel::Sender<std::vector<SongEntry>> sender, std::filesystem::path library);

// Full Unicode lower-casing of text; ill-formed bytes become U+FFFD first.
std::string lower_text(std::string_view text);

// The entries, in list order, that are favourites when `favorites_only` is
// set and, unless `query` is empty, whose "{title} {path} {tags}" in lower
// case contains `query` (already trimmed and lower-cased by the caller).
std::vector<const SongEntry*> filter_songs(const std::vector<SongEntry>& songs, bool favorites_only,
                                           const std::set<std::string, catalog_sync::PathLess>& favorites,
                                           const std::map<std::string, std::string, catalog_sync::PathLess>& tags,
                                           std::string_view query);

}  // namespace book
