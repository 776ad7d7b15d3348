// The share dialog drawn by the editor in a real window (SDL's offscreen
// driver, Mesa) with the embedded fonts, publishing to a stand-in of the
// publishing service on 127.0.0.1: the offer, then the published link with
// its QR code, written out as screenshots. The QR code read back from the
// screenshot by an independent decoder is the link's public address.
#include <gtest/gtest.h>

#include <stb_image_write.h>

#include <cstdio>

#include "account/cloud_service.h"
#include "app/varovi_app.h"
#include "chart_view/fonts.h"
#include "runtime/window_loop.h"
#include "share/publishing_stand_in.h"
#include "support/scratch_dir.h"
#include "theme/theme.h"

namespace {

namespace fs = std::filesystem;

class Host final : public runtime::App {
 public:
  void ui(ui::Context& ctx, runtime::Frame& frame) override { editor->ui(ctx, ctx.screen_rect(), frame); }
  std::unique_ptr<app::VaroviApp> editor;
};

std::string decode(const fs::path& image) {
  FILE* pipe = ::popen(("zbarimg --quiet --raw " + image.string() + " 2>/dev/null").c_str(), "r");
  if (!pipe) return "(zbarimg did not start)";
  std::string out;
  char buffer[512];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  ::pclose(pipe);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

class ShareWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    account::ServiceSettings settings = account::service_settings();
    settings.site_url = site_.url();
    account::set_service_settings(settings);
    storage::Store store(dir_ / "guest");
    fs::create_directories(store.library_dir());
    runtime::WindowOptions options{"Varnok", "com.quillet.editor", {1024, 680}, ui::Vec2{360, 220}};
    options.fonts = [](ImFontAtlas& atlas) { return chart_view::install_fonts(atlas); };
    auto opened = runtime::WindowLoop::open("Varnok", options);
    ASSERT_TRUE(opened) << opened.error();
    loop_ = std::move(*opened);
    runtime::AppCreator creator = [&](runtime::CreationContext& c) {
      theme::Theme(theme::Theme::Dark).apply(c.ui);
      auto host = std::make_unique<Host>();
      app::Session session;
      session.workspace_root = store.library_dir();
      session.chart.title = "Blue Bossa";
      host->editor = std::make_unique<app::VaroviApp>(c.ui, store, session, std::nullopt, false,
                                                      app::EditorServices(app::session_files()));
      host_ = host.get();
      ctx_ = &c.ui;
      return host;
    };
    loop_->create_app(creator);
    loop_->capture_frames(true);
    profile_ = store.folder();
  }
  void TearDown() override {
    if (host_) host_->editor->on_exit();
  }
  // Frames after a change made outside any frame, which asked for none.
  void settle() {
    loop_->run_frame();
    for (int i = 0; i < 12; ++i) loop_->step(0.02);
    loop_->run_frame();
  }
  fs::path shot(const std::string& name) {
    int w = 0, h = 0;
    std::vector<std::uint8_t> rgba = loop_->read_pixels(w, h);
    EXPECT_EQ(w, 1024);
    const fs::path path = fs::path(VARNOK_BINARY_DIR) / name;
    stbi_write_png(path.c_str(), w, h, 4, rgba.data(), w * 4);
    return path;
  }

  share_test::PublishingStandIn site_;
  test_support::ScratchDir dir_;
  std::unique_ptr<runtime::WindowLoop> loop_;
  Host* host_ = nullptr;
  ui::Context* ctx_ = nullptr;
  fs::path profile_;
};

TEST_F(ShareWindow, TheOfferThenThePublishedLinkWithAReadableQrCode) {
  app::VaroviApp& e = *host_->editor;
  settle();
  e.run_command(*ctx_, {app::MenuCommand::ShareScore});
  settle();
  shot("share_dialog_offer.png");
  ASSERT_TRUE(e.share.pending_chart);

  // "Crear enlace y QR": the publishing thread talks to the stand-in.
  e.start_publish();
  for (int i = 0; i < 500 && !e.share.published; ++i) loop_->step(0.02);
  ASSERT_TRUE(e.share.published) << e.share.message;
  settle();
  const fs::path image = shot("share_dialog_published.png");
  const std::string address = e.share.published->address;
  EXPECT_EQ(address, site_.url() + "/varnok/" + e.share.links.at(0).id);
  EXPECT_EQ(decode(image), address);
  EXPECT_EQ(share::load_links(profile_ / "published-links.json"), e.share.links);
  EXPECT_EQ(e.share.links.at(0).title, "Blue Bossa");

  // "Mis enlaces" with the withdrawal asked for: a guest's list needs no job.
  share::spawn_worker(e.share, std::nullopt, e.repert_seams.share_jobs);
  e.share.confirm_id = e.share.links.at(0).id;
  settle();
  shot("share_dialog_links.png");
  EXPECT_TRUE(e.share.links_mode);
  EXPECT_FALSE(e.share.job);
}

}  // namespace
