// Key equivalents of menu items and the key presses they answer to.
//
// The menu bar's Command modifier is Ctrl here and Option is Alt. A key is the
// character printed on the key without Shift, in lower case ('n', ',', '=',
// ']', '0'); '\0' stands for no key.
#pragma once

#include <string>

namespace native_menu {

struct Modifiers {
  bool ctrl = false;
  bool shift = false;
  bool alt = false;

  friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

inline constexpr Modifiers CTRL{.ctrl = true};
inline constexpr Modifiers SHIFT_CTRL{.ctrl = true, .shift = true};
inline constexpr Modifiers ALT_CTRL{.ctrl = true, .alt = true};
inline constexpr Modifiers PLAIN{};

struct KeyEquivalent {
  char key = '\0';
  Modifiers modifiers = CTRL;

  bool empty() const { return key == '\0'; }
  friend bool operator==(const KeyEquivalent&, const KeyEquivalent&) = default;
};

struct KeyPress {
  char key = '\0';
  Modifiers modifiers;
};

// True when the press chooses an item with this key equivalent: the same key
// and exactly the same modifiers. A "+" equivalent also answers to Shift with
// "=" (where "+" is the shifted "="), and to "+" with or without Shift.
bool matches(const KeyEquivalent& equivalent, const KeyPress& press);

// The text shown beside an item: "Ctrl+Shift+S", "Ctrl+,", "P"; empty for
// no key.
std::string label(const KeyEquivalent& equivalent);

}  // namespace native_menu
