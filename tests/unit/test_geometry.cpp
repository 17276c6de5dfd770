// The geometry helpers: addresses, ROI sizes and bounds, the channel rule,
// tile grids and row steps, as one table of cases over hand-made headers.
#include <gtest/gtest.h>

#include <limits.h>
#include <string.h>

#include <vector>

#include "TovakZofHU.h"
#include "owngeom.h"
#include "support/common/report_log.h"
#include "zoferr.h"

namespace {

// Addresses are checked as offsets from imageData; the block around it is
// large enough that every address a case computes lies inside it.
char g_block[1 << 16];
// The 1024 bytes in front leave room for starts before the first pixel, such as the offset of -15
// expected for negative ROI offsets without clip.
char *const g_pixels = g_block + 1024;

// Outputs are filled with this before a call, so one the helper leaves alone shows up in the
// result. No case may expect -999 as a real value; the smallest one in use is -30.
const long long kUnwritten = -999;

// The cases fill this by position, so the order of the fields must match every initializer below.
// Header fields that are the same in all cases are set in makeHeader instead.
struct Geo {
    int nChannels;
    int alphaChannel;
    unsigned depth;
    int dataOrder;
    int width;
    int height;
    int widthStep;
    bool hasRoi;
    // Initializers give the channel of interest first, then x, y, width and height. It is ignored
    // unless hasRoi is set.
    ZofROI roi;
    int tileWidth; // 0: untiled
    int tileHeight;
};

enum class Helper { PixelPtr, RoiSize, RoiBounds, RoiDesc, RoiStart, RoiStart1u, TileGrid };

// run reads args by index without checking their number, so each case must supply as many as its
// helper uses; the two start helpers take none.
struct GeoCase {
    const char *what;
    Geo geo;
    Helper helper;
    std::vector<int> args; // PixelPtr: x, y, channel; RoiSize, RoiBounds, RoiDesc: clip;
                           // TileGrid: height, width
    std::vector<long long> expected;
};

// Keeps an image together with the ROI and tile info it points to. The image holds pointers into
// this same object, so a copy would still refer to the members of the first one.
struct Header {
    ZofImage image;
    ZofROI roi;
    ZofTileInfo tiles;
};

void ZOF_STDCALL ignoreTile(const ZofImage *, int, int, int) {}

void makeHeader(const Geo &g, Header *h)
{
    // Clearing everything first leaves roi, tileInfo and imageData null unless they are set below,
    // which is how a header says it has no ROI or no tiles.
    memset(h, 0, sizeof *h);
    ZofImage &im = h->image;
    im.headerSize = sizeof(ZofImage);
    im.nChannels = g.nChannels;
    im.alphaChannel = g.alphaChannel;
    im.depth = g.depth;
    im.dataOrder = g.dataOrder;
    im.align = 4;
    im.width = g.width;
    im.height = g.height;
    im.widthStep = g.widthStep;
    // In plane order the step covers one channel, so the planes are counted too: step 12, 4 rows
    // and 3 channels give 144 bytes. In pixel order the step already holds all channels.
    im.imageSize = g.widthStep * g.height * (g.dataOrder ? g.nChannels : 1);
    if (g.hasRoi) {
        // The ROI is copied into the header so that the image stays valid after a temporary Geo is
        // gone.
        h->roi = g.roi;
        im.roi = &h->roi;
    }
    if (g.tileWidth) {
        h->tiles.callBack = ignoreTile;
        h->tiles.tileWidth = g.tileWidth;
        h->tiles.tileHeight = g.tileHeight;
        im.tileInfo = &h->tiles;
    } else {
        im.imageData = g_pixels;
    }
}

// Pointer subtraction only has a meaning inside g_block, so the descriptor and start cases test
// for null before they call this.
long long offsetOf(const void *p) { return static_cast<const char *>(p) - g_pixels; }

// Builds a fresh header, calls the one helper the case names and flattens its return value and
// outputs into a list. The order of that list is the order every expected list must follow.
std::vector<long long> run(const GeoCase &c)
{
    Header h;
    makeHeader(c.geo, &h);
    const ZofImage *im = &h.image;
    switch (c.helper) {
    case Helper::PixelPtr:
        return {offsetOf(ownGetPixelPtr(im, c.args[0], c.args[1], c.args[2]))};
    case Helper::RoiSize: {
        int height = kUnwritten, width = kUnwritten;
        int r = ownGetRoiSize(im, &height, &width, c.args[0]);
        return {r, height, width};
    }
    case Helper::RoiBounds: {
        int b[4] = {kUnwritten, kUnwritten, kUnwritten, kUnwritten};
        int r = ownGetRoiBounds(im, b, c.args[0]);
        return {r, b[0], b[1], b[2], b[3]};
    }
    case Helper::RoiDesc: {
        ZofRoiDesc d;
        d.roiStart = nullptr;
        d.widthStep = d.planeSize = d.nProcessed = d.nChannels = d.firstChannel =
            d.bitOffset = kUnwritten;
        int r = ownGetRoiDesc(im, &d, c.args[0]);
        // A start that is still null is reported as kUnwritten, so a failed call compares equal to
        // a row of X.
        return {r, d.roiStart ? offsetOf(d.roiStart) : kUnwritten, d.widthStep, d.planeSize,
                d.nProcessed, d.nChannels, d.firstChannel, d.bitOffset};
    }
    case Helper::RoiStart: {
        char *start = nullptr;
        int ws = kUnwritten, n = kUnwritten, bit = kUnwritten;
        long long plane = kUnwritten;
        int r = ownGetRoiStart(im, &start, &ws, &n, &plane, &bit);
        // The processed channel count comes before the plane size here, the reverse of the
        // descriptor's list above.
        return {r, start ? offsetOf(start) : kUnwritten, ws, n, plane, bit};
    }
    case Helper::RoiStart1u: {
        unsigned char *start = nullptr;
        int ws = kUnwritten, bit = kUnwritten;
        int r = ownGetRoiStart1u(im, &start, &ws, &bit);
        return {r, start ? offsetOf(start) : kUnwritten, ws, bit};
    }
    case Helper::TileGrid: {
        // The eight outputs fill consecutive slots, so the order of the arguments is also the
        // order of the expected values; there is no leading result as in the other lists.
        int v[8];
        ownGetTileGrid(im, c.args[0], c.args[1], &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                       &v[6], &v[7]);
        return std::vector<long long>(v, v + 8);
    }
    }
    // Reached only if helper holds no listed value. The empty list matches no case, since every
    // case expects at least one number.
    return {};
}

const unsigned k8U = ZOF_DEPTH_8U, k1U = ZOF_DEPTH_1U, k16S = ZOF_DEPTH_16S;
const ZofROI kNoRoi = {0, 0, 0, 0, 0};
// Marks an output in the table that the helper must leave as it was.
const long long X = kUnwritten;

// nChannels, alpha, depth, order, width, height, widthStep, hasRoi, roi, tiles
const Geo kRgb3x4 = {3, 0, k8U, 0, 3, 4, 12, false, kNoRoi, 0, 0};
// One plane is 12 * 4 = 48 bytes, so channel 1 of pixel (2, 1) lies at 12 + 2 + 48 = 62.
const Geo kRgb3x4Planar = {3, 0, k8U, 1, 3, 4, 12, false, kNoRoi, 0, 0};
// The ROI covers columns 90 to 109 of an image that ends at column 99, so clipping halves its
// width to 10.
const Geo kWide100 = {1, 0, k8U, 0, 100, 50, 100, true, {0, 90, 5, 20, 10}, 0, 0};
const Geo kWide100At100 = {1, 0, k8U, 0, 100, 50, 100, true, {0, 100, 5, 20, 10}, 0, 0};
const Geo kHugeRoi = {1, 0, k8U, 0, 100, 50, 100, true, {0, 10, 0, 0x7FFFFFF0, 0x7FFFFFF0}, 0, 0};
// The last column would be 100 + 0x7FFFFFF0 - 1, which is 84 more than INT_MAX, so the unclipped
// bound has to saturate. In kHugeRoi the same sum, from x 10, still fits an int.
const Geo kFarRoi = {1, 0, k8U, 0, 100, 50, 100, true, {0, 100, 0, 0x7FFFFFF0, 5}, 0, 0};
const Geo kInside = {1, 0, k8U, 0, 100, 50, 100, true, {0, 7, 3, 20, 10}, 0, 0};
const Geo kEmptyRoi = {1, 0, k8U, 0, 100, 50, 100, true, {0, 7, 3, 0, 10}, 0, 0};
const Geo kLeftOfImage = {1, 0, k8U, 0, 100, 50, 100, true, {0, -30, -2, 20, 10}, 0, 0};
// Columns -5 to 14 and rows -2 to 7 keep 15 columns and 8 rows once clipped. In kLeftOfImage the
// columns end at -11, so nothing is left.
const Geo kPartlyLeft = {1, 0, k8U, 0, 100, 50, 100, true, {0, -5, -2, 20, 10}, 0, 0};
// Three channels with the third as alpha: without a channel of interest two are processed.
// Choosing channel 3 explicitly, as the next two headers do, selects the alpha channel itself.
const Geo kBgra = {3, 3, k8U, 0, 10, 4, 32, false, kNoRoi, 0, 0};
const Geo kBgraCoi3 = {3, 3, k8U, 0, 10, 4, 32, true, {3, 0, 0, 10, 4}, 0, 0};
const Geo kBgraCoi3Planar = {3, 3, k8U, 1, 10, 4, 12, true, {3, 0, 0, 10, 4}, 0, 0};
const Geo kAlphaOnly = {1, 1, k8U, 0, 10, 4, 12, false, kNoRoi, 0, 0};
// With a ROI the descriptor call succeeds but reports 0 channels to process, whereas the same
// image without a ROI makes it return 0.
const Geo kAlphaOnlyRoi = {1, 1, k8U, 0, 10, 4, 12, true, {0, 1, 1, 5, 2}, 0, 0};
// Bit 13 is bit 5 of byte 1. The descriptor keeps the row start, 2 * 8 = 16, with bit offset 13,
// while the 1U start moves on to byte 17 with bit offset 5.
const Geo kBits13 = {1, 0, k1U, 0, 40, 4, 8, true, {0, 13, 2, 10, 1}, 0, 0};
// The start adds one row of 40, three pixels of two 2-byte channels, and 2 bytes to reach the
// second channel: 54.
const Geo kShortsRoi = {2, 0, k16S, 0, 10, 4, 40, true, {2, 3, 1, 5, 2}, 0, 0};
const Geo kNegativeOffsets = {1, 0, k8U, 0, 10, 4, 12, true, {0, -3, -1, 5, 2}, 0, 0};
// Expected values use 128 x 128 tiles for an untiled image. Column 130 is 2 into tile 1, and 2 +
// 300 = 302 columns touch 3 tiles.
const Geo kGrid130 = {1, 0, k8U, 0, 1000, 10, 1000, true, {0, 130, 0, 300, 10}, 0, 0};
// x 20 is 4 into tile column 1 and y 17 is 1 into tile row 2. The spans 4 + 30 and 1 + 20 then
// need 3 tiles each way.
const Geo kTiled = {1, 0, k8U, 0, 1000, 100, 0, true, {0, 20, 17, 30, 20}, 16, 8};

const GeoCase kCases[] = {
    {"pixel (2, 1) channel 1, pixel order", kRgb3x4, Helper::PixelPtr, {2, 1, 1}, {12 + 7}},
    {"pixel (2, 1) channel 1, plane order", kRgb3x4Planar, Helper::PixelPtr, {2, 1, 1},
     {12 + 2 + 48}},
    {"pixel (0, 0) channel 2, plane order", kRgb3x4Planar, Helper::PixelPtr, {0, 0, 2}, {96}},
    {"1U pixel is the row's first byte", kBits13, Helper::PixelPtr, {13, 2, 0}, {16}},

    {"ROI size clipped at the right edge", kWide100, Helper::RoiSize, {1}, {1, 10, 10}},
    {"ROI size unclipped", kWide100, Helper::RoiSize, {0}, {1, 10, 20}},
    {"ROI starting at the image's width, clipped", kWide100At100, Helper::RoiSize, {1},
     {0, X, X}},
    {"ROI starting at the image's width, unclipped", kWide100At100, Helper::RoiSize, {0},
     {1, 10, 20}},
    {"huge ROI clipped to the remaining columns", kHugeRoi, Helper::RoiSize, {1}, {1, 50, 90}},
    {"ROI of width 0", kEmptyRoi, Helper::RoiSize, {0}, {0, X, X}},
    {"negative offset shortens the clipped size", kPartlyLeft, Helper::RoiSize, {1},
     {1, 8, 15}},
    {"ROI wholly left of the image, clipped", kLeftOfImage, Helper::RoiSize, {1}, {0, X, X}},
    {"no ROI: the image's size", kRgb3x4, Helper::RoiSize, {1}, {1, 4, 3}},

    {"bounds without ROI", kRgb3x4, Helper::RoiBounds, {1}, {1, 0, 0, 2, 3}},
    {"bounds of a ROI inside, clipped", kInside, Helper::RoiBounds, {1}, {1, 7, 3, 26, 12}},
    {"bounds clipped at the right edge", kWide100, Helper::RoiBounds, {1}, {1, 90, 5, 99, 14}},
    {"bounds unclipped", kWide100, Helper::RoiBounds, {0}, {1, 90, 5, 109, 14}},
    {"bounds of a huge ROI, clipped", kHugeRoi, Helper::RoiBounds, {1}, {1, 10, 0, 99, 49}},
    {"bounds of a far huge ROI stop at INT_MAX", kFarRoi, Helper::RoiBounds, {0},
     {1, 100, 0, INT_MAX, 4}},
    {"bounds beyond the image, clipped", kFarRoi, Helper::RoiBounds, {1},
     {0, 100, 0, INT_MAX, 4}},
    {"bounds of an empty ROI keep only the origin", kEmptyRoi, Helper::RoiBounds, {1},
     {0, 7, 3, X, X}},
    {"bounds with negative offsets, clipped", kPartlyLeft, Helper::RoiBounds, {1},
     {1, 0, 0, 14, 7}},
    {"bounds wholly left of the image, clipped", kLeftOfImage, Helper::RoiBounds, {1},
     {0, -30, -2, -11, 7}},

    // desc: result, start, widthStep, planeSize, nProcessed, nChannels, firstChannel, bitOffset
    {"alpha, no ROI: all but alpha", kBgra, Helper::RoiDesc, {1}, {1, 0, 32, 128, 2, 3, 0, X}},
    {"alpha with coi 3, pixel order", kBgraCoi3, Helper::RoiDesc, {1},
     {1, 2, 32, 128, 1, 3, 2, X}},
    {"alpha with coi 3, plane order", kBgraCoi3Planar, Helper::RoiDesc, {1},
     {1, 2 * 48, 12, 48, 1, 3, 2, X}},
    {"alpha only, no ROI", kAlphaOnly, Helper::RoiDesc, {1}, {0, X, X, X, X, X, X, X}},
    {"alpha only with a ROI of coi 0", kAlphaOnlyRoi, Helper::RoiDesc, {1},
     {1, 12 + 1, 12, 48, 0, 1, 0, X}},
    {"1U ROI at x 13", kBits13, Helper::RoiDesc, {1}, {1, 16, 8, 32, 1, 1, 0, 13}},
    {"16S coi 2 at (3, 1)", kShortsRoi, Helper::RoiDesc, {0},
     {1, 40 + 3 * 2 * 2 + 2, 40, 160, 1, 2, 1, X}},
    {"negative offsets kept without clip", kNegativeOffsets, Helper::RoiDesc, {0},
     {1, -12 - 3, 12, 48, 1, 1, 0, X}},
    {"negative offsets raised with clip", kNegativeOffsets, Helper::RoiDesc, {1},
     {1, 0, 12, 48, 1, 1, 0, X}},

    // start: result, start, widthStep, nProcessed, planeSize, bitOffset
    {"start always raises negative offsets", kNegativeOffsets, Helper::RoiStart, {},
     {1, 0, 12, 1, 48, X}},
    {"start with the alpha rule", kBgraCoi3, Helper::RoiStart, {}, {1, 2, 32, 1, 128, X}},
    {"start of an alpha-only image", kAlphaOnly, Helper::RoiStart, {}, {0, X, X, X, X, X}},
    {"start of a 1U ROI keeps the whole x", kBits13, Helper::RoiStart, {}, {1, 16, 8, 1, 32, 13}},

    {"1U start at x 13: byte 1, bit 5", kBits13, Helper::RoiStart1u, {}, {1, 16 + 1, 8, 5}},
    {"1U start of an 8U image", kInside, Helper::RoiStart1u, {}, {0, X, X, X}},

    // grid: xInTile, yInTile, tileHeight, tileWidth, firstCol, firstRow, nCols, nRows
    {"untiled grid from ROI (130, 0), 300 wide", kGrid130, Helper::TileGrid, {10, 300},
     {2, 0, 128, 128, 1, 0, 3, 1}},
    {"tiled grid", kTiled, Helper::TileGrid, {20, 30}, {4, 1, 8, 16, 1, 2, 3, 3}},
};

TEST(Geometry, HelpersFollowTheirArithmetic)
{
    for (const GeoCase &c : kCases)
        EXPECT_EQ(run(c), c.expected) << c.what;
}

struct StepCase {
    int dataOrder;
    unsigned depth;
    int align, nChannels, width;
    int expected;
};

TEST(Geometry, WidthStepFollowsTheRowRule)
{
    // Row bytes are rounded up to the alignment: 3 pixels of 3 channels take 9 bytes, giving 12 or
    // 32, and 33 bits take 5 bytes, giving 8. Plane order leaves the channel count out, so its
    // huge count still fits. In the last row, rounding 0x7FFFFFF0 up to a multiple of 32 gives
    // 0x80000000, too large for an int.
    const StepCase cases[] = {
        {0, ZOF_DEPTH_8U, 4, 3, 3, 12},
        {0, ZOF_DEPTH_8U, 32, 3, 3, 32},
        {0, ZOF_DEPTH_1U, 8, 1, 10, 8},
        {1, ZOF_DEPTH_8U, 4, 3, 5, 8},
        {0, ZOF_DEPTH_16S, 4, 3, 5, 32},
        {1, ZOF_DEPTH_32F, 16, 4, 5, 32},
        {0, ZOF_DEPTH_32S, 4, 2, 1, 8},
        {0, ZOF_DEPTH_1U, 4, 1, 33, 8},
        {0, ZOF_DEPTH_8U, 4, 1, 0, 0},
        // Rows whose step does not fit 32 bits give 0, never a wrapped value.
        {0, ZOF_DEPTH_32F, 4, 4, 0x7FFFFFFF, 0},
        {0, ZOF_DEPTH_8U, 4, 0x7FFFFFFF, 0x7FFFFFFF, 0},
        {1, ZOF_DEPTH_8U, 4, 0x7FFFFFFF, 0x7FFFFFF0, 0x7FFFFFF0},
        {0, ZOF_DEPTH_8U, 32, 1, 0x7FFFFFF0, 0},
    };
    for (const StepCase &c : cases)
        EXPECT_EQ(ownGetWidthStep(c.dataOrder, static_cast<int>(c.depth), c.align,
                                  c.nChannels, c.width),
                  c.expected)
            << "order " << c.dataOrder << " depth " << c.depth << " align " << c.align
            << " channels " << c.nChannels << " width " << c.width;
}

// Height and width are minimised separately, so they may come from different images. A null last
// image is skipped, but one image with an empty clipped ROI makes the whole call return 0.
TEST(Geometry, CommonRoiSizeIsTheSmallestOfEach)
{
    Header a, b, c;
    makeHeader(kWide100, &a);     // clipped 10 x 10
    makeHeader(kInside, &b);      // 20 x 10
    makeHeader(kRgb3x4, &c);      // 3 x 4
    int height = kUnwritten, width = kUnwritten;
    EXPECT_EQ(ownGetCommonRoiSize2(&a.image, &b.image, &height, &width, 1), 1);
    EXPECT_EQ(height, 10);
    EXPECT_EQ(width, 10);
    EXPECT_EQ(ownGetCommonRoiSize2(&b.image, nullptr, &height, &width, 1), 1);
    EXPECT_EQ(height, 10);
    EXPECT_EQ(width, 20);
    EXPECT_EQ(ownGetCommonRoiSize3(&a.image, &b.image, &c.image, &height, &width, 1), 1);
    EXPECT_EQ(height, 4);
    EXPECT_EQ(width, 3);
    EXPECT_EQ(ownGetCommonRoiSize3(&b.image, &c.image, nullptr, &height, &width, 0), 1);
    EXPECT_EQ(height, 4);
    EXPECT_EQ(width, 3);

    Header empty;
    makeHeader(kWide100At100, &empty);
    // Earlier calls have written both outputs, so they are reset to show that the two failing
    // calls leave them alone.
    height = width = kUnwritten;
    EXPECT_EQ(ownGetCommonRoiSize2(&a.image, &empty.image, &height, &width, 1), 0);
    EXPECT_EQ(ownGetCommonRoiSize3(&a.image, &b.image, &empty.image, &height, &width, 1), 0);
    EXPECT_EQ(height, kUnwritten);
    EXPECT_EQ(width, kUnwritten);
}

TEST(Geometry, NullImagesGiveZero)
{
    int a = kUnwritten, b = kUnwritten, bounds[4];
    char *start = nullptr;
    unsigned char *bitStart = nullptr;
    ZofRoiDesc desc;
    EXPECT_EQ(ownGetRoiSize(nullptr, &a, &b, 1), 0);
    EXPECT_EQ(ownGetRoiBounds(nullptr, bounds, 1), 0);
    EXPECT_EQ(ownGetRoiDesc(nullptr, &desc, 1), 0);
    long long plane = 0;
    // Passing the same variable for several outputs is fine here, because none of them may be
    // written; a and b are checked after all the calls.
    EXPECT_EQ(ownGetRoiStart(nullptr, &start, &a, &a, &plane, &a), 0);
    EXPECT_EQ(ownGetRoiStart1u(nullptr, &bitStart, &a, &b), 0);
    EXPECT_EQ(ownGetCommonRoiSize3(nullptr, nullptr, nullptr, &a, &b, 0), 0);
    EXPECT_EQ(a, kUnwritten);
    EXPECT_EQ(b, kUnwritten);
}

// A tile row follows the row rule with the tile's width: 16 pixels of 3 channels give 48, and one
// plane of 16 bytes aligned to 32 gives 32.
TEST(Geometry, TileWidthStepOfTiledUntiledAndInvalidHeaders)
{
    ReportLog log;
    Header tiled;
    makeHeader({3, 0, k8U, 0, 100, 50, 0, false, kNoRoi, 16, 8}, &tiled);
    EXPECT_EQ(ownGetTileWidthStep(&tiled.image), 48);
    tiled.image.dataOrder = ZOF_ORDER_PLANAR;
    tiled.image.align = 32;
    EXPECT_EQ(ownGetTileWidthStep(&tiled.image), 32);

    // A status set beforehand shows that an untiled or null image returns 0 without touching it,
    // so 0 alone does not mean an error.
    zofSetErrStatus(-5);
    Header untiled;
    makeHeader(kRgb3x4, &untiled);
    EXPECT_EQ(ownGetTileWidthStep(&untiled.image), 0);
    EXPECT_EQ(ownGetTileWidthStep(nullptr), 0);
    EXPECT_EQ(ownGetErrStatus(), -5);

    // Cleared so that the tile size status checked below can only come from the next call. That
    // call sets the status but must leave the log empty.
    zofSetErrStatus(0);
    tiled.tiles.tileWidth = 12; // not divisible by 8
    EXPECT_EQ(ownGetTileWidthStep(&tiled.image), 0);
    EXPECT_EQ(ownGetErrStatus(), ZOF_STS_TILE_SIZE);
    EXPECT_TRUE(log.reports().empty());
}

} // namespace
