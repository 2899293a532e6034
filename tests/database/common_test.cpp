/*
 * Checks that hex_text writes 0x, then upper-case digits without leading zeros, up to the full
 * 64-bit range.
 */
#include "database/common.h"

#include <gtest/gtest.h>

namespace idscout {
namespace {

TEST(Common, HexText) {
  EXPECT_EQ(hex_text(0), u"0x0");
  EXPECT_EQ(hex_text(0x78), u"0x78");
  EXPECT_EQ(hex_text(4096), u"0x1000");
  EXPECT_EQ(hex_text(0xA001), u"0xA001");
  EXPECT_EQ(hex_text(UINT64_MAX), u"0xFFFFFFFFFFFFFFFF");
}

}  // namespace
}  // namespace idscout
