// Reading a whole file under a size cap.
//
// The file is opened once, without blocking and close-on-exec, and the opened
// descriptor is checked: anything but a regular file (a folder, a FIFO, a
// device) and anything larger than the cap is refused before a byte is read.
// At most cap + 1 bytes are read, so a file that grows after the check costs
// no more than that. The file is closed on every path.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace import {

// The file's bytes, or "Could not read {path}: {error}" when it does not
// open, "Expected a file up to {} MB." for a file that is not regular or is
// larger than the cap, "File exceeds size limit." when it grew past the cap
// while being read, or the system's text of a failed stat or read.
std::expected<std::vector<std::uint8_t>, std::string> read_limited(const std::filesystem::path& path,
                                                                  std::uint64_t cap);

namespace detail {
// The same with `after_stat` called between the size check and the read.
std::expected<std::vector<std::uint8_t>, std::string> read_limited(const std::filesystem::path& path,
                                                                  std::uint64_t cap,
                                                                  const std::function<void()>& after_stat);
}  // namespace detail

}  // namespace import
