// The account inside the editor: the round button with the user's initials
// at the foot of the toolbar, its menu, and the profile panel it opens.
// Compiled into the editor's target: these read and set the editor's fields.
//
//   account::account_button(editor, ctx);          // in the toolbar's bottom strip
//   ...inside the "account_profile" dialog...: account::profile_panel(editor, ctx);
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "account/session_handle.h"
#include "ui/context.h"

namespace app {
class VaroviApp;
}

namespace account {

inline constexpr std::string_view kAccountMenuLabel = "Men\u00fa de cuenta";
inline constexpr std::string_view kLocalUser = "Usuario local";
inline constexpr float kAccountMenuWidth = 220;

// Up to two letters for the button: the upper-cased first characters of the
// display name's first two words; "U" without a profile or when that gives nothing.
std::string initials(const std::optional<UserProfile>& profile);

// Draws the button and, while it is open, its menu.
void account_button(app::VaroviApp& editor, ui::Context& ctx);
// The menu's contents, faded in with the reveal of `motion_id`.
void account_menu(ui::Context& ctx, ui::Id motion_id, app::VaroviApp& editor);

// The profile panel's body, inside the editor's "account_profile" dialog.
void profile_panel(app::VaroviApp& editor, ui::Context& ctx);
// The copy section: the device library's charts, one of which is imported
// into the account's library.
void copy_local_song(app::VaroviApp& editor, const std::filesystem::path& guest_library, ui::Context& ctx);
// The account deletion section: on to the web site, then signed out.
void delete_account(ui::Context& ctx, bool& sign_out_requested, std::optional<std::string>& status_message);
// "Guía", "Soporte", "Privacidad", "Condiciones".
void help_links(ui::Context& ctx);

}  // namespace account
