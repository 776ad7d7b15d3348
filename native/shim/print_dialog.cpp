// Sections: state changes (UI thread) · worker
#include "native/shim/print_dialog.h"

#include <chrono>

namespace native {
namespace {

// Keeps slow printing calls off the UI thread by running them on a worker, first to list
// destinations and later to submit and follow one job. The worker does not touch state_: it queues
// events under mutex_, and poll or wait applies them on the UI thread. The phase goes from
// choosing to printing and ends as done or failed. Starting new work first joins the previous
// worker.
constexpr auto kJobPollInterval = std::chrono::milliseconds(250);

// Falls back to the first destination when none is marked as default; an empty list has no index,
// which keeps can_print false.
std::optional<std::size_t> default_index(const std::vector<PrintDestination>& destinations) {
  if (destinations.empty()) return std::nullopt;
  for (std::size_t i = 0; i < destinations.size(); ++i) {
    if (destinations[i].is_default) return i;
  }
  return 0;
}

std::string filled(std::string_view prefix, const std::string& detail) {
  return std::string(prefix) + detail;
}

}  // namespace

PrintBackend cups_print_backend() {
  return {cups_destinations, cups_print_pdf, cups_job_state};
}

PrintDialog::PrintDialog(PrintRequest request, std::function<void()> request_repaint,
                         PrintBackend backend)
    : request_(std::move(request)),
      request_repaint_(std::move(request_repaint)),
      backend_(std::move(backend)) {
  // Started in the constructor's body, when all members the worker uses have been initialised.
  start([this] { list_destinations(); });
}

PrintDialog::~PrintDialog() {
  {
    // Setting the flag under the mutex keeps the worker from missing the wake-up between checking
    // stop_ and going to sleep.
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  // stop_ is checked only between backend calls, so this waits for a call in progress to return.
  if (worker_.joinable()) worker_.join();
}

// ---- state changes (UI thread) ------------------------------------------------

bool PrintDialog::can_print() const {
  return state_.phase == PrintPhase::choosing && state_.selected.has_value();
}

void PrintDialog::select(std::size_t index) {
  if (state_.phase == PrintPhase::choosing && index < state_.destinations.size()) {
    state_.selected = index;
  }
}

void PrintDialog::print() {
  if (!can_print()) return;
  state_.phase = PrintPhase::printing;
  state_.message.clear();
  // The worker gets its own copy, because state_ belongs to the UI thread.
  PrintDestination destination = state_.destinations[*state_.selected];
  start([this, destination = std::move(destination)] { print_and_follow(destination); });
}

void PrintDialog::poll() {
  for (;;) {
    std::optional<Event> event;
    {
      std::lock_guard lock(mutex_);
      if (events_.empty()) return;
      event.emplace(std::move(events_.front()));
      events_.pop_front();
    }
    // Applied after the lock is released, so the worker can post meanwhile.
    apply(std::move(*event));
  }
}

bool PrintDialog::wait() {
  std::optional<Event> event;
  {
    std::unique_lock lock(mutex_);
    // Queued events are handed out even after the worker has ended; false therefore means that the
    // queue is empty and no work is running.
    changed_.wait(lock, [this] { return !events_.empty() || worker_done_; });
    if (events_.empty()) return false;
    event.emplace(std::move(events_.front()));
    events_.pop_front();
  }
  apply(std::move(*event));
  return true;
}

void PrintDialog::apply(Event event) {
  std::visit([this](auto&& one) { apply_one(std::move(one)); }, std::move(event));
}

void PrintDialog::apply_one(Listed listed) {
  if (!listed.destinations) {
    state_.phase = PrintPhase::failed;
    state_.message = filled(kPrintersUnreadable, listed.destinations.error());
    return;
  }
  state_.phase = PrintPhase::choosing;
  state_.destinations = std::move(*listed.destinations);
  // With no destinations the phase stays at choosing, with a message and nothing selected.
  state_.selected = default_index(state_.destinations);
  if (state_.destinations.empty()) state_.message = kNoPrinters;
}

void PrintDialog::apply_one(Submitted submitted) {
  if (!submitted.job) {
    state_.phase = PrintPhase::failed;
    state_.message = filled(kPrintFailed, submitted.job.error());
    return;
  }
  // The phase stays at printing; the Followed events decide how it ends.
  state_.job_id = *submitted.job;
}

void PrintDialog::apply_one(Followed followed) {
  if (!followed.state) {
    state_.phase = PrintPhase::failed;
    state_.message = filled(kJobUnfollowed, followed.state.error());
    return;
  }
  state_.job_state = *followed.state;
  switch (state_.job_state) {
    case PrintJobState::completed:
      state_.phase = PrintPhase::done;
      break;
    case PrintJobState::canceled:
      state_.phase = PrintPhase::failed;
      state_.message = kJobCanceled;
      break;
    case PrintJobState::aborted:
      state_.phase = PrintPhase::failed;
      state_.message = kJobAborted;
      break;
    // Pending, held, processing and stopped jobs may still change, so the phase stays at printing.
    default:
      break;
  }
}

// ---- worker ---------------------------------------------------------------------

void PrintDialog::start(std::function<void()> work) {
  // The previous worker has reported its last event by now (the phase moved on).
  if (worker_.joinable()) worker_.join();
  {
    std::lock_guard lock(mutex_);
    // Reset before the thread starts, or a wait right after this could see the old value and
    // return false.
    worker_done_ = false;
  }
  worker_ = std::thread([this, work = std::move(work)] {
    work();
    {
      std::lock_guard lock(mutex_);
      worker_done_ = true;
    }
    changed_.notify_all();
  });
}

void PrintDialog::post(Event event) {
  {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
  }
  changed_.notify_all();
  // Runs on the worker thread with the mutex released, so the callback must be fit to be called
  // from there.
  if (request_repaint_) request_repaint_();
}

bool PrintDialog::stopping() {
  std::lock_guard lock(mutex_);
  return stop_;
}

void PrintDialog::list_destinations() { post(Listed{backend_.destinations()}); }

void PrintDialog::print_and_follow(PrintDestination destination) {
  auto job = backend_.print(destination, request_.pdf);
  // Both values are taken out first, because the next step moves the result into the event.
  const bool submitted = job.has_value();
  const int job_id = submitted ? *job : 0;
  post(Submitted{std::move(job)});
  if (!submitted) return;
  std::optional<PrintJobState> last;
  while (!stopping()) {
    auto state = backend_.job_state(destination, job_id);
    if (!state) {
      post(Followed{std::move(state)});
      return;
    }
    // Only changes are posted: pending, pending, processing, completed gives three events. The
    // first state differs from the empty last and is posted too.
    if (*state != last) {
      last = *state;
      post(Followed{*state});
    }
    if (is_final(*state)) return;
    std::unique_lock lock(mutex_);
    // Sleeps between queries but wakes at once on stop_. Leaving the loop ends the following, not
    // the print job.
    changed_.wait_for(lock, kJobPollInterval, [this] { return stop_; });
  }
}

}  // namespace native
