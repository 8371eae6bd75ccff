/*
 * Walks the error texts by negated index, checking prefix and length, then pins three exact
 * strings and the null results beyond them.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "H264IFrameDecoder/ErrorTextTable.h"

TEST(ErrorTextTable, EveryTextHasThePrefixAndFits) {
  for (int i = 0; i < kErrorTextCount; ++i) {
    const char* t = ErrorText(-i);
    ASSERT_NE(t, nullptr);
    // The 18 characters compared include the space after the name.
    EXPECT_EQ(std::strncmp(t, "H264IFRAMEDECODER ", 18), 0) << i;
    EXPECT_LT(std::strlen(t), static_cast<size_t>(kErrorTextBytes)) << i;
  }
  EXPECT_STREQ(ErrorText(-1), "H264IFRAMEDECODER Error in Bitstream");
  EXPECT_STREQ(ErrorText(-33), "H264IFRAMEDECODER Invalid Coeff Level Error");
  EXPECT_STREQ(ErrorText(-55), "H264IFRAMEDECODER Error LOCK and GET Buffer failed");
  EXPECT_EQ(ErrorText(-56), nullptr);
  EXPECT_EQ(ErrorText(1), nullptr);
}
