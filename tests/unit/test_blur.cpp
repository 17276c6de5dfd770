// zofBlur: its checks and reports, and its results against the reference
// model (support/common/blur_model.h) fed by a model of the border modes,
// in memory, over tiles and in place.
#include <gtest/gtest.h>

#include <limits.h>
#include <math.h>
#include <string.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "TovakZofHU.h"
#include "platform/platform.h"
#include "support/common/blur_model.h"
#include "support/common/images.h"
#include "support/common/pixels.h"
#include "support/common/report_log.h"
#include "support/common/tiles.h"
#include "zoferr.h"

namespace {

// Both names are fixed at zofBlur. The line is that of the check inside the library and is
// compared as well, so moving a check there means changing the number here.
Report blurReport(int status, const char *message, int line)
{
    return {status, "zofBlur", message, "zofBlur", line};
}

// Random samples; 32F ones are multiples of 1/16, as the model needs.
void fillSamples(ZofImage *image, unsigned seed)
{
    if (image->depth != ZOF_DEPTH_32F) {
        fillRandom(image, seed);
        return;
    }
    std::mt19937 rng(seed);
    // Planar images are filled plane by plane and interleaved ones pixel by pixel. In both cases p
    // + c is the channel number, since one of the two loops runs once.
    const int planes = image->dataOrder == ZOF_ORDER_PLANAR ? image->nChannels : 1;
    const int perRow = image->dataOrder == ZOF_ORDER_PLANAR ? 1 : image->nChannels;
    for (int p = 0; p < planes; ++p)
        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; ++x)
                for (int c = 0; c < perRow; ++c) {
                    // Up to 2^20 sixteenths, so values lie between -65536 and 65536. The integer
                    // needs 21 bits and a float holds 24, so neither the conversion nor the
                    // division by 16 rounds.
                    float f = std::uniform_int_distribution<int>(-(1 << 20), 1 << 20)(rng) / 16.0f;
                    uint32_t bits;
                    memcpy(&bits, &f, 4);
                    setSample(image, x, y, p + c, bits);
                }
}

// ---- a model of the border modes ----------------------------------------

int mirror(int c, int n)
{
    // The pattern repeats after 2n samples and the edge sample appears twice. For n = 5, c = -1
    // becomes 9 and then 10 - 1 - 9 = 0, and c = 5 gives 4. The added 2n and the second remainder
    // bring negative results of % into range.
    long long m = ((static_cast<long long>(c) % (2LL * n)) + 2LL * n) % (2LL * n);
    return static_cast<int>(m < n ? m : 2LL * n - 1 - m);
}
// % keeps the sign of c, hence the added n: with n = 5, -1 gives 4 and 5 gives 0. Positions
// further out than one image size are wrapped as well.
int wrap(int c, int n) { return static_cast<int>(((c % n) + n) % n); }
int clampTo(int c, int n) { return c < 0 ? 0 : c >= n ? n - 1 : c; }

long long constantValue(const ZofImage *image, int side)
{
    // side is 0 for top, 1 for bottom, 2 for left and 3 for right, as borderedValue passes it. A
    // 32F image takes the constant as a number and not as bits; a 1U image takes its lowest bit,
    // so 7 gives 1.
    const int k = image->borderConsts[side];
    if (image->depth == ZOF_DEPTH_32F) {
        float f = static_cast<float>(k);
        uint32_t bits;
        memcpy(&bits, &f, 4);
        return blurModelValue(image->depth, bits);
    }
    if (image->depth == ZOF_DEPTH_1U)
        return k & 1;
    return blurModelValue(image->depth, blurStoredBits(image->depth, k));
}

// The model value of sample (x, y) of channel c, inside the image or made
// by the side's border mode.
long long borderedValue(const ZofImage *image, int x, int y, int c)
{
    // Coordinates belong to the whole image, not to its ROI, so pixels outside the ROI but inside
    // the image are read as they are. Border modes start at the image's own edge.
    const int w = image->width, h = image->height;
    // Both coordinates go through one mode. A coordinate already inside comes back unchanged from
    // each of the three mappings, so one call serves edges and corners alike. A mode that is none
    // of the three returns false, and the side's constant is used.
    auto mapped = [&](int mode, int *px, int *py) {
        switch (mode & 3) {
        case ZOF_BORDER_CLAMP: *px = clampTo(*px, w); *py = clampTo(*py, h); break;
        case ZOF_BORDER_MIRROR: *px = mirror(*px, w); *py = mirror(*py, h); break;
        case ZOF_BORDER_PERIODIC: *px = wrap(*px, w); *py = wrap(*py, h); break;
        default: return false;
        }
        return true;
    };
    // Rows are tested first, so a corner belongs to the top or bottom side: sample (-2, -1) is
    // made by borderModes[0] in both directions, not by the left side's mode.
    if (y < 0 || y >= h) {
        const int side = y < 0 ? 0 : 1;
        if (!mapped(image->borderModes[side], &x, &y))
            return constantValue(image, side);
    } else if (x < 0 || x >= w) {
        const int side = x < 0 ? 2 : 3;
        if (!mapped(image->borderModes[side], &x, &y))
            return constantValue(image, side);
    }
    return blurModelValue(image->depth, getSample(image, x, y, c));
}

// ---- the expected result --------------------------------------------------

struct Blur {
    // The window for output (x, y) starts at (x - anchorX, y - anchorY). With 2 x 7 at (0, 6) it
    // covers columns x and x + 1 and rows y - 6 to y.
    int nCols, nRows, anchorX, anchorY;
};

// Pieces of the w x h work rectangle cut by a tile grid whose origin is
// `gx`, `gy` pixels before the rectangle (the rectangle's position in the
// walked image); one piece without a grid.
struct Piece {
    int x, y, w, h;
};
std::vector<Piece> piecesOf(int w, int h, int gx, int gy, int tw, int th)
{
    if (tw == 0)
        return {{0, 0, w, h}};
    std::vector<Piece> out;
    for (int x = 0; x < w;) {
        // The piece ends at the next grid line or at the rectangle's edge. A rectangle 29 wide
        // that starts 2 pixels into an 8-pixel grid is cut into 6, 8, 8 and 7.
        const int pw = std::min(w - x, tw - (gx + x) % tw);
        for (int y = 0; y < h;) {
            const int ph = std::min(h - y, th - (gy + y) % th);
            out.push_back({x, y, pw, ph});
            y += ph;
        }
        x += pw;
    }
    return out;
}

// `expected` starts as the destination before the call (in memory); `src`
// is the source as it was before the call.  `bit(x, y)`: whether output
// (x, y) of the work rectangle is written.  Pieces per tile grid (tw 0: one
// piece) restart the running sums, which only 32S / 32F can tell.
void modelBlur(const ZofImage *src, ZofImage *expected, const Blur &b, const std::function<bool(int, int)> &bit,
               int tw = 0, int th = 0, bool gridOnSource = false)
{
    // src and expected must be different images: windows are read from src while results are
    // stored, so an in-place test passes a copy taken before the call.
    const RoiAnchor s = roiAnchor(src), d = roiAnchor(expected);
    // The work rectangle is as large as both ROIs allow: 30 x 22 and 29 x 25 give 29 x 22.
    const int w = std::min(s.width, d.width), h = std::min(s.height, d.height);
    int sf, n, df, dn;
    // The first processed channel and the number of them, for each image. Channel sf + c of the
    // source goes to df + c, which is how a channel of interest in one image lands in another
    // channel of the other.
    processedChannels(src, &sf, &n);
    processedChannels(expected, &df, &dn);
    const float scale = blurScale(b.nCols, b.nRows);
    // Tile lines are fixed to the tiled image, so the grid's offset is the ROI position in that
    // image, whichever of the two it is.
    const int gx = gridOnSource ? s.x : d.x, gy = gridOnSource ? s.y : d.y;
    for (const Piece &p : piecesOf(w, h, gx, gy, tw, th))
        for (int c = 0; c < n; ++c) {
            // i and r count from the window of the piece's first output, so positions off the
            // image occur and borderedValue settles them. A piece still reads source samples
            // beyond its own edge; it is the running sums that start afresh.
            auto sample = [&](int i, int r) {
                return borderedValue(src, s.x + p.x - b.anchorX + i, s.y + p.y - b.anchorY + r, sf + c);
            };
            std::vector<uint32_t> means = blurModel(src->depth, sample, p.w, p.h, b.nCols, b.nRows, scale);
            for (int y = 0; y < p.h; ++y)
                for (int x = 0; x < p.w; ++x)
                    if (bit(p.x + x, p.y + y))
                        setSample(expected, d.x + p.x + x, d.y + p.y + y, df + c,
                                  means[static_cast<size_t>(y) * p.w + x]);
        }
}

bool always(int, int) { return true; }

// Compares samples and not bytes, so padding at row ends is left out. ASSERT ends this function at
// the first difference, not the test that called it.
void expectSamePixels(const ZofImage *got, const ZofImage *want)
{
    ASSERT_EQ(got->imageSize, want->imageSize);
    const int planes = got->dataOrder == ZOF_ORDER_PLANAR ? got->nChannels : 1;
    const int perRow = got->dataOrder == ZOF_ORDER_PLANAR ? 1 : got->nChannels;
    for (int p = 0; p < planes; ++p)
        for (int y = 0; y < got->height; ++y)
            for (int x = 0; x < got->width; ++x)
                for (int c = 0; c < perRow; ++c)
                    ASSERT_EQ(getSample(got, x, y, p + c), getSample(want, x, y, p + c))
                        << "pixel (" << x << ", " << y << ") channel " << p + c;
}

ImagePtr clone(const ZofImage *image)
{
    ImagePtr c(zofCloneImage(const_cast<ZofImage *>(image)));
    return c;
}

// The first four variants put each of the four modes once on each side; the fifth has clamped and
// constant sides alone. variant may grow past 4 but must not be negative, as its remainder is an
// index.
void setBorders(ZofImage *image, int variant)
{
    const int modes[5][4] = {
        {ZOF_BORDER_CLAMP, ZOF_BORDER_MIRROR, ZOF_BORDER_PERIODIC, ZOF_BORDER_CONST},
        {ZOF_BORDER_CONST, ZOF_BORDER_PERIODIC, ZOF_BORDER_MIRROR, ZOF_BORDER_CLAMP},
        {ZOF_BORDER_MIRROR, ZOF_BORDER_CONST, ZOF_BORDER_CLAMP, ZOF_BORDER_PERIODIC},
        {ZOF_BORDER_PERIODIC, ZOF_BORDER_CLAMP, ZOF_BORDER_CONST, ZOF_BORDER_MIRROR},
        {ZOF_BORDER_CLAMP, ZOF_BORDER_CONST, ZOF_BORDER_CONST, ZOF_BORDER_CLAMP},
    };
    const int sides[4] = {ZOF_BORDER_SIDE_TOP, ZOF_BORDER_SIDE_BOTTOM, ZOF_BORDER_SIDE_LEFT, ZOF_BORDER_SIDE_RIGHT};
    // The sides get the constants 7, 27, 47 and 67, so that depths wider than one bit can tell a
    // constant taken from the wrong side.
    for (int i = 0; i < 4; ++i)
        zofSetBorderMode(image, modes[variant % 5][i], sides[i], 7 + 20 * i);
}

const unsigned kDepths[] = {ZOF_DEPTH_1U,  ZOF_DEPTH_8U,  ZOF_DEPTH_8S, ZOF_DEPTH_16U,
                            ZOF_DEPTH_16S, ZOF_DEPTH_32S, ZOF_DEPTH_32F};
// The anchors include the centre and corners of the window, so some windows lie wholly to one side
// of the output. TiledWalksMatchTheModel picks with seed % 6: a shorter table would be read past
// its end, and a seventh entry would not be reached there.
const Blur kBlurs[] = {{3, 3, 1, 1}, {5, 5, 2, 2}, {2, 7, 0, 6}, {7, 1, 6, 0}, {4, 3, 3, 0}, {1, 2, 0, 1}};

struct Shape {
    const char *name;
    int channels;
    int order;
    int alpha;
};
const Shape kShapes[] = {
    {"one channel", 1, ZOF_ORDER_INTERLEAVED, 0},
    {"three channels", 3, ZOF_ORDER_INTERLEAVED, 0},
    {"four with alpha", 4, ZOF_ORDER_INTERLEAVED, 4},
    {"planar three", 3, ZOF_ORDER_PLANAR, 0},
};

// For traces: a signed depth is printed without its flag and marked S, as in "8S one channel 3x3
// at (1, 1)".
std::string describe(unsigned depth, const Shape &shape, const Blur &b)
{
    return std::to_string(depth & ~ZOF_DEPTH_SIGN) + ((depth & ZOF_DEPTH_SIGN) ? "S " : " ") + shape.name + " " +
           std::to_string(b.nCols) + "x" + std::to_string(b.nRows) + " at (" + std::to_string(b.anchorX) + ", " +
           std::to_string(b.anchorY) + ")";
}

// ---- checks and reports -----------------------------------------------------

TEST(Blur, ChecksReportInOrderAndWriteNothing)
{
    ImagePtr a8 = makeImage(makeShape(ZOF_DEPTH_8U, 1, 6, 5));
    ImagePtr b8 = makeImage(makeShape(ZOF_DEPTH_8U, 1, 6, 5));
    ImagePtr a16 = makeImage(makeShape(ZOF_DEPTH_16U, 1, 6, 5));
    ImagePtr alphaOnly = makeImage(makeShape(ZOF_DEPTH_8U, 1, 6, 5, ZOF_ORDER_INTERLEAVED, 1));
    ImagePtr three = makeImage(makeShape(ZOF_DEPTH_8U, 3, 6, 5));
    ImagePtr planar = makeImage(makeShape(ZOF_DEPTH_8U, 3, 6, 5, ZOF_ORDER_PLANAR));
    ASSERT_TRUE(a8 && b8 && a16 && alphaOnly && three && planar);
    fillRandom(a8.get(), 1);
    ZofImage broken = *a8;
    broken.nChannels = 0;

    struct Case {
        const char *name;
        ZofImage *src, *dst;
        int nCols, nRows, anchorX, anchorY;
        Report report;
    } cases[] = {
        {"null source", nullptr, b8.get(), 3, 3, 1, 1, blurReport(ZOF_STS_NULL_HEADER, "Incorrect Image", 383)},
        {"bad source", &broken, b8.get(), 3, 3, 1, 1, blurReport(ZOF_STS_CHANNELS, "Incorrect Image", 383)},
        {"null destination", a8.get(), nullptr, 3, 3, 1, 1, blurReport(ZOF_STS_NULL_HEADER, "Incorrect Image", 384)},
        {"depths", a8.get(), a16.get(), 3, 3, 1, 1,
         blurReport(ZOF_STS_BAD_ARGUMENT, "(srcImage->depth!=dstImage->depth)", 385)},
        {"negative rows", a8.get(), b8.get(), 3, -1, 1, 0, blurReport(ZOF_STS_BAD_ARGUMENT, "(nRows<0||nCols<0)", 386)},
        {"negative columns", a8.get(), b8.get(), -3, 1, 0, 0,
         blurReport(ZOF_STS_BAD_ARGUMENT, "(nRows<0||nCols<0)", 386)},
        {"negative anchor", a8.get(), b8.get(), 3, 3, 0, -1,
         blurReport(ZOF_STS_BAD_ARGUMENT, "(anchorX<0||anchorY<0)", 387)},
        {"anchor beyond", a8.get(), b8.get(), 3, 3, 3, 0,
         blurReport(ZOF_STS_BAD_ARGUMENT, "(anchorX>=nCols||anchorY>=nRows)", 388)},
        {"empty window", a8.get(), b8.get(), 0, 0, 0, 0,
         blurReport(ZOF_STS_BAD_ARGUMENT, "(anchorX>=nCols||anchorY>=nRows)", 388)},
        {"1x1 anchored off", a8.get(), b8.get(), 1, 1, 0, 1,
         blurReport(ZOF_STS_BAD_ARGUMENT, "(anchorX>=nCols||anchorY>=nRows)", 388)},
        {"destination alpha only", a8.get(), alphaOnly.get(), 3, 3, 1, 1,
         blurReport(ZOF_STS_ALPHA, "bad alpha channel's number", 400)},
        {"source alpha only", alphaOnly.get(), b8.get(), 3, 3, 1, 1,
         blurReport(ZOF_STS_ALPHA, "bad alpha channel's number", 403)},
        {"channel counts", three.get(), b8.get(), 3, 3, 1, 1, blurReport(ZOF_STS_CHANNELS, "bad channel's number", 406)},
        {"data orders", three.get(), planar.get(), 3, 3, 1, 1,
         blurReport(ZOF_STS_BAD_ARGUMENT, "(srcImage->dataOrder!=dstImage->dataOrder)", 407)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ReportLog log;
        const std::vector<unsigned char> before = pixelBytes(b8.get());
        const std::vector<unsigned char> beforePlanar = pixelBytes(planar.get());
        zofBlur(c.src, c.dst, c.nCols, c.nRows, c.anchorX, c.anchorY);
        EXPECT_EQ(log.reports(), std::vector<Report>{c.report});
        EXPECT_EQ(pixelBytes(b8.get()), before);
        EXPECT_EQ(pixelBytes(planar.get()), beforePlanar);
    }
}

TEST(Blur, MaskWhoseOnlyChannelIsAlphaIsRefused)
{
    ImagePtr src = makeImage(makeShape(ZOF_DEPTH_8U, 1, 6, 5));
    ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 1, 6, 5));
    // The report's line also picks the owner of the mask: 409 for the source, 412 for the
    // destination.
    for (int line : {409, 412}) {
        ImagePtr mask = makeImage(makeShape(ZOF_DEPTH_1U, 1, 6, 5, ZOF_ORDER_INTERLEAVED, 1));
        ASSERT_TRUE(src && dst && mask);
        ZofImage *owner = line == 409 ? src.get() : dst.get();
        owner->mask = mask.get();
        ReportLog log;
        zofBlur(src.get(), dst.get(), 3, 3, 1, 1);
        // The mask is freed at the end of this pass while src and dst live on, so the pointer has
        // to go first.
        owner->mask = nullptr;
        EXPECT_EQ(log.reports(), std::vector<Report>{blurReport(ZOF_STS_ALPHA, "bad alpha channel's number", line)});
    }
}

TEST(Blur, OneByOneIsTheCopy)
{
    ImagePtr src = makeImage(makeShape(ZOF_DEPTH_8U, 3, 7, 4));
    ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 1, 7, 4));
    ImagePtr want = makeImage(makeShape(ZOF_DEPTH_8U, 1, 7, 4));
    ASSERT_TRUE(src && dst && want);
    fillRandom(src.get(), 3);
    setRoi(src.get(), 2, 0, 0, 7, 4);
    ReportLog log;
    zofCopy(src.get(), want.get());
    zofBlur(src.get(), dst.get(), 1, 1, 0, 0);
    EXPECT_TRUE(log.reports().empty());
    expectSamePixels(dst.get(), want.get());

    // The copy's own checks and reports.
    dst->origin = ZOF_ORIGIN_BOTTOM_LEFT;
    zofSetErrStatus(0);
    log.clear();
    zofBlur(src.get(), dst.get(), 1, 1, 0, 0);
    // The report names zofCopy and its own source, so a 1 x 1 blur hands the call over and adds no
    // report of its own.
    const Report copyReport{ZOF_STS_BAD_ARGUMENT, "zofCopy", "srcImage->origin != dstImage->origin", "zofsce", 63};
    EXPECT_EQ(log.reports(), std::vector<Report>{copyReport});
}

TEST(Blur, EmptyWorkRectangleEndsQuietly)
{
    ImagePtr src = makeImage(makeShape(ZOF_DEPTH_8U, 1, 6, 5));
    ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 1, 6, 5));
    ASSERT_TRUE(src && dst);
    fillRandom(src.get(), 4);
    fillRandom(dst.get(), 5);
    const std::vector<unsigned char> before = pixelBytes(dst.get());
    setRoi(src.get(), 0, 6, 0, 2, 2);
    ReportLog log;
    zofBlur(src.get(), dst.get(), 3, 3, 1, 1);
    EXPECT_TRUE(log.reports().empty());
    EXPECT_EQ(pixelBytes(dst.get()), before);
}

TEST(Blur, SizesThatCannotBeHadAreAllocationFailures)
{
    ImagePtr src = makeImage(makeShape(ZOF_DEPTH_8U, 1, 6, 5));
    ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 1, 6, 5));
    ASSERT_TRUE(src && dst);
    const std::vector<unsigned char> before = pixelBytes(dst.get());
    // These windows pass the sign and anchor checks, so the sizes themselves must be refused.
    // 65536 x 65536 is 2^32, which a 32-bit product would turn into 0, and 3 x 2^30 is beyond
    // INT_MAX; neither may slip through as a small buffer.
    for (Blur b : {Blur{INT_MAX, 2, 0, 0}, Blur{2, INT_MAX, 1, 0}, Blur{1 << 30, 3, 0, 0}, Blur{65536, 65536, 0, 0}}) {
        ReportLog log;
        zofBlur(src.get(), dst.get(), b.nCols, b.nRows, b.anchorX, b.anchorY);
        EXPECT_EQ(log.reports(), std::vector<Report>{blurReport(ZOF_STS_NO_MEMORY, "Allocation failure", 530)})
            << b.nCols << "x" << b.nRows;
        EXPECT_EQ(pixelBytes(dst.get()), before);
    }
}

// ---- results ----------------------------------------------------------------

TEST(Blur, ConstantImagesGiveTheTruncatedMeans)
{
    // The scale is a float. 1/25 rounds below 0.04, so 25 x 255 gives 254.99... and truncates to
    // 254, and -128 becomes -127. 1/9 rounds up, so 255 stays. At 32S the shortfall of 1/25
    // amounts to 48.
    struct Case {
        unsigned depth;
        int value;
        int nCols, nRows;
        long long want;
    } cases[] = {
        {ZOF_DEPTH_8U, 255, 5, 5, 254},          {ZOF_DEPTH_8U, 255, 3, 3, 255},
        {ZOF_DEPTH_8S, -128, 5, 5, -127},        {ZOF_DEPTH_8S, -128, 3, 3, -128},
        {ZOF_DEPTH_32S, INT_MIN, 3, 3, INT_MIN}, {ZOF_DEPTH_32S, INT_MIN, 5, 5, INT_MIN + 48},
    };
    for (const Case &c : cases) {
        ImagePtr src = makeImage(makeShape(c.depth, 1, 9, 6));
        ImagePtr dst = makeImage(makeShape(c.depth, 1, 9, 6));
        ASSERT_TRUE(src && dst);
        zofDeallocate(src.get(), ZOF_FREE_DATA);
        zofAllocateImage(src.get(), 1, c.value);
        // Clamped borders repeat the constant, so windows at the edge have the same sum as those
        // inside and one wanted value serves all pixels.
        zofSetBorderMode(src.get(), ZOF_BORDER_CLAMP, ZOF_BORDER_SIDE_ALL, 0);
        zofBlur(src.get(), dst.get(), c.nCols, c.nRows, c.nCols / 2, c.nRows / 2);
        // The table's value is the model's too, so neither can drift alone.
        const long long window = static_cast<long long>(c.nCols) * c.nRows * c.value;
        EXPECT_EQ(blurModelValue(c.depth, blurModelMean(c.depth, window, blurScale(c.nCols, c.nRows))), c.want)
            << c.depth << " " << c.nCols << "x" << c.nRows;
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 9; ++x)
                ASSERT_EQ(blurModelValue(c.depth, getSample(dst.get(), x, y)), c.want)
                    << c.depth << " " << c.nCols << "x" << c.nRows;
    }
}

TEST(Blur, OneBitMeansCompareWithOneHalf)
{
    // 2 x 1 over alternating bits: every window holds one set bit.
    ImagePtr src = makeBitImage(16, 3, [](int x, int) { return x % 2 == 0; });
    ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_1U, 1, 16, 3));
    ASSERT_TRUE(src && dst);
    // The width is even, so the alternation goes on across the right edge: the window at x = 15
    // holds columns 15 and 0, one of them set. A mean of exactly one half must give 1.
    zofSetBorderMode(src.get(), ZOF_BORDER_PERIODIC, ZOF_BORDER_SIDE_ALL, 0);
    zofBlur(src.get(), dst.get(), 2, 1, 0, 0);
    for (int x = 0; x < 16; ++x)
        EXPECT_EQ(getSample(dst.get(), x, 1), 1u) << x;
    // 10 x 5 over a half-set checkerboard: 25 of 50, and 1/50 rounds below 0.02.
    ImagePtr board = makeBitImage(20, 10, [](int x, int y) { return (x + y) % 2 == 0; });
    ASSERT_TRUE(board);
    zofSetBorderMode(board.get(), ZOF_BORDER_PERIODIC, ZOF_BORDER_SIDE_ALL, 0);
    // 25 times the float 1/50 falls just short of one half, so the output is 0 where exact
    // arithmetic would give 1. The 20 x 10 board is even both ways and stays a checkerboard when
    // repeated.
    zofBlur(board.get(), dst.get(), 10, 5, 0, 0);
    for (int x = 0; x < 16; ++x)
        EXPECT_EQ(getSample(dst.get(), x, 1), 0u) << x;
}

TEST(Blur, MatchesTheModelForEveryDepthLayoutWindowAndBorder)
{
    unsigned seed = 10;
    // Five border variants run against six windows. The variant moves on with each window, so a
    // window meets another variant in the next shape, and all five over the 25 pairs of depth and
    // shape.
    int variant = 0;
    for (unsigned depth : kDepths)
        for (const Shape &shape : kShapes) {
            if (depth == ZOF_DEPTH_1U && shape.channels > 1)
                continue;
            for (const Blur &b : kBlurs) {
                SCOPED_TRACE(describe(depth, shape, b));
                ImagePtr src = makeImage(makeShape(depth, shape.channels, 11, 9, shape.order, shape.alpha));
                ImagePtr dst = makeImage(makeShape(depth, shape.channels, 10, 7, shape.order, shape.alpha));
                ASSERT_TRUE(src && dst);
                fillSamples(src.get(), seed++);
                fillSamples(dst.get(), seed++);
                setBorders(src.get(), variant++);
                // The source ROI lies close to the image's edge: with 5 x 5 at (2, 2) the windows
                // reach column -1, and row 9 of an image whose last row is 8.
                setRoi(src.get(), 0, 1, 2, 8, 6);
                // The copy takes the destination's random pixels along, so the comparison also
                // finds writes outside the work rectangle.
                ImagePtr want = clone(dst.get());
                modelBlur(src.get(), want.get(), b, always);
                ReportLog log;
                zofBlur(src.get(), dst.get(), b.nCols, b.nRows, b.anchorX, b.anchorY);
                EXPECT_TRUE(log.reports().empty());
                expectSamePixels(dst.get(), want.get());
            }
        }
}

TEST(Blur, LargeImagesMatchTheModel)
{
    // Rows of several kilobytes: the untiled walk goes through the image in
    // bands of rows.
    struct Case {
        unsigned depth;
        int channels, width, height;
        Blur b;
    } cases[] = {{ZOF_DEPTH_8U, 3, 1500, 150, {3, 5, 1, 2}},
                 {ZOF_DEPTH_16S, 1, 2100, 140, {4, 9, 3, 8}},
                 {ZOF_DEPTH_32F, 1, 1100, 130, {3, 3, 1, 1}}};
    for (const Case &c : cases) {
        ImagePtr src = makeImage(makeShape(c.depth, c.channels, c.width, c.height));
        ImagePtr dst = makeImage(makeShape(c.depth, c.channels, c.width, c.height));
        // The images have no ROI, so mask and rectangle coordinates agree and the same function
        // serves the mask and the model.
        auto bits = [](int x, int y) { return (x * 3 + y) % 4 != 0; };
        ImagePtr mask = makeBitImage(c.width, c.height, bits);
        ASSERT_TRUE(src && dst && mask);
        fillSamples(src.get(), c.depth);
        fillSamples(dst.get(), c.depth + 1);
        setBorders(src.get(), 0);
        dst->mask = mask.get();
        ImagePtr want = clone(dst.get());
        modelBlur(src.get(), want.get(), c.b, [&](int x, int y) { return bits(x, y) != 0; });
        zofBlur(src.get(), dst.get(), c.b.nCols, c.b.nRows, c.b.anchorX, c.b.anchorY);
        // mask is destroyed before dst, being declared later, so dst lets go of it here.
        dst->mask = nullptr;
        expectSamePixels(dst.get(), want.get());
    }
}

TEST(Blur, LargeUnmaskedImagesMatchTheModel)
{
    // Without a mask: the inner part is read from the source in place and
    // 8U rows take the vector path; the border strips around it (every
    // border mode, ROIs off the image's corner, anchors off centre) through
    // bordered copies.
    struct Case {
        unsigned depth;
        Shape shape;
        Blur b;
    } cases[] = {{ZOF_DEPTH_8U, kShapes[0], {3, 3, 1, 1}}, {ZOF_DEPTH_8U, kShapes[1], {5, 5, 2, 2}},
                 {ZOF_DEPTH_8U, kShapes[1], {2, 7, 0, 6}}, {ZOF_DEPTH_8U, kShapes[0], {8, 3, 7, 0}},
                 {ZOF_DEPTH_8U, kShapes[2], {3, 3, 0, 2}}, {ZOF_DEPTH_8U, kShapes[3], {5, 5, 4, 1}},
                 {ZOF_DEPTH_8U, kShapes[0], {11, 4, 5, 2}}, {ZOF_DEPTH_8S, kShapes[1], {3, 3, 1, 1}},
                 {ZOF_DEPTH_16U, kShapes[0], {5, 5, 2, 2}}};
    int variant = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(describe(c.depth, c.shape, c.b));
        for (bool roi : {false, true}) {
            ImagePtr src = makeImage(makeShape(c.depth, c.shape.channels, 301, 97, c.shape.order, c.shape.alpha));
            ImagePtr dst = makeImage(makeShape(c.depth, c.shape.channels, 300, 95, c.shape.order, c.shape.alpha));
            ASSERT_TRUE(src && dst);
            fillSamples(src.get(), 40 + variant);
            fillSamples(dst.get(), 41 + variant);
            setBorders(src.get(), variant++);
            if (roi) {
                setRoi(src.get(), 0, 3, 1, 290, 93);
                setRoi(dst.get(), 0, 5, 2, 291, 90);
            }
            ImagePtr want = clone(dst.get());
            modelBlur(src.get(), want.get(), c.b, always);
            ReportLog log;
            zofBlur(src.get(), dst.get(), c.b.nCols, c.b.nRows, c.b.anchorX, c.b.anchorY);
            EXPECT_TRUE(log.reports().empty());
            expectSamePixels(dst.get(), want.get());
        }
    }
}

TEST(Blur, ChannelOfInterestGoesToTheDestinationChannels)
{
    for (int order : {ZOF_ORDER_INTERLEAVED, ZOF_ORDER_PLANAR}) {
        ImagePtr src = makeImage(makeShape(ZOF_DEPTH_16S, 3, 9, 8, order));
        ImagePtr one = makeImage(makeShape(ZOF_DEPTH_16S, 1, 9, 8));
        ImagePtr three = makeImage(makeShape(ZOF_DEPTH_16S, 3, 9, 8, ZOF_ORDER_INTERLEAVED));
        ASSERT_TRUE(src && one && three);
        fillSamples(src.get(), 20);
        fillSamples(three.get(), 21);
        setRoi(src.get(), 3, 0, 0, 9, 8);
        const Blur b{3, 5, 2, 1};
        ImagePtr want = clone(one.get());
        modelBlur(src.get(), want.get(), b, always);
        zofBlur(src.get(), one.get(), b.nCols, b.nRows, b.anchorX, b.anchorY);
        expectSamePixels(one.get(), want.get());
        // Into channel 2 of a pixel-order image, whatever the source's order.
        setRoi(three.get(), 2, 0, 0, 9, 8);
        // Cloned again once the channel is set, since modelBlur takes the target channel from the
        // expected image's own ROI. Channels 1 and 3 keep their random samples and are compared
        // too. Data orders may differ here, though ChecksReportInOrderAndWriteNothing has them
        // refused for whole images.
        want = clone(three.get());
        modelBlur(src.get(), want.get(), b, always);
        zofBlur(src.get(), three.get(), b.nCols, b.nRows, b.anchorX, b.anchorY);
        expectSamePixels(three.get(), want.get());
    }
}

TEST(Blur, InPlaceEqualsOutOfPlace)
{
    for (unsigned depth : kDepths) {
        ImagePtr image = makeImage(makeShape(depth, 1, 12, 9));
        ASSERT_TRUE(image);
        fillSamples(image.get(), 30);
        setBorders(image.get(), 1);
        setRoi(image.get(), 0, 2, 1, 9, 7);
        // Same pixels, ROI and borders as the image, so samples outside the ROI compare equal as
        // well.
        ImagePtr separate = clone(image.get());
        ImagePtr source = clone(image.get());
        zofBlur(source.get(), separate.get(), 5, 4, 2, 3);
        // With anchor row 3 a window reaches 3 rows up, into rows that get results of their own,
        // so the call has to keep source samples it would otherwise overwrite.
        zofBlur(image.get(), image.get(), 5, 4, 2, 3);
        expectSamePixels(image.get(), separate.get());
    }
}

TEST(Blur, MasksLimitTheWrittenPixels)
{
    auto srcBits = [](int x, int y) { return (x * 7 + y * 3) % 5 < 3; };
    auto dstBits = [](int x, int y) { return (x + 2 * y) % 3 != 0; };
    // Bit 0 of which attaches the source's mask and bit 1 the destination's, so 3 tests both
    // together.
    for (int which = 1; which <= 3; ++which) {
        SCOPED_TRACE(which);
        ImagePtr src = makeImage(makeShape(ZOF_DEPTH_8U, 3, 12, 9));
        ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 3, 12, 9));
        ASSERT_TRUE(src && dst);
        fillSamples(src.get(), 40);
        fillSamples(dst.get(), 41);
        setRoi(dst.get(), 0, 1, 1, 10, 7);
        // The source's mask is read from its own ROI origin.
        ImagePtr srcMask = makeBitImage(14, 12, [&](int x, int y) { return x >= 2 && y >= 3 && srcBits(x - 2, y - 3); });
        // This mask has no ROI: its pixel (0, 0) belongs to the first pixel of the work rectangle,
        // which is (1, 1) in dst.
        ImagePtr dstMask = makeBitImage(12, 9, dstBits);
        ASSERT_TRUE(srcMask && dstMask);
        setRoi(srcMask.get(), 0, 2, 3, 12, 9);
        if (which & 1)
            src->mask = srcMask.get();
        if (which & 2)
            dst->mask = dstMask.get();
        ImagePtr want = clone(dst.get());
        modelBlur(src.get(), want.get(), {3, 3, 1, 1}, [&](int x, int y) {
            return (!(which & 1) || srcBits(x, y)) && (!(which & 2) || dstBits(x, y));
        });
        ReportLog log;
        zofBlur(src.get(), dst.get(), 3, 3, 1, 1);
        src->mask = nullptr;
        dst->mask = nullptr;
        EXPECT_TRUE(log.reports().empty());
        expectSamePixels(dst.get(), want.get());
    }
}

TEST(Blur, MaskIsHonouredWhileAnEarlierStatusIsPending)
{
    ImagePtr src = makeImage(makeShape(ZOF_DEPTH_8U, 1, 12, 9));
    ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 1, 12, 9));
    auto bits = [](int x, int y) { return (x ^ y) & 1; };
    ImagePtr mask = makeBitImage(12, 9, bits);
    ASSERT_TRUE(src && dst && mask);
    fillSamples(src.get(), 50);
    fillSamples(dst.get(), 51);
    dst->mask = mask.get();
    ImagePtr want = clone(dst.get());
    want->mask = nullptr;
    modelBlur(src.get(), want.get(), {3, 3, 1, 1}, [&](int x, int y) { return bits(x, y) != 0; });
    ReportLog log;
    // A status left over from before the call. The blur must not take it for a failure of its own:
    // it uses the mask, reports nothing and leaves the status as it was.
    zofSetErrStatus(ZOF_STS_BAD_ARGUMENT);
    zofBlur(src.get(), dst.get(), 3, 3, 1, 1);
    dst->mask = nullptr;
    EXPECT_TRUE(log.reports().empty());
    EXPECT_EQ(ownGetErrStatus(), ZOF_STS_BAD_ARGUMENT);
    expectSamePixels(dst.get(), want.get());
}

TEST(Blur, CallersRoundingModeIsKeptAndDoesNotChangeResults)
{
    // Every walk sets its own rounding for the kernels and gives the
    // caller's back; the results do not depend on the caller's mode.
    const unsigned entry = platControlFp(0, 0) & kPlatMcwRc;
    ImagePtr src = makeImage(makeShape(ZOF_DEPTH_32F, 1, 10, 8));
    ImagePtr blank = makeImage(makeShape(ZOF_DEPTH_32F, 1, 10, 8));
    ASSERT_TRUE(src && blank);
    fillSamples(src.get(), 60);
    fillSamples(blank.get(), 61);
    const Blur b{5, 5, 2, 2};
    struct Walk {
        const char *name;
        int nCols, nRows;
        int tileWidth;   // 0: untiled; the grid over the tiled image
        bool sourceGrid; // the grid is the source's
        std::function<void(ZofImage *dst)> run;
    };
    auto blurInto = [&](ZofImage *dst) { zofBlur(src.get(), dst, b.nCols, b.nRows, b.anchorX, b.anchorY); };
    const Walk walks[] = {
        {"in memory", 5, 5, 0, false, blurInto},
        {"destination tiles", 5, 5, 8, false,
         [&](ZofImage *dst) {
             TiledImage tiled(dst, 8, 8);
             blurInto(tiled.image());
         }},
        {"source tiles", 5, 5, 8, true,
         [&](ZofImage *dst) {
             TiledImage tiled(src.get(), 8, 8);
             zofBlur(tiled.image(), dst, b.nCols, b.nRows, b.anchorX, b.anchorY);
         }},
        {"in place over tiles", 5, 5, 8, false,
         [&](ZofImage *dst) {
             // The walk overwrites its source, so each run starts from a fresh copy of src in dst.
             zofCopy(src.get(), dst);
             TiledImage tiled(dst, 8, 8);
             zofBlur(tiled.image(), tiled.image(), b.nCols, b.nRows, b.anchorX, b.anchorY);
         }},
        {"one by one", 1, 1, 0, false, [&](ZofImage *dst) { zofBlur(src.get(), dst, 1, 1, 0, 0); }},
    };
    for (const Walk &walk : walks) {
        ImagePtr want = clone(blank.get());
        // A 1 x 1 blur is the copy, so its wanted result is the copy's. The others need the model
        // with the walk's grid, because 32F running sums restart at tile lines.
        if (walk.nCols == 1)
            zofCopy(src.get(), want.get());
        else
            modelBlur(src.get(), want.get(), b, always, walk.tileWidth, walk.tileWidth, walk.sourceGrid);
        for (unsigned mode : {kPlatRcUp, kPlatRcDown, kPlatRcChop, kPlatRcNear}) {
            SCOPED_TRACE(std::string(walk.name) + ", mode " + std::to_string(mode));
            ReportLog log;
            ImagePtr dst = clone(blank.get());
            platControlFp(mode, kPlatMcwRc);
            walk.run(dst.get());
            // A mask of 0 reads the control word without changing it, so the mode is read back
            // before the caller's own is restored. Restoring comes ahead of the checks, so that
            // they and the next pass's set-up run in the usual mode.
            const unsigned after = platControlFp(0, 0) & kPlatMcwRc;
            platControlFp(entry, kPlatMcwRc);
            EXPECT_EQ(after, mode);
            EXPECT_TRUE(log.reports().empty());
            expectSamePixels(dst.get(), want.get());
        }
    }
}

// ---- tiles ----------------------------------------------------------------

enum class Walk { Source, Destination, InPlace };

// Builds both images in memory, lays tiles over the one the walk names and compares with the
// model. The work rectangle is 29 x 22 between two images and 30 x 22 in place, and its corner
// lies inside a tile, not on a tile line.
void runTiled(Walk walk, unsigned depth, const Shape &shape, const Blur &b, int tw, int th, unsigned seed,
              int borders, bool masked = false)
{
    ImagePtr srcMem = makeImage(makeShape(depth, shape.channels, 37, 29, shape.order, shape.alpha));
    ImagePtr dstMem = makeImage(makeShape(depth, shape.channels, 33, 30, shape.order, shape.alpha));
    ASSERT_TRUE(srcMem && dstMem);
    fillSamples(srcMem.get(), seed);
    fillSamples(dstMem.get(), seed + 1);
    setBorders(srcMem.get(), borders);
    setRoi(srcMem.get(), 0, 3, 5, 30, 22);
    setRoi(dstMem.get(), 0, 2, 3, 29, 25);
    ImagePtr srcWas = clone(srcMem.get());
    ImagePtr want = clone(walk == Walk::InPlace ? srcMem.get() : dstMem.get());
    const bool pieces = depth == ZOF_DEPTH_32S || depth == ZOF_DEPTH_32F;
    // Masks on both images (in place: the image's one), each read from its
    // ROI origin.
    auto srcBits = [](int x, int y) { return (x * 5 + y * 3) % 7 < 4; };
    auto dstBits = [](int x, int y) { return (x + y) % 3 != 1; };
    ImagePtr srcMask = makeBitImage(40, 30, [&](int x, int y) { return x >= 1 && y >= 2 && srcBits(x - 1, y - 2); });
    ImagePtr dstMask = makeBitImage(33, 30, dstBits);
    ASSERT_TRUE(srcMask && dstMask);
    // The mask's pixel (1, 2) belongs to the rectangle's first pixel. Bits outside this ROI are
    // clear, so reading the mask from its corner gives a different pattern.
    setRoi(srcMask.get(), 0, 1, 2, 39, 28);
    std::function<bool(int, int)> written = always;
    if (masked) {
        srcMem->mask = srcMask.get();
        if (walk != Walk::InPlace)
            dstMem->mask = dstMask.get();
        written = [&](int x, int y) { return srcBits(x, y) && (walk == Walk::InPlace || dstBits(x, y)); };
    }
    modelBlur(srcWas.get(), want.get(), b, written, pieces ? tw : 0, th, walk == Walk::Source);

    ReportLog log;
    if (walk == Walk::Source) {
        TiledImage src(srcMem.get(), tw, th);
        zofBlur(src.image(), dstMem.get(), b.nCols, b.nRows, b.anchorX, b.anchorY);
        EXPECT_TRUE(src.faults().empty());
        EXPECT_EQ(src.held(), 0);
        expectSamePixels(dstMem.get(), want.get());
    } else if (walk == Walk::Destination) {
        TiledImage dst(dstMem.get(), tw, th);
        zofBlur(srcMem.get(), dst.image(), b.nCols, b.nRows, b.anchorX, b.anchorY);
        EXPECT_TRUE(dst.faults().empty());
        EXPECT_EQ(dst.held(), 0);
        expectSamePixels(dstMem.get(), want.get());
    } else {
        TiledImage image(srcMem.get(), tw, th);
        zofBlur(image.image(), image.image(), b.nCols, b.nRows, b.anchorX, b.anchorY);
        EXPECT_TRUE(image.faults().empty());
        EXPECT_EQ(image.held(), 0);
        expectSamePixels(srcMem.get(), want.get());
    }
    srcMem->mask = nullptr;
    dstMem->mask = nullptr;
    EXPECT_TRUE(log.reports().empty());
}

TEST(Blur, TiledWalksMatchTheModel)
{
    unsigned seed = 70;
    for (Walk walk : {Walk::Source, Walk::Destination, Walk::InPlace})
        for (unsigned depth : kDepths)
            for (const Shape &shape : kShapes) {
                if (depth == ZOF_DEPTH_1U && shape.channels > 1)
                    continue;
                // seed steers the window (six choices) and, passed as borders, the variant (five),
                // so neighbouring combinations differ in both and a pair comes back after 30.
                const Blur b = kBlurs[seed % 6];
                SCOPED_TRACE(describe(depth, shape, b) + " walk " + std::to_string(static_cast<int>(walk)));
                runTiled(walk, depth, shape, b, 8, 16, seed, static_cast<int>(seed));
                ++seed;
            }
}

TEST(Blur, TiledWalksHonourMasks)
{
    unsigned seed = 80;
    for (Walk walk : {Walk::Source, Walk::Destination, Walk::InPlace})
        for (unsigned depth : {ZOF_DEPTH_1U, ZOF_DEPTH_8U, ZOF_DEPTH_32F}) {
            const Shape &shape = depth == ZOF_DEPTH_1U ? kShapes[0] : kShapes[1];
            SCOPED_TRACE(describe(depth, shape, kBlurs[1]) + " walk " + std::to_string(static_cast<int>(walk)));
            runTiled(walk, depth, shape, kBlurs[1], 8, 8, seed, static_cast<int>(seed), true);
            ++seed;
        }
}

TEST(Blur, InPlaceOverTilesReadsTheSourceAsItWasForWindowsWiderThanATile)
{
    // Clamped and constant borders, then every mode (mirrored and periodic
    // edges bring in tiles from further back).
    unsigned seed = 90;
    // Tiles are 8 x 8, and 30 x 3 at (29, 0) reads 29 columns to the left, more than three tile
    // widths; 3 x 30 at (0, 0) reads 29 rows down instead. Old samples must outlast the writing of
    // tiles that later windows still cover.
    for (int borders = 0; borders < 5; ++borders)
        for (const Blur &b : {Blur{19, 17, 9, 10}, Blur{9, 25, 8, 24}, Blur{30, 3, 29, 0}, Blur{3, 30, 0, 0}}) {
            SCOPED_TRACE(describe(ZOF_DEPTH_8U, kShapes[1], b) + " borders " + std::to_string(borders));
            runTiled(Walk::InPlace, ZOF_DEPTH_8U, kShapes[1], b, 8, 8, seed++, 4 - borders);
        }
}

TEST(Blur, SourceTileWalkKeepsTheDestinationsRowStep)
{
    HostImage dst = makeHostImage(makeShape(ZOF_DEPTH_8U, 3, 20, 12), 12);
    ImagePtr srcMem = makeImage(makeShape(ZOF_DEPTH_8U, 3, 20, 12));
    ASSERT_TRUE(dst.image && srcMem);
    fillSamples(srcMem.get(), 95);
    ImagePtr want = clone(dst.image.get());
    modelBlur(srcMem.get(), want.get(), {3, 3, 1, 1}, always);
    TiledImage src(srcMem.get(), 8, 8);
    ReportLog log;
    zofBlur(src.image(), dst.image.get(), 3, 3, 1, 1);
    EXPECT_TRUE(log.reports().empty());
    // Samples are compared directly: expectSamePixels would first demand an equal imageSize, and
    // the host's rows need not have the clone's step.
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 20; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(getSample(dst.image.get(), x, y, c), getSample(want.get(), x, y, c));
}

TEST(Blur, UndeliveredTilesAreReportedAndNothingIsHeld)
{
    ImagePtr srcMem = makeImage(makeShape(ZOF_DEPTH_8U, 1, 24, 24));
    ImagePtr dstMem = makeImage(makeShape(ZOF_DEPTH_8U, 1, 24, 24));
    ASSERT_TRUE(srcMem && dstMem);
    fillSamples(srcMem.get(), 96);
    {
        TiledImage dst(dstMem.get(), 8, 8);
        // The second request fails, so one tile was already given before it; held() must still be
        // 0 after the report.
        dst.failOnRequest(2);
        ReportLog log;
        zofBlur(srcMem.get(), dst.image(), 3, 3, 1, 1);
        EXPECT_EQ(log.reports(), std::vector<Report>{blurReport(ZOF_STS_FAILURE, "Error get tile to write", 735)});
        EXPECT_EQ(dst.held(), 0);
        EXPECT_TRUE(dst.faults().empty());
    }
    {
        TiledImage src(srcMem.get(), 8, 8);
        // A source tile that cannot be read gives the same report as a buffer that cannot be had,
        // at the same line as in SizesThatCannotBeHadAreAllocationFailures.
        src.failOnRequest(1);
        ReportLog log;
        zofBlur(src.image(), dstMem.get(), 3, 3, 1, 1);
        EXPECT_EQ(log.reports(), std::vector<Report>{blurReport(ZOF_STS_NO_MEMORY, "Allocation failure", 530)});
        EXPECT_EQ(src.held(), 0);
    }
    // In place: the first request loads a tile into the ring; the first
    // write request hands a finished one back.
    int firstWrite = 0;
    {
        // A run without failures finds the number of the first write request, counted from 1 with
        // releases left out. Later runs have the same size, tiles and window, so the number holds
        // for them and can go to failOnRequest.
        TiledImage image(srcMem.get(), 8, 8);
        zofBlur(image.image(), image.image(), 3, 3, 1, 1);
        int requests = 0;
        for (const TileCall &c : image.calls()) {
            if (c.mode == ZOF_TILE_RELEASE)
                continue;
            ++requests;
            if (c.mode == ZOF_TILE_WRITE) {
                firstWrite = requests;
                break;
            }
        }
        ASSERT_GT(firstWrite, 0);
    }
    // Request 1 is a read, so firstWrite is greater than 1 and the number alone tells which of the
    // two lines to expect.
    for (auto failure : {std::make_pair(1, "Error get tile to read"), std::make_pair(firstWrite, "Error get tile to write")}) {
        TiledImage image(srcMem.get(), 8, 8);
        image.failOnRequest(failure.first);
        ReportLog log;
        zofBlur(image.image(), image.image(), 3, 3, 1, 1);
        EXPECT_EQ(log.reports(),
                  std::vector<Report>{blurReport(ZOF_STS_FAILURE, failure.second, failure.first == 1 ? 874 : 862)});
        EXPECT_EQ(image.held(), 0);
        EXPECT_TRUE(image.faults().empty());
    }
}

TEST(Blur, InPlaceOverTilesWithAPendingStatusStillWritesTheResults)
{
    ImagePtr mem = makeImage(makeShape(ZOF_DEPTH_16U, 1, 24, 20));
    ASSERT_TRUE(mem);
    fillSamples(mem.get(), 97);
    ImagePtr was = clone(mem.get());
    ImagePtr want = clone(mem.get());
    modelBlur(was.get(), want.get(), {3, 3, 1, 1}, always);
    TiledImage image(mem.get(), 8, 8);
    ReportLog log;
    // The pending status must not be mistaken for an undelivered tile: the walk goes on, writes
    // its tiles and leaves the status alone.
    zofSetErrStatus(ZOF_STS_BAD_ARGUMENT);
    zofBlur(image.image(), image.image(), 3, 3, 1, 1);
    EXPECT_EQ(ownGetErrStatus(), ZOF_STS_BAD_ARGUMENT);
    EXPECT_TRUE(log.reports().empty());
    expectSamePixels(mem.get(), want.get());
}

} // namespace
