// The typed chord entry.
//
//   1. Words and suggestions
//   2. Writing the bars
//   3. The strip
#include "studio/chord_entry_panel.h"

#include <imgui.h>

#include <algorithm>
#include <utility>

#include "app/varovi_app.h"
#include "ui/flow.h"
#include "ui/paint.h"
#include "ui/text_field.h"
#include "ui/widgets.h"

namespace studio {

// --- 1. Words and suggestions ----------------------------------------------------------------

TypedWord typed_word(std::string_view text) {
  // For "Dm7 G7 | Cm" the last separator is at 8, so the word is "Cm" with start 9. Text that ends
  // in a separator gives an empty word starting at its end. The word is a view into `text` and
  // must not be used once that string changes.
  const std::size_t last = text.find_last_of(" |");
  const std::size_t start = last == std::string_view::npos ? 0 : last + 1;
  return {text.substr(start), start};
}

std::vector<std::string> chord_suggestions_for(std::string_view word) {
  std::vector<std::string> out;
  if (word.empty() || word[0] < 'A' || word[0] > 'G') return out;
  const bool altered = word.size() >= 2 && (word[1] == 'b' || word[1] == '#');
  const std::string_view root = word.substr(0, altered ? 2 : 1);
  // The order of the suffix list decides which four are offered: "Bb" stops at "Bbm7", "Bb7",
  // "Bbmaj7" and "Bbm". For "Cm" only "Cm7", "Cmaj7" and "Cm7b5" fit, as "Cm" itself is not longer
  // than the word.
  for (const std::string_view suffix : kSuggestionSuffixes) {
    std::string candidate = std::string(root) + std::string(suffix);
    if (candidate.size() > word.size() && candidate.starts_with(word)) out.push_back(std::move(candidate));
    if (out.size() == kMaxSuggestions) break;
  }
  return out;
}

std::string preview_text(const std::vector<model::Bar>& bars) {
  std::string out;
  const std::size_t shown = std::min(bars.size(), kPreviewBars);
  for (std::size_t b = 0; b < shown; ++b) {
    if (b > 0) out += "   |   ";
    const auto& chords = bars[b].varovi;
    for (std::size_t c = 0; c < chords.size(); ++c) {
      if (c > 0) out += ' ';
      out += chords[c].label();
    }
  }
  return out;
}

// --- 2. Writing the bars ---------------------------------------------------------------------

bool write_typed_bars(app::VaroviApp& editor, const std::vector<model::Bar>& bars) {
  // Nothing to write counts as success, so the panel still clears the text and closes.
  if (bars.empty()) return true;
  model::Chart copy = std::as_const(editor.session).chart;
  const std::size_t start = editor.selection.cursor ? editor.selection.cursor->first : 0;
  // With four bars and the cursor on bar 2, three typed bars replace bars 2 and 3 and append one.
  // Each append makes the copy one longer, so the following typed bars are appended too.
  for (std::size_t k = 0; k < bars.size(); ++k) {
    const std::size_t target = start + k;
    if (target < copy.bars.size()) {
      model::Bar& bar = copy.bars[target];
      // Only the chords are replaced here; the bar's other contents stay, whereas an appended bar
      // is taken whole.
      bar.varovi = bars[k].varovi;
      // A single bar line in the text never takes a double one away.
      if (bars[k].barline == model::Barline::Double) bar.barline = model::Barline::Double;
    } else {
      copy.bars.push_back(bars[k]);
    }
  }
  auto normalized = model::Chart::normalize(std::move(copy));
  if (!normalized) {
    editor.status_message = std::move(normalized.error());
    return false;
  }
  // With the cursor past the end, the bars were appended from the end.
  const std::size_t written = std::min(start, std::as_const(editor.session).chart.bars.size()) + bars.size() - 1;
  // `written` has to be worked out before this call, from the old bar count: with four bars, a
  // cursor at 10 and three typed bars it is 4 + 3 - 1 = 6.
  editor.apply_edit(std::move(*normalized),
                    app::SheetSelection{std::pair<std::size_t, std::size_t>{written, 0}, std::nullopt});
  return true;
}

// --- 3. The strip ----------------------------------------------------------------------------

void chord_entry_row(ui::Context& ctx, std::string& text, bool& focus_request, bool& open, bool& apply_request) {
  constexpr float kFieldHeight = 34;
  const float width = std::max(ui::available_width(ctx) - 104, 60.0f);
  ImGui::BeginGroup();
  const ui::TextFieldResponse field = ui::text_field(
      ctx, "chord_entry", text,
      {.hint = kEntryHint, .char_limit = kEntryCharLimit, .width = width, .request_focus = focus_request,
       .margins = {8, 8, (kFieldHeight - ui::line_height(ctx, ctx.style().text.body)) / 2,
                   (kFieldHeight - ui::line_height(ctx, ctx.style().text.body)) / 2}});
  // The request holds for one frame; left set, it would ask for the focus again on every frame.
  focus_request = false;
  if (field.submitted) apply_request = true;
  ImGui::SameLine();
  if (ui::button(ctx, "Aplicar", {.min_size = {0, kFieldHeight}}).clicked) apply_request = true;
  ImGui::SameLine();
  if (ui::button(ctx, "\u00d7", {.min_size = {0, kFieldHeight}, .id = "chord_entry_close"}).clicked) open = false;
  ImGui::EndGroup();
}

void chord_suggestions(ui::Context& ctx, const std::vector<std::string>& suggestions, std::string& text,
                       bool& focus_request, std::size_t word_start) {
  ImGui::BeginGroup();
  for (std::size_t i = 0; i < suggestions.size(); ++i) {
    if (i > 0) ImGui::SameLine();
    if (!ui::button(ctx, suggestions[i]).clicked) continue;
    // Cuts the unfinished word off before the suggestion goes in: "Dm7 G" with start 4 becomes
    // "Dm7 G7 ". The `min` matters because `resize` beyond the end would pad the text with null
    // characters. The added space makes the next typed word empty, so the buttons go away on the
    // next frame.
    text.resize(std::min(word_start, text.size()));
    text += suggestions[i];
    text += ' ';
    focus_request = true;
  }
  ImGui::EndGroup();
}

// Runs once per frame, and the order counts: the field edits the text first, a clicked suggestion
// may change it next, and only then is it parsed, so the preview and a write see the same text.
// `apply_request` lives for this one frame, so applying text that is empty or does not parse does
// nothing, and the user has to apply again.
void chord_entry_panel(app::VaroviApp& editor, ui::Context& ctx) {
  bool apply_request = false;
  chord_entry_row(ctx, editor.chord_entry, editor.text_entry_focus, editor.text_entry_open, apply_request);

  const TypedWord word = typed_word(editor.chord_entry);
  if (!word.word.empty() && word.word[0] >= 'A' && word.word[0] <= 'G') {
    const std::vector<std::string> suggestions = chord_suggestions_for(word.word);
    chord_suggestions(ctx, suggestions, editor.chord_entry, editor.text_entry_focus, word.start);
  }

  if (editor.chord_entry.empty()) {
    ui::label(ctx, kEmptyHint);
    return;
  }
  const model::Chart& chart = std::as_const(editor.session).chart;
  auto parsed = model::Chart::parse_text(editor.chord_entry, chart.beatsPerBar);
  if (!parsed) {
    ui::label(ctx, parsed.error());
    return;
  }
  ui::label(ctx, preview_text(*parsed), {.style = ui::TextStyle{paint::FontFamily::Proportional, kPreviewSize}});
  if (!apply_request) return;
  // A refused write leaves the text and the strip as they are, so the user can correct the entry.
  if (!write_typed_bars(editor, *parsed)) return;
  editor.chord_entry.clear();
  editor.text_entry_open = false;
}

}  // namespace studio
