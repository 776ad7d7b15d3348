// Duplicating measures: the studio toolbar's button, the menu's "Duplicate
// Measures" and Ctrl+D.
#pragma once

namespace app {
class VaroviApp;
}

namespace studio {

// Inserts copies of the selected measures (the measure range, else the bar
// of the cursor, the selected note or rest, else bar 0) right after them, as
// one undoable edit, and selects the copies as a range.
void duplicate_measures(app::VaroviApp& editor);

}  // namespace studio
