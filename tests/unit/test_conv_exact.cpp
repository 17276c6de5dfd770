// The 8U exact integer rows against the float rows they stand in for: the
// same bytes on seeded data, for kernels on both sides of each range the
// integer lanes can hold, every store of one kernel, and rows of any width.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "TovakZofHU.h"
#include "filters/zofcnv2d.h"
#include "support/common/seam.h"
#include "unit/conv_support.h"

namespace {

// Owns one kernel and the prepared set built around it, so a test can pass &set straight to the
// convolution calls. The set holds pointers into kernels and ops of the same object; use it in
// place, because a copy's set would still point into the original and both destructors would
// release the same weights.
struct OneKernelSet {
    KernelList kernels;
    ZofKernelOps ops = {};
    ZofKernelSet set = {};
    OneKernelSet(int nCols, int nRows, int anchorX, int anchorY, const std::vector<int> &w, int shift, int method)
    {
        kernels.add(nCols, nRows, anchorX, anchorY, w, shift);
        set.kernels = kernels.data();
        set.nKernels = 1;
        set.combineMethod = method;
        set.ops = &ops;
        // EXPECT, since gtest's ASSERT macros return from the function and cannot be used in a
        // constructor; a failed preparation is reported but the test body still runs.
        EXPECT_EQ(ownPrepareKernels(&set, 0, ZOF_DEPTH_8U), 0);
    }
    ~OneKernelSet() { ownReleaseKernelWeights(&set); }
};

struct KernelCase {
    const char *name;
    int nCols, nRows, anchorX, anchorY;
    std::vector<int> w;
    // Read only by the check on ownConvExactRows8u; the byte comparison runs for false cases too.
    bool exact; // the integer rows take it
};

std::vector<int> binomial5()
{
    const int b[5] = {1, 4, 6, 4, 1};
    std::vector<int> w;
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c)
            w.push_back(b[r] * b[c]);
    return w;
}

// The limits follow from a sample's top value of 255. With mixed signs, 128 * 255 = 32640 fits a
// signed 16-bit lane and 129 * 255 = 32895 does not. With no negative weight, 257 * 255 = 65535
// just fits an unsigned lane and 258 * 255 = 65790 does not.
std::vector<KernelCase> kernelCases()
{
    std::vector<KernelCase> cases = {
        {"binomial 3x3", 3, 3, 1, 1, {1, 2, 1, 2, 4, 2, 1, 2, 1}, true},
        {"binomial 5x5 (unsigned lanes)", 5, 5, 2, 2, binomial5(), true},
        {"sharpen", 3, 3, 1, 1, {0, -1, 0, -1, 5, -1, 0, -1, 0}, true},
        {"Sobel x", 3, 3, 1, 1, {-1, 0, 1, -2, 0, 2, -1, 0, 1}, true},
        {"Sobel y", 3, 3, 1, 1, {-1, -2, -1, 0, 0, 0, 1, 2, 1}, true},
        {"outer product with a common factor", 3, 2, 0, 1, {6, -9, 3, -4, 6, -2}, true},
        {"1x7 row", 7, 1, 3, 0, {1, -2, 3, 4, -5, 6, 7}, true},
        {"5x1 column", 1, 5, 0, 4, {3, 1, -4, 1, 5}, true},
        {"2x2 not a product", 2, 2, 1, 0, {1, 2, 3, -4}, true},
        {"6 taps not a product", 3, 3, 2, 2, {1, 0, 2, 0, 3, 0, 4, 0, -5}, true},
        {"signed limit: 128 on each side", 2, 1, 0, 0, {128, -128}, true},
        {"past the signed limit", 2, 1, 0, 0, {129, -1}, false},
        {"unsigned limit: 257", 2, 1, 1, 0, {200, 57}, true},
        {"past the unsigned limit", 2, 1, 1, 0, {200, 58}, false},
        {"all zeros", 2, 2, 0, 0, {0, 0, 0, 0}, false},
        {"one weight", 1, 1, 0, 0, {3}, true},
        {"wide weights", 3, 1, 1, 0, {70000, 0, -70000}, false},
    };
    // Random 4x3 kernels with small weights.
    std::mt19937 rng(11);
    // Weights run from -10 to 10, so twelve of them add up to at most 120 on either side, under
    // the signed limit of 128. That is why these cases can expect true whatever is drawn.
    for (int i = 0; i < 6; ++i) {
        std::vector<int> w;
        for (int k = 0; k < 12; ++k)
            w.push_back(static_cast<int>(rng() % 21) - 10);
        // A braced list is evaluated left to right, so the two anchor draws keep their order and
        // the fixed seed gives the same cases on each run.
        cases.push_back({"random 4x3", 4, 3, static_cast<int>(rng() % 4), static_cast<int>(rng() % 3), w, true});
    }
    return cases;
}

TEST(ConvExact, IntegerRowsGiveTheFloatRowsBytes)
{
    const int shifts[] = {0, 1, 4, 15, 16, 17, -1};
    const int methods[] = {0, 1, 2};
    const int pixelSteps[] = {1, 3, 4};
    const int widths[] = {1, 17, 37};
    int seed = 0;
    for (const KernelCase &kc : kernelCases())
        for (int shift : shifts)
            for (int method : methods) {
                OneKernelSet ks(kc.nCols, kc.nRows, kc.anchorX, kc.anchorY, kc.w, shift, method);
                const ZofConvKernel *k = ks.kernels.ints()[0];
                for (int ps : pixelSteps)
                    for (int width : widths) {
                        const int height = 3;
                        // The source is larger by the kernel's reach: a 4x3 kernel with width 17
                        // needs 20x5 pixels, so no window leaves the image.
                        ImagePtr src = randomImage(
                            makeShape(ZOF_DEPTH_8U, ps, width + kc.nCols - 1, height + kc.nRows - 1), ++seed);
                        ImagePtr fast = randomImage(makeShape(ZOF_DEPTH_8U, ps, width, height), ++seed);
                        // Both destinations start from the same random bytes, so a difference can
                        // come only from what the two calls write, including a pixel that just one
                        // of them skips.
                        ImagePtr plain = cloneOf(fast.get());
                        // Points at the source pixel under the anchor for the first output pixel,
                        // which puts that window's corner at the image's first byte.
                        const char *at = src->imageData + k->anchorY * src->widthStep + k->anchorX * ps;
                        ASSERT_EQ(ownConvAll8u(at, src->widthStep, ps, fast->imageData, fast->widthStep, ps, 0, width,
                                               height, nullptr, &ks.set),
                                  0);
                        ASSERT_EQ(ownConvAll8uPlain(at, src->widthStep, ps, plain->imageData, plain->widthStep, ps, 0,
                                                    width, height, nullptr, &ks.set),
                                  0);
                        ASSERT_TRUE(samePixels(fast.get(), plain.get()))
                            << kc.name << ", shift " << shift << ", method " << method << ", " << ps
                            << " samples a pixel, width " << width;
                    }
                // Whether the integer rows took the kernel at all (a
                // rectangle of no rows).
                unsigned char bytes[64] = {};
                EXPECT_EQ(ownConvExactRows8u(bytes + 32, 0, 1, bytes + 32, 0, 1, 0, &ks.set) == 0, kc.exact)
                    << kc.name;
            }
}

TEST(ConvExact, IntegerRowsWithoutTheirBufferWriteNothing)
{
    // A product kernel needs a row of sums; without it nothing is written.
    OneKernelSet ks(3, 3, 1, 1, {1, 2, 1, 2, 4, 2, 1, 2, 1}, 4, 0);
    ImagePtr src = randomImage(makeShape(ZOF_DEPTH_8U, 3, 22, 7), 1);
    ImagePtr dst = randomImage(makeShape(ZOF_DEPTH_8U, 3, 20, 5), 2);
    const std::vector<unsigned char> before = pixelBytes(dst.get());
    // Armed only after the set, images and saved bytes exist, so the failure falls on an
    // allocation inside the call under test.
    ownSeamFailNth(1);
    const int r = ownConvExactRows8u(src->imageData + src->widthStep + 3, src->widthStep, 3, dst->imageData,
                                     dst->widthStep, 20, 5, &ks.set);
    const long left = ownSeamBalance();
    ownSeamFailNth(0);
    EXPECT_EQ(r, ZOF_CONV_NO_MEMORY);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(pixelBytes(dst.get()), before);
}

} // namespace
