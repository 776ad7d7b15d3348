// Runs under with-cupsd.sh: a scheduler of its own with two cups-pdf queues.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "native/shim/cups_print.h"
#include "native/shim/print_dialog.h"
#include "native/test_pdf.h"
#include "support/scratch_dir.h"

namespace {

using native::PrintPhase;

// A skip in SetUp also keeps the test's body from running, so the tests can rely on the
// environment having been read.
class CupsPrinting : public testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "starting a CUPS scheduler for this test needs root";
    const char* queue = std::getenv("VARNOK_TEST_QUEUE");
    if (queue == nullptr) GTEST_SKIP() << "needs the scheduler and queues of with-cupsd.sh";
    queue_ = queue;
    other_ = std::getenv("VARNOK_TEST_OTHER_QUEUE");
    out_ = std::getenv("VARNOK_TEST_QUEUE_OUT");
    client_tmp_ = std::getenv("TMPDIR");
  }

  std::vector<std::filesystem::path> printed_files() const {
    std::vector<std::filesystem::path> files;
    // The iteration order is unspecified, so a caller should check the count before it takes a
    // file by index.
    for (const auto& entry : std::filesystem::directory_iterator(out_)) {
      if (entry.path().extension() == ".pdf") files.push_back(entry.path());
    }
    return files;
  }

  // `queue_` is expected to be the default destination and `other_` not. Finished PDFs arrive in
  // `out_`; `client_tmp_` is this process's temporary folder, examined for leftovers.
  std::string queue_, other_;
  std::filesystem::path out_, client_tmp_;
};

TEST_F(CupsPrinting, DestinationsWithTheDefault) {
  const auto destinations = native::cups_destinations();
  ASSERT_TRUE(destinations) << destinations.error();
  auto find = [&](const std::string& name) {
    return std::find_if(destinations->begin(), destinations->end(),
                        [&](const auto& d) { return d.name == name; });
  };
  // These come first because the checks below dereference the iterators.
  ASSERT_NE(find(queue_), destinations->end());
  ASSERT_NE(find(other_), destinations->end());
  EXPECT_TRUE(find(queue_)->is_default);
  EXPECT_FALSE(find(other_)->is_default);
  EXPECT_FALSE(find(queue_)->title.empty());
}

TEST_F(CupsPrinting, ChartPdfArrivesAsAFile) {
  native::PrintDialog dialog({test_support::chart_pdf()});
  // wait() returns true while there is more to wait for. The loop ends when the destinations are
  // loaded or the attempt has failed, and the phase tells which.
  while (dialog.wait()) {
  }
  ASSERT_EQ(dialog.state().phase, PrintPhase::choosing) << dialog.state().message;
  // Nothing was selected by the test, so the dialog has to preselect the default queue.
  ASSERT_TRUE(dialog.state().selected);
  EXPECT_EQ(dialog.state().destinations[*dialog.state().selected].name, queue_);

  dialog.print();
  // Printing is waited for in the same way; the phase and the job id are read only after it has
  // ended.
  while (dialog.wait()) {
  }
  ASSERT_EQ(dialog.state().phase, PrintPhase::done) << dialog.state().message;
  ASSERT_TRUE(dialog.state().job_id);

  const auto files = printed_files();
  // Exactly one file also means that the output folder held no PDF before this test.
  ASSERT_EQ(files.size(), 1u);
  const std::string printed = test_support::read_file(files[0]);
  // The header and the end marker together show that the document was not cut off on its way
  // through the queue.
  EXPECT_TRUE(printed.starts_with("%PDF-"));
  EXPECT_NE(printed.find("%%EOF"), std::string::npos);
  // The temporary copy and its private folder are gone.
  EXPECT_TRUE(std::filesystem::is_empty(client_tmp_));
}

TEST_F(CupsPrinting, RefusedJobLeavesNoTemporaryFile) {
  // A queue that refuses jobs fails the submission after the file was written.
  ASSERT_EQ(std::system(("cupsreject " + other_).c_str()), 0);
  const auto destinations = native::cups_destinations();
  ASSERT_TRUE(destinations);
  const auto other = std::find_if(destinations->begin(), destinations->end(),
                                  [&](const auto& d) { return d.name == other_; });
  // Guards both the dereference in the direct call and the index computed for the dialog further
  // down.
  ASSERT_NE(other, destinations->end());

  // The direct call comes first, to see its error text and the cleaned folder without the dialog
  // in between.
  const auto job = native::cups_print_pdf(*other, test_support::chart_pdf());
  ASSERT_FALSE(job);
  EXPECT_FALSE(job.error().empty());
  EXPECT_TRUE(std::filesystem::is_empty(client_tmp_));

  native::PrintDialog dialog({test_support::chart_pdf()});
  while (dialog.wait()) {
  }
  // A position in this list is used for the dialog's own list, which relies on both listings
  // having the same order.
  const auto index = static_cast<std::size_t>(other - destinations->begin());
  // Without this the dialog would keep the default queue, which still accepts jobs.
  dialog.select(index);
  dialog.print();
  while (dialog.wait()) {
  }
  EXPECT_EQ(dialog.state().phase, PrintPhase::failed);
  // Only the start is compared, because details of the failure may follow the fixed text.
  EXPECT_TRUE(dialog.state().message.starts_with(native::kPrintFailed)) << dialog.state().message;
}

}  // namespace
