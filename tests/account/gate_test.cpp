// Profile folders and the gate's first frame: a local-access profile, or the
// device profile; and the library id shape that keeps an id a folder name.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "account/account_button.h"
#include "account/cloud_service.h"
#include "account/gate.h"
#include "account/services.h"
#include "account/welcome.h"
#include "dialog/file_panel.h"
#include "account/library_id.h"
#include "account/profile_folders.h"
#include "json/read.h"
#include "support/fake_profiles.h"
#include "support/http_stand_in.h"
#include "support/scratch_dir.h"
#include "ui/headless.h"

namespace {

// The id the sign-in tests use. The JSON rows of the cloud-sync.json test repeat it literally, so
// changing it here means changing it there too.
constexpr const char* kId = "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9";
// A second well-formed id. Used for local access, it gives a folder under accounts/ that differs
// from the one kId gives.
constexpr const char* kOtherId = "ffffffff-0000-1111-2222-333333333333";

// Creates the parent folders first, so a test can write into a profile folder that does not exist
// yet. Writing again replaces the whole text, and the temporary stream closes at the end of its
// statement, so the file is complete before the next call reads it.
void write(const std::filesystem::path& p, std::string_view text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// A profile folder that local access accepts.
void make_profile(const std::filesystem::path& folder) {
  // Both parts count: with chart.json but no Vazarediri folder beside it, local access refuses the
  // profile.
  write(folder / "chart.json", "{}");
  std::filesystem::create_directories(folder / "Vazarediri");
}

// Hexadecimal digits of either case pass, in groups of 8-4-4-4-12. The row with dashes elsewhere
// still has 36 characters and four dashes, so checking the length and the number of dashes would
// not be enough; their positions matter as well.
TEST(LibraryId, Shape) {
  const std::pair<const char*, bool> cases[] = {
      {kId, true},
      {"0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9", true},
      {"0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f", false},     // 35 characters
      {"0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f90", false},   // 37
      {"0a1b2c3d4e5f-6071-8293-a4b5c6d7-e8f9", false},    // dashes elsewhere
      {"0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8fg", false},    // not hexadecimal
      {"../../../../../../../../../etc/passw", false},    // 36 characters, a path
      {"", false},
  };
  for (auto [text, want] : cases) EXPECT_EQ(account::is_library_id(text), want) << text;
}

TEST(ProfileFolders, GuestAccountsAndTheDataFolderItself) {
  test_support::ScratchDir data;
  EXPECT_EQ(account::guest_profile_folder(data.path()), data / "guest");
  EXPECT_EQ(account::account_profile_folder(data.path(), kId), data / "accounts" / kId) << "no cloud-sync.json";

  // The flag tells whether the file names kId as its library. The first row does, and the account
  // then lives in the data folder itself. Another id, a value of the wrong type, a missing field,
  // an array or broken JSON give the ordinary folder under accounts/ instead of a failure.
  const std::pair<const char*, bool> cloud_sync[] = {
      {R"({"library_id": "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9", "workspace": null})", true},
      {R"({"library_id": "ffffffff-0000-1111-2222-333333333333"})", false},
      {R"({"library_id": 5})", false},
      {R"({"other": 1})", false},
      {R"(["0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9"])", false},
      {"not json", false},
  };
  for (auto [text, own] : cloud_sync) {
    // The file changes between calls on the same folder, so the answer has to follow its present
    // text and cannot be kept from an earlier call.
    write(data / "cloud-sync.json", text);
    EXPECT_EQ(account::account_profile_folder(data.path(), kId), own ? data.path() : data / "accounts" / kId) << text;
  }
}

TEST(ProfileFolders, LocalAccess) {
  test_support::ScratchDir data;
  // The conditions are met one at a time from here: the file that names the id, then chart.json,
  // then the library folder. The profile is accepted when the last of them is there.
  EXPECT_FALSE(account::local_access_profile(data.path())) << "no local-access.json";

  write(data / "local-access.json", std::string(R"({"library_id": ")") + kId + "\"}");
  EXPECT_FALSE(account::local_access_profile(data.path())) << "the profile does not exist";
  write(data / "accounts" / kId / "chart.json", "{}");
  EXPECT_FALSE(account::local_access_profile(data.path())) << "a profile without its library folder";
  std::filesystem::create_directories(data / "accounts" / kId / "Vazarediri");
  EXPECT_EQ(account::local_access_profile(data.path()), data / "accounts" / kId);

  // The cloud library's id opens the data folder itself.
  write(data / "cloud-sync.json", std::string(R"({"library_id": ")") + kId + "\"}");
  // The complete folder under accounts/ still exists, yet it is not used as a fallback: once
  // cloud-sync.json names the id, the data folder alone is looked at.
  EXPECT_FALSE(account::local_access_profile(data.path())) << "the data folder is not a profile yet";
  make_profile(data.path());
  EXPECT_EQ(account::local_access_profile(data.path()), data.path());

  // The data folder is a complete profile by now and cloud-sync.json still names kId, so a refusal
  // can come only from the text of local-access.json. The first two rows are strings but not
  // library ids, and they must not be turned into folder names.
  const char* refused[] = {R"({"library_id": "guest"})", R"({"library_id": "../accounts"})", R"({"library_id": null})",
                           R"({"id": "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9"})", "{", ""};
  for (const char* text : refused) {
    write(data / "local-access.json", text);
    EXPECT_FALSE(account::local_access_profile(data.path())) << text;
  }
}

// The gate's screens through the headless pass: what each shows, where each
// choice leads, the sign-in job's outcomes and signing out.
class Gate : public ::testing::Test {
 protected:
  // Starts without a remembered session. Tests that need one reset the gate and call
  // make_gate(true) before they draw.
  Gate() { make_gate(false); }

  void make_gate(bool saved_session) {
    account::GateServices s;
    // Stands in for the sign-in job without a thread. The form gets the receiving end of a channel
    // and the fixture keeps the sending end, so the job runs until the test calls finish_job. The
    // saved argument is recorded because it tells a form sign-in (none) from one with a remembered
    // session (its text).
    s.start_auth = [this](account::AuthForm& f, ui::Context&, std::optional<std::string> saved) {
      started_jobs.push_back(saved);
      f.password.clear();
      f.notice.clear();
      auto [tx, rx] = channel::channel<account::AuthOutcome>();
      f.job.emplace(std::move(rx));
      job = std::move(tx);
    };
    s.sign_out = [this](std::string token) { sign_outs.push_back(std::move(token)); };
    // The action is logged before it is answered, so failed requests appear in keychain as well.
    // Actions other than poll and prompt succeed with an empty text.
    s.saved_session = [this](std::string_view action, std::string_view) -> std::expected<std::string, std::string> {
      keychain.emplace_back(action);
      if (action == "poll") return poll_answer;
      if (action == "prompt") return prompt_answer;
      return std::string();
    };
    s.open_site_page = [this](std::string_view page) {
      pages.emplace_back(page);
      return browser;
    };
    s.site_page_url = [](std::string_view page) { return "https://site.test/varnok/" + std::string(page); };
    gate_.emplace(data_.path(), saved_session, profiles_.files(), nullptr, std::move(s));
  }
  void frame() {
    // The gate gets editor_ by reference: it puts the editor there when a profile opens and
    // empties it when the profile is left. The tests read the outcome from that pointer.
    h_.frame([&](ui::Context& ctx) { gate_->ui(editor_, ctx, ctx.screen_rect(), ui::Frame{false}); });
  }
  void settle() {
    h_.run_until_settled([&](ui::Context& ctx) { gate_->ui(editor_, ctx, ctx.screen_rect(), ui::Frame{false}); });
  }
  // Looks through the accessibility list of the last frame drawn, so a test must draw before it
  // asks. If two widgets share a label, the first is returned. Use the pointer before the next
  // frame, which may rebuild the list.
  const ui::AccessNode* node(std::string_view label) {
    for (const ui::AccessNode& n : h_.context().accessibility()) {
      if (n.label == label) return &n;
    }
    return nullptr;
  }
  bool shown(std::string_view label) { return node(label) != nullptr; }
  // False for a disabled widget and also for one that is not on the screen. A test that means
  // "visible but disabled" has to make sure by other means that the widget is there.
  bool enabled(std::string_view label) {
    const ui::AccessNode* n = node(label);
    return n && n->enabled;
  }
  // Clicks the widget with this label as a user would: two frames at its centre.
  void click(std::string_view label) {
    // The widget must have been laid out before its centre can be read, and what the click sets
    // off needs further frames, hence a settle on both sides.
    settle();
    const ui::AccessNode* n = node(label);
    // A fatal assertion leaves this helper, not the test that called it, so the test runs on after
    // a missing label.
    ASSERT_NE(n, nullptr) << label;
    h_.click(n->rect.center());
    settle();
  }
  // The label of a text field here is its present content, with a bullet for each character of a
  // password. A password "pw" is therefore found under two bullets, and the address field under
  // the address in it. The focus stays in the field afterwards, so a key can follow.
  void type_into(std::string_view field_label, std::string_view text) {
    settle();
    const ui::AccessNode* n = node(field_label);
    ASSERT_NE(n, nullptr) << field_label;
    h_.click(n->rect.center());
    settle();
    h_.type(text);
    settle();
  }
  // Plays the end of the background job: the outcome goes through the channel and the frames drawn
  // after it let the gate receive it. It needs a job started earlier, because the sender comes
  // from start_auth.
  void finish_job(account::AuthOutcome outcome) {
    ASSERT_TRUE(job);
    job->send(std::move(outcome));
    settle();
  }
  // Only the access token is filled in, which is what the sign-out check compares. The test keeps
  // a handle of its own and can look at the session after the gate has let go of it.
  account::SessionHandle new_session(std::string token) {
    auto handle = std::make_shared<account::SharedSession>();
    handle->session.tokens.access_token = std::move(token);
    return handle;
  }

  // Members are destroyed in reverse order of declaration, so the editor and the gate go before
  // the folder and the fake profiles they work with. Keep these two first.
  test_support::ScratchDir data_;
  test_support::FakeProfiles profiles_;
  // As high as the sign-in screen wants the window.
  ui::Headless h_{{.size = {1024, 840}}};
  // Optional so that a test can destroy the gate and build another with a remembered session.
  std::optional<account::AccountGate> gate_;
  // Null while one of the gate's own screens is showing.
  std::unique_ptr<app::VaroviApp> editor_;

  // One entry for each job started, in order: none for a sign-in with the form, the stored text
  // for a remembered session.
  std::vector<std::optional<std::string>> started_jobs;
  std::optional<channel::Sender<account::AuthOutcome>> job;
  // Access tokens handed to sign_out, actions asked of the saved session, and pages opened, each
  // in order of the calls.
  std::vector<std::string> sign_outs, keychain, pages;
  // Empty text means that the user has not answered yet and polling goes on. Other text is the
  // remembered session, and an error ends the polling with its message.
  std::expected<std::string, std::string> poll_answer = std::string();
  // An empty success lets the polling begin; an error stops the request before the first poll.
  std::expected<std::string, std::string> prompt_answer = std::string();
  // What open_site_page reports; false plays a machine where the page could not be opened.
  bool browser = true;
};

TEST_F(Gate, WithoutLocalAccessTheDeviceStartPageShowsFirst) {
  settle();
  EXPECT_EQ(editor_, nullptr);
  EXPECT_TRUE(gate_->device_start_page);
  EXPECT_TRUE(profiles_.loaded.empty()) << "no profile opens before a choice";
  for (const char* label : {"Nuevo cifrado", "Nueva partitura", "Importar archivo", "Plantillas y ejemplos",
                            "Iniciar sesi\u00f3n para sincronizar", "Gu\u00eda de inicio", "Privacidad"}) {
    EXPECT_TRUE(shown(label)) << label;
  }
  // The button depends on something to continue with, and this data folder has no guest profile.
  EXPECT_FALSE(shown("Continuar en este dispositivo")) << "no device profile yet";

  // With the templates list open the links are hidden.
  click("Plantillas y ejemplos");
  EXPECT_TRUE(shown("Blues en Fa \u00b7 12 compases"));
  EXPECT_FALSE(shown("Gu\u00eda de inicio"));
  EXPECT_FALSE(shown("Privacidad"));
  click("Volver");
  click("Gu\u00eda de inicio");
  EXPECT_EQ(pages, (std::vector<std::string>{"guia"}));
}

TEST_F(Gate, ContinuingOpensTheDeviceProfileAsItIs) {
  make_profile(data_ / "guest");
  app::Session s;
  // Zen mode is set so that the difference from local access shows: there the gate switches it
  // off, here it must survive.
  s.zen = true;
  profiles_.next_load = s;
  click("Continuar en este dispositivo");
  ASSERT_NE(editor_, nullptr);
  EXPECT_EQ(profiles_.loaded, (std::vector<std::filesystem::path>{data_ / "guest"}));
  EXPECT_EQ(editor_->store.folder(), data_ / "guest");
  EXPECT_TRUE(editor_->session.zen) << "the guest's session is taken as it is";
  EXPECT_FALSE(editor_->signed_in_profile);
  EXPECT_FALSE(editor_->guest_library);
}

// No profile is made beforehand, so one click has to open the guest profile and also carry the
// chosen action into the new editor.
TEST_F(Gate, AStartChoiceOpensTheDeviceProfileAndCarriesItOut) {
  click("Importar archivo");
  ASSERT_NE(editor_, nullptr);
  EXPECT_EQ(editor_->store.folder(), data_ / "guest");
  EXPECT_TRUE(dialog::file_panel_open(h_.context())) << "the import's file panel opens over the new editor";
}

TEST_F(Gate, ALocalAccessProfileOpensWithTheSidebarAndWithoutZenMode) {
  make_profile(data_ / "accounts" / kOtherId);
  write(data_ / "local-access.json", std::string(R"({"library_id": ")") + kOtherId + "\"}");
  app::Session s;
  // Both values are the opposite of what is expected below, so the checks can pass only if the
  // gate changes the loaded session.
  s.zen = true;
  s.sidebar_visible = false;
  profiles_.next_load = s;
  // One frame and no click: a valid local-access.json skips the start page.
  frame();
  ASSERT_NE(editor_, nullptr);
  EXPECT_EQ(profiles_.loaded, (std::vector<std::filesystem::path>{data_ / "accounts" / kOtherId}));
  EXPECT_FALSE(editor_->session.zen);
  EXPECT_TRUE(editor_->session.sidebar_visible);
  EXPECT_FALSE(gate_->session) << "local access holds no session";

  // Leaving it leads to the sign-in screen.
  editor_->sign_out_requested = true;
  // The request is a flag that the gate acts on in its next frame. As local access has no token,
  // there is nothing to sign out of at the service, and the list stays empty.
  frame();
  EXPECT_EQ(editor_, nullptr);
  EXPECT_FALSE(gate_->device_start_page);
  EXPECT_TRUE(sign_outs.empty());
}

TEST_F(Gate, ALocalAccessProfileWithoutItsLibraryFolderIsIgnored) {
  // The id is valid and chart.json exists, but the library folder is missing. The gate then shows
  // the start page as if there were no local-access.json, without an error.
  write(data_ / "accounts" / kOtherId / "chart.json", "{}");
  write(data_ / "local-access.json", std::string(R"({"library_id": ")") + kOtherId + "\"}");
  settle();
  EXPECT_EQ(editor_, nullptr);
  EXPECT_TRUE(gate_->device_start_page);
}

TEST_F(Gate, AFailedLoadStillBuildsALockedEditor) {
  make_profile(data_ / "guest");
  // The load fails, yet an editor is built. It is locked and carries the message in its status
  // line, so the user sees the reason instead of being left on the start page.
  profiles_.next_load = std::unexpected(std::string("Could not read saved session: missing field `chart`"));
  click("Continuar en este dispositivo");
  ASSERT_NE(editor_, nullptr);
  EXPECT_TRUE(editor_->locked);
  EXPECT_EQ(editor_->status_message, "Could not read saved session: missing field `chart`");
}

// What opening left as it was beside the session is told, and the editor
// opens for editing all the same.
TEST_F(Gate, WhatTheOpeningLeftAsItWasIsShownOnAnOpenEditor) {
  make_profile(data_ / "guest");
  // A notice travels apart from the load result: the load itself succeeds, so the editor is
  // neither locked nor marked with a save error and only the status line shows the text.
  profiles_.next_notice = "Not copied into the library: /old/a.json: File must contain UTF-8 text.";
  click("Continuar en este dispositivo");
  ASSERT_NE(editor_, nullptr);
  EXPECT_FALSE(editor_->locked);
  EXPECT_TRUE(editor_->editable());
  EXPECT_EQ(editor_->status_message, profiles_.next_notice);
  EXPECT_EQ(editor_->save_error, std::nullopt);
}

TEST_F(Gate, TheSignInScreenAndBack) {
  click("Iniciar sesi\u00f3n para sincronizar");
  EXPECT_FALSE(gate_->device_start_page);
  for (const char* label : {"\u2190 Usar sin cuenta", "Entrar", "Recordar sesi\u00f3n en este Mac",
                            "\u00bfHas olvidado tu contrase\u00f1a?", "Crear una cuenta"}) {
    EXPECT_TRUE(shown(label)) << label;
  }
  // The same label has two meanings. On the start page it opens the device profile; on this screen
  // it offers the remembered session, and this gate was built without one.
  EXPECT_FALSE(shown("Continuar en este dispositivo")) << "no remembered session";
  EXPECT_FALSE(enabled("Entrar"));

  gate_->form.email = "ana@example.com";
  gate_->form.password = "secret";
  gate_->form.notice = "old";
  // Typing nothing is a way to click into the field. Going back must work while a text field holds
  // the focus.
  type_into("ana@example.com", "");  // the e-mail field has the focus
  click("\u2190 Usar sin cuenta");
  EXPECT_TRUE(gate_->device_start_page);
  EXPECT_EQ(gate_->form.email, "ana@example.com");
  // Leaving the screen drops the password and the notice but keeps the address, so that the user
  // need not type it again.
  EXPECT_EQ(gate_->form.password, "");
  EXPECT_EQ(gate_->form.notice, "");
}

TEST_F(Gate, OnlyACompleteFormSubmits) {
  gate_->device_start_page = false;
  settle();
  gate_->form.email = "   ";
  gate_->form.password = "pw";
  settle();
  EXPECT_FALSE(enabled("Entrar")) << "an e-mail of spaces only";
  // The line break arrives as typed text here, whereas the submission below uses the Enter key.
  // Neither the password nor the list of jobs may change, and the two bullets still find the field
  // afterwards.
  type_into("\u2022\u2022", "\n");
  EXPECT_TRUE(started_jobs.empty()) << "Enter in the password field does nothing";

  // Spaces around an address do not block the form; an address made of spaces alone does.
  gate_->form.email = " ana@example.com ";
  settle();
  EXPECT_TRUE(enabled("Entrar"));
  type_into("\u2022\u2022", "x");
  h_.key(ui::Key::Enter);
  settle();
  ASSERT_EQ(started_jobs.size(), 1u) << "Enter in the password field submits";
  // No saved text was passed, so the job signs in with the form and not with a remembered session.
  EXPECT_EQ(started_jobs[0], std::nullopt);
  EXPECT_EQ(gate_->form.password, "");
}

TEST_F(Gate, WhileAJobRunsTheScreenIsDisabledAndShowsProgress) {
  gate_.reset();
  // A remembered session is needed to put "Continuar en este dispositivo" on this screen. Without
  // it the check below would pass merely because the button is absent.
  make_gate(true);
  gate_->device_start_page = false;
  gate_->form.email = "ana@example.com";
  gate_->form.password = "pw";
  click("Entrar");
  ASSERT_EQ(started_jobs.size(), 1u);
  EXPECT_TRUE(shown("Conectando\u2026"));
  for (const char* label : {"Entrar", "\u2190 Usar sin cuenta", "Continuar en este dispositivo",
                            "\u00bfHas olvidado tu contrase\u00f1a?", "Crear una cuenta"}) {
    EXPECT_FALSE(enabled(label)) << label;
  }
  finish_job({account::Failed{"Comprueba el correo, la contrase\u00f1a y la confirmaci\u00f3n del correo."}});
  // The finished job is removed from the form, which is what makes the buttons usable again. The
  // address stays for the next attempt.
  EXPECT_FALSE(gate_->form.job);
  EXPECT_EQ(gate_->form.notice, "Comprueba el correo, la contrase\u00f1a y la confirmaci\u00f3n del correo.");
  EXPECT_TRUE(shown(gate_->form.notice));
  EXPECT_TRUE(enabled("Crear una cuenta"));
  EXPECT_EQ(gate_->form.email, "ana@example.com");
}

TEST_F(Gate, ASignUpThatNeedsConfirmationReturnsToSignIn) {
  gate_->device_start_page = false;
  gate_->form.notice = "a notice";
  // "Crear una cuenta" switches the form to sign-up; "Crear cuenta", further down, submits it.
  click("Crear una cuenta");
  EXPECT_TRUE(gate_->form.sign_up);
  EXPECT_EQ(gate_->form.notice, "") << "switching modes removes the notice";
  EXPECT_TRUE(shown("Crea tu cuenta"));
  EXPECT_TRUE(shown("Privacidad"));
  EXPECT_TRUE(shown("Condiciones"));
  EXPECT_FALSE(shown("\u00bfHas olvidado tu contrase\u00f1a?"));
  gate_->form.email = "ana@example.com";
  gate_->form.password = "pw";
  click("Crear cuenta");
  ASSERT_EQ(started_jobs.size(), 1u);
  // The sign-up succeeded but brings no session, so no editor can open. The form goes back to
  // sign-in with the address kept, ready for use once the mail is confirmed.
  finish_job({account::ConfirmEmail{}});
  EXPECT_EQ(gate_->form.notice, "Revisa tu correo para confirmar la cuenta y entrar.");
  EXPECT_FALSE(gate_->form.sign_up);
  EXPECT_EQ(gate_->form.email, "ana@example.com");
}

TEST_F(Gate, PasswordRecoveryWithoutABrowserNamesThePage) {
  gate_->device_start_page = false;
  browser = false;
  click("\u00bfHas olvidado tu contrase\u00f1a?");
  EXPECT_EQ(pages, (std::vector<std::string>{"recuperar"}));
  EXPECT_EQ(gate_->form.notice, "Abre https://site.test/varnok/recuperar en tu navegador.");
}

TEST_F(Gate, TheRememberedSessionIsReadOnlyOnRequest) {
  gate_.reset();
  make_gate(true);
  gate_->device_start_page = false;
  settle();
  EXPECT_TRUE(keychain.empty()) << "nothing reads the Keychain before the user asks";
  click("Continuar en este dispositivo");
  // The click sends one "prompt" and then leaves the gate polling. While the answer is empty, each
  // frame may ask again and the form stays disabled.
  EXPECT_TRUE(gate_->keychain_poll);
  EXPECT_TRUE(shown("Esperando autorizaci\u00f3n\u2026"));
  EXPECT_FALSE(enabled("Entrar"));

  // The stored text is passed to the job exactly as the poll returned it; the gate starts that job
  // in the same frame.
  poll_answer = std::string(R"({"library":"x","refresh":"r"})");
  frame();
  EXPECT_FALSE(gate_->keychain_poll);
  ASSERT_EQ(started_jobs.size(), 1u);
  EXPECT_EQ(started_jobs[0], std::optional<std::string>(R"({"library":"x","refresh":"r"})"));
  EXPECT_EQ(keychain.front(), "prompt");
  // The number of frames drawn meanwhile is not fixed, so the check is relative: the first entry
  // is "prompt" and the rest are polls. Four entries, for instance, must hold three polls.
  EXPECT_EQ(std::count(keychain.begin(), keychain.end(), "poll"), keychain.size() - 1) << "polled until it answers";

  // A failed poll or prompt becomes the notice and starts nothing.
  finish_job({account::Failed{"Sesi\u00f3n inv\u00e1lida"}});
  // Back to waiting. With the earlier text still in place the next click would start a second job
  // at once.
  poll_answer = std::string();
  click("Continuar en este dispositivo");
  poll_answer = std::unexpected(std::string("Desbloquea el llavero o entra con contrase\u00f1a."));
  frame();
  EXPECT_FALSE(gate_->keychain_poll);
  EXPECT_EQ(gate_->form.notice, "Desbloquea el llavero o entra con contrase\u00f1a.");
  // The prompt itself fails this time, so no polling begins and its message, not that of
  // poll_answer, becomes the notice.
  prompt_answer = std::unexpected(std::string("Llavero no disponible"));
  click("Continuar en este dispositivo");
  EXPECT_FALSE(gate_->keychain_poll);
  EXPECT_EQ(gate_->form.notice, "Llavero no disponible");
  EXPECT_EQ(started_jobs.size(), 1u);
}

TEST_F(Gate, SigningInOpensTheAccountAndSigningOutEndsIt) {
  gate_.reset();
  make_gate(true);
  gate_->device_start_page = false;
  gate_->form.email = "ana@example.com";
  gate_->form.password = "pw";
  click("Entrar");
  account::SessionHandle session = new_session("access-1");
  finish_job({account::SignedIn{kId, session}});
  ASSERT_NE(editor_, nullptr);
  EXPECT_EQ(editor_->store.folder(), data_ / "accounts" / kId);
  // Gate, editor and share hold the same session object, not copies. That is why marking it signed
  // out once, below, reaches them together.
  EXPECT_EQ(editor_->account_session, session);
  EXPECT_EQ(editor_->share.session, session);
  EXPECT_EQ(editor_->guest_library, data_ / "guest" / "Vazarediri");
  EXPECT_EQ(gate_->session, session);

  editor_->sign_out_requested = true;
  frame();
  EXPECT_EQ(editor_, nullptr);
  // Local access and the device profile lead to the sign-in screen when left; an account leads
  // here instead.
  EXPECT_TRUE(gate_->device_start_page) << "leaving an account returns to the device start page";
  EXPECT_FALSE(gate_->session);
  EXPECT_TRUE(session->session.signed_out) << "every other holder now finds the session closed";
  EXPECT_EQ(sign_outs, (std::vector<std::string>{"access-1"}));
  // The stored session is forgotten as the last keychain action, and the gate stops offering it.
  // Otherwise the next start could continue a session that was ended.
  EXPECT_EQ(keychain.back(), "forget");
  EXPECT_FALSE(gate_->saved_session_available);
  EXPECT_EQ(h_.viewport().title, "Varnok");
  EXPECT_TRUE(h_.viewport().decorations);
  settle();
  EXPECT_FALSE(shown("Continuar en este dispositivo")) << "no fresh device profile, no remembered session";
}

TEST_F(Gate, LeavingTheDeviceProfileLeadsToTheSignInScreenWithTheEmailKept) {
  gate_->form.email = "ana@example.com";
  // Opens the guest profile, since no account is involved. The address typed before has to survive
  // the whole life of the editor.
  click("Nuevo cifrado");
  ASSERT_NE(editor_, nullptr);
  editor_->sign_out_requested = true;
  frame();
  EXPECT_EQ(editor_, nullptr);
  EXPECT_FALSE(gate_->device_start_page);
  EXPECT_EQ(gate_->form.email, "ana@example.com");
  EXPECT_FALSE(profiles_.saved.empty()) << "the editor ended with a session write";
}

TEST(GateLayout, ColumnsAndSpaces) {
  // The widths fit the window less 32 points, held between 180 and 380: 300 gives 268, and 212 is
  // where the lower limit ends. The card column is 48 narrower, so 180 gives 132 and 380 gives
  // 332.
  EXPECT_EQ(account::welcome_column_width(100), 180);
  EXPECT_EQ(account::welcome_column_width(211), 180) << "below 212 points the column stays 180 wide";
  EXPECT_EQ(account::card_column_width(180), 132);
  EXPECT_EQ(account::welcome_column_width(300), 268);
  EXPECT_EQ(account::welcome_column_width(1000), 380);
  EXPECT_EQ(account::card_column_width(380), 332);
  // The results fit 0.35 of the height above 600, held between 20 and 100: 700 gives 35. For 680.1
  // the product is 28.035, which is 897.12 steps of 1/32 and becomes 897/32 = 28.03125.
  EXPECT_EQ(account::welcome_top_space(400), 20);
  EXPECT_EQ(account::welcome_top_space(700), 35);
  EXPECT_EQ(account::welcome_top_space(2000), 100);
  EXPECT_EQ(account::welcome_top_space(680.1f), 28.03125f) << "on the 1/32-point grid";
  EXPECT_EQ(account::start_column_width(100), 170);
  EXPECT_EQ(account::start_column_width(1000), 350);
  EXPECT_EQ(account::start_top_space(400), 36);
  EXPECT_EQ(account::start_top_space(786), 120);
}

TEST(GateServices, AnAccountSyncsWithTheCloudLibrary) {
  account::ServiceSettings settings;
  settings.service_url = "https://cloud.test";
  settings.service_key = "key";
  // The pairing function is not given the settings; it takes the ones stored by this call, so they
  // have to be set first. They stay in force for tests that run later in the same process.
  account::set_service_settings(settings);
  auto session = std::make_shared<account::SharedSession>();
  const library_sync::Pairing p = account::account_pairing(kId, session);
  EXPECT_TRUE(p.addresses.empty());
  EXPECT_TRUE(p.certificate.empty());
  EXPECT_EQ(p.token, "");
  EXPECT_EQ(p.library_id, kId);
  EXPECT_FALSE(p.workspace);
  EXPECT_TRUE(p.compact_packs);
  ASSERT_TRUE(p.cloud);
  EXPECT_EQ(p.cloud->url, "https://cloud.test");
  EXPECT_EQ(p.cloud->api_key, "key");
  // The pairing shares the session handle itself, so a token renewed elsewhere is the one that
  // syncing uses. The plain token field stays empty for that reason.
  EXPECT_EQ(p.cloud->session, std::optional<account::SessionHandle>(session));
}

TEST(GateLayout, SignInWindowHeight) {
  // The results fit a wanted height of 780 or 840, limited to 100 less than the screen but not
  // below 360. A screen of 900 allows 800, so 780 stays and 840 is cut; 400 would allow 300 and
  // gives 360; an unknown screen sets no limit.
  EXPECT_EQ(account::sign_in_window_height(false, 900.0f), 780);
  EXPECT_EQ(account::sign_in_window_height(true, 900.0f), 800);
  EXPECT_EQ(account::sign_in_window_height(true, 400.0f), 360);
  EXPECT_EQ(account::sign_in_window_height(true, std::nullopt), 840);
}

TEST_F(Gate, TheSignInScreenGrowsTheWindowOnceAndCentresIt) {
  h_.viewport().set_info({ui::Rect::from_min_size({10, 10}, {1024, 680}), false, true, false, false, false,
                          ui::Vec2{1440, 900}});
  gate_->device_start_page = false;
  settle();
  EXPECT_EQ(h_.viewport().inner_size, (ui::Vec2{1024, 780}));
  // Centred on the 1440 by 900 screen: (1440 - 1024) / 2 = 208 and (900 - 780) / 2 = 60.
  EXPECT_EQ(h_.viewport().outer_position, (ui::Vec2{208, 60}));
  const std::size_t commands = h_.viewport().commands.size();
  settle();
  EXPECT_EQ(h_.viewport().commands.size(), commands) << "once per showing of the screen";

  // A window already high enough is neither resized nor moved.
  gate_->window_sized = false;
  h_.viewport().set_info({ui::Rect::from_min_size({10, 10}, {1024, 900}), false, true, false, false, false,
                          ui::Vec2{1440, 900}});
  // The position from the first part would otherwise still be set and hide whether the window was
  // moved again.
  h_.viewport().outer_position.reset();
  settle();
  EXPECT_FALSE(h_.viewport().outer_position);
}

// The same on real files: storage's own profile opening and session writes.
std::string read_file(const std::filesystem::path& p) {
  // Binary mode keeps the bytes as they are for an exact comparison. A file that cannot be opened
  // gives an empty string.
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class RealFiles : public ::testing::Test {
 protected:
  void frame() {
    h_.frame([&](ui::Context& ctx) { gate_.ui(editor_, ctx, ctx.screen_rect(), ui::Frame{false}); });
  }
  // The device start page's button of this label, clicked.
  void choose(std::string_view label) {
    // The start page needs a few frames before its buttons have their final places.
    for (int i = 0; i < 3; ++i) frame();
    for (const ui::AccessNode& n : h_.context().accessibility()) {
      if (n.label != label) continue;
      h_.click(n.rect.center());
      frame();
      frame();
      // The loop must end here, because the frames just drawn may have rebuilt the list it walks
      // through.
      return;
    }
    ADD_FAILURE() << "no " << label;
  }

  test_support::ScratchDir data_;
  ui::Headless h_;
  account::AccountGate gate_{data_.path(), false, app::session_files()};
  std::unique_ptr<app::VaroviApp> editor_;
};

TEST_F(RealFiles, AFreshDataFolderGetsTheGuestProfile) {
  choose("Nueva partitura");
  ASSERT_NE(editor_, nullptr);
  EXPECT_FALSE(editor_->locked);
  const std::filesystem::path guest = data_ / "guest";
  EXPECT_TRUE(std::filesystem::is_directory(guest / "Vazarediri"));
  ASSERT_TRUE(std::filesystem::is_regular_file(guest / "chart.json"));
  EXPECT_EQ(editor_->session.workspace_root, guest / "Vazarediri");

  // The starting value is read, not assumed, because the command toggles it and the check expects
  // the opposite.
  const bool sidebar = editor_->session.sidebar_visible;
  h_.frame([&](ui::Context& ctx) { editor_->run_command(ctx, {app::MenuCommand::ShowFileExplorer}); });
  // Waits for the pending writes; a load before that could still find the old state. The separate
  // Store below then reads from disk, not from the editor's memory.
  editor_->finish_session_writes();
  auto saved = storage::Store(guest).load();
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(saved->sidebar_visible, !sidebar);
}

TEST_F(RealFiles, AnUnreadableSessionFileIsNeverOverwritten) {
  const std::filesystem::path file = data_ / "guest" / "chart.json";
  // Valid JSON with a chart of the wrong type, so parsing succeeds and reading the session fails.
  // The button is offered although guest has no library folder, which local access would insist
  // on.
  write(file, "{\"chart\": 5, \"zen\": true}");
  choose("Continuar en este dispositivo");
  ASSERT_NE(editor_, nullptr);
  EXPECT_TRUE(editor_->locked);
  ASSERT_TRUE(editor_->status_message);
  EXPECT_TRUE(editor_->status_message->starts_with("Could not read saved session: ")) << *editor_->status_message;
  // Two changes that would normally reach the session file, followed by closing the editor, which
  // normally ends with a write too. With a locked editor none of them may touch the file.
  h_.frame([&](ui::Context& ctx) {
    editor_->run_command(ctx, {app::MenuCommand::ShowFileExplorer});
    editor_->run_command(ctx, {app::MenuCommand::AlwaysOnTop});
  });
  editor_->sign_out_requested = true;
  frame();
  EXPECT_EQ(editor_, nullptr);
  EXPECT_EQ(read_file(file), "{\"chart\": 5, \"zen\": true}");
}

}  // namespace

// The whole way through the real sign-in job, against a stand-in of the
// cloud service on 127.0.0.1.
namespace {

TEST_F(Gate, ASignInAgainstTheServiceOpensTheAccountsProfile) {
  test_support::CloudStandIn cloud;
  cloud.add_account("ana@example.com", "secret", json::Value(std::string(kId)),
                    *json::parse(R"({"full_name": "Ana Ruiz"})"));
  account::ServiceSettings settings;
  settings.service_url = cloud.url();
  settings.service_key = cloud.key();
  account::set_service_settings(settings);
  account::GateServices s;
  s.sign_out = [this](std::string token) { sign_outs.push_back(std::move(token)); };
  s.saved_session = [this](std::string_view action, std::string_view) -> std::expected<std::string, std::string> {
    keychain.emplace_back(action);
    return std::string();
  };
  gate_.emplace(data_.path(), false, profiles_.files(), nullptr, std::move(s));
  gate_->device_start_page = false;
  gate_->form.email = " ana@example.com ";
  gate_->form.password = "secret";
  click("Entrar");
  // The job runs in real time on its own, so settling frames would not be enough. This waits at
  // most 400 times 25 ms, ten seconds, and stops as soon as the editor exists.
  for (int i = 0; i < 400 && !editor_; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    frame();
  }
  ASSERT_NE(editor_, nullptr) << gate_->form.notice;
  EXPECT_EQ(editor_->store.folder(), data_ / "accounts" / kId);
  ASSERT_TRUE(editor_->account_session);
  // The editor takes the profile over from the session while it draws, so one more frame comes
  // before the check.
  frame();
  ASSERT_TRUE(editor_->signed_in_profile);
  EXPECT_EQ(editor_->signed_in_profile->email, "ana@example.com");
  EXPECT_EQ(account::initials(editor_->signed_in_profile), "AR");

  editor_->sign_out_requested = true;
  frame();
  ASSERT_EQ(sign_outs.size(), 1u);
  EXPECT_FALSE(sign_outs[0].empty()) << "the session's access token";
  EXPECT_TRUE(gate_->device_start_page);
}

}  // namespace
