// zofConvolve2D and zofConvolve2DFP with tiled images: the destination
// tiled (source in memory, tiled, or the same image), the source tiled, the
// order of the tile requests, masks across tiles and bands, and tiles that
// are not delivered.  Every tiled result is checked against the model of
// the whole image in memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "TovakZofHU.h"
#include "support/common/report_log.h"
#include "support/common/seam.h"
#include "support/common/tiles.h"
#include "unit/conv_support.h"

namespace {

// E: which images are tiled.  1: the destination; 2: the source; 3: both,
// different images; 7: the same tiled image.
struct Images {
    // The tiled images are built over these, so these must live longer. Members are destroyed in
    // reverse order, which releases the tiles first.
    ImagePtr srcMemory, dstMemory;
    std::unique_ptr<TiledImage> srcTiles, dstTiles;
    // These two are what gets convolved. They own nothing and point at either a memory image or
    // the header of a tiled one, so they are null until tile() has run.
    ZofImage *src = nullptr, *dst = nullptr;
    int e = 0;

    // dstMemory is not used for E = 7.
    void tile(int e_, int tileWidth, int tileHeight)
    {
        // The callers set ROIs, borders and masks on the memory images and work out the expected
        // result before they call this.
        e = e_;
        if (e == 7) {
            // 7 has both bits set, so it must be handled before the bit tests below, which would
            // build two separate tiled images. Here one header serves as source and destination.
            dstTiles.reset(new TiledImage(srcMemory.get(), tileWidth, tileHeight));
            src = dst = dstTiles->image();
            return;
        }
        src = srcMemory.get();
        dst = dstMemory.get();
        if (e & 2) {
            srcTiles.reset(new TiledImage(srcMemory.get(), tileWidth, tileHeight));
            src = srcTiles->image();
        }
        if (e & 1) {
            dstTiles.reset(new TiledImage(dstMemory.get(), tileWidth, tileHeight));
            dst = dstTiles->image();
        }
    }
    // The memory image that receives the results. Tiles are backed by it, so the pixels can be
    // compared here without going through tiles again.
    ZofImage *written() { return e == 7 ? srcMemory.get() : dstMemory.get(); }
    void expectProtocolKept(const std::string &what)
    {
        for (TiledImage *t : {srcTiles.get(), dstTiles.get()})
            if (t) {
                // Only the first fault is printed, and the inner test keeps the message from
                // indexing an empty list.
                EXPECT_TRUE(t->faults().empty()) << what << ": " << (t->faults().empty() ? "" : t->faults()[0]);
                // A tile still held after the call means that some path returned without releasing
                // it.
                EXPECT_EQ(t->held(), 0) << what;
            }
    }
};

// The shapes of the table.
struct Format {
    const char *name;
    unsigned depth;
    int channels, order;
};
// The tests pick entries by index as well as looping over them (0 for 8U, 1 for planar, 2 for 1U,
// 3 for float), so new formats belong at the end.
const Format kFormats[] = {
    {"8U, 3 channels", ZOF_DEPTH_8U, 3, ZOF_ORDER_INTERLEAVED},
    {"16S planar", ZOF_DEPTH_16S, 3, ZOF_ORDER_PLANAR},
    {"1U", ZOF_DEPTH_1U, 1, ZOF_ORDER_INTERLEAVED},
    {"32F", ZOF_DEPTH_32F, 1, ZOF_ORDER_INTERLEAVED},
};

void makeKernels(KernelList &k)
{
    // The three kernels differ in size and anchor and together read from two rows above the output
    // row to two below it. Float kernels take no shift, so it is passed as 0 for them.
    k.add(3, 3, 0, 2, {3, -1, 2, 0, 5, -7, 1, 1, -2}, k.isFP() ? 0 : 2);
    k.add(1, 4, 0, 1, {-5, 3, 2, 9}, k.isFP() ? 0 : 1);
    k.add(4, 2, 3, 0, {2, 2, -1, 3, 1, -4, 2, 6});
}

void setBorders(ZofImage *image)
{
    // Each side has a different mode, so a tile that applied the border of the wrong side would
    // give different pixels.
    zofSetBorderMode(image, ZOF_BORDER_CLAMP, ZOF_BORDER_SIDE_TOP, 0);
    zofSetBorderMode(image, ZOF_BORDER_CONST, ZOF_BORDER_SIDE_BOTTOM, 77);
    zofSetBorderMode(image, ZOF_BORDER_MIRROR, ZOF_BORDER_SIDE_LEFT, 0);
    zofSetBorderMode(image, ZOF_BORDER_PERIODIC, ZOF_BORDER_SIDE_RIGHT, 0);
}

Images makeImages(const Format &f, int width, int height, unsigned seed)
{
    Images im;
    im.srcMemory = makeImage(makeShape(f.depth, f.channels, width, height, f.order));
    im.dstMemory = makeImage(makeShape(f.depth, f.channels, width, height, f.order));
    fillConvSamples(im.srcMemory.get(), seed);
    // The destination starts with samples of its own, not zeros, so that pixels outside the ROI or
    // under a mask can be seen to stay as they were.
    fillConvSamples(im.dstMemory.get(), seed + 1);
    setBorders(im.srcMemory.get());
    return im;
}

TEST(ConvTiles, EveryTiledCaseEqualsTheWholeImageInMemory)
{
    ReportLog log;
    const int cases[] = {1, 2, 3, 7};
    const struct {
        int tw, th;
    } tiles[] = {{8, 8}, {16, 24}};
    // Advances by two because makeImages uses both the seed and the one after it.
    unsigned seed = 0;
    for (const Format &f : kFormats)
        for (int e : cases)
            for (const auto &t : tiles)
                for (int method : {ZOF_COMBINE_SUM, ZOF_COMBINE_ROOT_SUM_SQUARES}) {
                    const std::string what = std::string(f.name) + ", E " + std::to_string(e) + ", tiles " +
                                             std::to_string(t.tw) + "x" + std::to_string(t.th) + ", method " +
                                             std::to_string(method);
                    KernelList k(f.depth == ZOF_DEPTH_32F);
                    makeKernels(k);
                    // 37 x 29 is not a multiple of either tile size, so the last tile column and
                    // the last tile row are only partly filled.
                    Images im = makeImages(f, 37, 29, seed += 2);
                    // ROIs that start and end inside tiles; in place the one
                    // header has one.
                    setRoi(im.srcMemory.get(), 0, 3, 5, 30, 21);
                    if (e != 7)
                        setRoi(im.dstMemory.get(), 0, 5, 2, 29, 25);
                    // The model must run before the convolution, which overwrites the samples it
                    // reads from. In place it takes the source image for both roles.
                    ImagePtr want = e == 7 ? expectedResult(im.srcMemory.get(), im.srcMemory.get(), k, method)
                                           : expectedResult(im.srcMemory.get(), im.dstMemory.get(), k, method);
                    im.tile(e, t.tw, t.th);
                    convolve(im.src, im.dst, k, method);
                    EXPECT_TRUE(samePixels(im.written(), want.get())) << what;
                    im.expectProtocolKept(what);
                }
    EXPECT_TRUE(log.reports().empty());
}

// The tiles of a rectangle, row-major.
std::vector<TileCall> writesOver(int x, int y, int w, int h, int tw, int th, int fromRow = -1, int toRow = -1)
{
    std::vector<TileCall> calls;
    // The last row and column are found from the last pixel inside: for x = 5, w = 30 and tiles 8
    // wide, 34 / 8 = 4, so columns 0 to 4 are listed.
    for (int row = y / th; row <= (y + h - 1) / th; ++row) {
        // A negative fromRow means no limit. Otherwise fromRow and toRow are both included, which
        // lets a caller list one band at a time.
        if (fromRow >= 0 && (row < fromRow || row > toRow))
            continue;
        for (int col = x / tw; col <= (x + w - 1) / tw; ++col) {
            // The write is followed at once by its own release, so comparing with this list also
            // proves that no two destination tiles are held together.
            calls.push_back({col, row, ZOF_TILE_WRITE});
            calls.push_back({col, row, ZOF_TILE_RELEASE});
        }
    }
    return calls;
}

// The writes and their releases (reads and their releases left out).
std::vector<TileCall> writesAndReleases(const std::vector<TileCall> &calls)
{
    // Tiles that are currently held for reading. A release does not say what it ends, so this list
    // is what tells the two kinds apart.
    std::vector<TileCall> out, reading;
    for (const TileCall &c : calls) {
        if (c.mode == ZOF_TILE_READ) {
            reading.push_back(c);
            continue;
        }
        if (c.mode == ZOF_TILE_RELEASE) {
            auto held = std::find(reading.begin(), reading.end(), TileCall{c.x, c.y, ZOF_TILE_READ});
            // The tile was taken for reading, so its release is dropped along with the read and
            // the entry is used up. A later release of the same tile can then count as a write's.
            if (held != reading.end()) {
                reading.erase(held);
                continue;
            }
        }
        out.push_back(c);
    }
    return out;
}

TEST(ConvTiles, DestinationTilesAreWrittenRowByRowOneAtATime)
{
    ReportLog log;
    const Format &f = kFormats[0];
    // Only the cases in which the destination has tiles of its own. In place, the same tiles are
    // read as well and the order is different.
    for (int e : {1, 3}) {
        KernelList k;
        makeKernels(k);
        Images im = makeImages(f, 40, 30, 5);
        setRoi(im.dstMemory.get(), 0, 5, 3, 30, 20);
        im.tile(e, 8, 16);
        convolve(im.src, im.dst, k, ZOF_COMBINE_MAX);
        // Columns 5..34 and rows 3..22: tile columns 0 to 4, rows 0 and 1;
        // nothing but those writes, each released before the next.
        EXPECT_EQ(im.dstTiles->calls(), writesOver(5, 3, 30, 20, 8, 16)) << e;
        im.expectProtocolKept("E " + std::to_string(e));
    }
    // A rectangle inside one tile: one write and one release.
    KernelList k;
    // The weights add up to 16 and a shift by 4 divides by 16, so the kernel is a plain smoothing
    // that keeps the brightness.
    k.add(3, 3, 1, 1, {1, 2, 1, 2, 4, 2, 1, 2, 1}, 4);
    Images im = makeImages(f, 40, 30, 6);
    // Columns 17 to 21 and rows 9 to 12 lie wholly in tile (1, 0) of 16 x 16.
    setRoi(im.dstMemory.get(), 0, 17, 9, 5, 4);
    ImagePtr want = expectedResult(im.srcMemory.get(), im.dstMemory.get(), k, 0);
    im.tile(1, 16, 16);
    convolve(im.src, im.dst, k, 0);
    EXPECT_EQ(im.dstTiles->calls(), (std::vector<TileCall>{{1, 0, ZOF_TILE_WRITE}, {1, 0, ZOF_TILE_RELEASE}}));
    EXPECT_TRUE(samePixels(im.written(), want.get()));
    EXPECT_TRUE(log.reports().empty());
}

// The tile rows of the writes, in order, without repeats.
std::vector<int> writtenTileRows(const std::vector<TileCall> &calls)
{
    std::vector<int> rows;
    // Only neighbouring repeats are merged. A row that is left and visited again appears twice, so
    // a walk that returns to a band would be noticed.
    for (const TileCall &c : calls)
        if (c.mode == ZOF_TILE_WRITE && (rows.empty() || rows.back() != c.y))
            rows.push_back(c.y);
    return rows;
}

TEST(ConvTiles, InPlaceBandsAreWrittenAfterTheBandBelowIsCopiedAndBandZeroLast)
{
    ReportLog log;
    const Format &f = kFormats[1];
    KernelList k;
    makeKernels(k);
    Images im = makeImages(f, 30, 45, 9);
    setRoi(im.srcMemory.get(), 0, 2, 3, 26, 40); // rows 3..42: tile rows 0 to 5 of 8
    ImagePtr want = expectedResult(im.srcMemory.get(), im.srcMemory.get(), k, ZOF_COMBINE_SUM);
    im.tile(7, 8, 8);
    convolve(im.src, im.dst, k, ZOF_COMBINE_SUM);
    // Band 0 comes last, and bands 1 to 5 go downwards. In place, a band may be overwritten only
    // once the samples its neighbours still need have been copied.
    EXPECT_EQ(writtenTileRows(im.dstTiles->calls()), (std::vector<int>{1, 2, 3, 4, 5, 0}));
    // The same rectangle is listed in two parts, rows 1 to 5 and then row 0, and joined in the
    // order in which the bands are written.
    std::vector<TileCall> want0 = writesOver(2, 3, 26, 40, 8, 8, 1, 5), band0 = writesOver(2, 3, 26, 40, 8, 8, 0, 0);
    want0.insert(want0.end(), band0.begin(), band0.end());
    EXPECT_EQ(writesAndReleases(im.dstTiles->calls()), want0);
    EXPECT_TRUE(samePixels(im.written(), want.get()));
    im.expectProtocolKept("bands");

    // Windows that reach further up than a tile row, or a periodic bottom
    // edge that folds rows further back than one: one band, still equal to
    // the whole image in memory.
    struct Reach {
        const char *what;
        int nCols, nRows, anchorY, bottomMode;
    } reaches[] = {
        // Output (x, y) reads rows y + anchorY - r for r < nRows.
        {"1 x 21 reaching 20 rows up", 1, 21, 0, ZOF_BORDER_CONST},
        {"1 x 13 reaching 12 rows down, periodic", 1, 13, 12, ZOF_BORDER_PERIODIC},
        {"1 x 13 reaching 12 rows down, mirrored", 1, 13, 12, ZOF_BORDER_MIRROR},
        {"1 x 17 reaching 8 rows up and 8 down, mirrored", 1, 17, 8, ZOF_BORDER_MIRROR},
    };
    for (const Reach &r : reaches) {
        KernelList tall;
        std::vector<int> w;
        // Weights from 1 to 7 with no zeros, so every row in reach affects the result and one read
        // after being overwritten changes it.
        for (int i = 0; i < r.nCols * r.nRows; ++i)
            w.push_back(1 + i % 7);
        tall.add(r.nCols, r.nRows, 0, r.anchorY, w, 3);
        Images t = makeImages(f, 20, 37, 21);
        // Replaces the bottom mode set by makeImages. The 5 is the border value for the constant
        // mode.
        zofSetBorderMode(t.srcMemory.get(), r.bottomMode, ZOF_BORDER_SIDE_BOTTOM, 5);
        ImagePtr expected = expectedResult(t.srcMemory.get(), t.srcMemory.get(), tall, 0);
        t.tile(7, 8, 8);
        convolve(t.src, t.dst, tall, 0);
        EXPECT_TRUE(samePixels(t.written(), expected.get())) << r.what;
        t.expectProtocolKept(r.what);
    }
    EXPECT_TRUE(log.reports().empty());
}

TEST(ConvTiles, TheBandedWalkIsKeptExactlyWhereItReadsTheSourceAsItWas)
{
    ReportLog log;
    const Format &f = kFormats[1];
    // Output (x, y) reads rows y + anchorY - r for r < nRows: nRows - 1 -
    // anchorY rows up and anchorY rows down.  The walk in bands holds for
    // reaches up to one tile row (8) and, where the bottom edge folds rows
    // back (mirror, periodic), for reaches down of up to one tile row too.
    struct Reach {
        // The cases come in pairs on either side of the limit: 9 rows with anchor 0 reach 8 up and
        // keep the bands, 10 rows reach 9 up and do not. Reaching 9 down is still banded with a
        // constant or clamped edge, which folds no rows back.
        const char *what;
        int nRows, anchorY, bottomMode;
        bool banded;
    } reaches[] = {
        {"8 rows up", 9, 0, ZOF_BORDER_MIRROR, true},
        {"9 rows up", 10, 0, ZOF_BORDER_CONST, false},
        {"8 rows down, mirrored", 9, 8, ZOF_BORDER_MIRROR, true},
        {"8 rows down, periodic", 9, 8, ZOF_BORDER_PERIODIC, true},
        {"9 rows down, mirrored", 10, 9, ZOF_BORDER_MIRROR, false},
        {"9 rows down, periodic", 10, 9, ZOF_BORDER_PERIODIC, false},
        {"9 rows down, constant", 10, 9, ZOF_BORDER_CONST, true},
        {"9 rows down, clamped", 10, 9, ZOF_BORDER_CLAMP, true},
    };
    for (const Reach &r : reaches) {
        KernelList k;
        std::vector<int> w;
        for (int i = 0; i < r.nRows; ++i)
            w.push_back(1 + i % 5);
        k.add(1, r.nRows, 0, r.anchorY, w, 2);
        Images im = makeImages(f, 20, 37, 31);
        zofSetBorderMode(im.srcMemory.get(), r.bottomMode, ZOF_BORDER_SIDE_BOTTOM, 5);
        // Rows 3 to 36: tile rows 0 to 4, the last reaching the bottom edge.
        setRoi(im.srcMemory.get(), 0, 1, 3, 18, 34);
        ImagePtr want = expectedResult(im.srcMemory.get(), im.srcMemory.get(), k, 0);
        im.tile(7, 8, 8);
        convolve(im.src, im.dst, k, 0);
        // The order of the writes shows which walk was taken: bands end with row 0, while a single
        // band goes straight down from 0 to 4.
        const std::vector<int> order = r.banded ? std::vector<int>{1, 2, 3, 4, 0} : std::vector<int>{0, 1, 2, 3, 4};
        EXPECT_EQ(writtenTileRows(im.dstTiles->calls()), order) << r.what;
        // The pixels must be right in both walks. The order alone would not show that the source
        // was read before it was overwritten.
        EXPECT_TRUE(samePixels(im.written(), want.get())) << r.what;
        im.expectProtocolKept(r.what);
    }
    EXPECT_TRUE(log.reports().empty());
}

TEST(ConvTiles, ChannelsOfInterestAndAlphaChannelsInEveryTile)
{
    ReportLog log;
    struct Layout {
        const char *name;
        // The channel of interest counts from 1, and 0 means that no single channel is selected.
        // The same value is set on both images.
        int srcChannels, srcAlpha, dstChannels, dstAlpha, coi;
    } layouts[] = {
        {"channel 2 of 3", 3, 0, 3, 0, 2},
        {"3 into 4 with alpha", 3, 0, 4, 4, 0},
        {"4 with alpha into 3", 4, 4, 3, 0, 0},
        {"4 with alpha into 4 with alpha", 4, 4, 4, 4, 0},
    };
    unsigned seed = 60;
    for (const Layout &l : layouts)
        for (int e : {1, 2, 3, 7}) {
            // In place one header describes both sides, so layouts whose channels or alpha differ
            // cannot be run that way.
            if (e == 7 && (l.srcChannels != l.dstChannels || l.srcAlpha != l.dstAlpha))
                continue;
            const std::string what = std::string(l.name) + ", E " + std::to_string(e);
            KernelList k;
            makeKernels(k);
            Images im;
            im.srcMemory = makeImage(makeShape(ZOF_DEPTH_8U, l.srcChannels, 29, 27, ZOF_ORDER_INTERLEAVED, l.srcAlpha));
            im.dstMemory = makeImage(makeShape(ZOF_DEPTH_8U, l.dstChannels, 29, 27, ZOF_ORDER_INTERLEAVED, l.dstAlpha));
            fillConvSamples(im.srcMemory.get(), seed += 2);
            fillConvSamples(im.dstMemory.get(), seed + 1);
            setBorders(im.srcMemory.get());
            setRoi(im.srcMemory.get(), l.coi, 2, 3, 25, 22);
            // A different offset from the source's, so source and destination tiles do not line up
            // and one output tile needs samples from several source tiles.
            if (e != 7)
                setRoi(im.dstMemory.get(), l.coi, 3, 1, 24, 25);
            ImagePtr want = e == 7 ? expectedResult(im.srcMemory.get(), im.srcMemory.get(), k, ZOF_COMBINE_SUM)
                                   : expectedResult(im.srcMemory.get(), im.dstMemory.get(), k, ZOF_COMBINE_SUM);
            im.tile(e, 8, 8);
            convolve(im.src, im.dst, k, ZOF_COMBINE_SUM);
            EXPECT_TRUE(samePixels(im.written(), want.get())) << what;
            im.expectProtocolKept(what);
        }
    EXPECT_TRUE(log.reports().empty());
}

// Coordinates count from the corner of the mask's ROI, or from the image's corner if it has none.
// There is no range check, so i and j must stay inside the mask.
bool maskBit(const ZofImage *mask, int i, int j)
{
    const int x = mask->roi ? mask->roi->offsetX : 0, y = mask->roi ? mask->roi->offsetY : 0;
    return getSample(mask, x + i, y + j) != 0;
}

TEST(ConvTiles, MasksGovernTheSamePixelsInEveryTileAndBand)
{
    ReportLog log;
    unsigned seed = 40;
    for (const Format &f : {kFormats[0], kFormats[2]})
        for (int e : {1, 2, 3, 7})
            for (int both : {0, 1}) {
                if (e == 7 && both)
                    continue; // the one header has one mask
                KernelList k;
                makeKernels(k);
                Images im = makeImages(f, 35, 30, seed += 3);
                // Seeded from the case, so a failing combination draws the same masks again on the
                // next run.
                std::mt19937 rng(seed);
                ImagePtr m1 = makeBitImage(40, 33, [&](int, int) { return rng() % 3 != 0; });
                ImagePtr m2 = makeBitImage(37, 36, [&](int, int) { return rng() % 4 != 0; });
                // Both ROIs are larger than their masks and are cut at the edges: from (3, 2) in
                // 40 x 33 there remain 37 x 31, and from (1, 5) in 37 x 36 there remain 36 x 31.
                // The different offsets would show a mask read from the wrong corner.
                setRoi(m1.get(), 0, 3, 2, 40, 40);
                setRoi(m2.get(), 0, 1, 5, 40, 40);
                // In place the destination's mask has to sit on the source image, since its header
                // is the only one used.
                ZofImage *dstMemory = e == 7 ? im.srcMemory.get() : im.dstMemory.get();
                dstMemory->mask = m2.get();
                if (both)
                    im.srcMemory->mask = m1.get();
                auto written = [&](int i, int j) { return maskBit(m2.get(), i, j) && (!both || maskBit(m1.get(), i, j)); };
                // The masks' ROIs cut the work rectangle to 36 x 31.
                ImagePtr want = expectedResult(im.srcMemory.get(), dstMemory, k, ZOF_COMBINE_MIN, written, 36, 31);
                im.tile(e, 8, 8);
                // Copies of all four headers, taken just before the call. Any field that the
                // convolution changes for its own use must be back in place when it returns.
                const HeaderBytes headers[4] = {HeaderBytes(im.src), HeaderBytes(im.dst), HeaderBytes(m1.get()),
                                                HeaderBytes(m2.get())};
                convolve(im.src, im.dst, k, ZOF_COMBINE_MIN);
                EXPECT_TRUE(headers[0] == HeaderBytes(im.src) && headers[1] == HeaderBytes(im.dst) &&
                            headers[2] == HeaderBytes(m1.get()) && headers[3] == HeaderBytes(m2.get()))
                    << f.name << ", E " << e << ", both " << both;
                EXPECT_TRUE(samePixels(im.written(), want.get())) << f.name << ", E " << e << ", both " << both;
                im.expectProtocolKept("masks");
                // The masks are declared after the images and so are destroyed first. Clearing the
                // pointers keeps the headers from referring to them by then.
                im.srcMemory->mask = nullptr;
                dstMemory->mask = nullptr;
            }
    EXPECT_TRUE(log.reports().empty());
}

TEST(ConvTiles, ATileThatIsNotDeliveredEndsTheWalkWithOneReport)
{
    for (int e : {1, 2, 3, 7})
        for (bool fp : {false, true}) {
            const Format f = fp ? kFormats[3] : kFormats[0];
            const char *func = fp ? "zofConvolve2DFP" : "zofConvolve2D";
            const int line = fp ? 1773 : 1748;
            // A run that delivers everything gives the order of the requests.
            auto run = [&](int failing, Images &im, ReportLog &log) {
                // Every run rebuilds the same kernels and the same images from a fixed seed, so
                // request n is the same request in the clean run and in the failing one.
                KernelList k(fp);
                makeKernels(k);
                im = makeImages(f, 33, 41, 70);
                setRoi(im.srcMemory.get(), 0, 2, 3, 29, 36);
                im.tile(e, 8, 16);
                // The side whose requests are counted and made to fail: the destination if it is
                // tiled, otherwise the source. With E = 3 only destination tiles fail.
                TiledImage *walked = e & 1 ? im.dstTiles.get() : im.srcTiles.get();
                walked->failOnRequest(failing);
                // Drops anything logged while the images were being built, so that only the
                // convolution's own reports are compared.
                log.clear();
                convolve(im.src, im.dst, k, ZOF_COMBINE_SUM);
            };
            Images clean;
            {
                ReportLog log;
                run(0, clean, log);
                EXPECT_TRUE(log.reports().empty());
            }
            TiledImage *walkedClean = e & 1 ? clean.dstTiles.get() : clean.srcTiles.get();
            // Releases are left out because failures are counted by requests for tiles only.
            std::vector<TileCall> requests;
            for (const TileCall &c : walkedClean->calls())
                if (c.mode != ZOF_TILE_RELEASE)
                    requests.push_back(c);
            // In place, the model of the whole image, and the last read
            // (it copies the last band: every copy precedes every write).
            ImagePtr model;
            // Counted from 1, like n in the loop below, so 0 means that no read was found.
            size_t lastRead = 0;
            if (e == 7) {
                KernelList k(fp);
                makeKernels(k);
                // New images with the same seed give the samples as they were before the clean run
                // changed them in place.
                Images m = makeImages(f, 33, 41, 70);
                setRoi(m.srcMemory.get(), 0, 2, 3, 29, 36);
                model = expectedResult(m.srcMemory.get(), m.srcMemory.get(), k, ZOF_COMBINE_SUM);
                for (size_t i = 0; i < requests.size(); ++i)
                    if (requests[i].mode == ZOF_TILE_READ)
                        lastRead = i + 1;
            }
            // Each request of the clean run fails once, in a run of its own.
            for (size_t n = 1; n <= requests.size(); ++n) {
                const std::string what = "E " + std::to_string(e) + (fp ? " FP" : "") + ", request " +
                                         std::to_string(n) + " (" +
                                         (requests[n - 1].mode == ZOF_TILE_WRITE ? "write" : "read") + ")";
                Images im;
                ReportLog log;
                run(static_cast<int>(n), im, log);
                const bool write = requests[n - 1].mode == ZOF_TILE_WRITE;
                // The status depends on what the tile was wanted for: a missing write tile is -2
                // with its own text, while a missing read tile is reported as an allocation
                // failure, -4.
                const Report want = write ? Report{-2, func, "Error get tile to write", "zofcnv2d", line}
                                          : Report{-4, func, "Allocation failure", "zofcnv2d", line};
                EXPECT_EQ(log.reports(), std::vector<Report>{want}) << what;
                im.expectProtocolKept(what);
                // No tile is written after the failure but, in place, band
                // 0, which comes last; after an undelivered write nothing
                // else is asked for.  (A fetch asks for the rest of its
                // run of tiles after one is missing.)
                TiledImage *walked = e & 1 ? im.dstTiles.get() : im.srcTiles.get();
                std::vector<TileCall> after;
                // Counts requests in the same way as n, so releases are skipped here too and
                // everything beyond the nth came after the failure.
                int seen = 0;
                for (const TileCall &c : walked->calls()) {
                    if (c.mode == ZOF_TILE_RELEASE)
                        continue;
                    if (++seen > static_cast<int>(n))
                        after.push_back(c);
                }
                // The ROI starts at row 3 and tiles are 16 rows high, so band 0 is tile row 0.
                const int band0 = 3 / 16;
                for (const TileCall &c : after) {
                    const bool bandZero = e == 7 && c.mode == ZOF_TILE_WRITE && c.y == band0;
                    // After a missing read, only further reads from the same tile row are
                    // accepted, which rules out starting on another band.
                    const bool sameRun = !write && c.mode == ZOF_TILE_READ && c.y == requests[n - 1].y;
                    EXPECT_TRUE(bandZero || sameRun) << what << ": then " << c;
                }
                // A failure after band 0's copy still writes band 0, whole
                // and last: its rows (tile row 0) are the model's.
                if (e == 7 && ((write && requests[n - 1].y != band0) || n == lastRead)) {
                    std::vector<TileCall> writes, band0Writes;
                    for (const TileCall &c : after)
                        if (c.mode == ZOF_TILE_WRITE)
                            writes.push_back(c);
                    for (const TileCall &c : writesOver(2, 3, 29, 36, 8, 16, band0, band0))
                        if (c.mode == ZOF_TILE_WRITE)
                            band0Writes.push_back(c);
                    // Columns 2 to 30 cover four tiles 8 wide. All four must be written in order,
                    // and no other tile after the failure.
                    EXPECT_EQ(writes, band0Writes) << what;
                    bool same = true;
                    // The whole tile row is compared over the full width of 33, so the pixels
                    // around the ROI must be unchanged as well.
                    for (int y = 0; y < 16 && same; ++y)
                        for (int x = 0; x < 33 && same; ++x)
                            for (int c = 0; c < f.channels && same; ++c)
                                same = getSample(im.written(), x, y, c) == getSample(model.get(), x, y, c);
                    EXPECT_TRUE(same) << what << ": band 0 against the model";
                }
            }
        }
}

TEST(ConvTiles, EachCopyAndTileViewThatCannotBeHadIsReportedAndReleased)
{
    for (int e : {1, 2, 3, 7})
        for (bool masked : {false, true}) {
            const Format &f = kFormats[0];
            KernelList k;
            makeKernels(k);
            // The pattern is computed, not random, and the mask is made once outside the repeated
            // set-up, so the model and every run see the same bits.
            ImagePtr mask = makeBitImage(40, 40, [](int x, int y) { return (x * 7 + y) % 5 != 0; });
            // Held by pointer because the set-up replaces the images before each run, so no run
            // starts from pixels that an earlier one changed.
            std::unique_ptr<Images> im;
            ImagePtr want;
            ReportLog log;
            const std::string what = "E " + std::to_string(e) + (masked ? ", masked" : "");
            const long made = forEachAllocationFailure(
                [&] {
                    im.reset(new Images(makeImages(f, 30, 27, 90)));
                    setRoi(im->srcMemory.get(), 0, 1, 2, 27, 22);
                    if (masked)
                        (e == 7 ? im->srcMemory : im->dstMemory)->mask = mask.get();
                    // Computed once, on the first set-up. Later ones use the same seed, so the
                    // result stays valid for all of them.
                    if (!want)
                        want = expectedResult(im->srcMemory.get(), e == 7 ? im->srcMemory.get() : im->dstMemory.get(),
                                              k, ZOF_COMBINE_MAX,
                                              [&](int i, int j) { return !masked || maskBit(mask.get(), i, j); });
                    im->tile(e, 8, 8);
                    // Comes last in the set-up, so the log holds only what the convolution itself
                    // reports.
                    log.clear();
                },
                [&] { convolve(im->src, im->dst, k, ZOF_COMBINE_MAX); },
                [&](long n) {
                    im->expectProtocolKept(what + ", allocation " + std::to_string(n));
                    // 0 stands for the run in which nothing failed, the only one expected to
                    // complete. The others are checked for reports and releases, not for pixels.
                    if (n == 0) {
                        EXPECT_TRUE(log.reports().empty()) << what;
                        EXPECT_TRUE(samePixels(im->written(), want.get())) << what;
                    } else {
                        // Whatever was obtained before the failure has been given back, tile views
                        // and copies alike.
                        EXPECT_EQ(ownSeamBalance(), 0) << what << ", allocation " << n;
                        // In place the one mask is both images' mask, ANDed
                        // into an image whose pixels report their own failure.
                        std::vector<Report> reports = log.reports();
                        const Report pixels = {-4, "zofAllocateImage", "for allocate image data", "zofalloc", 315};
                        // This report can come only first, since the call adds its own afterwards.
                        // Removing it lets the one comparison below serve all cases.
                        if (e == 7 && masked && !reports.empty() && reports[0] == pixels)
                            reports.erase(reports.begin());
                        EXPECT_EQ(reports,
                                  (std::vector<Report>{{-4, "zofConvolve2D", "Allocation failure", "zofcnv2d", 1748}}))
                            << what << ", allocation " << n;
                    }
                    // Both pointers are cleared whichever one was set, so no image still refers to
                    // the shared mask when the next set-up replaces it.
                    im->srcMemory->mask = nullptr;
                    im->dstMemory->mask = nullptr;
                });
            EXPECT_GE(made, 5) << what;
        }
}

} // namespace
