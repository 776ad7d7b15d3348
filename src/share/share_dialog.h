// The share dialog's body and its preparation: publishing the current chart
// as a link with a QR code, the published link, the user's links ("Mis
// enlaces") with copy and withdraw, and the progress and errors of every
// share job. Everything shown comes from the `ShareState`; the controls only
// fill a `ShareRequests` that the editor frame acts on after the pass.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/chart.h"
#include "share/share_state.h"
#include "ui/context.h"

namespace share {

inline constexpr std::string_view kDialogId = "share_score";
inline constexpr std::string_view kLinksTitle = "Mis enlaces";
inline constexpr std::string_view kShareTitle = "Compartir partitura";
inline constexpr float kDialogMaxWidth = 330;

// What one pass of the dialog asks for.
struct ShareRequests {
  bool close_requested = false;               // the header's "×"
  bool publish_requested = false;             // "Crear enlace y QR"
  bool links_requested = false;               // any "Mis enlaces"
  std::optional<std::string> remove_request;  // "Retirar enlace" of this link's id
  std::optional<std::string> copy;            // an address to put on the clipboard
  std::optional<std::string> open_page;       // a page of the site to open in the browser
};

// The Share Score command: opens the dialog and, unless a job runs, offers
// a copy of `chart` for publishing.
void reset(ShareState& state, const model::Chart& chart);

// "Mis enlaces" in links mode, "Compartir partitura" otherwise.
std::string_view dialog_title(const ShareState& state);

// The body, drawn inside the dialog's frame.
void share_dialog(ui::Context& ctx, ShareState& state, ShareRequests& requests);

// A QR code with its quiet zone of 4 modules, as large as fits `available`
// points (at most 220), drawn at the cursor; the module size in points.
float qr_module_size(std::uint32_t modules, float available);
void draw_qr(ui::Context& ctx, const QrCode& code);

// Puts the address on the window's clipboard.
void copy_url(std::string_view address);

}  // namespace share
