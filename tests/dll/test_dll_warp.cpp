// The warp's exports as a host sees them: plain names, the stdcall doubles,
// results and reports through the loaded library's own error state.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "TovakZofHU.h"
#include "dll/loader.h"

namespace {

// Rotates and shifts a 4 x 3 image into a 10 x 10 one, computes the shift for a rotation about a
// point, and checks how a refused rotation is reported. Angles and shifts are doubles passed by
// value, so the pointer types must match the exports exactly; they are taken from the header.
// record collects the library's reports in seen, innermost function first.
struct WarpApi {
    decltype(&zofCreateImageHeader) create = dllFunction<decltype(create)>("zofCreateImageHeader");
    decltype(&zofAllocateImage) allocate = dllFunction<decltype(allocate)>("zofAllocateImage");
    decltype(&zofDeallocate) release = dllFunction<decltype(release)>("zofDeallocate");
    decltype(&zofRedirectError) redirectError = dllFunction<decltype(redirectError)>("zofRedirectError");
    decltype(&zofSetErrMode) setErrMode = dllFunction<decltype(setErrMode)>("zofSetErrMode");
    decltype(&zofSetErrStatus) setErrStatus = dllFunction<decltype(setErrStatus)>("zofSetErrStatus");
    decltype(&zofShear) shear = dllFunction<decltype(shear)>("zofShear");
    decltype(&zofRotate) rotate = dllFunction<decltype(rotate)>("zofRotate");
    decltype(&zofGetRotateShift) rotateShift = dllFunction<decltype(rotateShift)>("zofGetRotateShift");
};

struct Seen {
    int status, line;
    std::string func, module;
};
std::vector<Seen> seen;

// The message is left unnamed and not stored; the checks below use status, function, module and
// line.
int ZOF_STDCALL record(int status, const char *func, const char *, const char *module, int line)
{
    seen.push_back({status, line, func, module});
    return status;
}

TEST(DllWarp, RotateShearAndShiftThroughTheExports)
{
    const WarpApi api;
    ASSERT_TRUE(api.create && api.allocate && api.release && api.shear && api.rotate && api.rotateShift);
    ZofImage *src = api.create(1, 0, ZOF_DEPTH_8U, "GRAY", "G", 0, 0, 4, 4, 3, nullptr, nullptr, 0, nullptr);
    ZofImage *dst = api.create(1, 0, ZOF_DEPTH_8U, "GRAY", "G", 0, 0, 4, 10, 10, nullptr, nullptr, 0, nullptr);
    ASSERT_TRUE(src && dst);
    api.allocate(src, 0, 0);
    api.allocate(dst, 1, 0);
    // The source holds 1 to 12, none of them equal to the 0 that dst is filled with.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            src->imageData[y * src->widthStep + x] = static_cast<char>(1 + x + 4 * y);
    // 90 degrees with whole shifts: destination (x, y) = source (3 - y, x).
    api.rotate(src, dst, 90, 0, 3, ZOF_INTER_LINEAR);
    // The turned image is 3 wide and 4 high. Its corner (0, 0) takes source (3, 0) = 4, and (2, 3)
    // takes source (0, 2) = 9.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(dst->imageData[y * dst->widthStep + x], src->imageData[x * src->widthStep + 3 - y]);
    // A whole translation by the shear copies.
    api.shear(src, dst, 0, 0, 5, 6, ZOF_INTER_CUBIC);
    // Source (x, y) lands on (x + 5, y + 6), so the last pixel goes to (8, 8), still inside dst.
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(memcmp(dst->imageData + (y + 6) * dst->widthStep + 5, src->imageData + y * src->widthStep, 4), 0);
    // The shifts go in as well as out. This rotation takes (3, 4) to (4, -3), so keeping the point
    // in place needs (-1, 7); added to the 1 and 2 given here, that makes 0 and 9.
    double xs = 1, ys = 2;
    api.rotateShift(3, 4, 90, &xs, &ys);
    EXPECT_EQ(xs, 0.0);
    EXPECT_EQ(ys, 9.0);

    // A refusal reaches the library's handler, followed by the backtrace.
    api.setErrMode(ZOF_ErrorModeParent);
    ZofErrorHandler previous = api.redirectError(record);
    seen.clear();
    // 7 is not an accepted interpolation. The check sits in zofWarpAffine, and zofRotate then adds
    // its own report with status -1.
    api.rotate(src, dst, 30, 0, 0, 7);
    api.redirectError(previous);
    api.setErrStatus(0);
    api.setErrMode(ZOF_ErrorModeLeaf);
    // Stops the test before seen[1] could be read from a shorter list.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].status, -5);
    EXPECT_EQ(seen[0].func, "zofWarpAffine");
    EXPECT_EQ(seen[0].module, "zofwarp");
    EXPECT_EQ(seen[0].line, 983);
    EXPECT_EQ(seen[1].status, -1);
    EXPECT_EQ(seen[1].func, "zofRotate");
    EXPECT_EQ(seen[1].line, 1416);
    api.release(src, ZOF_FREE_ALL);
    api.release(dst, ZOF_FREE_ALL);
}

} // namespace
