// The DIB import through the loaded library's export.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "TovakZofHU.h"
#include "dll/loader.h"

namespace {

// Appends the lowest byte first, so the layout is little-endian whatever the host's own order is.
void put32(std::vector<unsigned char> &v, unsigned x)
{
    for (int i = 0; i < 4; ++i)
        v.push_back(static_cast<unsigned char>(x >> (8 * i)));
}

// A 2 x 1 bitmap of `bits` bits with the rows given.
std::vector<unsigned char> bitmap(int bits, unsigned compression, const std::vector<unsigned char> &rows,
                                  const std::vector<unsigned> &table = {})
{
    std::vector<unsigned char> v;
    // The header is ten 32-bit words, 40 bytes, and starts with its own size. The colour table and
    // then the rows follow it directly.
    put32(v, 40);
    put32(v, 2);
    put32(v, 1);
    // Two 16-bit fields in one word: the plane count 1 in the low half and the bit count in the
    // high half, so 24 bits give 0x00180001.
    put32(v, 1u | static_cast<unsigned>(bits) << 16);
    put32(v, compression);
    put32(v, 0);
    put32(v, 0);
    put32(v, 0);
    put32(v, static_cast<unsigned>(table.size()));
    put32(v, 0);
    for (unsigned w : table)
        put32(v, w);
    v.insert(v.end(), rows.begin(), rows.end());
    return v;
}

TEST(DllDib, SharedAndConvertedImagesThroughTheExport)
{
    const auto translate = dllFunction<decltype(&zofTranslateDIB)>("zofTranslateDIB");
    const auto release = dllFunction<decltype(&zofDeallocate)>("zofDeallocate");
    ASSERT_TRUE(translate && release);

    // Two pixels of 3 bytes make 6, padded with two zeros to the 8 bytes a DIB row needs.
    const std::vector<unsigned char> rgb = bitmap(24, 0, {1, 2, 3, 4, 5, 6, 0, 0});
    // Starts at a value the call doesn't return, so the 0 checked below must have been written by
    // it.
    int clone = 7;
    ZofImage *shared = translate(rgb.data(), &clone);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(clone, 0);
    // The image points into the caller's bitmap, just past the 40-byte header, so rgb must outlive
    // it.
    EXPECT_EQ(reinterpret_cast<const unsigned char *>(shared->imageData), rgb.data() + 40);
    EXPECT_EQ(shared->widthStep, 8);
    release(shared, ZOF_FREE_ALL);

    // 5-5-5: 0x7FFF is 248 in every channel, 0x001F blue alone.
    const std::vector<unsigned char> words = bitmap(16, 0, {0xFF, 0x7F, 0x1F, 0x00});
    ZofImage *converted = translate(words.data(), &clone);
    ASSERT_NE(converted, nullptr);
    EXPECT_EQ(clone, 1);
    EXPECT_EQ(converted->dataOrder, ZOF_ORDER_PLANAR);
    // The planes lie one after another, each widthStep x height bytes long. Blue comes first,
    // which is why its row is 248, 248: a full 5-bit value, 31, times 8 is 248.
    const int plane = converted->widthStep * converted->height;
    const unsigned char want[3][2] = {{248, 248}, {248, 0}, {248, 0}};
    for (int c = 0; c < 3; ++c)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(static_cast<unsigned char>(converted->imageData[c * plane + x]), want[c][x]) << c << "," << x;
    release(converted, ZOF_FREE_ALL);
}

} // namespace
