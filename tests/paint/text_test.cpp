#include "paint/text.h"
#include <gtest/gtest.h>
TEST(Text, Placeholder) { EXPECT_EQ(paint::decode_utf8("a").size(), 1u); }
