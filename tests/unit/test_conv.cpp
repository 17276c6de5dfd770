// zofConvolve2D and zofConvolve2DFP on images in memory: the checks and
// reports, and the results against the model (support/common/conv_model.h)
// over depths, layouts, kernel sets, combine methods, borders and masks.
#include <gtest/gtest.h>

#include <limits.h>
#include <math.h>
#include <string.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "TovakZofHU.h"
#include "core/ownseam.h"
#include "filters/zofcnv2d.h"
#include "platform/platform.h"
#include "support/common/report_log.h"
#include "support/common/seam.h"
#include "unit/conv_support.h"

namespace {

// Tests here follow one pattern: build images and kernels in memory, take the wanted pixels from
// expectedResult, run the export on the same images, and compare with samePixels. The wanted image
// has to be computed before the call, because the destination's old samples belong to it and the
// call then overwrites them. A ReportLog opened ahead of the call collects the library's reports,
// which must be exactly the expected ones, or none when the pixels are what is tested. Seeds are
// fixed numbers or counters, so a failing combination comes back on the next run. The tests share
// only constant tables of layouts, depths and kernel sets, so they can run in any order.
Report conv(int status, const char *message, int line, const char *func = "zofConvolve2D")
{
    // Both exports report under the same module name, so func and the line value tell them apart.
    // In the tables below the integer export reports with 1738, 1740 or 1748 and the float export
    // with 1764, 1766 or 1773, depending on the group of checks that failed.
    return {status, func, message, "zofcnv2d", line};
}

// The weights sum to 16, so with a shift of 4 a flat area keeps its value: 100 gives 1600, and
// 1600 / 16 is 100 again.
const std::vector<int> kBinomial3 = {1, 2, 1, 2, 4, 2, 1, 2, 1};

// Each side gets its own constant, so a side that reads its neighbour's constant shows up in the
// samples. With the default 0 the top, bottom, left and right get 0, 1, 2 and 3.
void setBorders(ZofImage *image, int top, int bottom, int left, int right, int constant = 0)
{
    zofSetBorderMode(image, top, ZOF_BORDER_SIDE_TOP, constant);
    zofSetBorderMode(image, bottom, ZOF_BORDER_SIDE_BOTTOM, constant + 1);
    zofSetBorderMode(image, left, ZOF_BORDER_SIDE_LEFT, constant + 2);
    zofSetBorderMode(image, right, ZOF_BORDER_SIDE_RIGHT, constant + 3);
}

// Modes that differ per side, by variant.
void setMixedBorders(ZofImage *image, int variant)
{
    // Each row and each column holds all four modes once. Four successive variants therefore give
    // every side every mode, and within one image no two sides agree.
    const int modes[4][4] = {
        {ZOF_BORDER_CLAMP, ZOF_BORDER_MIRROR, ZOF_BORDER_PERIODIC, ZOF_BORDER_CONST},
        {ZOF_BORDER_CONST, ZOF_BORDER_PERIODIC, ZOF_BORDER_MIRROR, ZOF_BORDER_CLAMP},
        {ZOF_BORDER_MIRROR, ZOF_BORDER_CONST, ZOF_BORDER_CLAMP, ZOF_BORDER_PERIODIC},
        {ZOF_BORDER_PERIODIC, ZOF_BORDER_CLAMP, ZOF_BORDER_CONST, ZOF_BORDER_MIRROR},
    };
    // The remainder lets callers pass a running counter or seed. It must not be negative, since
    // the index would then fall before the table.
    const int *m = modes[variant % 4];
    // The constants grow with the variant: variant 2 gives 83 to 86. From variant 7 on they start
    // at 283 and exceed what an 8U sample holds, so large counters also exercise constants out of
    // range.
    setBorders(image, m[0], m[1], m[2], m[3], 3 + 40 * variant);
}

// ---- the front end ------------------------------------------------------

struct Fixture {
    // The images are 9 wide and 7 high, so an ROI offset of 9 in x or 7 in y is the first one
    // outside. Different seeds keep source and destination apart, so a stray copy would be
    // noticed.
    ImagePtr src = randomImage(makeShape(ZOF_DEPTH_8U, 1, 9, 7), 1);
    ImagePtr dst = randomImage(makeShape(ZOF_DEPTH_8U, 1, 9, 7), 2);
    KernelList kernels;
    // Two equal kernels let a case pass a count of 1 or 2 with the same array. The case with
    // eleven kernels passes this array too, so the count has to be refused before a third entry is
    // read.
    Fixture() { kernels.add(3, 3, 1, 1, kBinomial3, 4).add(3, 3, 1, 1, kBinomial3, 4); }
};

TEST(Conv, EachCheckOfTheFrontEndIsOneReportAndWritesNothing)
{
    // One row is one faulty call and the single report it must give. Rows with several faults pin
    // the order of the checks: images, ROI offsets, kernel array, count, method, then the kernels
    // one by one, and only after these the depths and channels.
    struct Case {
        const char *what;
        // A case that changes a channel count or alpha field puts it back after the call, because
        // the destination's pixels are read again once the case returns. An ROI may stay set,
        // since the fixture is thrown away.
        std::function<void(Fixture &)> call;
        // The whole record is compared, line value included. Moving the reporting statements in
        // the library therefore changes what this table must hold.
        Report report;
    } cases[] = {
        {"no source", [](Fixture &f) { zofConvolve2D(nullptr, f.dst.get(), f.kernels.ints(), 1, 0); },
         conv(-9, "Incorrect Image", 1738)},
        {"bad destination", [](Fixture &f) { f.dst->nChannels = 0; zofConvolve2D(f.src.get(), f.dst.get(), f.kernels.ints(), 1, 0); f.dst->nChannels = 1; },
         conv(-15, "Incorrect Image", 1738)},
        {"source ROI at its width", [](Fixture &f) { setRoi(f.src.get(), 0, 9, 0, 2, 2); zofConvolve2D(f.src.get(), f.dst.get(), f.kernels.ints(), 1, 0); },
         conv(-11, "Bad ROI offsets", 1738)},
        {"destination ROI at its height", [](Fixture &f) { setRoi(f.dst.get(), 0, 0, 7, 2, 2); zofConvolve2D(f.src.get(), f.dst.get(), f.kernels.ints(), 1, 0); },
         conv(-11, "Bad ROI offsets", 1738)},
        {"no kernel array", [](Fixture &f) { zofConvolve2D(f.src.get(), f.dst.get(), nullptr, 1, 0); },
         conv(-5, "kernel==0", 1738)},
        {"no kernels", [](Fixture &f) { zofConvolve2D(f.src.get(), f.dst.get(), f.kernels.ints(), 0, 0); },
         conv(-5, "(nKernels<=0 || nKernels>10)", 1738)},
        {"eleven kernels", [](Fixture &f) { zofConvolve2D(f.src.get(), f.dst.get(), f.kernels.ints(), 11, 0); },
         conv(-5, "(nKernels<=0 || nKernels>10)", 1738)},
        {"method 5 with two kernels", [](Fixture &f) { zofConvolve2D(f.src.get(), f.dst.get(), f.kernels.ints(), 2, 5); },
         conv(-5, "Inadmissible method", 1738)},
        {"method -1 with two kernels", [](Fixture &f) { zofConvolve2D(f.src.get(), f.dst.get(), f.kernels.ints(), 2, -1); },
         conv(-5, "Inadmissible method", 1738)},
        {"second kernel null", [](Fixture &f) { ZofConvKernel *k[2] = {f.kernels.ints()[0], nullptr}; zofConvolve2D(f.src.get(), f.dst.get(), k, 2, 0); },
         conv(-5, "kernel[i]==0", 1738)},
        {"stored anchor at nCols", [](Fixture &f) { ZofConvKernel bad = *f.kernels.ints()[0]; bad.anchorX = 3; ZofConvKernel *k[2] = {f.kernels.ints()[0], &bad}; zofConvolve2D(f.src.get(), f.dst.get(), k, 2, 0); },
         conv(-5, "Bad kernel structure", 1738)},
        {"no weights", [](Fixture &f) { ZofConvKernel bad = *f.kernels.ints()[0]; bad.values = nullptr; ZofConvKernel *k[1] = {&bad}; zofConvolve2D(f.src.get(), f.dst.get(), k, 1, 0); },
         conv(-5, "Bad kernel structure", 1738)},
        {"negative stored anchor", [](Fixture &f) { ZofConvKernel bad = *f.kernels.ints()[0]; bad.anchorY = -1; ZofConvKernel *k[1] = {&bad}; zofConvolve2D(f.src.get(), f.dst.get(), k, 1, 0); },
         conv(-5, "Bad kernel structure", 1738)},
        {"stored anchorY at nRows", [](Fixture &f) { ZofConvKernel bad = *f.kernels.ints()[0]; bad.anchorY = 3; ZofConvKernel *k[1] = {&bad}; zofConvolve2D(f.src.get(), f.dst.get(), k, 1, 0); },
         conv(-5, "Bad kernel structure", 1738)},
        {"no rows", [](Fixture &f) { ZofConvKernel bad = *f.kernels.ints()[0]; bad.nRows = 0; bad.anchorY = 0; ZofConvKernel *k[1] = {&bad}; zofConvolve2D(f.src.get(), f.dst.get(), k, 1, 0); },
         conv(-5, "Bad kernel structure", 1738)},
        {"no columns", [](Fixture &f) { ZofConvKernel bad = *f.kernels.ints()[0]; bad.nCols = 0; bad.anchorX = 0; ZofConvKernel *k[1] = {&bad}; zofConvolve2D(f.src.get(), f.dst.get(), k, 1, 0); },
         conv(-5, "Bad kernel structure", 1738)},
        // Where several checks fail, the first in order is the one report.
        {"bad ROI offsets and no kernel array", [](Fixture &f) { setRoi(f.src.get(), 0, 9, 0, 2, 2); zofConvolve2D(f.src.get(), f.dst.get(), nullptr, 0, 9); },
         conv(-11, "Bad ROI offsets", 1738)},
        {"no kernel array and no kernels", [](Fixture &f) { zofConvolve2D(f.src.get(), f.dst.get(), nullptr, 0, 0); },
         conv(-5, "kernel==0", 1738)},
        {"eleven kernels and method 5", [](Fixture &f) { zofConvolve2D(f.src.get(), f.dst.get(), f.kernels.ints(), 11, 5); },
         conv(-5, "(nKernels<=0 || nKernels>10)", 1738)},
        {"method 5 and the second kernel null", [](Fixture &f) { ZofConvKernel *k[2] = {f.kernels.ints()[0], nullptr}; zofConvolve2D(f.src.get(), f.dst.get(), k, 2, 5); },
         conv(-5, "Inadmissible method", 1738)},
        {"first kernel malformed, second null", [](Fixture &f) { ZofConvKernel bad = *f.kernels.ints()[0]; bad.anchorX = -1; ZofConvKernel *k[2] = {&bad, nullptr}; zofConvolve2D(f.src.get(), f.dst.get(), k, 2, 0); },
         conv(-5, "Bad kernel structure", 1738)},
        {"first kernel null, second malformed", [](Fixture &f) { ZofConvKernel bad = *f.kernels.ints()[0]; bad.anchorX = -1; ZofConvKernel *k[2] = {nullptr, &bad}; zofConvolve2D(f.src.get(), f.dst.get(), k, 2, 0); },
         conv(-5, "kernel[i]==0", 1738)},
        {"a malformed kernel and depths that differ", [](Fixture &f) { ZofConvKernel bad = *f.kernels.ints()[0]; bad.anchorY = 3; ZofConvKernel *k[1] = {&bad}; ImagePtr other = makeImage(makeShape(ZOF_DEPTH_16S, 1, 9, 7)); zofConvolve2D(f.src.get(), other.get(), k, 1, 0); },
         conv(-5, "Bad kernel structure", 1738)},
        {"32F into 8U through the integer export", [](Fixture &f) { ImagePtr a = makeImage(makeShape(ZOF_DEPTH_32F, 1, 9, 7)); zofConvolve2D(a.get(), f.dst.get(), f.kernels.ints(), 1, 0); },
         conv(-5, "Uncompatible images", 1738)},
        {"8U into 32F through the float export", [](Fixture &f) { ImagePtr b = makeImage(makeShape(ZOF_DEPTH_32F, 1, 9, 7)); KernelList fk(true); fk.add(1, 1, 0, 0, {1}); zofConvolve2DFP(f.src.get(), b.get(), fk.floats(), 1, 0); },
         conv(-5, "Uncompatible images", 1764, "zofConvolve2DFP")},
        {"planar 32F into interleaved 32F through the integer export", [](Fixture &f) { ImagePtr a = makeImage(makeShape(ZOF_DEPTH_32F, 1, 9, 7, ZOF_ORDER_PLANAR)), b = makeImage(makeShape(ZOF_DEPTH_32F, 1, 9, 7)); zofConvolve2D(a.get(), b.get(), f.kernels.ints(), 1, 0); },
         conv(-5, "Uncompatible images", 1738)},
        {"32F and channel counts that differ through the integer export", [](Fixture &f) { ImagePtr a = makeImage(makeShape(ZOF_DEPTH_32F, 1, 9, 7)), b = makeImage(makeShape(ZOF_DEPTH_32F, 3, 9, 7)); zofConvolve2D(a.get(), b.get(), f.kernels.ints(), 1, 0); },
         conv(-5, "32F images can be processed only with FP kernel", 1740)},
        {"depths differ", [](Fixture &f) { ImagePtr other = makeImage(makeShape(ZOF_DEPTH_8S, 1, 9, 7)); zofConvolve2D(f.src.get(), other.get(), f.kernels.ints(), 1, 0); },
         conv(-5, "Uncompatible images", 1738)},
        {"data orders differ", [](Fixture &f) { ImagePtr other = makeImage(makeShape(ZOF_DEPTH_8U, 1, 9, 7, ZOF_ORDER_PLANAR)); zofConvolve2D(f.src.get(), other.get(), f.kernels.ints(), 1, 0); },
         conv(-5, "Uncompatible images", 1738)},
        {"32F through the integer export", [](Fixture &f) { ImagePtr a = makeImage(makeShape(ZOF_DEPTH_32F, 1, 9, 7)), b = makeImage(makeShape(ZOF_DEPTH_32F, 1, 9, 7)); zofConvolve2D(a.get(), b.get(), f.kernels.ints(), 1, 0); },
         conv(-5, "32F images can be processed only with FP kernel", 1740)},
        {"8U through the float export", [](Fixture &f) { KernelList fk(true); fk.add(3, 3, 1, 1, kBinomial3); zofConvolve2DFP(f.src.get(), f.dst.get(), fk.floats(), 1, 0); },
         conv(-5, "FP kernel can be used only for 32F images", 1766, "zofConvolve2DFP")},
        {"float export, bad source", [](Fixture &f) { KernelList fk(true); fk.add(1, 1, 0, 0, {1}); zofConvolve2DFP(nullptr, f.dst.get(), fk.floats(), 1, 0); },
         conv(-9, "Incorrect Image", 1764, "zofConvolve2DFP")},
        {"float export, no kernels", [](Fixture &) { ImagePtr a = makeImage(makeShape(ZOF_DEPTH_32F, 1, 9, 7)); KernelList fk(true); fk.add(1, 1, 0, 0, {1}); zofConvolve2DFP(a.get(), a.get(), fk.floats(), 0, 0); },
         conv(-5, "(nKernels<=0 || nKernels>10)", 1764, "zofConvolve2DFP")},
        {"channel of interest on one side", [](Fixture &f) { setRoi(f.src.get(), 1, 0, 0, 9, 7); zofConvolve2D(f.src.get(), f.dst.get(), f.kernels.ints(), 1, 0); },
         conv(-5, "One of the COI is not defined", 1748)},
        {"channel of interest on the other side", [](Fixture &f) { setRoi(f.dst.get(), 1, 0, 0, 9, 7); zofConvolve2D(f.src.get(), f.dst.get(), f.kernels.ints(), 1, 0); },
         conv(-5, "One of the COI is not defined", 1748)},
        {"the only channel is alpha", [](Fixture &f) { f.src->alphaChannel = 1; zofConvolve2D(f.src.get(), f.dst.get(), f.kernels.ints(), 1, 0); f.src->alphaChannel = 0; },
         conv(-5, "No channel to operate", 1748)},
        {"the destination's only channel is alpha", [](Fixture &f) { f.dst->alphaChannel = 1; zofConvolve2D(f.src.get(), f.dst.get(), f.kernels.ints(), 1, 0); f.dst->alphaChannel = 0; },
         conv(-5, "No channel to operate", 1748)},
        {"channel counts differ", [](Fixture &f) { ImagePtr other = makeImage(makeShape(ZOF_DEPTH_8U, 2, 9, 7)); zofConvolve2D(f.src.get(), other.get(), f.kernels.ints(), 1, 0); },
         conv(-5, "Uncompatible images", 1748)},
        {"float export, channel counts differ", [](Fixture &) { ImagePtr a = makeImage(makeShape(ZOF_DEPTH_32F, 1, 9, 7)), b = makeImage(makeShape(ZOF_DEPTH_32F, 3, 9, 7)); KernelList fk(true); fk.add(1, 1, 0, 0, {1}); zofConvolve2DFP(a.get(), b.get(), fk.floats(), 1, 0); },
         conv(-5, "Uncompatible images", 1773, "zofConvolve2DFP")},
    };
    for (const Case &c : cases) {
        // A new fixture for each case, since some cases leave an ROI on an image and the next case
        // must not inherit it.
        Fixture f;
        const std::vector<unsigned char> before = pixelBytes(f.dst.get());
        ReportLog log;
        c.call(f);
        // Comparing with a one-element vector checks the count as well as the content: a second
        // report fails just as a missing one does.
        EXPECT_EQ(log.reports(), std::vector<Report>{c.report}) << c.what;
        EXPECT_EQ(pixelBytes(f.dst.get()), before) << c.what;
    }
}

TEST(Conv, OneKernelTakesAnyMethodAndNothingToDoIsNoReport)
{
    Fixture f;
    ReportLog log;
    KernelList one;
    one.add(3, 3, 1, 1, kBinomial3, 4);
    // Method 7 lies outside the range that several kernels accept, but the method is checked only
    // when there is something to combine. The model gets the same 7, so both sides have to treat
    // it alike.
    ImagePtr want = expectedResult(f.src.get(), f.dst.get(), one, 7);
    zofConvolve2D(f.src.get(), f.dst.get(), one.ints(), 1, 7);
    EXPECT_TRUE(samePixels(f.dst.get(), want.get()));

    // A mask whose ROI lies beyond it leaves a work rectangle of no size.
    ImagePtr mask = makeBitImage(9, 7, [](int, int) { return true; });
    // The mask is 9 wide and the ROI starts at column 9, so its columns 9 to 11 all lie outside
    // and nothing remains after the cut.
    setRoi(mask.get(), 0, 9, 0, 3, 3);
    // The header only borrows the mask through a raw pointer; ownership stays with the local
    // ImagePtr.
    f.dst->mask = mask.get();
    const std::vector<unsigned char> before = pixelBytes(f.dst.get());
    zofConvolve2D(f.src.get(), f.dst.get(), f.kernels.ints(), 2, ZOF_COMBINE_MAX);
    EXPECT_EQ(pixelBytes(f.dst.get()), before);
    // An empty work rectangle ends the call before the channels are
    // compared: a channel of interest on one side only goes unreported.
    setRoi(f.src.get(), 1, 0, 0, 9, 7);
    zofConvolve2D(f.src.get(), f.dst.get(), f.kernels.ints(), 2, ZOF_COMBINE_MAX);
    EXPECT_EQ(pixelBytes(f.dst.get()), before);
    // The mask was declared after the fixture and is destroyed before it, so the pointer is
    // cleared first and the header does not outlive what it points to.
    f.dst->mask = nullptr;
    // One log covers the whole test, so this also proves that method 7 with one kernel and both
    // empty rectangles went by without a report.
    EXPECT_TRUE(log.reports().empty());
}

// ---- results against the model -------------------------------------------

struct Layout {
    const char *name;
    // Alpha and coi are channel numbers counted from 1, with 0 for none. An alpha of 4 with four
    // channels is therefore the last channel, and a coi of 2 selects the middle one of three.
    int srcChannels, srcAlpha, dstChannels, dstAlpha, order, coi;
};

// Without alpha, source and destination have the same number of channels in each row: 4 with alpha
// into 3 is three into three. A new row has to keep this, or the call ends with a report on
// incompatible images and writes nothing.
const Layout kLayouts[] = {
    {"1 channel", 1, 0, 1, 0, ZOF_ORDER_INTERLEAVED, 0},
    {"3 channels", 3, 0, 3, 0, ZOF_ORDER_INTERLEAVED, 0},
    {"4 with alpha into 3", 4, 4, 3, 0, ZOF_ORDER_INTERLEAVED, 0},
    {"4 with alpha into 4 with alpha", 4, 4, 4, 4, ZOF_ORDER_INTERLEAVED, 0},
    {"3 into 4 with alpha", 3, 0, 4, 4, ZOF_ORDER_INTERLEAVED, 0},
    {"planar 3", 3, 0, 3, 0, ZOF_ORDER_PLANAR, 0},
    {"channel 2 of 3", 3, 0, 3, 0, ZOF_ORDER_INTERLEAVED, 2},
    {"2 channels", 2, 0, 2, 0, ZOF_ORDER_INTERLEAVED, 0},
};

// The tests that loop over layouts pair 1U only with the single-channel ones and skip the rest.
const unsigned kDepths[] = {ZOF_DEPTH_1U,  ZOF_DEPTH_8U,  ZOF_DEPTH_8S, ZOF_DEPTH_16U,
                            ZOF_DEPTH_16S, ZOF_DEPTH_32S, ZOF_DEPTH_32F};

// Kernel sets: (kernels, method) built for integer or float use.
struct KernelSetCase {
    const char *name;
    // For a set with a single kernel the method is 0. The others name how the responses of their
    // kernels are combined.
    int method;
    // Adds the set's kernels to a list the caller has already made for integer or float weights,
    // so one table serves both exports.
    std::function<void(KernelList &)> make;
};

// The arguments of add are columns, rows, anchorX, anchorY, the weights row by row, and the shift.
// The entry add(7, 1, 5, 0, ...) is thus one row of seven weights anchored at column 5. The number
// of weights must be columns times rows.
const KernelSetCase kSets[] = {
    {"binomial 3x3, shift 4", 0, [](KernelList &k) { k.add(3, 3, 1, 1, kBinomial3, 4); }},
    {"5x5, shift 3", 0,
     [](KernelList &k) {
         // The weights sum to 25 and the shift divides by 8, so flat areas are amplified: an 8U
         // area of 100 gives 2500 / 8, about 312, which is beyond 255. The limit of the narrow
         // depths is thus reached as well.
         k.add(5, 5, 2, 2, {1, -2, 3, 0, 1, 2, 5, -7, 1, 0, 3, 1, 9, 1, -3, 0, 2, 1, 4, 1, 1, 0, -2, 1, 2}, 3);
     }},
    // Weights in both rows of a pair of columns, so that taking them one
    // at a time (sparse, unit) rounds apart from the dense pairs.
    {"3x3, six zeros (sparse)", 0, [](KernelList &k) { k.add(3, 3, 1, 1, {7, 0, 0, 0, 0, -3, 0, 0, 5}, 1); }},
    {"4x4, three zeros (sparse)", 0,
     [](KernelList &k) { k.add(4, 4, 2, 1, {2, 3, 0, 5, 6, -7, 4, 9, 0, 3, 8, -2, 5, 0, 6, 3}, 2); }},
    {"4x4, five of sixteen +-1 (unit)", 0,
     [](KernelList &k) { k.add(4, 4, 1, 2, {1, -1, 3, 2, 4, 1, -5, 6, 2, 3, -1, 7, 1, 2, 9, -3}); }},
    {"2x5 off-centre", 0, [](KernelList &k) { k.add(2, 5, 0, 4, {3, -1, 2, 7, -5, 1, 1, 1, 4, -2}); }},
    {"1x7", 0, [](KernelList &k) { k.add(7, 1, 5, 0, {1, 2, 3, -4, 5, 6, -7}, 2); }},
    {"three kernels, maximum", ZOF_COMBINE_MAX,
     [](KernelList &k) {
         // The three windows reach different ways. The reach to the left is columns - 1 - anchorX,
         // to the right anchorX, and likewise for rows. The first kernel reaches 2 left and 2
         // down, the second 2 up and 1 down, the third 3 right and 1 up. Together they need 2
         // left, 3 right, 2 up and 2 down, more than any one of them.
         k.add(3, 3, 0, 2, {1, 0, -1, 2, 0, -2, 1, 0, -1});
         k.add(1, 4, 0, 1, {5, -3, 2, 1}, 1);
         k.add(4, 2, 3, 0, {2, 2, -1, 3, 1, -4, 2, 2});
     }},
    {"two kernels, root of squares", ZOF_COMBINE_ROOT_SUM_SQUARES,
     [](KernelList &k) {
         // These are the horizontal and vertical Sobel gradients, so the combination is a gradient
         // magnitude: responses of 3 and 4 give 5.
         k.add(3, 3, 1, 1, {-1, 0, 1, -2, 0, 2, -1, 0, 1});
         k.add(3, 3, 1, 1, {-1, -2, -1, 0, 0, 0, 1, 2, 1});
     }},
};

// The low byte keeps the product small. A step of a moves the seed by 17 while b is 1 or 2, so at
// one depth no source shares its seed with a destination of any variant.
int depthRandomSeed(unsigned depth, int a, int b) { return static_cast<int>((depth & 0xFF) * 131 + a * 17 + b); }

TEST(Conv, EveryDepthLayoutAndKernelSetMatchesTheModel)
{
    ReportLog log;
    // Counts the combinations and picks the border modes and the seeds. There are nine kernel sets
    // per layout, and 9 % 4 is 1, so each set meets the next row of border modes when the layout
    // changes.
    int variant = 0;
    for (unsigned depth : kDepths)
        for (const Layout &l : kLayouts) {
            // One-bit images are tested with one channel only.
            if (depth == ZOF_DEPTH_1U && l.srcChannels != 1)
                continue;
            for (const KernelSetCase &ks : kSets) {
                // The float weights go with 32F and the integer weights with every other depth.
                // Any other pairing ends in a report instead of pixels.
                const bool isFP = depth == ZOF_DEPTH_32F;
                KernelList k(isFP);
                ks.make(k);
                // The source is 13 x 11 and the destination 12 x 10, so code that takes the size
                // from the wrong image shows.
                ImagePtr src = makeImage(makeShape(depth, l.srcChannels, 13, 11, l.order, l.srcAlpha));
                ImagePtr dst = makeImage(makeShape(depth, l.dstChannels, 12, 10, l.order, l.dstAlpha));
                fillConvSamples(src.get(), depthRandomSeed(depth, variant, 1));
                fillConvSamples(dst.get(), depthRandomSeed(depth, variant, 2));
                setMixedBorders(src.get(), variant);
                // A source ROI inside the image reads the pixels around it;
                // the destination ROI is cut to its image.
                setRoi(src.get(), l.coi, 2, 1, 10, 9);
                // The destination ROI starts at (1, 2) and is cut to 11 x 8, and the source ROI is
                // 10 x 9, so the work rectangle is 10 x 8. The source keeps real pixels on every
                // side of its ROI: two columns on the left, one on the right, one row above and
                // one below.
                setRoi(dst.get(), l.coi, 1, 2, 20, 20);
                // Taken before the call, since the samples outside the work rectangle must keep
                // the destination's old values.
                ImagePtr want = expectedResult(src.get(), dst.get(), k, ks.method);
                convolve(src.get(), dst.get(), k, ks.method);
                EXPECT_TRUE(samePixels(dst.get(), want.get()))
                    << "depth " << (depth & 0xFF) << ", " << l.name << ", " << ks.name;
                // The whole images, so that every edge's strip is used.
                zofDeleteROI(src->roi);
                zofDeleteROI(dst->roi);
                // The headers would otherwise still point at the deleted ROIs.
                src->roi = dst->roi = nullptr;
                // The channel of interest is stored in the ROI. A layout that has one therefore
                // gets an ROI of full size rather than none.
                if (l.coi) {
                    setRoi(src.get(), l.coi, 0, 0, 13, 11);
                    setRoi(dst.get(), l.coi, 0, 0, 12, 10);
                }
                // The first pass has changed the destination, so the wanted image is computed
                // again from its present samples.
                want = expectedResult(src.get(), dst.get(), k, ks.method);
                convolve(src.get(), dst.get(), k, ks.method);
                EXPECT_TRUE(samePixels(dst.get(), want.get()))
                    << "whole images: depth " << (depth & 0xFF) << ", " << l.name << ", " << ks.name;
                ++variant;
            }
        }
    EXPECT_TRUE(log.reports().empty());
}

TEST(Conv, CombineMethodsOverKernelsOfDifferentSizesAnchorsAndShifts)
{
    ReportLog log;
    // One shift per kernel. The 33 exceeds the 32 bits of an int, where a plain C shift is
    // undefined, so model and library must agree on what such a count means. Unequal shifts also
    // show whether each response is shifted before it is combined.
    const int shifts[][3] = {{0, 0, 0}, {2, 0, 33}, {1, 3, 2}};
    const unsigned depths[] = {ZOF_DEPTH_16S, ZOF_DEPTH_32S, ZOF_DEPTH_8U};
    int seed = 0;
    for (unsigned depth : depths)
        for (int method = 0; method <= 4; ++method)
            for (const auto &shift : shifts) {
                // The kernels are 3 x 3, 1 x 4 and 4 x 2 in columns by rows, each with an anchor
                // off its centre, so a response placed by another kernel's anchor changes the
                // result.
                KernelList k;
                k.add(3, 3, 0, 2, {3, -1, 2, 0, 5, -7, 1, 1, -2}, shift[0]);
                k.add(1, 4, 0, 1, {-5, 3, 2, 9}, shift[1]);
                k.add(4, 2, 3, 0, {2, 2, -1, 3, 1, -4, 2, 6}, shift[2]);
                ImagePtr src = randomImage(makeShape(depth, 2, 10, 9), ++seed);
                ImagePtr dst = randomImage(makeShape(depth, 2, 10, 9), ++seed);
                setMixedBorders(src.get(), seed);
                ImagePtr want = expectedResult(src.get(), dst.get(), k, method);
                // The count must match the three kernels added above.
                zofConvolve2D(src.get(), dst.get(), k.ints(), 3, method);
                EXPECT_TRUE(samePixels(dst.get(), want.get()))
                    << "depth " << (depth & 0xFF) << " method " << method << " shifts " << shift[0] << "," << shift[1]
                    << "," << shift[2];
            }
    // One kernel: methods 1 and 2 square or take the magnitude, unless the
    // kernel shifts, which rounds and shifts instead.
    for (int method = 0; method <= 2; ++method)
        for (int shift : {0, 1}) {
            // The same weights run with shift 0 and shift 1, which takes both sides of the rule
            // stated above the loop for methods 1 and 2.
            KernelList k;
            k.add(3, 2, 1, 0, {4, -9, 2, 1, -3, 5}, shift);
            ImagePtr src = randomImage(makeShape(ZOF_DEPTH_16S, 1, 9, 8), ++seed);
            ImagePtr dst = randomImage(makeShape(ZOF_DEPTH_16S, 1, 9, 8), ++seed);
            ImagePtr want = expectedResult(src.get(), dst.get(), k, method);
            zofConvolve2D(src.get(), dst.get(), k.ints(), 1, method);
            EXPECT_TRUE(samePixels(dst.get(), want.get())) << "method " << method << " shift " << shift;
        }
    // One float kernel: the same squares and magnitudes, with a window
    // routine or dense.
    for (int method = 0; method <= 2; ++method)
        for (int size : {2, 3}) {
            KernelList k(true);
            // The size is the number of rows; both kernels have three columns. The weights are
            // multiples of 0.25, which a float holds exactly, so they add no rounding of their
            // own.
            if (size == 3)
                k.addFloat(3, 3, 1, 1, {0.5f, -1.25f, 2.0f, 3.5f, -0.75f, 1.0f, -2.5f, 0.25f, 1.5f});
            else
                k.addFloat(3, 2, 1, 0, {4.5f, -9.0f, 2.25f, 1.0f, -3.5f, 5.0f});
            ImagePtr src = makeImage(makeShape(ZOF_DEPTH_32F, 1, 9, 8));
            ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_32F, 1, 9, 8));
            fillConvSamples(src.get(), ++seed);
            fillConvSamples(dst.get(), ++seed);
            ImagePtr want = expectedResult(src.get(), dst.get(), k, method);
            zofConvolve2DFP(src.get(), dst.get(), k.floats(), 1, method);
            EXPECT_TRUE(samePixels(dst.get(), want.get())) << "float, method " << method << " size " << size;
        }
    EXPECT_TRUE(log.reports().empty());
}

TEST(Conv, ResponsesBeyondThe32BitRangeSaturateBeforeTheShift)
{
    ReportLog log;
    KernelList k;
    // Doubling and then halving gives back each sample that does not overflow on the way: 1000
    // becomes 2000 and then 1000. A sample that returns changed has therefore been limited in
    // between.
    k.add(1, 1, 0, 0, {2}, 1);
    ImagePtr src = makeImage(makeShape(ZOF_DEPTH_32S, 1, 3, 1));
    ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_32S, 1, 3, 1));
    // Twice 1500000000 is 3000000000, beyond 2147483647. The negative one is limited to -2^31 and
    // shifts to -2^30, which a float holds exactly, so there the rounding seen on the positive
    // side does not occur.
    const int32_t in[3] = {1500000000, -1500000000, 1000};
    // A single row can be copied as one run, since no padding lies between its samples.
    memcpy(src->imageData, in, sizeof in);
    zofConvolve2D(src.get(), dst.get(), k.ints(), 1, 0);
    int32_t out[3];
    memcpy(out, dst->imageData, sizeof out);
    // 3.0e9 saturates to 2^31 - 1 and shifts to 2^30 - 1, which is
    // 1073741824 as a float; without the saturation it would wrap.
    EXPECT_EQ(std::vector<int32_t>(out, out + 3), (std::vector<int32_t>{1073741824, -1073741824, 1000}));
    EXPECT_TRUE(log.reports().empty());
}

TEST(Conv, ACallerInAnotherRoundingModeGetsTheSameSamplesOnExactData)
{
    ReportLog log;
    struct Case {
        unsigned depth;
        int method;
        // One kernel is added per entry: the first has the binomial weights, a further one the
        // horizontal gradient.
        std::vector<int> shifts;
    } cases[] = {{ZOF_DEPTH_8U, 0, {4}}, {ZOF_DEPTH_16S, ZOF_COMBINE_MAX, {0, 3}}, {ZOF_DEPTH_8S, 0, {1, 2}},
                 {ZOF_DEPTH_1U, 0, {0}}};
    // A mask of zero changes no bits, so this only reads the control word.
    const unsigned entry = platControlFp(0, 0);
    for (unsigned mode : {kPlatRcChop, kPlatRcDown, kPlatRcUp})
        for (const Case &c : cases) {
            KernelList k;
            for (size_t i = 0; i < c.shifts.size(); ++i)
                k.add(3, 3, 1, 1, i ? std::vector<int>{-1, 0, 1, -2, 0, 2, -1, 0, 1} : kBinomial3, c.shifts[i]);
            ImagePtr src = randomImage(makeShape(c.depth, 1, 11, 7), 5);
            ImagePtr dst = randomImage(makeShape(c.depth, 1, 11, 7), 6);
            zofSetBorderMode(src.get(), ZOF_BORDER_MIRROR, ZOF_BORDER_SIDE_ALL, 0);
            // The model runs in the mode found on entry, before the switch, so it gives the
            // reference that the other modes must reproduce.
            ImagePtr want = expectedResult(src.get(), dst.get(), k, c.method);
            platControlFp(mode, kPlatMcwRc);
            zofConvolve2D(src.get(), dst.get(), k.ints(), k.size(), c.method);
            // Read straight after the call and before the mode is put back, as this is the value
            // that shows whether the library left the caller's rounding mode as it was.
            const unsigned after = platControlFp(0, 0);
            // The entry mode returns before the checks, so that neither the comparison nor the
            // model's next run works in the changed mode. It also keeps the mode from leaking into
            // later tests.
            platControlFp(entry & kPlatMcwRc, kPlatMcwRc);
            EXPECT_EQ(after & kPlatMcwRc, mode);
            EXPECT_TRUE(samePixels(dst.get(), want.get())) << "mode " << mode << ", depth " << (c.depth & 0xFF);
        }
    EXPECT_TRUE(log.reports().empty());
}

TEST(Conv, EachBorderModeOnEachSide)
{
    ReportLog log;
    const int modes[] = {ZOF_BORDER_CONST, ZOF_BORDER_CLAMP, ZOF_BORDER_MIRROR, ZOF_BORDER_PERIODIC};
    const int sides[] = {ZOF_BORDER_SIDE_TOP, ZOF_BORDER_SIDE_BOTTOM, ZOF_BORDER_SIDE_LEFT, ZOF_BORDER_SIDE_RIGHT};
    // The reach noted below follows from the anchor (1, 3) of a 5 x 5 window: 5 - 1 - 1 = 3 to the
    // left and 1 to the right, 5 - 1 - 3 = 1 up and 3 down. The weights 1 to 25 all differ, so a
    // sample taken from the wrong place changes the sum.
    KernelList k;
    // Reaches 3 left, 1 right, 1 up, 3 down.
    k.add(5, 5, 1, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25}, 5);
    int seed = 0;
    for (int side : sides)
        for (int mode : modes) {
            ImagePtr src = randomImage(makeShape(ZOF_DEPTH_16U, 3, 8, 7), ++seed);
            ImagePtr dst = randomImage(makeShape(ZOF_DEPTH_16U, 3, 8, 7), ++seed);
            // All sides are clamped first and then one is replaced, so a failure points to that
            // side and mode. In the reverse order the call for all sides would overwrite the
            // single one.
            zofSetBorderMode(src.get(), ZOF_BORDER_CLAMP, ZOF_BORDER_SIDE_ALL, 0);
            zofSetBorderMode(src.get(), mode, side, 1234);
            ImagePtr want = expectedResult(src.get(), dst.get(), k, 0);
            zofConvolve2D(src.get(), dst.get(), k.ints(), 1, 0);
            EXPECT_TRUE(samePixels(dst.get(), want.get())) << "side " << side << " mode " << mode;
        }
    // A 2 x 2 image under a 5 x 5 kernel: every window leaves the image on
    // every side, corners included.
    KernelList big;
    // For output x = 0 the window covers columns -2 to 2 and for x = 1 columns -1 to 3, while the
    // image has only 0 and 1. The border rules must therefore supply samples as far out as the
    // image is wide.
    big.add(5, 5, 2, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25}, 4);
    for (int variant = 0; variant < 4; ++variant)
        for (int mode : modes) {
            ImagePtr src = randomImage(makeShape(ZOF_DEPTH_8U, 1, 2, 2), ++seed);
            ImagePtr dst = randomImage(makeShape(ZOF_DEPTH_8U, 1, 2, 2), ++seed);
            setMixedBorders(src.get(), variant);
            // The variant also selects the side whose mode is replaced, so variant 0 changes the
            // top and variant 3 the right, after the mixed modes are set.
            zofSetBorderMode(src.get(), mode, sides[variant], 9);
            ImagePtr want = expectedResult(src.get(), dst.get(), big, 0);
            zofConvolve2D(src.get(), dst.get(), big.ints(), 1, 0);
            EXPECT_TRUE(samePixels(dst.get(), want.get())) << "variant " << variant << " mode " << mode;
        }
    // A constant beyond the depth's range reads as saturated: 300 as 255.
    KernelList one;
    // Only the first weight counts, and with the anchor at column 2 it reads the source two
    // columns to the right.
    one.add(3, 1, 2, 0, {1, 0, 0});
    ImagePtr src = makeImage(makeShape(ZOF_DEPTH_8U, 1, 4, 1));
    ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 1, 4, 1));
    // Index 3 is the right side. Outputs 2 and 3 read columns 4 and 5 of a source four wide, so
    // both get the right constant, while output 1 reads column 3 inside the image.
    src->borderConsts[3] = 300;
    src->borderModes[3] = ZOF_BORDER_CONST;
    // Output x is source x + 2.
    zofConvolve2D(src.get(), dst.get(), one.ints(), 1, 0);
    EXPECT_EQ(getSample(dst.get(), 2, 0), 255u);
    EXPECT_EQ(getSample(dst.get(), 3, 0), 255u);
    EXPECT_EQ(getSample(dst.get(), 1, 0), 0u);
    EXPECT_EQ(src->borderConsts[3], 300); // the caller's header is left alone
    EXPECT_TRUE(log.reports().empty());
}

TEST(Conv, RectanglesTallerThanABlockAreDoneInBlocksOf65Rows)
{
    ReportLog log;
    KernelList tall;
    std::vector<int> column;
    for (int i = 0; i < 21; ++i)
        column.push_back(i % 5 - 2);
    // With 21 rows and the anchor at row 3 the window reaches 17 rows up and 3 down. Output row
    // 65, the first of the second block, needs the rows from 48 to 68, so a block must still see
    // rows that belong to the one before.
    tall.add(1, 21, 0, 3, column);
    KernelList square;
    square.add(5, 5, 2, 2, std::vector<int>(25, 1), 3);
    int seed = 0;
    // 65 rows fill one block exactly, 66 leave a second block of a single row, and 131 make two
    // full blocks and one row.
    for (int height : {65, 66, 131})
        for (unsigned depth : {ZOF_DEPTH_8U, ZOF_DEPTH_16S, ZOF_DEPTH_32F})
            for (KernelList *k : {&tall, &square}) {
                KernelList fk(true);
                // Bound to the float list for 32F and to the shared integer list otherwise. The
                // float list is filled just below, before its first use.
                KernelList &use = depth == ZOF_DEPTH_32F ? fk : *k;
                if (depth == ZOF_DEPTH_32F) {
                    if (k == &tall)
                        fk.add(1, 21, 0, 3, column);
                    else
                        fk.add(5, 5, 2, 2, std::vector<int>(25, 1));
                }
                // Four rows more than the work rectangle, split by the ROI into two above and two
                // below. They cover the whole reach of the square kernel, while the tall one, with
                // 17 up, still runs past them into the mirrored border.
                ImagePtr src = makeImage(makeShape(depth, 1, 6, height + 4));
                ImagePtr dst = randomImage(makeShape(depth, 1, 6, height), ++seed);
                fillConvSamples(src.get(), ++seed);
                zofSetBorderMode(src.get(), ZOF_BORDER_MIRROR, ZOF_BORDER_SIDE_ALL, 0);
                // The source ROI keeps two rows above and below it, so
                // that the interior is read in place across the blocks.
                setRoi(src.get(), 0, 0, 2, 6, height);
                ImagePtr want = expectedResult(src.get(), dst.get(), use, 0);
                convolve(src.get(), dst.get(), use, 0);
                EXPECT_TRUE(samePixels(dst.get(), want.get())) << height << " rows, depth " << (depth & 0xFF);
            }
    EXPECT_TRUE(log.reports().empty());
}

TEST(Conv, OneBitImagesSetEachBitWhoseWindowHoldsASetBit)
{
    ReportLog log;
    std::mt19937 rng(3);
    // About one bit in seven is set, so windows with and without a set bit both occur. A row of 21
    // bits ends inside its third byte, which tests the partial byte at the end.
    ImagePtr src = makeBitImage(21, 9, [&](int, int) { return rng() % 7 == 0; });
    // A checkerboard holds set and clear bits side by side, so a bit that was not written shows
    // whichever value it should have had.
    ImagePtr dst = makeBitImage(21, 9, [](int x, int y) { return (x + y) % 2 == 0; });
    KernelList k;
    k.add(3, 3, 1, 1, std::vector<int>(9, 1));
    zofConvolve2D(src.get(), dst.get(), k.ints(), 1, 0);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 21; ++x) {
            // The wanted bit is worked out here directly from the source, which makes this test
            // independent of the model.
            bool any = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int sx = x + dx, sy = y + dy;
                    // Positions outside the image count as clear. The bounds come first, so
                    // getSample is not asked for a coordinate outside.
                    any = any || (sx >= 0 && sy >= 0 && sx < 21 && sy < 9 && getSample(src.get(), sx, sy));
                }
            EXPECT_EQ(getSample(dst.get(), x, y), any ? 1u : 0u) << x << "," << y;
        }
    EXPECT_TRUE(log.reports().empty());
}

// ---- masks ------------------------------------------------------------------

bool maskBit(const ZofImage *mask, int i, int j)
{
    // The indices count from the corner of the work rectangle, so the mask's ROI offset is added.
    // With an ROI at (2, 1), position (0, 0) reads bit (2, 1) of the mask.
    const int x = mask->roi ? mask->roi->offsetX : 0, y = mask->roi ? mask->roi->offsetY : 0;
    return getSample(mask, x + i, y + j) != 0;
}

ImagePtr randomMask(int width, int height, unsigned seed)
{
    // About two bits in three are set, so both written and skipped pixels occur in quantity.
    std::mt19937 rng(seed);
    return makeBitImage(width, height, [&](int, int) { return rng() % 3 != 0; });
}

TEST(Conv, OnlyPixelsWhoseMaskBitIsSetAreWritten)
{
    ReportLog log;
    KernelList k;
    k.add(3, 3, 1, 1, kBinomial3, 4);
    KernelList k5;
    // Two kernels of different size, used when both masks are set, so that the combining path also
    // runs under a mask.
    k5.add(5, 5, 2, 2, std::vector<int>(25, 2), 4).add(2, 1, 0, 0, {1, -1});
    int seed = 0;
    for (const Layout &l : kLayouts)
        for (unsigned depth : {ZOF_DEPTH_8U, ZOF_DEPTH_16S, ZOF_DEPTH_32F, ZOF_DEPTH_1U})
            for (int which = 0; which < 3; ++which) { // source mask, destination mask, both
                if (depth == ZOF_DEPTH_1U && l.srcChannels != 1)
                    continue;
                const bool isFP = depth == ZOF_DEPTH_32F;
                KernelList fk(true);
                fk.add(3, 3, 1, 1, kBinomial3).add(2, 3, 0, 2, {1, 2, 3, 4, 5, 6});
                KernelList &use = isFP ? fk : (which == 2 ? k5 : k);
                // A method for several kernels applies only where the list has more than one,
                // which here means the float list and k5.
                const int method = use.size() > 1 ? ZOF_COMBINE_SUM_SQUARES : 0;
                ImagePtr src = makeImage(makeShape(depth, l.srcChannels, 11, 9, l.order, l.srcAlpha));
                ImagePtr dst = makeImage(makeShape(depth, l.dstChannels, 11, 9, l.order, l.dstAlpha));
                fillConvSamples(src.get(), ++seed);
                fillConvSamples(dst.get(), ++seed);
                setMixedBorders(src.get(), seed);
                // The destination ROI starts one column in and is 10 wide, so source, destination
                // and masks each have a different origin.
                if (l.coi) {
                    setRoi(src.get(), l.coi, 0, 0, 11, 9);
                    setRoi(dst.get(), l.coi, 1, 0, 10, 9);
                }
                ImagePtr srcMask = randomMask(14, 12, ++seed), dstMask = randomMask(13, 10, ++seed);
                // An ROI asking for 20 x 20 is cut to its mask: the 14 x 12 source mask leaves 12
                // x 11 from (2, 1), and the 13 x 10 destination mask leaves 12 x 7 from (1, 3).
                setRoi(srcMask.get(), 0, 2, 1, 20, 20);
                setRoi(dstMask.get(), 0, 1, 3, 20, 20);
                if (which != 1)
                    src->mask = srcMask.get();
                if (which != 0)
                    dst->mask = dstMask.get();
                // A mask that is not in use lets every pixel through, so the first term is true
                // for the destination mask alone and the second for the source mask alone.
                auto written = [&](int i, int j) {
                    return (which == 1 || maskBit(srcMask.get(), i, j)) && (which == 0 || maskBit(dstMask.get(), i, j));
                };
                // The masks cut the work rectangle to 10 x 7 (both) or less.
                const int limitW = 12, limitH = which == 0 ? 11 : 7;
                ImagePtr want = expectedResult(src.get(), dst.get(), use, method, written, limitW, limitH);
                // Taken once the masks are attached and before the call, so that a mask pointer or
                // ROI changed by the call is noticed.
                const HeaderBytes headers[4] = {HeaderBytes(src.get()), HeaderBytes(dst.get()),
                                                HeaderBytes(srcMask.get()), HeaderBytes(dstMask.get())};
                convolve(src.get(), dst.get(), use, method);
                // The driver works on copies: the caller's headers, masks
                // and ROIs are left as they were.
                EXPECT_TRUE(headers[0] == HeaderBytes(src.get()) && headers[1] == HeaderBytes(dst.get()) &&
                            headers[2] == HeaderBytes(srcMask.get()) && headers[3] == HeaderBytes(dstMask.get()))
                    << l.name << ", depth " << (depth & 0xFF) << ", masks " << which;
                src->mask = dst->mask = nullptr;
                EXPECT_TRUE(samePixels(dst.get(), want.get()))
                    << l.name << ", depth " << (depth & 0xFF) << ", masks " << which;
            }
    EXPECT_TRUE(log.reports().empty());
}

TEST(Conv, AMaskOfZerosWritesNothingAndMasksOfMasks)
{
    ReportLog log;
    KernelList k;
    k.add(3, 3, 1, 1, kBinomial3, 4);
    ImagePtr src = randomImage(makeShape(ZOF_DEPTH_8U, 3, 9, 8), 1);
    ImagePtr dst = randomImage(makeShape(ZOF_DEPTH_8U, 3, 9, 8), 2);
    ImagePtr zeros = makeBitImage(9, 8, [](int, int) { return false; });
    dst->mask = zeros.get();
    const std::vector<unsigned char> before = pixelBytes(dst.get());
    zofConvolve2D(src.get(), dst.get(), k.ints(), 1, 0);
    EXPECT_EQ(pixelBytes(dst.get()), before);

    // One mask: its own mask plays no part.  Two masks: they are ANDed
    // under their own masks, so a bit outside them writes nothing.
    ImagePtr m1 = randomMask(9, 8, 3), m2 = randomMask(9, 8, 4);
    // Only the four left columns are set, which splits the 9 x 8 images into a part under the
    // inner mask and a part outside it.
    ImagePtr inner = makeBitImage(9, 8, [](int x, int) { return x < 4; });
    m1->mask = inner.get();
    dst->mask = m1.get();
    // The inner mask is missing from this condition on purpose: pixels at x = 4 and beyond must be
    // written wherever m1 has a bit.
    ImagePtr want = expectedResult(src.get(), dst.get(), k, 0, [&](int i, int j) { return maskBit(m1.get(), i, j); });
    zofConvolve2D(src.get(), dst.get(), k.ints(), 1, 0);
    EXPECT_TRUE(samePixels(dst.get(), want.get()));
    src->mask = m1.get();
    dst->mask = m2.get();
    // The destination now holds the first call's result, so the wanted image is computed anew,
    // this time with the inner mask limiting the columns.
    want = expectedResult(src.get(), dst.get(), k, 0, [&](int i, int j) {
        return i < 4 && maskBit(m1.get(), i, j) && maskBit(m2.get(), i, j);
    });
    zofConvolve2D(src.get(), dst.get(), k.ints(), 1, 0);
    EXPECT_TRUE(samePixels(dst.get(), want.get()));
    src->mask = dst->mask = nullptr;
    m1->mask = nullptr;
    EXPECT_TRUE(log.reports().empty());
}

TEST(Conv, TheAndOfTwoMasksThatFailsEndsTheCallWithItsOwnReport)
{
    ReportLog log;
    KernelList k;
    k.add(3, 3, 1, 1, kBinomial3, 4);
    ImagePtr src = randomImage(makeShape(ZOF_DEPTH_8U, 1, 9, 8), 1);
    ImagePtr dst = randomImage(makeShape(ZOF_DEPTH_8U, 1, 9, 8), 2);
    ImagePtr m1 = randomMask(9, 8, 3), m2 = randomMask(9, 8, 4);
    m1->alphaChannel = 1; // a mask whose only channel is alpha has no channel to AND
    src->mask = m1.get();
    dst->mask = m2.get();
    const std::vector<unsigned char> before = pixelBytes(dst.get());
    zofConvolve2D(src.get(), dst.get(), k.ints(), 1, 0);
    src->mask = dst->mask = nullptr;
    EXPECT_EQ(pixelBytes(dst.get()), before);
    // A fatal check, as the next line reads the first report, which must exist.
    ASSERT_EQ(log.reports().size(), 1u);
    // The report comes from the AND of the masks under that function's name. As it is the only
    // one, the convolution has added none of its own.
    EXPECT_EQ(log.reports()[0].func, "zofAnd");
}

// ---- in place, row steps -------------------------------------------------

TEST(Conv, InPlaceEqualsOutOfPlace)
{
    ReportLog log;
    int seed = 0;
    for (unsigned depth : kDepths)
        for (const Layout &l : kLayouts) {
            // An in-place call has one header for both sides, so channel counts and alpha must
            // agree. This drops the layouts that go from 4 to 3 channels and from 3 to 4.
            if (l.srcChannels != l.dstChannels || l.srcAlpha != l.dstAlpha || (depth == ZOF_DEPTH_1U && l.srcChannels != 1))
                continue;
            KernelList k(depth == ZOF_DEPTH_32F);
            // The window reaches 2 left, 1 right and 2 down, so an output needs source samples
            // from rows other than its own. The second kernel also looks one row up, so whichever
            // way the rows are taken, some needed samples may already be overwritten. The float
            // weights take no shift.
            k.add(4, 3, 1, 2, {1, -2, 3, 1, 2, 5, -1, 1, 3, 2, 1, -4}, depth == ZOF_DEPTH_32F ? 0 : 2);
            k.add(3, 3, 1, 1, kBinomial3, 4);
            ImagePtr image = makeImage(makeShape(depth, l.srcChannels, 12, 10, l.order, l.srcAlpha));
            fillConvSamples(image.get(), ++seed);
            setMixedBorders(image.get(), seed);
            setRoi(image.get(), l.coi, 1, 2, 9, 7);
            ImagePtr other = cloneOf(image.get());
            // The call into the other image must come first, since the in-place call overwrites
            // the source that both need.
            convolve(image.get(), other.get(), k, ZOF_COMBINE_MIN);
            convolve(image.get(), image.get(), k, ZOF_COMBINE_MIN);
            EXPECT_TRUE(samePixels(image.get(), other.get())) << l.name << ", depth " << (depth & 0xFF);
        }
    EXPECT_TRUE(log.reports().empty());
}

TEST(Conv, RowStepsOfAnyByteCountGiveTheRulesSamples)
{
    ReportLog log;
    int seed = 0;
    for (unsigned depth : {ZOF_DEPTH_16U, ZOF_DEPTH_16S, ZOF_DEPTH_32S, ZOF_DEPTH_32F, ZOF_DEPTH_8U})
        for (int order : {ZOF_ORDER_INTERLEAVED, ZOF_ORDER_PLANAR})
            for (int extra : {1, 3, 5}) {
                KernelList k(depth == ZOF_DEPTH_32F);
                k.add(3, 3, 1, 1, kBinomial3, depth == ZOF_DEPTH_32F ? 0 : 4).add(1, 3, 0, 0, {1, -2, 1});
                const ImageShape shape = makeShape(depth, 3, 9, 7, order);
                // The destination gets two padding bytes more than the source, so using one
                // image's step for the other puts the rows out of line.
                HostImage src = makeHostImage(shape, extra), dst = makeHostImage(shape, extra + 2);
                ImagePtr ruleSrc = makeImage(shape), ruleDst = makeImage(shape);
                fillConvSamples(ruleSrc.get(), ++seed);
                fillConvSamples(ruleDst.get(), ++seed);
                // The pattern changes from byte to byte, so padding that is overwritten or shifted
                // can be told from its neighbours. The copy below then fills in the samples.
                for (int i = 0; i < static_cast<int>(src.data.size()); ++i)
                    src.data[i] = static_cast<unsigned char>(0xA5 ^ i);
                for (int i = 0; i < static_cast<int>(dst.data.size()); ++i)
                    dst.data[i] = static_cast<unsigned char>(0x5A ^ i);
                zofCopy(ruleSrc.get(), src.image.get());
                zofCopy(ruleDst.get(), dst.image.get());
                // Taken after the copy, so it holds the state that the convolutions must leave in
                // the padding.
                const std::vector<unsigned char> padded = dst.data;
                // The in-place pass starts from the first pass's result. The rule image has gone
                // through the same steps, so the two still correspond.
                for (bool inPlace : {false, true}) {
                    ZofImage *from = inPlace ? dst.image.get() : src.image.get();
                    ZofImage *ruleFrom = inPlace ? ruleDst.get() : ruleSrc.get();
                    convolve(ruleFrom, ruleDst.get(), k, ZOF_COMBINE_SUM);
                    convolve(from, dst.image.get(), k, ZOF_COMBINE_SUM);
                    EXPECT_TRUE(samePixels(dst.image.get(), ruleDst.get()))
                        << (depth & 0xFF) << " order " << order << " extra " << extra << (inPlace ? " in place" : "");
                }
                // The bytes beyond each row's samples are the host's.
                const int rowBytes = dst.image->widthStep - (extra + 2);
                // A planar image stores its three channels as separate planes, so it has three
                // times as many rows to check.
                const int rows = dst.image->height * (order == ZOF_ORDER_PLANAR ? 3 : 1);
                for (int r = 0; r < rows; ++r)
                    for (int b = rowBytes; b < dst.image->widthStep; ++b)
                        ASSERT_EQ(dst.data[static_cast<size_t>(r) * dst.image->widthStep + b],
                                  padded[static_cast<size_t>(r) * dst.image->widthStep + b]);
            }
    EXPECT_TRUE(log.reports().empty());
}

// ---- allocation failures -------------------------------------------------

// Every sample holds its old value or the model's.
::testing::AssertionResult oldOrExpected(const ZofImage *got, const ZofImage *old, const ZofImage *want)
{
    // For a planar image the outer loop walks the planes and the inner one runs once; for an
    // interleaved image it is the other way round. In both cases p + c is the channel number.
    const int planes = got->dataOrder == ZOF_ORDER_PLANAR ? got->nChannels : 1;
    const int perRow = got->dataOrder == ZOF_ORDER_PLANAR ? 1 : got->nChannels;
    for (int p = 0; p < planes; ++p)
        for (int y = 0; y < got->height; ++y)
            for (int x = 0; x < got->width; ++x)
                for (int c = 0; c < perRow; ++c) {
                    const uint32_t g = getSample(got, x, y, p + c);
                    // A call that fails halfway may leave some samples updated and others not.
                    // Each single sample must still be wholly old or wholly new, and any third
                    // value is a failure.
                    if (g != getSample(old, x, y, p + c) && g != getSample(want, x, y, p + c))
                        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") channel " << p + c;
                }
    return ::testing::AssertionSuccess();
}

TEST(Conv, EachAllocationThatFailsIsReportedOnceAndReleasesEverything)
{
    struct Case {
        const char *what;
        unsigned depth;
        int channels;
        // With both flags set only the destination's mask is used, since one header serves as
        // source and target.
        bool masks, inPlace;
        int order;
    } cases[] = {
        {"8U strips, two masks", ZOF_DEPTH_8U, 3, true, false, ZOF_ORDER_INTERLEAVED},
        {"32F strips, one kernel set of two", ZOF_DEPTH_32F, 1, false, false, ZOF_ORDER_INTERLEAVED},
        {"16S in place, two masks", ZOF_DEPTH_16S, 1, true, true, ZOF_ORDER_INTERLEAVED},
        {"1U strips", ZOF_DEPTH_1U, 1, false, false, ZOF_ORDER_INTERLEAVED},
        // A plane whose kernel cannot have its memory ends the planes.
        {"16U planar strips", ZOF_DEPTH_16U, 3, false, false, ZOF_ORDER_PLANAR},
    };
    for (const Case &c : cases) {
        KernelList k(c.depth == ZOF_DEPTH_32F);
        k.add(3, 3, 1, 1, kBinomial3, c.depth == ZOF_DEPTH_32F ? 0 : 4).add(2, 2, 0, 0, {1, -1, 2, 1});
        ImagePtr src = randomImage(makeShape(c.depth, c.channels, 10, 8, c.order), 1);
        ImagePtr dst = c.inPlace ? nullptr : randomImage(makeShape(c.depth, c.channels, 10, 8, c.order), 2);
        // Everything below goes through this pointer, because dst is null when the case runs in
        // place.
        ZofImage *target = c.inPlace ? src.get() : dst.get();
        ImagePtr m1 = randomMask(10, 8, 3), m2 = randomMask(10, 8, 4);
        // In place the one header carries one mask.
        if (c.masks && !c.inPlace)
            src->mask = m1.get();
        if (c.masks)
            target->mask = m2.get();
        // The starting pixels, to which the target returns before each round and against which
        // partial results are measured.
        const ImagePtr before = cloneOf(target);
        // The first condition lets every pixel through without masks, and the inner one skips m1
        // when the case runs in place, where it is not attached.
        const ImagePtr want = expectedResult(src.get(), target, k, ZOF_COMBINE_MAX, [&](int i, int j) {
            return !c.masks || ((c.inPlace || maskBit(m1.get(), i, j)) && maskBit(m2.get(), i, j));
        });
        ReportLog log;
        const char *func = c.depth == ZOF_DEPTH_32F ? "zofConvolve2DFP" : "zofConvolve2D";
        // The report that must end the log after any failed allocation, whichever request it was.
        const Report last = {-4, func, "Allocation failure", "zofcnv2d", c.depth == ZOF_DEPTH_32F ? 1773 : 1748};
        // The first function restores the starting state, the second is the call under test, and
        // the third checks the outcome for n, where 0 is the round without a failure.
        const long made = forEachAllocationFailure(
            [&] {
                // The mask is taken off while the old pixels are copied back, so that it cannot
                // limit the copy, and is then attached again for the call.
                ZofImage *const mask = target->mask;
                target->mask = nullptr;
                zofCopy(before.get(), target);
                target->mask = mask;
                // Cleared after the copy, so that the log holds only what the convolution reports.
                log.clear();
                // Resets the library's error status, so that a failure in one round is not carried
                // into the next.
                zofSetErrStatus(0);
            },
            [&] { convolve(src.get(), target, k, ZOF_COMBINE_MAX); },
            [&](long n) {
                // With no failure the full result must be there and the log empty. The return
                // skips the checks below, which demand a report.
                if (n == 0) {
                    EXPECT_TRUE(log.reports().empty()) << c.what;
                    EXPECT_TRUE(samePixels(target, want.get())) << c.what;
                    return;
                }
                // Counts what was allocated but not released, so 0 means that the error path freed
                // everything obtained before the failure.
                EXPECT_EQ(ownSeamBalance(), 0) << c.what << " allocation " << n;
                // A fatal check, because taking the last report of an empty log is undefined.
                ASSERT_FALSE(log.reports().empty()) << c.what << " allocation " << n;
                EXPECT_EQ(log.reports().back(), last) << c.what << " allocation " << n;
                // The mask image's pixels report their own failure first.
                if (log.reports().size() == 2) {
                    EXPECT_EQ(log.reports()[0],
                              (Report{-4, "zofAllocateImage", "for allocate image data", "zofalloc", 315}));
                }
                EXPECT_LE(log.reports().size(), 2u) << c.what << " allocation " << n;
                EXPECT_TRUE(oldOrExpected(target, before.get(), want.get())) << c.what << " allocation " << n;
            });
        // Guards against a loop that checks nothing: with fewer allocations than this, the failure
        // paths would hardly have been visited.
        EXPECT_GE(made, 4) << c.what;
        // The masks were declared after the images and are destroyed before them, so both headers
        // let go of them first.
        src->mask = nullptr;
        target->mask = nullptr;
    }
}

} // namespace
