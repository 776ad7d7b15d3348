// The chart history: the earlier versions of one chart that the library's
// bare Git repository holds on its branch "library", found by a short-lived
// thread that answers once, and the read of one such version.
//
// The thread opens its own handle on the repository and only reads; the sync
// worker may move the branch meanwhile, and the walk starts from the commit
// the branch names when it begins. No lock is taken.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "channel/channel.h"
#include "json/utf8.h"

namespace book {

// One version of a chart: the newest commit holding that content.
struct HistoryVersion {
  std::string repository;            // the bare repository's path
  std::int64_t time = 0;             // commit time, seconds since the Unix epoch
  std::array<std::uint8_t, 20> blob{};  // the content's blob id
  friend bool operator==(const HistoryVersion&, const HistoryVersion&) = default;
};

inline constexpr std::size_t kHistoryCommitLimit = 4096;
inline constexpr std::size_t kHistoryVersionLimit = 40;

struct HistoryRequest {
  std::string repository;
  std::string chart;  // relative to the library folder, "/" between components
  channel::Sender<std::vector<HistoryVersion>> sender;
};

// The distinct contents of the chart, newest first, each at the newest
// commit that has it: at most 40, from at most 4,096 commits. Every failure
// answers the empty list. Sends exactly one answer.
void history_worker(HistoryRequest request);
// The thread's entry: runs the worker and ends.
void history_thread_main(HistoryRequest request);
// Starts `history_thread_main` on an unnamed, detached thread.
void start_history(HistoryRequest request);

// The version's content as text: the repository opened for this one read,
// the blob looked up, its raw bytes required to be UTF-8. A failure is the
// Git library's description or the invalid sequence's.
std::expected<std::string, std::string> read_history_blob(const HistoryVersion& version);

using json::utf8_error_text;

}  // namespace book
