// The screens the sign-in gate draws while no editor exists: the sign-in
// screen (password sign-in, sign-up, the remembered session, using the
// program without an account) and the device start page. They keep no state
// of their own beyond the toolkit's widget memory: every text and flag they
// edit is the gate's, and what they start goes through the gate's services.
//
//   const bool interactive = gate.interactive();  // no job, no Keychain poll
//   account::welcome_screen(gate, ctx, interactive, account::kScreenColors);
//   ...or...
//   start::StartChoice code = account::device_start_page(ctx, gate, guest_exists);
#pragma once

#include <string>
#include <string_view>

#include "start/templates.h"
#include "ui/color.h"
#include "ui/context.h"

namespace account {

class AccountGate;

struct ScreenColors {
  ui::Color32 primary = ui::Color32::hex(0xdddddd);
  ui::Color32 secondary = ui::Color32::hex(0xaaaaaa);
};
inline constexpr ScreenColors kScreenColors{};

inline constexpr std::string_view kUseWithoutAccount = "\u2190 Usar sin cuenta";
inline constexpr std::string_view kContinueHere = "Continuar en este dispositivo";
inline constexpr std::string_view kRememberLabel = "Recordar sesi\u00f3n en este Mac";
inline constexpr std::string_view kEmailHint = "nombre@ejemplo.com";

// The sign-in screen's column: the available width minus 32 within 180 to
// 380, and the space above it, (height − 600) × 0.35 within 20 to 100 on
// the 1/32-point grid.
float welcome_column_width(float available_width);
float welcome_top_space(float available_height);
// The card's inner column: max(column − 48, 130).
float card_column_width(float column_width);
// The device start page's column: width − 40 within 170 to 350, and the
// space above it, max((height − 486) × 0.4, 36) on the 1/32-point grid.
float start_column_width(float available_width);
float start_top_space(float available_height);

// The sign-in screen, in the current toolkit window (the gate's panel).
void welcome_screen(AccountGate& gate, ui::Context& ctx, bool interactive, const ScreenColors& colors);
// The card's body: title, form, the remembered session, progress, notice, links.
void welcome_sign_up(AccountGate& gate, ui::Context& ctx, bool interactive, const ScreenColors& colors);
// The form; true when it was submitted this frame.
bool sign_in_form(ui::Context& ctx, bool interactive, std::string& email, std::string& password, bool sign_up_mode,
                  bool& remember, ui::Color32 primary);
// The links under the form.
void form_links(ui::Context& ctx, bool interactive, AccountGate& gate, ui::Color32 secondary);
// "Privacidad" and "Condiciones" in one row.
void legal_links(ui::Context& ctx, AccountGate& gate);
// A spinner with "Esperando autorización…" during the Keychain poll, else "Conectando…".
void progress_row(ui::Context& ctx, bool keychain_poll);
// The notice in its box; nothing for an empty notice.
void notice_box(ui::Context& ctx, std::string_view notice);

// The device start page; returns the start choice code (None: nothing chosen).
start::StartChoice device_start_page(ui::Context& ctx, AccountGate& gate, bool guest_session_exists);

// A text button without a frame in `color` (the screens' links).
bool link(ui::Context& ctx, std::string_view text, ui::Color32 color);

}  // namespace account
