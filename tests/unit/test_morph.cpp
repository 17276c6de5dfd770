// zofErode, zofDilate, zofOpen and zofClose: their checks and reports, and
// their results against the reference model (support/common/morph_model.h)
// by every path: the separable rows, the same without vector loops, and the
// row drivers with the window kernels.
#include <gtest/gtest.h>

#include <limits.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "TovakZofHU.h"
#include "filters/ownMorph.h"
#include "support/common/images.h"
#include "support/common/morph_model.h"
#include "support/common/pixels.h"
#include "support/common/report_log.h"
#include "zoferr.h"

namespace {

// The order sets which seeds and border variants each operation gets, since the loops below
// advance their counters as they walk this table.
const MorphOp kOps[] = {MorphOp::Erode, MorphOp::Dilate, MorphOp::Open, MorphOp::Close};
// Parallel to kPathNames: one index selects both the path and the name shown on failure. Index 2,
// the drivers, is also the reference for the tests that compare results[2] or images[2], so
// reordering these entries changes what those tests compare against.
const int kPaths[] = {kMorphPathAuto, kMorphPathPlain, kMorphPathDrivers};
const char *const kPathNames[] = {"separable rows", "plain separable rows", "drivers"};

// Builds the expected report for one failed check. The function member is the operation's own
// name, so four entry points that share one set of checks must still each report under their own
// name.
Report morphReport(MorphOp op, int status, const char *message, int line)
{
    return {status, morphName(op), message, "ownMorph", line};
}

// Calls the shared worker directly so that the path can be chosen, which the public functions
// offer no argument for. The cast passes the enumerator's number, so the MorphOp values must match
// the operation codes ownMorphOperate expects.
void run(MorphOp op, ZofImage *src, ZofImage *dst, int n, int path)
{
    ownMorphOperate(morphName(op), static_cast<int>(op), src, dst, n, path);
}

// The cast is needed because zofCloneImage takes a non-const pointer. The result is owned by the
// ImagePtr. Tests that use a mask set it on the clone themselves.
ImagePtr clone(const ZofImage *image) { return ImagePtr(zofCloneImage(const_cast<ZofImage *>(image))); }

// The mask rule for unmasked tests: it lets the model write each pixel of the rectangle.
bool always(int, int) { return true; }

// Random samples; 1U bits mostly set for the operations that start with an
// erosion and mostly clear for the others, so that windows differ.
void fillFor(ZofImage *image, MorphOp op, unsigned seed)
{
    // Deeper samples vary enough by themselves: a window's minimum or maximum differs from place
    // to place. With evenly mixed bits, nearly each 3 x 3 erosion would give 0 and each dilation
    // 1.
    if (image->depth != ZOF_DEPTH_1U) {
        fillRandom(image, seed);
        return;
    }
    // A fixed seed makes a failing combination repeatable.
    std::mt19937 rng(seed);
    // An opening starts with an erosion and a closing with a dilation, so each shares its bias
    // with that first step.
    const bool ones = op == MorphOp::Erode || op == MorphOp::Open;
    // One draw in eight is a multiple of 8. With ones set, that draw gives 0 and the other seven
    // give 1, so about 7/8 of the bits are set; without it about 1/8 are. Just channel 0 is
    // filled, which is enough as the 1U images here have one channel.
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x)
            setSample(image, x, y, 0, (rng() % 8 == 0) != ones ? 1u : 0u);
}

// Compares samples rather than raw bytes, so padding at the row ends does not matter. The ASSERT
// macros leave only this helper on a failure, not the calling test, so clean-up after a call to it
// still runs.
void expectSamePixels(const ZofImage *got, const ZofImage *want)
{
    // Both images are walked with the dimensions of got, so a want of another size has to be
    // stopped here before it is read.
    ASSERT_EQ(got->imageSize, want->imageSize);
    // In planar order p runs over the channels and c stays 0; in pixel order p stays 0 and c runs.
    // Either way p + c is the channel. Three channels give 3 x 1 in planes and 1 x 3 in pixel
    // order.
    const int planes = got->dataOrder == ZOF_ORDER_PLANAR ? got->nChannels : 1;
    const int perRow = got->dataOrder == ZOF_ORDER_PLANAR ? 1 : got->nChannels;
    for (int p = 0; p < planes; ++p)
        for (int y = 0; y < got->height; ++y)
            for (int x = 0; x < got->width; ++x)
                for (int c = 0; c < perRow; ++c)
                    ASSERT_EQ(getSample(got, x, y, p + c), getSample(want, x, y, p + c))
                        << "pixel (" << x << ", " << y << ") channel " << p + c;
}

// Border modes and constants per side (top, bottom, left, right); the
// constants are stored as they are, beyond the depth's range too, and mode 6
// stands for a mode outside 0 .. 3.
void setBorders(ZofImage *image, int variant)
{
    // One row per variant, one column per side, in the order top, bottom, left, right. Mixing
    // modes within a row makes a swap of two sides show up in the results.
    static const int modes[5][4] = {
        {ZOF_BORDER_CONST, ZOF_BORDER_CONST, ZOF_BORDER_CONST, ZOF_BORDER_CONST},
        {ZOF_BORDER_CLAMP, ZOF_BORDER_MIRROR, ZOF_BORDER_PERIODIC, ZOF_BORDER_CONST},
        {ZOF_BORDER_PERIODIC, ZOF_BORDER_CONST, ZOF_BORDER_MIRROR, ZOF_BORDER_CLAMP},
        {ZOF_BORDER_MIRROR, ZOF_BORDER_PERIODIC, ZOF_BORDER_CLAMP, 6},
        {ZOF_BORDER_CONST, ZOF_BORDER_PERIODIC, ZOF_BORDER_PERIODIC, ZOF_BORDER_MIRROR},
    };
    // 300 does not fit 8 bits and 70000 does not fit 16, so both depths meet constants beyond
    // their range.
    static const int consts[4] = {0, 70000, 300, 1};
    // The modes repeat after 5 variants and the constants after 4, so a pairing repeats after 20.
    // Variant 7 takes mode row 2 and shifts the constants by 3: top 1, bottom 0, left 70000, right
    // 300. The variant must not be negative, or the indexes would be too.
    for (int i = 0; i < 4; ++i) {
        image->borderModes[i] = modes[variant % 5][i];
        image->borderConsts[i] = consts[(i + variant) % 4];
    }
}

// ---- checks and reports -----------------------------------------------------

TEST(Morph, ChecksReportInOrderAndWriteNothing)
{
    // All images are 6 x 5, so size plays no part and each one differs from a8 only in the
    // property its case is about.
    ImagePtr a8 = makeImage(makeShape(ZOF_DEPTH_8U, 1, 6, 5));
    ImagePtr b8 = makeImage(makeShape(ZOF_DEPTH_8U, 1, 6, 5));
    ImagePtr a16 = makeImage(makeShape(ZOF_DEPTH_16U, 1, 6, 5));
    ImagePtr s8 = makeImage(makeShape(ZOF_DEPTH_8S, 1, 6, 5));
    ImagePtr f32 = makeImage(makeShape(ZOF_DEPTH_32F, 1, 6, 5));
    ImagePtr three = makeImage(makeShape(ZOF_DEPTH_8U, 3, 6, 5));
    ImagePtr planar = makeImage(makeShape(ZOF_DEPTH_8U, 3, 6, 5, ZOF_ORDER_PLANAR));
    ImagePtr bottomUp = makeImage(makeShape(ZOF_DEPTH_8U, 1, 6, 5));
    ImagePtr coi = makeImage(makeShape(ZOF_DEPTH_8U, 3, 6, 5));
    ImagePtr alpha = makeImage(makeShape(ZOF_DEPTH_8U, 4, 6, 5, ZOF_ORDER_INTERLEAVED, 4));
    ASSERT_TRUE(a8 && b8 && a16 && s8 && f32 && three && planar && bottomUp && coi && alpha);
    // Random contents make an unwanted write visible when the destination is compared with its
    // copy.
    for (ZofImage *image : {a8.get(), s8.get(), f32.get(), three.get(), planar.get(), coi.get(), alpha.get()})
        fillRandom(image, 1);
    bottomUp->origin = ZOF_ORIGIN_BOTTOM_LEFT;
    // Selecting channel 1 makes this image count as a single channel, which then disagrees with a
    // three-channel destination although both store three.
    setRoi(coi.get(), 1, 0, 0, 6, 5);
    // A plain copy of the header: it shares a8's pixels and owns nothing, so a8 must outlive it.
    // Zero channels make the header invalid for the image check.
    ZofImage broken = *a8;
    broken.nChannels = 0;

    // The 8S and 32F cases pass the same image as source and destination, so depth, order, origin
    // and channels agree and the depth check alone can fail.
    struct Case {
        const char *name;
        ZofImage *src, *dst;
        int n;
        int status; // 0: passes
        const char *message;
        int line;
    } cases[] = {
        {"null source", nullptr, b8.get(), 1, ZOF_STS_NULL_HEADER, "Incorrect Image", 85},
        {"bad source", &broken, b8.get(), 1, ZOF_STS_CHANNELS, "Incorrect Image", 85},
        {"null destination", a8.get(), nullptr, 1, ZOF_STS_NULL_HEADER, "Incorrect Image", 86},
        {"bad destination", a8.get(), &broken, 1, ZOF_STS_CHANNELS, "Incorrect Image", 86},
        {"no iterations", a8.get(), b8.get(), 0, ZOF_STS_BAD_ARGUMENT, "Illegal number of iterations", 89},
        {"negative iterations", a8.get(), b8.get(), -1, ZOF_STS_BAD_ARGUMENT, "Illegal number of iterations", 89},
        {"8S source", s8.get(), s8.get(), 1, ZOF_STS_BAD_ARGUMENT, "Illegal image depth", 94},
        {"32F source", f32.get(), f32.get(), 1, ZOF_STS_BAD_ARGUMENT, "Illegal image depth", 94},
        {"depths", a8.get(), a16.get(), 1, ZOF_STS_BAD_ARGUMENT, "SRC and DST depth are different", 101},
        {"orders", three.get(), planar.get(), 1, ZOF_STS_BAD_ARGUMENT, "SRC and DST order are different", 106},
        {"origins", a8.get(), bottomUp.get(), 1, ZOF_STS_BAD_ARGUMENT, "SRC and DST orign are different", 111},
        {"coi against three channels", coi.get(), three.get(), 1, ZOF_STS_BAD_ARGUMENT,
         "SRC and DST number of channels are different", 136},
        {"one against three channels", a8.get(), three.get(), 1, ZOF_STS_BAD_ARGUMENT,
         "SRC and DST number of channels are different", 136},
        {"alpha source against three channels", alpha.get(), three.get(), 1, 0, nullptr, 0},
    };
    for (MorphOp op : kOps)
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(morphName(op)) + ": " + c.name);
            ReportLog log;
            // A null destination has nothing to copy and the broken header cannot describe its
            // pixels, so for these two the later comparison is skipped.
            ImagePtr before = c.dst && c.dst != &broken ? clone(c.dst) : nullptr;
            morphCall(op, c.src, c.dst, c.n);
            // The passing case: an alpha channel is not counted, so four channels with alpha agree
            // with three. No report and a zero status are expected.
            if (c.status == 0) {
                EXPECT_TRUE(log.reports().empty());
                EXPECT_EQ(ownGetErrStatus(), 0);
                continue;
            }
            // Comparing whole vectors also requires that there is exactly one report, so a check
            // that goes on to the next one after failing is caught.
            EXPECT_EQ(log.reports(), std::vector<Report>{morphReport(op, c.status, c.message, c.line)});
            // The status stays set after the call returns, for the caller to read.
            EXPECT_EQ(ownGetErrStatus(), c.status);
            // A failed check must come before the first write, so the destination still holds its
            // random contents.
            if (before) {
                EXPECT_EQ(pixelBytes(c.dst), pixelBytes(before.get()));
            }
        }
}

TEST(Morph, ChecksRunInTheirOrder)
{
    // Each case fails its check and every later one it can: the report is
    // the first failing check's alone.
    ImagePtr s8 = makeImage(makeShape(ZOF_DEPTH_8S, 1, 6, 5));
    ImagePtr a8 = makeImage(makeShape(ZOF_DEPTH_8U, 1, 6, 5));
    ImagePtr planar16 = makeImage(makeShape(ZOF_DEPTH_16U, 3, 6, 5, ZOF_ORDER_PLANAR));
    ImagePtr planarS8 = makeImage(makeShape(ZOF_DEPTH_8S, 3, 6, 5, ZOF_ORDER_PLANAR));
    ImagePtr planar8 = makeImage(makeShape(ZOF_DEPTH_8U, 3, 6, 5, ZOF_ORDER_PLANAR));
    ImagePtr three8 = makeImage(makeShape(ZOF_DEPTH_8U, 3, 6, 5));
    ASSERT_TRUE(s8 && a8 && planar16 && planarS8 && planar8 && three8);
    // The bottom-left origin makes these four differ from s8 and a8 in one more respect, so the
    // later checks would fail as well if they were reached.
    for (ZofImage *image : {planar16.get(), planarS8.get(), planar8.get(), three8.get()}) {
        fillRandom(image, 3);
        image->origin = ZOF_ORIGIN_BOTTOM_LEFT;
    }
    // Used as source and destination at once, it shows that the source is checked first: the
    // expected report is the one for the source.
    ZofImage broken = *a8;
    broken.nChannels = 0;

    // Each step down the table removes the cause of an earlier report and leaves the later ones in
    // place: n goes from 0 to 1, the 8S source gives way to a8, then the destination takes a8's
    // depth and lastly its order. The expected report moves on by one check each time the cause
    // before it is gone.
    struct Case {
        const char *name;
        ZofImage *src, *dst;
        int n;
        int status;
        const char *message;
        int line;
    } cases[] = {
        {"both null, no iterations", nullptr, nullptr, 0, ZOF_STS_NULL_HEADER, "Incorrect Image", 85},
        {"both invalid", &broken, &broken, 0, ZOF_STS_CHANNELS, "Incorrect Image", 85},
        {"destination invalid, 8S source, no iterations", s8.get(), &broken, 0, ZOF_STS_CHANNELS,
         "Incorrect Image", 86},
        {"no iterations, 8S source, all else different", s8.get(), planar16.get(), 0, ZOF_STS_BAD_ARGUMENT,
         "Illegal number of iterations", 89},
        {"8S source, all else different", s8.get(), planar16.get(), 1, ZOF_STS_BAD_ARGUMENT,
         "Illegal image depth", 94},
        {"8S destination, all else different", a8.get(), planarS8.get(), 1, ZOF_STS_BAD_ARGUMENT,
         "SRC and DST depth are different", 101},
        {"16U destination, all else different", a8.get(), planar16.get(), 1, ZOF_STS_BAD_ARGUMENT,
         "SRC and DST depth are different", 101},
        {"orders, origins and channels", a8.get(), planar8.get(), 1, ZOF_STS_BAD_ARGUMENT,
         "SRC and DST order are different", 106},
        {"origins and channels", a8.get(), three8.get(), 1, ZOF_STS_BAD_ARGUMENT,
         "SRC and DST orign are different", 111},
    };
    for (MorphOp op : kOps)
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(morphName(op)) + ": " + c.name);
            ReportLog log;
            ImagePtr before = c.dst && c.dst != &broken ? clone(c.dst) : nullptr;
            morphCall(op, c.src, c.dst, c.n);
            // Each case here fails, so there is no passing branch as in the test above, and a
            // second report would break the comparison.
            EXPECT_EQ(log.reports(), std::vector<Report>{morphReport(op, c.status, c.message, c.line)});
            EXPECT_EQ(ownGetErrStatus(), c.status);
            if (before) {
                EXPECT_EQ(pixelBytes(c.dst), pixelBytes(before.get()));
            }
        }
}

// The status is sticky between calls, so without clearing it on entry a successful call would
// appear to fail because of an earlier one.
TEST(Morph, AStatusPendingFromEarlierIsClearedOnEntry)
{
    ImagePtr src = randomImage(makeShape(ZOF_DEPTH_8U, 1, 9, 7), 2);
    ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 1, 9, 7));
    ASSERT_TRUE(src && dst);
    // The model writes into a copy of the destination, so pixels outside the written rectangle are
    // compared as well.
    ImagePtr want = clone(dst.get());
    morphModel(MorphOp::Erode, src.get(), want.get(), 1, always);
    ReportLog log;
    // The log is already open, so the check for an empty log below covers this call too: setting a
    // status must not produce a report.
    zofSetErrStatus(ZOF_STS_BAD_ARGUMENT);
    // Goes through the public function, unlike the tests that use run(), so the clearing is tested
    // as a caller sees it.
    zofErode(src.get(), dst.get(), 1);
    EXPECT_EQ(ownGetErrStatus(), 0);
    EXPECT_TRUE(log.reports().empty());
    expectSamePixels(dst.get(), want.get());
}

// ---- results ------------------------------------------------------------------

struct Layout {
    const char *name;
    // Channel numbers count from 1, for srcAlpha and both coi members; 0 means no alpha channel or
    // no selected channel.
    int srcChannels, srcAlpha, dstChannels, order, srcCoi, dstCoi;
};
// The coi rows read channel 2 and write channel 3, so a path that uses one number for both images
// gives wrong samples, and channels 1 and 2 of the destination must stay as they were. The last
// row drops the alpha channel.
const Layout kLayouts[] = {
    {"one channel", 1, 0, 1, ZOF_ORDER_INTERLEAVED, 0, 0},
    {"three in pixel order", 3, 0, 3, ZOF_ORDER_INTERLEAVED, 0, 0},
    {"three planes", 3, 0, 3, ZOF_ORDER_PLANAR, 0, 0},
    {"coi 2 to coi 3", 3, 0, 3, ZOF_ORDER_INTERLEAVED, 2, 3},
    {"coi 2 to coi 3 in planes", 3, 0, 3, ZOF_ORDER_PLANAR, 2, 3},
    {"four with alpha to three", 4, 4, 3, ZOF_ORDER_INTERLEAVED, 0, 0},
};

// Source ROIs of 6 x 4 on a 13 x 10 image: inside, at each edge and each
// corner; x < 0: no ROI (the whole image, the destination's ROI limiting).
struct Placement {
    int x, y;
};
// A 6 x 4 ROI touches the right edge at x = 7 (7 + 6 = 13) and the bottom edge at y = 6 (6 + 4 =
// 10). Where it touches an edge, the frame on that side comes from the border modes; elsewhere it
// comes from neighbouring pixels.
const Placement kPlacements[] = {{3, 3}, {3, 0}, {3, 6}, {0, 3}, {7, 3}, {0, 0}, {7, 0}, {0, 6}, {7, 6}, {-1, -1}};

TEST(Morph, MatchesTheModelForEveryDepthLayoutPlacementAndBorder)
{
    unsigned seed = 10;
    // Advanced once per combination and not per path, so the three paths and the model work with
    // the same borders.
    int variant = 0;
    for (unsigned depth : {ZOF_DEPTH_1U, ZOF_DEPTH_8U, ZOF_DEPTH_16U})
        for (const Layout &layout : kLayouts) {
            // A 1U image has a single channel here, so only the first layout applies to it.
            if (depth == ZOF_DEPTH_1U && layout.srcChannels > 1)
                continue;
            for (MorphOp op : kOps)
                for (int n : {1, 2, 3})
                    for (const Placement &at : kPlacements) {
                        ImagePtr src = makeImage(
                            makeShape(depth, layout.srcChannels, 13, 10, layout.order, layout.srcAlpha));
                        ImagePtr dst = makeImage(makeShape(depth, layout.dstChannels, 11, 9, layout.order));
                        ASSERT_TRUE(src && dst);
                        fillFor(src.get(), op, seed++);
                        fillRandom(dst.get(), seed++);
                        setBorders(src.get(), variant);
                        // A selected channel is stored in the ROI, so a coi layout needs one even
                        // when the placement asks for none; it then covers the whole 13 x 10
                        // image.
                        if (at.x >= 0 || layout.srcCoi)
                            setRoi(src.get(), layout.srcCoi, at.x < 0 ? 0 : at.x, at.y < 0 ? 0 : at.y,
                                   at.x < 0 ? 13 : 6, at.y < 0 ? 10 : 4);
                        // This ROI ends at column 10 of 11 and at the bottom edge, row 9. Its 8 x
                        // 6 holds a 6 x 4 source whole, but cuts the 13 x 10 source down to 8 x 6.
                        setRoi(dst.get(), layout.dstCoi, 2, 3, 8, 6);
                        ImagePtr want = clone(dst.get());
                        morphModel(op, src.get(), want.get(), n, always);
                        for (int p = 0; p < 3; ++p) {
                            SCOPED_TRACE(std::string(morphName(op)) + " " + std::to_string(depth) + "-bit " +
                                         layout.name + " n " + std::to_string(n) + " at (" +
                                         std::to_string(at.x) + ", " + std::to_string(at.y) + ") borders " +
                                         std::to_string(variant % 5) + " by the " + kPathNames[p]);
                            // Each path gets a fresh copy of the destination, so one path's
                            // correct output cannot hide that another wrote nothing.
                            ImagePtr out = clone(dst.get());
                            ReportLog log;
                            run(op, src.get(), out.get(), n, kPaths[p]);
                            EXPECT_TRUE(log.reports().empty());
                            expectSamePixels(out.get(), want.get());
                        }
                        ++variant;
                    }
        }
}

TEST(Morph, OnlyTheFrameOfPixelsOutsideTheRectangleCounts)
{
    // a = 5 over a ROI well inside: pixels two or more outside do not
    // matter, one changed frame pixel does.
    for (int p = 0; p < 3; ++p) {
        SCOPED_TRACE(kPathNames[p]);
        ImagePtr src = makeImage(makeShape(ZOF_DEPTH_8U, 1, 16, 14));
        ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 1, 16, 14));
        ASSERT_TRUE(src && dst);
        // Replaces the pixel data with a buffer filled with 200, so each result sample is 200
        // until a lower value gets into its window.
        zofDeallocate(src.get(), ZOF_FREE_DATA);
        zofAllocateImage(src.get(), 1, 200);
        // The ROI covers columns 5 to 10 and rows 5 to 8, so its frame is columns 4 and 11 and
        // rows 4 and 9.
        setRoi(src.get(), 0, 5, 5, 6, 4);
        // Two iterations reach two pixels out, one beyond the frame, so a path that reads real
        // pixels there would be caught below.
        run(MorphOp::Erode, src.get(), dst.get(), 2, kPaths[p]);
        const std::vector<unsigned char> plain = pixelBytes(dst.get());
        // Sets everything outside the frame to 3. An erosion takes the minimum, so a single one of
        // these pixels in a window would lower the result from 200 to 3.
        for (int y = 0; y < 14; ++y)
            for (int x = 0; x < 16; ++x)
                if (x < 4 || x > 11 || y < 4 || y > 9)
                    setSample(src.get(), x, y, 0, 3);
        run(MorphOp::Erode, src.get(), dst.get(), 2, kPaths[p]);
        EXPECT_EQ(pixelBytes(dst.get()), plain);
        // The frame's bottom-right corner: frame column 6, frame row 4.
        setSample(src.get(), 11, 9, 0, 7);
        run(MorphOp::Erode, src.get(), dst.get(), 2, kPaths[p]);
        // With radius 2, frame column 6 is reached from x = 4 on and frame row 4 from y = 2 on.
        // The result is therefore 7 in the 2 x 2 corner at (4, 2) to (5, 3) and stays 200
        // elsewhere. The destination has no ROI, so the output starts at (0, 0).
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x)
                EXPECT_EQ(getSample(dst.get(), x, y), x >= 4 && y >= 2 ? 7u : 200u) << x << ", " << y;
    }
}

TEST(Morph, TwoIterationsAreOneFiveByFiveWindow)
{
    // Two 3 x 3 erosions are one 5 x 5 erosion, but two 3 x 3 openings are
    // one 3 x 3 opening: a 4 x 4 bright block survives that and not the
    // 5 x 5 opening.
    ImagePtr src = makeImage(makeShape(ZOF_DEPTH_8U, 1, 12, 12));
    ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 1, 12, 12));
    ASSERT_TRUE(src && dst);
    // The bright block covers columns and rows 4 to 7. A 3 x 3 window fits into it at centres 5
    // and 6, and the dilation grows those back to 4 to 7. A 5 x 5 window fits nowhere, so the
    // erosion leaves just zeros.
    for (int y = 4; y < 8; ++y)
        for (int x = 4; x < 8; ++x)
            setSample(src.get(), x, y, 0, 255);
    for (int p = 0; p < 3; ++p) {
        // Besides checking the single iteration, this puts the bright block back into the
        // destination, so zeros left by the previous path cannot pass for this path's result.
        zofOpen(src.get(), dst.get(), 1);
        EXPECT_EQ(getSample(dst.get(), 5, 5), 255u);
        run(MorphOp::Open, src.get(), dst.get(), 2, kPaths[p]);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x)
                ASSERT_EQ(getSample(dst.get(), x, y), 0u) << kPathNames[p] << " " << x << ", " << y;
    }
}

TEST(Morph, MasksLimitTheWrittenPixels)
{
    // Each mask is read from its own ROI origin; the output starts at each
    // image's own ROI origin.
    auto bits = [](int width, int height, unsigned seed) {
        std::mt19937 rng(seed);
        // About two bits in three are set, so masked and writable pixels alternate irregularly,
        // also within a byte. The two masks of a pass use different seeds, so exchanging them
        // changes the result.
        return makeBitImage(width, height, [&](int, int) { return rng() % 3 != 0; });
    };
    struct Case {
        const char *name;
        bool onSource, onDestination;
        // This ROI belongs to the mask, not to the image. The masks are 20 x 18, so the case at x
        // = 20 starts just past the last mask column, while the 4 x 3 case is smaller than the 9 x
        // 7 that the image ROIs allow.
        int maskRoiX, maskRoiY, maskRoiW, maskRoiH; // maskRoiW 0: no ROI
    } cases[] = {
        {"destination", false, true, 0, 0, 0, 0},
        {"source", true, false, 0, 0, 0, 0},
        {"both", true, true, 0, 0, 0, 0},
        {"source ROI at (10, 10)", true, false, 10, 10, 8, 6},
        {"destination 4 x 3", false, true, 2, 1, 4, 3},
        {"source ROI beyond its mask", true, false, 20, 0, 5, 5},
    };
    unsigned seed = 40;
    for (const Case &c : cases)
        for (unsigned depth : {ZOF_DEPTH_1U, ZOF_DEPTH_8U, ZOF_DEPTH_16U})
            for (MorphOp op : kOps)
                for (int p = 0; p < 3; ++p) {
                    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(depth) + "-bit " + morphName(op) +
                                 " by the " + kPathNames[p]);
                    ImagePtr src = makeImage(makeShape(depth, 1, 12, 10));
                    ImagePtr dst = makeImage(makeShape(depth, 1, 12, 10));
                    ImagePtr srcMask = bits(20, 18, seed++);
                    ImagePtr dstMask = bits(20, 18, seed++);
                    ASSERT_TRUE(src && dst && srcMask && dstMask);
                    fillFor(src.get(), op, seed++);
                    fillRandom(dst.get(), seed++);
                    // The seed has moved on by four since the last pass, so the borders change
                    // from pass to pass.
                    setBorders(src.get(), static_cast<int>(seed));
                    setRoi(src.get(), 0, 1, 2, 9, 7);
                    setRoi(dst.get(), 0, 2, 1, 9, 8);
                    // With both masks in use this picks the source's, but that case has maskRoiW
                    // 0, so no ROI is set on either.
                    ZofImage *mask = c.onSource ? srcMask.get() : dstMask.get();
                    if (c.maskRoiW)
                        setRoi(mask, 0, c.maskRoiX, c.maskRoiY, c.maskRoiW, c.maskRoiH);
                    if (c.onSource)
                        src->mask = srcMask.get();
                    if (c.onDestination)
                        dst->mask = dstMask.get();
                    // The model limits the rectangle by the destination's mask too.
                    ImagePtr want = clone(dst.get());
                    // Lent to the model's output just for this call, so that the model sees the
                    // same mask ROI as the real call.
                    want->mask = dst->mask;
                    // The rule is built from the real source and destination, whose masks decide
                    // for each pixel whether it may be written.
                    morphModel(op, src.get(), want.get(), 1, morphMaskRule(src.get(), dst.get()));
                    want->mask = nullptr;
                    ReportLog log;
                    run(op, src.get(), dst.get(), 1, kPaths[p]);
                    EXPECT_TRUE(log.reports().empty());
                    EXPECT_EQ(ownGetErrStatus(), 0);
                    expectSamePixels(dst.get(), want.get());
                    // The masks were declared after the images and are therefore released first,
                    // so the images must let go of them before the scope ends.
                    src->mask = nullptr;
                    dst->mask = nullptr;
                }
}

TEST(Morph, InPlaceEqualsOutOfPlace)
{
    unsigned seed = 70;
    for (unsigned depth : {ZOF_DEPTH_1U, ZOF_DEPTH_8U, ZOF_DEPTH_16U})
        for (MorphOp op : kOps)
            for (bool masked : {false, true})
                for (int n : {1, 3, 4})
                    for (int p = 0; p < 3; ++p) {
                        SCOPED_TRACE(std::string(morphName(op)) + " " + std::to_string(depth) + "-bit n " +
                                     std::to_string(n) + (masked ? " masked" : "") + " by the " + kPathNames[p]);
                        ImagePtr image = makeImage(makeShape(depth, 1, 15, 13));
                        // A fixed pattern that leaves out one pixel in five along each row,
                        // shifted from row to row.
                        ImagePtr mask = makeBitImage(15, 13, [](int x, int y) { return (x * 7 + y * 3) % 5 != 0; });
                        ASSERT_TRUE(image && mask);
                        fillFor(image.get(), op, seed++);
                        setBorders(image.get(), static_cast<int>(seed));
                        setRoi(image.get(), 0, 2, 3, 10, 8);
                        if (masked)
                            image->mask = mask.get();
                        // Both copies are taken before anything runs, so the two calls start from
                        // the same pixels: one reads source and writes separate, the other reads
                        // and writes image.
                        ImagePtr separate = clone(image.get());
                        ImagePtr source = clone(image.get());
                        separate->mask = image->mask;
                        run(op, source.get(), separate.get(), n, kPaths[p]);
                        // In place, a written row is also a source row for later windows. The
                        // result can only match if a path keeps the source samples it still needs.
                        // With n = 4 the windows are 9 rows high, more than the rectangle's 8.
                        run(op, image.get(), image.get(), n, kPaths[p]);
                        // The mask is released before the image, and separate holds the same
                        // pointer, so both are detached here.
                        image->mask = nullptr;
                        separate->mask = nullptr;
                        expectSamePixels(image.get(), separate.get());
                    }
}

TEST(Morph, IterationsBeyondTheRectangleGiveOneResult)
{
    // Once the radius reaches the rectangle's longer side every window holds
    // the rectangle and its frame; rectangles lower than the radius too.
    for (unsigned depth : {ZOF_DEPTH_1U, ZOF_DEPTH_8U, ZOF_DEPTH_16U})
        for (MorphOp op : kOps)
            for (int p = 0; p < 3; ++p) {
                SCOPED_TRACE(std::string(morphName(op)) + " " + std::to_string(depth) + "-bit by the " +
                             kPathNames[p]);
                ImagePtr src = makeImage(makeShape(depth, 1, 14, 9));
                ImagePtr dst = makeImage(makeShape(depth, 1, 14, 9));
                ASSERT_TRUE(src && dst);
                fillFor(src.get(), op, 90);
                fillRandom(dst.get(), 91);
                setBorders(src.get(), 1);
                // The rectangle is 9 wide and 3 high. At radius 9, column 0 reaches the right
                // frame column 9 and column 8 reaches the left one at -1, so nothing is left for a
                // larger radius to add.
                setRoi(src.get(), 0, 2, 2, 9, 3);
                ImagePtr want = clone(dst.get());
                morphModel(op, src.get(), want.get(), 9, always);
                // The model's result for 9 serves for all four counts. INT_MAX is the hard one: a
                // window size of 2n + 1, or a row index plus n, overflows an int unless the radius
                // is limited first.
                for (int n : {9, 10, 1000000, INT_MAX}) {
                    ImagePtr out = clone(dst.get());
                    ReportLog log;
                    run(op, src.get(), out.get(), n, kPaths[p]);
                    EXPECT_TRUE(log.reports().empty()) << n;
                    expectSamePixels(out.get(), want.get());
                }
                // Below the longer side but above the height.
                ImagePtr out = clone(dst.get());
                ImagePtr model = clone(dst.get());
                // With radius 5 each window spans the full height of 3 but not the full width:
                // column 0 reaches column 5 of 9. Limiting the radius by the height instead of the
                // longer side would fail here.
                morphModel(op, src.get(), model.get(), 5, always);
                run(op, src.get(), out.get(), 5, kPaths[p]);
                expectSamePixels(out.get(), model.get());
            }
}

TEST(Morph, RectanglesBeyondTheImageWriteNothing)
{
    // ROIs that lie beyond their image clip to nothing: nothing is written,
    // nothing reported, the status (pending before the call) ends at 0.
    struct Case {
        const char *name;
        // The source is 13 x 10 and the destination 11 x 9, so x = 13 and y = 9 are the first
        // positions outside; the other cases lie further out, where the clipped size would come
        // out negative without a limit at 0.
        int srcX, srcY, dstX, dstY;
        bool masked;
    } cases[] = {
        {"source from its right edge", 13, 2, 2, 3, false},
        {"source right of its image", 15, 2, 2, 3, true},
        {"source below its image", 1, 12, 2, 3, true},
        {"destination from its bottom edge", 1, 2, 2, 9, false},
        {"destination right of its image", 1, 2, 14, 0, true},
    };
    for (const Case &c : cases)
        for (MorphOp op : kOps)
            for (int p = 0; p < 3; ++p) {
                SCOPED_TRACE(std::string(c.name) + " " + morphName(op) + " by the " + kPathNames[p]);
                ImagePtr src = randomImage(makeShape(ZOF_DEPTH_8U, 1, 13, 10), 31);
                ImagePtr dst = randomImage(makeShape(ZOF_DEPTH_8U, 1, 11, 9), 32);
                ImagePtr mask = makeBitImage(13, 10, [](int x, int) { return x % 2 == 0; });
                ASSERT_TRUE(src && dst && mask);
                setRoi(src.get(), 0, c.srcX, c.srcY, 4, 4);
                setRoi(dst.get(), 0, c.dstX, c.dstY, 3, 3);
                if (c.masked) {
                    src->mask = mask.get();
                    dst->mask = mask.get();
                }
                const std::vector<unsigned char> before = pixelBytes(dst.get());
                ReportLog log;
                // Set before the call to show that the status is cleared even when there is
                // nothing to do.
                zofSetErrStatus(ZOF_STS_BAD_ARGUMENT);
                run(op, src.get(), dst.get(), 1, kPaths[p]);
                // The one mask serves both images and is released before them, so both are
                // detached before the checks.
                src->mask = nullptr;
                dst->mask = nullptr;
                EXPECT_TRUE(log.reports().empty());
                EXPECT_EQ(ownGetErrStatus(), 0);
                // Compares the destination's whole pixel data, so a write anywhere in it is found,
                // not just one near the ROI.
                EXPECT_EQ(pixelBytes(dst.get()), before);
            }
}

TEST(Morph, NarrowAndClippedRectanglesMatchTheModel)
{
    // One pixel wide or high (every window sees the pixel and the frame on
    // either side, repeated), and ROIs clipped by the image's right and
    // bottom edges (the frame there comes from the border modes).
    struct Rect {
        // On the 13 x 10 source, the 10 x 10 ROI at (9, 7) clips to 4 x 3 and the 5 x 4 one at
        // (11, 0) to 2 x 4. The single pixel at (12, 9) is the bottom-right corner, so its frame
        // mixes real pixels with border values.
        int x, y, width, height;
    } rects[] = {{5, 2, 1, 6}, {2, 4, 7, 1}, {0, 0, 1, 1}, {12, 9, 1, 1}, {9, 7, 10, 10}, {11, 0, 5, 4}};
    unsigned seed = 600;
    int variant = 0;
    for (unsigned depth : {ZOF_DEPTH_1U, ZOF_DEPTH_8U, ZOF_DEPTH_16U})
        for (const Rect &rect : rects)
            for (MorphOp op : kOps)
                for (int n : {1, 3}) {
                    ImagePtr src = makeImage(makeShape(depth, 1, 13, 10));
                    ImagePtr dst = makeImage(makeShape(depth, 1, 11, 9));
                    ASSERT_TRUE(src && dst);
                    fillFor(src.get(), op, seed++);
                    fillRandom(dst.get(), seed++);
                    setBorders(src.get(), variant++);
                    setRoi(src.get(), 0, rect.x, rect.y, rect.width, rect.height);
                    // Reaches exactly to the right and bottom edges (1 + 10 = 11, 2 + 7 = 9) and
                    // is large enough for each clipped source, so here the source alone sets the
                    // rectangle.
                    setRoi(dst.get(), 0, 1, 2, 10, 7);
                    ImagePtr want = clone(dst.get());
                    morphModel(op, src.get(), want.get(), n, always);
                    for (int p = 0; p < 3; ++p) {
                        SCOPED_TRACE(std::string(morphName(op)) + " " + std::to_string(depth) + "-bit n " +
                                     std::to_string(n) + " at (" + std::to_string(rect.x) + ", " +
                                     std::to_string(rect.y) + ") by the " + kPathNames[p]);
                        ImagePtr out = clone(dst.get());
                        ReportLog log;
                        run(op, src.get(), out.get(), n, kPaths[p]);
                        EXPECT_TRUE(log.reports().empty());
                        expectSamePixels(out.get(), want.get());
                    }
                }
}

TEST(Morph, RectanglesOverlappingInOneImageGiveTheDriversResult)
{
    // Two headers over the same pixels with different ROIs: every path
    // reads and writes the rows in the drivers' order, so the separable
    // rows give the drivers' samples here too.
    unsigned seed = 700;
    for (int channels : {1, 3})
        for (MorphOp op : kOps)
            for (int n : {1, 2, 3})
                for (int dy = -7; dy <= 7; ++dy)
                    for (int dx : {-3, 0, 3}) {
                        SCOPED_TRACE(std::string(morphName(op)) + " " + std::to_string(channels) + " channels n " +
                                     std::to_string(n) + " destination moved by (" + std::to_string(dx) + ", " +
                                     std::to_string(dy) + ")");
                        ImagePtr images[3];
                        for (ImagePtr &image : images) {
                            // The same seed for all three, so the paths start from equal pixels.
                            image = randomImage(makeShape(ZOF_DEPTH_8U, channels, 30, 30), seed);
                            ASSERT_TRUE(image);
                            setRoi(image.get(), 0, 8, 10, 10, 8);
                        }
                        ++seed;
                        ZofROI *moved = zofCreateROI(0, 8 + dx, 10 + dy, 10, 8);
                        ASSERT_TRUE(moved);
                        for (int p = 0; p < 3; ++p) {
                            // A copy of the header alone: source and destination share one pixel
                            // buffer, which images[p] still owns. Exchanging the ROI pointer in
                            // the copy leaves the source's ROI as it was.
                            ZofImage dst = *images[p];
                            dst.roi = moved;
                            run(op, images[p].get(), &dst, n, kPaths[p]);
                        }
                        // The three headers borrowed this one ROI and none of them releases it, so
                        // it is freed once, after the last run.
                        zofDeleteROI(moved);
                        // The drivers' run is the reference here instead of the model. The whole
                        // image is compared, as output and source lie in the same one.
                        EXPECT_EQ(pixelBytes(images[0].get()), pixelBytes(images[2].get()));
                        EXPECT_EQ(pixelBytes(images[1].get()), pixelBytes(images[2].get()));
                    }
}

TEST(Morph, SixteenBitRowsOfAnyByteStep)
{
    for (int extra : {1, 3})
        for (MorphOp op : kOps)
            for (int p = 0; p < 3; ++p) {
                SCOPED_TRACE(std::string(morphName(op)) + " extra " + std::to_string(extra) + " by the " +
                             kPathNames[p]);
                // An odd number of extra bytes per row can put 16U rows at odd addresses, so a
                // path must not count on two-byte alignment. The destination gets two bytes more
                // than the source, so using one image's step for the other would show.
                HostImage src = makeHostImage(makeShape(ZOF_DEPTH_16U, 3, 21, 9), extra);
                HostImage dst = makeHostImage(makeShape(ZOF_DEPTH_16U, 3, 21, 9), extra + 2);
                ASSERT_TRUE(src.image && dst.image);
                fillRandom(src.image.get(), 100 + extra);
                fillRandom(dst.image.get(), 200 + extra);
                setBorders(src.image.get(), extra);
                // Uses the destination's extra bytes, since expectSamePixels requires equal image
                // sizes.
                HostImage want = makeHostImage(makeShape(ZOF_DEPTH_16U, 3, 21, 9), extra + 2);
                // Taken before the run below changes dst, so the model's image starts from the
                // same contents.
                want.data = dst.data;
                morphModel(op, src.image.get(), want.image.get(), 2, always);
                run(op, src.image.get(), dst.image.get(), 2, kPaths[p]);
                expectSamePixels(dst.image.get(), want.image.get());
            }
}

TEST(Morph, SeparableRowsEqualTheDriversOnLargerRandomImages)
{
    // Wide enough for the vector loops and their tails, windows from 3 up to
    // beyond the image (direct rows, blocks of rows, all rows at once).
    struct Shape {
        // Two and four channels are included besides one and three, since the distance between
        // neighbouring samples of a channel changes with the channel count.
        int channels, order;
    } shapes[] = {{1, ZOF_ORDER_INTERLEAVED}, {2, ZOF_ORDER_INTERLEAVED}, {3, ZOF_ORDER_INTERLEAVED},
                  {4, ZOF_ORDER_INTERLEAVED}, {2, ZOF_ORDER_PLANAR}};
    unsigned seed = 300;
    // For radius n the window is 2n + 1 high: n = 12 gives 25 rows, more than the image's 23, and
    // n = 25 gives 51, more than its 41 columns as well.
    for (unsigned depth : {ZOF_DEPTH_8U, ZOF_DEPTH_16U})
        for (const Shape &s : shapes)
            for (MorphOp op : kOps)
                for (int n : {1, 2, 3, 7, 12, 25}) {
                    SCOPED_TRACE(std::string(morphName(op)) + " " + std::to_string(depth) + "-bit " +
                                 std::to_string(s.channels) + " channels n " + std::to_string(n));
                    ImagePtr src = makeImage(makeShape(depth, s.channels, 41, 23, s.order));
                    ImagePtr dst = makeImage(makeShape(depth, s.channels, 41, 23, s.order));
                    ASSERT_TRUE(src && dst);
                    fillRandom(src.get(), seed++);
                    fillRandom(dst.get(), seed++);
                    setBorders(src.get(), static_cast<int>(seed));
                    // The seed grows by two per pass, so two passes in three get the ROI. Its
                    // frame lies inside the image and is read from pixels; without an ROI the
                    // frame comes entirely from the border modes.
                    if (seed % 3)
                        setRoi(src.get(), 0, 1, 2, 37, 20);
                    ImagePtr results[3];
                    for (int p = 0; p < 3; ++p) {
                        results[p] = clone(dst.get());
                        run(op, src.get(), results[p].get(), n, kPaths[p]);
                    }
                    // The two separable paths are compared with the drivers byte by byte, which
                    // also covers what lies outside the written rectangle.
                    EXPECT_EQ(pixelBytes(results[0].get()), pixelBytes(results[2].get()));
                    EXPECT_EQ(pixelBytes(results[1].get()), pixelBytes(results[2].get()));
                }
}

TEST(Morph, ModesOutsideTheFourActAsModeAndThree)
{
    // With a one-pixel frame mirror and clamp agree; periodic does not, so
    // 7 must act as periodic (7 AND 3) and 6 as mirror.
    for (int stored : {6, 7, -1}) {
        // The low two bits decide: 6 is binary 110 and gives 2, 7 gives 3, and -1 has all bits set
        // and gives 3 too. The negative value would also expose a remainder by 4, which yields -1.
        ImagePtr src = randomImage(makeShape(ZOF_DEPTH_8U, 1, 10, 8), 5);
        ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 1, 10, 8));
        ImagePtr want = makeImage(makeShape(ZOF_DEPTH_8U, 1, 10, 8));
        ASSERT_TRUE(src && dst && want);
        ImagePtr reference = clone(src.get());
        zofSetBorderMode(src.get(), stored, ZOF_BORDER_SIDE_ALL, 0);
        // The reference holds the same pixels but the reduced mode, so the two can differ only in
        // how the stored mode is interpreted.
        zofSetBorderMode(reference.get(), stored & 3, ZOF_BORDER_SIDE_ALL, 0);
        for (int p = 0; p < 3; ++p) {
            // Both outputs are reused across the paths; without ROIs each run rewrites the whole
            // image.
            run(MorphOp::Dilate, src.get(), dst.get(), 2, kPaths[p]);
            run(MorphOp::Dilate, reference.get(), want.get(), 2, kPaths[p]);
            EXPECT_EQ(pixelBytes(dst.get()), pixelBytes(want.get())) << stored << " " << kPathNames[p];
        }
    }
}

} // namespace
