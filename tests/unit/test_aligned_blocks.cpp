// The aligned allocator.
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "TovakZofHU.h"
#include "ownmem.h"

namespace {

// Checks the aligned allocator's contract: null for sizes it cannot serve, 32-byte aligned blocks
// that can be written over their full length, and release calls that accept null.
TEST(AlignedBlocks, NonPositiveSizesGiveNull)
{
    // The smallest int is spelled as a subtraction because 2147483648 does not fit an int before
    // the minus applies.
    for (int n : {0, -1, -2147483647 - 1}) {
        EXPECT_EQ(ownAlignedAlloc(n), nullptr);
        EXPECT_EQ(ownAlignedAllocInts(n), nullptr);
    }
}

TEST(AlignedBlocks, SizesBeyondTheSignedRangeGiveNull)
{
    EXPECT_EQ(ownAlignedAlloc(0x7FFFFFFF), nullptr);
    EXPECT_EQ(ownAlignedAllocInts(0x20000000), nullptr); // 2^31 bytes
}

TEST(AlignedBlocks, BlocksAreAlignedAndWritable)
{
    for (int n : {1, 3, 31, 32, 33, 1000, 65537}) {
        auto *p = static_cast<unsigned char *>(ownAlignedAlloc(n));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u);
        memset(p, 0xA5, n);
        ownAlignedFree(p);
        auto *w = static_cast<int32_t *>(ownAlignedAllocInts(n));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(w) % 32, 0u);
        for (int i = 0; i < n; ++i)
            w[i] = i;
        // The int block goes back through zofDeleteROI, so that call must accept this allocator's
        // blocks too.
        zofDeleteROI(reinterpret_cast<ZofROI *>(w));
    }
}

// Exit code 3 shows that the last statement was reached after both releases.
TEST(AlignedBlocks, FreeIgnoresNull)
{
    // A null block is never looked behind: the process goes on normally.
    EXPECT_EXIT(
        {
            ownAlignedFree(nullptr);
            zofDeleteROI(nullptr);
            exit(3);
        },
        ::testing::ExitedWithCode(3), "");
}

} // namespace
