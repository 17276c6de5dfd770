// zofResize as a host sees it: the plain stdcall export, a zoom, a
// super-sampling reduction and the reports of refusals through the loaded
// library's own error state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TovakZofHU.h"
#include "dll/loader.h"

namespace {

// Enlarges a 4 x 4 image to 8 x 8 and reduces it to 2 x 2, comparing the results with the source,
// then checks the reports of two refused calls. The scale is passed as a pair of integers per
// axis, destination before source, so 2, 1 doubles and 1, 2 halves. The library's reports go
// through record into seen, and the complete list is compared with the expected one. The previous
// handler is put back before that comparison.
struct ResizeApi {
    decltype(&zofCreateImageHeader) create = dllFunction<decltype(create)>("zofCreateImageHeader");
    decltype(&zofAllocateImage) allocate = dllFunction<decltype(allocate)>("zofAllocateImage");
    decltype(&zofDeallocate) release = dllFunction<decltype(release)>("zofDeallocate");
    decltype(&zofRedirectError) redirectError = dllFunction<decltype(redirectError)>("zofRedirectError");
    decltype(&zofSetErrMode) setErrMode = dllFunction<decltype(setErrMode)>("zofSetErrMode");
    decltype(&zofSetErrStatus) setErrStatus = dllFunction<decltype(setErrStatus)>("zofSetErrStatus");
    decltype(&zofResize) resize = dllFunction<decltype(resize)>("zofResize");
};

// The members stand in the order of the handler's parameters. Both record and the expected list
// fill them by position, so a reordering here has to be followed there. The unnamed namespace
// keeps this type apart from others called Seen in the same program.
struct Seen {
    int status;
    std::string func, message, module;
    int line;
    // Needed by the comparison of the two vectors at the end of the test.
    bool operator==(const Seen &o) const
    {
        return status == o.status && func == o.func && message == o.message && module == o.module && line == o.line;
    }
};
std::vector<Seen> seen;

int ZOF_STDCALL record(int status, const char *func, const char *message, const char *module, int line)
{
    seen.push_back({status, func, message, module, line});
    return status;
}

// The source goes up to 150, which a signed char would return as -106; the cast brings back 0 to
// 255.
unsigned char at(const ZofImage *image, int x, int y)
{
    return static_cast<unsigned char>(image->imageData[y * image->widthStep + x]);
}

TEST(DllResize, ZoomAndSuperSamplingThroughTheExport)
{
    const ResizeApi api;
    ASSERT_TRUE(api.create && api.allocate && api.release && api.resize);
    ZofImage *src = api.create(1, 0, ZOF_DEPTH_8U, "GRAY", "G", 0, 0, 4, 4, 4, nullptr, nullptr, 0, nullptr);
    ZofImage *big = api.create(1, 0, ZOF_DEPTH_8U, "GRAY", "G", 0, 0, 4, 8, 8, nullptr, nullptr, 0, nullptr);
    ZofImage *small = api.create(1, 0, ZOF_DEPTH_8U, "GRAY", "G", 0, 0, 4, 2, 2, nullptr, nullptr, 0, nullptr);
    ASSERT_TRUE(src && big && small);
    api.allocate(src, 0, 0);
    api.allocate(big, 1, 0);
    api.allocate(small, 1, 0);
    // Values run from 0 to 150 in steps of 10 and are all different, so a pixel taken from the
    // wrong place shows.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            src->imageData[y * src->widthStep + x] = static_cast<char>(10 * (x + 4 * y));
    // Nearest neighbour by 2: every source pixel becomes a 2 x 2 block.
    api.resize(src, big, 2, 1, 2, 1, ZOF_INTER_NN);
    // For example, (5, 2) in the large image comes from (2, 1), which holds 60.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(at(src, x / 2, y / 2), at(big, x, y)) << x << ", " << y;
    // Linear by 2 ends on the source's corners exactly.
    api.resize(src, big, 2, 1, 2, 1, ZOF_INTER_LINEAR);
    EXPECT_EQ(at(src, 0, 0), at(big, 0, 0));
    EXPECT_EQ(at(src, 3, 3), at(big, 7, 7));
    // Super-sampling by 2: each output pixel is the mean of a 2 x 2 block.
    api.resize(src, small, 1, 2, 1, 2, ZOF_INTER_SUPER);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            // The first block is 0, 10, 40 and 50: sum 100, mean 25. Each block's sum is its first
            // value times 4 plus 100, so the division leaves no remainder and rounding plays no
            // part.
            const int sum = at(src, 2 * x, 2 * y) + at(src, 2 * x + 1, 2 * y) + at(src, 2 * x, 2 * y + 1) +
                            at(src, 2 * x + 1, 2 * y + 1);
            EXPECT_EQ(sum / 4, at(small, x, y)) << x << ", " << y;
        }

    // Refusals reach the library's handler; a zoom's adds the resize's -1.
    api.setErrMode(ZOF_ErrorModeParent);
    ZofErrorHandler previous = api.redirectError(record);
    seen.clear();
    // Super-sampling is for reduction, and 2 > 1 breaks that condition. The next call passes 7,
    // which is none of the modes the zoom accepts.
    api.resize(src, big, 2, 1, 2, 1, ZOF_INTER_SUPER);
    api.resize(src, big, 2, 1, 2, 1, 7);
    api.redirectError(previous);
    api.setErrStatus(0);
    api.setErrMode(ZOF_ErrorModeLeaf);
    const std::vector<Seen> expected = {
        {-5, "zofResize", "(xDst > xSrc || yDst > ySrc)", "zofresiz", 55},
        {-5, "zofZoom",
         "interpolate != ZOF_INTER_NN && interpolate != ZOF_INTER_LINEAR && interpolate != ZOF_INTER_CUBIC", "zofZoom",
         813},
        {-1, "zofResize", "", "zofresiz", 58},
    };
    // Vectors compare by size first, so a missing or extra report fails as well as a differing
    // one. Two calls give three entries.
    EXPECT_TRUE(expected == seen);
    api.release(src, ZOF_FREE_ALL);
    api.release(big, ZOF_FREE_ALL);
    api.release(small, ZOF_FREE_ALL);
}

} // namespace
