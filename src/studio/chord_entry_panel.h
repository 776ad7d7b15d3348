// The typed chord entry in the "live_progression" strip under the toolbar:
// a run of bars typed in the chart text format ("Dm7 G7 | Cmaj7"), written
// into the chart from the selected bar on.
//
// While the user types, the chord being typed is completed by up to four
// suggestion buttons, and the parsed bars (or the parser's message) are
// previewed below the field. Enter or "Aplicar" writes the bars; "×" closes
// the strip and keeps the text.
//
//   studio::chord_entry_panel(editor, ctx);  // inside the strip's window, while text_entry_open
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "model/bar.h"
#include "ui/context.h"

namespace app {
class VaroviApp;
}

namespace studio {

inline constexpr std::string_view kEntryHint = "Dm7 G7 | Cmaj7";
inline constexpr std::string_view kEmptyHint = "Espacio entre acordes \u00b7 | entre compases \u00b7 Intro para aplicar";
inline constexpr std::size_t kEntryCharLimit = 4096;
inline constexpr std::size_t kMaxSuggestions = 4;
inline constexpr std::size_t kPreviewBars = 8;
inline constexpr float kPreviewSize = 18;
inline constexpr std::array<std::string_view, 8> kSuggestionSuffixes = {"m7",    "7",    "maj7", "m",
                                                                        "7(b9)", "sus4", "m7b5", "dim7"};

// The word being typed: the text after the last space or "|", and where it
// starts, in bytes.
struct TypedWord {
  std::string_view word;
  std::size_t start = 0;
};
TypedWord typed_word(std::string_view text);

// Up to four completions of a word beginning with A to G: its root (with a
// "b" or "#" after the letter) and a suffix of the list, when that starts
// with the whole word and is longer. Empty for any other word.
std::vector<std::string> chord_suggestions_for(std::string_view word);

// The preview of parsed bars: at most eight, each its chords' labels joined
// by " ", the bars joined by "   |   ".
std::string preview_text(const std::vector<model::Bar>& bars);

// Writes `bars` into the current chart from the selection cursor's bar (the
// first bar without one): chords replaced, a double bar line only ever
// added, bars past the end appended. Then the cursor stands on the last
// written bar. False, with the model's message as the status message, when
// the written chart does not normalise; the chart is unchanged then.
bool write_typed_bars(app::VaroviApp& editor, const std::vector<model::Bar>& bars);

// The first row: the field, "Aplicar" and "×". `apply_request` is set when
// Enter ended the field's editing or "Aplicar" was clicked; "×" clears `open`.
void chord_entry_row(ui::Context& ctx, std::string& text, bool& focus_request, bool& open, bool& apply_request);

// The suggestion buttons: a click puts the suggestion and one space in place
// of the word being typed and asks the field for the focus again.
void chord_suggestions(ui::Context& ctx, const std::vector<std::string>& suggestions, std::string& text,
                       bool& focus_request, std::size_t word_start);

// The whole strip; may write the bars and close it.
void chord_entry_panel(app::VaroviApp& editor, ui::Context& ctx);

}  // namespace studio
