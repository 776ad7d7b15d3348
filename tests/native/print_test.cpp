// The print request, the PDF check, the options given to CUPS and the print
// dialog's state with a stand-in for CUPS.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "native/shim/cups_print.h"
#include "native/shim/print_dialog.h"
#include "native/shim/print_request.h"
#include "native/shim/shim.h"
#include "native/test_pdf.h"
#include "support/scratch_dir.h"

namespace {

using native::PrintDestination;
using native::PrintDialog;
using native::PrintJobState;
using native::PrintPhase;

std::vector<std::uint8_t> bytes(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

TEST(PrintPdf, RefusesWhatIsNotAPdf) {
  const std::vector<std::uint8_t> pdf = test_support::chart_pdf();
  // A null pointer and a zero length are both refused, the second even though the pointer leads to
  // a real PDF. Neither leaves a pending request.
  EXPECT_FALSE(varnok_print_pdf(nullptr, 0));
  EXPECT_FALSE(varnok_print_pdf(pdf.data(), 0));
  EXPECT_FALSE(native::take_print_request());

  struct Case {
    std::string text;
    bool pdf;
  };
  // The limits in numbers: "%PDF-" is 5 bytes, so after 1019 spaces it ends at byte 1024 and
  // passes, and after 1020 it ends at 1025 and fails. Likewise "%%EOF" with 1019 newlines behind
  // it starts exactly 1024 bytes from the end, and with 1020 it starts one byte too early.
  const std::vector<Case> cases = {
      {"%PDF-1.7\n1 0 obj<<>>endobj\ntrailer<<>>\n%%EOF\n", true},
      // The header must end within the first 1024 bytes, the marker start
      // within the last 1024.
      {std::string(1019, ' ') + "%PDF-1.4\n%%EOF", true},
      {std::string(1020, ' ') + "%PDF-1.4\n%%EOF", false},
      {"%PDF-1.4\n" + std::string(2000, 'x'), false},  // cut off: no end marker
      {"%PDF-1.4\n%%EOF" + std::string(1019, '\n'), true},
      {"%PDF-1.4\n%%EOF" + std::string(1020, '\n'), false},
      {"hello", false},
      {"{\"title\":\"Autumn Leaves\"}", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(native::looks_like_pdf(bytes(c.text)), c.pdf) << c.text.substr(0, 40);
  }
  const auto text = bytes("plain text, not a PDF");
  // The same check seen through the exported function: a refusal must return false and leave the
  // pending slot empty.
  EXPECT_FALSE(varnok_print_pdf(text.data(), text.size()));
  EXPECT_FALSE(native::take_print_request());
}

TEST(PrintPdf, APdfBecomesThePendingRequest) {
  const std::vector<std::uint8_t> first = test_support::chart_pdf("First");
  const std::vector<std::uint8_t> second = test_support::chart_pdf("Second");
  ASSERT_TRUE(varnok_print_pdf(first.data(), first.size()));
  // A request not taken yet gives way to a newer one.
  ASSERT_TRUE(varnok_print_pdf(second.data(), second.size()));
  const auto request = native::take_print_request();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->pdf, second);
  // Taking the request empties the slot, and the first PDF was replaced rather than queued, so
  // nothing follows the second.
  EXPECT_FALSE(native::take_print_request());
}

TEST(PrintOptions, ScaleDownToFitOverDestinationChoices) {
  using Options = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(native::print_options({}), (Options{{"print-scaling", "auto-fit"}}));
  // The destination's own print-scaling is removed, not merely followed by a second entry. The
  // other options keep their order and auto-fit comes last.
  EXPECT_EQ(native::print_options({{"media", "A4"}, {"print-scaling", "none"}, {"sides", "two-sided-long-edge"}}),
            (Options{{"media", "A4"}, {"sides", "two-sided-long-edge"}, {"print-scaling", "auto-fit"}}));
}

TEST(CupsPrint, PrivateCopyOfThePdf) {
  test_support::ScratchDir tmp;
  // Points the temporary folder at the scratch directory, so the test can see exactly what is
  // created there and what remains.
  setenv("TMPDIR", tmp.path().c_str(), 1);
  const auto pdf = test_support::chart_pdf();
  std::filesystem::path folder;
  {
    // The inner scope ends the object's life: its destructor removes the file and the folder made
    // for it, which the checks after the block rely on.
    native::PrivatePdfFile file;
    ASSERT_TRUE(file.write(pdf));
    folder = file.path().parent_path();
    EXPECT_EQ(folder.parent_path(), tmp.path());
    // The folder is open to its owner alone and so is the file, since a score waiting to be
    // printed should not be readable by other users of the machine.
    EXPECT_EQ(test_support::mode_of(folder), 0700u);
    EXPECT_EQ(test_support::mode_of(file.path()), 0600u);
    EXPECT_EQ(test_support::read_file(file.path()), std::string(pdf.begin(), pdf.end()));
  }
  EXPECT_FALSE(std::filesystem::exists(folder));
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));

  // A folder that cannot be made is reported, and nothing is left.
  setenv("TMPDIR", (tmp.path() / "missing").c_str(), 1);
  native::PrivatePdfFile file;
  EXPECT_FALSE(file.write(pdf));
  // The environment belongs to the whole process, so the variable is removed before other tests
  // run.
  unsetenv("TMPDIR");
}

TEST(CupsPrint, UnreachableServerIsReported) {
  // A value that starts with a slash names a local socket for CUPS. This one does not exist, so
  // connecting fails without any network or real print server.
  setenv("CUPS_SERVER", "/nonexistent/varnok-test/cups.sock", 1);
  const auto destinations = native::cups_destinations();
  ASSERT_FALSE(destinations);
  EXPECT_FALSE(destinations.error().empty());

  // Built without a backend, so the dialog uses the real CUPS functions and meets the same failure
  // as the direct call above.
  PrintDialog dialog({test_support::chart_pdf()});
  while (dialog.wait()) {
  }
  EXPECT_EQ(dialog.state().phase, PrintPhase::failed);
  // Only the start is compared, because the rest of the message is the error text from CUPS.
  EXPECT_TRUE(dialog.state().message.starts_with(native::kPrintersUnreadable))
      << dialog.state().message;
  EXPECT_FALSE(dialog.can_print());
}

// ---- the dialog with a stand-in for CUPS --------------------------------------

struct FakeCups {
  // Guards the answers and the record of prints, which the worker reads and writes through the
  // callbacks. The query counter is atomic instead, so tests can read it without the lock.
  std::mutex mutex;
  std::expected<std::vector<PrintDestination>, std::string> destinations;
  std::expected<int, std::string> job = 41;
  // Must hold at least one entry before a job is followed, because the callback reads the front
  // without checking. Tests that submit no job can leave it empty.
  std::deque<std::expected<PrintJobState, std::string>> states;  // the last one repeats
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> printed;
  std::atomic<int> state_queries = 0;

  native::PrintBackend backend() {
    return {
        [this] {
          std::lock_guard lock(mutex);
          return destinations;
        },
        [this](const PrintDestination& destination, std::span<const std::uint8_t> pdf) {
          std::lock_guard lock(mutex);
          // The PDF is recorded even when job holds an error, so printed counts attempts and not
          // accepted jobs. The name is stored without its instance.
          printed.emplace_back(destination.name, std::vector<std::uint8_t>(pdf.begin(), pdf.end()));
          return job;
        },
        [this](const PrintDestination&, int) {
          ++state_queries;
          std::lock_guard lock(mutex);
          auto state = states.front();
          // Keeps the final entry in place: with pending then completed, the first query removes
          // pending, and the second and later ones answer completed.
          if (states.size() > 1) states.pop_front();
          return state;
        },
    };
  }
};

// A negative index marks no entry as default, which lets a test check what is selected when the
// server names none.
std::vector<PrintDestination> three_printers(int default_index) {
  std::vector<PrintDestination> list = {
      {"Office", "", "Office laser", false},
      {"PDF", "", "PDF", false},
      {"PDF", "draft", "PDF (draft)", false},
  };
  if (default_index >= 0) list[static_cast<std::size_t>(default_index)].is_default = true;
  return list;
}

// wait() returns true after applying a report and false when there is nothing more to wait for.
// The loop therefore ends in a resting phase such as choosing, done or failed.
void settle(PrintDialog& dialog) {
  while (dialog.wait()) {
  }
}

TEST(PrintDialog, TheDefaultDestinationStartsSelected) {
  struct Case {
    int default_index;
    std::optional<std::size_t> selected;
  };
  // With no default, given as -1, the first destination is selected.
  for (const Case c : {Case{2, 2}, Case{1, 1}, Case{-1, 0}}) {
    FakeCups cups;
    cups.destinations = three_printers(c.default_index);
    PrintDialog dialog({test_support::chart_pdf()}, {}, cups.backend());
    // Still loading even if the worker has already answered: a report takes effect when wait() or
    // poll() applies it, so this check does not depend on timing.
    EXPECT_EQ(dialog.state().phase, PrintPhase::loading);
    EXPECT_FALSE(dialog.can_print());
    settle(dialog);
    EXPECT_EQ(dialog.state().phase, PrintPhase::choosing);
    EXPECT_EQ(dialog.state().destinations.size(), 3u);
    EXPECT_EQ(dialog.state().selected, c.selected) << c.default_index;
    EXPECT_TRUE(dialog.can_print());
    EXPECT_TRUE(dialog.state().message.empty());
  }
}

TEST(PrintDialog, NoDestinationsNothingToPrintOn) {
  FakeCups cups;
  cups.destinations = std::vector<PrintDestination>{};
  PrintDialog dialog({test_support::chart_pdf()}, {}, cups.backend());
  settle(dialog);
  // An empty list is not a failure: the phase is choosing, with a message and no selection.
  // Selecting index 0 is then out of range, and printing without a selection does nothing.
  EXPECT_EQ(dialog.state().phase, PrintPhase::choosing);
  EXPECT_FALSE(dialog.state().selected);
  EXPECT_EQ(dialog.state().message, native::kNoPrinters);
  dialog.select(0);
  dialog.print();
  EXPECT_EQ(dialog.state().phase, PrintPhase::choosing);
  EXPECT_TRUE(cups.printed.empty());
}

TEST(PrintDialog, PrintsTheRequestOnTheChosenDestinationAndFollowsTheJob) {
  FakeCups cups;
  cups.destinations = three_printers(0);
  cups.states = {PrintJobState::pending, PrintJobState::processing, PrintJobState::processing,
                 PrintJobState::completed};
  const auto pdf = test_support::chart_pdf();
  PrintDialog dialog({pdf}, {}, cups.backend());
  dialog.print();  // still loading: ignored
  dialog.select(1);
  settle(dialog);
  EXPECT_TRUE(cups.printed.empty());

  dialog.select(7);  // out of range: ignored
  dialog.select(1);
  EXPECT_EQ(dialog.state().selected, 1u);
  dialog.print();
  EXPECT_EQ(dialog.state().phase, PrintPhase::printing);
  dialog.select(0);  // no longer choosing: ignored
  dialog.print();    // nor a second job
  std::vector<PrintJobState> seen;
  while (dialog.wait()) {
    // Collects the job state after each applied report while the job runs. The report that ends
    // the job changes the phase to done first, so completed is not collected.
    if (dialog.state().phase == PrintPhase::printing && dialog.state().job_id) {
      seen.push_back(dialog.state().job_state);
    }
  }
  EXPECT_EQ(dialog.state().phase, PrintPhase::done);
  // The submission (state not known yet), then pending and processing.
  EXPECT_EQ(seen, (std::vector<PrintJobState>{PrintJobState::pending, PrintJobState::pending,
                                              PrintJobState::processing}));
  EXPECT_EQ(dialog.state().job_id, 41);
  EXPECT_EQ(dialog.state().job_state, PrintJobState::completed);
  ASSERT_EQ(cups.printed.size(), 1u);
  EXPECT_EQ(cups.printed[0].first, "PDF");
  // Four queries give three reports: pending, processing, a repeated processing that is dropped,
  // and completed. With the submission that makes four reports, three of them seen while printing.
  EXPECT_EQ(cups.printed[0].second, pdf);
  // Each change is reported once: repeated answers are not new events.
  EXPECT_EQ(cups.state_queries, 4);
  EXPECT_EQ(dialog.state().selected, 1u);
}

TEST(PrintDialog, FailuresEndInAMessage) {
  struct Case {
    std::expected<int, std::string> job;
    std::expected<PrintJobState, std::string> state;
    std::string message;
  };
  // In the first case the submission itself fails, so the job state is not asked for. In the
  // others the job is accepted as number 5 and following it ends in failure.
  const std::vector<Case> cases = {
      {std::unexpected("Printer not found"), PrintJobState::completed,
       std::string(native::kPrintFailed) + "Printer not found"},
      {5, PrintJobState::aborted, std::string(native::kJobAborted)},
      {5, PrintJobState::canceled, std::string(native::kJobCanceled)},
      {5, std::unexpected("Connection refused"),
       std::string(native::kJobUnfollowed) + "Connection refused"},
  };
  for (const Case& c : cases) {
    // Declared before the dialog so that it is destroyed after it, when the worker can no longer
    // call into it.
    FakeCups cups;
    cups.destinations = three_printers(0);
    cups.job = c.job;
    cups.states = {c.state};
    PrintDialog dialog({test_support::chart_pdf()}, {}, cups.backend());
    settle(dialog);
    dialog.print();
    settle(dialog);
    EXPECT_EQ(dialog.state().phase, PrintPhase::failed) << c.message;
    EXPECT_EQ(dialog.state().message, c.message);
  }

  FakeCups cups;
  // Failing to list destinations ends in the failed phase, unlike a list that is merely empty.
  cups.destinations = std::unexpected("Bad request");
  PrintDialog dialog({test_support::chart_pdf()}, {}, cups.backend());
  settle(dialog);
  EXPECT_EQ(dialog.state().phase, PrintPhase::failed);
  EXPECT_EQ(dialog.state().message, std::string(native::kPrintersUnreadable) + "Bad request");
}

TEST(PrintDialog, ClosingStopsFollowingAJobThatNeverEnds) {
  FakeCups cups;
  cups.destinations = three_printers(0);
  cups.states = {PrintJobState::stopped};
  auto dialog = std::make_unique<PrintDialog>(native::PrintRequest{test_support::chart_pdf()},
                                              std::function<void()>{}, cups.backend());
  // Safe to settle here as no job exists yet. Once the job is stopped, the repeated state gives no
  // new report, so settling would block for good and the test calls wait() exactly twice.
  settle(*dialog);
  dialog->print();
  ASSERT_TRUE(dialog->wait());  // submitted
  ASSERT_TRUE(dialog->wait());  // stopped
  EXPECT_EQ(dialog->state().phase, PrintPhase::printing);
  EXPECT_EQ(dialog->state().job_state, PrintJobState::stopped);
  dialog.reset();  // returns: the worker is told to stop and joined
  EXPECT_EQ(cups.printed.size(), 1u);
}

TEST(PrintDialog, PollAppliesWithoutWaiting) {
  FakeCups cups;
  cups.destinations = three_printers(0);
  // Atomic because reports originate on the worker's thread, while the test reads the count from
  // its own.
  std::atomic<int> repaints = 0;
  PrintDialog dialog({test_support::chart_pdf()}, [&] { ++repaints; }, cups.backend());
  while (dialog.state().phase == PrintPhase::loading) dialog.poll();
  EXPECT_EQ(dialog.state().phase, PrintPhase::choosing);
  dialog.poll();
  EXPECT_EQ(dialog.state().phase, PrintPhase::choosing);
  EXPECT_FALSE(dialog.wait());
  // Each report woke the window once.
  EXPECT_EQ(repaints, 1);
  // Set without the lock, since in the choosing phase the backend is idle until print() starts the
  // job.
  cups.states = {PrintJobState::processing, PrintJobState::completed};
  dialog.print();
  while (dialog.state().phase == PrintPhase::printing) dialog.poll();
  EXPECT_EQ(dialog.state().phase, PrintPhase::done);
  EXPECT_FALSE(dialog.wait());
  // One wake-up from listing plus three from the job. The count is compared after wait() has
  // returned false, when no further report is due.
  EXPECT_EQ(repaints, 4);  // listed, submitted, processing, completed
}

}  // namespace
