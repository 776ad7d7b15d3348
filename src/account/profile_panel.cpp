// The profile panel's body, inside the editor's "account_profile" dialog
// (the sheet layout every editor dialog shares, app/dialog_frame.h):
//
//   1. Helpers: the order of the device library's charts, captions
//   2. The panel
//   3. Copying a chart, deleting the account, help links
#include <imgui.h>

#include <algorithm>
#include <system_error>
#include <vector>

#include "account/account_button.h"
#include "account/cloud_service.h"
#include "account/session.h"
#include "app/varovi_app.h"
#include "book/library_scan.h"
#include "ui/flow.h"
#include "ui/scroll.h"
#include "ui/widgets.h"

namespace account {

namespace {

// --- 1. Helpers ----------------------------------------------------------------------------

// Path components in order, each compared byte by byte.
bool component_less(const book::SongEntry& a, const book::SongEntry& b) {
  std::string_view x = a.path, y = b.path;
  while (!x.empty() && !y.empty()) {
    // Without a further "/", find returns npos and substr yields the whole rest, which is the last
    // component. Comparing components rather than whole texts puts "a/x" before "a b/x": "a" is
    // less than "a b", whereas a plain comparison would weigh the space (0x20) against the slash
    // (0x2F) and reverse them.
    const std::string_view cx = x.substr(0, x.find('/')), cy = y.substr(0, y.find('/'));
    if (cx != cy) return cx < cy;
    // The extra 1 skips the slash. The last component has none, and removing more than the view
    // holds is undefined, hence the min.
    x.remove_prefix(std::min(x.size(), cx.size() + 1));
    y.remove_prefix(std::min(y.size(), cy.size() + 1));
  }
  // The path that runs out first is a parent of the other and sorts first. Equal paths give false,
  // as the strict ordering of std::sort requires.
  return x.empty() && !y.empty();
}

ui::Color32 weak(const ui::Context& ctx) {
  const ui::Style& style = ctx.style();
  // Falls back to the normal text colour, faded, when the style sets no weak colour.
  return style.visuals.weak_text_color.value_or(ui::text_color(style).faded(0.6f));
}

void caption(ui::Context& ctx, std::string_view text) {
  ui::label(ctx, text, {.style = ctx.style().text.small, .color = weak(ctx)});
}

void wrapped(ui::Context& ctx, std::string_view text, std::optional<ui::Color32> color = std::nullopt) {
  ui::label(ctx, text, {.color = color, .wrap_width = ui::available_width(ctx)});
}

}  // namespace

// --- 2. The panel ---------------------------------------------------------------------------

void profile_panel(app::VaroviApp& editor, ui::Context& ctx) {
  const std::optional<UserProfile>& profile = editor.signed_in_profile;
  ui::label(ctx, profile ? display_name(*profile) : std::string(kLocalUser),
            {.style = ui::TextStyle{paint::FontFamily::Proportional, 20}, .color = ui::Color32::hex(0xffffff)});
  if (profile) {
    caption(ctx, "Correo electr\u00f3nico");
    // The e-mail is optional in the service's reply, so a signed-in profile can exist without one.
    wrapped(ctx, profile->email.empty() ? "Los datos de tu cuenta aparecer\u00e1n al conectar." : profile->email);
  } else {
    wrapped(ctx, "Est\u00e1s usando la biblioteca guardada en este dispositivo.");
  }
  ui::separator(ctx);
  caption(ctx, "Sincronizaci\u00f3n");
  const bool configured = editor.sync.status.configured;
  wrapped(ctx, configured ? editor.sync.status.label() : std::string("Solo en este dispositivo"));

  // Takes the error of the folder test below, so that a library that cannot be examined hides the
  // section instead of throwing.
  std::error_code ec;
  if (editor.guest_library && std::filesystem::is_directory(*editor.guest_library, ec)) {
    if (ui::collapsing_header(ctx, "Copiar un tema local a mi cuenta")) {
      copy_local_song(editor, *editor.guest_library, ctx);
    }
  }
  ui::separator(ctx);
  help_links(ctx);
  // This depends on the session and not on the profile, so the section is absent when the editor
  // runs without an account.
  if (editor.account_session && ui::collapsing_header(ctx, "Eliminar cuenta")) {
    delete_account(ctx, editor.sign_out_requested, editor.status_message);
  }
  if (configured && ui::button(ctx, "Ver sincronizaci\u00f3n").clicked) {
    // One click swaps the dialogs: the sync dialog opens and this panel closes together.
    editor.sync_dialog_open = true;
    editor.account_profile_open = false;
  }
  // Both captions raise the same request. The gate answers it by leaving the editor and showing
  // its own screens again, which is also how a local user gets to sign in.
  if (ui::button(ctx, profile ? "Cerrar sesi\u00f3n" : "Iniciar sesi\u00f3n").clicked) editor.sign_out_requested = true;
}

// --- 3. Copying a chart, deleting the account, help links -----------------------------------

void copy_local_song(app::VaroviApp& editor, const std::filesystem::path& guest_library, ui::Context& ctx) {
  wrapped(ctx, "Elige el tema que quieres sincronizar. El original se conservar\u00e1 en este dispositivo.", weak(ctx));
  // The scan result stays in the editor because this body runs again on each frame it is shown,
  // and walking the folder every time would be slow. An empty result is kept too, since the
  // optional is then set. Charts added later do not appear until local_songs is emptied.
  if (!editor.local_songs) {
    std::vector<book::SongEntry> songs;
    book::scan_charts(guest_library, guest_library, songs);
    if (songs.size() > 1) std::sort(songs.begin(), songs.end(), component_less);
    editor.local_songs = std::move(songs);
  }
  const std::vector<book::SongEntry>& songs = *editor.local_songs;
  if (songs.empty()) ui::label(ctx, "No hay temas locales guardados.");
  // The click is only noted inside the scroll area and acted on after it, so the import does not
  // start while the list is still being drawn and iterated.
  std::optional<std::filesystem::path> taken;
  ui::scroll_area(ctx, "local_songs", {.max_height = 172}, [&] {
    for (const book::SongEntry& song : songs) {
      // Two charts can share a title; the path tells their buttons apart.
      const std::string text = song.title + " \u00b7 " + song.path;
      if (ui::button(ctx, text).clicked) {
        taken = guest_library / song.path;
        break;
      }
    }
  });
  if (!taken) return;
  editor.account_profile_open = false;
  editor.start_import_batch({std::move(*taken)}, ctx);
}

// Deletes nothing itself: the deletion goes on in the browser. Sign-out is requested only once the
// page has opened. If no browser started, the user stays signed in and the status message gives
// the address to open by hand.
void delete_account(ui::Context& ctx, bool& sign_out_requested, std::optional<std::string>& status_message) {
  wrapped(ctx,
          "Se eliminar\u00e1n tu biblioteca de Varnok en la nube, su historial y los enlaces de la cuenta. "
          "Exporta antes lo que quieras conservar.");
  wrapped(ctx,
          "El tr\u00e1mite contin\u00faa en el navegador. Confirma tu identidad con tu correo y contrase\u00f1a. "
          "Al continuar se cerrar\u00e1 tu sesi\u00f3n aqu\u00ed.",
          weak(ctx));
  if (!ui::button(ctx, "Continuar con la eliminaci\u00f3n").clicked) return;
  if (open_site_page("eliminar-cuenta")) {
    sign_out_requested = true;
  } else {
    status_message = "Abre " + SITE_URL() + "/varnok/eliminar-cuenta";
  }
}

void help_links(ui::Context& ctx) {
  struct Page {
    std::string_view text, page;
  };
  static constexpr Page kPages[] = {
      {"Gu\u00eda", "guia"}, {"Soporte", "soporte"}, {"Privacidad", "privacidad"}, {"Condiciones", "terminos"}};
  bool first = true;
  for (const Page& p : kPages) {
    // SameLine puts the next item beside the previous one, so it is skipped for the first link,
    // which would otherwise join whatever was drawn before the row.
    if (!first) ImGui::SameLine();
    first = false;
    if (ui::button(ctx, p.text, {.frame = false}).clicked) open_site_page(p.page);
  }
}

}  // namespace account
