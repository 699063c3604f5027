// OpenFence: a continuation holds only while no newer open and no close came after its own.
#include "ui/player/open_fence.h"

#include <gtest/gtest.h>

TEST(OpenFenceTest, OnlyTheNewestOpenHolds) {
    OpenFence fence;
    const int first = fence.open();
    EXPECT_TRUE(fence.holds(first));
    const int second = fence.open();
    EXPECT_FALSE(fence.holds(first));
    EXPECT_TRUE(fence.holds(second));
    EXPECT_EQ(fence.current(), second);

    // A close (covered, failed, gone) stands the open down and the next open is new again.
    fence.close();
    EXPECT_FALSE(fence.holds(second));
    const int third = fence.open();
    EXPECT_TRUE(fence.holds(third));
    EXPECT_NE(third, second);
}
