// The section editor "Section · measure {}": types, changes or removes the
// section label of one bar. Done, Enter in the field and "Remove label"
// apply the label as one edit and close the dialog; the close button, Escape
// and a click beside it close it without an edit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ui/context.h"

namespace app {

inline constexpr std::size_t kSectionCharLimit = 120;

// "Section · measure {}" with the bar counted from 1.
std::string section_editor_title(std::size_t bar);

// The label "Section name", the name field (its state kept per tab and bar;
// it takes the focus while `focus` is set, which it then clears), and the
// buttons. `done` is set by Enter in the field and by "Done".
void section_editor_body(ui::Context& ctx, std::uint64_t tab_id, std::size_t bar, std::string& text, bool& focus,
                         bool& done, bool& remove);
// "Done" and "Remove label" on one row.
void section_editor_buttons(ui::Context& ctx, bool& done, bool& remove);

}  // namespace app
