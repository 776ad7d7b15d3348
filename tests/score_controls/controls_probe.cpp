// A window program for the score controls' window test: the tool palette,
// the notation view toggle and the time signature popover of measure 6 in a
// real window (the popover once the view has switched and the strip is out). It reports on standard output
//   "at <label> <x> <y>"   the centre of "Partitura" and "Quarter note" (once)
//   "staff <0|1>"          each switch of the view
//   "strip <0|1>"          whenever the note-value strip appears or goes
// With --png <path> each frame is also written there as a screenshot.
#include <imgui.h>
#include <imgui_internal.h>
#include <stb_image_write.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "chart_view/fonts.h"
#include "runtime/window_loop.h"
#include "score_controls/notation_toggle.h"
#include "score_controls/signature_popover.h"
#include "score_controls/tool_palette.h"
#include "ui/flow.h"
#include "ui/widgets.h"

namespace {

model::Chart chart() {
  model::Chart c = model::Chart::make_default();
  c.bars.clear();
  c.meter = "3/4";
  c.beatsPerBar = 3;
  for (int b = 0; b < 8; ++b) {
    model::Bar bar;
    bar.varovi.push_back(model::Chord::make("C", "major", 3.0));
    c.bars.push_back(std::move(bar));
  }
  c.bars[3].notation.signatures.meter = notation::TimeSignature{6, 8};
  return c;
}

class Probe final : public runtime::App {
 public:
  Probe(runtime::WindowLoop* loop, std::string png) : loop_(loop), png_(std::move(png)) {
    popover_.kind = score_view::ScorePopover::Kind::TimeSignature;
    popover_.bar = 5;
    popover_.numerator = 6;
    popover_.denominator = 8;
  }

  void ui(ui::Context& ctx, runtime::Frame&) override {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(ctx.screen_rect().width(), ctx.screen_rect().height()));
    ImGui::Begin("sheet", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoBringToFrontOnFocus);
    ImGui::SetCursorScreenPos(ImVec2(20, 30));
    score_controls::tool_palette(ctx, state_);
    ImGui::SetCursorScreenPos(ImVec2(20, 420));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {2, 2});
    ImGui::BeginChild("notation_mode", {400, 44});
    if (score_controls::notation_toggle_view(ctx, staff_, true)) {
      staff_ = !staff_;
      std::printf("staff %d\n", staff_ ? 1 : 0);
    }
    ImGui::EndChild();
    ImGui::PopStyleVar();
    ImGui::End();
    popover(ctx);
    report(ctx);
    std::fflush(stdout);
    if (!png_.empty()) loop_->capture_frames(true);
    if (!png_.empty() && frames_ > 1) save();
  }

 private:
  void popover(ui::Context& ctx) {
    const ImGuiID id = ImHashStr("score_signature_popup");
    // Opened once the test has clicked: an open popup takes the first click elsewhere.
    if (!staff_ || !strip_) return;
    if (!popover_opened_) ImGui::OpenPopupEx(id);
    popover_opened_ = true;
    ImGui::SetNextWindowPos({560, 40});
    ImGui::SetNextWindowSizeConstraints({230, 0}, {230, FLT_MAX});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {12, 12});
    ImGui::PushStyleVar(ImGuiStyleVar_PopupRounding, 10);
    ImGui::PushStyleColor(ImGuiCol_PopupBg, IM_COL32(9, 9, 9, 255));
    const bool open = ImGui::BeginPopupEx(id, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar);
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(2);
    if (!open) return;
    std::vector<app_score::SignatureEdit> edits;
    score_controls::signature_popover(ctx, popover_, 5, chart_, edits, 0, chart_.time_signature_at(5));
    ImGui::EndPopup();
  }
  void report(ui::Context& ctx) {
    bool strip = false;
    for (const ui::AccessNode& n : ctx.accessibility()) {
      if ((n.label == "Partitura" || n.label == "Quarter note") && !reported_.contains(n.label) && frames_ >= 2) {
        std::printf("at %s %d %d\n", n.label == "Partitura" ? "partitura" : "quarter", static_cast<int>(n.rect.center().x),
                    static_cast<int>(n.rect.center().y));
        reported_ += n.label;
      }
      strip |= n.label == "Whole note";
    }
    if (strip != strip_) std::printf("strip %d\n", strip ? 1 : 0);
    strip_ = strip;
    // A few frames at start-up, so that the layout settles before it is reported.
    if (++frames_ < 4) ctx.request_repaint("controls probe start-up");
  }
  void save() {
    int w = 0, h = 0;
    std::vector<std::uint8_t> rgba = loop_->read_pixels(w, h);
    if (w > 0) stbi_write_png(png_.c_str(), w, h, 4, rgba.data(), w * 4);
  }

  runtime::WindowLoop* loop_;
  std::string png_;
  score_view::ScoreEditState state_;
  score_view::ScorePopover popover_;
  model::Chart chart_ = chart();
  bool staff_ = false, strip_ = false, popover_opened_ = false;
  std::string reported_;
  unsigned long long frames_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  std::string png;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--png") == 0) png = argv[i + 1];
  }
  runtime::WindowOptions options{"Varnok", "com.quillet.editor", {1024, 680}, ui::Vec2{360, 220}};
  options.fonts = [](ImFontAtlas& atlas) { return chart_view::install_fonts(atlas); };
  auto loop = runtime::WindowLoop::open("Varnok", options);
  if (!loop) {
    std::fprintf(stderr, "Error: %s\n", loop.error().c_str());
    return 1;
  }
  runtime::WindowLoop* raw = loop->get();
  runtime::AppCreator creator = [raw, png](runtime::CreationContext&) { return std::make_unique<Probe>(raw, png); };
  (*loop)->create_app(creator);
  while ((*loop)->step()) {
  }
  return 0;
}
