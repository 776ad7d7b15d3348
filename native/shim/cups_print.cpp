// Sections: destinations · options · temporary PDF file · submitting · job state
#include "native/shim/cups_print.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace native {
namespace {

// Prints PDFs through the CUPS client library. A print copies the bytes to a temporary file, since
// cupsPrintFile2 takes a file name, gathers the destination's options, sets the scaling and
// submits one job. The returned job id is what cups_job_state later searches for in that
// destination's job list. Failures come back as text: CUPS's last error for its calls, errno for
// the file.
constexpr const char* kJobTitle = "Varnok";

// Call this right after the failing CUPS call, before another one replaces the last error. The
// fixed text keeps the message from being empty.
std::string cups_error() {
  const char* text = cupsLastErrorString();
  return text != nullptr && *text != '\0' ? std::string(text) : std::string("CUPS error");
}

// ---- destinations -----------------------------------------------------------

std::string destination_title(const cups_dest_t& dest) {
  // With the description "Office" and the instance "draft" the title is "Office (draft)"; without
  // a description a queue named "laser" gives "laser/draft".
  const char* info = cupsGetOption("printer-info", dest.num_options, dest.options);
  if (info != nullptr && *info != '\0') {
    return dest.instance != nullptr ? std::string(info) + " (" + dest.instance + ")"
                                    : std::string(info);
  }
  return dest.instance != nullptr ? std::string(dest.name) + "/" + dest.instance
                                  : std::string(dest.name);
}

// Owns the array from CUPS. The count and the pointer must belong together, because the release
// walks that many entries.
struct Destinations {
  cups_dest_t* dests = nullptr;
  int count = 0;
  ~Destinations() { cupsFreeDests(count, dests); }
};

// Where temporary copies go.
std::filesystem::path temporary_root() {
  const char* tmp = std::getenv("TMPDIR");
  // A relative TMPDIR is ignored, as its meaning would depend on the working directory.
  if (tmp != nullptr && *tmp == '/') return tmp;
  return "/tmp";
}

struct Options {
  int count = 0;
  cups_option_t* options = nullptr;
  ~Options() { cupsFreeOptions(count, options); }
};

// Copies the strings, so the result outlives the destination it came from; a null destination
// gives an empty list.
std::vector<std::pair<std::string, std::string>> options_of(const cups_dest_t* dest) {
  std::vector<std::pair<std::string, std::string>> options;
  if (dest == nullptr) return options;
  for (int i = 0; i < dest->num_options; ++i) {
    options.emplace_back(dest->options[i].name, dest->options[i].value);
  }
  return options;
}

}  // namespace

// A stopped job is not final, because it can resume.
bool is_final(PrintJobState state) {
  return state == PrintJobState::canceled || state == PrintJobState::aborted ||
         state == PrintJobState::completed;
}

std::expected<std::vector<PrintDestination>, std::string> cups_destinations() {
  Destinations list;
  list.count = cupsGetDests2(CUPS_HTTP_DEFAULT, &list.dests);
  // A count of zero can mean failure or simply no printers, so the last status decides; "not
  // found" counts as no printers and gives an empty list.
  if (list.count == 0 && cupsLastError() > IPP_STATUS_OK_CONFLICTING &&
      cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND) {
    return std::unexpected(cups_error());
  }
  std::vector<PrintDestination> destinations;
  destinations.reserve(static_cast<std::size_t>(list.count));
  for (int i = 0; i < list.count; ++i) {
    const cups_dest_t& dest = list.dests[i];
    destinations.push_back({dest.name, dest.instance != nullptr ? dest.instance : "",
                            destination_title(dest), dest.is_default != 0});
  }
  return destinations;
}

// ---- options ----------------------------------------------------------------

std::vector<std::pair<std::string, std::string>> print_options(
    const std::vector<std::pair<std::string, std::string>>& destination_options) {
  std::vector<std::pair<std::string, std::string>> options;
  for (const auto& option : destination_options) {
    // The destination's own scaling choices are dropped so they cannot compete with the one added
    // below: media=A4 and print-scaling=none become media=A4 and print-scaling=auto-fit.
    if (option.first != "print-scaling" && option.first != "fit-to-page") options.push_back(option);
  }
  // Pages larger than the paper shrink to fit it; smaller ones keep their size.
  // Pages are turned to the paper's orientation by CUPS's own filter.
  options.emplace_back("print-scaling", "auto-fit");
  return options;
}

// ---- temporary PDF file -------------------------------------------------------

PrivatePdfFile::~PrivatePdfFile() {
  // The file goes first, since rmdir removes only an empty folder. An empty path means that write
  // did not get that far.
  if (!file_.empty()) unlink(file_.c_str());
  if (!folder_.empty()) rmdir(folder_.c_str());
}

// Call this once per object, because the two members remember only one copy to remove.
std::expected<void, std::string> PrivatePdfFile::write(std::span<const std::uint8_t> pdf) {
  std::string pattern = (temporary_root() / "varnok-print-XXXXXX").string();
  // mkdtemp replaces the X's in the string itself, so afterwards the pattern holds the real folder
  // name.
  if (mkdtemp(pattern.data()) == nullptr) {
    return std::unexpected(pattern + ": " + std::strerror(errno));
  }
  folder_ = pattern;
  file_ = folder_ / "chart.pdf";
  const int fd = open(file_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(file_.string() + ": " + std::strerror(errno));
  std::size_t done = 0;
  while (done < pdf.size()) {
    // A write may take only part of the data: if 4096 of 10000 bytes went out, the next round asks
    // for 5904 from offset 4096.
    const ssize_t wrote = ::write(fd, pdf.data() + done, pdf.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      // The error is kept before close can change errno; a write of zero bytes sets no errno, so
      // EIO stands in.
      const int error = wrote < 0 ? errno : EIO;
      close(fd);
      return std::unexpected(file_.string() + ": " + std::strerror(error));
    }
    done += static_cast<std::size_t>(wrote);
  }
  // Some file systems report a failed write only at close, so its result counts too.
  if (close(fd) != 0) return std::unexpected(file_.string() + ": " + std::strerror(errno));
  return {};
}

// ---- submitting -------------------------------------------------------------

std::expected<int, std::string> cups_print_pdf(const PrintDestination& destination,
                                               std::span<const std::uint8_t> pdf) {
  PrivatePdfFile file;
  if (auto written = file.write(pdf); !written) return std::unexpected(written.error());

  // An empty instance turns back into the null that CUPS uses for the printer itself. If nothing
  // is found, printing goes on with the scaling option alone.
  cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, destination.name.c_str(),
                                       destination.instance.empty() ? nullptr
                                                                    : destination.instance.c_str());
  const auto chosen = print_options(options_of(dest));
  cupsFreeDests(dest != nullptr ? 1 : 0, dest);

  Options options;
  for (const auto& [name, value] : chosen) {
    // Adding an option can move the array, so both the pointer and the count are updated each
    // round.
    options.count = cupsAddOption(name.c_str(), value.c_str(), options.count, &options.options);
  }
  // Only the queue name is passed, so the instance takes effect through its options. The contents
  // are sent before the call returns, which lets the file be removed on leaving.
  const int job = cupsPrintFile2(CUPS_HTTP_DEFAULT, destination.name.c_str(), file.path().c_str(),
                                 kJobTitle, options.count, options.options);
  if (job == 0) return std::unexpected(cups_error());
  return job;
}

// ---- job state --------------------------------------------------------------

std::expected<PrintJobState, std::string> cups_job_state(const PrintDestination& destination,
                                                         int job_id) {
  cups_job_t* jobs = nullptr;
  // Finished jobs must be included, or a canceled or aborted one would be absent and pass for
  // completed.
  const int count =
      cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, destination.name.c_str(), 0, CUPS_WHICHJOBS_ALL);
  if (count < 0) return std::unexpected(cups_error());
  PrintJobState state = PrintJobState::completed;
  for (int i = 0; i < count; ++i) {
    if (jobs[i].id == job_id) state = static_cast<PrintJobState>(jobs[i].state);
  }
  cupsFreeJobs(count, jobs);
  return state;
}

}  // namespace native
