/*
 * Builds the song list from the chart files below a folder and narrows it for display. start_scan
 * moves the sender and path into a detached thread, where scan_worker collects entries through the
 * recursive scan_charts, sorts them and sends the list once. filter_songs works separately on a
 * list its caller owns, using the same lower-casing as the sort.
 */
#include "book/library_scan.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "explorer/natural_name.h"
#include "storage/chart_file.h"
#include "storage/path_match.h"
#include "sync/chart_path.h"

namespace book {

namespace fs = std::filesystem;

std::string lower_text(std::string_view text) { return explorer::lower_name(text); }

void scan_charts(const fs::path& library, const fs::path& folder, std::vector<SongEntry>& out) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    // A listing that fails partway keeps the entries already appended.
    if (ec) return;
    const fs::directory_entry& entry = *it;
    std::error_code type_ec;
    // The link itself is examined, not its target, so a link back to a parent folder cannot make
    // the recursion run in circles.
    const fs::file_status status = entry.symlink_status(type_ec);
    if (type_ec) continue;
    if (fs::is_directory(status)) {
      // Only the folder descends; library stays the root, so paths at every depth are relative to
      // the same place.
      scan_charts(library, entry.path(), out);
      continue;
    }
    if (!fs::is_regular_file(status) || !library_sync::is_chart_file(entry.path())) continue;
    const std::optional<fs::path> relative = storage::path_below(entry.path(), library);
    if (!relative || relative->empty()) continue;
    std::expected<model::Chart, std::string> chart = storage::import_chart(entry.path());
    std::string title = chart ? std::move(chart->title) : explorer::name_text(entry.path().filename().string());
    out.push_back({explorer::name_text(relative->generic_string()), std::move(title)});
  }
}

void scan_worker(channel::Sender<std::vector<SongEntry>> sender, fs::path library) {
  std::vector<SongEntry> found;
  scan_charts(library, library, found);
  // The sort key is computed once per entry.
  std::vector<std::pair<std::string, std::size_t>> keys;
  keys.reserve(found.size());
  // Sorting keys with indexes leaves the songs in place until the order is known. Titles "b" and
  // "A" give ("b", 0) and ("a", 1), so song 1 comes first.
  for (std::size_t i = 0; i < found.size(); ++i) keys.emplace_back(lower_text(found[i].title), i);
  std::ranges::stable_sort(keys, {}, &std::pair<std::string, std::size_t>::first);
  std::vector<SongEntry> sorted;
  sorted.reserve(found.size());
  // Each index occurs once among the keys, so no entry is moved from twice.
  for (const auto& [key, index] : keys) sorted.push_back(std::move(found[index]));
  // A window that has gone drops the list with the channel.
  (void)sender.send(std::move(sorted));
}

void start_scan(channel::Sender<std::vector<SongEntry>> sender, fs::path library) {
  std::thread(scan_worker, std::move(sender), std::move(library)).detach();
}

std::vector<const SongEntry*> filter_songs(const std::vector<SongEntry>& songs, bool favorites_only,
                                           const std::set<std::string, catalog_sync::PathLess>& favorites,
                                           const std::map<std::string, std::string, catalog_sync::PathLess>& tags,
                                           std::string_view query) {
  // The pointers refer into songs and hold only while that vector is neither changed nor
  // destroyed.
  std::vector<const SongEntry*> out;
  for (const SongEntry& song : songs) {
    if (favorites_only && !favorites.contains(song.path)) continue;
    if (!query.empty()) {
      const auto tag = tags.find(song.path);
      std::string text = song.title;
      text += ' ';
      text += song.path;
      text += ' ';
      if (tag != tags.end()) text += tag->second;
      // The query must occur as one unbroken piece, not word by word. It may span a joining space:
      // "blue set" matches title "Blue" with path "set/x".
      if (lower_text(text).find(query) == std::string::npos) continue;
    }
    out.push_back(&song);
  }
  return out;
}

}  // namespace book
