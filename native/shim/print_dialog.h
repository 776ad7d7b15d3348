// The print dialog's state and choices, without its drawing: the destinations
// (the default selected), printing the request's PDF on the chosen one, and
// following the job. The CUPS work runs on a worker owned by the dialog; the
// UI thread calls poll() each frame and draws state().
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "native/shim/cups_print.h"
#include "native/shim/print_request.h"

namespace native {

inline constexpr std::string_view kNoPrinters = "No hay impresoras disponibles.";
inline constexpr std::string_view kPrintersUnreadable = "No se pudieron obtener las impresoras: ";
inline constexpr std::string_view kPrintFailed = "No se pudo imprimir: ";
inline constexpr std::string_view kJobUnfollowed = "No se pudo seguir el trabajo de impresión: ";
inline constexpr std::string_view kJobCanceled = "Se canceló la impresión.";
inline constexpr std::string_view kJobAborted = "La impresora no pudo terminar el trabajo.";

// What the dialog asks of the printing system; cups_print_backend() in the program.
struct PrintBackend {
  std::function<std::expected<std::vector<PrintDestination>, std::string>()> destinations;
  std::function<std::expected<int, std::string>(const PrintDestination&,
                                                std::span<const std::uint8_t>)>
      print;
  std::function<std::expected<PrintJobState, std::string>(const PrintDestination&, int)> job_state;
};

PrintBackend cups_print_backend();

enum class PrintPhase {
  loading,   // asking for the destinations
  choosing,  // the user picks a destination (there may be none: see message)
  printing,  // submitting, then following the job
  done,      // the job completed
  failed,    // see message
};

struct PrintDialogState {
  PrintPhase phase = PrintPhase::loading;
  std::vector<PrintDestination> destinations;
  std::optional<std::size_t> selected;
  std::optional<int> job_id;
  PrintJobState job_state = PrintJobState::pending;
  std::string message;
};

// Closing the dialog, or cancelling it, is dropping it: the worker stops
// following the job (a submitted job stays with CUPS) and is joined. After each
// report the worker calls `request_repaint` (from its own thread), so that the
// window draws the change.
class PrintDialog {
 public:
  explicit PrintDialog(PrintRequest request, std::function<void()> request_repaint = {},
                       PrintBackend backend = cups_print_backend());
  ~PrintDialog();
  PrintDialog(const PrintDialog&) = delete;
  PrintDialog& operator=(const PrintDialog&) = delete;

  const PrintDialogState& state() const { return state_; }
  bool can_print() const;

  void select(std::size_t index);  // ignored unless choosing, and in range
  void print();                    // ignored unless can_print()

  // Applies what the worker reported since the last call; never blocks.
  void poll();
  // Blocks until the worker reports once more and applies it; false when no
  // worker has anything left to report.
  bool wait();

 private:
  struct Listed {
    std::expected<std::vector<PrintDestination>, std::string> destinations;
  };
  struct Submitted {
    std::expected<int, std::string> job;
  };
  struct Followed {
    std::expected<PrintJobState, std::string> state;
  };
  using Event = std::variant<Listed, Submitted, Followed>;

  void start(std::function<void()> work);
  void post(Event event);
  void apply(Event event);
  void apply_one(Listed listed);
  void apply_one(Submitted submitted);
  void apply_one(Followed followed);
  void list_destinations();
  void print_and_follow(PrintDestination destination);
  bool stopping();
  bool worker_busy();

  PrintRequest request_;
  std::function<void()> request_repaint_;
  PrintBackend backend_;
  PrintDialogState state_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Event> events_;
  bool stop_ = false;
  bool worker_done_ = true;
  std::thread worker_;
};

}  // namespace native
