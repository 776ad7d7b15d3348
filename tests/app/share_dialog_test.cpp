// The share dialog in the editor frame, clicked at as a user would (widgets
// found by their accessible labels), with the share jobs, the clipboard and
// the browser answered by the test.
#include <gtest/gtest.h>

#include "editor_harness.h"
#include "share/pending_scores.h"
#include "share/qr.h"
#include "support/scratch_dir.h"

namespace app_test {
namespace {

// Clicks through the share dialog while no share job ever runs. The fixture swaps the four job
// launchers for functions that store the start request, so a test inspects what was asked for and
// then plays the job by sending a message through the stored sender. settle() after each send lets
// the editor take the message in. Results are checked in three places: the accessibility nodes
// drawn, the state in e().share and the guest's links file.
const std::string kId = "0123456789abcdef0123456789abcdef";
const std::string kOtherId = "fedcba9876543210fedcba9876543210";
// The key with which a guest withdraws a link; it travels from the published link into the removal
// request.
const std::string kSecret(64, 'e');
// Has to equal the fill the dialog paints its card with, because the width test finds the card by
// this colour.
constexpr ui::Color32 kCardFill = ui::Color32::rgb(7, 7, 8);

class ShareDialog : public ::testing::Test {
 protected:
  // The seams are replaced before the first settle(), so no frame drawn there sees the real ones.
  // The window size is a parameter for the width tests below.
  explicit ShareDialog(ui::Vec2 window = {1024, 1000}) : h(ui::HeadlessOptions{.size = window}) {
    VaroviApp& e = h.make();
    auto& seams = e.repert_seams;
    seams.share_jobs.publish = [this](share::PublishStart s) { publishes.push_back(std::move(s)); };
    seams.share_jobs.list = [this](share::ListStart s) { lists.push_back(std::move(s)); };
    seams.share_jobs.remove = [this](share::RemoveStart s) { removals.push_back(std::move(s)); };
    seams.share_jobs.fetch = [this](share::FetchStart s) { fetches.push_back(std::move(s)); };
    seams.copy_url = [this](std::string_view text) { copied.emplace_back(text); };
    seams.open_site_page = [this](std::string_view page) {
      opened.emplace_back(page);
      // Reports the page as opened.
      return true;
    };
    e.session.chart = chart_of(2, "Blue Bossa");
    h.settle();
  }
  VaroviApp& e() { return h.editor(); }

  // Returns the first match or null. With `control` set, plain labels are passed over, as a
  // heading and a button may carry the same text.
  const ui::AccessNode* node(std::string_view label, bool control = false) {
    for (const ui::AccessNode& n : h.h.context().accessibility()) {
      if (n.label == label && !(control && n.role == ui::Role::Label)) return &n;
    }
    return nullptr;
  }
  // Buttons only, so a heading with the same words does not add to the number.
  std::size_t count(std::string_view label) {
    std::size_t n = 0;
    for (const ui::AccessNode& a : h.h.context().accessibility()) n += a.label == label && a.role == ui::Role::Button;
    return n;
  }
  bool shown(std::string_view label) { return node(label) != nullptr; }
  // The `nth` control with this label.
  void click(std::string_view label, std::size_t nth = 0) {
    for (const ui::AccessNode& n : h.h.context().accessibility()) {
      // nth is lowered only for a matching control, as the earlier conditions cut the test short.
      // With nth 1 the first match is skipped and leaves 0, and the second is clicked.
      if (n.label != label || n.role == ui::Role::Label || nth-- > 0) continue;
      h.h.click(n.rect.center());
      h.settle();
      // Leaves the loop at once: settle() has drawn new frames, and the nodes may no longer be the
      // ones being walked.
      return;
    }
    // Ends click() only; the calling test goes on with its next line.
    FAIL() << "no control " << label;
  }
  void share_score() {
    e().run_command(h.h.context(), {app::MenuCommand::ShareScore});
    h.settle();
  }
  // Sets the links in memory and leaves the links file alone, so a file found later was written by
  // the editor.
  void guest_links(std::vector<share::Link> links) { e().share.links = std::move(links); }
  std::filesystem::path links_file() { return h.store.folder() / "published-links.json"; }

  Harness h;
  std::vector<share::PublishStart> publishes;
  std::vector<share::ListStart> lists;
  std::vector<share::RemoveStart> removals;
  std::vector<share::FetchStart> fetches;
  std::vector<std::string> copied, opened;
};

TEST_F(ShareDialog, ShareScoreOffersTheChartAndPublishesACopy) {
  share_score();
  EXPECT_TRUE(shown("Compartir partitura"));
  EXPECT_TRUE(shown("Blue Bossa"));
  EXPECT_TRUE(shown("Como invitado, solo podrás retirar esta copia desde este dispositivo."));
  e().session.chart.title = "Changed later";  // the offered copy is the one of the command
  click("Crear enlace y QR");
  ASSERT_EQ(publishes.size(), 1u);
  EXPECT_EQ(publishes[0].chart.title, "Blue Bossa");
  // No account session goes with the request, which makes this a guest's publication.
  EXPECT_FALSE(publishes[0].session);
  // The offer is handed over to the job, so the dialog has nothing left to publish twice.
  EXPECT_FALSE(e().share.pending_chart);
  EXPECT_TRUE(shown("Creando enlace…"));
  EXPECT_FALSE(shown("Crear enlace y QR"));

  // Share Score while the job runs only reopens the dialog on its progress.
  h.h.key(ui::Key::Escape, ui::Modifiers::none());
  h.settle();
  EXPECT_FALSE(e().share.open);
  share_score();
  EXPECT_TRUE(shown("Creando enlace…"));
  // Still empty although the chart has a new title by now: the command made no second offer.
  EXPECT_FALSE(e().share.pending_chart);
}

TEST_F(ShareDialog, ClosedWhileCreatingTheGuestsLinkIsStillKept) {
  share_score();
  click("Crear enlace y QR");
  h.h.key(ui::Key::Escape, ui::Modifiers::none());
  h.settle();
  // The job's answer must arrive with the dialog closed, otherwise the test would prove nothing.
  ASSERT_FALSE(e().share.open);
  const std::string address = "https://varnok.app/varnok/" + kId;
  publishes[0].sender.send(share::message::Published{{kId, "Blue Bossa", kSecret}, share::encode_qr(address).value()});
  h.settle();
  EXPECT_FALSE(e().share.open);
  // Without the stored key the guest could not withdraw the link later, so it is written even
  // though nobody sees the result.
  EXPECT_EQ(share::load_links(links_file()), (std::vector<share::Link>{{kId, "Blue Bossa", kSecret}}));
}

TEST_F(ShareDialog, ThePublishedLinkWithItsQrCodeCopyAndBrowser) {
  share_score();
  click("Crear enlace y QR");
  const std::string address = "https://varnok.app/varnok/" + kId;
  const share::QrCode qr = share::encode_qr(address).value();
  publishes[0].sender.send(share::message::Published{{kId, "Blue Bossa", kSecret}, qr});
  h.settle();
  EXPECT_TRUE(shown("El enlace y el QR abren la copia en el navegador."));

  // A white square with the quiet zone, as large as 220 points allow, and
  // one black square per dark module.
  const float module = std::floor(220.0f / float(qr.size + 8));
  const auto white = h.h.shapes_of(ui::Color32::rgb(255, 255, 255));
  ASSERT_EQ(white.size(), 1u);
  // Four modules of margin on each side make size + 8, and rounding down keeps a module at whole
  // points. A code of 29 modules gives 37, floor(220 / 37) = 5 and a square 185 points wide.
  EXPECT_FLOAT_EQ(white[0].rect.width(), module * float(qr.size + 8));
  const auto black = h.h.shapes_of(ui::Color32::rgb(0, 0, 0));
  std::size_t dark = 0;
  for (bool m : qr.modules) dark += m;
  std::size_t squares = 0;
  // Other things may be painted black as well, so only squares of exactly one module are counted.
  for (const auto& s : black) squares += s.rect.width() == module && s.rect.height() == module;
  EXPECT_EQ(squares, dark);

  click("Copiar enlace");
  EXPECT_EQ(copied, std::vector<std::string>{address});
  click("Abrir en el navegador");
  // The browser seam receives the bare id, whereas the clipboard got the full address.
  EXPECT_EQ(opened, std::vector<std::string>{kId});
  click("Mis enlaces");
  EXPECT_TRUE(shown("Mis enlaces"));
  // Going to the list drops the published result.
  EXPECT_FALSE(e().share.published);
  // Labels are matched whole, so this is the button of the list's row and not "Copiar enlace".
  click("Copiar");
  EXPECT_EQ(copied.back(), address);
}

TEST_F(ShareDialog, AGuestWithoutLinksSeesTheEmptyListAndNoJob) {
  share_score();
  click("Mis enlaces");
  EXPECT_TRUE(e().share.links_mode);
  EXPECT_TRUE(shown("Mis enlaces"));
  EXPECT_TRUE(e().share.title_text.empty());  // no chart title above the list
  EXPECT_TRUE(shown("Todavía no hay enlaces publicados aquí."));
  EXPECT_FALSE(e().share.job);
  EXPECT_TRUE(lists.empty());
  EXPECT_TRUE(removals.empty());
}

TEST_F(ShareDialog, TheConfirmationMovesAndAGuestWithdrawsWithTheKey) {
  const std::string other_secret(64, 'A');
  // Two different keys, so that the request below shows whose was sent.
  guest_links({{kId, "One", kSecret}, {kOtherId, "Two", other_secret}});
  share_score();
  click("Mis enlaces");
  EXPECT_EQ(count("Retirar…"), 2u);
  click("Retirar…", 0);
  EXPECT_TRUE(shown("El enlace dejará de funcionar para todos. Tu partitura se conserva."));
  EXPECT_EQ(e().share.confirm_id, kId);
  click("Retirar…", 0);  // now the second link's, the first shows its confirmation
  EXPECT_EQ(e().share.confirm_id, kOtherId);
  // The link being confirmed shows its question in place of the button, which leaves one of two.
  EXPECT_EQ(count("Retirar…"), 1u);
  click("Cancelar");
  EXPECT_FALSE(e().share.confirm_id);
  click("Retirar…", 1);
  click("Retirar enlace");
  ASSERT_EQ(removals.size(), 1u);
  EXPECT_EQ(removals[0].id, kOtherId);
  EXPECT_EQ(removals[0].secret, other_secret);
  // The whole list goes along, the link to withdraw included.
  EXPECT_EQ(removals[0].links.size(), 2u);
  EXPECT_TRUE(e().share.links_mode);
  EXPECT_FALSE(shown("Retirar enlace"));  // the spinner while it runs

  // The answer carries the links that remain, and they replace the list in the dialog and in the
  // file.
  removals[0].sender.send(share::message::Links{{{kId, "One", kSecret}}});
  h.settle();
  EXPECT_TRUE(shown("One"));
  EXPECT_FALSE(shown("Two"));
  EXPECT_EQ(share::load_links(links_file()).size(), 1u);
}

TEST_F(ShareDialog, ASignedInWithdrawalGoesToTheServicesList) {
  // A session being present is what turns the guest's dialog into the signed-in one.
  e().share.session = std::make_shared<account::SharedSession>();
  share_score();
  EXPECT_FALSE(shown("Como invitado, solo podrás retirar esta copia desde este dispositivo."));
  click("Mis enlaces");
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_FALSE(lists[0].remove_id);
  lists[0].sender.send(share::message::Links{{{kId, "One", ""}}});
  h.settle();
  click("Retirar…");
  click("Retirar enlace");
  ASSERT_EQ(lists.size(), 2u);
  // A signed-in withdrawal is a second list request that names the link to remove; the guests'
  // removal job stays unused.
  EXPECT_EQ(lists[1].remove_id, kId);
  EXPECT_TRUE(removals.empty());
  lists[1].sender.send(share::message::Failed{"Sesión cerrada"});
  h.settle();
  EXPECT_TRUE(shown("Sesión cerrada"));
  // The account's links are not copied into the guest's file.
  EXPECT_FALSE(std::filesystem::exists(links_file()));
}

TEST_F(ShareDialog, AFailureReopensTheDialogWithItsText) {
  share_score();
  click("Crear enlace y QR");
  h.h.key(ui::Key::Escape, ui::Modifiers::none());
  h.settle();
  publishes[0].sender.send(share::message::Failed{"La partitura supera el máximo de 4 MB."});
  h.settle();
  // Unlike a success, which leaves a closed dialog closed, a failure brings it back so that the
  // text is seen.
  EXPECT_TRUE(e().share.open);
  EXPECT_TRUE(shown("La partitura supera el máximo de 4 MB."));
  EXPECT_FALSE(shown("Crear enlace y QR"));  // the offer is gone; Share Score again
  share_score();
  EXPECT_TRUE(shown("Crear enlace y QR"));
}

TEST_F(ShareDialog, TheHeadersCloseButtonAndAClickOutsideClose) {
  share_score();
  click("×");
  EXPECT_FALSE(e().share.open);
  // Closing withdraws the offer too, so the next check has to start with Share Score again.
  EXPECT_FALSE(e().share.pending_chart);
  share_score();
  h.h.click({500, 950});  // below the card
  h.settle();
  EXPECT_FALSE(e().share.open);
}

// A window's width and the card width expected in it, in points.
struct Width {
  float window, card;
};
class ShareDialogWidth : public ShareDialog, public ::testing::WithParamInterface<Width> {
 protected:
  // GetParam() is static, so it can be read here before the parameter interface, the second base,
  // is constructed.
  ShareDialogWidth() : ShareDialog({GetParam().window, 700}) {}
};

TEST_P(ShareDialogWidth, TheContentLess64Within180To330) {
  share_score();
  std::optional<float> width;
  // The widest shape in the card's colour counts as the card. If none was drawn the optional stays
  // empty and the assertion below fails.
  for (const auto& s : h.h.shapes_of(kCardFill)) width = std::max(width.value_or(0), s.rect.width());
  ASSERT_TRUE(width);
  EXPECT_FLOAT_EQ(*width, GetParam().card);
}
// One window for each limit: 200 - 64 = 136 is raised to 180, and 1000 - 64 = 936 is cut to 330.
INSTANTIATE_TEST_SUITE_P(Windows, ShareDialogWidth, ::testing::Values(Width{200, 180}, Width{1000, 330}));

}  // namespace
}  // namespace app_test
