// The print dialog as the window draws it, with a stand-in for CUPS: the
// destinations with the default selected, printing on the chosen one with its
// progress, the messages, and the ways the dialog ends. Also the window's
// wake-up for a shared link.
#include "native/shim/print_dialog_view.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "native/shim/shim.h"
#include "native/shim/window_repaint.h"
#include "native/test_pdf.h"
#include "share/pending_scores.h"
#include "ui/headless.h"

namespace {

using native::PrintDestination;
using native::PrintJobState;
using ui::Role;

// The mutex guards the answers, the record of prints and the held flag, because the dialog's
// worker thread runs the callbacks while the test thread changes what they return.
struct StandInCups {
  std::mutex mutex;
  // Two entries share the name PDF and differ only in instance, and the default is the last one. A
  // dialog that picked the first row, or that told destinations apart by name alone, would fail
  // the tests below.
  std::expected<std::vector<PrintDestination>, std::string> destinations = std::vector<PrintDestination>{
      {"Office", "", "Office laser", false},
      {"PDF", "", "PDF", false},
      {"PDF", "draft", "PDF (draft)", true},
  };
  std::expected<PrintJobState, std::string> state = PrintJobState::processing;  // repeats until changed
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> printed;
  // While held, the list of destinations does not answer, as a slow server would not.
  bool held = false;
  std::condition_variable released;

  // The callbacks come in the order list, submit, query state. They capture this, so the struct
  // must stay in place and outlive any dialog that may still call them.
  native::PrintBackend backend() {
    return {
        [this] {
          std::unique_lock lock(mutex);
          // Waiting gives up the mutex, so hold(false) and set_state can still take it. The
          // predicate also covers a release that comes before the wait begins: the worker then
          // passes straight through.
          released.wait(lock, [this] { return !held; });
          return destinations;
        },
        [this](const PrintDestination& d, std::span<const std::uint8_t> pdf) -> std::expected<int, std::string> {
          std::lock_guard lock(mutex);
          // The instance is joined with a slash, so a print on the third entry is recorded as
          // "PDF/draft" and one on the first as plain "Office".
          printed.emplace_back(d.name + (d.instance.empty() ? "" : "/" + d.instance),
                               std::vector<std::uint8_t>(pdf.begin(), pdf.end()));
          return 12;
        },
        [this](const PrintDestination&, int) {
          std::lock_guard lock(mutex);
          return state;
        },
    };
  }
  void set_state(std::expected<PrintJobState, std::string> s) {
    std::lock_guard lock(mutex);
    state = std::move(s);
  }
  void hold(bool on) {
    {
      std::lock_guard lock(mutex);
      held = on;
    }
    // Notified after the inner block has let go of the mutex, so a woken worker can take it at
    // once.
    released.notify_all();
  }
};

// Tests act on h and then assert on shown and nodes, which are a snapshot of the last frame drawn.
// After a change, frames must run again before the snapshot can show it.
struct PrintView : ::testing::Test {
  StandInCups cups;  // outlives the dialog kept in the context below
  native::PrintBackend backend = cups.backend();
  ui::Headless h;
  std::vector<ui::AccessNode> nodes;
  bool shown = false;

  void TearDown() override {
    cups.hold(false);  // the dialog's worker must end before the dialog goes
    // The pending request is shared by the whole process. One left behind by a test would open a
    // dialog in the next one, so the slot is emptied here.
    while (native::take_print_request()) {
    }
  }

  // The callback may run for several frames before things settle. Each run overwrites shown and
  // nodes, so what remains describes the final frame.
  void frames() {
    h.run_until_settled([&](ui::Context& ctx) {
      shown = native::run_print_dialog(ctx, backend);
      nodes.assign(ctx.accessibility().begin(), ctx.accessibility().end());
    });
  }
  // Runs frames until `done` holds: the worker answers on its own thread.
  bool frames_until(const std::function<bool()>& done) {
    // The deadline is looked at after done(), so there is at least one pass and a result that
    // arrives on the last pass still counts. The ten seconds bound a failure; a success returns as
    // soon as the condition holds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      frames();
      if (done()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  bool request(const std::string& title = "Autumn Leaves") {
    const std::vector<std::uint8_t> pdf = test_support::chart_pdf(title);
    return varnok_print_pdf(pdf.data(), pdf.size());
  }

  // The pointer leads into nodes, so it is good until the next frame reassigns the vector. Null
  // means that no node has both this role and this exact label.
  const ui::AccessNode* find(Role role, std::string_view label) const {
    for (const ui::AccessNode& n : nodes) {
      if (n.role == role && n.label == label) return &n;
    }
    return nullptr;
  }
  bool shows(std::string_view text) const { return find(Role::Label, text) != nullptr; }
  // Three answers: no value when the button is not drawn, false when it is drawn but disabled,
  // true when it can be pressed. Comparing with false therefore demands a visible button, while
  // EXPECT_FALSE on the optional demands that it be absent.
  std::optional<bool> button_enabled(std::string_view label) const {
    const ui::AccessNode* n = find(Role::Button, label);
    return n ? std::optional<bool>(n->enabled) : std::nullopt;
  }
  // A failed ASSERT_NE leaves this helper but not the test that called it. The node's rectangle is
  // read before frames() replaces nodes, and the frames run here let the caller check the result
  // directly.
  void click(Role role, std::string_view label) {
    const ui::AccessNode* n = find(role, label);
    ASSERT_NE(n, nullptr) << label << " is not drawn";
    h.click(n->rect.center());
    frames();
  }
  std::vector<std::pair<std::string, bool>> destinations() const {
    std::vector<std::pair<std::string, bool>> out;
    for (const ui::AccessNode& n : nodes) {
      // Rows are recognised by the Cell role alone, in drawing order. A row that reports no
      // selection state counts as not selected.
      if (n.role == Role::Cell) out.emplace_back(n.label, n.selected.value_or(false));
    }
    return out;
  }
  std::size_t printed_count() {
    std::lock_guard lock(cups.mutex);
    return cups.printed.size();
  }
};

using Destinations = std::vector<std::pair<std::string, bool>>;

TEST_F(PrintView, NothingIsDrawnWithoutARequest) {
  frames();
  EXPECT_FALSE(shown);
  EXPECT_TRUE(nodes.empty());
}

TEST_F(PrintView, TheDestinationsComeWithTheDefaultSelected) {
  // Held before the request is made, so the worker cannot answer ahead of the first frame and the
  // loading state is certain to be seen.
  cups.hold(true);
  ASSERT_TRUE(request());
  h.frame([&](ui::Context& ctx) {
    shown = native::run_print_dialog(ctx, backend);
    nodes.assign(ctx.accessibility().begin(), ctx.accessibility().end());
  });
  EXPECT_TRUE(shown);
  EXPECT_TRUE(shows(native::kPrintTitle));
  EXPECT_TRUE(shows(native::kLookingForPrinters));
  EXPECT_EQ(button_enabled(native::kPrintButton), false) << "nothing to print on yet";
  EXPECT_EQ(button_enabled(native::kCancelButton), true);

  cups.hold(false);
  ASSERT_TRUE(frames_until([&] { return !destinations().empty(); }));
  EXPECT_EQ(destinations(), (Destinations{{"Office laser", false}, {"PDF", false}, {"PDF (draft)", true}}));
  EXPECT_FALSE(shows(native::kLookingForPrinters));
  EXPECT_EQ(button_enabled(native::kPrintButton), true);
}

TEST_F(PrintView, PrintsOnTheChosenDestinationAndFollowsTheJob) {
  ASSERT_TRUE(request("Blue Bossa"));
  ASSERT_TRUE(frames_until([&] { return !destinations().empty(); }));
  // The default was the third row, so this checks both that the click selects and that the earlier
  // selection is dropped.
  click(Role::Cell, "Office laser");
  EXPECT_EQ(destinations(), (Destinations{{"Office laser", true}, {"PDF", false}, {"PDF (draft)", false}}));

  click(Role::Button, native::kPrintButton);
  ASSERT_TRUE(frames_until([&] { return shows(native::kJobPrinting); }));
  EXPECT_TRUE(destinations().empty()) << "the choice is over";
  EXPECT_EQ(button_enabled(native::kCloseButton), true);
  EXPECT_FALSE(button_enabled(native::kPrintButton));

  // A stopped printer does not end the job for the dialog: it shows the message and goes on
  // asking, which is how the later change to completed reaches it.
  cups.set_state(PrintJobState::stopped);
  ASSERT_TRUE(frames_until([&] { return shows(native::kPrinterStopped); }));
  cups.set_state(PrintJobState::completed);
  ASSERT_TRUE(frames_until([&] { return shows(native::kPrintDone); }));
  ASSERT_EQ(printed_count(), 1u);
  EXPECT_EQ(cups.printed[0].first, "Office");
  EXPECT_EQ(cups.printed[0].second, test_support::chart_pdf("Blue Bossa"));

  click(Role::Button, native::kCloseButton);
  EXPECT_FALSE(shown);
  // Drawn once more to show that neither the old dialog nor a leftover request brings it back.
  frames();
  EXPECT_FALSE(shown) << "closed stays closed";
}

TEST_F(PrintView, MessagesOfTheDialog) {
  struct Case {
    std::expected<std::vector<PrintDestination>, std::string> destinations;
    std::expected<PrintJobState, std::string> job;
    std::string message;
    bool prints;  // the message comes after Imprimir
  };
  // The first two cases end while destinations are being listed, so their job state is not used.
  // The messages for errors are a fixed text followed by the backend's own error.
  const std::vector<Case> cases = {
      {std::vector<PrintDestination>{}, PrintJobState::completed, std::string(native::kNoPrinters), false},
      {std::unexpected("Bad request"), PrintJobState::completed,
       std::string(native::kPrintersUnreadable) + "Bad request", false},
      {std::vector<PrintDestination>{{"PDF", "", "PDF", true}}, PrintJobState::aborted,
       std::string(native::kJobAborted), true},
      {std::vector<PrintDestination>{{"PDF", "", "PDF", true}}, std::unexpected("Connection refused"),
       std::string(native::kJobUnfollowed) + "Connection refused", true},
  };
  for (const Case& c : cases) {
    {
      // Both answers change under one lock and before the request, so the new dialog's worker sees
      // the pair that belongs to this case.
      std::lock_guard lock(cups.mutex);
      cups.destinations = c.destinations;
      cups.state = c.job;
    }
    ASSERT_TRUE(request());
    if (c.prints) {
      // Waits for an enabled button, since a press while the list is still loading would be
      // ignored.
      ASSERT_TRUE(frames_until([&] { return button_enabled(native::kPrintButton) == true; }));
      click(Role::Button, native::kPrintButton);
    }
    ASSERT_TRUE(frames_until([&] { return shows(c.message); })) << c.message;
    if (!c.prints) {
      // Accepts a missing button as well as a disabled one. If it is drawn, the click below must
      // still print nothing.
      EXPECT_NE(button_enabled(native::kPrintButton), true) << c.message;
      const std::size_t before = printed_count();
      if (find(Role::Button, native::kPrintButton)) click(Role::Button, native::kPrintButton);
      EXPECT_EQ(printed_count(), before) << c.message;
    }
    h.key(ui::Key::Escape, ui::Modifiers::none());
    frames();
    EXPECT_FALSE(shown) << c.message;
  }
}

TEST_F(PrintView, CancelEscapeAndAClickOutsideDropTheDialog) {
  struct Case {
    std::string how;
    std::function<void(PrintView&)> close;
  };
  // The first way runs frames itself through click(), the other two only queue input, so the loop
  // draws again after close in every case.
  const std::vector<Case> cases = {
      {"Cancelar", [](PrintView& t) { t.click(Role::Button, native::kCancelButton); }},
      {"Escape", [](PrintView& t) { t.h.key(ui::Key::Escape, ui::Modifiers::none()); }},
      {"outside", [](PrintView& t) { t.h.click({5, 5}); }},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(request());
    ASSERT_TRUE(frames_until([&] { return !destinations().empty(); })) << c.how;
    c.close(*this);
    frames();
    EXPECT_FALSE(shown) << c.how;
  }
  EXPECT_EQ(printed_count(), 0u);
}

TEST_F(PrintView, ANewerRequestReplacesTheDialogShown) {
  ASSERT_TRUE(request("First"));
  ASSERT_TRUE(frames_until([&] { return !destinations().empty(); }));
  // Moves the choice away from the default, so that finding the default selected after the second
  // request proves the old choice was not carried over.
  click(Role::Cell, "PDF");
  ASSERT_TRUE(request("Second"));
  ASSERT_TRUE(frames_until([&] { return !destinations().empty(); }));
  EXPECT_EQ(destinations()[2], (std::pair<std::string, bool>{"PDF (draft)", true})) << "a fresh choice";
  click(Role::Button, native::kPrintButton);
  // The submission happens on the worker's thread, so the test waits for the record instead of
  // reading it right after the click.
  ASSERT_TRUE(frames_until([&] { return printed_count() == 1; }));
  EXPECT_EQ(cups.printed[0].first, "PDF/draft");
  EXPECT_EQ(cups.printed[0].second, test_support::chart_pdf("Second"));
}

TEST(WindowRepaint, APrintRequestWakesTheConnectedWindow) {
  ui::Headless h;
  native::connect_window_repaint(h.context());
  const std::vector<std::uint8_t> pdf = test_support::chart_pdf();
  ASSERT_TRUE(varnok_print_pdf(pdf.data(), pdf.size()));
  std::vector<std::string> reasons;
  h.frame([&](ui::Context& ctx) {
    for (const ui::RepaintCause& c : ctx.repaint_causes()) reasons.push_back(c.reason);
  });
  EXPECT_EQ(reasons, std::vector<std::string>{"print request"});
  // No dialog was drawn in this test, so the request is still pending. Taking it checks that and
  // keeps it from later tests.
  EXPECT_TRUE(native::take_print_request());
  // Both connections made by connect_window_repaint are process-wide and are undone here, before
  // the context they refer to goes away with h.
  share::store_repaint_context({});
  ui::clear_global_repainter();
}

TEST(WindowRepaint, ASharedLinkWakesTheConnectedWindow) {
  ui::Headless h;
  // The starting point matters: without it, a repaint due for another reason could pass for the
  // effect of the link.
  EXPECT_FALSE(h.repaint_due());
  native::connect_window_repaint(h.context());
  varnok_receive_url("varnok://score/0123456789abcdef0123456789abcdef");
  EXPECT_TRUE(h.repaint_due());
  std::vector<std::string> reasons;
  h.frame([&](ui::Context& ctx) {
    for (const ui::RepaintCause& c : ctx.repaint_causes()) reasons.push_back(c.reason);
  });
  EXPECT_EQ(reasons, std::vector<std::string>{"shared score link"});
  EXPECT_EQ(share::take_pending_score_id(), "0123456789abcdef0123456789abcdef");

  share::store_repaint_context({});
  ui::clear_global_repainter();
  // With the window disconnected the link no longer causes a repaint, yet its id is still stored.
  // The last check takes it, which also leaves the slot empty.
  varnok_receive_url("varnok://score/0123456789abcdef0123456789abcdef");
  EXPECT_FALSE(h.repaint_due()) << "disconnected";
  EXPECT_TRUE(share::take_pending_score_id());
}

}  // namespace
