// zofRemap through the loaded library: a remap of images made by the
// library's own exports, and a refusal reaching the host's handler.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "TovakZofHU.h"
#include "dll/loader.h"

namespace {

// Remaps a small three-channel image through two coordinate maps and checks each sample, then
// provokes two refusals and checks their reports. The images and the float maps are created and
// allocated by the library itself; the test fills them through imageData and widthStep. For the
// refusals, record copies what the library passes to it into g_seen, which is cleared first and
// read after the library's error state has been reset. Both tests check the looked-up pointers
// with ok() before they call through them.
struct RemapApi {
    decltype(&zofCreateImageHeader) create = dllFunction<decltype(create)>("zofCreateImageHeader");
    decltype(&zofAllocateImage) allocate = dllFunction<decltype(allocate)>("zofAllocateImage");
    decltype(&zofAllocateImageFP) allocateFP = dllFunction<decltype(allocateFP)>("zofAllocateImageFP");
    decltype(&zofDeallocate) release = dllFunction<decltype(release)>("zofDeallocate");
    decltype(&zofRedirectError) redirectError = dllFunction<decltype(redirectError)>("zofRedirectError");
    decltype(&zofSetErrMode) setErrMode = dllFunction<decltype(setErrMode)>("zofSetErrMode");
    decltype(&zofSetErrStatus) setErrStatus = dllFunction<decltype(setErrStatus)>("zofSetErrStatus");
    decltype(&zofRemap) remap = dllFunction<decltype(remap)>("zofRemap");
    bool ok() const { return create && allocate && allocateFP && release && redirectError && setErrMode && remap; }
};

struct Seen {
    int status, line;
    std::string func, message, module;
};
std::vector<Seen> g_seen;

// Called by the library, so the convention must be the one it expects. The texts become
// std::string objects and therefore must not be null.
int ZOF_STDCALL record(int status, const char *func, const char *message, const char *module, int line)
{
    g_seen.push_back({status, line, func, message, module});
    return status;
}

// widthStep counts bytes, so the row offset is added to the char pointer before the cast; added to
// a float pointer it would go four times too far.
float *mapRow(ZofImage *map, int y) { return reinterpret_cast<float *>(map->imageData + y * map->widthStep); }

TEST(DllRemap, ShiftsAndBlendsThroughTheExport)
{
    const RemapApi api;
    ASSERT_TRUE(api.ok());
    ZofImage *src = api.create(3, 0, ZOF_DEPTH_8U, "RGB", "BGR", 0, 0, 4, 6, 4, nullptr, nullptr, 0, nullptr);
    ZofImage *dst = api.create(3, 0, ZOF_DEPTH_8U, "RGB", "BGR", 0, 0, 4, 5, 4, nullptr, nullptr, 0, nullptr);
    ZofImage *xMap = api.create(1, 0, ZOF_DEPTH_32F, "GRAY", "G", 0, 0, 4, 5, 4, nullptr, nullptr, 0, nullptr);
    ZofImage *yMap = api.create(1, 0, ZOF_DEPTH_32F, "GRAY", "G", 0, 0, 4, 5, 4, nullptr, nullptr, 0, nullptr);
    ASSERT_TRUE(src && dst && xMap && yMap);
    api.allocate(src, 0, 0);
    // The fill of 9 marks pixels the remap leaves alone. Column 4 must still hold it afterwards,
    // where a repeated edge would give 20 or more.
    api.allocate(dst, 1, 9);
    // The maps hold floats and use the floating-point allocator. No fill is asked for, since the
    // loops below write each element.
    api.allocateFP(xMap, 0, 0.0f);
    api.allocateFP(yMap, 0, 0.0f);
    // Sample c of pixel (x, y) is 40 y + 4 x + c; the maps read half a
    // pixel to the right, except the last column, which points outside.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            for (int c = 0; c < 3; ++c)
                src->imageData[y * src->widthStep + 3 * x + c] = static_cast<char>(40 * y + 4 * x + c);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            // Valid source columns are 0 to 5, so 6.0 lies outside.
            mapRow(xMap, y)[x] = x == 4 ? 6.0f : x + 0.5f;
            mapRow(yMap, y)[x] = static_cast<float>(y);
        }
    api.remap(src, xMap, yMap, dst, ZOF_INTER_LINEAR);
    // Halfway between two neighbours the sample is their mean, 2 more than the left one. For (1,
    // 2) and c = 0 the neighbours are 84 and 88, giving 86 = 40 x 2 + 4 + 2.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(static_cast<unsigned char>(dst->imageData[y * dst->widthStep + 3 * x + c]),
                          x == 4 ? 9 : 40 * y + 4 * x + 2 + c)
                    << x << ", " << y << ", " << c;
    for (ZofImage *image : {src, dst, xMap, yMap})
        api.release(image, ZOF_FREE_ALL);
}

TEST(DllRemap, RefusalsReachTheHostsHandler)
{
    const RemapApi api;
    ASSERT_TRUE(api.ok());
    ZofImage *image = api.create(1, 0, ZOF_DEPTH_8U, "GRAY", "G", 0, 0, 4, 4, 4, nullptr, nullptr, 0, nullptr);
    ZofImage *map = api.create(1, 0, ZOF_DEPTH_32F, "GRAY", "G", 0, 0, 4, 4, 4, nullptr, nullptr, 0, nullptr);
    ASSERT_TRUE(image && map);
    api.allocate(image, 1, 0);
    api.allocateFP(map, 1, 0.0f);
    g_seen.clear();
    api.redirectError(record);
    api.setErrMode(ZOF_ErrorModeParent);
    // Source and destination are the same image, which is refused. One map serves for both
    // coordinates, as the refusal does not depend on its contents.
    api.remap(image, map, map, image, ZOF_INTER_NN);
    api.remap(nullptr, map, map, image, ZOF_INTER_NN);
    // The error state is reset before the assertions, because a failed ASSERT leaves the test at
    // once and would skip it.
    api.setErrStatus(0);
    api.setErrMode(ZOF_ErrorModeLeaf);
    api.redirectError(nullptr);
    // Guards the indexing below, and shows that each call made one report.
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].status, ZOF_STS_BAD_ARGUMENT);
    EXPECT_EQ(g_seen[0].func, "zofRemap");
    EXPECT_EQ(g_seen[0].message, "This function is not in-place function");
    EXPECT_EQ(g_seen[0].module, "zofremap");
    EXPECT_EQ(g_seen[0].line, 849);
    EXPECT_EQ(g_seen[1].status, ZOF_STS_NULL_HEADER);
    EXPECT_EQ(g_seen[1].message, "Incorrect Image");
    EXPECT_EQ(g_seen[1].line, 840);
    api.release(image, ZOF_FREE_ALL);
    api.release(map, ZOF_FREE_ALL);
}

} // namespace
