// Repaint requests: the window loop sleeps until input arrives or a repaint
// falls due. Any thread may ask for one through a `Repainter`, a small
// copyable handle that needs no toolkit headers:
//
//   ui::Repainter repaint = ctx.repainter();      // on the UI thread, once
//   std::thread([repaint] { ...; repaint.request("files listed"); });
//
// Each request carries its cause (the calling file and line, taken from the
// call site, and a reason); the causes of the requests that made a frame run
// are kept for the diagnostics report (`ui::Context::repaint_causes`).
//
// Code that cannot be handed a Repainter (the platform shim's callbacks) uses
// the process-wide registration: the window loop registers its repainter with
// `set_global_repainter` once its UI context exists, and
// `request_global_repaint` then asks it for a frame from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

struct RepaintCause {
  std::string file;  // source path from the module folder on ("src/explorer/worker.cpp")
  std::uint32_t line = 0;
  std::string reason;

  static RepaintCause here(std::string_view reason, std::source_location loc = std::source_location::current());
  // "file:line reason", as the diagnostics report writes it.
  std::string text() const;
  friend bool operator==(const RepaintCause&, const RepaintCause&) = default;
};

// The shared schedule behind every Repainter of one UI context. Times are
// seconds of the context's clock (steady, or injected by the headless pass).
class RepaintHub {
 public:
  explicit RepaintHub(std::function<double()> clock);

  double now() const { return clock_(); }
  // Called after every request, from the requesting thread, without the
  // hub's lock held; the window loop wakes its event wait here.
  void set_waker(std::function<void()> waker);
  // Schedules a frame at `due`; a second request from the same call site keeps
  // the earlier time, so a site that asks every frame holds one entry.
  void request_at(double due, RepaintCause cause);
  std::optional<double> next_due() const;
  // Removes and returns the causes whose time has come, in request order.
  std::vector<RepaintCause> take_due(double now);
  std::size_t pending() const;

 private:
  struct Entry {
    double due;
    RepaintCause cause;
  };
  std::function<double()> clock_;
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
  std::shared_ptr<const std::function<void()>> waker_;
};

class Repainter {
 public:
  Repainter() = default;  // asks nobody
  explicit Repainter(std::shared_ptr<RepaintHub> hub) : hub_(std::move(hub)) {}

  void request(std::string_view reason, std::source_location loc = std::source_location::current()) const;
  void request_after(double seconds, std::string_view reason,
                     std::source_location loc = std::source_location::current()) const;
  explicit operator bool() const { return hub_ != nullptr; }

 private:
  std::shared_ptr<RepaintHub> hub_;
};

void set_global_repainter(Repainter repainter);
void clear_global_repainter();
// True when a repainter was registered and asked.
bool request_global_repaint(std::string_view reason, std::source_location loc = std::source_location::current());

// A steady clock in seconds, the window's default.
double steady_seconds();

}  // namespace ui
