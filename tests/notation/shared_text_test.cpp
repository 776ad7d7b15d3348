/*
 * Checks text whose copies share one buffer, so that copying a source with megabytes of data stays
 * cheap. Equality still goes by contents, and the Base64 check is available from any copy.
 */
#include <gtest/gtest.h>

#include "notation/score_settings.h"

namespace {

using notation::SharedText;

TEST(SharedText, CopiesShareTheBufferAndEqualityComparesContents) {
  const SharedText a(std::string("QUJD"));
  const SharedText copy = a;
  EXPECT_TRUE(copy.shares_buffer_with(a));
  const SharedText other(std::string("QUJD"));
  EXPECT_FALSE(other.shares_buffer_with(a));
  EXPECT_EQ(other, a);
  EXPECT_NE(SharedText("QUJE"), a);
  // A default-constructed text equals an explicitly empty one and can be viewed.
  EXPECT_EQ(SharedText(), SharedText(""));
  EXPECT_EQ(SharedText().view(), "");
}

TEST(SharedText, CopyingASourceCopiesNoData) {
  notation::ScoreSource source;
  source.extension = "pdf";
  source.data = SharedText(std::string(1 << 20, 'A'));
  const notation::ScoreSource copy = source;
  EXPECT_TRUE(copy.data.shares_buffer_with(source.data));
  EXPECT_EQ(copy, source);
  notation::ScoreSource changed = copy;
  // Assigning new text gives this source another buffer; writing into the shared one would alter
  // all its copies.
  changed.data = SharedText(std::string(1 << 20, 'B'));
  EXPECT_NE(changed, source);
  EXPECT_EQ(source.data.view().front(), 'A');  // the original buffer is untouched
}

TEST(SharedText, RemembersTheBase64Check) {
  const SharedText good("Zm9v");
  EXPECT_EQ(good.base64_decoded_length(), 3u);
  EXPECT_EQ(SharedText(good).base64_decoded_length(), 3u);  // same buffer, same answer
  EXPECT_FALSE(SharedText("Zm9").base64_decoded_length());
  // Empty text is valid with length zero, unlike malformed text, which has no length.
  EXPECT_EQ(SharedText().base64_decoded_length(), 0u);
}

}  // namespace
