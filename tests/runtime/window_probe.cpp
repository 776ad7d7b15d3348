// A small window program for the window tests: opens the editor's window
// with its options, paints the theme's panel and a marker rectangle, and
// reports every frame on standard output as "frame <seconds> <causes>".
//   window_probe [--wake-after <seconds>]
// With --wake-after, a worker thread asks for a repaint after that long and
// reports "requested <seconds>" just before.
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
  Probe(ui::Context& ctx, double wake_after) {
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
    std::fflush(stdout);
  }

 private:
  std::thread worker_;
};

}  // namespace

int main(int argc, char** argv) {
  double wake_after = 0;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--wake-after") == 0) wake_after = std::stod(argv[i + 1]);
  }
  runtime::WindowOptions options{"Varnok", "com.quillet.editor", {1024, 680}, ui::Vec2{360, 220}};
  auto result = runtime::run_window("Varnok", options, [wake_after](runtime::CreationContext& c) {
    return std::make_unique<Probe>(c.ui, wake_after);
  });
  if (!result) {
    std::fprintf(stderr, "Error: %s\n", result.error().c_str());
    return 1;
  }
  return 0;
}
