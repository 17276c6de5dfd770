// The allocation seam: the n-th request fails, the others go through, and
// pixel blocks count like aligned blocks.
#include <gtest/gtest.h>

#include "TovakZofHU.h"
#include "ownmem.h"
#include "ownseam.h"

namespace {

// Checks the switch that makes one chosen allocation fail, first on plain aligned blocks and then
// on an image's pixel block. The setting outlives the call that armed it, so this guard's
// destructor disarms it however a test ends, including an early return from a failed ASSERT.
struct SeamOff {
    ~SeamOff() { ownSeamFailNth(0); }
};

TEST(AllocationSeam, FailsOnlyTheNthRequest)
{
    SeamOff off;
    ownSeamFailNth(3);
    void *a = ownAlignedAlloc(16);
    void *b = ownAlignedAllocSize(16);
    void *c = ownAlignedAllocInts(4);
    void *d = ownAlignedAlloc(16);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(c, nullptr);
    EXPECT_NE(d, nullptr);
    // Four requests were made but the count is 3: the failing request is counted, the one after it
    // is not.
    EXPECT_EQ(ownSeamAllocations(), 3);
    for (void *p : {a, b, d})
        ownAlignedFree(p);
}

TEST(AllocationSeam, CountsPixelBlocks)
{
    SeamOff off;
    zofSetErrMode(ZOF_ErrorModeQuiet);
    ZofImage *image = zofCreateImageHeader(1, 0, ZOF_DEPTH_8U, "GRAY", "GRAY", 0, 0, 4, 8, 8,
                                           nullptr, nullptr, 0, nullptr);
    ASSERT_NE(image, nullptr);
    ownSeamFailNth(1);
    zofAllocateImage(image, 0, 0);
    EXPECT_EQ(image->imageData, nullptr);
    EXPECT_EQ(ownSeamAllocations(), 1);
    // Disarmed before the retry, so the same header that got no pixels can now receive them.
    ownSeamFailNth(0);
    zofAllocateImage(image, 0, 0);
    EXPECT_NE(image->imageData, nullptr);
    zofDeallocate(image, ZOF_FREE_ALL);
    zofSetErrStatus(0);
    zofSetErrMode(ZOF_ErrorModeLeaf);
}

} // namespace
