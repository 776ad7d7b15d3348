/*
 * Checks the two functions that deal with key equivalents: matches, which decides whether a key
 * press triggers one, and label, which writes one out as text. Neither test needs a menu. The
 * matching test runs a table of pairs through a single loop, and the same label function names the
 * failing row.
 */
#include "native_menu/keys.h"

#include <gtest/gtest.h>

namespace {

using namespace native_menu;

TEST(KeyEquivalent, MatchesTheSameKeyWithExactlyTheSameModifiers) {
  struct Case {
    KeyEquivalent equivalent;
    KeyPress press;
    bool matches;
  };
  const Modifiers shift{.shift = true};
  const Modifiers alt{.alt = true};
  const Modifiers shift_alt_ctrl{.ctrl = true, .shift = true, .alt = true};
  // 'Z' with Ctrl alone still matches 'z', so letter case says nothing about Shift; only the
  // modifiers do. "+" is the exception to exact modifiers: it accepts '=' with Shift and '+' with
  // or without Shift, while '-' with Shift is refused.
  const Case cases[] = {
      {{'z', CTRL}, {'z', CTRL}, true},
      {{'z', CTRL}, {'Z', CTRL}, true},
      {{'z', CTRL}, {'z', SHIFT_CTRL}, false},  // Ctrl+Shift+Z is Redo's
      {{'z', SHIFT_CTRL}, {'z', CTRL}, false},
      {{'z', CTRL}, {'z', ALT_CTRL}, false},
      {{'z', CTRL}, {'z', PLAIN}, false},
      {{'z', CTRL}, {'y', CTRL}, false},
      {{'h', ALT_CTRL}, {'h', ALT_CTRL}, true},
      {{'h', ALT_CTRL}, {'h', shift_alt_ctrl}, false},
      {{'p', PLAIN}, {'p', PLAIN}, true},
      {{'p', PLAIN}, {'p', shift}, false},
      {{'p', PLAIN}, {'p', alt}, false},
      {{'p', PLAIN}, {'p', CTRL}, false},
      {{']', SHIFT_CTRL}, {']', SHIFT_CTRL}, true},
      {{']', SHIFT_CTRL}, {']', CTRL}, false},
      // "+" is Shift with "=" on many layouts, its own key on others and on the keypad
      {{'+', CTRL}, {'=', SHIFT_CTRL}, true},
      {{'+', CTRL}, {'+', CTRL}, true},
      {{'+', CTRL}, {'+', SHIFT_CTRL}, true},
      {{'+', CTRL}, {'=', CTRL}, false},
      {{'+', CTRL}, {'+', ALT_CTRL}, false},
      {{'-', CTRL}, {'-', CTRL}, true},
      {{'-', CTRL}, {'-', SHIFT_CTRL}, false},
      {{}, {'\0', CTRL}, false},  // no key equivalent matches nothing
  };
  for (const Case& c : cases) {
    EXPECT_EQ(matches(c.equivalent, c.press), c.matches)
        << label(c.equivalent) << " against '" << c.press.key << "' ctrl " << c.press.modifiers.ctrl << " shift "
        << c.press.modifiers.shift << " alt " << c.press.modifiers.alt;
  }
}

// The key comes last and a letter is written in upper case, so 's' with Shift and Ctrl reads
// "Ctrl+Shift+S". In "Ctrl++" the second plus is the key itself.
TEST(KeyEquivalent, LabelsNameCtrlAltShiftAndTheKey) {
  EXPECT_EQ(label({'s', SHIFT_CTRL}), "Ctrl+Shift+S");
  EXPECT_EQ(label({'h', ALT_CTRL}), "Ctrl+Alt+H");
  EXPECT_EQ(label({',', CTRL}), "Ctrl+,");
  EXPECT_EQ(label({'+', CTRL}), "Ctrl++");
  EXPECT_EQ(label({'p', PLAIN}), "P");
  EXPECT_EQ(label({}), "");
}

}  // namespace
