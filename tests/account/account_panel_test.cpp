// The account inside the editor: the initials, the account menu, the
// profile panel with its copy and deletion sections, through the editor's
// real frame in the headless pass.
#include <gtest/gtest.h>

#include <fstream>

#include "account/account_button.h"
#include "account/cloud_service.h"
#include "app/editor_harness.h"
#include "json/read.h"
#include "storage/chart_file.h"

namespace {

using app_test::Harness;
using app_test::VaroviApp;

// The metadata text has to be valid JSON, since the parse result is dereferenced without a check.
// The default "null" stands for an account that carries no metadata.
account::UserProfile user(std::string email, std::string metadata = "null") {
  return {std::move(email), *json::parse(metadata)};
}

TEST(Initials, FromTheDisplayName) {
  // The rows step down through the sources of a name. Three words still give two letters ("ana
  // maría lópez" becomes "AM"), a blank full_name gives way to name, and the wide space U+3000
  // separates words like a plain one. A display_name that is a number is ignored, so the address
  // supplies "K". With no address either, the initial comes from the fallback name.
  const std::pair<std::optional<account::UserProfile>, const char*> cases[] = {
      {std::nullopt, "U"},
      {user("ana@example.com", R"({"full_name": "ana mar\u00eda l\u00f3pez"})"), "AM"},
      {user("ana@example.com", R"({"name": "  \u00e9lodie  "})"), "\u00c9"},
      {user("ana@example.com", R"({"full_name": "   ", "name": "Ana\u3000Ruiz"})"), "AR"},
      {user("kai@example.com", R"({"display_name": 5})"), "K"},
      {user("", "null"), "U"},  // "Usuario"
      {user("\u00dfo@example.com"), "SS"},  // an upper case of two letters
  };
  for (const auto& [profile, want] : cases) EXPECT_EQ(account::initials(profile), want) << want;
}

class AccountScreens : public ::testing::Test {
 protected:
  // Service settings are set before any editor exists. The host given here is the one that the
  // deletion test later expects in the status line.
  AccountScreens() : h_(ui::HeadlessOptions{.size = {1024, 760}}) {
    account::ServiceSettings s;
    s.site_url = "https://site.test";
    account::set_service_settings(s);
  }

  // Settles once before returning, so that a test can look up labels without clicking first.
  VaroviApp& make() {
    VaroviApp& e = h_.make();
    h_.settle();
    return e;
  }
  // Finds the first node whose label matches exactly, or null. The pointer refers into the
  // context's own list, so use it before the next settle.
  const ui::AccessNode* node(std::string_view label) {
    for (const ui::AccessNode& n : h_.h.context().accessibility()) {
      if (n.label == label) return &n;
    }
    return nullptr;
  }
  bool shown(std::string_view label) { return node(label) != nullptr; }
  // The first settle brings in editor fields that the test has just set by hand; the second lets
  // the effect of the click reach the labels. A missing label ends only this helper, because a
  // fatal assertion returns from the function it is in, and the test body then carries on.
  void click(std::string_view label) {
    h_.settle();
    const ui::AccessNode* n = node(label);
    ASSERT_NE(n, nullptr) << label;
    h_.h.click(n->rect.center());
    h_.settle();
  }
  // The device library beside the account's profile, with `charts` in it.
  std::filesystem::path device_library(std::vector<std::pair<std::string, std::string>> charts) {
    // The folder may already exist: a second call adds charts to the same library, which the copy
    // test uses to add one later.
    const std::filesystem::path lib = h_.dir / "device" / "Vazarediri";
    std::filesystem::create_directories(lib);
    for (const auto& [path, title] : charts) {
      // A path such as "a/z.json" needs its subfolder "a" before the chart can be written.
      std::filesystem::create_directories((lib / path).parent_path());
      model::Chart c = app_test::chart_of(1, title);
      EXPECT_TRUE(storage::export_chart(lib / path, c));
    }
    return lib;
  }

  Harness h_;
};

TEST_F(AccountScreens, TheDeviceProfilesMenuAndPanel) {
  VaroviApp& e = make();
  ASSERT_TRUE(shown("Men\u00fa de cuenta"));
  click("Men\u00fa de cuenta");
  for (const char* label : {"Usuario local", "Perfil", "Mis enlaces", "Ayuda y privacidad", "Ajustes",
                            "Iniciar sesi\u00f3n"}) {
    EXPECT_TRUE(shown(label)) << label;
  }
  click("Ajustes");
  EXPECT_TRUE(e.general_settings_open);
  EXPECT_FALSE(shown("Mis enlaces")) << "a chosen entry closes the menu";
  // Cleared by hand instead of through the window; the settle at the start of the next click draws
  // the change.
  e.general_settings_open = false;

  click("Men\u00fa de cuenta");
  click("Perfil");
  ASSERT_TRUE(e.account_profile_open);
  for (const char* label : {"Usuario local", "Est\u00e1s usando la biblioteca guardada en este dispositivo.",
                            "Solo en este dispositivo", "Gu\u00eda", "Soporte", "Privacidad", "Condiciones"}) {
    EXPECT_TRUE(shown(label)) << label;
  }
  // These three belong to an account or to a device library beside it, and this test has set
  // neither.
  EXPECT_FALSE(shown("Eliminar cuenta"));
  EXPECT_FALSE(shown("Ver sincronizaci\u00f3n"));
  EXPECT_FALSE(shown("Copiar un tema local a mi cuenta"));
  click("Iniciar sesi\u00f3n");
  // Signing in from the device profile raises the same flag that leaving an account does.
  EXPECT_TRUE(e.sign_out_requested);
}

TEST_F(AccountScreens, ASecondClickOnTheButtonClosesTheMenu) {
  make();
  click("Men\u00fa de cuenta");
  EXPECT_TRUE(shown("Ajustes"));
  click("Men\u00fa de cuenta");
  EXPECT_FALSE(shown("Ajustes"));
}

TEST_F(AccountScreens, AnAccountsPanel) {
  VaroviApp& e = make();
  // The profile supplies the name and address shown, the session marks the editor as signed in.
  // Both are set directly, so no service is contacted.
  e.signed_in_profile = user("ana@example.com", R"({"full_name": "Ana Ruiz"})");
  e.account_session = std::make_shared<account::SharedSession>();
  click("Men\u00fa de cuenta");
  EXPECT_TRUE(shown("Ana Ruiz"));
  EXPECT_TRUE(shown("ana@example.com"));
  EXPECT_TRUE(shown("Cerrar sesi\u00f3n"));
  click("Perfil");
  EXPECT_TRUE(shown("Correo electr\u00f3nico"));
  EXPECT_TRUE(shown("Eliminar cuenta"));

  // The panel is still open, so one settle is enough to redraw it. With neither address nor
  // metadata it shows a sentence in place of the details.
  e.signed_in_profile = user("");
  h_.settle();
  EXPECT_TRUE(shown("Los datos de tu cuenta aparecer\u00e1n al conectar."));
}

TEST_F(AccountScreens, CopyingAChartFromTheDeviceLibrary) {
  VaroviApp& e = make();
  // The charts are given out of order, and notes.txt is written by the same export as the others,
  // so only its name can keep it off the list.
  e.guest_library = device_library({{"b.json", "Bee"}, {"a/z.json", "Zed"}, {"a.json", "Ay"}, {"notes.txt", ""}});
  e.account_session = std::make_shared<account::SharedSession>();
  e.account_profile_open = true;
  // Opening the section is what fills local_songs.
  click("Copiar un tema local a mi cuenta");
  ASSERT_TRUE(e.local_songs);
  std::vector<std::string> paths;
  for (const book::SongEntry& s : *e.local_songs) paths.push_back(s.path);
  // Compared as whole strings, "a.json" would come first, because '.' sorts before '/'. Compared
  // by component, "a" is a prefix of "a.json" and so "a/z.json" leads.
  EXPECT_EQ(paths, (std::vector<std::string>{"a/z.json", "a.json", "b.json"})) << "by component, byte by byte";
  EXPECT_TRUE(shown("Zed \u00b7 a/z.json"));

  // Charts added later do not show while this editor lives.
  device_library({{"c.json", "Sea"}});
  h_.settle();
  EXPECT_FALSE(shown("Sea \u00b7 c.json"));

  // While an import runs the choice is refused in the status line.
  e.import.pending = {h_.dir / "elsewhere.json"};
  // The pending path is never written to disk; a non-empty list is enough to refuse the choice.
  // The panel closes all the same, leaving the status line to give the reason.
  click("Bee \u00b7 b.json");
  EXPECT_FALSE(e.account_profile_open);
  EXPECT_EQ(e.status_message, "An import is in progress. Finish or cancel it before adding another batch.");
}

TEST_F(AccountScreens, AnEmptyDeviceLibrary) {
  VaroviApp& e = make();
  // The folder exists but holds nothing. No account_session is set in this test, so guest_library
  // is enough to bring up the copy section.
  e.guest_library = device_library({});
  e.account_profile_open = true;
  click("Copiar un tema local a mi cuenta");
  EXPECT_TRUE(shown("No hay temas locales guardados."));
  // The list is set yet empty, which keeps "read and found nothing" apart from "not read yet".
  ASSERT_TRUE(e.local_songs);
  EXPECT_TRUE(e.local_songs->empty());
}

// The browser is whatever "xdg-open" is found on PATH.
class DeleteAccount : public AccountScreens {
 protected:
  // PATH belongs to the whole process, so its value is kept for TearDown to put back. An unset
  // PATH is kept as an empty string.
  void SetUp() override {
    const char* path = std::getenv("PATH");
    old_path_ = path ? path : "";
    bin_ = h_.dir / "bin";
    std::filesystem::create_directories(bin_);
  }
  void TearDown() override { setenv("PATH", old_path_.c_str(), 1); }
  // PATH is narrowed to bin_ in both cases, so an xdg-open installed on the machine can't be found
  // and no real browser opens.
  void with_browser(bool present) {
    if (present) {
      const std::filesystem::path opener = bin_ / "xdg-open";
      // The temporary stream closes at the end of this statement, so the script is complete before
      // it is made executable. Its interpreter is named by full path and needs no PATH.
      std::ofstream(opener) << "#!/bin/sh\nexit 0\n";
      std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    }
    setenv("PATH", bin_.c_str(), 1);
  }
  // Opens the panel of a signed-in account and then its deletion section. The tests change PATH
  // only afterwards, just before the click that looks for the opener.
  void open_section(VaroviApp& e) {
    e.account_session = std::make_shared<account::SharedSession>();
    e.signed_in_profile = user("ana@example.com");
    e.account_profile_open = true;
    click("Eliminar cuenta");
  }

  std::string old_path_;
  std::filesystem::path bin_;
};

TEST_F(DeleteAccount, WithoutABrowserTheAddressIsShownAndTheSessionStays) {
  VaroviApp& e = make();
  open_section(e);
  with_browser(false);
  click("Continuar con la eliminaci\u00f3n");
  // Nothing could be opened, so the user stays signed in and gets the address to type instead.
  EXPECT_FALSE(e.sign_out_requested);
  EXPECT_EQ(e.status_message, "Abre https://site.test/varnok/eliminar-cuenta");
}

TEST_F(DeleteAccount, WithABrowserTheEditorSignsOut) {
  VaroviApp& e = make();
  open_section(e);
  with_browser(true);
  click("Continuar con la eliminaci\u00f3n");
  // The script does nothing but exit with 0; having started the opener is enough for the sign-out
  // to be requested.
  EXPECT_TRUE(e.sign_out_requested);
}

}  // namespace
