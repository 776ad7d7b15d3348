// Printing through CUPS: the destinations with the default, one PDF printed
// scaled down to fit, and the state of the job that carries it.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace native {

struct PrintDestination {
  std::string name;
  std::string instance;  // empty for the printer itself
  std::string title;     // what the dialog shows: the description, else name/instance
  bool is_default = false;
};

// The IPP job states, by their values.
enum class PrintJobState : int {
  pending = 3,
  held = 4,
  processing = 5,
  stopped = 6,
  canceled = 7,
  aborted = 8,
  completed = 9,
};

// The job will not change any more.
bool is_final(PrintJobState state);

// The destinations in CUPS's order; empty when there are none.
std::expected<std::vector<PrintDestination>, std::string> cups_destinations();

// The destination options CUPS is given for one PDF: the destination's own
// (an instance's saved choices), then scaling down to fit the page.
std::vector<std::pair<std::string, std::string>> print_options(
    const std::vector<std::pair<std::string, std::string>>& destination_options);

// A copy of the PDF for CUPS to read: one file, mode 0600, in a folder of its
// own that only this user can enter (mode 0700), under TMPDIR or /tmp. Both
// are removed when the copy is dropped.
class PrivatePdfFile {
 public:
  PrivatePdfFile() = default;
  PrivatePdfFile(const PrivatePdfFile&) = delete;
  PrivatePdfFile& operator=(const PrivatePdfFile&) = delete;
  ~PrivatePdfFile();

  std::expected<void, std::string> write(std::span<const std::uint8_t> pdf);
  const std::filesystem::path& path() const { return file_; }

 private:
  std::filesystem::path folder_;
  std::filesystem::path file_;
};

// Writes the PDF to a PrivatePdfFile in a private temporary folder, submits it as
// one job and removes both again before answering. The job id, or CUPS's error.
std::expected<int, std::string> cups_print_pdf(const PrintDestination& destination,
                                               std::span<const std::uint8_t> pdf);

// A job that CUPS no longer lists has ended: it counts as completed.
std::expected<PrintJobState, std::string> cups_job_state(const PrintDestination& destination,
                                                         int job_id);

}  // namespace native
