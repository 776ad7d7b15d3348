// The sign-in screen and the device start page:
//
//   1. Layout helpers: sizes, centred items, framed and child regions
//   2. The sign-in screen and its card
//   3. The form
//   4. Links, progress and notice
//   5. The device start page
#include "account/welcome.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "account/gate.h"
#include "start/start_page.h"
#include "ui/flow.h"
#include "ui/paint.h"
#include "ui/response.h"
#include "ui/scroll.h"
#include "ui/text_field.h"
#include "ui/widgets.h"

namespace account {

namespace {

// --- 1. Layout helpers ------------------------------------------------------------------------

constexpr ui::Color32 kStrong = ui::Color32::hex(0xffffff);
constexpr ui::Color32 kCardFill = ui::Color32::hex(0x090909);
constexpr ui::Color32 kCardBorder = ui::Color32::hex(0x333333);
constexpr ui::Color32 kNoticeFill = ui::Color32::hex(0x181818);
// Used twice for one layout: welcome_screen hands it to framed as the inner margin, and
// card_column_width takes it off both sides. The two must agree, or the card's column no longer
// fits its frame.
constexpr float kCardMargin = 24;
constexpr float kFieldHeight = 44;
constexpr float kSubmitHeight = 48;

// Rounds to the nearest 1/32 point: 10.02 × 32 = 320.64 becomes 321, which is 10.03125.
float on_grid(float points) { return std::round(points * 32) / 32; }

ui::TextStyle sized(float size) { return {paint::FontFamily::Proportional, size}; }

float text_width(const ui::Context& ctx, std::string_view text, ui::TextStyle style) {
  return ui::layout(ctx, text, style, kStrong)->size.x;
}

// Moves the cursor so that an item `width` wide stands centred in what is left of the row.
void centre_next(ui::Context& ctx, float width) {
  // An item wider than the room left gives negative slack and stays at the cursor instead of
  // moving off to the left. With 380 available and a width of 100, the cursor moves by 140.
  const float slack = ui::available_width(ctx) - width;
  if (slack > 0) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + slack / 2);
}

void centred_label(ui::Context& ctx, std::string_view text, ui::TextStyle style, ui::Color32 color) {
  centre_next(ctx, text_width(ctx, text, style));
  ui::label(ctx, text, {.style = style, .color = color});
}

// A region `width` wide whose content lays out against that width; as high
// as its content measured in the last frame.
template <class F>
void child_region(ui::Context& ctx, std::string_view id, float width, F&& body) {
  // Starts at one point, so a region's first frame is all but empty; that frame measures the
  // content and asks for another at the right height.
  float& height = ctx.memory().get_or_insert(ui::Id::key("account_child").with(id), 1.0f);
  // BeginChild needs a terminated string, which a string_view does not promise.
  const std::string name(id);
  ImGui::BeginChild(name.c_str(), ImVec2(width, std::max(height, 1.0f)), false,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                        ImGuiWindowFlags_NoBackground);
  // The group turns everything the body draws into one item, whose rectangle is the content's full
  // extent.
  ImGui::BeginGroup();
  body();
  ImGui::EndGroup();
  // Has to be read between EndGroup and EndChild: after EndChild the last item is the child window
  // itself, with the old height. Rounding up keeps a fraction of a point from cutting off the last
  // row.
  const float measured = std::ceil(ImGui::GetItemRectSize().y);
  ImGui::EndChild();
  // Repaints are asked for until the height settles. On the sign-in screen, a taller form is
  // measured in one frame, the card and the outer column take up its new height in the second, and
  // the outer column is drawn at that height in the third.
  if (measured != height) {
    height = measured;
    ctx.request_repaint("account region measured");
  }
}

// A frame behind `body`, `width` wide with `margin` inside on every side.
// Its height is the content's as measured in the last frame, so the frame
// can be painted beneath the content.
template <class F>
void framed(ui::Context& ctx, std::string_view id, float width, float margin, float rounding, ui::Color32 fill,
            std::optional<ui::Color32> border, F&& body) {
  const ImVec2 at = ImGui::GetCursorPos();
  // The same point twice: the painter works in screen coordinates, while the cursor is moved in
  // window coordinates.
  const ImVec2 screen = ImGui::GetCursorScreenPos();
  float& height = ctx.memory().get_or_insert(ui::Id::key("account_frame").with(id), 0.0f);
  const ui::Rect frame = ui::Rect::from_min_size({screen.x, screen.y}, {width, height + 2 * margin});
  const paint::Stroke stroke = border ? paint::Stroke{1, border->premultiplied()} : paint::Stroke{};
  // Painted before the body runs, so that the content lies on top. In the first frame the stored
  // height is 0 and the frame is just its two margins high.
  ui::painter(ctx).rect(frame, rounding, fill.premultiplied(), stroke, paint::StrokeAlign::Inside);
  ImGui::SetCursorPos(ImVec2(at.x + margin, at.y + margin));
  ImGui::BeginGroup();
  body();
  ImGui::EndGroup();
  const float measured = std::ceil(ImGui::GetItemRectSize().y);
  if (measured != height) {
    height = measured;
    ctx.request_repaint("account frame measured");
  }
  ImGui::SetCursorPos(ImVec2(at.x, at.y));
  // Reserves the whole frame, margins included, as one item in the surrounding layout. `height`
  // refers to the stored value, so the space is already this frame's measurement even though the
  // painted frame used the last one.
  ImGui::Dummy(ImVec2(width, height + 2 * margin));
}

// "← Usar sin cuenta", centred. The interface font has no arrows: the arrow
// is painted in the room left before the text, which is what the button is
// told to be.
bool use_without_account(ui::Context& ctx, bool interactive) {
  // The leading spaces are the room for the arrow; their width must cover its shaft, which is 2.2
  // × h long.
  constexpr std::string_view kShown = "      Usar sin cuenta";
  ui::DisabledScope off(ctx, !interactive);
  const ui::Style& style = ctx.style();
  // The button's full width is its text plus the padding on both sides; centring by the text alone
  // would put it off to the right.
  centre_next(ctx, text_width(ctx, kShown, style.text.button) + 2 * style.spacing.button_padding.x);
  const ui::Response r = ui::button(ctx, kShown, {.access_label = kUseWithoutAccount});
  // Half the height of the arrowhead, scaled with the font: a line height of 20 gives 6.4, and so
  // a shaft of about 14 points.
  const float h = ui::line_height(ctx, style.text.button) * 0.32f;
  const ui::Vec2 tip{r.rect.min.x + style.spacing.button_padding.x, r.rect.center().y};
  // The arrow is painted separately from the button's text, so it is faded by hand while the
  // button is disabled.
  const paint::Stroke stroke{1.2f, ui::text_color(style).faded(interactive ? 1.0f : 0.5f).premultiplied()};
  paint::Painter p = ui::painter(ctx);
  p.line_segment(tip, {tip.x + 2.2f * h, tip.y}, stroke);
  p.line({{tip.x + h, tip.y - h}, tip, {tip.x + h, tip.y + h}}, stroke);
  return r.clicked && interactive;
}

}  // namespace

// A window 360 wide gives a column of 328. Below 212 the minimum of 180 applies and may exceed the
// window; centre_next then leaves the column at the left edge.
float welcome_column_width(float available_width) { return std::clamp(available_width - 32, 180.0f, 380.0f); }

// A height of 760 gives 160 × 0.35 = 56; from about 886 upwards the space stays at 100.
float welcome_top_space(float available_height) {
  return on_grid(std::clamp((available_height - 600) * 0.35f, 20.0f, 100.0f));
}

// A column of 380 leaves 332. The narrowest column of the sign-in screen, 180, leaves 132, so the
// floor of 130 matters only to other callers.
float card_column_width(float column_width) { return std::max(column_width - 2 * kCardMargin, 130.0f); }

float start_column_width(float available_width) { return std::clamp(available_width - 40, 170.0f, 350.0f); }

// Unlike welcome_top_space this has no upper bound: a height of 1000 gives 205.6, put on the grid
// as 205.59375. Up to a height of 576 the result is 36.
float start_top_space(float available_height) { return on_grid(std::max((available_height - 486) * 0.4f, 36.0f)); }

bool link(ui::Context& ctx, std::string_view text, ui::Color32 color) {
  return ui::button(ctx, text, {.text_color = color, .frame = false}).clicked;
}

// --- 2. The sign-in screen and its card -----------------------------------------------------

void welcome_screen(AccountGate& gate, ui::Context& ctx, bool interactive, const ScreenColors& colors) {
  // A focused field holds the pointer until it is drawn, after the controls
  // above it: a press lets it go first, so that those take their clicks (a
  // press on a field gives it the focus again).
  if (ctx.input().button(ui::PointerButton::Primary).pressed && ctx.text_field_focused()) ctx.surrender_focus();
  // Taken before the child region opens, since inside it the available width is the region's own.
  const float width = welcome_column_width(ui::available_width(ctx));
  ui::add_space(ctx, welcome_top_space(ImGui::GetContentRegionAvail().y));
  centre_next(ctx, width);
  child_region(ctx, "welcome_column", width, [&] {
    centred_label(ctx, "Vk", sized(38), kStrong);
    centred_label(ctx, "Varnok", sized(18), kStrong);
    centred_label(ctx, "Tu m\u00fasica, siempre a mano.", ctx.style().text.body, colors.secondary);
    if (use_without_account(ctx, interactive)) {
      // The switch takes effect through the gate, and the rest of this frame still draws the
      // sign-in card. The password and notice are dropped here; the e-mail address and the sign-up
      // mode stay in the form.
      gate.device_start_page = true;
      gate.form.password.clear();
      gate.form.notice.clear();
      ctx.request_repaint("device start page");
    }
    ui::add_space(ctx, 8);
    framed(ctx, "welcome_card", width, kCardMargin, 5, kCardFill, kCardBorder, [&] {
      // The nested region gives the form an available width equal to the card's inner column,
      // which the fields, the buttons and the wrapped text all measure themselves by.
      child_region(ctx, "welcome_card_column", card_column_width(width),
                   [&] { welcome_sign_up(gate, ctx, interactive, colors); });
    });
    // Inside the region on purpose: the space counts towards the measured height and so is kept
    // below the card.
    ui::add_space(ctx, 24);
  });
}

// Draws from top to bottom and acts on clicks along the way. `interactive` is the state the caller
// passed in; what follows the buttons asks the gate again, because a click above may have started
// a job or a Keychain poll.
void welcome_sign_up(AccountGate& gate, ui::Context& ctx, bool interactive, const ScreenColors& colors) {
  ui::label(ctx, gate.form.sign_up ? "Crea tu cuenta" : "Bienvenido a Varnok", {.style = sized(23), .color = kStrong});
  ui::label(ctx,
            gate.form.sign_up ? "Guarda y sincroniza tu biblioteca de partituras."
                              : "Entra para continuar con tus partituras.",
            {.color = colors.secondary, .wrap_width = ui::available_width(ctx)});
  ui::add_space(ctx, 8);
  // The form edits the gate's fields in place, so start_auth below sees the text as it stands
  // after this frame's typing.
  const bool submitted =
      sign_in_form(ctx, interactive, gate.form.email, gate.form.password, gate.form.sign_up, gate.form.remember, colors.primary);
  if (interactive && submitted) gate.services().start_auth(gate.form, ctx, std::nullopt);
  if (gate.saved_session_available) {
    ui::add_space(ctx, 4);
    ui::DisabledScope off(ctx, !interactive);
    const bool clicked =
        ui::button(ctx, kContinueHere, {.min_size = {ui::available_width(ctx), kSubmitHeight}}).clicked;
    if (clicked && interactive) {
      // Success here means just that the prompt was started; the returned text is not used. The
      // poll flag then brings up the waiting row, while a failure goes into the notice, which is
      // drawn further down in this same frame.
      std::expected<std::string, std::string> prompt = gate.services().saved_session("prompt", "");
      if (prompt) {
        gate.keychain_poll = true;
        ctx.request_repaint("keychain poll");
      } else {
        gate.form.notice = std::move(prompt.error());
      }
    }
  }
  // The flags as they stand after this frame's clicks.
  if (!gate.interactive()) progress_row(ctx, gate.keychain_poll);
  notice_box(ctx, gate.form.notice);
  form_links(ctx, gate.interactive(), gate, colors.secondary);
}

// --- 3. The form ----------------------------------------------------------------------------

bool sign_in_form(ui::Context& ctx, bool interactive, std::string& email, std::string& password, bool sign_up_mode,
                  bool& remember, ui::Color32 primary) {
  ui::DisabledScope off(ctx, !interactive);
  const float width = ui::available_width(ctx);
  const float line = ui::line_height(ctx, ctx.style().text.body);
  // Splits what the text line leaves of the field's height: a line of 20 in a field of 44 gives 12
  // above and below. A line taller than the field gives 0, not a negative margin.
  const float pad = std::max((kFieldHeight - line) / 2, 0.0f);
  const ui::TextMargins margins{12, 12, pad, pad};
  ui::label(ctx, "Correo electr\u00f3nico");
  ui::text_field(ctx, "account_email", email,
                 {.hint = kEmailHint, .width = width, .margins = margins, .enabled = interactive});
  ui::label(ctx, "Contrase\u00f1a");
  const ui::TextFieldResponse pw =
      ui::text_field(ctx, "account_password", password,
                     {.hint = "Tu contrase\u00f1a", .width = width, .margins = margins, .enabled = interactive,
                      .password = true});
  // The checkbox works on a copy, so a form that is not interactive cannot change the caller's
  // flag.
  bool remember_now = remember;
  ui::checkbox(ctx, kRememberLabel, remember_now);
  if (interactive) remember = remember_now;

  // A view into `email`, used for the completeness test alone: " a@b " counts as "a@b" and blanks
  // count as nothing, but the caller's text stays as typed. The password is not trimmed, so one of
  // spaces is accepted.
  const std::string_view trimmed = [&] {
    std::string_view e = email;
    const auto first = e.find_first_not_of(" \t\n\r\f\v");
    if (first == std::string_view::npos) return std::string_view{};
    return e.substr(first, e.find_last_not_of(" \t\n\r\f\v") - first + 1);
  }();
  const bool complete = !trimmed.empty() && !password.empty();
  bool clicked = false;
  {
    ui::DisabledScope incomplete(ctx, !complete);
    clicked = ui::button(ctx, sign_up_mode ? "Crear cuenta" : "Entrar",
                         {.text_color = ui::Color32::hex(0x090909), .fill = primary, .min_size = {width, kSubmitHeight}})
                  .clicked;
  }
  // Submitting from the password field does not pass through the button, so its disabled state is
  // no guard there and completeness is tested again.
  return interactive && complete && (clicked || pw.submitted);
}

// --- 4. Links, progress and notice ----------------------------------------------------------

namespace {

// Password recovery: the page "recuperar", or its address in the notice
// when no browser could be started.
void recover_password(AccountGate& gate) {
  if (gate.services().open_site_page("recuperar")) return;
  gate.form.notice = "Abre " + gate.services().site_page_url("recuperar") + " en tu navegador.";
}

}  // namespace

// Takes no `interactive` flag: the DisabledScope opened by form_links is what stops these links
// during a job.
void legal_links(ui::Context& ctx, AccountGate& gate) {
  const ui::Color32 color = kScreenColors.primary;
  if (link(ctx, "Privacidad", color)) gate.services().open_site_page("privacidad");
  ImGui::SameLine();
  if (link(ctx, "Condiciones", color)) gate.services().open_site_page("terminos");
}

void form_links(ui::Context& ctx, bool interactive, AccountGate& gate, ui::Color32 secondary) {
  ui::DisabledScope off(ctx, !interactive);
  // Disabled widgets take no clicks: nothing below acts while a job runs.
  if (gate.form.sign_up) {
    legal_links(ctx, gate);
  } else if (link(ctx, "\u00bfHas olvidado tu contrase\u00f1a?", kScreenColors.primary) && interactive) {
    recover_password(gate);
  }
  ui::separator(ctx);
  ui::label(ctx, gate.form.sign_up ? "\u00bfYa tienes una cuenta?" : "\u00bfPrimera vez en Varnok?",
            {.color = secondary});
  if (link(ctx, gate.form.sign_up ? "Iniciar sesi\u00f3n" : "Crear una cuenta", kScreenColors.primary) &&
      interactive) {
    // Flips the mode for the next frame and keeps the typed e-mail address and password. The
    // notice goes, as it may concern the mode being left.
    gate.form.sign_up = !gate.form.sign_up;
    gate.form.notice.clear();
  }
}

void progress_row(ui::Context& ctx, bool keychain_poll) {
  ui::spinner(ctx);
  ImGui::SameLine();
  ui::label(ctx, keychain_poll ? "Esperando autorizaci\u00f3n\u2026" : "Conectando\u2026");
}

void notice_box(ui::Context& ctx, std::string_view notice) {
  if (notice.empty()) return;
  const float width = ui::available_width(ctx);
  // The wrap width is the box less its margin of 12 on both sides; the 12 and the 24 have to
  // change together.
  framed(ctx, "welcome_notice", width, 12, 5, kNoticeFill, std::nullopt,
         [&] { ui::label(ctx, notice, {.wrap_width = width - 24}); });
}

// --- 5. The device start page ---------------------------------------------------------------

start::StartChoice device_start_page(ui::Context& ctx, AccountGate& gate, bool guest_session_exists) {
  start::StartChoice code = start::StartChoice::None;
  // A changed copy of the style, in force until `look` goes out of scope at the end of the page.
  ui::Style spaced = ctx.style();
  spaced.spacing.item_spacing.y = 9;
  ui::StyleScope look(ctx, std::move(spaced));
  ui::scroll_area(ctx, "device_start_scroll", {}, [&] {
    const float width = start_column_width(ui::available_width(ctx));
    ui::add_space(ctx, start_top_space(ImGui::GetContentRegionAvail().y));
    centre_next(ctx, width);
    child_region(ctx, "device_start_column", width, [&] {
      centred_label(ctx, "Varnok", {paint::FontFamily::Jazz, 40}, ui::Color32::hex(0xe8e8e8));
      centred_label(ctx, "Tu m\u00fasica se guarda en este dispositivo.", sized(14), ui::Color32::hex(0xacacac));
      ui::add_space(ctx, 12);
      code = start::start_page(ctx, gate.templates_shown, guest_session_exists, true);
      if (!gate.templates_shown) {
        ui::add_space(ctx, 6);
        const ui::Color32 color = kScreenColors.primary;
        // A link is a button without its frame and still has the button's padding, so both sides
        // are added before centring.
        centre_next(ctx, text_width(ctx, "Gu\u00eda de inicio", ctx.style().text.button) +
                             2 * ctx.style().spacing.button_padding.x);
        if (link(ctx, "Gu\u00eda de inicio", color)) gate.services().open_site_page("guia");
        centre_next(ctx, text_width(ctx, "Privacidad", ctx.style().text.button) +
                             2 * ctx.style().spacing.button_padding.x);
        if (link(ctx, "Privacidad", color)) gate.services().open_site_page("privacidad");
      }
      if (!gate.form.notice.empty()) ui::label(ctx, gate.form.notice, {.wrap_width = ui::available_width(ctx)});
      ui::add_space(ctx, 30);
    });
  });
  return code;
}

}  // namespace account
