// zofRemap on images in memory: its checks and reports, and its results
// against the model (remap_model.h) over depths, layouts, methods, regions
// and the edge rules of each method.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "TovakZofHU.h"
#include "geometry/zofremap.h"
#include "remap_model.h"
#include "support/common/guard.h"
#include "support/common/images.h"
#include "support/common/pixels.h"
#include "support/common/report_log.h"

namespace {

using Bytes = std::vector<unsigned char>;

Report remapReport(int status, const char *message, int line)
{
    return {status, "zofRemap", message, "zofremap", line};
}

ImagePtr clone(const ZofImage *image) { return ImagePtr(zofCloneImage(const_cast<ZofImage *>(image))); }

ImagePtr makeMap(int width, int height) { return makeImage(makeShape(ZOF_DEPTH_32F, 1, width, height)); }

void setFloat(ZofImage *image, int x, int y, float f)
{
    uint32_t bits;
    memcpy(&bits, &f, 4);
    setSample(image, x, y, 0, bits);
}

// Maps whose every sample is (x, y).
void fillConstant(ZofImage *xMap, ZofImage *yMap, float x, float y)
{
    for (int i = 0; i < xMap->height; ++i)
        for (int j = 0; j < xMap->width; ++j)
            setFloat(xMap, j, i, x);
    for (int i = 0; i < yMap->height; ++i)
        for (int j = 0; j < yMap->width; ++j)
            setFloat(yMap, j, i, y);
}

// The two pixel blocks hold the same bytes (the first difference reported).
void expectSameBytes(const ZofImage *got, const ZofImage *want, const std::string &what)
{
    const Bytes a = pixelBytes(got), b = pixelBytes(want);
    ASSERT_EQ(a.size(), b.size()) << what;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) {
            ADD_FAILURE() << what << ": byte " << i << " is " << int(a[i]) << ", expected " << int(b[i]);
            return;
        }
}

std::string depthName(unsigned depth)
{
    return depth == ZOF_DEPTH_32F ? "32F" : std::to_string(depth) + "U";
}

// ---- checks and reports ------------------------------------------------------------

TEST(Remap, ValidationReportsTheFirstBadImageOnly)
{
    ImagePtr src = makeImage(makeShape(ZOF_DEPTH_8U, 1, 6, 5));
    ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 1, 6, 5));
    ImagePtr xMap = makeMap(6, 5), yMap = makeMap(6, 5);
    ASSERT_TRUE(src && dst && xMap && yMap);
    fillRandom(dst.get(), 3);
    ZofImage badSrc = *src, badDst = *dst, badX = *xMap, badY = *yMap;
    badSrc.nChannels = 0;
    badDst.depth = 7;
    badX.imageData = nullptr;
    badY.align = 3;
    const Bytes before = pixelBytes(dst.get());

    struct Case {
        const char *name;
        ZofImage *src, *xMap, *yMap, *dst;
        Report report;
    } cases[] = {
        {"source and xMap", &badSrc, &badX, yMap.get(), dst.get(),
         remapReport(ZOF_STS_CHANNELS, "Incorrect Image", 840)},
        {"null source", nullptr, xMap.get(), yMap.get(), dst.get(),
         remapReport(ZOF_STS_NULL_HEADER, "Incorrect Image", 840)},
        {"destination", src.get(), &badX, yMap.get(), &badDst, remapReport(ZOF_STS_DEPTH, "Incorrect Image", 841)},
        {"xMap", src.get(), &badX, &badY, dst.get(), remapReport(ZOF_STS_DATA_POINTER, "Incorrect Image", 842)},
        {"yMap", src.get(), xMap.get(), &badY, dst.get(), remapReport(ZOF_STS_ALIGN, "Incorrect Image", 843)},
        {"null yMap", src.get(), xMap.get(), nullptr, dst.get(),
         remapReport(ZOF_STS_NULL_HEADER, "Incorrect Image", 843)},
    };
    for (const Case &c : cases) {
        ReportLog log;
        zofRemap(c.src, c.xMap, c.yMap, c.dst, ZOF_INTER_LINEAR);
        EXPECT_EQ(log.reports(), std::vector<Report>{c.report}) << c.name;
        EXPECT_EQ(pixelBytes(dst.get()), before) << c.name;
    }
}

TEST(Remap, ArgumentChecksReportEachFailureThenStop)
{
    ImagePtr src8 = makeImage(makeShape(ZOF_DEPTH_8U, 3, 6, 5));
    ImagePtr dst16 = makeImage(makeShape(ZOF_DEPTH_16U, 3, 6, 5, ZOF_ORDER_PLANAR));
    ImagePtr dst8 = makeImage(makeShape(ZOF_DEPTH_8U, 3, 6, 5));
    ImagePtr gray8 = makeImage(makeShape(ZOF_DEPTH_8U, 1, 6, 5));
    ImagePtr planar1 = makeImage(makeShape(ZOF_DEPTH_8U, 1, 6, 5, ZOF_ORDER_PLANAR));
    ImagePtr planar3 = makeImage(makeShape(ZOF_DEPTH_8U, 3, 6, 5, ZOF_ORDER_PLANAR));
    ImagePtr signed8 = makeImage(makeShape(ZOF_DEPTH_8S, 1, 6, 5));
    ImagePtr signedDst = makeImage(makeShape(ZOF_DEPTH_8S, 1, 6, 5));
    ImagePtr bits = makeImage(makeShape(ZOF_DEPTH_1U, 1, 6, 5));
    ImagePtr bitsDst = makeImage(makeShape(ZOF_DEPTH_1U, 1, 6, 5));
    ImagePtr xMap = makeMap(6, 5), yMap = makeMap(6, 5);
    ImagePtr map8 = makeImage(makeShape(ZOF_DEPTH_8U, 1, 6, 5));
    ImagePtr map2 = makeImage(makeShape(ZOF_DEPTH_32F, 2, 6, 5));
    ImagePtr mapAlpha = makeImage(makeShape(ZOF_DEPTH_32F, 2, 6, 5, ZOF_ORDER_INTERLEAVED, 2));
    ASSERT_TRUE(src8 && dst16 && dst8 && gray8 && planar1 && planar3 && signed8 && signedDst && bits && bitsDst &&
                xMap && yMap && map8 && map2 && mapAlpha);
    fillConstant(xMap.get(), yMap.get(), 1.0f, 1.0f);
    bitsDst->dataOrder = ZOF_ORDER_PLANAR; // 1U images are read by bit whatever their order says
    // 16U, plane order and bottom-left against the 8U pixel-order source.
    ZofImage bottomLeft = *dst16;
    bottomLeft.origin = ZOF_ORIGIN_BOTTOM_LEFT;

    const Report depth = remapReport(-5, "srcImage->depth != dstImage->depth", 844);
    const Report origin = remapReport(-5, "srcImage->origin != dstImage->origin", 844);
    const Report order = remapReport(-5, "srcImage->dataOrder != dstImage->dataOrder", 844);
    const Report sign = remapReport(-5, "(srcImage->depth & ZOF_DEPTH_SIGN)", 845);
    const Report xBad =
        remapReport(-5, "xMap->depth != ZOF_DEPTH_32F || xMap->nChannels != 1 || xMap->alphaChannel != 0", 846);
    const Report yBad =
        remapReport(-5, "yMap->depth != ZOF_DEPTH_32F || yMap->nChannels != 1 || yMap->alphaChannel != 0", 847);
    const Report inPlace = remapReport(-5, "This function is not in-place function", 849);
    const Report code = remapReport(
        -5, "interpolate != ZOF_INTER_NN && interpolate != ZOF_INTER_LINEAR && interpolate != ZOF_INTER_CUBIC", 851);
    ZofImage *x = xMap.get(), *y = yMap.get();

    struct Case {
        const char *name;
        ZofImage *src, *xMap, *yMap, *dst;
        int interpolate;
        std::vector<Report> reports;
    } cases[] = {
        {"depth, origin and order at once", src8.get(), x, y, &bottomLeft, 1, {depth, origin, order}},
        {"depth and order", src8.get(), x, y, dst16.get(), 1, {depth, order}},
        {"orders of one channel each", gray8.get(), x, y, planar1.get(), 1, {}},
        {"orders of three into one", planar3.get(), x, y, gray8.get(), 1, {order}},
        {"1U orders", bits.get(), x, y, bitsDst.get(), 1, {}},
        {"signed", signed8.get(), x, y, signedDst.get(), 1, {sign}},
        {"8U xMap and two-channel yMap", gray8.get(), map8.get(), map2.get(), planar1.get(), 1, {xBad, yBad}},
        {"alpha in the yMap", gray8.get(), x, mapAlpha.get(), planar1.get(), 1, {yBad}},
        {"in place", gray8.get(), x, y, gray8.get(), 1, {inPlace}},
        {"code 3", gray8.get(), x, y, planar1.get(), 3, {code}},
        {"code 0x13", gray8.get(), x, y, planar1.get(), 0x13, {code}},
        {"code -1", gray8.get(), x, y, planar1.get(), -1, {code}},
        {"checks first, then the code", signed8.get(), x, y, signedDst.get(), 3, {sign}},
    };
    for (const Case &c : cases) {
        fillRandom(c.dst, 9);
        const Bytes before = pixelBytes(c.dst);
        ReportLog log;
        zofRemap(c.src, c.xMap, c.yMap, c.dst, c.interpolate);
        EXPECT_EQ(log.reports(), c.reports) << c.name;
        if (!c.reports.empty()) {
            EXPECT_EQ(pixelBytes(c.dst), before) << c.name;
        }
    }
}

TEST(Remap, ThePendingStatusRunsTheChecksOnly)
{
    ImagePtr src = randomImage(makeShape(ZOF_DEPTH_8U, 1, 6, 5), 1);
    ImagePtr dst = randomImage(makeShape(ZOF_DEPTH_8U, 1, 6, 5), 2);
    ImagePtr xMap = makeMap(6, 5), yMap = makeMap(6, 5);
    ASSERT_TRUE(src && dst && xMap && yMap);
    fillConstant(xMap.get(), yMap.get(), 2.0f, 3.0f);
    const Bytes before = pixelBytes(dst.get());
    ReportLog log;
    zofSetErrStatus(ZOF_STS_NO_MEMORY);
    zofRemap(src.get(), xMap.get(), yMap.get(), dst.get(), ZOF_INTER_NN);
    EXPECT_TRUE(log.reports().empty());
    EXPECT_EQ(pixelBytes(dst.get()), before);
    // A code that would be refused is not even looked at.
    zofRemap(src.get(), xMap.get(), yMap.get(), dst.get(), 7);
    EXPECT_TRUE(log.reports().empty());
    // A failing check still reports.
    zofRemap(src.get(), xMap.get(), yMap.get(), src.get(), ZOF_INTER_NN);
    EXPECT_EQ(log.reports(), std::vector<Report>{remapReport(-5, "This function is not in-place function", 849)});
    EXPECT_EQ(pixelBytes(dst.get()), before);
}

TEST(Remap, ProcessedChannelsMustAgree)
{
    ImagePtr src = randomImage(makeShape(ZOF_DEPTH_8U, 3, 6, 5), 1);
    ImagePtr dst = randomImage(makeShape(ZOF_DEPTH_8U, 1, 6, 5), 2);
    ImagePtr alpha = randomImage(makeShape(ZOF_DEPTH_8U, 4, 6, 5, ZOF_ORDER_INTERLEAVED, 4), 3);
    ImagePtr xMap = makeMap(6, 5), yMap = makeMap(6, 5);
    ASSERT_TRUE(src && dst && alpha && xMap && yMap);
    fillConstant(xMap.get(), yMap.get(), 2.0f, 3.0f);
    const Report mismatch = remapReport(
        -5, "Number of processed channels of srcImage != Number of processed channels of dstImage", 781);
    {
        const Bytes before = pixelBytes(dst.get());
        ReportLog log;
        zofRemap(src.get(), xMap.get(), yMap.get(), dst.get(), ZOF_INTER_LINEAR);
        EXPECT_EQ(log.reports(), std::vector<Report>{mismatch});
        EXPECT_EQ(pixelBytes(dst.get()), before);
    }
    {
        // Four with alpha into three plain channels: three each.
        ImagePtr three = randomImage(makeShape(ZOF_DEPTH_8U, 3, 6, 5), 4);
        ReportLog log;
        zofRemap(alpha.get(), xMap.get(), yMap.get(), three.get(), ZOF_INTER_NN);
        EXPECT_TRUE(log.reports().empty());
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(getSample(three.get(), 0, 0, c), getSample(alpha.get(), 2, 3, c));
    }
}

// ---- the model over depths, layouts and methods ----------------------------------------

struct Layout {
    const char *name;
    int srcChannels, srcOrder, srcAlpha, srcCoi;
    int dstChannels, dstOrder, dstAlpha;
};
const Layout kLayouts[] = {
    {"one channel", 1, ZOF_ORDER_INTERLEAVED, 0, 0, 1, ZOF_ORDER_INTERLEAVED, 0},
    {"three in pixel order", 3, ZOF_ORDER_INTERLEAVED, 0, 0, 3, ZOF_ORDER_INTERLEAVED, 0},
    {"three in plane order", 3, ZOF_ORDER_PLANAR, 0, 0, 3, ZOF_ORDER_PLANAR, 0},
    {"four with alpha into three", 4, ZOF_ORDER_INTERLEAVED, 4, 0, 3, ZOF_ORDER_INTERLEAVED, 0},
    {"four with alpha into four with alpha", 4, ZOF_ORDER_INTERLEAVED, 4, 0, 4, ZOF_ORDER_INTERLEAVED, 4},
    {"channel 2 of 3 into one channel", 3, ZOF_ORDER_INTERLEAVED, 0, 2, 1, ZOF_ORDER_INTERLEAVED, 0},
    {"channel 2 of 3 planes into one plane", 3, ZOF_ORDER_PLANAR, 0, 2, 1, ZOF_ORDER_PLANAR, 0},
    {"plane into pixel order, one channel", 1, ZOF_ORDER_PLANAR, 0, 0, 1, ZOF_ORDER_INTERLEAVED, 0},
};
const unsigned kDepths[] = {ZOF_DEPTH_1U, ZOF_DEPTH_8U, ZOF_DEPTH_16U, ZOF_DEPTH_32F};

// One run of the library against the model; the source's ROI (a 0 width:
// none) is the rectangle.
struct Trial {
    unsigned depth;
    Layout layout;
    int interpolate;
    ZofROI srcRoi, dstRoi, xRoi, yRoi; // width 0: none
    int srcW, srcH, dstW, dstH, mapW, mapH;
    unsigned seed;
};

void setRoiOf(ZofImage *image, const ZofROI &roi, int coi)
{
    if (roi.width != 0)
        setRoi(image, coi, roi.offsetX, roi.offsetY, roi.width, roi.height);
    else if (coi != 0)
        setRoi(image, coi, 0, 0, image->width, image->height);
}

void runAgainstModel(const Trial &s, const std::string &what)
{
    const Layout &l = s.layout;
    ImagePtr src = makeImage(makeShape(s.depth, l.srcChannels, s.srcW, s.srcH, l.srcOrder, l.srcAlpha));
    ImagePtr dst = makeImage(makeShape(s.depth, l.dstChannels, s.dstW, s.dstH, l.dstOrder, l.dstAlpha));
    ImagePtr xMap = makeMap(s.mapW, s.mapH), yMap = makeMap(s.mapW, s.mapH);
    ASSERT_TRUE(src && dst && xMap && yMap) << what;
    remap::fillSource(src.get(), s.seed);
    fillRandom(dst.get(), s.seed + 1);
    setRoiOf(src.get(), s.srcRoi, l.srcCoi);
    setRoiOf(dst.get(), s.dstRoi, 0);
    setRoiOf(xMap.get(), s.xRoi, 0);
    setRoiOf(yMap.get(), s.yRoi, 0);
    const remap::Region r = remap::clippedRoi(src.get());
    remap::fillMap(xMap.get(), s.seed + 2, r.x, r.x + r.w - 1);
    remap::fillMap(yMap.get(), s.seed + 3, r.y, r.y + r.h - 1);

    ImagePtr expected = clone(dst.get());
    ASSERT_TRUE(expected) << what;
    remap::modelRemap(src.get(), xMap.get(), yMap.get(), expected.get(), s.interpolate);
    ReportLog log;
    zofRemap(src.get(), xMap.get(), yMap.get(), dst.get(), s.interpolate);
    EXPECT_TRUE(log.reports().empty()) << what;
    expectSameBytes(dst.get(), expected.get(), what);
}

TEST(Remap, MatchesTheModelOverDepthsLayoutsAndMethods)
{
    unsigned seed = 100;
    for (unsigned depth : kDepths)
        for (const Layout &l : kLayouts) {
            if (depth == ZOF_DEPTH_1U && (l.srcChannels != 1 || l.srcOrder != ZOF_ORDER_INTERLEAVED))
                continue;
            for (int method = 0; method < 3; ++method)
                for (int rect = 0; rect < 2; ++rect) {
                    Trial s{};
                    s.depth = depth;
                    s.layout = l;
                    s.interpolate = method;
                    s.srcW = 13;
                    s.srcH = 11;
                    // Inside the image, so that the cubic blocks reach
                    // beyond it; or none, so that they meet the image's
                    // edges.
                    if (rect == 0)
                        s.srcRoi = {0, 2, 1, 9, 8};
                    s.dstW = 12;
                    s.dstH = 9;
                    s.dstRoi = {0, 1, 2, 10, 6};
                    s.mapW = 11;
                    s.mapH = 8;
                    s.seed = seed += 10;
                    runAgainstModel(s, depthName(depth) + " " + l.name + " method " + std::to_string(method) +
                                           (rect ? " whole source" : " source ROI"));
                }
        }
}

TEST(Remap, RegionIsTheSmallestOfTheDestinationAndMapROIs)
{
    struct Case {
        const char *name;
        ZofROI dst, x, y;
    } cases[] = {
        {"maps smaller", {0, 1, 1, 9, 7}, {0, 0, 0, 5, 4}, {0, 2, 1, 6, 3}},
        {"maps larger", {0, 2, 3, 4, 3}, {0, 0, 0, 10, 9}, {0, 1, 0, 9, 9}},
        {"offset from each other", {0, 3, 2, 6, 5}, {0, 4, 1, 6, 5}, {0, 0, 3, 6, 5}},
        {"beyond the images", {0, 8, 6, 10, 10}, {0, 5, 5, 40, 40}, {0, 0, 0, 20, 20}},
        {"no ROIs on the maps", {0, 1, 1, 20, 20}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
        {"a map ROI outside", {0, 1, 1, 3, 3}, {0, 10, 0, 3, 3}, {0, 0, 0, 3, 3}},
        {"a destination ROI outside", {0, 11, 1, 3, 3}, {0, 0, 0, 3, 3}, {0, 0, 0, 3, 3}},
    };
    unsigned seed = 7000;
    for (const Case &c : cases)
        for (int method = 0; method < 3; ++method) {
            Trial s{};
            s.depth = ZOF_DEPTH_8U;
            s.layout = kLayouts[1];
            s.interpolate = method;
            s.srcW = 9;
            s.srcH = 8;
            s.dstW = 11;
            s.dstH = 9;
            s.mapW = 10;
            s.mapH = 9;
            s.dstRoi = c.dst;
            s.xRoi = c.x;
            s.yRoi = c.y;
            s.seed = seed += 10;
            runAgainstModel(s, std::string(c.name) + " method " + std::to_string(method));
        }
}

TEST(Remap, SourceROIsOfEveryShapeFilterThePositions)
{
    const ZofROI rois[] = {
        {0, 0, 0, 1, 11},  // one column at the first
        {0, 12, 0, 1, 11}, // one column at the last
        {0, 0, 0, 13, 1},  // one row at the first
        {0, 0, 10, 13, 1}, // one row at the last
        {0, 5, 4, 1, 1},   // one pixel
        {0, 13, 2, 3, 3},  // starting beyond it: nothing is written
        {0, 9, 7, 30, 30}, // reaching beyond it
    };
    unsigned seed = 9000;
    for (unsigned depth : {ZOF_DEPTH_8U, ZOF_DEPTH_16U, ZOF_DEPTH_32F})
        for (const ZofROI &roi : rois)
            for (int method = 0; method < 3; ++method) {
                Trial s{};
                s.depth = depth;
                s.layout = kLayouts[2];
                s.interpolate = method;
                s.srcW = 13;
                s.srcH = 11;
                s.srcRoi = roi;
                s.dstW = s.mapW = 9;
                s.dstH = s.mapH = 7;
                s.seed = seed += 10;
                runAgainstModel(s, depthName(depth) + " ROI at (" + std::to_string(roi.offsetX) + ", " +
                                       std::to_string(roi.offsetY) + ") " + std::to_string(roi.width) + " x " +
                                       std::to_string(roi.height) + " method " + std::to_string(method));
            }
}

TEST(Remap, RowStepsOfAnyByteCountGiveTheSameSamples)
{
    unsigned seed = 11000;
    for (unsigned depth : {ZOF_DEPTH_16U, ZOF_DEPTH_32F})
        for (const Layout &l : {kLayouts[1], kLayouts[2]})
            for (int method = 0; method < 3; ++method)
                for (int extra : {1, 3, 6}) {
                    const std::string what = depthName(depth) + " " + l.name + " method " + std::to_string(method) +
                                             " rows " + std::to_string(extra) + " bytes longer";
                    HostImage src = makeHostImage(makeShape(depth, l.srcChannels, 11, 9, l.srcOrder), extra);
                    HostImage dst = makeHostImage(makeShape(depth, l.dstChannels, 10, 8, l.dstOrder), extra + 2);
                    HostImage xMap = makeHostImage(makeShape(ZOF_DEPTH_32F, 1, 10, 8), extra + 1);
                    HostImage yMap = makeHostImage(makeShape(ZOF_DEPTH_32F, 1, 10, 8), extra);
                    ASSERT_TRUE(src.image && dst.image && xMap.image && yMap.image);
                    remap::fillSource(src.image.get(), ++seed);
                    fillRandom(dst.image.get(), ++seed);
                    setRoi(src.image.get(), 0, 1, 1, 9, 7);
                    remap::fillMap(xMap.image.get(), ++seed, 1, 9);
                    remap::fillMap(yMap.image.get(), ++seed, 1, 7);
                    HostImage expected = makeHostImage(makeShape(depth, l.dstChannels, 10, 8, l.dstOrder), extra + 2);
                    ASSERT_TRUE(expected.image);
                    std::copy(dst.data.begin(), dst.data.end(), expected.data.begin());
                    remap::modelRemap(src.image.get(), xMap.image.get(), yMap.image.get(), expected.image.get(),
                                      method);
                    ReportLog log;
                    zofRemap(src.image.get(), xMap.image.get(), yMap.image.get(), dst.image.get(), method);
                    EXPECT_TRUE(log.reports().empty()) << what;
                    expectSameBytes(dst.image.get(), expected.image.get(), what);
                }
}

// ---- edge rules, each with its own numbers ----------------------------------------------

// An 8U one-channel source whose sample (x, y) is value(x, y), and maps of
// one pixel holding (x, y): the remapped sample.
template <class F>
int remapOne(int width, int height, const ZofROI *roi, float x, float y, int interpolate, F value)
{
    ImagePtr src = makeImage(makeShape(ZOF_DEPTH_8U, 1, width, height));
    ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 1, 1, 1));
    ImagePtr xMap = makeMap(1, 1), yMap = makeMap(1, 1);
    if (!src || !dst || !xMap || !yMap)
        return -1;
    for (int i = 0; i < height; ++i)
        for (int j = 0; j < width; ++j)
            setSample(src.get(), j, i, 0, static_cast<uint32_t>(value(j, i)));
    if (roi)
        setRoi(src.get(), 0, roi->offsetX, roi->offsetY, roi->width, roi->height);
    setSample(dst.get(), 0, 0, 0, 77);
    fillConstant(xMap.get(), yMap.get(), x, y);
    ReportLog log;
    zofRemap(src.get(), xMap.get(), yMap.get(), dst.get(), interpolate);
    if (!log.reports().empty())
        return -2;
    return static_cast<int>(getSample(dst.get(), 0, 0, 0));
}

TEST(Remap, PositionsAreTestedAgainstTheSourceRectangle)
{
    const ZofROI roi{0, 2, 1, 5, 4}; // columns 2..6, rows 1..4
    auto value = [](int x, int y) { return 10 * y + x; };
    struct Case {
        float x, y;
        int interpolate;
        int expected;
    } cases[] = {
        {2.0f, 1.0f, 0, 12},     // the first corner
        {6.0f, 4.0f, 0, 46},     // the last corner, by every method
        {6.0f, 4.0f, 1, 46},
        {6.0f, 4.0f, 2, 46},
        {6.0001f, 4.0f, 1, 77},  // just beyond x1
        {2.0f, 4.0001f, 0, 77},  // just beyond y1
        {1.75f, 2.0f, 0, 77},    // would round into the rectangle, but is before it
        {3.5f, 2.0f, 0, 24},     // halves round up
        {2.5f, 2.5f, 0, 33},
        {-0.0f, 2.0f, 0, 77},    // column 0 is outside this rectangle
        {NAN, 2.0f, 0, 77},
        {3.0f, NAN, 1, 77},
        {INFINITY, 2.0f, 1, 77},
        {-INFINITY, 2.0f, 2, 77},
        {1e30f, 2.0f, 0, 77},
        {3.0f, -1e30f, 0, 77},
    };
    for (const Case &c : cases)
        EXPECT_EQ(remapOne(10, 8, &roi, c.x, c.y, c.interpolate, value), c.expected)
            << "(" << c.x << ", " << c.y << ") method " << c.interpolate;
    // -0.0 is column 0 when the rectangle starts there.
    EXPECT_EQ(remapOne(10, 8, nullptr, -0.0f, 2.0f, 0, value), 20);
    EXPECT_EQ(remapOne(10, 8, nullptr, -0.0f, -0.0f, 1, value), 0);
}

TEST(Remap, LinearClampsAtTheRectangleNotTheImage)
{
    // Column x1 = 6 has 60, column 7 (outside the rectangle, inside the
    // image) 200: x = 6 gives 60 exactly, from ix = 5 with fx = 1.
    const ZofROI roi{0, 2, 1, 5, 4};
    auto value = [](int x, int) { return x == 7 ? 200 : 10 * x; };
    EXPECT_EQ(remapOne(10, 8, &roi, 6.0f, 2.0f, ZOF_INTER_LINEAR, value), 60);
    EXPECT_EQ(remapOne(10, 8, &roi, 5.5f, 2.0f, ZOF_INTER_LINEAR, value), 55);
    // Row y1 = 4 likewise, below it 250.
    auto rows = [](int, int y) { return y == 5 ? 250 : 10 * y; };
    EXPECT_EQ(remapOne(10, 8, &roi, 3.0f, 4.0f, ZOF_INTER_LINEAR, rows), 40);
    // An infinite column just beyond the rectangle is never read: read with
    // weight 0 it would make the value NaN.
    {
        ImagePtr src = makeImage(makeShape(ZOF_DEPTH_32F, 1, 10, 8));
        ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_32F, 1, 4, 1));
        ImagePtr xMap = makeMap(4, 1), yMap = makeMap(4, 1);
        ASSERT_TRUE(src && dst && xMap && yMap);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 10; ++x)
                setFloat(src.get(), x, y, x == 7 ? INFINITY : static_cast<float>(x));
        setRoi(src.get(), 0, 2, 1, 5, 4);
        fillConstant(xMap.get(), yMap.get(), 6.0f, 2.0f);
        ReportLog log;
        zofRemap(src.get(), xMap.get(), yMap.get(), dst.get(), ZOF_INTER_LINEAR);
        EXPECT_TRUE(log.reports().empty());
        for (int j = 0; j < 4; ++j) {
            const uint32_t bits = getSample(dst.get(), j, 0);
            float f;
            memcpy(&f, &bits, 4);
            EXPECT_EQ(f, 6.0f) << j;
        }
    }
    // Linear stores trunc(v + 0.5) of the double value: 0.25 of the way
    // from 10 to 12 is 10.5, stored 11.
    auto pair = [](int x, int) { return x == 3 ? 12 : 10; };
    EXPECT_EQ(remapOne(10, 8, &roi, 2.25f, 2.0f, ZOF_INTER_LINEAR, pair), 11);
}

TEST(Remap, CubicBlocksMayReachBeyondTheRectangle)
{
    // A rectangle from column 10 of a 20-wide image: x = 10.5 takes the
    // block of columns 9 to 12 at fx = 0.5 (about (-80 + 900 + 900) / 16 =
    // 107.5 with the values below).  y = 5 exactly takes row 5 alone.
    const ZofROI roi{0, 10, 0, 10, 10};
    auto value = [](int x, int) { return x == 9 ? 80 : x == 10 || x == 11 ? 100 : 0; };
    double w[4];
    remap::cubicWeights(0.5f, w);
    const double v = ((w[0] * 80 + w[1] * 100) + w[2] * 100) + w[3] * 0;
    EXPECT_EQ(remapOne(20, 10, &roi, 10.5f, 5.0f, ZOF_INTER_CUBIC, value), static_cast<int>(v + 0.5));
    EXPECT_NEAR(v, 107.5, 1e-9);
    // At the image's edges the block moves inside: x = 0.5 takes columns 0
    // to 3 at fx = -0.5, x = 18.5 columns 16 to 19 at fx = 1.5.
    auto ramp = [](int x, int) { return x == 0 ? 64 : 0; };
    remap::cubicWeights(-0.5f, w);
    EXPECT_EQ(remapOne(20, 10, nullptr, 0.5f, 5.0f, ZOF_INTER_CUBIC, ramp),
              static_cast<int>(w[0] * 64 + 0.5));
    auto far = [](int x, int) { return x == 19 ? 64 : 0; };
    remap::cubicWeights(1.5f, w);
    EXPECT_EQ(remapOne(20, 10, nullptr, 18.5f, 5.0f, ZOF_INTER_CUBIC, far),
              static_cast<int>(w[3] * 64 + 0.5));
    // Overshoot is clamped.
    auto step = [](int x, int) { return x >= 10 ? 255 : 0; };
    EXPECT_EQ(remapOne(20, 10, nullptr, 10.25f, 5.0f, ZOF_INTER_CUBIC, step), 255);
    EXPECT_EQ(remapOne(20, 10, nullptr, 8.75f, 5.0f, ZOF_INTER_CUBIC, step), 0);
}

// One-column and one-row rectangles at the first and last columns and rows,
// with the image's pixels ending at a guard page on that side: nothing
// outside the rectangle is read, and the value is the rectangle's own.
TEST(Remap, OneColumnAndOneRowRectanglesReadOnlyThemselves)
{
    const int W = 8, H = 6;
    struct Case {
        const char *name;
        ZofROI roi;
        GuardSide side;
    } cases[] = {
        {"column 0", {0, 0, 0, 1, H}, GuardSide::Before},
        {"row 0", {0, 0, 0, W, 1}, GuardSide::Before},
        {"the last column", {0, W - 1, 0, 1, H}, GuardSide::After},
        {"the last row", {0, 0, H - 1, W, 1}, GuardSide::After},
        {"the last pixel", {0, W - 1, H - 1, 1, 1}, GuardSide::After},
        {"the first pixel", {0, 0, 0, 1, 1}, GuardSide::Before},
    };
    for (const Case &c : cases)
        for (unsigned depth : {ZOF_DEPTH_8U, ZOF_DEPTH_16U, ZOF_DEPTH_32F})
            for (int method = 0; method < 3; ++method) {
                const std::string what = std::string(c.name) + " " + depthName(depth) + " method " +
                                         std::to_string(method);
                ImagePtr model = makeImage(makeShape(depth, 1, W, H));
                ASSERT_TRUE(model);
                // Rows exactly as long as their pixels, so that the last
                // pixel's last byte is the block's.
                ImagePtr src = makeHeader(makeShape(depth, 1, W, H));
                ASSERT_TRUE(src);
                src->widthStep = W * bytesPerSample(depth);
                src->imageSize = src->widthStep * H;
                model->widthStep = src->widthStep;
                model->imageSize = src->imageSize;
                remap::fillSource(model.get(), 40 + method);
                GuardedBuffer block(static_cast<size_t>(src->imageSize), c.side);
                memcpy(block.data(), model->imageData, static_cast<size_t>(src->imageSize));
                src->imageData = reinterpret_cast<char *>(block.data());
                setRoi(src.get(), 0, c.roi.offsetX, c.roi.offsetY, c.roi.width, c.roi.height);

                ImagePtr dst = randomImage(makeShape(depth, 1, 9, 7), 5);
                ImagePtr xMap = makeMap(9, 7), yMap = makeMap(9, 7);
                ASSERT_TRUE(dst && xMap && yMap);
                remap::fillMap(xMap.get(), 50 + method, c.roi.offsetX, c.roi.offsetX + c.roi.width - 1);
                remap::fillMap(yMap.get(), 60 + method, c.roi.offsetY, c.roi.offsetY + c.roi.height - 1);
                ImagePtr expected = clone(dst.get());
                ASSERT_TRUE(expected);
                remap::modelRemap(src.get(), xMap.get(), yMap.get(), expected.get(), method);
                ReportLog log;
                zofRemap(src.get(), xMap.get(), yMap.get(), dst.get(), method);
                EXPECT_TRUE(log.reports().empty()) << what;
                expectSameBytes(dst.get(), expected.get(), what);
                src->imageData = nullptr;
            }
    // The value of a one-column rectangle is that column's, whatever lies
    // beside it.
    const ZofROI column{0, 0, 0, 1, 8};
    auto value = [](int x, int y) { return x == 0 ? 10 * y : 255; };
    EXPECT_EQ(remapOne(10, 8, &column, 0.0f, 2.5f, ZOF_INTER_LINEAR, value), 25);
    const ZofROI row{0, 0, 7, 10, 1};
    auto rows = [](int x, int y) { return y == 7 ? 10 * x : 255; };
    EXPECT_EQ(remapOne(10, 8, &row, 4.5f, 7.0f, ZOF_INTER_LINEAR, rows), 45);
}

TEST(Remap, OneBitDestinationsKeepTheOtherBitsOfTheirBytes)
{
    ImagePtr src = makeBitImage(16, 4, [](int x, int y) { return (x + y) % 3 == 0; });
    ImagePtr dst = makeBitImage(16, 2, [](int x, int) { return x % 2 == 0; });
    ImagePtr xMap = makeMap(4, 2), yMap = makeMap(4, 2);
    ASSERT_TRUE(src && dst && xMap && yMap);
    setRoi(dst.get(), 0, 3, 0, 4, 2);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 4; ++j) {
            setFloat(xMap.get(), j, i, static_cast<float>(j * 3) + 0.4f);
            setFloat(yMap.get(), j, i, static_cast<float>(i + 1));
        }
    setFloat(xMap.get(), 2, 1, NAN); // pixel (5, 1) keeps its bit
    ReportLog log;
    zofRemap(src.get(), xMap.get(), yMap.get(), dst.get(), ZOF_INTER_CUBIC); // 1U: nearest
    EXPECT_TRUE(log.reports().empty());
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool inRegion = x >= 3 && x < 7 && !(x == 5 && y == 1);
            const uint32_t want = inRegion ? ((x - 3) * 3 + y + 1) % 3 == 0 : x % 2 == 0;
            EXPECT_EQ(getSample(dst.get(), x, y), want) << "(" << x << ", " << y << ")";
        }
}

// ---- downgrades -------------------------------------------------------------------------

// The destination after remapping a random source of this size through
// random maps with the given code.
Bytes remapped(unsigned depth, int width, int height, const ZofROI *roi, int interpolate)
{
    ImagePtr src = makeImage(makeShape(depth, 1, width, height));
    ImagePtr dst = makeImage(makeShape(depth, 1, 12, 10));
    ImagePtr xMap = makeMap(12, 10), yMap = makeMap(12, 10);
    if (!src || !dst || !xMap || !yMap)
        return {};
    remap::fillSource(src.get(), 21);
    fillRandom(dst.get(), 22);
    if (roi)
        setRoi(src.get(), 0, roi->offsetX, roi->offsetY, roi->width, roi->height);
    const remap::Region r = remap::clippedRoi(src.get());
    remap::fillMap(xMap.get(), 23, r.x, r.x + r.w - 1);
    remap::fillMap(yMap.get(), 24, r.y, r.y + r.h - 1);
    ReportLog log;
    zofRemap(src.get(), xMap.get(), yMap.get(), dst.get(), interpolate);
    if (!log.reports().empty())
        return {};
    return pixelBytes(dst.get());
}

TEST(Remap, SmallSourceImagesLowerTheInterpolation)
{
    // 1 pixel wide or high: nearest, whatever was asked.
    for (int code : {ZOF_INTER_LINEAR, ZOF_INTER_CUBIC}) {
        EXPECT_EQ(remapped(ZOF_DEPTH_8U, 1, 9, nullptr, code), remapped(ZOF_DEPTH_8U, 1, 9, nullptr, 0)) << code;
        EXPECT_EQ(remapped(ZOF_DEPTH_32F, 7, 1, nullptr, code), remapped(ZOF_DEPTH_32F, 7, 1, nullptr, 0)) << code;
        EXPECT_EQ(remapped(ZOF_DEPTH_1U, 16, 9, nullptr, code), remapped(ZOF_DEPTH_1U, 16, 9, nullptr, 0)) << code;
    }
    // Cubic on 3 wide or high: linear.
    EXPECT_EQ(remapped(ZOF_DEPTH_8U, 3, 9, nullptr, 2), remapped(ZOF_DEPTH_8U, 3, 9, nullptr, 1));
    EXPECT_EQ(remapped(ZOF_DEPTH_16U, 9, 3, nullptr, 2), remapped(ZOF_DEPTH_16U, 9, 3, nullptr, 1));
    EXPECT_NE(remapped(ZOF_DEPTH_8U, 4, 9, nullptr, 2), remapped(ZOF_DEPTH_8U, 4, 9, nullptr, 1));
    // By the image's size, not the ROI's: a 1 x 1 ROI in a 100 x 100 image
    // keeps cubic.  Only positions on its pixel pass, where every method
    // gives the pixel's value, except that the cubic block takes in its
    // neighbours with weight 0: an infinite one makes the sum NaN.
    {
        ImagePtr src = makeImage(makeShape(ZOF_DEPTH_32F, 1, 100, 100));
        ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_32F, 1, 3, 1));
        ImagePtr xMap = makeMap(3, 1), yMap = makeMap(3, 1);
        ASSERT_TRUE(src && dst && xMap && yMap);
        setFloat(src.get(), 40, 50, 1.5f);
        setFloat(src.get(), 39, 50, INFINITY);
        setRoi(src.get(), 0, 40, 50, 1, 1);
        fillConstant(xMap.get(), yMap.get(), 40.0f, 50.0f);
        ReportLog log;
        zofRemap(src.get(), xMap.get(), yMap.get(), dst.get(), ZOF_INTER_CUBIC | ZOF_EDGE_SMOOTHING);
        EXPECT_TRUE(log.reports().empty());
        uint32_t bits = getSample(dst.get(), 0, 0);
        float f;
        memcpy(&f, &bits, 4);
        EXPECT_TRUE(isnan(f)) << f;
        for (int code = 0; code < 2; ++code) {
            zofRemap(src.get(), xMap.get(), yMap.get(), dst.get(), code);
            bits = getSample(dst.get(), 0, 0);
            memcpy(&f, &bits, 4);
            EXPECT_EQ(f, 1.5f) << code;
        }
    }
    const ZofROI wide{0, 30, 40, 20, 20};
    EXPECT_NE(remapped(ZOF_DEPTH_32F, 100, 100, &wide, 2), remapped(ZOF_DEPTH_32F, 100, 100, &wide, 1));
    EXPECT_EQ(remapped(ZOF_DEPTH_32F, 100, 100, &wide, 2), remapped(ZOF_DEPTH_32F, 100, 100, &wide, 0x12));
    // Edge smoothing does nothing.
    for (int code = 0; code < 3; ++code)
        EXPECT_EQ(remapped(ZOF_DEPTH_16U, 9, 8, nullptr, code | ZOF_EDGE_SMOOTHING),
                  remapped(ZOF_DEPTH_16U, 9, 8, nullptr, code))
            << code;
}

// Sources of 1 to 4 pixels a side through every method, against the model:
// nearest stays nearest and linear stays linear on sources too small for
// cubic, and only cubic is lowered to linear.
TEST(Remap, SmallSourceImagesAgainstTheModel)
{
    const int sizes[][2] = {{1, 5}, {5, 1}, {1, 1}, {2, 2}, {2, 6}, {3, 3}, {3, 7}, {7, 3}, {4, 4}, {4, 9}};
    unsigned seed = 13000;
    for (unsigned depth : {ZOF_DEPTH_8U, ZOF_DEPTH_16U, ZOF_DEPTH_32F})
        for (const auto &size : sizes)
            for (int method = 0; method < 3; ++method) {
                Trial s{};
                s.depth = depth;
                s.layout = kLayouts[1];
                s.interpolate = method;
                s.srcW = size[0];
                s.srcH = size[1];
                s.dstW = s.mapW = 9;
                s.dstH = s.mapH = 6;
                s.seed = seed += 10;
                runAgainstModel(s, depthName(depth) + " source " + std::to_string(size[0]) + " x " +
                                       std::to_string(size[1]) + " method " + std::to_string(method));
            }
}

// 1U destination regions from any bit of a row: the region's first pixel is
// bit (x mod 8) of byte x / 8, beyond the row's first byte too.
TEST(Remap, OneBitRegionsStartAtAnyColumn)
{
    const ZofROI rois[] = {{0, 11, 1, 13, 4}, {0, 8, 0, 9, 5}, {0, 23, 2, 7, 3}};
    unsigned seed = 14000;
    for (const ZofROI &roi : rois) {
        Trial s{};
        s.depth = ZOF_DEPTH_1U;
        s.layout = kLayouts[0];
        s.srcW = 19;
        s.srcH = 7;
        s.srcRoi = {0, 9, 1, 10, 6};
        s.dstW = 30;
        s.dstH = 6;
        s.dstRoi = roi;
        s.mapW = 14;
        s.mapH = 6;
        s.xRoi = {0, 1, 0, 13, 6};
        s.seed = seed += 10;
        runAgainstModel(s, "destination ROI from column " + std::to_string(roi.offsetX));
    }
}

// ---- the arithmetic, on values that tell its forms apart ------------------------------------

// A 32F one-channel source whose sample (x, y) is value(x, y), and maps of
// five pixels all holding (x, y), so that four go through the kernels'
// packed path and one after it: the five remapped samples.
template <class F>
std::vector<float> remapFive(int width, int height, const ZofROI *roi, float x, float y, int interpolate, F value)
{
    ImagePtr src = makeImage(makeShape(ZOF_DEPTH_32F, 1, width, height));
    ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_32F, 1, 5, 1));
    ImagePtr xMap = makeMap(5, 1), yMap = makeMap(5, 1);
    if (!src || !dst || !xMap || !yMap)
        return {};
    for (int i = 0; i < height; ++i)
        for (int j = 0; j < width; ++j)
            setFloat(src.get(), j, i, value(j, i));
    if (roi)
        setRoi(src.get(), 0, roi->offsetX, roi->offsetY, roi->width, roi->height);
    fillConstant(xMap.get(), yMap.get(), x, y);
    ReportLog log;
    zofRemap(src.get(), xMap.get(), yMap.get(), dst.get(), interpolate);
    if (!log.reports().empty())
        return {};
    std::vector<float> got(5);
    for (int j = 0; j < 5; ++j) {
        const uint32_t bits = getSample(dst.get(), j, 0);
        memcpy(&got[j], &bits, 4);
    }
    return got;
}

std::vector<float> five(double v) { return std::vector<float>(5, static_cast<float>(v)); }

TEST(Remap, LinearIndicesAndBlendsAreTheFormulasInTheirOrder)
{
    // Just below 1, x + 1e-7 passes 1: ix = 1 and fx = x - 1 < 0 (without
    // the constant it would be ix = 0, fx = x).
    const float below1 = nextafterf(1.0f, 0.0f);
    auto ramp = [](int x, int) { return x == 1 ? 1000.0f : x == 2 ? 3000.0f : 0.0f; };
    const double fx = static_cast<double>(below1) - 1.0;
    const double want = 1000.0 + (3000.0 - 1000.0) * fx;
    EXPECT_NE(static_cast<float>(want), static_cast<float>(1000.0 * below1));
    EXPECT_EQ(remapFive(6, 4, nullptr, below1, 1.0f, ZOF_INTER_LINEAR, ramp), five(want));
    auto rows = [](int, int y) { return y == 1 ? 1000.0f : y == 2 ? 3000.0f : 0.0f; };
    EXPECT_EQ(remapFive(4, 6, nullptr, 2.0f, below1, ZOF_INTER_LINEAR, rows), five(want));
    // With x1 = 1 the same position reaches the last column: ix = x1 - 1,
    // fx = 1, column 1's value exactly.
    const ZofROI first2{0, 0, 0, 2, 4};
    EXPECT_EQ(remapFive(6, 4, &first2, below1, 1.0f, ZOF_INTER_LINEAR, ramp), five(1000.0));

    // top = a + (b - a) fx, bottom = c + (d - c) fx, v = top + (bottom - top) fy,
    // each in double: with a = 2^40 + 2^17, b = -(2^20 + 1) and fx = 1 - 2^-20
    // the product rounds and the exact value (0.125 + 2^-20, which
    // a (1 - fx) + b fx gives) is missed.
    const float big = 1099511758848.0f, small = -1048577.0f, t = 2.0f - 1.0f / 1048576.0f;
    const double f = static_cast<double>(t) - 1.0;
    const double blend = big + (small - static_cast<double>(big)) * f;
    ASSERT_NE(static_cast<float>(blend), static_cast<float>(big * (1.0 - f) + small * f));
    auto across = [&](int x, int y) { return y == 1 && x == 1 ? big : y == 1 && x == 2 ? small : 0.0f; };
    EXPECT_EQ(remapFive(6, 4, nullptr, t, 1.0f, ZOF_INTER_LINEAR, across), five(blend)) << "top";
    auto down = [&](int x, int y) { return x == 1 && y == 1 ? big : x == 1 && y == 2 ? small : 0.0f; };
    EXPECT_EQ(remapFive(4, 6, nullptr, 1.0f, t, ZOF_INTER_LINEAR, down), five(blend)) << "v";
    // Row 1 all 0 (top = 0), the pair on row 2: v = bottom / 2.
    auto lower = [&](int x, int y) { return y == 2 && x == 1 ? big : y == 2 && x == 2 ? small : 0.0f; };
    EXPECT_EQ(remapFive(6, 4, nullptr, t, 1.5f, ZOF_INTER_LINEAR, lower), five(0.0 + (blend - 0.0) * 0.5))
        << "bottom";
}

// One row (or column) of a cubic block: the weights at t as the model forms
// them, the sum left to right.
double cubicRow(float t, const double s[4])
{
    double w[4];
    remap::cubicWeights(t, w);
    return ((w[0] * s[0] + w[1] * s[1]) + w[2] * s[2]) + w[3] * s[3];
}

TEST(Remap, CubicWeightsAndSumsAreTheFormulasInTheirOrder)
{
    // x = 10.5 in a 20-wide image: the block of columns 9 to 12 at fx = 0.5;
    // y = 5: row 5 alone (fy = 0).  At t = 0.5 the weights of the outer
    // nodes are both -1/16 in exact arithmetic, but as the interpolator
    // forms them (0.5 t^2 - t^3/6 - t/3 and t^3/6 - t/6) they differ by
    // 2^-56, so the row (2^60, 0, 0, -2^60) gives 16, where the factored
    // forms -t (t - 1)(t - 2)/6 and (t + 1) t (t - 1)/6 give 0.
    const float s60 = 1152921504606846976.0f;
    const double outer[4] = {s60, 0, 0, -static_cast<double>(s60)};
    const double t = 0.5;
    const double w0 = -t * (t - 1) * (t - 2) / 6, w3 = (t + 1) * t * (t - 1) / 6;
    ASSERT_NE(cubicRow(0.5f, outer), w0 * outer[0] + w3 * outer[3]);
    auto outerRow = [&](int x, int y) {
        return y != 5 ? 0.0f : x == 9 ? s60 : x == 12 ? -s60 : 0.0f;
    };
    EXPECT_EQ(remapFive(20, 10, nullptr, 10.5f, 5.0f, ZOF_INTER_CUBIC, outerRow), five(cubicRow(0.5f, outer)));
    // Summed left to right, (1, 2^60, -2^60, 3) gives 3 w3: w0 is lost in
    // w1 2^60 before -2^60 cancels it; in pairs it would be 0, from the right
    // w0.
    const double inner[4] = {1, s60, -static_cast<double>(s60), 3};
    double w[4];
    remap::cubicWeights(0.5f, w);
    ASSERT_NE(cubicRow(0.5f, inner), (w[0] * inner[0] + w[1] * inner[1]) + (w[2] * inner[2] + w[3] * inner[3]));
    ASSERT_NE(cubicRow(0.5f, inner), ((w[3] * inner[3] + w[2] * inner[2]) + w[1] * inner[1]) + w[0] * inner[0]);
    auto innerRow = [&](int x, int y) {
        return y != 5 ? 0.0f : x == 9 ? 1.0f : x == 10 ? s60 : x == 11 ? -s60 : x == 12 ? 3.0f : 0.0f;
    };
    EXPECT_EQ(remapFive(20, 10, nullptr, 10.5f, 5.0f, ZOF_INTER_CUBIC, innerRow), five(cubicRow(0.5f, inner)));
    // The same down a column: x = 10 (fx = 0) takes column 10 alone, y = 5.5
    // the rows 4 to 7 at fy = 0.5.
    auto outerColumn = [&](int x, int y) { return outerRow(y + 5, x - 5); };
    EXPECT_EQ(remapFive(20, 10, nullptr, 10.0f, 5.5f, ZOF_INTER_CUBIC, outerColumn), five(cubicRow(0.5f, outer)));
    auto innerColumn = [&](int x, int y) { return innerRow(y + 5, x - 5); };
    EXPECT_EQ(remapFive(20, 10, nullptr, 10.0f, 5.5f, ZOF_INTER_CUBIC, innerColumn), five(cubicRow(0.5f, inner)));
}

} // namespace
