// A small window program for the window tests: opens the editor's window
// with its options, paints the theme's panel and a marker rectangle, and
// reports every frame on standard output as "frame <seconds> <causes>".
//   window_probe [--wake-after <seconds>] [--commands] [--cancel-close-once] [--cursors]
// With --wake-after, a worker thread asks for a repaint after that long and
// reports "requested <seconds>" just before. --commands sends viewport
// commands in the first frame (title, sizes). --cancel-close-once keeps the
// window open at the first close request ("cancelled") and closes at the
// second; "on_exit" is printed when the app ends. --cursors asks for every
// pointer cursor in turn, one per frame, and prints "cursors" after the last.
#include <imgui.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "runtime/window_loop.h"
#include "ui/response.h"

namespace {

class Probe final : public runtime::App {
 public:
  Probe(ui::Context& ctx, double wake_after, bool commands, bool cancel_once, bool cursors)
      : commands_(commands), cancel_once_(cancel_once), cursors_(cursors ? ui::kCursorCount : 0) {
    if (wake_after <= 0) return;
    ui::Repainter repaint = ctx.repainter();
    ui::Context* c = &ctx;
    worker_ = std::thread([repaint, wake_after, c] {
      std::this_thread::sleep_for(std::chrono::duration<double>(wake_after));
      std::printf("requested %.6f\n", c->repaint_hub().now());
      std::fflush(stdout);
      repaint.request("worker finished");
    });
  }
  ~Probe() override {
    if (worker_.joinable()) worker_.join();
  }

  void ui(ui::Context& ctx, runtime::Frame&) override {
    std::string causes;
    for (const ui::RepaintCause& c : ctx.repaint_causes()) causes += "[" + c.text() + "]";
    std::printf("frame %.6f %s\n", ctx.time(), causes.c_str());
    if (commands_) {
      ctx.send(ui::ViewportCommand::title("Blues — Varnok"));
      ctx.send(ui::ViewportCommand::min_inner_size({400, 300}));
      ctx.send(ui::ViewportCommand::inner_size({800, 600}));
      commands_ = false;
    }
    if (ctx.viewport().close_requested && cancel_once_) {
      ctx.send(ui::ViewportCommand::cancel_close());
      cancel_once_ = false;
      std::printf("cancelled\n");
    }
    if (cursors_ > 0) {
      --cursors_;
      ctx.set_cursor(static_cast<ui::Cursor>(cursors_));
      if (cursors_ > 0) ctx.request_repaint("cursor tour");
      else std::printf("cursors\n");
    }
    std::fflush(stdout);
  }
  void on_exit() override {
    std::printf("on_exit\n");
    std::fflush(stdout);
  }

 private:
  std::thread worker_;
  bool commands_;
  bool cancel_once_;
  std::size_t cursors_;  // kinds still to show, counting down to Default
};

}  // namespace

int main(int argc, char** argv) {
  double wake_after = 0;
  bool commands = false, cancel_once = false, cursors = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--wake-after") == 0 && i + 1 < argc) wake_after = std::stod(argv[i + 1]);
    if (std::strcmp(argv[i], "--commands") == 0) commands = true;
    if (std::strcmp(argv[i], "--cancel-close-once") == 0) cancel_once = true;
    if (std::strcmp(argv[i], "--cursors") == 0) cursors = true;
  }
  runtime::WindowOptions options{"Varnok", "com.quillet.editor", {1024, 680}, ui::Vec2{360, 220}};
  auto result = runtime::run_window("Varnok", options, [=](runtime::CreationContext& c) {
    return std::make_unique<Probe>(c.ui, wake_after, commands, cancel_once, cursors);
  });
  if (!result) {
    std::fprintf(stderr, "Error: %s\n", result.error().c_str());
    return 1;
  }
  return 0;
}
