// The morphology over tiles, and its failures: undelivered tiles and every
// allocation that can fail.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "TovakZofHU.h"
#include "filters/ownMorph.h"
#include "ownseam.h"
#include "support/common/images.h"
#include "support/common/morph_model.h"
#include "support/common/pixels.h"
#include "support/common/report_log.h"
#include "support/common/tiles.h"
#include "zoferr.h"

namespace {

// Erode and Dilate take one pass over the rows, Open and Close two, so looping over the four
// covers both row drivers that expectedRequests describes.
const MorphOp kOps[] = {MorphOp::Erode, MorphOp::Dilate, MorphOp::Open, MorphOp::Close};

// Builds the report a test expects from ownMorph. Reports are compared whole, so the last number
// must match as well: in this file 142 goes with a tile that could not be read, 143 with one that
// could not be written, and 140 and 141 with allocations.
Report morphReport(MorphOp op, int status, const char *message, int line)
{
    return {status, morphName(op), message, "ownMorph", line};
}

// The cast is needed because zofCloneImage takes a non-const pointer. The ImagePtr owns the clone.
// Callers that want a mask on it attach one themselves and detach it again, because the mask
// belongs to an ImagePtr of its own.
ImagePtr clone(const ZofImage *image) { return ImagePtr(zofCloneImage(const_cast<ZofImage *>(image))); }


// The text must equal, character for character, what TiledImage records when a tile is released
// while its entry in tileData holds no pointer. expectNothingAfter compares against it to show
// that a withheld tile is still released once.
std::string releaseFault(int x, int y)
{
    return "release without that tile's pointer in tileData: (" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

// Gives each side a different mode, so that a row or column folded by the wrong side's rule
// changes the pixels. The constant 1 can be held by each depth the test uses, 1U included.
void setBorders(ZofImage *image)
{
    zofSetBorderMode(image, ZOF_BORDER_MIRROR, ZOF_BORDER_SIDE_TOP, 0);
    zofSetBorderMode(image, ZOF_BORDER_CONST, ZOF_BORDER_SIDE_BOTTOM, 1);
    zofSetBorderMode(image, ZOF_BORDER_PERIODIC, ZOF_BORDER_SIDE_LEFT, 0);
    zofSetBorderMode(image, ZOF_BORDER_CLAMP, ZOF_BORDER_SIDE_RIGHT, 0);
}

// ---- results ------------------------------------------------------------------

TEST(MorphTiles, TiledImagesGiveTheUntiledResults)
{
    // The expected pixels come from morphModel on untiled memory. The same operation then runs
    // with the source, the destination or both behind tiles, or in place on one tiled image, and
    // must leave the same samples.
    enum Tiling { kSource, kDestination, kBoth, kInPlace };
    struct Shape {
        unsigned depth;
        int channels, order;
    } shapes[] = {{ZOF_DEPTH_1U, 1, ZOF_ORDER_INTERLEAVED},
                  {ZOF_DEPTH_8U, 3, ZOF_ORDER_INTERLEAVED},
                  {ZOF_DEPTH_16U, 2, ZOF_ORDER_PLANAR}};
    // Raised for each image made, so no two combinations work on the same random pixels and the
    // destination never starts out equal to the source.
    unsigned seed = 500;
    for (const Shape &s : shapes)
        for (MorphOp op : kOps)
            for (Tiling tiling : {kSource, kDestination, kBoth, kInPlace})
                for (bool masked : {false, true}) {
                    SCOPED_TRACE(std::string(morphName(op)) + " " + std::to_string(s.depth) + "-bit tiling " +
                                 std::to_string(tiling) + (masked ? " masked" : ""));
                    ImagePtr srcMem = randomImage(makeShape(s.depth, s.channels, 21, 19, s.order), seed++);
                    ImagePtr dstMem = randomImage(makeShape(s.depth, s.channels, 21, 19, s.order), seed++);
                    ImagePtr mask = makeBitImage(21, 19, [](int x, int y) { return (x + 2 * y) % 3 != 0; });
                    ASSERT_TRUE(srcMem && dstMem && mask);
                    setBorders(srcMem.get());
                    // After the coi, the arguments are x, y, width and height. This rectangle
                    // covers columns 0 to 12 and rows 3 to 18 of a 21 x 19 image, so a radius of 2
                    // reads past the left and bottom edges and their border modes count.
                    setRoi(srcMem.get(), 0, 0, 3, 13, 16);
                    // The destination rectangle is wider than the source's, 15 columns against 13,
                    // so only the common 13 x 16 part may be written: columns 6 to 18 of rows 1 to
                    // 16, which cross the tile edges at columns 8 and 16.
                    setRoi(dstMem.get(), 0, 6, 1, 15, 16);
                    if (tiling == kInPlace)
                        setRoi(dstMem.get(), 0, 0, 3, 13, 16);
                    ZofImage *dstView = tiling == kInPlace ? srcMem.get() : dstMem.get();
                    if (masked)
                        dstView->mask = mask.get();
                    // The model's target is cloned before the call under test, because an in-place
                    // call overwrites the very pixels the model has to read.
                    ImagePtr want = clone(dstView);
                    want->mask = dstView->mask;
                    // The mask rule is taken from the source and the real destination, not from
                    // the clone, so the model sees the same pairing of images as the call below.
                    morphModel(op, srcMem.get(), want.get(), 2, morphMaskRule(srcMem.get(), dstView));
                    want->mask = nullptr;
                    {
                        // The inner block ends the life of both tiled wrappers before the mask is
                        // detached and the backing memory is read for the comparison.
                        TiledImage src(srcMem.get(), 8, 8);
                        // Destination tiles are twice as high as the source's, so the two images
                        // move to a new tile row at different points of the walk when both are
                        // tiled.
                        TiledImage dst(dstView, 8, 16);
                        ZofImage *srcArg = tiling == kDestination ? srcMem.get() : src.image();
                        // In place, the one tiled header is passed as source and destination.
                        // Passing two wrappers of the same memory would not be an in-place call,
                        // as the headers would differ.
                        ZofImage *dstArg = tiling == kSource ? dstView : tiling == kInPlace ? src.image() : dst.image();
                        ReportLog log;
                        morphCall(op, srcArg, dstArg, 2);
                        EXPECT_TRUE(log.reports().empty());
                        // Each tile that was delivered must have been released by the time the
                        // call returns, on both images together.
                        EXPECT_EQ(src.held() + dst.held(), 0);
                        EXPECT_TRUE(src.faults().empty());
                        EXPECT_TRUE(dst.faults().empty());
                    }
                    dstView->mask = nullptr;
                    const std::vector<unsigned char> got = pixelBytes(dstView);
                    // Compare samples, not the padding bits of 1U rows.
                    for (int p = 0; p < (s.order == ZOF_ORDER_PLANAR ? s.channels : 1); ++p)
                        for (int y = 0; y < 19; ++y)
                            for (int x = 0; x < 21; ++x)
                                for (int c = 0; c < (s.order == ZOF_ORDER_PLANAR ? 1 : s.channels); ++c)
                                    ASSERT_EQ(getSample(dstView, x, y, p + c), getSample(want.get(), x, y, p + c))
                                        << x << ", " << y << " channel " << p + c;
                }
}

// Only the destination is tiled, so its log holds nothing but the stores. Columns 5 to 20 fall in
// tiles 0 (5 to 7), 1 (8 to 15) and 2 (16 to 20), and row 9 lies in tile row 9 / 8 = 1. Each tile
// is released before the next is requested.
TEST(MorphTiles, EachRowIsStoredAsOnePiecePerTile)
{
    ImagePtr src = randomImage(makeShape(ZOF_DEPTH_8U, 1, 30, 10), 7);
    ImagePtr dstMem = makeImage(makeShape(ZOF_DEPTH_8U, 1, 30, 10));
    ASSERT_TRUE(src && dstMem);
    setRoi(dstMem.get(), 0, 5, 9, 16, 1); // columns 5 .. 20 of row 9
    TiledImage dst(dstMem.get(), 8, 8);
    ReportLog log;
    zofDilate(src.get(), dst.image(), 1);
    EXPECT_TRUE(log.reports().empty());
    EXPECT_EQ(dst.calls(), (std::vector<TileCall>{{0, 1, ZOF_TILE_WRITE}, {0, 1, ZOF_TILE_RELEASE},
                                                  {1, 1, ZOF_TILE_WRITE}, {1, 1, ZOF_TILE_RELEASE},
                                                  {2, 1, ZOF_TILE_WRITE}, {2, 1, ZOF_TILE_RELEASE}}));
    EXPECT_TRUE(dst.faults().empty());
}

// The requests of an in-place call on one tiled image (so the reads and the
// writes are in one log), worked out from the row drivers' order: the rows
// that fill the window, then per output row the row that enters it and the
// store; the two-stage driver fills a window of a rows, runs r rows ahead
// for its first stage, and then fetches row i + 2r + 1 before storing row
// i.  Rows are clamped to the frame rows; a padded row is columns sx - r ..
// sx + w + r - 1, read tile by tile, a clamped run left of the image taking
// one request for its pixel; a masked store reads the row before writing
// it.
std::vector<TileCall> expectedRequests(MorphOp op, int sx, int sy, int w, int h, int r, int channels, bool masked,
                                       int tw, int th)
{
    std::vector<TileCall> calls;
    // Logs one request and its release for each tile touched by columns x0 to x1, both included,
    // of row y. With 8-wide tiles, columns 8 to 24 give tiles 1, 2 and 3. x0 must not be negative,
    // because the division rounds toward zero and would name tile 0 for column -2.
    auto pieces = [&](int x0, int x1, int y, int mode) {
        for (int tx = x0 / tw; tx <= x1 / tw; ++tx) {
            calls.push_back({tx, y / th, mode});
            calls.push_back({tx, y / th, ZOF_TILE_RELEASE});
        }
    };
    auto fetch = [&](int y) {
        // The frame is the rectangle plus one row above and one below. With sy 9, h 7 and r 2 the
        // first row asked for is 7 and becomes 8, and anything past 16 becomes 16. The same row is
        // then requested again, not skipped.
        y = std::min(std::max(y, sy - 1), sy + h);
        const int x0 = sx - r, x1 = sx + w + r - 1;
        // At sx 0, w 13 and r 2 the padded row is columns -2 to 14. The two outside columns cost
        // one request of tile 0 for column 0, and the image part then starts at column 0 and
        // requests tile 0 a second time.
        if (x0 < 0) {
            calls.push_back({0, y / th, ZOF_TILE_READ});
            calls.push_back({0, y / th, ZOF_TILE_RELEASE});
        }
        pieces(std::max(x0, 0), x1, y, ZOF_TILE_READ);
    };
    // A masked store reads the whole stretch, tile after tile, before its first write. The reads
    // and writes of one row are therefore two separate runs, not pairs per tile.
    auto store = [&](int y) {
        if (masked)
            pieces(sx, sx + w - 1, y, ZOF_TILE_READ);
        pieces(sx, sx + w - 1, y, ZOF_TILE_WRITE);
    };
    const bool twoStages = op == MorphOp::Open || op == MorphOp::Close;
    const int a = 2 * r + 1;
    // The whole walk is repeated for each channel, whether the samples are interleaved or in
    // planes, so three channels give three times the requests.
    for (int c = 0; c < channels; ++c) {
        // One stage: 2r rows are fetched ahead, sy - r to sy + r - 1, and each output row then
        // needs just one more. With sy 9 and r 1, rows 8 and 9 come first, then row 10 is fetched
        // and row 9 stored.
        if (!twoStages) {
            for (int k = 0; k + 1 < a; ++k)
                fetch(sy - r + k);
            for (int i = 0; i < h; ++i) {
                fetch(sy + i + r);
                store(sy + i);
            }
            continue;
        }
        // Two stages: with sy 9, r 2 and h 7 the window takes rows 7 to 11, the lead-in rows 12
        // and 13, and row 14 is fetched before row 9 is stored. The fetch clamps the numbers, so 7
        // is read as row 8.
        for (int t = -r; t <= r; ++t)
            fetch(sy + t);
        for (int j = 0; j < r; ++j)
            fetch(sy + j + r + 1);
        // The number asked for soon passes the frame: with h 7 and r 2 the last step asks for sy +
        // 11, which the clamp turns into sy + 7. The walk still makes that request, so the log has
        // one fetch per output row to the end.
        for (int i = 0; i < h; ++i) {
            fetch(sy + i + 2 * r + 1);
            store(sy + i);
        }
    }
    return calls;
}

TEST(MorphTiles, RequestsFollowTheRowDriversOrder)
{
    // The order of the fields is channels, data order, the rectangle, n, which is also the radius,
    // then masked and the tile size. In the last case rows 13 to 21 are read with tiles 16 high,
    // so the walk passes from tile row 0 to 1 at row 16.
    struct Case {
        const char *name;
        int channels, order, x, y, w, h, n;
        bool masked;
        int tileWidth, tileHeight;
    } cases[] = {
        {"inside, n 1", 1, ZOF_ORDER_INTERLEAVED, 10, 9, 13, 7, 1, false, 8, 8},
        {"inside, n 2, masked", 1, ZOF_ORDER_INTERLEAVED, 10, 9, 13, 7, 2, true, 8, 8},
        {"inside, n 3, three channels", 3, ZOF_ORDER_INTERLEAVED, 11, 9, 12, 6, 3, false, 8, 8},
        {"inside, n 2, two planes, masked", 2, ZOF_ORDER_PLANAR, 10, 10, 9, 5, 2, true, 16, 8},
        {"at the left edge, clamped", 1, ZOF_ORDER_INTERLEAVED, 0, 9, 13, 7, 2, false, 8, 8},
        {"at the left edge, clamped, tall tiles", 1, ZOF_ORDER_INTERLEAVED, 0, 14, 13, 7, 2, true, 8, 16},
    };
    for (const Case &c : cases)
        for (MorphOp op : kOps) {
            SCOPED_TRACE(std::string(c.name) + " " + morphName(op));
            ImagePtr memory = randomImage(makeShape(ZOF_DEPTH_8U, c.channels, 40, 30, c.order), 41);
            ImagePtr mask = makeBitImage(40, 30, [](int x, int y) { return (x + y) % 3 != 0; });
            ASSERT_TRUE(memory && mask);
            // The same call on the untiled image gives the pixels.
            ImagePtr want = clone(memory.get());
            // The untiled copy gets the same rectangle, borders, mask and in-place use as the
            // tiled image below. The two calls then differ in nothing but the tiles, and the
            // pixels can be compared byte for byte.
            setRoi(want.get(), 0, c.x, c.y, c.w, c.h);
            zofSetBorderMode(want.get(), ZOF_BORDER_CLAMP, ZOF_BORDER_SIDE_ALL, 0);
            if (c.masked)
                want->mask = mask.get();
            morphCall(op, want.get(), want.get(), c.n);
            want->mask = nullptr;
            // Built on memory itself, so the tiled call's stores end up in the pixels that are
            // compared with want at the end.
            TiledImage tiled(memory.get(), c.tileWidth, c.tileHeight);
            ZofImage *image = tiled.image();
            setRoi(image, 0, c.x, c.y, c.w, c.h);
            // Clamped borders are what expectedRequests assumes when it charges one request for
            // the columns left of the image; another mode would read other columns there.
            zofSetBorderMode(image, ZOF_BORDER_CLAMP, ZOF_BORDER_SIDE_ALL, 0);
            if (c.masked)
                image->mask = mask.get();
            ReportLog log;
            morphCall(op, image, image, c.n);
            image->mask = nullptr;
            EXPECT_TRUE(log.reports().empty());
            EXPECT_EQ(tiled.calls(),
                      expectedRequests(op, c.x, c.y, c.w, c.h, c.n, c.channels, c.masked, c.tileWidth, c.tileHeight));
            EXPECT_TRUE(tiled.faults().empty());
            EXPECT_EQ(pixelBytes(memory.get()), pixelBytes(want.get()));
            // The ROI was hung on the tiled header by this test, so the test deletes it and clears
            // the pointer before the wrapper goes out of scope.
            zofDeleteROI(image->roi);
            image->roi = nullptr;
        }
}

// What the tile callback is handed: the working copies, which carry the
// caller's tile info, the common rectangle as their ROI and, on the
// destination, the temporary mask.
struct SeenImage {
    // Kept to tell the images apart, as is the mask pointer; the test compares them and never
    // follows them. What it needs to know of the working copy and its mask is therefore copied
    // into the other fields while the callback runs.
    const ZofImage *image;
    ZofTileInfo *tileInfo;
    // All five are -1 when the image handed over has no ROI. The mask's size is likewise -1 and
    // its depth 0 when there is no mask.
    int roiX, roiY, roiW, roiH, roiCoi;
    const ZofImage *mask;
    int maskW, maskH;
    unsigned maskDepth;
};
// The callback takes only an image, a tile position and a mode, with no room for a pointer of the
// test's own, so the recorder has to keep its state in globals. The list is cleared before each
// operation.
std::vector<SeenImage> g_seenImages;
// Must be set before recordImage is installed, because recordImage calls through it without a
// check.
ZofTileCallback g_fixtureCallback = nullptr;

// Notes what the image looks like at this moment, then passes the request on to the fixture, so
// tiles are still delivered, counted and checked as usual.
void ZOF_STDCALL recordImage(const ZofImage *image, int x, int y, int mode)
{
    const ZofROI *roi = image->roi;
    const ZofImage *m = image->mask;
    g_seenImages.push_back({image, image->tileInfo, roi ? roi->offsetX : -1, roi ? roi->offsetY : -1,
                            roi ? roi->width : -1, roi ? roi->height : -1, roi ? roi->coi : -1, m,
                            m ? m->width : -1, m ? m->height : -1, m ? m->depth : 0u});
    g_fixtureCallback(image, x, y, mode);
}

TEST(MorphTiles, TheCallbackIsHandedTheWorkingCopies)
{
    ImagePtr srcMem = randomImage(makeShape(ZOF_DEPTH_16U, 3, 24, 20), 51);
    ImagePtr dstMem = randomImage(makeShape(ZOF_DEPTH_16U, 3, 22, 18), 52);
    ImagePtr srcMask = makeBitImage(30, 30, [](int x, int) { return x % 3 != 0; });
    ImagePtr dstMask = makeBitImage(30, 30, [](int, int y) { return y % 2 == 0; });
    ASSERT_TRUE(srcMem && dstMem && srcMask && dstMask);
    setRoi(srcMask.get(), 0, 2, 3, 9, 6); // limits the rectangle to 9 x 6
    TiledImage src(srcMem.get(), 8, 8);
    TiledImage dst(dstMem.get(), 8, 8);
    // The second argument is the coi: channel 2 is read and channel 3 written. The common
    // rectangle is the smallest width of 12, 11 and 9 and the smallest height of 10, 11 and 6, so
    // 9 x 6, with each image keeping its own origin.
    setRoi(src.image(), 2, 3, 4, 12, 10);
    setRoi(dst.image(), 3, 5, 2, 11, 11);
    src.image()->mask = srcMask.get();
    dst.image()->mask = dstMask.get();
    // One saved pointer serves both images, which rests on the two fixtures installing the same
    // callback.
    g_fixtureCallback = src.tileInfo()->callBack;
    src.tileInfo()->callBack = recordImage;
    dst.tileInfo()->callBack = recordImage;
    // Taken after the masks, ROIs and callbacks are in place, so the memcmp checks below can
    // differ only through something the morphology call did.
    const ZofImage srcBefore = *src.image(), dstBefore = *dst.image();
    const ZofROI srcRoiBefore = *src.image()->roi, dstRoiBefore = *dst.image()->roi;
    for (MorphOp op : kOps) {
        SCOPED_TRACE(morphName(op));
        g_seenImages.clear();
        ReportLog log;
        morphCall(op, src.image(), dst.image(), 1);
        EXPECT_TRUE(log.reports().empty());
        EXPECT_EQ(src.held() + dst.held(), 0);
        EXPECT_TRUE(src.faults().empty());
        EXPECT_TRUE(dst.faults().empty());
        ASSERT_FALSE(g_seenImages.empty());
        bool sawSource = false, sawDestination = false;
        for (const SeenImage &seen : g_seenImages) {
            EXPECT_NE(seen.image, src.image());
            EXPECT_NE(seen.image, dst.image());
            // The working copies have addresses of their own, so the tile info pointer, which they
            // share with the caller's header, is what tells source from destination.
            if (seen.tileInfo == src.tileInfo()) {
                sawSource = true;
                EXPECT_EQ(std::vector<int>({seen.roiCoi, seen.roiX, seen.roiY, seen.roiW, seen.roiH}),
                          std::vector<int>({2, 3, 4, 9, 6}));
                // The source's copy keeps the caller's mask as it is; only the destination gets
                // another.
                EXPECT_EQ(seen.mask, srcMask.get());
            } else {
                ASSERT_EQ(seen.tileInfo, dst.tileInfo());
                sawDestination = true;
                EXPECT_EQ(std::vector<int>({seen.roiCoi, seen.roiX, seen.roiY, seen.roiW, seen.roiH}),
                          std::vector<int>({3, 5, 2, 9, 6}));
                ASSERT_NE(seen.mask, nullptr);
                EXPECT_NE(seen.mask, dstMask.get());
                // The temporary mask has the size of the common rectangle, not the 30 x 30 of the
                // caller's mask, and the destination's depth instead of 1U.
                EXPECT_EQ(seen.maskW, 9);
                EXPECT_EQ(seen.maskH, 6);
                EXPECT_EQ(seen.maskDepth, ZOF_DEPTH_16U);
            }
        }
        EXPECT_TRUE(sawSource && sawDestination);
        // The caller's headers and ROIs are as they were.
        EXPECT_EQ(memcmp(src.image(), &srcBefore, sizeof srcBefore), 0);
        EXPECT_EQ(memcmp(dst.image(), &dstBefore, sizeof dstBefore), 0);
        EXPECT_EQ(memcmp(src.image()->roi, &srcRoiBefore, sizeof srcRoiBefore), 0);
        EXPECT_EQ(memcmp(dst.image()->roi, &dstRoiBefore, sizeof dstRoiBefore), 0);
    }
    src.image()->mask = nullptr;
    dst.image()->mask = nullptr;
    zofDeleteROI(src.image()->roi);
    zofDeleteROI(dst.image()->roi);
    src.image()->roi = nullptr;
    dst.image()->roi = nullptr;
}

// ---- undelivered tiles ----------------------------------------------------------

// The calls after the withheld request: its release, and nothing else.
void expectNothingAfter(const TiledImage &image, int request)
{
    // Walks the log and counts requests but not releases. When the wanted request is found at
    // index i, the log must be i + 2 long: that request and its release. The fixture must have
    // recorded one fault, for releasing a tile that never got a pointer.
    int seen = 0;
    const std::vector<TileCall> &calls = image.calls();
    for (size_t i = 0; i < calls.size(); ++i) {
        // A release meets the first condition, so the counter is not raised for it; only reads and
        // writes count toward the number of the request.
        if (calls[i].mode == ZOF_TILE_RELEASE || ++seen < request)
            continue;
        ASSERT_EQ(calls.size(), i + 2);
        EXPECT_EQ(calls[i + 1], (TileCall{calls[i].x, calls[i].y, ZOF_TILE_RELEASE}));
        EXPECT_EQ(image.faults(), std::vector<std::string>{releaseFault(calls[i].x, calls[i].y)});
        return;
    }
    ADD_FAILURE() << "request " << request << " was not made";
}

// Withholds a tile from the source, from the destination, and from a masked destination. In each
// case there must be one report, no tile still held, and no call after the release of the withheld
// tile.
TEST(MorphTiles, AnUndeliveredTileIsReportedOnceAndEndsTheWalk)
{
    for (MorphOp op : kOps) {
        SCOPED_TRACE(morphName(op));
        ImagePtr srcMem = randomImage(makeShape(ZOF_DEPTH_8U, 1, 20, 20), 11);
        ImagePtr dstMem = randomImage(makeShape(ZOF_DEPTH_8U, 1, 20, 20), 12);
        ImagePtr mask = makeBitImage(20, 20, [](int x, int) { return x % 2 == 0; });
        ASSERT_TRUE(srcMem && dstMem && mask);
        const std::vector<unsigned char> before = pixelBytes(dstMem.get());
        // Request 1 is the first tile of all. The destination's 20 columns take three tiles a row,
        // so without a mask request 5 is the second tile of the second stored row.
        for (int request : {1, 5}) {
            SCOPED_TRACE("request " + std::to_string(request));
            // Reading the source.
            {
                TiledImage src(srcMem.get(), 8, 8);
                src.failOnRequest(request);
                ReportLog log;
                morphCall(op, src.image(), dstMem.get(), 2);
                EXPECT_EQ(log.reports(),
                          std::vector<Report>{morphReport(op, ZOF_STS_FAILURE, "Error get tile to read", 142)});
                EXPECT_EQ(ownGetErrStatus(), ZOF_STS_FAILURE);
                EXPECT_EQ(src.held(), 0);
                expectNothingAfter(src, request);
                // This holds for request 5 too: at radius 2 the source rows 0 to 2, three tiles
                // each, are read before the first row is stored.
                EXPECT_EQ(pixelBytes(dstMem.get()), before);
            }
            // Writing the destination: the rows before it are written.
            {
                // Each case writes to a clone, so dstMem keeps the bytes saved in before.
                ImagePtr target = clone(dstMem.get());
                TiledImage dst(target.get(), 8, 8);
                dst.failOnRequest(request);
                ReportLog log;
                morphCall(op, srcMem.get(), dst.image(), 2);
                EXPECT_EQ(log.reports(),
                          std::vector<Report>{morphReport(op, ZOF_STS_FAILURE, "Error get tile to write", 143)});
                EXPECT_EQ(dst.held(), 0);
                expectNothingAfter(dst, request);
                if (request == 1) {
                    EXPECT_EQ(pixelBytes(target.get()), before);
                }
            }
            // The masked store reads each destination row (three tiles)
            // before writing it (three tiles).
            {
                ImagePtr target = clone(dstMem.get());
                // The mask goes on the target before the TiledImage is built from it; nothing sets
                // it on dst.image() afterwards.
                target->mask = mask.get();
                TiledImage dst(target.get(), 8, 8);
                dst.failOnRequest(request);
                ReportLog log;
                morphCall(op, srcMem.get(), dst.image(), 2);
                target->mask = nullptr;
                // With a mask, requests 1 to 3 read the first destination row and 4 to 6 write it,
                // so request 1 fails as a read and request 5 as a write.
                const bool read = request == 1;
                EXPECT_EQ(log.reports(),
                          std::vector<Report>{morphReport(op, ZOF_STS_FAILURE,
                                                          read ? "Error get tile to read" : "Error get tile to write",
                                                          read ? 142 : 143)});
                EXPECT_EQ(dst.held(), 0);
                expectNothingAfter(dst, request);
                if (read) {
                    EXPECT_EQ(pixelBytes(target.get()), before);
                }
            }
        }
    }
}

TEST(MorphTiles, AnyUndeliveredRequestIsReportedOnceAndEndsTheWalk)
{
    // In place on one tiled image, so that the log holds every read and
    // write in order: withholding any one request, in the rows that fill a
    // window, in the first stage's lead-in or in the walk, gives one report
    // of that request's kind, and the only call after it is its release.
    for (MorphOp op : kOps)
        for (bool masked : {false, true}) {
            SCOPED_TRACE(std::string(morphName(op)) + (masked ? " masked" : ""));
            ImagePtr memory = randomImage(makeShape(ZOF_DEPTH_8U, 1, 20, 20), 61);
            ImagePtr mask = makeBitImage(20, 20, [](int x, int) { return x % 2 == 0; });
            ASSERT_TRUE(memory && mask);
            // The log of an undisturbed run. It tells how many requests there are to withhold and
            // which kind each of them is.
            std::vector<TileCall> all;
            {
                ImagePtr copy = clone(memory.get());
                TiledImage tiled(copy.get(), 8, 8);
                if (masked)
                    tiled.image()->mask = mask.get();
                ReportLog log;
                morphCall(op, tiled.image(), tiled.image(), 2);
                EXPECT_TRUE(log.reports().empty());
                all = tiled.calls();
            }
            std::vector<int> kinds;
            for (const TileCall &call : all)
                if (call.mode != ZOF_TILE_RELEASE)
                    kinds.push_back(call.mode);
            // Guards the loop below against passing with little or nothing to withhold.
            ASSERT_GT(kinds.size(), 40u);
            for (size_t k = 1; k <= kinds.size(); ++k) {
                SCOPED_TRACE("request " + std::to_string(k));
                // A fresh copy for each request, because a walk cut short in place may already
                // have stored some rows.
                ImagePtr copy = clone(memory.get());
                TiledImage tiled(copy.get(), 8, 8);
                if (masked)
                    tiled.image()->mask = mask.get();
                tiled.failOnRequest(static_cast<int>(k));
                ReportLog log;
                morphCall(op, tiled.image(), tiled.image(), 2);
                // Requests are counted from 1 and the list from 0, so request k is entry k - 1.
                const bool read = kinds[k - 1] == ZOF_TILE_READ;
                EXPECT_EQ(log.reports(), std::vector<Report>{morphReport(
                                             op, ZOF_STS_FAILURE,
                                             read ? "Error get tile to read" : "Error get tile to write",
                                             read ? 142 : 143)});
                EXPECT_EQ(ownGetErrStatus(), ZOF_STS_FAILURE);
                EXPECT_EQ(tiled.held(), 0);
                expectNothingAfter(tiled, static_cast<int>(k));
            }
        }
}

// ---- allocation failures -----------------------------------------------------

struct SeamOff {
    // Turns the injected failure off when the test ends, also when an ASSERT leaves it early, so
    // that the tests after it do not inherit a failing allocation.
    ~SeamOff() { ownSeamFailNth(0); }
};

// Fails the first allocation, then the second, and so on, until a run asks for fewer than n. With
// seven allocations, runs 1 to 7 fail and run 8 goes through; its pixels are the ones compared
// with the model.
TEST(MorphSeam, EveryAllocationThatFailsIsReportedOnceAndWritesNothing)
{
    // The function name is left empty because it differs from one operation to the next. The loop
    // checks it against the operation's name and then blanks it before the report is stored.
    const Report roi{ZOF_STS_NO_MEMORY, "", "Allocation failure", "ownMorph", 140};
    // A header that cannot be had is reported as a bad argument, not as a lack of memory, so the
    // status to expect depends on which allocation failed.
    const Report header{ZOF_STS_BAD_ARGUMENT, "zofAllocateImage", "( image == ((void *)0) )", "zofalloc", 270};
    const Report pixels{ZOF_STS_NO_MEMORY, "zofAllocateImage", "for allocate image data", "zofalloc", 315};
    const Report ring{ZOF_STS_NO_MEMORY, "", "Allocation failure", "ownMorph", 141};
    struct Case {
        MorphOp op;
        int path;
        bool tiled;
        std::vector<Report> failures; // in the order of the allocations
    } cases[] = {
        // The separable rows take one block.
        {MorphOp::Erode, kMorphPathAuto, false, {roi, roi, header, header, pixels, pixels, ring}},
        {MorphOp::Close, kMorphPathAuto, false, {roi, roi, header, header, pixels, pixels, ring}},
        // The drivers one ring a stage.
        {MorphOp::Dilate, kMorphPathDrivers, false, {roi, roi, header, header, pixels, pixels, ring}},
        {MorphOp::Open, kMorphPathDrivers, false, {roi, roi, header, header, pixels, pixels, ring, ring}},
        {MorphOp::Open, kMorphPathAuto, true, {roi, roi, header, header, pixels, pixels, ring, ring}},
    };
    SeamOff off;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(morphName(c.op)) + (c.tiled ? " tiled" : "") + " path " + std::to_string(c.path));
        ImagePtr src = randomImage(makeShape(ZOF_DEPTH_8U, 3, 17, 12), 21);
        ImagePtr dstMem = randomImage(makeShape(ZOF_DEPTH_8U, 3, 17, 12), 22);
        ImagePtr srcMask = makeBitImage(17, 12, [](int x, int y) { return (x + y) % 4 != 0; });
        ImagePtr dstMask = makeBitImage(17, 12, [](int x, int y) { return (x * y) % 5 != 1; });
        ASSERT_TRUE(src && dstMem && srcMask && dstMask);
        setRoi(src.get(), 0, 1, 1, 14, 10);
        src->mask = srcMask.get();
        dstMem->mask = dstMask.get();
        ImagePtr want = clone(dstMem.get());
        want->mask = dstMem->mask;
        morphModel(c.op, src.get(), want.get(), 2, morphMaskRule(src.get(), dstMem.get()));
        want->mask = nullptr;
        const std::vector<unsigned char> before = pixelBytes(dstMem.get());
        TiledImage tiled(dstMem.get(), 8, 8);
        // The wrapper exists in the untiled cases too, where it is never passed to the call and
        // its held count simply stays 0.
        ZofImage *dst = c.tiled ? tiled.image() : dstMem.get();
        std::vector<Report> seen;
        for (long n = 1;; ++n) {
            ReportLog log;
            // Armed just before the call and turned off right after the counters are read, so the
            // test's own work is not what fails.
            ownSeamFailNth(n);
            ownMorphOperate(morphName(c.op), static_cast<int>(c.op), src.get(), dst, 2, c.path);
            const long asked = ownSeamAllocations();
            // Must be 0 after a failure as well as after success: what was allocated before the
            // failing request has to be freed again.
            EXPECT_EQ(ownSeamBalance(), 0) << "allocation " << n;
            ownSeamFailNth(0);
            // Fewer than n allocations means the failure never struck, so this run is the complete
            // one. It must report nothing, and it is the first that may change dstMem.
            if (asked < n) { // nothing failed: done
                EXPECT_TRUE(log.reports().empty());
                EXPECT_EQ(ownGetErrStatus(), 0);
                break;
            }
            ASSERT_EQ(log.reports().size(), 1u) << "allocation " << n;
            Report r = log.reports()[0];
            EXPECT_EQ(ownGetErrStatus(), r.status);
            if (r.module == "ownMorph") {
                EXPECT_EQ(r.func, morphName(c.op));
                r.func = "";
            }
            seen.push_back(r);
            EXPECT_EQ(pixelBytes(dstMem.get()), before) << "allocation " << n;
            EXPECT_EQ(tiled.held(), 0);
            // Ends the test if the number of allocations keeps growing with n, which would
            // otherwise loop for ever.
            ASSERT_LT(n, 40);
        }
        EXPECT_EQ(seen, c.failures);
        src->mask = nullptr;
        dstMem->mask = nullptr;
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 17; ++x)
                for (int ch = 0; ch < 3; ++ch)
                    ASSERT_EQ(getSample(dstMem.get(), x, y, ch), getSample(want.get(), x, y, ch));
    }
}

TEST(MorphSeam, SizesThatCannotBeHadAreAllocationFailures)
{
    // 1U rows of 2^20 pixels and a radius as large: the drivers' ring of
    // 2^21 + 2 rows cannot be had; nothing is written.
    ImagePtr src = makeHeader(makeShape(ZOF_DEPTH_1U, 1, 1 << 20, 2));
    ImagePtr dst = makeHeader(makeShape(ZOF_DEPTH_1U, 1, 1 << 20, 2));
    ASSERT_TRUE(src && dst);
    // The images are headers only; the vectors supply the pixels and own them. The two fill values
    // differ, so a copy of source bytes into the destination would show.
    std::vector<unsigned char> srcBits(static_cast<size_t>(src->imageSize), 0x5A);
    std::vector<unsigned char> dstBits(static_cast<size_t>(dst->imageSize), 0x3C);
    src->imageData = reinterpret_cast<char *>(srcBits.data());
    dst->imageData = reinterpret_cast<char *>(dstBits.data());
    for (MorphOp op : kOps) {
        ReportLog log;
        // A bare row is 2^20 / 8 = 2^17 bytes, so 2^21 rows of them already come to 2^38 bytes.
        morphCall(op, src.get(), dst.get(), 1 << 20);
        EXPECT_EQ(log.reports(), std::vector<Report>{morphReport(op, ZOF_STS_NO_MEMORY, "Allocation failure", 141)});
        EXPECT_EQ(std::count(dstBits.begin(), dstBits.end(), 0x3C), static_cast<long>(dstBits.size()));
    }
    // The pixels belong to the vectors, so the pointers are cleared before the ImagePtrs release
    // the headers.
    src->imageData = nullptr;
    dst->imageData = nullptr;
}

} // namespace
