// The tiled-image fixture other tests rely on: what it serves, what it
// stores back and the protocol faults it notices.
#include <gtest/gtest.h>

#include <string.h>

#include "support/common/images.h"
#include "support/common/tiles.h"

namespace {

void call(TiledImage &t, int x, int y, int mode)
{
    t.tileInfo()->callBack(t.image(), x, y, mode);
}

TEST(TileFixture, ServesTilesCutFromTheImageAndStoresWrittenOnes)
{
    ImagePtr memory = makeImage({ZOF_DEPTH_16U, 3, 20, 10, ZOF_ORDER_PLANAR});
    for (int i = 0; i < memory->imageSize; ++i)
        memory->imageData[i] = static_cast<char>(i * 7);
    TiledImage t(memory.get(), 16, 8);
    EXPECT_EQ(t.tileStep(), 32);
    EXPECT_EQ(t.image()->imageData, nullptr);
    EXPECT_EQ(t.image()->tileInfo, t.tileInfo());

    // Tile (1, 1): columns 16..19 and rows 8..9 lie in the image.
    call(t, 1, 1, ZOF_TILE_READ);
    auto *tile = static_cast<unsigned char *>(t.tileInfo()->tileData);
    ASSERT_NE(tile, nullptr);
    for (int p = 0; p < 3; ++p) {
        const unsigned char *plane = tile + p * 8 * 32;
        const char *src = memory->imageData + (p * 10 + 8) * memory->widthStep + 16 * 2;
        EXPECT_EQ(memcmp(plane, src, 8), 0) << p;
        EXPECT_EQ(plane[8], TiledImage::kOutside);
        EXPECT_EQ(plane[2 * 32], TiledImage::kOutside); // row 10 is outside
    }
    call(t, 1, 1, ZOF_TILE_RELEASE);
    EXPECT_EQ(t.held(), 0);

    call(t, 0, 0, ZOF_TILE_WRITE);
    tile = static_cast<unsigned char *>(t.tileInfo()->tileData);
    memset(tile, 0x5A, 32 * 8 * 3);
    call(t, 0, 0, ZOF_TILE_RELEASE);
    EXPECT_EQ(static_cast<unsigned char>(memory->imageData[0]), 0x5A);
    EXPECT_EQ(static_cast<unsigned char>(memory->imageData[31]), 0x5A);
    EXPECT_NE(static_cast<unsigned char>(memory->imageData[32]), 0x5A); // column 16
    EXPECT_TRUE(t.faults().empty());
    EXPECT_EQ(t.calls(), (std::vector<TileCall>{{1, 1, ZOF_TILE_READ},
                                                {1, 1, ZOF_TILE_RELEASE},
                                                {0, 0, ZOF_TILE_WRITE},
                                                {0, 0, ZOF_TILE_RELEASE}}));
    EXPECT_EQ(t.requests(), 2);
}

TEST(TileFixture, FailsTheNthRequestAndNoticesProtocolFaults)
{
    ImagePtr memory = makeImage({ZOF_DEPTH_1U, 1, 20, 10});
    TiledImage t(memory.get(), 8, 8);
    t.failOnRequest(2);
    call(t, 0, 0, ZOF_TILE_READ);
    void *first = t.tileInfo()->tileData;
    EXPECT_NE(first, nullptr);
    call(t, 1, 0, ZOF_TILE_READ);
    EXPECT_EQ(t.tileInfo()->tileData, nullptr);
    call(t, 2, 0, ZOF_TILE_READ);
    EXPECT_NE(t.tileInfo()->tileData, nullptr);
    EXPECT_EQ(t.held(), 2);
    // Releasing tile 0 with tile 2's pointer still in tileData is a fault.
    call(t, 0, 0, ZOF_TILE_RELEASE);
    EXPECT_EQ(t.faults().size(), 1u);
    t.tileInfo()->tileData = first;
    call(t, 0, 0, ZOF_TILE_RELEASE);
    call(t, 3, 0, ZOF_TILE_READ); // beyond the image's 20 columns
    EXPECT_EQ(t.faults().size(), 2u);
    EXPECT_EQ(t.held(), 2); // tiles 2 and 3; the destructor frees them
}

} // namespace
