// An explorer over channel ends the test holds, and short texts of requests,
// events and rows, so that expectations read as tables.
#pragma once

#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "explorer/explorer.h"

namespace explorer_test {

using explorer::Explorer;
using explorer::ExplorerEntry;
using explorer::ExplorerEvent;
using explorer::ExplorerRequest;
using explorer::ExplorerResult;
using explorer::Path;

// The explorer with no thread: `sent` receives what it sends, `answer`
// carries the results the test makes up.
struct Wired {
  explicit Wired(std::optional<Path> root, std::vector<Path> expanded = {})
      : Wired(channel::channel<ExplorerRequest>(), channel::channel<ExplorerResult>(), std::move(root),
              std::move(expanded)) {}

  // Every request waiting, as text.
  std::vector<std::string> drain();

  channel::Receiver<ExplorerRequest> sent;
  channel::Sender<ExplorerResult> answer;
  Explorer explorer;

 private:
  Wired(std::pair<channel::Sender<ExplorerRequest>, channel::Receiver<ExplorerRequest>> requests,
        std::pair<channel::Sender<ExplorerResult>, channel::Receiver<ExplorerResult>> results,
        std::optional<Path> root, std::vector<Path> expanded)
      : sent(std::move(requests.second)),
        answer(std::move(results.first)),
        explorer(std::move(results.second), std::move(requests.first), std::move(root), expanded) {}
};

// "List /lib 0", "Open /lib/a.json 2", "Write /lib/a.json create", "Write /lib/a.json save",
// "Rename /lib/a -> /lib/b", "Delete /lib/a", "CreateFolder /lib/a", "Shutdown".
std::string describe(const ExplorerRequest& request);
// "Renamed /lib/a -> /lib/b", "Deleted /lib/a", "Opened /lib/a.json", "Created /lib/a.json",
// "Saved /lib/a.json -> /lib/b.json", "FolderCreated /lib/a", "Failed Open /lib/a.json: message".
std::string describe(const ExplorerEvent& event);
std::vector<std::string> describe(const std::vector<ExplorerEvent>& events);
// One line per row, indented by depth: a folder "name/" ("name/ open"), a file
// "name" ("name [0]" with a badge), a placeholder "<label>" ("<!label>" for an error).
std::vector<std::string> describe_rows(const Explorer& explorer);

inline ExplorerEntry folder_entry(const Path& parent, const std::string& name) {
  return ExplorerEntry{parent / name, name, true, std::nullopt};
}
inline ExplorerEntry file_entry(const Path& parent, const std::string& name,
                                std::optional<notation::ImportState> state = std::nullopt) {
  return ExplorerEntry{parent / name, name, false, state};
}

}  // namespace explorer_test
