// Allocation failures in the image core and the blur: each allocation of a
// call fails in turn through the allocation seam, and every time the call
// reports what it must, returns what it must and leaves nothing allocated.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "TovakZofHU.h"
#include "support/common/images.h"
#include "support/common/pixels.h"
#include "support/common/report_log.h"
#include "support/common/seam.h"
#include "support/common/tiles.h"
#include "zofsce.h"

namespace {

using Reports = std::vector<Report>;

const Report kPixels{-4, "zofAllocateImage", "for allocate image data", "zofalloc", 315};

Report copyReport(int status, const char *message, int line) { return {status, "zofCopy", message, "zofsce", line}; }
Report blurNoMemory(int line) { return {-4, "zofBlur", "Allocation failure", "zofBlur", line}; }

// Runs `call` with its n-th allocation failing for every n: the call that
// runs through must report nothing, and every failed call must leave nothing
// allocated.  `expect(n, reports)` checks each failed call's reports; `after(n)`
// runs after every call (n 0 for the one that ran through).  Returns how many
// allocations the call makes.
long checkFailures(const std::function<void()> &call, const std::function<void(long, const Reports &)> &expect,
                   const std::function<void(long)> &after = [](long) {})
{
    ReportLog log;
    return forEachAllocationFailure(
        [&] {
            log.clear();
            zofSetErrStatus(0);
        },
        call,
        [&](long n) {
            if (n == 0) {
                EXPECT_TRUE(log.reports().empty());
            } else {
                expect(n, log.reports());
                EXPECT_EQ(ownSeamBalance(), 0) << "allocation " << n;
            }
            after(n);
        });
}

// The same with the reports of the n-th failure given as want[n - 1].
void expectFailures(const std::function<void()> &call, const std::vector<Reports> &want,
                    const std::function<void(long)> &after = [](long) {})
{
    const long allocations = checkFailures(
        call,
        [&](long n, const Reports &got) {
            ASSERT_LE(static_cast<size_t>(n), want.size());
            EXPECT_EQ(got, want[static_cast<size_t>(n) - 1]) << "allocation " << n;
        },
        after);
    EXPECT_EQ(static_cast<size_t>(allocations), want.size());
}

TEST(CoreAllocationFailures, CloneReportsEachPartItCannotHave)
{
    ImagePtr src = randomImage(makeShape(ZOF_DEPTH_8U, 3, 9, 7), 1);
    setRoi(src.get(), 0, 1, 1, 5, 4);
    ZofImage *clone = nullptr;
    const Report header{-4, "zofCloneImage", "Not enough memory to allocate header for clone image", "zofClone", 57};
    const Report roi{-4, "zofCloneImage", "Not enough memory to allocate roi for clone image", "zofClone", 75};
    const Report data{-4, "zofCloneImage", "Not enough memory to allocate imageData for clone image", "zofClone", 88};
    expectFailures([&] { clone = zofCloneImage(src.get()); }, {{header}, {roi}, {kPixels, data}},
                   [&](long n) {
                       EXPECT_EQ(clone == nullptr, n != 0);
                       zofDeallocate(clone, ZOF_FREE_ALL);
                       clone = nullptr;
                   });
}

TEST(CoreAllocationFailures, CopyReportsItsCombinedMaskAndItsMaskedBitSteps)
{
    // Two masks, each with a mask of its own: the combined mask is made, and
    // ANDing the masks needs a combined mask of their masks in turn.
    ImagePtr src = randomImage(makeShape(ZOF_DEPTH_8U, 3, 9, 7), 1);
    ImagePtr dst = randomImage(makeShape(ZOF_DEPTH_8U, 3, 9, 7), 2);
    ImagePtr m1 = makeBitImage(9, 7, [](int x, int y) { return (x + y) % 2 != 0; });
    ImagePtr m2 = makeBitImage(9, 7, [](int x, int) { return x % 3 != 0; });
    ImagePtr m3 = makeBitImage(9, 7, [](int x, int) { return x % 2 != 0; });
    ImagePtr m4 = makeBitImage(9, 7, [](int, int y) { return y % 2 != 0; });
    src->mask = m1.get();
    dst->mask = m2.get();
    m1->mask = m3.get();
    m2->mask = m4.get();
    const Report zofAndNoMemory{-4, "zofAnd", "Out of memory", "zofand", 1647};
    expectFailures([&] { zofCopy(src.get(), dst.get()); },
                   {{copyReport(-4, "Allocation failure", 72)},
                    {kPixels, copyReport(-1, "", 72)},
                    {zofAndNoMemory, copyReport(-1, "", 77)},
                    {kPixels, zofAndNoMemory, copyReport(-1, "", 77)}});

    // 1U images: the mask's copy T, then the OR of T into the destination
    // (whose mask is combined with T's).
    m1->mask = m2->mask = nullptr;
    ImagePtr bitsA = makeBitImage(19, 7, [](int x, int y) { return (x + y) % 2 != 0; });
    ImagePtr bitsB = makeBitImage(19, 7, [](int x, int y) { return (x * y) % 2 != 0; });
    bitsA->mask = m1.get();
    bitsB->mask = m2.get();
    const Report zofOrNoMemory{-4, "zofOr", "Out of memory", "zofor", 1647};
    expectFailures([&] { zofCopy(bitsA.get(), bitsB.get()); },
                   {{copyReport(-4, "Allocation failure", 72)},
                    {kPixels, copyReport(-1, "", 72)},
                    {copyReport(-4, "Allocation failure", 96)},
                    {kPixels},
                    {zofOrNoMemory, copyReport(-1, "", 118)},
                    {kPixels, zofOrNoMemory, copyReport(-1, "", 118)}});
    src->mask = dst->mask = bitsA->mask = bitsB->mask = nullptr;
}

TEST(CoreAllocationFailures, BlurReportsOneAllocationFailureOnEveryWalk)
{
    // A masked 3 x 3 blur in memory, from source tiles, into destination
    // tiles and in place over tiles.  The mask image's header and pixels
    // come first (nothing is written after they fail); then each walk's
    // bordered copies and kernel rows, each failure one report of its walk.
    ImagePtr src = randomImage(makeShape(ZOF_DEPTH_8U, 3, 19, 17), 1);
    ImagePtr dst = randomImage(makeShape(ZOF_DEPTH_8U, 3, 19, 17), 2);
    ImagePtr mask = makeBitImage(19, 17, [](int x, int y) { return (x + y) % 2 != 0; });
    src->mask = mask.get();
    auto expectBlurFailure = [](const std::vector<int> &lines) {
        return [lines](long n, const Reports &got) {
            if (n == 1) {
                EXPECT_EQ(got, Reports{blurNoMemory(436)});
            } else if (n == 2) {
                EXPECT_EQ(got, (Reports{kPixels, blurNoMemory(441)}));
            } else {
                // One report of the blur, after the pixels a working image
                // of the walk could not have.
                ASSERT_FALSE(got.empty()) << "allocation " << n;
                ASSERT_LE(got.size(), 2u) << "allocation " << n;
                if (got.size() == 2)
                    EXPECT_EQ(got[0], kPixels);
                const Report &last = got.back();
                EXPECT_EQ(last.func + last.message + last.module, "zofBlurAllocation failurezofBlur");
                EXPECT_EQ(last.status, -4);
                EXPECT_NE(std::find(lines.begin(), lines.end(), last.line), lines.end())
                    << "allocation " << n << " line " << last.line;
            }
        };
    };
    const std::vector<unsigned char> before = pixelBytes(dst.get());
    long made = checkFailures([&] { zofBlur(src.get(), dst.get(), 3, 3, 1, 1); }, expectBlurFailure({501, 530}),
                              [&](long n) {
                                  if (n == 1 || n == 2) {
                                      EXPECT_EQ(pixelBytes(dst.get()), before);
                                  }
                              });
    EXPECT_GT(made, 3);
    {
        TiledImage tiled(src.get(), 8, 8);
        made = checkFailures([&] { zofBlur(tiled.image(), dst.get(), 3, 3, 1, 1); },
                             expectBlurFailure({530, 632}), [&](long) { EXPECT_EQ(tiled.held(), 0); });
        EXPECT_GT(made, 3);
        EXPECT_TRUE(tiled.faults().empty());
    }
    {
        TiledImage tiled(dst.get(), 8, 8);
        made = checkFailures([&] { zofBlur(src.get(), tiled.image(), 3, 3, 1, 1); },
                             expectBlurFailure({530, 743}), [&](long) { EXPECT_EQ(tiled.held(), 0); });
        EXPECT_GT(made, 3);
        EXPECT_TRUE(tiled.faults().empty());
    }
    {
        TiledImage tiled(src.get(), 8, 8);
        made = checkFailures([&] { zofBlur(tiled.image(), tiled.image(), 3, 3, 1, 1); },
                             expectBlurFailure({530, 901}), [&](long) { EXPECT_EQ(tiled.held(), 0); });
        EXPECT_GT(made, 3);
        EXPECT_TRUE(tiled.faults().empty());
    }
    src->mask = nullptr;
}

} // namespace
