// The host of the score's signature popover (signature_host.cpp): what it
// works out before the body runs, and the pass with a body of the caller's
// choosing (the editor's frame uses `score_controls::signature_popover`).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "app_score/signature_edit.h"
#include "model/chart.h"
#include "notation/signature.h"
#include "score_view/score_edit.h"
#include "ui/context.h"

namespace app {

class VaroviApp;

inline constexpr std::string_view kSignaturePopupId = "score_signature_popup";
inline constexpr float kSignaturePopupWidth = 230;

// The popover's measure and staff (the time signature's is staff 0), the key
// in force there for that staff (its own change winning over the global one
// of the same bar) and the time signature in force (none under a meter text
// that is none). None when the measure or the staff no longer exists.
struct SignatureContext {
  std::size_t measure = 0;
  std::uint64_t staff = 0;
  std::int8_t key = 0;
  std::optional<notation::TimeSignature> time;
};
std::optional<SignatureContext> signature_context(const model::Chart& chart, const score_view::ScorePopover& popover);

using SignatureBody = void (*)(ui::Context&, score_view::ScorePopover&, std::size_t, const model::Chart&,
                               std::vector<app_score::SignatureEdit>&, std::int8_t,
                               std::optional<notation::TimeSignature>);

// One frame of the host with `body` inside the popup.
void host_signature_popover(VaroviApp& editor, ui::Context& ctx, SignatureBody body);

}  // namespace app
