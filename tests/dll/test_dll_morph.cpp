// The morphology as a host sees it: the four exports under their plain names,
// their results and their reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TovakZofHU.h"
#include "dll/loader.h"

namespace {

// Runs erosion, dilation, opening and closing on a small image whose results can be worked out by
// hand, then provokes three refusals and checks what the library reports. MorphApi looks up the
// functions anew in each test, and the assertions on its pointers come before the first call. In
// the second test the library calls record, which appends to g_seen; the list is cleared before
// the calls, so its indexes follow their order. The handler and error mode changed there are set
// again at the end.
struct MorphApi {
    decltype(&zofCreateImageHeader) create = dllFunction<decltype(create)>("zofCreateImageHeader");
    decltype(&zofAllocateImage) allocate = dllFunction<decltype(allocate)>("zofAllocateImage");
    decltype(&zofDeallocate) release = dllFunction<decltype(release)>("zofDeallocate");
    decltype(&zofCreateROI) createRoi = dllFunction<decltype(createRoi)>("zofCreateROI");
    decltype(&zofSetBorderMode) border = dllFunction<decltype(border)>("zofSetBorderMode");
    decltype(&zofSetErrMode) setErrMode = dllFunction<decltype(setErrMode)>("zofSetErrMode");
    decltype(&zofSetErrStatus) setErrStatus = dllFunction<decltype(setErrStatus)>("zofSetErrStatus");
    decltype(&zofRedirectError) redirectError = dllFunction<decltype(redirectError)>("zofRedirectError");
    decltype(&zofErode) erode = dllFunction<decltype(erode)>("zofErode");
    decltype(&zofDilate) dilate = dllFunction<decltype(dilate)>("zofDilate");
    decltype(&zofOpen) open = dllFunction<decltype(open)>("zofOpen");
    decltype(&zofClose) close = dllFunction<decltype(close)>("zofClose");
};

// The texts are copied, so an entry stays readable whatever becomes of the library's own buffers.
struct Seen {
    int status, line;
    std::string func, message, module;
};
std::vector<Seen> g_seen;

int ZOF_STDCALL record(int status, const char *func, const char *message, const char *module, int line)
{
    // Seen declares both integers first, so line comes second here although it is the handler's
    // last parameter.
    g_seen.push_back({status, line, func, message, module});
    return status;
}

// Without the cast, 200 would read as -56 where char is signed. Rows are found through widthStep
// because it may be larger than the width.
unsigned char at(const ZofImage *image, int x, int y) { return static_cast<unsigned char>(image->imageData[y * image->widthStep + x]); }

TEST(DllMorph, TheFourOperationsThroughTheExports)
{
    const MorphApi api;
    ASSERT_TRUE(api.create && api.allocate && api.release && api.border && api.erode && api.dilate && api.open &&
                api.close);
    // A 3 x 3 bright square with one bright pixel away from it, on a dark
    // 9 x 7 image with clamped borders.
    ZofImage *src = api.create(1, 0, ZOF_DEPTH_8U, "GRAY", "G", 0, 0, 4, 9, 7, nullptr, nullptr, 0, nullptr);
    ZofImage *dst = api.create(1, 0, ZOF_DEPTH_8U, "GRAY", "G", 0, 0, 4, 9, 7, nullptr, nullptr, 0, nullptr);
    ASSERT_TRUE(src && dst);
    // The background is 10 while dst starts at 0, so a pixel the operation fails to write cannot
    // pass for background.
    api.allocate(src, 1, 10);
    api.allocate(dst, 1, 0);
    api.border(src, ZOF_BORDER_CLAMP, ZOF_BORDER_SIDE_ALL, 0);
    for (int y = 1; y < 4; ++y)
        for (int x = 1; x < 4; ++x)
            src->imageData[y * src->widthStep + x] = static_cast<char>(200);
    src->imageData[5 * src->widthStep + 7] = static_cast<char>(250);

    api.erode(src, dst, 1);
    // Erosion takes the minimum of the 3 x 3 neighbourhood. Just (2, 2) has nine pixels of 200
    // around and under it; the lone 250 has dark neighbours and falls to 10.
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x)
            EXPECT_EQ(at(dst, x, y), x == 2 && y == 2 ? 200 : 10) << x << ", " << y;
    api.dilate(src, dst, 1);
    // Dilation takes the maximum, so the square grows from 1..3 to 0..4 in both directions. That
    // covers (0, 0) and (4, 4) but not column 5, and the lone pixel spreads to the corner (8, 6).
    EXPECT_EQ(at(dst, 0, 0), 200);
    EXPECT_EQ(at(dst, 4, 4), 200);
    EXPECT_EQ(at(dst, 5, 2), 10);
    EXPECT_EQ(at(dst, 8, 6), 250);
    // The opening keeps the square and removes the single pixel; the
    // closing keeps both.
    api.open(src, dst, 1);
    EXPECT_EQ(at(dst, 2, 2), 200);
    EXPECT_EQ(at(dst, 1, 1), 200);
    EXPECT_EQ(at(dst, 7, 5), 10);
    api.close(src, dst, 1);
    // The dilation turns the lone pixel into a 3 x 3 block of 250, and the erosion shrinks it back
    // to (7, 5). Its neighbour (6, 5) sees the 10 in column 5 and returns to the background.
    EXPECT_EQ(at(dst, 7, 5), 250);
    EXPECT_EQ(at(dst, 6, 5), 10);
    api.release(src, ZOF_FREE_ALL);
    api.release(dst, ZOF_FREE_ALL);
}

TEST(DllMorph, ChecksAreReportedToTheHostsHandler)
{
    const MorphApi api;
    ASSERT_TRUE(api.create && api.allocate && api.release && api.setErrMode && api.redirectError && api.erode &&
                api.close);
    ZofImage *image = api.create(1, 0, ZOF_DEPTH_8U, "GRAY", "G", 0, 0, 4, 5, 5, nullptr, nullptr, 0, nullptr);
    ZofImage *deep = api.create(1, 0, ZOF_DEPTH_16U, "GRAY", "G", 0, 0, 4, 5, 5, nullptr, nullptr, 0, nullptr);
    ASSERT_TRUE(image && deep);
    api.allocate(image, 1, 0);
    api.allocate(deep, 1, 0);
    ZofErrorHandler previous = api.redirectError(record);
    api.setErrMode(ZOF_ErrorModeParent);
    g_seen.clear();
    // Three different refusals: zero iterations, an 8-bit source with a 16-bit destination, and a
    // null source.
    api.erode(image, image, 0);
    api.close(image, deep, 1);
    api.close(nullptr, image, 1);
    // An ASSERT, since the lines below index three entries.
    ASSERT_EQ(g_seen.size(), 3u);
    EXPECT_EQ(g_seen[0].status, ZOF_STS_BAD_ARGUMENT);
    EXPECT_EQ(g_seen[0].func, "zofErode");
    EXPECT_EQ(g_seen[0].message, "Illegal number of iterations");
    EXPECT_EQ(g_seen[0].module, "ownMorph");
    // The reported line is a fixed part of the expected result, as is the name of the function the
    // host called.
    EXPECT_EQ(g_seen[0].line, 89);
    EXPECT_EQ(g_seen[1].func, "zofClose");
    EXPECT_EQ(g_seen[1].message, "SRC and DST depth are different");
    EXPECT_EQ(g_seen[1].line, 101);
    EXPECT_EQ(g_seen[2].status, ZOF_STS_NULL_HEADER);
    EXPECT_EQ(g_seen[2].message, "Incorrect Image");
    EXPECT_EQ(g_seen[2].line, 85);
    api.redirectError(previous);
    api.setErrMode(ZOF_ErrorModeLeaf);
    api.setErrStatus(0);
    api.release(image, ZOF_FREE_ALL);
    api.release(deep, ZOF_FREE_ALL);
}

} // namespace
