// The item tag of each command item, and the way back from a chosen item's
// tag to its command.
//
// Tags 1 to 43 name the commands without payload (they are not the commands'
// numbers), 101 to 116 the measures-per-row items and 1000 onwards the
// Window menu's tab items. The two mappings are exact inverses over these
// tags; every other tag names no command.
#pragma once

#include <cstdint>
#include <optional>

#include "app/menu_command.h"

namespace native_menu {

inline constexpr std::int64_t MEASURES_PER_ROW_TAG_BASE = 100;
inline constexpr std::int64_t TAB_TAG_BASE = 1000;

std::int64_t tag_for(app::MenuCommand command);
std::optional<app::MenuCommand> command_for_tag(std::int64_t tag);

}  // namespace native_menu
