// Three JSON texts, separated by NUL bytes, merged three ways: the merge
// never crashes, a side that alone changed wins, the two sides are
// interchangeable, and a conflict copy's name leads back to its chart.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "json/read.h"
#include "storage/file_io.h"
#include "sync/conflict_name.h"
#include "sync/merge.h"

namespace {

// Cuts the input at its first two NUL bytes and, when all three pieces parse as JSON, passes them
// to check_merge as base, local and remote. With fewer than two NULs the whole input serves as a
// name for check_name instead. A broken rule ends in std::abort, which the fuzzer records as a
// crash, while unsuitable input is skipped.
void check_merge(const json::Value& base, const json::Value& local, const json::Value& remote) {
  using library_sync::merge_values;
  const auto merged = merge_values(base, local, remote);
  const auto swapped = merge_values(base, remote, local);
  // A merge may yield no value, and then the swapped order must yield none either.
  if (merged.has_value() != swapped.has_value() || (merged && !(*merged == *swapped))) std::abort();
  for (const json::Value* side : {&local, &remote}) {
    const auto alone = merge_values(base, *side, base);
    if (!alone || !(*alone == *side)) std::abort();
  }
  const auto alike = merge_values(base, local, local);
  if (!alike || !(*alike == local)) std::abort();
}

void check_name(std::string_view name) {
  // Such names are skipped, not failed: a slash, for one, would make the name several path
  // components.
  if (name.empty() || name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos ||
      !storage::is_utf8(name) || name.find(" (conflict") != std::string_view::npos) {
    return;
  }
  const std::filesystem::path chart = std::filesystem::path("lib") / (std::string(name) + ".json");
  const auto copy = library_sync::conflict_copy_path(chart, "0123456789abcdef0123456789abcdef01234567");
  if (copy.parent_path() != chart.parent_path()) std::abort();
  if (library_sync::parse_conflict_name(copy) != chart) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::size_t first = text.find('\0');
  const std::size_t second = first == std::string_view::npos ? first : text.find('\0', first + 1);
  if (second == std::string_view::npos) {
    check_name(text);
    (void)library_sync::parse_conflict_name(std::filesystem::path("lib") / std::string(text));
    return 0;
  }
  auto base = json::parse(text.substr(0, first));
  // With NULs at 3 and 7 this takes 7 - 3 - 1 = 3 bytes from offset 4; adjacent NULs give an empty
  // text.
  auto local = json::parse(text.substr(first + 1, second - first - 1));
  // Further NULs stay in this last piece.
  auto remote = json::parse(text.substr(second + 1));
  if (base && local && remote) check_merge(*base, *local, *remote);
  return 0;
}
