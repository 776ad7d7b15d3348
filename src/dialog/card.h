// The card every dialog of the editor is drawn on: one dark look whatever
// the theme, a header with the title and the close button, 1-point
// separators, and a footer saying that Escape closes the dialog, over a
// fill with a soft shadow. The editor's dialog frame (app/dialog_frame.h)
// and the sound popover lay their content out with these pieces; each piece
// draws at the toolkit's cursor and leaves it below what it drew.
//
// The card's height is known only once its content is laid out, so the
// content is drawn first and `paint_card` afterwards, on a draw channel
// beneath it.
#pragma once

#include <optional>
#include <string_view>

#include "ui/context.h"

namespace dialog {

inline constexpr float kCardMargin = 18;  // header and footer at the sides, the body all round

// The toolkit's dark default style with the dialogs' colours and spacing.
ui::Style card_style();

// The title at 15 points (in `color`, else the style's text colour) from
// `left`, `width` wide, and the close button at the right end, which writes
// into `close_requested`.
void card_header(ui::Context& ctx, std::string_view title, float left, float width, bool& close_requested,
                 std::optional<ui::Color32> color = std::nullopt);
// The title alone at the cursor.
void card_title(ui::Context& ctx, std::string_view title, std::optional<ui::Color32> color = std::nullopt);
// A line 1 point high across the card.
void card_separator(ui::Context& ctx, float left, float width);
// The key cap "Esc" with its top-left corner at `at`; returns its rectangle.
ui::Rect escape_key_cap(ui::Context& ctx, ui::Vec2 at);
// The key cap and "Close" on one row from `at`; returns the row's rectangle.
ui::Rect escape_hint(ui::Context& ctx, ui::Vec2 at);
// The footer from `left`, `width` wide, with the hint; returns its rectangle.
ui::Rect card_footer(ui::Context& ctx, float left, float width);
// Shadow, fill and outline of `card`, and the footer's own fill.
void paint_card(ui::Context& ctx, ui::Rect card, ui::Rect footer);

}  // namespace dialog
