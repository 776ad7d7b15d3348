/*
 * Decides whether a key press chooses a menu item with a given key equivalent, and spells that
 * equivalent out as the text shown beside the item.
 */
#include "native_menu/keys.h"

namespace native_menu {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

bool matches(const KeyEquivalent& equivalent, const KeyPress& press) {
  if (equivalent.empty()) return false;
  const Modifiers& want = equivalent.modifiers;
  const Modifiers& got = press.modifiers;
  if (want.ctrl != got.ctrl || want.alt != got.alt) return false;
  const char key = lower(press.key);
  if (equivalent.key == '+' && !want.shift) return key == '+' || (key == '=' && got.shift);
  // The equivalent's key is compared as it stands, so it must be declared in lower case: 'S' would
  // never match, because the press has been folded to 's'.
  return key == equivalent.key && want.shift == got.shift;
}

std::string label(const KeyEquivalent& equivalent) {
  std::string text;
  if (equivalent.empty()) return text;
  if (equivalent.modifiers.ctrl) text += "Ctrl+";
  if (equivalent.modifiers.alt) text += "Alt+";
  if (equivalent.modifiers.shift) text += "Shift+";
  text += upper(equivalent.key);
  return text;
}

}  // namespace native_menu
