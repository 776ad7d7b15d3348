// Short texts kept inline, longer ones on the heap: the value behaves the same
// on both sides of the boundary.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "notation/short_text.h"

namespace {

using notation::ShortText;

// Empty, inline, exactly the inline capacity, one byte past it, long, and
// multi-byte characters straddling the boundary.
const std::string kTexts[] = {"", "p", "staccato", std::string(15, 'a'), std::string(16, 'b'),
                              std::string(300, 'c'), "hal-le-lu-jah \u00e9\u00e9", "\U0001D11E\U0001D11E\U0001D11E\U0001D11E"};

TEST(ShortText, HoldsEveryLengthAsAValue) {
  for (const std::string& text : kTexts) {
    SCOPED_TRACE(text.size());
    const ShortText t(text);
    EXPECT_EQ(t.size(), text.size());
    EXPECT_EQ(t.empty(), text.empty());
    EXPECT_EQ(t.view(), text);
    EXPECT_EQ(t.str(), text);
    EXPECT_EQ(std::string(t.begin(), t.end()), text);

    ShortText copy = t;
    EXPECT_EQ(copy, t);
    copy += "!";
    EXPECT_EQ(copy.view(), text + "!");
    EXPECT_EQ(t.view(), text) << "the copy is independent";

    ShortText moved = std::move(copy);
    EXPECT_EQ(moved.view(), text + "!");
    EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): a moved-from text is empty

    moved.clear();
    EXPECT_TRUE(moved.empty());
    EXPECT_EQ(moved, "");
  }
}

TEST(ShortText, AssignsBetweenInlineAndHeap) {
  for (const std::string& from : kTexts) {
    for (const std::string& to : kTexts) {
      ShortText a(from);
      const ShortText b(to);
      a = b;
      EXPECT_EQ(a.view(), to);
      ShortText c(from);
      c = ShortText(to);
      EXPECT_EQ(c.view(), to);
      ShortText d(from);
      d = to;
      EXPECT_EQ(d.view(), to);
    }
    ShortText self(from);
    const ShortText& alias = self;
    self = alias;
    EXPECT_EQ(self.view(), from);
    self += self.view();  // appending its own bytes
    EXPECT_EQ(self.view(), from + from);
  }
}

TEST(ShortText, ComparesBytes) {
  EXPECT_EQ(ShortText(std::string(40, 'x')), ShortText(std::string(40, 'x')));
  EXPECT_NE(ShortText(std::string(40, 'x')), ShortText(std::string(41, 'x')));
  EXPECT_NE(ShortText("mf"), ShortText("mp"));
  EXPECT_EQ(ShortText("mf"), "mf");
  EXPECT_LT(ShortText("a"), ShortText(std::string(20, 'b')));
  EXPECT_EQ(ShortText(std::string_view("a\0b", 3)).size(), 3u);
}

}  // namespace
