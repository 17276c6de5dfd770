// The colour conversions through the loaded library's exports.
#include <gtest/gtest.h>

#include <string.h>

#include "TovakZofHU.h"
#include "dll/loader.h"

namespace {

TEST(DllColour, RgbToHlsAndBackThroughTheExports)
{
    const auto create = dllFunction<decltype(&zofCreateImageHeader)>("zofCreateImageHeader");
    const auto allocate = dllFunction<decltype(&zofAllocateImage)>("zofAllocateImage");
    const auto release = dllFunction<decltype(&zofDeallocate)>("zofDeallocate");
    const auto toHls = dllFunction<decltype(&zofRGB2HLS)>("zofRGB2HLS");
    const auto toRgb = dllFunction<decltype(&zofHLS2RGB)>("zofHLS2RGB");
    ASSERT_TRUE(create && allocate && release && toHls && toRgb);

    ZofImage *rgb = create(3, 0, ZOF_DEPTH_8U, "RGB", "BGR", 0, 0, 4, 2, 1, nullptr, nullptr, 0, nullptr);
    ZofImage *hls = create(3, 0, ZOF_DEPTH_8U, "RGB", "RGB", 0, 0, 4, 2, 1, nullptr, nullptr, 0, nullptr);
    ASSERT_TRUE(rgb && hls);
    allocate(rgb, 1, 0);
    allocate(hls, 1, 0);
    // Blue first: (50, 100, 200) is red 200, green 100, blue 50; then white.
    const unsigned char in[6] = {50, 100, 200, 255, 255, 255};
    memcpy(rgb->imageData, in, 6);
    toHls(rgb, hls);
    // The conversion relabels its destination, which was created as "RGB". Four bytes are
    // compared, so the terminating zero counts.
    EXPECT_EQ(memcmp(hls->colorModel, "HLS\0", 4), 0);
    // Lightness is (200 + 50) / 2 = 125, saturation 150 / 250 = 0.6 of 255 = 153, and hue 20 of
    // 360 degrees, scaled to a byte, 14. White has no hue or saturation.
    const unsigned char want[6] = {14, 125, 153, 0, 255, 0};
    EXPECT_EQ(memcmp(hls->imageData, want, 6), 0);
    toRgb(hls, rgb);
    // The way back is not exact: the stored hue 14 is a little under 20 degrees, so green comes to
    // about 99.4 and is cut to 99. Blue also ends one lower.
    const unsigned char back[6] = {49, 99, 200, 255, 255, 255};
    EXPECT_EQ(memcmp(rgb->imageData, back, 6), 0);
    release(rgb, ZOF_FREE_ALL);
    release(hls, ZOF_FREE_ALL);
}

} // namespace
