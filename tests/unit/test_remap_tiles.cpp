// zofRemap with tiled images: the same pixels as in memory, the tile
// protocol band by band, the reports when a tile or a fetch fails, and every
// allocation failure of the walk.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "TovakZofHU.h"
#include "geometry/zofremap.h"
#include "ownseam.h"
#include "remap_model.h"
#include "support/common/images.h"
#include "support/common/pixels.h"
#include "support/common/report_log.h"
#include "support/common/seam.h"
#include "support/common/tiles.h"
#include "zoferr.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Calls = std::vector<TileCall>;

Report remapReport(int status, const char *message, int line)
{
    return {status, "zofRemap", message, "zofremap", line};
}

const Report kSourceFetch = remapReport(-1, "", 654);
const Report kTileWrite = remapReport(-2, "Error get tile to write", 739);
const Report kXMapFetch = remapReport(-1, "", 748);
const Report kYMapFetch = remapReport(-1, "", 757);

// The four images in memory, with ROIs that start inside tiles of 8 x 8 and
// 16 x 24, and their pixels as they were before any call.
struct Scene {
    ImagePtr src, dst, xMap, yMap;
    Bytes dstBefore;

    Scene(unsigned depth, int channels, int order, unsigned seed)
    {
        src = makeImage(makeShape(depth, channels, 41, 37, order));
        dst = makeImage(makeShape(depth, channels, 45, 52, order));
        xMap = makeImage(makeShape(ZOF_DEPTH_32F, 1, 43, 50));
        yMap = makeImage(makeShape(ZOF_DEPTH_32F, 1, 40, 51));
        if (!src || !dst || !xMap || !yMap)
            return;
        remap::fillSource(src.get(), seed);
        fillRandom(dst.get(), seed + 1);
        setRoi(src.get(), 0, 3, 2, 33, 31);
        setRoi(dst.get(), 0, 5, 3, 38, 47);
        setRoi(xMap.get(), 0, 2, 6, 40, 44);
        setRoi(yMap.get(), 0, 1, 1, 39, 45);
        remap::fillMap(xMap.get(), seed + 2, 3, 35);
        remap::fillMap(yMap.get(), seed + 3, 2, 32);
        dstBefore = pixelBytes(dst.get());
    }
    bool ok() const { return src && dst && xMap && yMap; }
    void reset() { memcpy(dst->imageData, dstBefore.data(), dstBefore.size()); }
};

// Tiled views of the scene's images, as chosen by `which` (bits: 1 source,
// 2 destination, 4 xMap, 8 yMap); the others are the images themselves.
struct TiledScene {
    std::unique_ptr<TiledImage> src, dst, xMap, yMap;
    ZofImage *s, *d, *x, *y;

    TiledScene(Scene &scene, int which, int tw, int th)
    {
        auto view = [&](std::unique_ptr<TiledImage> &t, ZofImage *image, int bit) {
            if (which & bit)
                t.reset(new TiledImage(image, tw, th));
            return t ? t->image() : image;
        };
        s = view(src, scene.src.get(), 1);
        d = view(dst, scene.dst.get(), 2);
        x = view(xMap, scene.xMap.get(), 4);
        y = view(yMap, scene.yMap.get(), 8);
    }

    // Every tile delivered was released, without a protocol fault.
    void expectAllReleased(const std::string &what) const
    {
        for (const TiledImage *t : {src.get(), dst.get(), xMap.get(), yMap.get()})
            if (t) {
                EXPECT_EQ(t->held(), 0) << what;
                EXPECT_TRUE(t->faults().empty()) << what << ": " << t->faults().front();
            }
    }
};

// WRITE then RELEASE for every tile of the destination's grid over the
// region, row by row.
Calls bandCalls(int firstCol, int firstRow, int nCols, int nRows)
{
    Calls calls;
    for (int i = 0; i < nRows; ++i)
        for (int j = 0; j < nCols; ++j) {
            calls.push_back({firstCol + j, firstRow + i, ZOF_TILE_WRITE});
            calls.push_back({firstCol + j, firstRow + i, ZOF_TILE_RELEASE});
        }
    return calls;
}

// The READ requests of a tiled image, sorted.
Calls readsOf(const TiledImage &t)
{
    Calls reads;
    for (const TileCall &c : t.calls())
        if (c.mode == ZOF_TILE_READ)
            reads.push_back(c);
    std::sort(reads.begin(), reads.end(),
              [](const TileCall &a, const TileCall &b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    return reads;
}

// A READ of every tile of a width x height image, row by row.
Calls everyTile(int width, int height, int tw, int th)
{
    Calls calls;
    for (int y = 0; y < (height + th - 1) / th; ++y)
        for (int x = 0; x < (width + tw - 1) / tw; ++x)
            calls.push_back({x, y, ZOF_TILE_READ});
    return calls;
}

std::string describe(int which, int tw, int th, int method)
{
    static const char *names[] = {"source", "destination", "xMap", "yMap"};
    std::string s;
    for (int b = 0; b < 4; ++b)
        if (which & (1 << b))
            s += std::string(s.empty() ? "" : " + ") + names[b];
    return s + " tiled " + std::to_string(tw) + " x " + std::to_string(th) + ", method " + std::to_string(method);
}

TEST(RemapTiles, EveryTilingGivesTheInMemoryPixels)
{
    struct Format {
        unsigned depth;
        int channels, order;
    } formats[] = {
        {ZOF_DEPTH_8U, 3, ZOF_ORDER_INTERLEAVED},
        {ZOF_DEPTH_16U, 2, ZOF_ORDER_PLANAR},
        {ZOF_DEPTH_32F, 1, ZOF_ORDER_INTERLEAVED},
        {ZOF_DEPTH_1U, 1, ZOF_ORDER_INTERLEAVED},
    };
    const int tilings[] = {1, 2, 4, 8, 15};
    const int sizes[][2] = {{8, 8}, {16, 24}};
    unsigned seed = 500;
    for (const Format &f : formats)
        for (int method = 0; method < 3; ++method) {
            Scene scene(f.depth, f.channels, f.order, seed += 10);
            ASSERT_TRUE(scene.ok());
            ImagePtr expected(zofCloneImage(scene.dst.get()));
            ASSERT_TRUE(expected);
            remap::modelRemap(scene.src.get(), scene.xMap.get(), scene.yMap.get(), expected.get(), method);
            const Bytes want = pixelBytes(expected.get());
            for (int which : tilings)
                for (const auto &size : sizes) {
                    const std::string what = std::to_string(f.depth) + " bits: " +
                                             describe(which, size[0], size[1], method);
                    scene.reset();
                    TiledScene tiled(scene, which, size[0], size[1]);
                    ReportLog log;
                    zofRemap(tiled.s, tiled.x, tiled.y, tiled.d, method);
                    EXPECT_TRUE(log.reports().empty()) << what;
                    EXPECT_EQ(pixelBytes(scene.dst.get()), want) << what;
                    tiled.expectAllReleased(what);
                    if (tiled.dst) {
                        // The region: 38 x 44 from (5, 3).
                        const int tw = size[0], th = size[1];
                        EXPECT_EQ(tiled.dst->calls(),
                                  bandCalls(5 / tw, 3 / th, (5 + 38 - 1) / tw - 5 / tw + 1,
                                            (3 + 44 - 1) / th - 3 / th + 1))
                            << what;
                    }
                    if (tiled.src) {
                        for (const TileCall &c : tiled.src->calls())
                            EXPECT_NE(c.mode, ZOF_TILE_WRITE) << what;
                        // Read whole once for every band: each tile of the
                        // 41 x 37 source exactly once.
                        EXPECT_EQ(readsOf(*tiled.src), everyTile(41, 37, size[0], size[1])) << what;
                    }
                }
        }
}

TEST(RemapTiles, AnUndeliveredDestinationTileEndsTheWalkThere)
{
    Scene scene(ZOF_DEPTH_8U, 3, ZOF_ORDER_INTERLEAVED, 800);
    ASSERT_TRUE(scene.ok());
    ImagePtr expected(zofCloneImage(scene.dst.get()));
    ASSERT_TRUE(expected);
    remap::modelRemap(scene.src.get(), scene.xMap.get(), scene.yMap.get(), expected.get(), ZOF_INTER_LINEAR);
    // 16 x 24 tiles over the region 38 x 44 from (5, 3): columns 0..2, rows 0..1.
    const int tw = 16, th = 24, nCols = 3, nRows = 2;
    // With a tiled source too, its whole copy is freed on the way out.
    for (int which : {2 | 4, 1 | 2 | 4}) {
        for (int k = 1; k <= nCols * nRows; ++k) {
            scene.reset();
            TiledScene tiled(scene, which, tw, th);
            tiled.dst->failOnRequest(k);
            ReportLog log;
            {
                SeamCounting counting;
                zofRemap(tiled.s, tiled.x, tiled.y, tiled.d, ZOF_INTER_LINEAR);
                EXPECT_EQ(ownSeamBalance(), 0) << which << " tile " << k;
            }
            EXPECT_EQ(log.reports(), std::vector<Report>{kTileWrite}) << k;
            Calls calls = bandCalls(0, 0, nCols, nRows);
            calls.resize(2 * k - 1); // the request for tile k, and nothing after it
            EXPECT_EQ(tiled.dst->calls(), calls) << k;
            tiled.expectAllReleased("tile " + std::to_string(k));
            // Bands before tile k hold their new pixels, the others their old.
            for (int y = 0; y < scene.dst->height; ++y)
                for (int x = 0; x < scene.dst->width; ++x) {
                    const int tile = (y / th) * nCols + x / tw + 1;
                    const ZofImage *from = tile < k ? expected.get() : nullptr;
                    for (int c = 0; c < 3; ++c) {
                        const uint32_t before =
                            scene.dstBefore[static_cast<size_t>(y) * scene.dst->widthStep + x * 3 + c];
                        ASSERT_EQ(getSample(scene.dst.get(), x, y, c), from ? getSample(from, x, y, c) : before)
                            << "tile " << k << " pixel (" << x << ", " << y << ")";
                    }
                }
        }
    }
}

TEST(RemapTiles, AnUndeliveredMapOrSourceTileReleasesTheBandAndLeavesTheStatus)
{
    Scene scene(ZOF_DEPTH_16U, 1, ZOF_ORDER_INTERLEAVED, 900);
    ASSERT_TRUE(scene.ok());
    struct Case {
        int which;   // tiled images, the failing one included
        int failing; // the image whose requests fail
        Report report;
    } cases[] = {
        {1 | 2, 1, kSourceFetch},
        {2 | 4, 4, kXMapFetch},
        {2 | 8, 8, kYMapFetch},
        {4 | 8, 8, kYMapFetch},
        {15, 4, kXMapFetch},
    };
    for (const Case &c : cases)
        for (int n = 1; n <= 7; n += 3) {
            const std::string what = describe(c.which, 8, 8, 1) + ", request " + std::to_string(n) + " of image " +
                                     std::to_string(c.failing) + " fails";
            scene.reset();
            TiledScene tiled(scene, c.which, 8, 8);
            TiledImage *failing = c.failing == 1 ? tiled.src.get() : c.failing == 4 ? tiled.xMap.get()
                                                                                    : tiled.yMap.get();
            failing->failOnRequest(n);
            ReportLog log;
            {
                SeamCounting counting;
                zofRemap(tiled.s, tiled.x, tiled.y, tiled.d, ZOF_INTER_LINEAR);
                EXPECT_EQ(ownSeamBalance(), 0) << what;
            }
            EXPECT_EQ(log.reports(), std::vector<Report>{c.report}) << what;
            EXPECT_EQ(ownGetErrStatus(), 0) << what;
            tiled.expectAllReleased(what);
            if (tiled.dst && !tiled.dst->calls().empty()) {
                EXPECT_EQ(tiled.dst->calls().back().mode, ZOF_TILE_RELEASE) << what;
            }
        }
}

TEST(RemapTiles, AChannelMismatchIsReportedOncePerBand)
{
    const Report mismatch = remapReport(
        -5, "Number of processed channels of srcImage != Number of processed channels of dstImage", 781);
    ImagePtr src = randomImage(makeShape(ZOF_DEPTH_8U, 3, 20, 20), 1);
    ImagePtr dstMem = randomImage(makeShape(ZOF_DEPTH_8U, 1, 16, 16), 2);
    ImagePtr xMap = makeImage(makeShape(ZOF_DEPTH_32F, 1, 16, 16));
    ImagePtr yMap = makeImage(makeShape(ZOF_DEPTH_32F, 1, 16, 16));
    ASSERT_TRUE(src && dstMem && xMap && yMap);
    const Bytes before = pixelBytes(dstMem.get());
    {
        // A 12 x 12 region from (4, 4) over 8 x 8 tiles: four bands.
        setRoi(dstMem.get(), 0, 4, 4, 12, 12);
        TiledImage dst(dstMem.get(), 8, 8);
        ReportLog log;
        zofRemap(src.get(), xMap.get(), yMap.get(), dst.image(), ZOF_INTER_NN);
        EXPECT_EQ(log.reports(), std::vector<Report>(4, mismatch));
        EXPECT_EQ(dst.calls(), bandCalls(0, 0, 2, 2));
        EXPECT_EQ(pixelBytes(dstMem.get()), before);
    }
    {
        // Only a map tiled: bands of 128 x 128 over the destination, here
        // one.
        TiledImage tiledX(xMap.get(), 8, 8);
        ReportLog log;
        zofRemap(src.get(), tiledX.image(), yMap.get(), dstMem.get(), ZOF_INTER_NN);
        EXPECT_EQ(log.reports(), std::vector<Report>{mismatch});
        EXPECT_EQ(tiledX.held(), 0);
    }
}

TEST(RemapTiles, AnUntiledDestinationIsWalkedInBandsOf128)
{
    // A 150 x 140 region from (100, 120): band columns 28 and 122 wide (the
    // first ends at x 128), band rows 8, 128 and 4 high.  The pixels are
    // those of one run; a channel mismatch is reported once per band.
    const Report mismatch = remapReport(
        -5, "Number of processed channels of srcImage != Number of processed channels of dstImage", 781);
    ImagePtr src = makeImage(makeShape(ZOF_DEPTH_8U, 1, 60, 50));
    ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 1, 260, 270));
    ImagePtr three = makeImage(makeShape(ZOF_DEPTH_8U, 3, 260, 270));
    ImagePtr xMap = makeImage(makeShape(ZOF_DEPTH_32F, 1, 150, 140));
    ImagePtr yMap = makeImage(makeShape(ZOF_DEPTH_32F, 1, 150, 140));
    ASSERT_TRUE(src && dst && three && xMap && yMap);
    remap::fillSource(src.get(), 5);
    fillRandom(dst.get(), 6);
    remap::fillMap(xMap.get(), 7, 0, 59);
    remap::fillMap(yMap.get(), 8, 0, 49);
    setRoi(dst.get(), 0, 100, 120, 150, 140);
    setRoi(three.get(), 0, 100, 120, 150, 140);
    ImagePtr expected(zofCloneImage(dst.get()));
    ASSERT_TRUE(expected);
    remap::modelRemap(src.get(), xMap.get(), yMap.get(), expected.get(), ZOF_INTER_CUBIC);
    TiledImage tiledY(yMap.get(), 16, 8);
    {
        ReportLog log;
        zofRemap(src.get(), xMap.get(), tiledY.image(), dst.get(), ZOF_INTER_CUBIC);
        EXPECT_TRUE(log.reports().empty());
        EXPECT_EQ(pixelBytes(dst.get()), pixelBytes(expected.get()));
        EXPECT_EQ(tiledY.held(), 0);
    }
    {
        ZofImage src3 = *three;
        src3.roi = nullptr;
        ReportLog log;
        zofRemap(&src3, xMap.get(), tiledY.image(), dst.get(), ZOF_INTER_NN);
        EXPECT_EQ(log.reports(), std::vector<Report>(2 * 3, mismatch));
    }
}

// A one-channel source into channel 2 of a three-channel destination: every
// band's working header selects that channel as the destination's ROI does,
// in tiles of the destination and in bands of 128 over an untiled one.
TEST(RemapTiles, EveryBandKeepsTheDestinationsChannelOfInterest)
{
    for (int which : {2, 4, 15})
        for (int method = 0; method < 3; ++method) {
            const std::string what = describe(which, 8, 16, method) + ", destination channel 2 of 3";
            ImagePtr src = makeImage(makeShape(ZOF_DEPTH_16U, 1, 30, 27));
            ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_16U, 3, 33, 29));
            ImagePtr xMap = makeImage(makeShape(ZOF_DEPTH_32F, 1, 31, 28));
            ImagePtr yMap = makeImage(makeShape(ZOF_DEPTH_32F, 1, 31, 28));
            ASSERT_TRUE(src && dst && xMap && yMap);
            remap::fillSource(src.get(), 1200 + method);
            fillRandom(dst.get(), 1210 + method);
            setRoi(src.get(), 0, 2, 1, 25, 24);
            setRoi(dst.get(), 2, 3, 5, 27, 22);
            remap::fillMap(xMap.get(), 1220 + method, 2, 26);
            remap::fillMap(yMap.get(), 1230 + method, 1, 24);
            ImagePtr expected(zofCloneImage(dst.get()));
            ASSERT_TRUE(expected);
            remap::modelRemap(src.get(), xMap.get(), yMap.get(), expected.get(), method);
            ASSERT_NE(pixelBytes(expected.get()), pixelBytes(dst.get())) << what;

            std::unique_ptr<TiledImage> ts, td, tx, ty;
            auto view = [&](std::unique_ptr<TiledImage> &t, ZofImage *image, int bit) {
                if (which & bit)
                    t.reset(new TiledImage(image, 8, 16));
                return t ? t->image() : image;
            };
            ZofImage *s = view(ts, src.get(), 1), *d = view(td, dst.get(), 2);
            ZofImage *x = view(tx, xMap.get(), 4), *y = view(ty, yMap.get(), 8);
            ReportLog log;
            zofRemap(s, x, y, d, method);
            EXPECT_TRUE(log.reports().empty()) << what;
            EXPECT_EQ(pixelBytes(dst.get()), pixelBytes(expected.get())) << what;
        }
}

// Every allocation the walk makes (the source copy, each band's map
// rectangles and the fetches' own buffers) failing in turn: one report of
// the fetch, the status left, every tile released, no leak; then the call
// that gets everything gives the in-memory pixels.
TEST(RemapTiles, EveryAllocationFailureOfTheWalkIsReportedOnce)
{
    Scene scene(ZOF_DEPTH_8U, 1, ZOF_ORDER_INTERLEAVED, 1000);
    ASSERT_TRUE(scene.ok());
    ImagePtr expected(zofCloneImage(scene.dst.get()));
    ASSERT_TRUE(expected);
    remap::modelRemap(scene.src.get(), scene.xMap.get(), scene.yMap.get(), expected.get(), ZOF_INTER_CUBIC);
    std::vector<int> linesSeen;
    for (long n = 1;; ++n) {
        scene.reset();
        TiledScene tiled(scene, 15, 16, 24);
        ReportLog log;
        ownSeamFailNth(n);
        zofRemap(tiled.s, tiled.x, tiled.y, tiled.d, ZOF_INTER_CUBIC);
        const long asked = ownSeamAllocations();
        EXPECT_EQ(ownSeamBalance(), 0) << "allocation " << n;
        ownSeamFailNth(0);
        tiled.expectAllReleased("allocation " + std::to_string(n));
        if (asked < n) {
            EXPECT_TRUE(log.reports().empty());
            EXPECT_EQ(pixelBytes(scene.dst.get()), pixelBytes(expected.get()));
            break;
        }
        ASSERT_EQ(log.reports().size(), 1u) << "allocation " << n;
        const Report &r = log.reports()[0];
        EXPECT_TRUE(r == kSourceFetch || r == kXMapFetch || r == kYMapFetch) << r;
        EXPECT_EQ(ownGetErrStatus(), 0);
        if (linesSeen.empty() || linesSeen.back() != r.line)
            linesSeen.push_back(r.line);
        ASSERT_LT(n, 1000);
    }
    // The source first, then the maps band by band.
    ASSERT_GE(linesSeen.size(), 3u);
    EXPECT_EQ(linesSeen[0], 654);
    EXPECT_EQ(linesSeen[1], 748);
    EXPECT_EQ(linesSeen[2], 757);
}

} // namespace
