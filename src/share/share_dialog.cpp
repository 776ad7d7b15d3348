// The share dialog:
//
//   1. Preparing it
//   2. The body's states
//   3. The QR code
//   4. The clipboard
#include "share/share_dialog.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "native/shim/shim.h"
#include "ui/flow.h"
#include "ui/paint.h"
#include "ui/response.h"
#include "ui/widgets.h"

namespace share {

namespace {

using ui::Color32;

constexpr std::string_view kNoLinks = "Todavía no hay enlaces publicados aquí.";
constexpr std::string_view kWithdrawWarning = "El enlace dejará de funcionar para todos. Tu partitura se conserva.";
constexpr std::string_view kPublishNotice =
    "Cualquiera con el enlace podrá leer y escuchar esta copia en el navegador, sin instalar Varnok. "
    "Los cambios posteriores serán privados.";
constexpr std::string_view kPermissionNotice =
    "Comparte solo música que tengas permiso para publicar. No se incluirá el archivo original importado.";
constexpr std::string_view kGuestNotice = "Como invitado, solo podrás retirar esta copia desde este dispositivo.";
constexpr std::string_view kPublishedNotice = "El enlace y el QR abren la copia en el navegador.";

constexpr Color32 kLinkText = Color32::rgb(90, 170, 255);
// Upper bound for the whole square, quiet zone included. The drawn side is normally smaller,
// because module sizes are rounded down.
constexpr float kQrMaxSide = 220;
// Light border in modules on each side, so it counts twice per axis. Sizing and drawing both add
// it and must agree.
constexpr std::uint32_t kQuietZone = 4;

// Texts as wide as the body, broken into lines.
void text(ui::Context& ctx, std::string_view line) { ui::label(ctx, line, {.wrap_width = -1}); }

void secondary_text(ui::Context& ctx, std::string_view line) {
  const ui::Style& style = ctx.style();
  // The style's own weak colour wins; without one, the normal text colour is faded instead.
  const Color32 weak = style.visuals.weak_text_color.value_or(ui::text_color(style).faded(0.5f));
  ui::label(ctx, line, {.color = weak, .wrap_width = -1});
}

// A text in the link colour, underlined while the pointer is on it.
bool hyperlink(ui::Context& ctx, std::string_view label) {
  // The label is laid out first because the rectangle it takes up is the area the interaction is
  // registered on.
  const ui::Response shown = ui::label(ctx, label, {.color = kLinkText});
  const ui::WidgetId id = ui::widget_id(label);
  const ui::Response r = ui::interact(ctx, id, shown.rect, ui::Sense::click_only().focus());
  if (r.hovered) {
    // Rounding and stepping back by half centres the one-unit line in its row: a bottom edge at
    // 20.3 gives 19.5, so the line covers 19 to 20.
    const float y = std::round(r.rect.max.y) - 0.5f;
    ui::painter(ctx).line_segment({r.rect.min.x, y}, {r.rect.max.x, y}, {1, kLinkText.premultiplied()});
  }
  ctx.describe({.id = id, .role = ui::Role::Button, .label = std::string(label), .rect = r.rect});
  // A click and a keyboard activation count alike, so callers need a single test.
  return r.clicked || ui::activated_from_keyboard(ctx, id);
}

// The page a public address names: its last path segment, the link id.
std::string last_segment(std::string_view address) {
  // Text without a slash is returned whole, and text ending in one gives an empty string.
  const std::size_t slash = address.rfind('/');
  return std::string(slash == std::string_view::npos ? address : address.substr(slash + 1));
}

// Clicks leave here in two ways: work for the caller goes into requests, while asking for or
// cancelling a confirmation changes confirm_id directly. While a job runs the spinner replaces the
// rows, so no further request can start from this list.
void links_list(ui::Context& ctx, ShareState& state, ShareRequests& requests) {
  if (state.job) {
    ui::spinner(ctx);
    return;
  }
  if (!state.message.empty()) text(ctx, state.message);
  // Buttons inside the loop change state.confirm_id, so the rows compare against this copy. If row
  // 5 is being confirmed and "Retirar…" is clicked on row 2, row 5 keeps its layout for this frame
  // and row 2 takes over in the next.
  std::optional<std::string> confirm = state.confirm_id;
  for (const Link& link : state.links) {
    // Each row repeats the same button labels; the link id on the ID stack keeps their widgets
    // apart.
    ImGui::PushID(link.id.c_str());
    ui::separator(ctx);
    text(ctx, link.title);
    if (confirm && *confirm == link.id) {
      secondary_text(ctx, kWithdrawWarning);
      // Only the wish is recorded: the link stays in state.links, and the row stays in its
      // confirming form, until other code changes the state.
      if (ui::button(ctx, "Retirar enlace").clicked) requests.remove_request = link.id;
      ImGui::SameLine();
      if (ui::button(ctx, "Cancelar").clicked) state.confirm_id.reset();
    } else {
      if (ui::button(ctx, "Copiar").clicked) requests.copy = public_address(link.id);
      ImGui::SameLine();
      if (ui::button(ctx, "Retirar…").clicked) state.confirm_id = link.id;
    }
    ImGui::PopID();
  }
  if (state.links.empty()) text(ctx, kNoLinks);
}

// Neither button changes the state, which is const here. The panel therefore keeps showing for as
// long as pending_chart is set and links_mode is off.
void ready_to_publish(ui::Context& ctx, const ShareState& state, ShareRequests& requests) {
  text(ctx, kPublishNotice);
  secondary_text(ctx, kPermissionNotice);
  if (!state.session) secondary_text(ctx, kGuestNotice);
  if (ui::button(ctx, "Crear enlace y QR").clicked) requests.publish_requested = true;
  ImGui::SameLine();
  if (ui::button(ctx, "Mis enlaces").clicked) requests.links_requested = true;
}

void published(ui::Context& ctx, const ShareState& state, const PublishedLink& link, ShareRequests& requests) {
  text(ctx, kPublishedNotice);
  draw_qr(ctx, link.qr);
  if (!state.message.empty()) text(ctx, state.message);
  // The page request carries just the link id, cut from the address, while the copy button below
  // passes the full address.
  if (hyperlink(ctx, "Abrir en el navegador")) requests.open_page = last_segment(link.address);
  if (ui::button(ctx, "Mis enlaces").clicked) requests.links_requested = true;
  ImGui::SameLine();
  if (ui::button(ctx, "Copiar enlace").clicked) requests.copy = link.address;
}

}  // namespace

// --- 1. Preparing it -----------------------------------------------------------------------

void reset(ShareState& state, const model::Chart& chart) {
  // Set before the job check, so opening the dialog during a job still brings it up, with that
  // job's state untouched.
  state.open = true;
  // The dialog keeps showing a running job.
  if (state.job) return;
  state.links_mode = false;
  state.confirm_id.reset();
  // Holds the chart as it is at this moment. Setting it also selects the publish panel, since
  // share_dialog tests it before published.
  state.pending_chart = chart;
  state.title_text = chart.title;
  state.published.reset();
}

std::string_view dialog_title(const ShareState& state) { return state.links_mode ? kLinksTitle : kShareTitle; }

// --- 2. The body's states ------------------------------------------------------------------

void share_dialog(ui::Context& ctx, ShareState& state, ShareRequests& requests) {
  if (!state.title_text.empty()) text(ctx, state.title_text);
  // The first match wins: the links list hides a prepared chart, and a prepared chart hides an
  // earlier published link. Code that wants a later panel shown must clear the earlier conditions.
  if (state.links_mode) {
    links_list(ctx, state, requests);
  } else if (state.pending_chart) {
    ready_to_publish(ctx, state, requests);
  } else if (state.published) {
    published(ctx, state, *state.published, requests);
  } else {
    // Publishing, opening a shared chart, or a job's failure.
    text(ctx, state.message);
  }
}

// --- 3. The QR code ------------------------------------------------------------------------

float qr_module_size(std::uint32_t modules, float available) {
  const float side = static_cast<float>(modules + 2 * kQuietZone);
  // Whole-number modules keep the edges even. For 33 modules the side is 41, so a width of 300 is
  // capped to 220, 220 / 41 is 5.4, and the result is 5. The minimum of 1 wins over the available
  // width: at a width of 30 that same code still takes 41.
  return std::max(std::floor(std::min(available, kQrMaxSide) / side), 1.0f);
}

void draw_qr(ui::Context& ctx, const QrCode& code) {
  const float module = qr_module_size(code.size, ui::available_width(ctx));
  // Recomputed from the rounded module size, so the square fits the grid exactly: 41 modules of 5
  // give 205, not 220.
  const float side = static_cast<float>(code.size + 2 * kQuietZone) * module;
  const ui::Rect square = ui::allocate(ctx, {side, side});
  paint::Painter p = ui::painter(ctx);
  // The white square goes down first and supplies both the quiet zone and the light modules, so
  // the loop paints dark ones alone. Fixed black and white keep the contrast independent of the
  // style's colours.
  p.rect_filled(square, 0, Color32::rgb(255, 255, 255).premultiplied());
  for (std::uint32_t y = 0; y < code.size; ++y) {
    for (std::uint32_t x = 0; x < code.size; ++x) {
      if (!code.dark(x, y)) continue;
      // The quiet zone shifts the grid: with modules of 5, module (0, 0) starts 20 in from the
      // square's left and top edges.
      const ui::Vec2 at{square.min.x + static_cast<float>(x + kQuietZone) * module,
                        square.min.y + static_cast<float>(y + kQuietZone) * module};
      p.rect_filled(ui::Rect::from_min_size(at, {module, module}), 0, Color32::rgb(0, 0, 0).premultiplied());
    }
  }
}

// --- 4. The clipboard ----------------------------------------------------------------------

void copy_url(std::string_view address) {
  // The addresses are the program's own and never hold a NUL.
  const std::string text(address);
  // The C function needs a terminated text, which a string_view does not promise. The local copy
  // supplies the terminator and lives until the call returns.
  varnok_copy_url(text.c_str());
}

}  // namespace share
