// Sharing in the real program under Xvfb, as a user works it: real clicks on
// the menu bar and the share dialog, found through the diagnostics report,
// with the publishing service a stand-in on 127.0.0.1 named by the
// environment. A guest publishes the chart, sees its link, and withdraws it.
#include <gtest/gtest.h>

#include "share/links.h"
#include "share/publishing_stand_in.h"
#include "support/program_driver.h"
#include "support/scratch_dir.h"

namespace {

TEST(ShareProgram, AGuestPublishesTheChartAndWithdrawsItsLink) {
  share_test::PublishingStandIn site;
  setenv("VARNOK_SITE_URL", site.url().c_str(), 1);
  test_support::ScratchDir dir;
  const std::filesystem::path data = dir / "D", links = data / "guest" / "published-links.json";
  test_support::ProgramDriver program(data, dir / "report.json");
  ASSERT_TRUE(program.ready()) << "no window";
  // A device start page, where there is one, leads to a new chart.
  ASSERT_TRUE(test_support::ProgramDriver::eventually(
      [&] { return program.shows("File") || program.shows("Nuevo cifrado"); }));
  if (!program.shows("File")) ASSERT_TRUE(program.click("Nuevo cifrado"));

  ASSERT_TRUE(program.click("File"));
  ASSERT_TRUE(program.click("Share Score\u2026"));
  ASSERT_TRUE(program.click("Crear enlace y QR")) << program.labels();
  ASSERT_TRUE(test_support::ProgramDriver::eventually([&] { return program.shows("Copiar enlace"); }))
      << program.labels();
  ASSERT_EQ(site.copies(), 1u);
  std::vector<share::Link> kept = share::load_links(links);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_TRUE(site.copy(kept[0].id));

  ASSERT_TRUE(program.click("Mis enlaces"));
  ASSERT_TRUE(program.click("Retirar\u2026")) << program.labels();
  ASSERT_TRUE(program.click("Retirar enlace")) << program.labels();
  EXPECT_TRUE(test_support::ProgramDriver::eventually([&] { return site.copies() == 0; }));
  EXPECT_TRUE(test_support::ProgramDriver::eventually(
      [&] { return std::filesystem::exists(links) && share::load_links(links).empty(); }));
  // The list stays open, with nothing left to withdraw.
  EXPECT_TRUE(test_support::ProgramDriver::eventually([&] { return program.shows("\u00d7") && !program.shows("Retirar\u2026"); }))
      << program.labels();
}

}  // namespace
