// zofResize by zoom on images in memory: its reports, its results against
// the reference model (zoom_model.h) over depths, layouts, channels, sizes
// and masks, and the behaviour at the edges where a naive zoom reads or
// writes outside its images.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "TovakZofHU.h"
#include "core/ownseam.h"
#include "geometry/zofdecim.h"
#include "support/common/guard.h"
#include "support/common/images.h"
#include "support/common/pixels.h"
#include "support/common/report_log.h"
#include "zoom_model.h"

namespace {

Report zoomReport(int status, const char *message, int line) { return {status, "zofZoom", message, "zofZoom", line}; }
const Report kCalled{-1, "zofResize", "", "zofresiz", 58};

// Random samples: 8U and 16U any value; 32F finite values with a fraction
// (nearest-neighbour moves take any bits, NaN payloads included).
void fillSamples(ZofImage *image, unsigned seed, bool anyBits = false)
{
    if (image->depth != ZOF_DEPTH_32F || anyBits) {
        fillRandom(image, seed);
        return;
    }
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> value(-300.0f, 300.0f);
    const int planes = image->dataOrder == ZOF_ORDER_PLANAR ? image->nChannels : 1;
    const int perPixel = image->dataOrder == ZOF_ORDER_PLANAR ? 1 : image->nChannels;
    for (int p = 0; p < planes; ++p)
        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; ++x)
                for (int c = 0; c < perPixel; ++c) {
                    const float f = value(rng);
                    uint32_t bits;
                    memcpy(&bits, &f, 4);
                    setSample(image, x, y, p + c, bits);
                }
}

ImagePtr sampleImage(const ImageShape &shape, unsigned seed, bool anyBits = false)
{
    ImagePtr image = makeImage(shape);
    if (image)
        fillSamples(image.get(), seed, anyBits);
    return image;
}

// The destination's pixels after the call equal the model's: every sample
// outside the output rectangle, its processed channels and its mask keeps
// its value.
void expectModel(ZofImage *src, ZofImage *dst, const ZoomArgs &a, const std::string &what)
{
    // The model writes into a copy of the destination with the same layout.
    std::vector<unsigned char> bytes = pixelBytes(dst);
    ZofImage expected = *dst;
    expected.imageData = reinterpret_cast<char *>(bytes.data());
    expected.imageDataBase = nullptr;
    modelZoom(src, &expected, a);
    ReportLog log;
    zofResize(src, dst, a.xDst, a.xSrc, a.yDst, a.ySrc, a.interpolate);
    EXPECT_TRUE(log.reports().empty()) << what << ": " << log.reports().front();
    EXPECT_EQ(bytes, pixelBytes(dst)) << what;
}

struct Layout {
    unsigned depth;
    int interpolate;
};

const Layout kLayouts[] = {
    {ZOF_DEPTH_1U, ZOF_INTER_NN},      {ZOF_DEPTH_8U, ZOF_INTER_NN},      {ZOF_DEPTH_16U, ZOF_INTER_NN},
    {ZOF_DEPTH_32F, ZOF_INTER_NN},     {ZOF_DEPTH_8U, ZOF_INTER_LINEAR},  {ZOF_DEPTH_16U, ZOF_INTER_LINEAR},
    {ZOF_DEPTH_32F, ZOF_INTER_LINEAR}, {ZOF_DEPTH_8U, ZOF_INTER_CUBIC},   {ZOF_DEPTH_16U, ZOF_INTER_CUBIC},
    {ZOF_DEPTH_32F, ZOF_INTER_CUBIC},
};

struct Channels {
    int n, alpha;
};
const Channels kChannels[] = {{1, 0}, {3, 0}, {4, 4}};

// (source extent, destination extent) of one axis: enlarging and reducing,
// with and without remainder.
struct Ratio {
    int src, dst;
};
const Ratio kRatios[] = {{6, 4}, {3, 2}, {2, 5}, {4, 13}, {17, 5}, {10, 25}};

std::string describe(const Layout &l, int order, const Channels &ch, const Ratio &x, const Ratio &y, int k)
{
    std::ostringstream os;
    os << "depth " << l.depth << " interpolate " << l.interpolate << " order " << order << " channels " << ch.n
       << (ch.alpha ? "+alpha" : "") << " x " << x.src << "->" << x.dst << " y " << y.src << "->" << y.dst
       << " case " << k;
    return os.str();
}

// ---- reports -------------------------------------------------------------

TEST(ZoomReports, EachFaultIsReportedAsItsTupleThenTheResize)
{
    const ImageShape gray = makeShape(ZOF_DEPTH_8U, 1, 8, 8);
    ImagePtr a = sampleImage(gray, 1), b = sampleImage(gray, 2);
    ImagePtr signedImage = makeImage(makeShape(ZOF_DEPTH_8S, 1, 8, 8));
    ImagePtr planar = makeImage(makeShape(ZOF_DEPTH_8U, 1, 8, 8, ZOF_ORDER_PLANAR));
    ImagePtr three = sampleImage(makeShape(ZOF_DEPTH_8U, 3, 8, 8), 3);
    ImagePtr four = makeImage(makeShape(ZOF_DEPTH_8U, 4, 8, 8));
    ImagePtr otherThree = makeImage(makeShape(ZOF_DEPTH_8U, 3, 8, 8));
    ImagePtr noPixels = makeHeader(gray);
    ZofROI coi2{2, 0, 0, 8, 8};
    const std::string interp =
        "interpolate != ZOF_INTER_NN && interpolate != ZOF_INTER_LINEAR && interpolate != ZOF_INTER_CUBIC";
    const std::string depths = "srcImage->depth != ZOF_DEPTH_1U && srcImage->depth != ZOF_DEPTH_8U && "
                               "srcImage->depth != ZOF_DEPTH_16U && srcImage->depth != ZOF_DEPTH_32F";
    const struct {
        const char *what;
        ZofImage *src, *dst;
        ZoomArgs args;
        ZofROI *srcRoi;
        std::vector<Report> reports;
    } cases[] = {
        {"code 7", a.get(), b.get(), {1, 1, 1, 1, 7}, nullptr, {zoomReport(-5, interp.c_str(), 813), kCalled}},
        {"no ratio", a.get(), b.get(), {0, 1, 0, 1, 1}, nullptr,
         {zoomReport(-5, "xDst <= 0 || xSrc <= 0", 817), zoomReport(-5, "yDst <= 0 || ySrc <= 0", 818), kCalled}},
        {"negative source ratio", a.get(), b.get(), {1, -1, 1, 1, 0}, nullptr,
         {zoomReport(-5, "xDst <= 0 || xSrc <= 0", 817), kCalled}},
        {"same header", a.get(), a.get(), {2, 1, 2, 1, 0}, nullptr,
         {zoomReport(-5, "This function isn`t in-plase function", 855), kCalled}},
        {"8S into 8U", signedImage.get(), b.get(), {2, 1, 2, 1, 0}, nullptr,
         {zoomReport(-5, "srcImage->depth != dstImage->depth", 814), zoomReport(-5, depths.c_str(), 815), kCalled}},
        {"orders", a.get(), planar.get(), {2, 1, 2, 1, 0}, nullptr,
         {zoomReport(-5, "srcImage->dataOrder != dstImage->dataOrder", 816), kCalled}},
        {"source header", nullptr, b.get(), {2, 1, 2, 1, 0}, nullptr,
         {zoomReport(-9, "Incorrect Image", 811), kCalled}},
        {"destination header", a.get(), noPixels.get(), {2, 1, 2, 1, 0}, nullptr,
         {zoomReport(-12, "Incorrect Image", 812), kCalled}},
        {"super enlargement", a.get(), b.get(), {2, 1, 1, 1, ZOF_INTER_SUPER}, nullptr,
         {{-5, "zofResize", "(xDst > xSrc || yDst > ySrc)", "zofresiz", 55}}},
        {"3 into 4 without alpha", three.get(), four.get(), {1, 1, 1, 1, 0}, nullptr,
         {zoomReport(-2, "srcImage COI != dstImage COI", 483), kCalled}},
        {"source coi 2 into 3 channels", three.get(), otherThree.get(),
         {1, 1, 1, 1, 0}, &coi2, {zoomReport(-2, "srcImage COI != dstImage COI", 486), kCalled}},
    };
    for (const auto &c : cases) {
        ReportLog log;
        if (c.srcRoi)
            c.src->roi = c.srcRoi;
        zofResize(c.src, c.dst, c.args.xDst, c.args.xSrc, c.args.yDst, c.args.ySrc, c.args.interpolate);
        if (c.srcRoi)
            c.src->roi = nullptr;
        EXPECT_EQ(c.reports, log.reports()) << c.what;
    }
}

TEST(ZoomReports, SuperSamplingReductionsGoToTheDecimation)
{
    ImagePtr src = sampleImage(makeShape(ZOF_DEPTH_16U, 3, 21, 14), 8);
    ImagePtr dst = sampleImage(makeShape(ZOF_DEPTH_16U, 3, 9, 9), 9);
    ImagePtr direct = makeImage(makeShape(ZOF_DEPTH_16U, 3, 9, 9));
    memcpy(direct->imageData, dst->imageData, static_cast<size_t>(dst->imageSize));
    ReportLog log;
    zofDecimate(src.get(), direct.get(), 3, 7, 2, 5, ZOF_INTER_SUPER);
    zofResize(src.get(), dst.get(), 3, 7, 2, 5, ZOF_INTER_SUPER);
    EXPECT_TRUE(log.reports().empty());
    EXPECT_EQ(pixelBytes(direct.get()), pixelBytes(dst.get()));
    EXPECT_NE(pixelBytes(direct.get()), pixelBytes(sampleImage(makeShape(ZOF_DEPTH_16U, 3, 9, 9), 9).get()));

    // A refusal of the decimation is followed by the resize's -1.
    ImagePtr other = makeImage(makeShape(ZOF_DEPTH_8U, 3, 9, 9));
    zofResize(src.get(), other.get(), 1, 2, 1, 2, ZOF_INTER_SUPER);
    EXPECT_EQ(std::vector<Report>({{ZOF_STS_DEPTH, "Decimate", "srcImage->depth != dstImage->depth", "zofdecim", 87},
                                   kCalled}),
              log.reports());
}

TEST(ZoomReports, APendingStatusEndsTheZoomAfterItsChecks)
{
    ImagePtr src = sampleImage(makeShape(ZOF_DEPTH_8U, 1, 8, 8), 1);
    ImagePtr dst = sampleImage(makeShape(ZOF_DEPTH_8U, 1, 16, 16), 2);
    const std::vector<unsigned char> before = pixelBytes(dst.get());
    ReportLog log;
    zofSetErrStatus(ZOF_STS_NO_MEMORY);
    zofResize(src.get(), dst.get(), 2, 1, 2, 1, ZOF_INTER_LINEAR);
    EXPECT_EQ(std::vector<Report>{kCalled}, log.reports());
    EXPECT_EQ(before, pixelBytes(dst.get()));
}

TEST(ZoomReports, AChannelOfInterestMeetsASingleChannel)
{
    ImagePtr src = sampleImage(makeShape(ZOF_DEPTH_8U, 3, 9, 7), 4);
    ImagePtr dst = sampleImage(makeShape(ZOF_DEPTH_8U, 1, 20, 20), 5);
    setRoi(src.get(), 2, 0, 0, 9, 7);
    expectModel(src.get(), dst.get(), {2, 1, 5, 2, ZOF_INTER_CUBIC}, "coi 2 of 3 into 1 channel");
}

// ---- the model over depths, layouts, channels and ratios -----------------------

TEST(ZoomModel, EveryDepthLayoutChannelCountAndRatioMatchesTheModel)
{
    unsigned seed = 100;
    for (const Layout &l : kLayouts)
        for (int order : {ZOF_ORDER_INTERLEAVED, ZOF_ORDER_PLANAR})
            for (const Channels &ch : kChannels) {
                if (l.depth == ZOF_DEPTH_1U && (order == ZOF_ORDER_PLANAR || ch.n != 1))
                    continue;
                for (int k = 0; k < 6; ++k) {
                    const Ratio x = kRatios[k], y = kRatios[(k + 3) % 6];
                    // Even cases: the source ROI ends inside its image (the
                    // linear kernel may read one beyond it); odd cases: at its
                    // edge.  The destination ROI is wider or narrower than the
                    // output.
                    const int inside = k % 2 == 0 ? 3 : 0;
                    ImagePtr src = sampleImage(makeShape(l.depth, ch.n, 1 + x.src + inside, 2 + y.src + inside, order,
                                                         ch.alpha),
                                               ++seed, l.interpolate == ZOF_INTER_NN);
                    ImagePtr dst = sampleImage(makeShape(l.depth, ch.n, x.dst + 6, y.dst + 6, order, ch.alpha), ++seed,
                                               true);
                    setRoi(src.get(), 0, 1, 2, x.src, y.src);
                    setRoi(dst.get(), 0, 2, 1, k % 2 ? x.dst - 1 : x.dst + 2, k % 3 ? y.dst + 1 : y.dst - 1);
                    expectModel(src.get(), dst.get(), {x.dst, x.src, y.dst, y.src, l.interpolate},
                                describe(l, order, ch, x, y, k));
                }
            }
}

TEST(ZoomModel, WithoutRoisTheWholeImagesAreZoomed)
{
    unsigned seed = 7;
    for (const Layout &l : kLayouts) {
        const int n = l.depth == ZOF_DEPTH_1U ? 1 : 3;
        ImagePtr src = sampleImage(makeShape(l.depth, n, 11, 9), ++seed, l.interpolate == ZOF_INTER_NN);
        ImagePtr dst = sampleImage(makeShape(l.depth, n, 29, 4), ++seed, true);
        expectModel(src.get(), dst.get(), {8, 3, 2, 5, l.interpolate}, "whole images");
    }
}

// ---- single values ---------------------------------------------------------

TEST(ZoomValues, LinearStoresTruncatedBlendsWithoutRounding)
{
    // Two columns 0 and 255 enlarged to three: the middle output sits at
    // exactly 0.5 and stores 127 (127.5 truncated), the ends copy exactly.
    ImagePtr src = makeImage(makeShape(ZOF_DEPTH_8U, 1, 2, 2));
    for (int y = 0; y < 2; ++y) {
        setSample(src.get(), 0, y, 0, 0);
        setSample(src.get(), 1, y, 0, 255);
    }
    ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 1, 3, 1));
    ReportLog log;
    zofResize(src.get(), dst.get(), 3, 2, 1, 2, ZOF_INTER_LINEAR);
    EXPECT_TRUE(log.reports().empty());
    EXPECT_EQ(0u, getSample(dst.get(), 0, 0));
    EXPECT_EQ(127u, getSample(dst.get(), 1, 0));
    EXPECT_EQ(255u, getSample(dst.get(), 2, 0));

    // Equal samples give themselves at every fraction, never one less.
    ImagePtr flat = makeImage(makeShape(ZOF_DEPTH_8U, 1, 5, 5));
    memset(flat->imageData, 200, static_cast<size_t>(flat->imageSize));
    ImagePtr wide = makeImage(makeShape(ZOF_DEPTH_8U, 1, 37, 23));
    zofResize(flat.get(), wide.get(), 37, 5, 23, 5, ZOF_INTER_LINEAR);
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x)
            ASSERT_EQ(200u, getSample(wide.get(), x, y)) << x << ", " << y;
}

TEST(ZoomValues, CubicClampsIntegersOnlyInTheBlendAndFloatsKeepTheOvershoot)
{
    // Columns 0 .. 3 hold the four nodes on every row; output column 3 of a
    // 7 to 13 zoom samples position 1.5 (node 0 on column 1, t = 0.5), and
    // the blend of four equal rows gives the x pass's value.
    const struct {
        float q[4];
        unsigned stored;
        float kept;
    } cases[] = {{{0, 255, 255, 0}, 255, 286.875f}, {{255, 0, 0, 255}, 0, -31.875f}, {{0, 0, 255, 255}, 127, 127.5f}};
    for (const auto &c : cases) {
        EXPECT_EQ(static_cast<double>(c.kept), modelCubic(c.q[0], c.q[1], c.q[2], c.q[3], 0.5f));
        for (unsigned depth : {ZOF_DEPTH_8U, ZOF_DEPTH_16U, ZOF_DEPTH_32F}) {
            ImagePtr src = makeImage(makeShape(depth, 1, 7, 4));
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 7; ++x) {
                    const float v = c.q[x < 4 ? x : 3];
                    uint32_t bits = static_cast<uint32_t>(v);
                    if (depth == ZOF_DEPTH_32F)
                        memcpy(&bits, &v, 4);
                    setSample(src.get(), x, y, 0, bits);
                }
            ImagePtr dst = makeImage(makeShape(depth, 1, 13, 1));
            ReportLog log;
            zofResize(src.get(), dst.get(), 13, 7, 1, 4, ZOF_INTER_CUBIC);
            EXPECT_TRUE(log.reports().empty());
            const uint32_t got = getSample(dst.get(), 3, 0);
            if (depth == ZOF_DEPTH_32F) {
                float f;
                memcpy(&f, &got, 4);
                EXPECT_EQ(c.kept, f);
            } else {
                // 8U clamps; 16U holds these values as they are, truncated.
                const unsigned expected = depth == ZOF_DEPTH_8U ? c.stored : c.kept < 0 ? 0u : static_cast<unsigned>(c.kept);
                EXPECT_EQ(expected, got) << depth;
            }
        }
    }
    // 16U clamps at its own maximum.
    ImagePtr src = makeImage(makeShape(ZOF_DEPTH_16U, 1, 7, 4));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 7; ++x)
            setSample(src.get(), x, y, 0, x == 1 || x == 2 ? 65535u : 0u);
    ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_16U, 1, 13, 1));
    zofResize(src.get(), dst.get(), 13, 7, 1, 4, ZOF_INTER_CUBIC);
    EXPECT_EQ(65535u, getSample(dst.get(), 3, 0));
}

TEST(ZoomValues, ALinearEnlargementEndsOnTheImagesLastColumnExactly)
{
    // A ROI that ends at the image's right and bottom edges, enlarged to a
    // whole number of pixels: the corners of the output are the ROI's.
    for (unsigned depth : {ZOF_DEPTH_8U, ZOF_DEPTH_16U, ZOF_DEPTH_32F}) {
        ImagePtr src = sampleImage(makeShape(depth, 1, 13, 6), 11);
        ImagePtr dst = sampleImage(makeShape(depth, 1, 40, 20), 12, true);
        setRoi(src.get(), 0, 3, 1, 10, 5);
        ReportLog log;
        zofResize(src.get(), dst.get(), 7, 2, 4, 1, ZOF_INTER_LINEAR);
        EXPECT_TRUE(log.reports().empty());
        EXPECT_EQ(getSample(src.get(), 3, 1), getSample(dst.get(), 0, 0)) << depth;
        EXPECT_EQ(getSample(src.get(), 12, 1), getSample(dst.get(), 34, 0)) << depth;
        EXPECT_EQ(getSample(src.get(), 3, 5), getSample(dst.get(), 0, 19)) << depth;
        EXPECT_EQ(getSample(src.get(), 12, 5), getSample(dst.get(), 34, 19)) << depth;
    }
}

TEST(ZoomValues, ALinearZoomReadsOneColumnBeyondARoiThatEndsInsideTheImage)
{
    // Column 10 holds NaN: a ROI of columns 0 .. 9 in a 20-column image
    // ends on position 9 with fraction 0, whose right node is column 10.
    ImagePtr src = sampleImage(makeShape(ZOF_DEPTH_32F, 1, 20, 4), 21);
    const float nan = nanf("");
    uint32_t nanBits;
    memcpy(&nanBits, &nan, 4);
    for (int y = 0; y < 4; ++y)
        setSample(src.get(), 10, y, 0, nanBits);
    setRoi(src.get(), 0, 0, 0, 10, 4);
    ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_32F, 1, 20, 8));
    zofResize(src.get(), dst.get(), 2, 1, 2, 1, ZOF_INTER_LINEAR);
    float last;
    const uint32_t bits = getSample(dst.get(), 19, 0);
    memcpy(&last, &bits, 4);
    EXPECT_TRUE(isnan(last));
    const uint32_t before = getSample(dst.get(), 18, 0);
    memcpy(&last, &before, 4);
    EXPECT_FALSE(isnan(last));
}

TEST(ZoomValues, CubicOnAnImageUnderFourPixelsHighIsLinear)
{
    for (unsigned depth : {ZOF_DEPTH_8U, ZOF_DEPTH_16U, ZOF_DEPTH_32F}) {
        ImagePtr src = sampleImage(makeShape(depth, 3, 9, 3), 31);
        ImagePtr cubic = sampleImage(makeShape(depth, 3, 25, 8), 32, true);
        ImagePtr linear = makeImage(makeShape(depth, 3, 25, 8));
        memcpy(linear->imageData, cubic->imageData, static_cast<size_t>(cubic->imageSize));
        zofResize(src.get(), cubic.get(), 5, 2, 5, 2, ZOF_INTER_CUBIC);
        zofResize(src.get(), linear.get(), 5, 2, 5, 2, ZOF_INTER_LINEAR);
        EXPECT_EQ(pixelBytes(linear.get()), pixelBytes(cubic.get())) << depth;
    }
}

TEST(ZoomValues, NearestMovesFloatBitsUnchanged)
{
    ImagePtr src = makeImage(makeShape(ZOF_DEPTH_32F, 2, 3, 3));
    const uint32_t patterns[] = {0x7FC01234u, 0x80000000u, 0xFF800001u, 0x00000001u, 0x7F800000u, 0x3F800000u};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            for (int c = 0; c < 2; ++c)
                setSample(src.get(), x, y, c, patterns[(x + y * 3 + c) % 6]);
    ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_32F, 2, 6, 6));
    zofResize(src.get(), dst.get(), 2, 1, 2, 1, ZOF_INTER_NN);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            for (int c = 0; c < 2; ++c)
                EXPECT_EQ(getSample(src.get(), x / 2, y / 2, c), getSample(dst.get(), x, y, c));
}

// ---- masks ----------------------------------------------------------------

TEST(ZoomMasks, SourceAndDestinationMasksMatchTheModel)
{
    unsigned seed = 500;
    for (int interp : {ZOF_INTER_NN, ZOF_INTER_LINEAR, ZOF_INTER_CUBIC})
        for (int order : {ZOF_ORDER_INTERLEAVED, ZOF_ORDER_PLANAR})
            for (int which = 1; which <= 3; ++which) { // 1 source, 2 destination, 3 both
                ImagePtr src = sampleImage(makeShape(ZOF_DEPTH_8U, 3, 12, 10, order), ++seed);
                ImagePtr dst = sampleImage(makeShape(ZOF_DEPTH_8U, 3, 30, 24, order), ++seed);
                setRoi(src.get(), 0, 1, 1, 10, 8);
                setRoi(dst.get(), 0, 2, 3, 25, 20);
                std::mt19937 rng(++seed);
                ImagePtr srcMask = makeBitImage(14, 12, [&](int, int) { return rng() % 3 != 0; });
                // A stripe pattern from the mask ROI's x 3 on: alternating
                // columns, every plane alike.
                ImagePtr dstMask = makeBitImage(40, 30, [&](int x, int y) { return x >= 3 && (x + y) % 2 == 0; });
                setRoi(srcMask.get(), 0, 2, 1, 9, 7);
                setRoi(dstMask.get(), 0, 3, 2, 30, 25);
                if (which & 1)
                    src->mask = srcMask.get();
                if (which & 2)
                    dst->mask = dstMask.get();
                std::ostringstream what;
                what << "interpolate " << interp << " order " << order << " masks " << which;
                expectModel(src.get(), dst.get(), {5, 2, 5, 2, interp}, what.str());
                src->mask = nullptr;
                dst->mask = nullptr;
            }
}

TEST(ZoomMasks, OneBitImagesKeepTheBitsAroundTheOutputAndUnderTheMask)
{
    ImagePtr src = sampleImage(makeShape(ZOF_DEPTH_1U, 1, 30, 7), 41);
    ImagePtr dst = sampleImage(makeShape(ZOF_DEPTH_1U, 1, 40, 12), 42);
    ImagePtr mask = makeBitImage(40, 12, [](int x, int y) { return (x * 7 + y) % 3 != 0; });
    setRoi(src.get(), 0, 5, 1, 20, 6);
    setRoi(dst.get(), 0, 2, 1, 33, 11);
    setRoi(mask.get(), 0, 3, 0, 36, 12);
    dst->mask = mask.get();
    expectModel(src.get(), dst.get(), {3, 2, 3, 2, ZOF_INTER_NN}, "1U with a destination mask");
    dst->mask = nullptr;
}

// ---- the edges where a naive zoom leaves its images -------------------------------

// An image whose pixel block ends (or starts) at an inaccessible page.
struct GuardedImage {
    ImagePtr header;
    std::unique_ptr<GuardedBuffer> buffer;

    GuardedImage(const ImageShape &shape, GuardSide side)
    {
        header = makeHeader(shape);
        buffer.reset(new GuardedBuffer(static_cast<size_t>(header->imageSize), side));
        header->imageData = reinterpret_cast<char *>(buffer->data());
    }
    ZofImage *get() { return header.get(); }
};

TEST(ZoomEdges, NearestIndicesOfAStoredRoiWiderThanTheImageStayOnIt)
{
    // 12 columns (no row padding) in a block that ends at a guard page; a
    // ROI 1000 wide with a remainder puts the last position on column 12.
    for (int interp : {ZOF_INTER_NN}) {
        GuardedImage src(makeShape(ZOF_DEPTH_8U, 1, 12, 3), GuardSide::After);
        fillSamples(src.get(), 51);
        setRoi(src.get(), 0, 0, 0, 1000, 3);
        ImagePtr dst = sampleImage(makeShape(ZOF_DEPTH_8U, 1, 40, 10), 52);
        expectModel(src.get(), dst.get(), {5, 2, 5, 2, interp}, "stored ROI wider than the image");
        EXPECT_EQ(getSample(src.get(), 11, 2), getSample(dst.get(), 29, 6));
    }
}

TEST(ZoomEdges, AOneColumnSourceTakesBothLinearNodesOnItsColumn)
{
    // A one-column source mask at x 0 leaves one source column: every
    // output column is that column, and the sample before it (a NaN at the
    // end of the previous row, or the guard page before row 0) stays out.
    GuardedImage src(makeShape(ZOF_DEPTH_32F, 1, 4, 5), GuardSide::Before);
    fillSamples(src.get(), 61);
    const float nan = nanf("");
    uint32_t nanBits;
    memcpy(&nanBits, &nan, 4);
    for (int y = 0; y < 5; ++y)
        setSample(src.get(), 3, y, 0, nanBits);
    ImagePtr mask = makeBitImage(1, 5, [](int, int) { return true; });
    src.get()->mask = mask.get();
    ImagePtr dst = sampleImage(makeShape(ZOF_DEPTH_32F, 1, 3, 5), 62, true);
    ReportLog log;
    zofResize(src.get(), dst.get(), 3, 1, 1, 1, ZOF_INTER_LINEAR);
    EXPECT_TRUE(log.reports().empty());
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(getSample(src.get(), 0, y), getSample(dst.get(), x, y)) << x << ", " << y;
    src.get()->mask = nullptr;

    // The same from a ROI on the image's last column, a NaN beside it.
    setRoi(src.get(), 0, 3, 0, 1, 5);
    for (int y = 0; y < 5; ++y) {
        setSample(src.get(), 2, y, 0, nanBits);
        setSample(src.get(), 3, y, 0, 0x3F800000u + static_cast<uint32_t>(y));
    }
    zofResize(src.get(), dst.get(), 3, 1, 1, 1, ZOF_INTER_LINEAR);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(0x3F800000u + static_cast<uint32_t>(y), getSample(dst.get(), x, y)) << x << ", " << y;
}

TEST(ZoomEdges, EachAllocationThatFailsEndsTheBlockWithOneReport)
{
    for (bool withMask : {false, true}) {
        ImagePtr src = sampleImage(makeShape(ZOF_DEPTH_16U, 3, 9, 8, ZOF_ORDER_PLANAR), 71);
        ImagePtr dst = sampleImage(makeShape(ZOF_DEPTH_16U, 3, 20, 20, ZOF_ORDER_PLANAR), 72);
        ImagePtr mask = makeBitImage(9, 8, [](int x, int y) { return (x + y) % 3 != 1; });
        if (withMask)
            src->mask = mask.get();
        const std::vector<unsigned char> before = pixelBytes(dst.get());
        for (long n = 1;; ++n) {
            ReportLog log;
            ownSeamFailNth(n);
            zofResize(src.get(), dst.get(), 2, 1, 2, 1, ZOF_INTER_CUBIC);
            const long asked = ownSeamAllocations();
            // Nothing the failed call obtained outlives it.
            EXPECT_EQ(0, ownSeamBalance()) << n;
            ownSeamFailNth(0);
            if (asked < n) {
                EXPECT_TRUE(log.reports().empty()) << n;
                break;
            }
            // The block's own buffers: -4 at 430 and the resize's -1; the
            // temporary mask's pixels add the allocator's report first; the
            // mask zoom's tables fail inside the nested resize, whose chain
            // the block continues at 420.
            const std::vector<Report> &r = log.reports();
            ASSERT_GE(r.size(), 2u) << n;
            EXPECT_EQ(kCalled, r.back()) << n;
            const Report noMemory = zoomReport(-4, "Allocation failure", 430);
            const bool direct = r.size() == 2 && r[0] == noMemory;
            const bool pixels = r.size() == 3 && r[0].func == "zofAllocateImage" && r[1] == noMemory;
            const bool nested = r.size() == 4 && r[0] == noMemory && r[1] == kCalled &&
                                r[2] == zoomReport(-1, "", 420);
            EXPECT_TRUE(direct || (withMask && (pixels || nested))) << n << ": " << r.front();
            EXPECT_EQ(before, pixelBytes(dst.get())) << n;
        }
        src->mask = nullptr;
    }
}

TEST(ZoomEdges, ASourceMaskRoiBeyondItsImageWritesNothing)
{
    ImagePtr src = sampleImage(makeShape(ZOF_DEPTH_8U, 1, 10, 10), 81);
    ImagePtr mask = makeBitImage(10, 10, [](int, int) { return true; });
    setRoi(mask.get(), 0, 10, 0, 10, 10);
    src.get()->mask = mask.get();
    for (int run = 0; run < 4; ++run) {
        ImagePtr dst = sampleImage(makeShape(ZOF_DEPTH_8U, 1, 25, 25), 82 + run);
        const std::vector<unsigned char> before = pixelBytes(dst.get());
        ReportLog log;
        zofResize(src.get(), dst.get(), 5, 2, 5, 2, ZOF_INTER_LINEAR);
        EXPECT_TRUE(log.reports().empty());
        EXPECT_EQ(before, pixelBytes(dst.get())) << run;
    }
    src.get()->mask = nullptr;
}

TEST(ZoomEdges, ADestinationMaskRoiPastItsImageCutsTheOutput)
{
    // The mask image's rows end at a guard page; its ROI reaches 20 columns
    // and 20 rows past it.
    GuardedImage mask(makeShape(ZOF_DEPTH_1U, 1, 32, 6), GuardSide::After);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 32; ++x)
            setSample(mask.get(), x, y, 0, (x + 2 * y) % 5 != 0);
    setRoi(mask.get(), 0, 4, 2, 48, 24);
    for (int interp : {ZOF_INTER_NN, ZOF_INTER_LINEAR, ZOF_INTER_CUBIC}) {
        ImagePtr src = sampleImage(makeShape(ZOF_DEPTH_8U, 3, 30, 30), 91);
        ImagePtr dst = sampleImage(makeShape(ZOF_DEPTH_8U, 3, 70, 70), 92);
        dst->mask = mask.get();
        expectModel(src.get(), dst.get(), {2, 1, 2, 1, interp}, "destination mask ROI past its image");
        dst->mask = nullptr;
    }
    // A mask ROI that starts beyond the mask image leaves nothing to write.
    setRoi(mask.get(), 0, 32, 0, 8, 6);
    ImagePtr src = sampleImage(makeShape(ZOF_DEPTH_8U, 1, 8, 8), 93);
    ImagePtr dst = sampleImage(makeShape(ZOF_DEPTH_8U, 1, 16, 16), 94);
    dst->mask = mask.get();
    const std::vector<unsigned char> before = pixelBytes(dst.get());
    ReportLog log;
    zofResize(src.get(), dst.get(), 2, 1, 2, 1, ZOF_INTER_NN);
    EXPECT_TRUE(log.reports().empty());
    EXPECT_EQ(before, pixelBytes(dst.get()));
    dst->mask = nullptr;
}

TEST(ZoomEdges, RowStepsThatAreNoMultipleOfTheSampleSizeAddressRowsInBytes)
{
    for (int interp : {ZOF_INTER_NN, ZOF_INTER_LINEAR, ZOF_INTER_CUBIC})
        for (unsigned depth : {ZOF_DEPTH_16U, ZOF_DEPTH_32F})
            for (int order : {ZOF_ORDER_INTERLEAVED, ZOF_ORDER_PLANAR}) {
                HostImage src = makeHostImage(makeShape(depth, 3, 7, 6, order), 1);
                HostImage dst = makeHostImage(makeShape(depth, 3, 20, 15, order), 3);
                fillSamples(src.image.get(), 101);
                fillSamples(dst.image.get(), 102, true);
                expectModel(src.image.get(), dst.image.get(), {5, 2, 5, 2, interp}, "odd row steps");
            }
}

// ---- further checks, ratios and edges ------------------------------------------

TEST(ZoomReports, ASuperSamplingEnlargementOnEitherAxisIsRefused)
{
    ImagePtr src = sampleImage(makeShape(ZOF_DEPTH_8U, 1, 8, 8), 1);
    ImagePtr dst = sampleImage(makeShape(ZOF_DEPTH_8U, 1, 16, 16), 2);
    const std::vector<unsigned char> before = pixelBytes(dst.get());
    const Report refused{-5, "zofResize", "(xDst > xSrc || yDst > ySrc)", "zofresiz", 55};
    const ZoomArgs cases[] = {{2, 1, 1, 2, ZOF_INTER_SUPER}, {1, 2, 2, 1, ZOF_INTER_SUPER}};
    for (const ZoomArgs &a : cases) {
        ReportLog log;
        zofResize(src.get(), dst.get(), a.xDst, a.xSrc, a.yDst, a.ySrc, a.interpolate);
        EXPECT_EQ(std::vector<Report>{refused}, log.reports()) << a.xDst << "/" << a.xSrc << ", " << a.yDst << "/"
                                                               << a.ySrc;
        EXPECT_EQ(before, pixelBytes(dst.get()));
    }
}

TEST(ZoomReports, APendingStatusEndsTheZoomBeforeTheInPlaceCheck)
{
    // The status test follows the argument checks; the in-place check comes
    // after it, so a pending status leaves only the resize's -1.
    ImagePtr image = sampleImage(makeShape(ZOF_DEPTH_8U, 1, 8, 8), 3);
    const std::vector<unsigned char> before = pixelBytes(image.get());
    ReportLog log;
    zofSetErrStatus(ZOF_STS_BAD_ARGUMENT);
    zofResize(image.get(), image.get(), 1, 2, 1, 2, ZOF_INTER_NN);
    EXPECT_EQ(std::vector<Report>{kCalled}, log.reports());
    EXPECT_EQ(before, pixelBytes(image.get()));
}

TEST(ZoomReports, AnImageWhoseOnlyChannelIsItsAlphaIsLeftAlone)
{
    // One channel, and it is the alpha channel: nothing to zoom, no report,
    // whichever side it is on and whatever the other side holds.
    ImagePtr alpha = sampleImage(makeShape(ZOF_DEPTH_8U, 1, 8, 8, ZOF_ORDER_INTERLEAVED, 1), 4);
    ImagePtr gray = sampleImage(makeShape(ZOF_DEPTH_8U, 1, 16, 16), 5);
    ImagePtr three = sampleImage(makeShape(ZOF_DEPTH_8U, 3, 16, 16), 6);
    const struct {
        const char *what;
        ZofImage *src, *dst;
    } cases[] = {{"alpha into gray", alpha.get(), gray.get()},
                 {"gray into alpha", gray.get(), alpha.get()},
                 {"three channels into alpha", three.get(), alpha.get()}};
    for (const auto &c : cases) {
        const std::vector<unsigned char> before = pixelBytes(c.dst);
        ReportLog log;
        zofResize(c.src, c.dst, 2, 1, 2, 1, ZOF_INTER_LINEAR);
        EXPECT_TRUE(log.reports().empty()) << c.what << ": " << log.reports().front();
        EXPECT_EQ(before, pixelBytes(c.dst)) << c.what;
    }
}

TEST(ZoomReports, AFailedCombinationOfTheMasksEndsTheBlockAfterItsChain)
{
    // The destination mask's only channel is its alpha channel, which the
    // AND of the two masks refuses; the block adds -1 at 428 and writes
    // nothing.
    ImagePtr src = sampleImage(makeShape(ZOF_DEPTH_8U, 1, 8, 8), 7);
    ImagePtr dst = sampleImage(makeShape(ZOF_DEPTH_8U, 1, 16, 16), 8);
    ImagePtr srcMask = makeBitImage(8, 8, [](int, int) { return true; });
    ImagePtr dstMask = makeBitImage(16, 16, [](int, int) { return true; });
    dstMask->alphaChannel = 1;
    src->mask = srcMask.get();
    dst->mask = dstMask.get();
    const std::vector<unsigned char> before = pixelBytes(dst.get());
    ReportLog log;
    zofResize(src.get(), dst.get(), 2, 1, 2, 1, ZOF_INTER_NN);
    EXPECT_EQ(std::vector<Report>({{-5, "zofAnd", "(nChSrcB != nChDst)", "zofand", 1639}, zoomReport(-1, "", 428),
                                   kCalled}),
              log.reports());
    EXPECT_EQ(before, pixelBytes(dst.get()));
    src->mask = nullptr;
    dst->mask = nullptr;
}

TEST(ZoomValues, SourcesTooSmallForTheStencilAreLowered)
{
    // By the source image's size: under 2 columns or rows every code is
    // nearest neighbour, under 4 cubic is linear; 1U is always nearest.
    // Ratios with remainders, so that the lowered and the asked-for codes
    // sample other positions.
    const struct {
        unsigned depth;
        int width, height, asked, lowered;
    } cases[] = {
        {ZOF_DEPTH_8U, 1, 6, ZOF_INTER_LINEAR, ZOF_INTER_NN},  {ZOF_DEPTH_8U, 1, 6, ZOF_INTER_CUBIC, ZOF_INTER_NN},
        {ZOF_DEPTH_16U, 6, 1, ZOF_INTER_LINEAR, ZOF_INTER_NN}, {ZOF_DEPTH_32F, 6, 1, ZOF_INTER_CUBIC, ZOF_INTER_NN},
        {ZOF_DEPTH_8U, 3, 9, ZOF_INTER_CUBIC, ZOF_INTER_LINEAR}, {ZOF_DEPTH_32F, 9, 3, ZOF_INTER_CUBIC, ZOF_INTER_LINEAR},
        {ZOF_DEPTH_1U, 9, 9, ZOF_INTER_LINEAR, ZOF_INTER_NN},  {ZOF_DEPTH_1U, 9, 9, ZOF_INTER_CUBIC, ZOF_INTER_NN},
    };
    unsigned seed = 600;
    for (const auto &c : cases) {
        ImagePtr src = sampleImage(makeShape(c.depth, 1, c.width, c.height), ++seed);
        ImagePtr asked = sampleImage(makeShape(c.depth, 1, 30, 30), ++seed, true);
        ImagePtr lowered = makeImage(makeShape(c.depth, 1, 30, 30));
        memcpy(lowered->imageData, asked->imageData, static_cast<size_t>(asked->imageSize));
        ReportLog log;
        zofResize(src.get(), asked.get(), 5, 2, 7, 3, c.asked);
        zofResize(src.get(), lowered.get(), 5, 2, 7, 3, c.lowered);
        EXPECT_TRUE(log.reports().empty());
        EXPECT_EQ(pixelBytes(lowered.get()), pixelBytes(asked.get()))
            << "depth " << c.depth << " " << c.width << " x " << c.height << " code " << c.asked;
    }
}

TEST(ZoomModel, IntegralReductionsStepByTheRatioFromTheFirstPixel)
{
    // One number divides the other: no remainder, so nearest neighbour
    // steps by xSrc / xDst from position 0 (no half pixel): output pixel
    // (j, i) is source pixel (j * xSrc / xDst, i * ySrc / yDst) from the ROI
    // origin.
    const struct {
        int xDst, xSrc, yDst, ySrc;
    } ratios[] = {{1, 2, 1, 3}, {2, 4, 2, 6}, {1, 3, 3, 1}, {4, 1, 1, 2}};
    unsigned seed = 700;
    for (unsigned depth : {ZOF_DEPTH_1U, ZOF_DEPTH_8U, ZOF_DEPTH_16U, ZOF_DEPTH_32F})
        for (const auto &r : ratios) {
            ImagePtr src = sampleImage(makeShape(depth, 1, 27, 25), ++seed, true);
            setRoi(src.get(), 0, 2, 1, 24, 24);
            ImagePtr dst = sampleImage(makeShape(depth, 1, 40, 40), ++seed, true);
            setRoi(dst.get(), 0, 3, 2, 36, 36);
            std::ostringstream what;
            what << "depth " << depth << " " << r.xSrc << "->" << r.xDst << ", " << r.ySrc << "->" << r.yDst;
            const ZoomArgs a{r.xDst, r.xSrc, r.yDst, r.ySrc, ZOF_INTER_NN};
            expectModel(src.get(), dst.get(), a, what.str());
            const int outW = std::min(36, 24 * r.xDst / r.xSrc), outH = std::min(36, 24 * r.yDst / r.ySrc);
            for (int i = 0; i < outH; ++i)
                for (int j = 0; j < outW; ++j)
                    ASSERT_EQ(getSample(src.get(), 2 + j * r.xSrc / r.xDst, 1 + i * r.ySrc / r.yDst),
                              getSample(dst.get(), 3 + j, 2 + i))
                        << what.str() << ": " << j << ", " << i;
        }
}

TEST(ZoomValues, AnOutputUnderOnePixelWideStillWritesOneColumn)
{
    // A ROI 2 columns wide reduced 3:1 has 2/3 of an output column: one
    // column is written, and it samples the ROI's first column (linear and
    // cubic step 0.0, nearest neighbour steps by 3 from 0).
    for (unsigned depth : {ZOF_DEPTH_8U, ZOF_DEPTH_16U})
        for (int interp : {ZOF_INTER_NN, ZOF_INTER_LINEAR, ZOF_INTER_CUBIC}) {
            ImagePtr src = sampleImage(makeShape(depth, 1, 12, 8), 800 + interp);
            setRoi(src.get(), 0, 5, 1, 2, 6);
            ImagePtr dst = sampleImage(makeShape(depth, 1, 6, 8), 810 + interp, true);
            ImagePtr expected = makeImage(makeShape(depth, 1, 6, 8));
            memcpy(expected->imageData, dst->imageData, static_cast<size_t>(dst->imageSize));
            for (int y = 0; y < 6; ++y)
                setSample(expected.get(), 0, y, 0, getSample(src.get(), 5, 1 + y));
            ReportLog log;
            zofResize(src.get(), dst.get(), 1, 3, 1, 1, interp);
            EXPECT_TRUE(log.reports().empty());
            EXPECT_EQ(pixelBytes(expected.get()), pixelBytes(dst.get())) << "depth " << depth << " code " << interp;
        }
}

TEST(ZoomValues, ExtentsAndPositionsThatAreWholeOnlyUpToRoundingCountAsWhole)
{
    // 9 columns reduced 9:7 are 6.999999999999999 output columns in double
    // precision: 1e-07 makes them 7.
    ImagePtr src = sampleImage(makeShape(ZOF_DEPTH_8U, 1, 9, 4), 901);
    ImagePtr dst = sampleImage(makeShape(ZOF_DEPTH_8U, 1, 12, 4), 902);
    const std::vector<unsigned char> before = pixelBytes(dst.get());
    expectModel(src.get(), dst.get(), {7, 9, 1, 1, ZOF_INTER_NN}, "9:7");
    EXPECT_EQ(getSample(src.get(), 8, 0), getSample(dst.get(), 6, 0));
    for (int y = 0; y < 4; ++y)
        for (int x = 7; x < 12; ++x)
            EXPECT_EQ(before[static_cast<size_t>(y * dst->widthStep + x)], getSample(dst.get(), x, y)) << x;

    // 2 columns enlarged 2:7 by nearest neighbour: positions 0.5 + j / 6,
    // summed one step at a time, reach 0.9999999999999999 at column 3,
    // which is source column 1.
    ImagePtr two = sampleImage(makeShape(ZOF_DEPTH_8U, 1, 2, 2), 903);
    setSample(two.get(), 0, 0, 0, 10);
    setSample(two.get(), 1, 0, 0, 20);
    ImagePtr seven = makeImage(makeShape(ZOF_DEPTH_8U, 1, 7, 1));
    expectModel(two.get(), seven.get(), {7, 2, 1, 2, ZOF_INTER_NN}, "2:7");
    const unsigned expected[7] = {10, 10, 10, 20, 20, 20, 20};
    for (int x = 0; x < 7; ++x)
        EXPECT_EQ(expected[x], getSample(seven.get(), x, 0)) << x;
}

TEST(ZoomValues, PositionsBetweenTheLastPixelAndTheEdgeTakeTheLastPixel)
{
    // Columns: a ROI stored 12 wide on an image 10 wide, enlarged 2:1, puts
    // the last output column at 19 * 11 / 23 = 9.087: linear takes column 9
    // with fraction 1.0 from column 8, cubic with fraction 2.0 from column
    // 7; both give column 9 exactly.  Rows: a source mask 6 rows high on a
    // ROI 10 rows high ending at the image's bottom puts the last output row
    // at 11 * 9 / 19 = 5.21, past the mask's last row 5: linear takes row 5
    // exactly.
    unsigned seed = 950;
    for (unsigned depth : {ZOF_DEPTH_8U, ZOF_DEPTH_16U, ZOF_DEPTH_32F})
        for (int interp : {ZOF_INTER_LINEAR, ZOF_INTER_CUBIC}) {
            ImagePtr src = sampleImage(makeShape(depth, 1, 10, 10), ++seed);
            setRoi(src.get(), 0, 0, 0, 12, 10);
            ImagePtr dst = sampleImage(makeShape(depth, 1, 24, 24), ++seed, true);
            std::ostringstream what;
            what << "depth " << depth << " code " << interp;
            expectModel(src.get(), dst.get(), {2, 1, 2, 1, interp}, what.str() + " columns");
            if (depth != ZOF_DEPTH_32F) {
                for (int y = 0; y < 20; y += 19)
                    EXPECT_EQ(getSample(src.get(), 9, y / 2), getSample(dst.get(), 19, y)) << what.str();
            }

            if (interp != ZOF_INTER_LINEAR)
                continue;
            setRoi(src.get(), 0, 0, 0, 10, 10);
            ImagePtr mask = makeBitImage(10, 6, [](int, int) { return true; });
            src->mask = mask.get();
            ImagePtr rows = sampleImage(makeShape(depth, 1, 24, 24), ++seed, true);
            expectModel(src.get(), rows.get(), {2, 1, 2, 1, interp}, what.str() + " rows");
            if (depth != ZOF_DEPTH_32F) {
                for (int x = 0; x < 20; x += 19)
                    EXPECT_EQ(getSample(src.get(), x / 2, 5), getSample(rows.get(), x, 11)) << what.str();
            }
            src->mask = nullptr;
        }
}

TEST(ZoomMasks, ASourceMaskForAnOutputUnderOneSourceRowIsZoomedFromOutOverTheFactor)
{
    // Two destination rows at 5:2: yFactor x outH is 0.8, so the source
    // mask is zoomed from trunc(2 / 0.4) = 5 rows (positions 0.5 and 3.7 of
    // its 8), not from one.
    ImagePtr src = sampleImage(makeShape(ZOF_DEPTH_8U, 1, 10, 8), 960);
    ImagePtr mask = makeBitImage(10, 8, [](int x, int y) { return y == 3 ? x % 2 == 0 : y != 0; });
    src->mask = mask.get();
    for (int interp : {ZOF_INTER_NN, ZOF_INTER_LINEAR}) {
        ImagePtr dst = sampleImage(makeShape(ZOF_DEPTH_8U, 1, 30, 10), 961 + interp);
        setRoi(dst.get(), 0, 1, 4, 25, 2);
        expectModel(src.get(), dst.get(), {5, 2, 5, 2, interp}, "two destination rows");
    }
    src->mask = nullptr;
}

} // namespace
