// The signature popover's body, top to bottom: the measure line, the section
// of its kind (clef, key signature or time signature) and the removal row.
//
//   1. Colours and buttons
//   2. The sections
//   3. The body
#include "score_controls/signature_popover.h"

#include <imgui.h>

#include <array>
#include <string>

#include "score_view/key_names.h"
#include "score_view/rests.h"
#include "theme/ui_theme.h"
#include "ui/flow.h"
#include "ui/widgets.h"

namespace score_controls {

namespace {

using Kind = score_view::ScorePopover::Kind;
namespace sig = app_score::signature;

// --- 1. Colours and buttons ------------------------------------------------------------------

ui::Color32 muted(const ui::Context& ctx) {
  // Dark leaves the switch for the return below, which also serves any value outside the three
  // cases.
  switch (theme::current(ctx)) {
    case theme::Theme::Light: return ui::Color32::rgb(100, 109, 98);
    case theme::Theme::Sepia: return ui::Color32::rgb(120, 98, 70);
    case theme::Theme::Dark: break;
  }
  return ui::Color32::rgb(150, 150, 150);
}

// Texts wrap within the popover's fixed width.
void title(ui::Context& ctx, std::string_view text) {
  ui::label(ctx, text, {.color = muted(ctx), .wrap_width = ui::available_width(ctx)});
}

// A choice: a button in its selected look when `selected`; a click appends
// the edit and closes the popup.
void choice(ui::Context& ctx, std::string_view text, bool selected, app_score::SignatureEdit edit,
            std::vector<app_score::SignatureEdit>& edits, float width = 0) {
  // The selected choice stays clickable, and clicking it appends its edit like any other. Nothing
  // is applied to the chart here; the edit only joins the caller's list.
  if (ui::button(ctx, text, {.min_size = {width, 0}, .selected = selected}).clicked) {
    edits.push_back(edit);
    ImGui::CloseCurrentPopup();
  }
}

// --- 2. The sections -------------------------------------------------------------------------

notation::Clef clef_here(const model::Chart& chart, std::size_t measure, std::uint64_t staff) {
  // A staff number past the chart's staves, or a chart with none, reads as treble. The test comes
  // before the lookup so that it is never asked about a staff that does not exist.
  if (staff >= chart.notation.staves.size()) return notation::Clef::Treble;
  return score_view::clef_in_force(chart, measure, static_cast<std::size_t>(staff));
}

void clef_section(ui::Context& ctx, const score_view::ScorePopover& popover, std::size_t measure,
                  const model::Chart& chart, std::vector<app_score::SignatureEdit>& edits) {
  title(ctx, "Clef");
  ui::add_space(ctx, 5);
  // The clef in force may be inherited from an earlier measure, so a highlighted choice does not
  // mean that this measure holds a change of its own.
  const notation::Clef in_force = clef_here(chart, measure, popover.staff);
  constexpr std::array<std::pair<std::string_view, notation::Clef::Value>, 3> kClefs = {
      {{"Treble", notation::Clef::Treble}, {"Bass", notation::Clef::Bass}, {"Alto", notation::Clef::Alto}}};
  for (const auto& [text, clef] : kClefs) {
    choice(ctx, text, in_force == clef, sig::SetClefAt{measure, popover.staff, clef}, edits);
  }
}

void key_section(ui::Context& ctx, std::size_t measure, std::int8_t key,
                 std::vector<app_score::SignatureEdit>& edits) {
  title(ctx, "Key signature");
  ui::label(ctx, "Applies to all staves.", {.wrap_width = ui::available_width(ctx)});
  ui::add_space(ctx, 5);
  choice(ctx, "C major · C", key == 0, sig::SetKeyAt{measure, 0}, edits);
  ui::separator(ctx);
  // Two equal columns with one item spacing between them: 200 points with a spacing of 8 give 96
  // each.
  const float column = (ui::available_width(ctx) - ImGui::GetStyle().ItemSpacing.x) / 2;
  // Negative values are flats and positive ones sharps, so flats fill the left column and sharps
  // the right, from one accidental at the top to seven at the bottom. The third row of the left
  // column is -1 * 3 = -3. Zero has its own button above.
  for (int side : {-1, 1}) {
    // Works because the first column was closed as a group, which ImGui then treats as one item to
    // stand beside.
    if (side == 1) ImGui::SameLine();
    ImGui::BeginGroup();
    for (int n = 1; n <= 7; ++n) {
      const auto fifths = static_cast<std::int8_t>(side * n);
      choice(ctx, score_view::key_name(fifths), key == fifths, sig::SetKeyAt{measure, fifths}, edits, column);
    }
    ImGui::EndGroup();
  }
}

constexpr std::array<notation::TimeSignature, 10> kPresets = {
    {{2, 4}, {3, 4}, {4, 4}, {5, 4}, {6, 4}, {3, 8}, {6, 8}, {7, 8}, {9, 8}, {12, 8}}};
constexpr std::array<std::uint8_t, 6> kDenominators = {1, 2, 4, 8, 16, 32};

// The presets in a row that wraps when the next one would pass the right edge.
void preset_row(ui::Context& ctx, std::size_t measure, std::optional<notation::TimeSignature> time,
                std::vector<app_score::SignatureEdit>& edits) {
  const ImGuiStyle& style = ImGui::GetStyle();
  // The right edge is fixed before the first button, while the cursor is still at the row's start.
  const float right = ImGui::GetCursorScreenPos().x + ui::available_width(ctx);
  for (std::size_t i = 0; i < kPresets.size(); ++i) {
    const notation::TimeSignature p = kPresets[i];
    const std::string text = std::to_string(p.numerator) + "/" + std::to_string(p.denominator);
    if (i > 0) {
      // The width is worked out before the button exists, from its text and the padding on both
      // sides, and has to agree with the size the button will take.
      const float width = ImGui::CalcTextSize(text.c_str()).x + 2 * style.FramePadding.x;
      ImGui::SameLine();
      // SameLine moves the cursor to where the button would go, and NewLine takes that back if it
      // does not fit. With the edge at 300, a cursor at 270 and a width of 36 reach 306, so the
      // button wraps. The first preset is placed without this test.
      if (ImGui::GetCursorScreenPos().x + width > right) ImGui::NewLine();
    }
    // Compares both numbers, not the length of the measure, so 3/4 and 6/8 stay distinct. Without
    // a time signature no preset is selected.
    const bool selected = time && time->numerator == p.numerator && time->denominator == p.denominator;
    choice(ctx, text, selected, sig::SetMeterAt{measure, p.numerator, p.denominator}, edits);
  }
}

// Any other signature: the drafts, changed in place, and "Apply".
void custom_row(ui::Context& ctx, score_view::ScorePopover& popover, std::size_t measure,
                std::vector<app_score::SignatureEdit>& edits) {
  // The widget edits an int, so the draft is copied out and written back only on a change.
  int numerator = popover.numerator;
  if (ui::drag_value(ctx, "score_meter_numerator", numerator, {.min = 1, .max = 32, .speed = 0.1, .width = 48})) {
    // Clamped before narrowing to eight bits: 300 becomes 32, where a bare cast would give 44.
    popover.numerator = static_cast<std::uint8_t>(std::clamp(numerator, 1, 32));
  }
  ImGui::SameLine();
  ui::label(ctx, "/");
  ImGui::SameLine();
  ui::combo(
      ctx, kDenominatorComboId, std::to_string(popover.denominator),
      [&] {
        for (const std::uint8_t d : kDenominators) {
          if (ui::selectable(ctx, std::to_string(d), popover.denominator == d).clicked) {
            popover.denominator = d;
            ImGui::CloseCurrentPopup();  // the list only, the popover stays
          }
        }
      },
      {.width = 48});
  ImGui::SameLine();
  // The drafts live in the popover between frames and turn into an edit only here. Clicking a
  // preset sends the preset's own numbers and leaves the drafts alone.
  if (ui::button(ctx, "Apply").clicked) {
    edits.push_back(sig::SetMeterAt{measure, popover.numerator, popover.denominator});
    ImGui::CloseCurrentPopup();
  }
}

void time_section(ui::Context& ctx, score_view::ScorePopover& popover, std::size_t measure,
                  std::optional<notation::TimeSignature> time, std::vector<app_score::SignatureEdit>& edits) {
  title(ctx, "Time signature");
  ui::add_space(ctx, 5);
  preset_row(ctx, measure, time, edits);
  ui::separator(ctx);
  custom_row(ctx, popover, measure, edits);
  ui::add_space(ctx, 4);
  title(ctx, "Existing notes must fit within the measure.");
}

}  // namespace

// --- 3. The body -----------------------------------------------------------------------------

bool has_removable_change(const model::Chart& chart, const score_view::ScorePopover& popover, std::size_t measure) {
  // The first measure has no earlier setting to fall back to, so nothing there counts as
  // removable. The second test guards the indexing below.
  if (measure == 0 || measure >= chart.bars.size()) return false;
  const notation::SignatureChanges& changes = chart.bars[measure].notation.signatures;
  switch (popover.kind) {
    // Looks at the popover's own staff only; a clef change on another staff in the same measure
    // does not count.
    case Kind::Clef: return changes.clefs.contains(popover.staff);
    // A key set for single staves counts as well as one for the whole measure, and the edit that
    // removes it names only the measure.
    case Kind::KeySignature: return changes.key.has_value() || !changes.staffKeys.empty();
    case Kind::TimeSignature: return changes.meter.has_value();
    case Kind::Closed: break;
  }
  return false;
}

void signature_popover(ui::Context& ctx, score_view::ScorePopover& popover, std::size_t measure,
                       const model::Chart& chart, std::vector<app_score::SignatureEdit>& edits, std::int8_t key,
                       std::optional<notation::TimeSignature> time) {
  // `measure` counts from zero while the text counts from one, so index 4 reads "measure 5".
  ui::label(ctx, "From measure " + std::to_string(measure + 1) + " until the next change",
            {.wrap_width = ui::available_width(ctx)});
  ui::add_space(ctx, 6);
  switch (popover.kind) {
    case Kind::Clef: clef_section(ctx, popover, measure, chart, edits); break;
    case Kind::KeySignature: key_section(ctx, measure, key, edits); break;
    case Kind::TimeSignature: time_section(ctx, popover, measure, time, edits); break;
    case Kind::Closed: return;
  }
  // Asks the chart, not the list of edits, so a choice clicked earlier in this frame does not yet
  // affect whether the row appears.
  if (!has_removable_change(chart, popover, measure)) return;
  ui::separator(ctx);
  if (ui::button(ctx, "Remove change and inherit previous setting").clicked) {
    switch (popover.kind) {
      case Kind::Clef: edits.push_back(sig::ClearClefAt{measure, popover.staff}); break;
      case Kind::KeySignature: edits.push_back(sig::ClearKeyAt{measure}); break;
      // Only the time signature can arrive here, since a closed popover has returned above.
      default: edits.push_back(sig::ClearMeterAt{measure}); break;
    }
    ImGui::CloseCurrentPopup();
  }
}

}  // namespace score_controls
