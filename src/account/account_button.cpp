// The account button with its menu:
//
//   1. Initials
//   2. The button
//   3. The menu
#include "account/account_button.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>

#include <algorithm>
#include <array>
#include <clocale>
#include <cwctype>
#include <locale.h>

#include "account/cloud_service.h"
#include "account/session.h"
#include "app/varovi_app.h"
#include "json/utf8.h"
#include "motion/motion.h"
#include "notation/text.h"
#include "paint/text.h"
#include "ui/flow.h"
#include "ui/paint.h"
#include "ui/response.h"
#include "ui/widgets.h"

namespace account {

namespace {

// --- 1. Initials ----------------------------------------------------------------------------

// The characters whose upper case is more than one character and that can
// begin a name; every other one takes the simple mapping of the UTF-8 locale.
struct Expansion {
  // One row of kExpansions: when `from` starts a word, every character of `to` is written in its
  // place.
  char32_t from;
  std::u32string_view to;
};
// A row can give more than one letter, so initials may be longer than two characters: a first word
// starting with U+FB03 contributes "FFI" by itself.
constexpr std::array<Expansion, 10> kExpansions = {{
    {U'\u00DF', U"SS"},
    {U'\u0149', U"\u02BCN"},
    {U'\u01F0', U"J\u030C"},
    {U'\uFB00', U"FF"},
    {U'\uFB01', U"FI"},
    {U'\uFB02', U"FL"},
    {U'\uFB03', U"FFI"},
    {U'\uFB04', U"FFL"},
    {U'\uFB05', U"ST"},
    {U'\uFB06', U"ST"},
}};

// Tries the table first, then the locale's one-to-one mapping, and appends the character unchanged
// when neither has an upper case for it. U+00DF matches the first row, appends "SS" and returns,
// so the locale is not asked about it.
void append_upper(std::string& out, char32_t c) {
  for (const Expansion& e : kExpansions) {
    if (e.from == c) {
      for (char32_t u : e.to) json::append_utf8(out, u);
      return;
    }
  }
  // Created once, on the first call that gets past the table, and kept for the life of the
  // process. Passing it to towupper_l leaves the program's own locale alone. A null result means
  // the system lacks this locale, and then only ASCII letters are upper-cased.
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  // The range check keeps values beyond the last Unicode code point away from the C library; they
  // go on to append_utf8 as they are.
  if (utf8 && c <= 0x10FFFF) c = static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), utf8));
  else if (c < 0x80) c = static_cast<char32_t>(std::towupper(static_cast<wint_t>(c)));
  json::append_utf8(out, c);
}

}  // namespace

// Walks the name character by character and takes one at each step from space to non-space,
// stopping at the second word. "ana maría lópez" gives "AM"; the third word is never reached.
std::string initials(const std::optional<UserProfile>& profile) {
  if (!profile) return "U";
  const std::string name = display_name(*profile);
  std::string out;
  int words = 0;
  bool in_word = false;
  // The loop header has no increment because next_char moves `i` past the character it reads.
  for (std::size_t i = 0; i < name.size() && words < 2;) {
    const char32_t c = notation::next_char(name, i);
    if (notation::is_unicode_space(c)) {
      in_word = false;
      continue;
    }
    // True at the start of the name and after a space, so leading or repeated spaces do not count
    // as words.
    if (!in_word) {
      append_upper(out, c);
      ++words;
    }
    in_word = true;
  }
  // An empty name, or one made only of spaces, ends up here with nothing collected.
  return out.empty() ? "U" : out;
}

// --- 2. The button --------------------------------------------------------------------------

void account_button(app::VaroviApp& editor, ui::Context& ctx) {
  constexpr float kSize = 36;
  // Centres the button in the strip: with 60 available, the slack is 24 and the cursor moves right
  // by 12. In a strip narrower than 36 the cursor stays where it is.
  const float slack = ui::available_width(ctx) - kSize;
  if (slack > 0) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + slack / 2);
  const ui::Response r =
      ui::button(ctx, "", {.min_size = {kSize, kSize}, .id = "account_button", .access_label = kAccountMenuLabel});
  ui::hover_text(ctx, r, kAccountMenuLabel);

  // Held is tested before hovered because a pressed button usually has the pointer over it as
  // well.
  const ui::Style& style = ctx.style();
  const ui::WidgetVisuals& v = r.held      ? style.visuals.widgets.active
                               : r.hovered ? style.visuals.widgets.hovered
                                           : style.visuals.widgets.inactive;
  paint::Painter p = ui::painter(ctx);
  const ui::Vec2 centre = r.rect.center();
  // A radius of 16 makes a disc 32 wide, which leaves a margin of 2 on each side of the 36-wide
  // button.
  p.circle(centre, 16, v.bg_fill.premultiplied(), {v.bg_stroke.width, v.bg_stroke.color.premultiplied()});
  const auto text = ui::layout(ctx, initials(editor.signed_in_profile), {paint::FontFamily::Proportional, 12},
                               v.fg_stroke.color);
  p.text({centre.x - text->size.x / 2, centre.y - text->size.y / 2}, text);

  // The click below triggers this id and account_menu reads its reveal from it, so both have to be
  // given the same one.
  const ui::Id motion_id = ui::Id::widget(r.id).with("account_menu");
  const ui::WidgetId popup = ui::widget_id("account_menu_popup");
  // The click toggles the menu. Without the test for an open popup, a second click would open it
  // again instead of closing it. Level 0 closes the whole popup stack, and `true` gives the focus
  // back to the window underneath.
  if (r.clicked) {
    motion::trigger(ctx, motion_id, std::nullopt);
    if (ImGui::IsPopupOpen(popup, 0)) {
      ImGui::ClosePopupToLevel(0, true);
    } else {
      ui::open_popup(popup);
    }
  }
  // Asked again after the click has been handled, so a menu closed just now is not drawn in this
  // frame.
  if (!ImGui::IsPopupOpen(popup, 0)) return;
  // Above the button, from its left edge; the toolkit keeps it on the screen.
  ImGui::SetNextWindowPos(ImVec2(r.rect.min.x, r.rect.min.y), ImGuiCond_Appearing, ImVec2(0, 1));
  // Equal minimum and maximum widths fix the menu at 220, while its height follows the contents.
  // It applies to the next window begun, so it has to stay ahead of begin_popup.
  ImGui::SetNextWindowSizeConstraints(ImVec2(kAccountMenuWidth, 0), ImVec2(kAccountMenuWidth, FLT_MAX));
  if (ui::begin_popup(popup)) {
    account_menu(ctx, motion_id, editor);
    ui::end_popup();
  }
}

// --- 3. The menu ----------------------------------------------------------------------------

void account_menu(ui::Context& ctx, ui::Id motion_id, app::VaroviApp& editor) {
  motion::restart(ctx, motion_id);
  const motion::Reveal reveal = motion::reveal(ctx, motion_id);
  // Clamped because an opacity must lie between 0 and 1. The scope lasts until the function
  // returns, so it covers every label and entry below.
  ui::FadeScope fade(ctx, std::clamp(reveal.eased, 0.0f, 1.0f));

  const std::optional<UserProfile>& profile = editor.signed_in_profile;
  ui::label(ctx, profile ? display_name(*profile) : std::string(kLocalUser),
            {.color = ui::Color32::hex(0xffffff)});
  if (profile && !profile->email.empty()) {
    const ui::Style& style = ctx.style();
    ui::label(ctx, profile->email,
              {.style = style.text.small,
               .color = style.visuals.weak_text_color.value_or(ui::text_color(style).faded(0.6f)),
               .wrap_width = ui::available_width(ctx)});
  }
  ui::separator(ctx);
  // Draws one menu line and returns true only in the frame it is clicked, after closing the popup.
  // The actions below therefore run once per click.
  const auto entry = [&](std::string_view text) {
    if (!ui::selectable(ctx, text, false).clicked) return false;
    ui::close_current_popup();
    return true;
  };
  if (entry("Perfil")) editor.account_profile_open = true;
  if (entry("Mis enlaces")) share::spawn_worker(editor.share, std::nullopt, editor.repert_seams.share_jobs);
  if (entry("Ayuda y privacidad")) editor.account_profile_open = true;
  if (entry("Ajustes")) editor.general_settings_open = true;
  ui::separator(ctx);
  // Both wordings set the same flag. The gate reads it after the editor's frame, since signing out
  // destroys the editor this menu is being drawn in. Whether the device start page or the sign-in
  // screen follows depends on whether the gate held a session.
  if (entry(profile ? "Cerrar sesi\u00f3n" : "Iniciar sesi\u00f3n")) editor.sign_out_requested = true;
}

}  // namespace account
