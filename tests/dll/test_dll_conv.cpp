// The convolution through the loaded library's exports: records made and
// released, integer and float kernels applied, and a refusal reported.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "TovakZofHU.h"
#include "dll/loader.h"

namespace {

// One call of the error handler. The texts are copied into strings, so they stay valid after the
// library's call has returned.
struct Seen {
    int status, line;
    std::string func, message, module;
};
// Filled by record, which as a plain function has no other place to put its results; a test clears
// it before it counts calls.
std::vector<Seen> g_seen;

// The library calls this through a ZofErrorHandler pointer, so the signature and ZOF_STDCALL must
// match that type. The three texts must not be null, as they are turned into std::string.
int ZOF_STDCALL record(int status, const char *func, const char *message, const char *module, int line)
{
    g_seen.push_back({status, line, func, message, module});
    return status;
}

TEST(DllConv, KernelsAreMadeAppliedAndReleasedThroughTheExports)
{
    const auto create = dllFunction<decltype(&zofCreateImageHeader)>("zofCreateImageHeader");
    const auto allocate = dllFunction<decltype(&zofAllocateImage)>("zofAllocateImage");
    const auto allocateFP = dllFunction<decltype(&zofAllocateImageFP)>("zofAllocateImageFP");
    const auto release = dllFunction<decltype(&zofDeallocate)>("zofDeallocate");
    const auto border = dllFunction<decltype(&zofSetBorderMode)>("zofSetBorderMode");
    const auto kernel = dllFunction<decltype(&zofCreateConvKernel)>("zofCreateConvKernel");
    const auto kernelChar = dllFunction<decltype(&zofCreateConvKernelChar)>("zofCreateConvKernelChar");
    const auto kernelFP = dllFunction<decltype(&zofCreateConvKernelFP)>("zofCreateConvKernelFP");
    const auto drop = dllFunction<decltype(&zofDeleteConvKernel)>("zofDeleteConvKernel");
    const auto dropFP = dllFunction<decltype(&zofDeleteConvKernelFP)>("zofDeleteConvKernelFP");
    const auto convolve = dllFunction<decltype(&zofConvolve2D)>("zofConvolve2D");
    const auto convolveFP = dllFunction<decltype(&zofConvolve2DFP)>("zofConvolve2DFP");
    const auto redirect = dllFunction<decltype(&zofRedirectError)>("zofRedirectError");
    const auto mode = dllFunction<decltype(&zofSetErrMode)>("zofSetErrMode");
    const auto status = dllFunction<decltype(&zofSetErrStatus)>("zofSetErrStatus");
    ASSERT_TRUE(create && allocate && allocateFP && release && border && kernel && kernelChar && kernelFP && drop &&
                dropFP && convolve && convolveFP && redirect && mode && status);

    // A row 0 10 20 30 under the given kernel (1, 2, 3) anchored at 0:
    // output x = 1 x src(x) + 2 x src(x - 1) + 3 x src(x - 2), shifted by 1,
    // with clamped borders.
    ZofImage *src = create(1, 0, ZOF_DEPTH_8U, "GRAY", "G", 0, 0, 4, 4, 1, nullptr, nullptr, 0, nullptr);
    ZofImage *dst = create(1, 0, ZOF_DEPTH_8U, "GRAY", "G", 0, 0, 4, 4, 1, nullptr, nullptr, 0, nullptr);
    ASSERT_TRUE(src && dst);
    allocate(src, 1, 0);
    allocate(dst, 1, 0);
    const unsigned char row[4] = {0, 10, 20, 30};
    memcpy(src->imageData, row, 4);
    border(src, ZOF_BORDER_CLAMP, ZOF_BORDER_SIDE_ALL, 0);
    const int w[3] = {1, 2, 3};
    // Three columns, one row, anchor (0, 0) and a right shift of 1 for the sum.
    ZofConvKernel *k = kernel(3, 1, 0, 0, w, 1);
    ASSERT_NE(k, nullptr);
    // The kernels go in as an array of pointers with a count, so a single one is passed by its
    // address.
    convolve(src, dst, &k, 1, ZOF_COMBINE_SUM);
    // (0 + 0 + 0) >> 1, (10 + 0 + 0) >> 1, (20 + 20 + 0) >> 1, (30 + 40 + 30) >> 1
    const unsigned char want[4] = {0, 5, 20, 50};
    EXPECT_EQ(memcmp(dst->imageData, want, 4), 0);
    drop(k);

    // Two signed-byte kernels, combined by their maximum.
    const signed char up[2] = {-1, 1}, down[2] = {1, -1};
    // With anchor 1 the first weight meets src(x + 1) and the second src(x). At x = 0 the first
    // kernel gives -10 and the second 10, so the maximum is the absolute difference.
    ZofConvKernel *pair[2] = {kernelChar(2, 1, 1, 0, up, 0), kernelChar(2, 1, 1, 0, down, 0)};
    ASSERT_TRUE(pair[0] && pair[1]);
    convolve(src, dst, pair, 2, ZOF_COMBINE_MAX);
    // x: |src(x + 1) - src(x)| with the right edge clamped.
    const unsigned char steps[4] = {10, 10, 10, 0};
    EXPECT_EQ(memcmp(dst->imageData, steps, 4), 0);
    drop(pair[0]);
    drop(pair[1]);

    ZofImage *f = create(1, 0, ZOF_DEPTH_32F, "GRAY", "G", 0, 0, 4, 3, 1, nullptr, nullptr, 0, nullptr);
    ZofImage *g = create(1, 0, ZOF_DEPTH_32F, "GRAY", "G", 0, 0, 4, 3, 1, nullptr, nullptr, 0, nullptr);
    ASSERT_TRUE(f && g);
    allocateFP(f, 1, 0.0f);
    allocateFP(g, 1, 0.0f);
    const float in[3] = {1.0f, -2.0f, 0.5f};
    memcpy(f->imageData, in, sizeof in);
    // Weights and samples are sums of powers of two, so the results are exact and can be compared
    // with ==. The middle one is 0.25 x 1 - 0.5 x 2 + 0.25 x 0.5 = -0.625.
    const float fw[3] = {0.25f, 0.5f, 0.25f};
    ZofConvKernelFP *kf = kernelFP(3, 1, 1, 0, fw);
    ASSERT_NE(kf, nullptr);
    convolveFP(f, g, &kf, 1, ZOF_COMBINE_SUM);
    float out[3];
    memcpy(out, g->imageData, sizeof out);
    // Constant borders of 0.
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], -0.625f);
    EXPECT_EQ(out[2], -0.25f);
    dropFP(kf);

    // A refusal reaches the handler with its own name, module and line.
    g_seen.clear();
    // The earlier handler is kept so that it can be put back once the two refusals have been
    // recorded.
    const ZofErrorHandler before = redirect(record);
    mode(ZOF_ErrorModeParent);
    // A size of 0 is refused: the handler is called once and no kernel is returned.
    EXPECT_EQ(kernel(0, 1, 0, 0, w, 0), nullptr);
    // This kernel is valid, so the second record can come only from the convolution. The source is
    // 8U and 4 wide, the destination 32F and 3 wide, so the pair is refused.
    k = kernel(3, 1, 0, 0, w, 1);
    convolve(src, f, &k, 1, 0);
    drop(k);
    // Handler, mode and status are put back before the assertions, because a failed ASSERT leaves
    // the test at once and would carry them into later tests on this thread.
    redirect(before);
    mode(ZOF_ErrorModeLeaf);
    status(0);
    // Exactly two records also means that making and dropping the valid kernel reported nothing.
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].status, -5);
    EXPECT_EQ(g_seen[0].func, "zofCreateConvKernel");
    EXPECT_EQ(g_seen[0].message, "(nRows<=0 || nCols<=0)");
    EXPECT_EQ(g_seen[0].module, "zofcnv2d");
    EXPECT_EQ(g_seen[0].line, 121);
    EXPECT_EQ(g_seen[1].func, "zofConvolve2D");
    EXPECT_EQ(g_seen[1].message, "Uncompatible images");
    EXPECT_EQ(g_seen[1].line, 1738);
    release(src, ZOF_FREE_ALL);
    release(dst, ZOF_FREE_ALL);
    release(f, ZOF_FREE_ALL);
    release(g, ZOF_FREE_ALL);
}

} // namespace
