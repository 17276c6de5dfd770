// zofFixedFilter in memory: its checks and reports, the channel passes, and
// its results against the reference model (support/common/fixed_model.h)
// for every depth, layout, placement and border, plus spot values worked out
// by hand, the control word and the failure paths.
#include <gtest/gtest.h>

#include <limits.h>
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "TovakZofHU.h"
#include "core/ownseam.h"
#include "platform/platform.h"
#include "support/common/guard.h"
#include "unit/fixed_support.h"

namespace {

// ---- checks ---------------------------------------------------------------------

TEST(FixedFilter, ChecksReportInOrderAndReturnTheirCodes)
{
    // Each image differs from a partner in one property, so a pair trips one chosen check: a8 and
    // a16 differ from b8 in nothing and in depth, alpha and planar differ from threeB in the alpha
    // channel and the data order.
    ImagePtr a8 = makeImage(makeShape(ZOF_DEPTH_8U, 1, 6, 5));
    ImagePtr b8 = makeImage(makeShape(ZOF_DEPTH_8U, 1, 6, 5));
    ImagePtr a16 = makeImage(makeShape(ZOF_DEPTH_16U, 1, 6, 5));
    ImagePtr three = makeImage(makeShape(ZOF_DEPTH_8U, 3, 6, 5));
    ImagePtr threeB = makeImage(makeShape(ZOF_DEPTH_8U, 3, 6, 5));
    ImagePtr alpha = makeImage(makeShape(ZOF_DEPTH_8U, 3, 6, 5, ZOF_ORDER_INTERLEAVED, 3));
    ImagePtr planar = makeImage(makeShape(ZOF_DEPTH_8U, 3, 6, 5, ZOF_ORDER_PLANAR));
    ImagePtr coi1 = makeImage(makeShape(ZOF_DEPTH_8U, 3, 6, 5));
    ImagePtr coi2 = makeImage(makeShape(ZOF_DEPTH_8U, 1, 6, 5));
    ASSERT_TRUE(a8 && b8 && a16 && three && threeB && alpha && planar && coi1 && coi2);
    setRoi(three.get(), 0, 0, 0, 6, 5);
    setRoi(coi1.get(), 1, 0, 0, 6, 5);
    coi2->roi = zofCreateROI(2, 0, 0, 6, 5); // beyond the one channel
    // The images used as destinations hold random bytes, so a write made by a refused call would
    // show against the copies taken before it.
    fillRandom(b8.get(), 1);
    fillRandom(threeB.get(), 2);
    fillRandom(coi1.get(), 3);
    // This is a plain copy of the header, so it points to the same pixels as a8 and must not
    // outlive it. As a local object and not an ImagePtr, it frees nothing itself.
    ZofImage broken = *a8;
    broken.nChannels = 0;

    const Report same = fixedReport(ZOF_STS_BAD_ARGUMENT, "(srcImage==dstImage)", 6932);
    // The returned code is kept apart from the reports because the two can differ: a depth
    // mismatch is reported as ZOF_STS_BAD_ARGUMENT but returned as ZOF_STS_DEPTH, and the channel,
    // alpha and data order checks do the same with their own codes.
    struct Case {
        const char *name;
        ZofImage *src, *dst;
        // The valid types run from 0 to 10, so 11 and -1 are the nearest values outside. The other
        // cases pass the valid 0, so that the type cannot be what stops them.
        int type;
        std::vector<Report> reports;
        int result;
    } cases[] = {
        {"null source", nullptr, b8.get(), 0, {fixedReport(ZOF_STS_NULL_HEADER, "Incorrect Image", 6930)},
         ZOF_STS_NULL_HEADER},
        {"bad source", &broken, b8.get(), 0, {fixedReport(ZOF_STS_CHANNELS, "Incorrect Image", 6930)},
         ZOF_STS_CHANNELS},
        {"source coi beyond its channels", coi2.get(), b8.get(), 0,
         {fixedReport(ZOF_STS_COI, "Incorrect Image", 6930)}, ZOF_STS_COI},
        {"null destination", a8.get(), nullptr, 0, {fixedReport(ZOF_STS_NULL_HEADER, "Incorrect Image", 6931)},
         ZOF_STS_NULL_HEADER},
        {"same header", b8.get(), b8.get(), 0, {same}, ZOF_STS_BAD_ARGUMENT},
        {"depths", a16.get(), b8.get(), 0,
         {fixedReport(ZOF_STS_BAD_ARGUMENT, "srcImage->depth!=dstImage->depth", 6933)}, ZOF_STS_DEPTH},
        {"channels", three.get(), b8.get(), 0,
         {fixedReport(ZOF_STS_BAD_ARGUMENT, "srcImage->nChannels!=dstImage->nChannels", 6935)}, ZOF_STS_CHANNELS},
        {"alpha", alpha.get(), threeB.get(), 0,
         {fixedReport(ZOF_STS_BAD_ARGUMENT, "srcImage->alphaChannel!=dstImage->alphaChannel", 6937)},
         ZOF_STS_ALPHA},
        {"data order", planar.get(), threeB.get(), 0,
         {fixedReport(ZOF_STS_BAD_ARGUMENT, "srcImage->dataOrder!=dstImage->dataOrder", 6942)},
         ZOF_STS_BACKTRACE},
        {"coi 0 against 1", three.get(), coi1.get(), 0,
         {fixedReport(ZOF_STS_COI, "Number of interset channel input and output Image is not equal.", 6973)},
         ZOF_STS_COI},
        {"type 11", a8.get(), b8.get(), 11, {fixedReport(ZOF_STS_BAD_ARGUMENT, "Unknow filter.", 7043)},
         ZOF_STS_BAD_ARGUMENT},
        {"type -1", a8.get(), b8.get(), -1, {fixedReport(ZOF_STS_BAD_ARGUMENT, "Unknow filter.", 7043)},
         ZOF_STS_BAD_ARGUMENT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // All three possible destinations are copied in every round, whichever one the case uses,
        // so one set of comparisons after the call serves the whole table.
        const std::vector<unsigned char> before8 = pixelBytes(b8.get()), before3 = pixelBytes(threeB.get()),
                                         beforeCoi = pixelBytes(coi1.get());
        ReportLog log;
        EXPECT_EQ(zofFixedFilter(c.src, c.dst, c.type), c.result);
        // The whole list is compared, so a call that went on after its first failed check and
        // reported a second one would fail here.
        EXPECT_EQ(log.reports(), c.reports);
        EXPECT_EQ(pixelBytes(b8.get()), before8);
        EXPECT_EQ(pixelBytes(threeB.get()), before3);
        EXPECT_EQ(pixelBytes(coi1.get()), beforeCoi);
    }
}

TEST(FixedFilter, OneBitImagesOfDifferentDataOrdersAreAccepted)
{
    // Twelve one-bit pixels fill a byte and a half, so each row ends within a byte. The two orders
    // differ just as in the 8U pair that the table above expects to be refused.
    ImagePtr src = makeImage(makeShape(ZOF_DEPTH_1U, 1, 12, 5));
    ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_1U, 1, 12, 5, ZOF_ORDER_PLANAR));
    ASSERT_TRUE(src && dst);
    fillSamples(src.get(), 4);
    expectModel(src.get(), dst.get(), ZOF_FIXED_PREWITT_X);
}

TEST(FixedFilter, PendingStatusIsReturnedAfterTheChecksWithNothingWritten)
{
    ImagePtr src = makeImage(makeShape(ZOF_DEPTH_8U, 1, 6, 5));
    ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 1, 6, 5));
    ImagePtr wide = makeImage(makeShape(ZOF_DEPTH_8U, 3, 6, 5));
    ASSERT_TRUE(src && dst && wide);
    fillRandom(src.get(), 5);
    const std::vector<unsigned char> before = pixelBytes(dst.get());
    ReportLog log;
    // The checks report this same code for several faults. The empty log below is what shows that
    // the value returned came from the pending status and not from a refusal.
    zofSetErrStatus(ZOF_STS_BAD_ARGUMENT);
    EXPECT_EQ(zofFixedFilter(src.get(), dst.get(), ZOF_FIXED_GAUSS_3X3), ZOF_STS_BAD_ARGUMENT);
    EXPECT_TRUE(log.reports().empty());
    EXPECT_EQ(pixelBytes(dst.get()), before);
    // The checks still run and report.
    EXPECT_EQ(zofFixedFilter(wide.get(), dst.get(), 0), ZOF_STS_CHANNELS);
    // The log is the one from the first call, which added nothing, so the single entry belongs to
    // the second call. That call returns ZOF_STS_CHANNELS and not the pending status, because the
    // check leaves with its own code.
    EXPECT_EQ(log.reports(),
              std::vector<Report>{fixedReport(ZOF_STS_BAD_ARGUMENT, "srcImage->nChannels!=dstImage->nChannels", 6935)});
}

TEST(FixedFilter, APendingStatusEndsTheCallAtTheStatusTest)
{
    // The status test comes before the test for no channel and before the
    // 1U sharpen's copy: both return the pending status, nothing written.
    ImagePtr alphaSrc = makeImage(makeShape(ZOF_DEPTH_8U, 1, 6, 5, ZOF_ORDER_INTERLEAVED, 1));
    ImagePtr alphaDst = makeImage(makeShape(ZOF_DEPTH_8U, 1, 6, 5, ZOF_ORDER_INTERLEAVED, 1));
    // A width of 19 is two whole bytes and three bits, so a copy that did run would also have to
    // handle a partial last byte.
    ImagePtr bitSrc = makeBitImage(19, 4, [](int x, int y) { return (x + y) % 3 == 0; });
    ImagePtr bitDst = makeImage(makeShape(ZOF_DEPTH_1U, 1, 19, 4));
    ASSERT_TRUE(alphaSrc && alphaDst && bitSrc && bitDst);
    // Source and destination get different samples, so that a call which wrote its result would
    // not leave the same bytes by chance.
    fillSamples(alphaSrc.get(), 31);
    fillSamples(alphaDst.get(), 32);
    fillSamples(bitDst.get(), 33);
    // Without a pending status each of these calls would end with 0: an image with only an alpha
    // channel returns early even for type 99, and the 1U sharpen is a copy. A return of
    // ZOF_STS_NO_MEMORY therefore shows that the status test came first.
    const struct {
        const char *name;
        ZofImage *src, *dst;
        int type;
    } cases[] = {
        {"alpha only, type 0", alphaSrc.get(), alphaDst.get(), ZOF_FIXED_PREWITT_X},
        {"alpha only, type 99", alphaSrc.get(), alphaDst.get(), 99},
        {"1U sharpen", bitSrc.get(), bitDst.get(), ZOF_FIXED_SHARPEN_3X3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<unsigned char> before = pixelBytes(c.dst);
        ReportLog log;
        zofSetErrStatus(ZOF_STS_NO_MEMORY);
        EXPECT_EQ(zofFixedFilter(c.src, c.dst, c.type), ZOF_STS_NO_MEMORY);
        EXPECT_TRUE(log.reports().empty());
        EXPECT_EQ(pixelBytes(c.dst), before);
    }
    // The channel check runs before the status test and reports; its status
    // is then the one returned.
    ImagePtr three = makeImage(makeShape(ZOF_DEPTH_8U, 3, 6, 5));
    ImagePtr oneOfThree = makeImage(makeShape(ZOF_DEPTH_8U, 3, 6, 5));
    ASSERT_TRUE(three && oneOfThree);
    // A channel of interest counts as one channel against the three of the source, which is the
    // mismatch that the channel check reports.
    setRoi(oneOfThree.get(), 1, 0, 0, 6, 5);
    const std::vector<unsigned char> before = pixelBytes(oneOfThree.get());
    ReportLog log;
    zofSetErrStatus(ZOF_STS_NO_MEMORY);
    EXPECT_EQ(zofFixedFilter(three.get(), oneOfThree.get(), ZOF_FIXED_GAUSS_3X3), ZOF_STS_COI);
    EXPECT_EQ(log.reports(), std::vector<Report>{fixedReport(
                                 ZOF_STS_COI, "Number of interset channel input and output Image is not equal.", 6973)});
    EXPECT_EQ(pixelBytes(oneOfThree.get()), before);
}

// A handler that records each report and then clears the thread's status,
// as a host that chooses to go on may do.
std::vector<Report> g_forgiven;

// The handler gets no pointer of its own from the caller, so it stores its reports in a global,
// which the test must clear before each call. Clearing the status is what changes the outcome: the
// status test that follows the channel check then finds 0 and goes on.
int ZOF_STDCALL forgiveReport(int status, const char *func, const char *message, const char *module, int line)
{
    g_forgiven.push_back({status, func, message, module, line});
    zofSetErrStatus(0);
    return status;
}

TEST(FixedFilter, OnlyTheStatusTestEndsACallAfterTheChannelCheck)
{
    // The channel check reports and goes on; the status test after it ends
    // the call.  A handler that clears the status lets the filter run (the
    // destination's channel of interest from source channel 1), the unknown
    // type returns the thread's status, and a hard check still its code.
    ImagePtr src = makeImage(makeShape(ZOF_DEPTH_8U, 3, 9, 6));
    ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 3, 9, 6));
    ImagePtr other = makeImage(makeShape(ZOF_DEPTH_8U, 3, 9, 6));
    ImagePtr wide = makeImage(makeShape(ZOF_DEPTH_16U, 3, 9, 6));
    ASSERT_TRUE(src && dst && other && wide);
    fillSamples(src.get(), 41);
    fillSamples(dst.get(), 42);
    fillSamples(other.get(), 43);
    setRoi(dst.get(), 1, 0, 0, 9, 6);
    // The model takes the destination as well, so it must run before the filter changes those
    // bytes.
    const std::vector<unsigned char> want = fixedFilterModel(src.get(), dst.get(), ZOF_FIXED_SOBEL_X);
    // If the expected result were equal to the bytes already there, a call that wrote nothing
    // would pass the comparison below.
    ASSERT_NE(want, pixelBytes(dst.get()));
    ReportLog log;
    // The redirect comes after the log is set up, so reports go to forgiveReport and the log stays
    // empty, as the last check of the test confirms.
    zofRedirectError(forgiveReport);

    g_forgiven.clear();
    EXPECT_EQ(zofFixedFilter(src.get(), dst.get(), ZOF_FIXED_SOBEL_X), 0);
    EXPECT_EQ(g_forgiven, std::vector<Report>{fixedReport(
                              ZOF_STS_COI, "Number of interset channel input and output Image is not equal.", 6973)});
    EXPECT_EQ(pixelBytes(dst.get()), want);

    const std::vector<unsigned char> before = pixelBytes(other.get());
    g_forgiven.clear();
    // The same type returns ZOF_STS_BAD_ARGUMENT in the table of checks. Here it gives 0, because
    // the return value is the thread's status and the handler has just cleared it.
    EXPECT_EQ(zofFixedFilter(src.get(), other.get(), 11), 0);
    EXPECT_EQ(g_forgiven, std::vector<Report>{fixedReport(ZOF_STS_BAD_ARGUMENT, "Unknow filter.", 7043)});
    EXPECT_EQ(pixelBytes(other.get()), before);

    g_forgiven.clear();
    // The depth check returns a fixed code of its own, so clearing the status in the handler does
    // not turn the refusal into a success.
    EXPECT_EQ(zofFixedFilter(wide.get(), other.get(), ZOF_FIXED_SOBEL_X), ZOF_STS_DEPTH);
    EXPECT_EQ(g_forgiven,
              std::vector<Report>{fixedReport(ZOF_STS_BAD_ARGUMENT, "srcImage->depth!=dstImage->depth", 6933)});
    EXPECT_EQ(pixelBytes(other.get()), before);
    EXPECT_TRUE(log.reports().empty());
}

TEST(FixedFilter, ImagesWithOnlyAnAlphaChannelGiveZeroWhateverTheType)
{
    // The one channel is marked as the alpha channel, which leaves no channel to filter.
    ImagePtr src = makeImage(makeShape(ZOF_DEPTH_8U, 1, 6, 5, ZOF_ORDER_INTERLEAVED, 1));
    ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 1, 6, 5, ZOF_ORDER_INTERLEAVED, 1));
    ASSERT_TRUE(src && dst);
    fillRandom(src.get(), 6);
    const std::vector<unsigned char> before = pixelBytes(dst.get());
    // Types 0 and 10 are the ends of the valid range and 99 lies outside it. That 99 brings no
    // report shows that the exit for no channel comes before the type is looked at.
    for (int type : {0, 10, 99}) {
        ReportLog log;
        EXPECT_EQ(zofFixedFilter(src.get(), dst.get(), type), 0) << type;
        EXPECT_TRUE(log.reports().empty());
        EXPECT_EQ(pixelBytes(dst.get()), before);
    }
}

TEST(FixedFilter, RegionsThatStartAtTheImageEdgeWriteNothing)
{
    ImagePtr src = makeImage(makeShape(ZOF_DEPTH_8U, 1, 6, 5));
    ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 1, 6, 5));
    ASSERT_TRUE(src && dst);
    fillRandom(src.get(), 7);
    fillRandom(dst.get(), 8);
    const std::vector<unsigned char> before = pixelBytes(dst.get());
    for (int side = 0; side < 2; ++side) {
        // The image is 6 by 5, so an x offset of 6 or a y offset of 5 starts just past the last
        // column or row. Clipped to the image, the 3 by 3 region is empty, which is a success with
        // nothing to do and not an error.
        setRoi(dst.get(), 0, side == 0 ? 6 : 0, side == 0 ? 0 : 5, 3, 3);
        ReportLog log;
        EXPECT_EQ(zofFixedFilter(src.get(), dst.get(), ZOF_FIXED_SOBEL_X), 0);
        EXPECT_TRUE(log.reports().empty());
        EXPECT_EQ(pixelBytes(dst.get()), before);
    }
}

// ---- results against the model ----------------------------------------------------

TEST(FixedFilter, Integer3x3MatchesTheModelForEveryLayoutPlacementAndBorder)
{
    runLayouts(kIntegerDepths, 4, kTypes3x3Integer, 8, Samples::Bytes);
}

TEST(FixedFilter, Integer3x3MatchesTheModelOnExtremeSamples)
{
    runLayouts(kIntegerDepths, 4, kTypes3x3Integer, 8, Samples::Extremes);
}

TEST(FixedFilter, NarrowImagesAreFilteredThroughStripsAlone)
{
    // With a width of 1 or 2 no pixel has both a left and a right neighbour inside the image: in
    // width 2, column 0 lacks the left one and column 1 the right one. Every 3x3 window therefore
    // needs border pixels.
    unsigned seed = 500;
    for (unsigned depth : kIntegerDepths)
        for (int width : {1, 2})
            for (int type : kTypes3x3Integer) {
                SCOPED_TRACE(depthName(depth) + " width " + std::to_string(width) + " type " + std::to_string(type));
                ImagePtr src = makeImage(makeShape(depth, 3, width, 6));
                ImagePtr dst = makeImage(makeShape(depth, 3, width, 6));
                ASSERT_TRUE(src && dst);
                // The running seed gives each image its own samples, and since the loops have a
                // fixed order, a failing case gets the same data again on the next full run.
                fillSamples(src.get(), seed++);
                fillSamples(dst.get(), seed++);
                setBorders(src.get(), static_cast<int>(seed));
                expectModel(src.get(), dst.get(), type);
            }
}

TEST(FixedFilter, WideRowsMatchTheModel)
{
    // Rows long enough for whole vector blocks and a remainder, one and three
    // channels, in place and through strips.
    unsigned seed = 700;
    // Width 37 in one channel is 32 samples and 5 more, and in three channels it is 111, or 96 and
    // 15 more. Blocks of any power of two from 2 to 32 samples thus leave a remainder in both,
    // while width 16 in one channel divides evenly into blocks of up to 16.
    for (unsigned depth : kIntegerDepths)
        for (int channels : {1, 3})
            for (int width : {16, 37})
                for (int type : kTypes3x3Integer) {
                    SCOPED_TRACE(depthName(depth) + " " + std::to_string(channels) + " x " + std::to_string(width) +
                                 " type " + std::to_string(type));
                    ImagePtr src = makeImage(makeShape(depth, channels, width, 5));
                    ImagePtr dst = makeImage(makeShape(depth, channels, width, 5));
                    ASSERT_TRUE(src && dst);
                    fillSamples(src.get(), seed++);
                    fillSamples(dst.get(), seed++);
                    setBorders(src.get(), static_cast<int>(seed));
                    expectModel(src.get(), dst.get(), type);
                }
}

TEST(FixedFilter, HighPass3x3IsTheLaplacianByteForByte)
{
    unsigned seed = 900;
    for (unsigned depth :
         {ZOF_DEPTH_1U, ZOF_DEPTH_8U, ZOF_DEPTH_8S, ZOF_DEPTH_16U, ZOF_DEPTH_16S, ZOF_DEPTH_32S, ZOF_DEPTH_32F})
        for (const Layout &layout : kLayouts) {
            // One-bit images are run with a single channel, so the layouts with more channels are
            // passed over.
            if (depth == ZOF_DEPTH_1U && layout.channels > 1)
                continue;
            SCOPED_TRACE(depthName(depth) + " " + layout.name);
            ImagePtr src = makeImage(makeShape(depth, layout.channels, 19, 6, layout.order, layout.alpha));
            ImagePtr four = makeImage(makeShape(depth, layout.channels, 19, 6, layout.order, layout.alpha));
            ASSERT_TRUE(src && four);
            fillSamples(src.get(), seed++);
            fillSamples(four.get(), seed++);
            // A negative channel in the layout table is turned into 0, no channel of interest. The
            // region is the whole 19 by 6 image in either case.
            setRoi(src.get(), layout.srcCoi < 0 ? 0 : layout.srcCoi, 0, 0, 19, 6);
            setRoi(four.get(), layout.dstCoi < 0 ? 0 : layout.dstCoi, 0, 0, 19, 6);
            // The clone is taken after the fill and the region are set, so both destinations start
            // with the same bytes and the same channel of interest. Otherwise the bytes the filter
            // leaves alone would differ in the comparison.
            ImagePtr eight(zofCloneImage(four.get()));
            ASSERT_TRUE(eight);
            ReportLog log;
            EXPECT_EQ(zofFixedFilter(src.get(), four.get(), ZOF_FIXED_LAPLACE_3X3), 0);
            EXPECT_EQ(zofFixedFilter(src.get(), eight.get(), ZOF_FIXED_HIPASS_3X3), 0);
            // Comparing bytes and not values also tells 0 from -0 in 32F, and lets equal NaN
            // patterns match, which a float comparison would refuse.
            EXPECT_EQ(pixelBytes(four.get()), pixelBytes(eight.get()));
        }
}

TEST(FixedFilter, AlphaPassesReadTheSourceChannelOfEachPassNotItsCoi)
{
    // Two channels, the second the alpha channel: a source coi of 2 and no
    // destination coi count one channel each; the one pass filters source
    // channel 1 into destination channel 1, as without the source's coi.
    unsigned seed = 950;
    for (unsigned depth : {ZOF_DEPTH_8U, ZOF_DEPTH_16S, ZOF_DEPTH_32F}) {
        SCOPED_TRACE(depthName(depth));
        ImagePtr src = makeImage(makeShape(depth, 2, 9, 6, ZOF_ORDER_INTERLEAVED, 2));
        ImagePtr dst = makeImage(makeShape(depth, 2, 9, 6, ZOF_ORDER_INTERLEAVED, 2));
        ASSERT_TRUE(src && dst);
        fillSamples(src.get(), seed++, Samples::Integers);
        fillSamples(dst.get(), seed++, Samples::Integers);
        // Both destinations must start equal, because the final comparison covers all their bytes,
        // including the alpha channel that the pass leaves alone.
        ImagePtr plain(zofCloneImage(dst.get()));
        ASSERT_TRUE(plain);
        {
            ReportLog log;
            // This run has to come before the source gets its region, since it supplies the result
            // without a source channel of interest.
            EXPECT_EQ(zofFixedFilter(src.get(), plain.get(), ZOF_FIXED_SOBEL_Y), 0);
            EXPECT_TRUE(log.reports().empty());
        }
        // The region covers the whole 9 by 6 image, so the channel of interest is the one thing
        // that changes between the two runs.
        setRoi(src.get(), 2, 0, 0, 9, 6);
        expectModel(src.get(), dst.get(), ZOF_FIXED_SOBEL_Y);
        // The call to expectModel has left the filter's output in dst. This second comparison ties
        // it to the run without the channel of interest, so an error shared by the model and the
        // filter about which channel to read would still show.
        EXPECT_EQ(pixelBytes(dst.get()), pixelBytes(plain.get()));
    }
}

// ---- spot values ---------------------------------------------------------------------

// One output pixel from a hand-made window: a 5x5 patch (row-major, its
// centre on the output pixel; 3x3 filters see its inner 3x3) on a field of
// zeros with zero borders.
struct Spot {
    const char *name;
    unsigned depth;
    int type;
    // A double holds every 32-bit integer and every float exactly, so one type serves all depths.
    // Index 12, row 2 and column 2, is the centre.
    double patch[25];
    double want;
};

// The patch covers columns and rows 2 to 6 of a 9 by 9 image, which is the full 5x5 window of
// pixel (4, 4), so the borders play no part in the pixel that is read. Failures return NAN because
// the ASSERT macros need a void function, and because NAN equals no expected value, so the
// caller's comparison fails.
double filteredCentre(const Spot &s)
{
    ImagePtr src = makeImage(makeShape(s.depth, 1, 9, 9));
    ImagePtr dst = makeImage(makeShape(s.depth, 1, 9, 9));
    if (!src || !dst)
        return NAN;
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c) {
            const double v = s.patch[r * 5 + c];
            uint32_t bits;
            if (s.depth == ZOF_DEPTH_32F) {
                const float f = static_cast<float>(v);
                // The sample functions work on raw bits, so a float is moved in and out by memcpy
                // and not converted to an integer.
                memcpy(&bits, &f, 4);
            } else {
                // Converting a negative double straight to an unsigned type is undefined. Through
                // long long it wraps as intended: -2 becomes 0xFFFFFFFE, whose low byte 0xFE is -2
                // in 8S.
                bits = static_cast<uint32_t>(static_cast<long long>(v));
            }
            setSample(src.get(), 2 + c, 2 + r, 0, bits);
        }
    ReportLog log;
    if (zofFixedFilter(src.get(), dst.get(), s.type) != 0 || !log.reports().empty())
        return NAN;
    const uint32_t bits = getSample(dst.get(), 4, 4);
    switch (s.depth) {
    // The narrowing cast brings the sign back whether or not the upper bits were set: 0xFE gives
    // -2.
    case ZOF_DEPTH_8S: return static_cast<int8_t>(bits);
    case ZOF_DEPTH_16S: return static_cast<int16_t>(bits);
    case ZOF_DEPTH_32S: return static_cast<int32_t>(bits);
    case ZOF_DEPTH_32F: {
        float f;
        memcpy(&f, &bits, 4);
        return f;
    }
    // The unsigned depths need no sign, so the bits are the value.
    default: return bits;
    }
}

// Patches: only the centre, one neighbour, columns or rows of the 3x3.
#define CENTRE(v) {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, v, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}
// The value stands at index 11, row 2 and column 1. The sharpen spots follow from a weight of -1/8
// for a neighbour and 2 for the centre: 4 gives -0.5, which rounds to 0, and 12 gives -1.5, which
// rounds to -2 in 8S and clips to 0 in 8U.
#define LEFT_OF_CENTRE(v) {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, v, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}
// The x filters take the left column minus the right. Prewitt with 0 and 255 gives -3 * 255 =
// -765, and Sobel, whose column weights add up to 4, turns 1000 and 10 into 4 * 990 = 3960.
#define COLUMNS(l, r) {0, 0, 0, 0, 0, 0, l, 0, r, 0, 0, l, 0, r, 0, 0, l, 0, r, 0, 0, 0, 0, 0, 0}
// The y filter takes the bottom row minus the top: -128 over 127 gives 4 * (127 + 128) = 1020,
// clipped to 127 in 8S, and the swapped rows give -1020, clipped to -128.
#define ROWS(t, b) {0, 0, 0, 0, 0, 0, t, t, t, 0, 0, 0, 0, 0, 0, 0, b, b, b, 0, 0, 0, 0, 0, 0}
// These are the eight neighbours without the centre. With the Laplace weights of 8 for the centre
// and -1 for each neighbour, a ring of 10 gives -80, which 8S can hold and 8U clips to 0.
#define RING(v) {0, 0, 0, 0, 0, 0, v, v, v, 0, 0, v, 0, v, 0, 0, v, v, v, 0, 0, 0, 0, 0, 0}

// The Gauss spots rest on a centre weight of 1/4, and the ties show rounding to the nearest even
// integer: 2 gives 0.5 and then 0, 6 gives 1.5 and then 2. A value off the tie goes to the
// nearest, as 255 gives 63.75 and then 64.
const Spot kIntegerSpots[] = {
    {"8U Gauss of a centre 2 ties to 0", ZOF_DEPTH_8U, ZOF_FIXED_GAUSS_3X3, CENTRE(2), 0},
    {"8U Gauss of a centre 6 ties to 2", ZOF_DEPTH_8U, ZOF_FIXED_GAUSS_3X3, CENTRE(6), 2},
    {"8U Gauss of a centre 8", ZOF_DEPTH_8U, ZOF_FIXED_GAUSS_3X3, CENTRE(8), 2},
    {"8U Gauss of a centre 255", ZOF_DEPTH_8U, ZOF_FIXED_GAUSS_3X3, CENTRE(255), 64},
    {"8S Gauss of a centre -2 ties to 0", ZOF_DEPTH_8S, ZOF_FIXED_GAUSS_3X3, CENTRE(-2), 0},
    {"8S Gauss of a centre -6 ties to -2", ZOF_DEPTH_8S, ZOF_FIXED_GAUSS_3X3, CENTRE(-6), -2},
    {"8U sharpen of a neighbour 4 ties to 0", ZOF_DEPTH_8U, ZOF_FIXED_SHARPEN_3X3, LEFT_OF_CENTRE(4), 0},
    {"8S sharpen of a neighbour 4 ties to 0", ZOF_DEPTH_8S, ZOF_FIXED_SHARPEN_3X3, LEFT_OF_CENTRE(4), 0},
    {"8S sharpen of a neighbour 12 ties to -2", ZOF_DEPTH_8S, ZOF_FIXED_SHARPEN_3X3, LEFT_OF_CENTRE(12), -2},
    {"8U sharpen of a neighbour 12 saturates to 0", ZOF_DEPTH_8U, ZOF_FIXED_SHARPEN_3X3, LEFT_OF_CENTRE(12), 0},
    {"8U sharpen of a centre 10", ZOF_DEPTH_8U, ZOF_FIXED_SHARPEN_3X3, CENTRE(10), 20},
    {"8U sharpen of a centre 1", ZOF_DEPTH_8U, ZOF_FIXED_SHARPEN_3X3, CENTRE(1), 2},
    {"16S sharpen of a centre -32768", ZOF_DEPTH_16S, ZOF_FIXED_SHARPEN_3X3, CENTRE(-32768), -32768},
    {"8U Prewitt x of -765 saturates to 0", ZOF_DEPTH_8U, ZOF_FIXED_PREWITT_X, COLUMNS(0, 255), 0},
    {"8U Prewitt x of 765 saturates to 255", ZOF_DEPTH_8U, ZOF_FIXED_PREWITT_X, COLUMNS(255, 0), 255},
    {"8S Sobel y of -128 over 127", ZOF_DEPTH_8S, ZOF_FIXED_SOBEL_Y, ROWS(-128, 127), 127},
    {"8S Sobel y of 127 over -128", ZOF_DEPTH_8S, ZOF_FIXED_SOBEL_Y, ROWS(127, -128), -128},
    {"16U Sobel x", ZOF_DEPTH_16U, ZOF_FIXED_SOBEL_X, COLUMNS(1000, 10), 3960},
    {"8U Laplace of a centre 10", ZOF_DEPTH_8U, ZOF_FIXED_LAPLACE_3X3, CENTRE(10), 80},
    {"8U Laplace of a ring of 10 saturates to 0", ZOF_DEPTH_8U, ZOF_FIXED_LAPLACE_3X3, RING(10), 0},
    {"8S Laplace of a ring of 10", ZOF_DEPTH_8S, ZOF_FIXED_LAPLACE_3X3, RING(10), -80},
    {"16S Laplace of a centre -32768 saturates", ZOF_DEPTH_16S, ZOF_FIXED_LAPLACE_3X3, CENTRE(-32768), -32768},
};

TEST(FixedFilter, SpotValuesOfTheIntegerFilters)
{
    for (const Spot &s : kIntegerSpots)
        EXPECT_EQ(filteredCentre(s), s.want) << s.name;
}

TEST(FixedFilter, ConstantImagesGiveZeroOrTheConstant)
{
    for (int type = 0; type <= 10; ++type) {
        ImagePtr src = makeImage(makeShape(ZOF_DEPTH_8U, 1, 8, 6));
        ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 1, 8, 6));
        ASSERT_TRUE(src && dst);
        // The pixels are freed and allocated again so that the allocation can fill them all with
        // 200.
        zofDeallocate(src.get(), ZOF_FREE_DATA);
        zofAllocateImage(src.get(), 1, 200);
        // The border must repeat the 200, or windows at the edge would no longer be constant. With
        // zeros outside, a Laplace window in the left column would lose three of its eight
        // neighbours and give 8 * 200 - 5 * 200 = 600, clipped to 255.
        zofSetBorderMode(src.get(), ZOF_BORDER_CLAMP, ZOF_BORDER_SIDE_ALL, 0);
        ReportLog log;
        ASSERT_EQ(zofFixedFilter(src.get(), dst.get(), type), 0);
        // The smoothing and sharpening weights add up to 1 and keep the constant, for example 2 *
        // 200 - 8 * 200 / 8 = 200. Those of the other types add up to 0.
        const bool keeps = type == ZOF_FIXED_GAUSS_3X3 || type == ZOF_FIXED_GAUSS_5X5 || type == ZOF_FIXED_SHARPEN_3X3;
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(getSample(dst.get(), x, y), keeps ? 200u : 0u) << "type " << type;
    }
}

// ---- the control word and the copy ------------------------------------------------------

TEST(FixedFilter, TheHostsControlWordIsKept)
{
    ImagePtr src = makeImage(makeShape(ZOF_DEPTH_32S, 1, 8, 6));
    ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_32S, 1, 8, 6));
    ImagePtr bits = makeImage(makeShape(ZOF_DEPTH_1U, 1, 20, 4));
    ImagePtr bitsOut = makeImage(makeShape(ZOF_DEPTH_1U, 1, 20, 4));
    ASSERT_TRUE(src && dst && bits && bitsOut);
    fillSamples(src.get(), 11);
    // A mask of 0 changes nothing, so this call just reads the control word, to be put back at the
    // end of the test.
    const unsigned entry = platControlFp(0, 0);
    // Chopping differs from the rounding to nearest that the spot values show, so a filter that
    // left its own mode behind would be noticed. The three calls below leave by different paths:
    // filtered, refused and copied.
    platControlFp(kPlatRcChop, kPlatMcwRc);
    ReportLog log;
    EXPECT_EQ(zofFixedFilter(src.get(), dst.get(), ZOF_FIXED_GAUSS_3X3), 0);
    EXPECT_EQ(platControlFp(0, 0) & kPlatMcwRc, static_cast<unsigned>(kPlatRcChop)) << "filtered";
    EXPECT_EQ(zofFixedFilter(src.get(), dst.get(), 12), ZOF_STS_BAD_ARGUMENT);
    EXPECT_EQ(platControlFp(0, 0) & kPlatMcwRc, static_cast<unsigned>(kPlatRcChop)) << "refused";
    // The refused call leaves its status pending, and the status test of the next call would
    // return it before the copy.
    zofSetErrStatus(0);
    EXPECT_EQ(zofFixedFilter(bits.get(), bitsOut.get(), ZOF_FIXED_SHARPEN_3X3), 0);
    EXPECT_EQ(platControlFp(0, 0) & kPlatMcwRc, static_cast<unsigned>(kPlatRcChop)) << "copied";
    // The checks since the mode was changed are EXPECT macros, which go on after a failure, so the
    // mode is put back for later tests in any case.
    platControlFp(entry, kPlatMcwRc);
}

// Raises the inexact flag, as a host's own arithmetic leaves it.
void raiseInexact()
{
    // A third has no exact binary form, so the division raises the flag. The volatile variable
    // keeps the compiler from working the quotient out beforehand, which would raise nothing at
    // run time.
    volatile float third = 1.0f;
    third = third / 3.0f;
}

TEST(FixedFilter, FilteringClearsTheExceptionFlagsAndTheEarlyPathsKeepThem)
{
    ImagePtr src = makeImage(makeShape(ZOF_DEPTH_32F, 1, 8, 6));
    ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_32F, 1, 8, 6));
    ImagePtr alpha = makeImage(makeShape(ZOF_DEPTH_8U, 1, 8, 6, ZOF_ORDER_INTERLEAVED, 1));
    ImagePtr alphaOut = makeImage(makeShape(ZOF_DEPTH_8U, 1, 8, 6, ZOF_ORDER_INTERLEAVED, 1));
    ImagePtr bits = makeImage(makeShape(ZOF_DEPTH_1U, 1, 20, 4));
    ImagePtr bitsOut = makeImage(makeShape(ZOF_DEPTH_1U, 1, 20, 4));
    ASSERT_TRUE(src && dst && alpha && alphaOut && bits && bitsOut);
    fillSamples(src.get(), 12, Samples::Small);
    const struct {
        const char *name;
        ZofImage *src, *dst;
        int type;
        int result;
        // True for the path that does arithmetic, false for those that return before it. On the
        // latter the host's inexact flag must still be set afterwards.
        bool cleared;
    } cases[] = {
        {"filtered", src.get(), dst.get(), ZOF_FIXED_GAUSS_3X3, 0, true},
        {"unknown type", src.get(), dst.get(), 11, ZOF_STS_BAD_ARGUMENT, false},
        {"no channel", alpha.get(), alphaOut.get(), ZOF_FIXED_GAUSS_3X3, 0, false},
        {"1U copy", bits.get(), bitsOut.get(), ZOF_FIXED_SHARPEN_3X3, 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ReportLog log;
        // The flags are cleared first, so that the inexact flag raised next is known to be the one
        // from raiseInexact.
        platClearFp();
        raiseInexact();
        const int result = zofFixedFilter(c.src, c.dst, c.type);
        // The call clears the flags and returns what they were. It comes straight after the filter
        // and before the checks, whose own arithmetic might change the flags.
        const unsigned flags = platClearFp();
        EXPECT_EQ(result, c.result);
        if (c.cleared)
            EXPECT_EQ(flags, 0u);
        else
            EXPECT_NE(flags, 0u);
    }
}

TEST(FixedFilter, SharpenOnOneBitImagesIsTheCopyWithItsReports)
{
    ImagePtr src = makeBitImage(21, 5, [](int x, int y) { return (x * 7 + y * 3) % 5 < 2; });
    ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_1U, 1, 21, 5));
    ImagePtr want = makeImage(makeShape(ZOF_DEPTH_1U, 1, 21, 5));
    ASSERT_TRUE(src && dst && want);
    // The source region starts at bit 3 and the destination region at bit 5, so the copy cannot
    // move whole bytes but must shift bits and keep those outside the region.
    setRoi(src.get(), 0, 3, 1, 15, 3);
    setRoi(dst.get(), 0, 5, 2, 15, 3);
    setRoi(want.get(), 0, 5, 2, 15, 3);
    ReportLog log;
    // The expected bytes come from zofCopy itself on an image set up like dst, so the test demands
    // the same outcome as a direct copy.
    zofCopy(src.get(), want.get());
    EXPECT_EQ(zofFixedFilter(src.get(), dst.get(), ZOF_FIXED_SHARPEN_3X3), 0);
    EXPECT_TRUE(log.reports().empty());
    EXPECT_EQ(pixelBytes(dst.get()), pixelBytes(want.get()));

    // The filter lets this difference through to the copy, which refuses it. The report therefore
    // names zofCopy, and its status becomes the filter's result.
    dst->origin = ZOF_ORIGIN_BOTTOM_LEFT;
    EXPECT_EQ(zofFixedFilter(src.get(), dst.get(), ZOF_FIXED_SHARPEN_3X3), ZOF_STS_BAD_ARGUMENT);
    const Report copyReport{ZOF_STS_BAD_ARGUMENT, "zofCopy", "srcImage->origin != dstImage->origin", "zofsce", 63};
    EXPECT_EQ(log.reports(), std::vector<Report>{copyReport});
}

// ---- failures ---------------------------------------------------------------------------

// Fails each allocation of one call in turn: every failure is one -4 report
// with the control word back as it was; the last run succeeds and matches
// the model.
void failEachAllocation(ZofImage *src, ZofImage *dst, int type, long minimum)
{
    // The expected bytes and the starting bytes are both taken before the first call, since the
    // runs below write to dst.
    const std::vector<unsigned char> want = fixedFilterModel(src, dst, type);
    const std::vector<unsigned char> before = pixelBytes(dst);
    const unsigned entry = platControlFp(0, 0);
    platControlFp(kPlatRcChop, kPlatMcwRc);
    // A run that makes fewer than n allocations was not disturbed and ends the loop. A call with
    // seven allocations thus fails for n from 1 to 7 and succeeds at n = 8.
    for (long n = 1;; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        ReportLog log;
        // A failed run may already have written some of its strips, so each run starts again from
        // the same destination bytes.
        memcpy(dst->imageData, before.data(), before.size());
        ownSeamFailNth(n);
        const int result = zofFixedFilter(src, dst, type);
        // The count is read and the seam switched off right after the call, so that allocations
        // made by the checks below do not fail.
        const long asked = ownSeamAllocations();
        ownSeamFailNth(0);
        EXPECT_EQ(platControlFp(0, 0) & kPlatMcwRc, static_cast<unsigned>(kPlatRcChop));
        if (asked < n) {
            EXPECT_EQ(result, 0);
            EXPECT_TRUE(log.reports().empty());
            EXPECT_EQ(pixelBytes(dst), want);
            // Here n is one more than the number of allocations made, and minimum is given on the
            // same footing. The check keeps the test from passing with most of the allocations
            // gone unnoticed.
            EXPECT_GE(n, minimum) << "allocations of the call";
            break;
        }
        EXPECT_EQ(result, ZOF_STS_NO_MEMORY);
        EXPECT_EQ(log.reports(), std::vector<Report>{fixedReport(ZOF_STS_NO_MEMORY, "Allocation failure", 7050)});
        // This bounds the loop, which would otherwise run on if the count never fell below n.
        ASSERT_LT(n, 200);
    }
    platControlFp(entry, kPlatMcwRc);
}

TEST(FixedFilter, EveryAllocationFailureIsOneReport)
{
    for (int type : {ZOF_FIXED_SOBEL_X, ZOF_FIXED_LAPLACE_3X3}) {
        ImagePtr src = makeImage(makeShape(ZOF_DEPTH_8U, 3, 9, 7));
        ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 3, 9, 7));
        ASSERT_TRUE(src && dst);
        fillSamples(src.get(), 21);
        fillSamples(dst.get(), 22);
        // Strips on every side but the top, and the interior: a fetch and a
        // scratch block for each strip, a scratch block for the interior.
        setRoi(src.get(), 0, 0, 1, 9, 6);
        // Three strips with two blocks each and one block for the interior make seven allocations,
        // so the first undisturbed run is the eighth.
        failEachAllocation(src.get(), dst.get(), type, 8);
    }
}

// ---- rows in host memory -------------------------------------------------------------------

// A header over host memory whose rows are exactly `rowBytes` long; the block
// ends `shortBy` bytes before the last row would, right at a guard page.
struct GuardedImage {
    // The header does not hold the pixels but points into buffer, so it is usable just as long as
    // this object lives.
    ImagePtr header;
    GuardedBuffer buffer;
    GuardedImage(const ImageShape &shape, int rowBytes, int shortBy)
        : header(makeHeader(shape)),
          buffer(static_cast<size_t>(rowBytes) * shape.height - static_cast<size_t>(shortBy))
    {
        // The row step is set to the exact length, without padding, so the end of the last row is
        // the end of the block. With three 8U channels, width 20 and height 6 that is 60 * 6 = 360
        // bytes, or 359 when shortBy is 1.
        header->widthStep = rowBytes;
        header->imageSize = rowBytes * shape.height;
        header->imageData = reinterpret_cast<char *>(buffer.data());
    }
};

TEST(FixedFilter, RowsEndingAtAGuardPageAreNotReadPast)
{
    for (unsigned depth : kIntegerDepths)
        for (int width : {20, 40})
            for (int type : kTypes3x3Integer)
                for (bool coi : {false, true}) {
                    SCOPED_TRACE(depthName(depth) + (coi ? " Coi " : " Cn ") + std::to_string(width) + " type " +
                                 std::to_string(type));
                    const int bytes = bytesPerSample(depth);
                    const ImageShape shape = makeShape(depth, 3, width, 6);
                    // With a channel of interest the last sample of the last
                    // row (channel 3) lies beyond the block.
                    GuardedImage src(shape, width * 3 * bytes, coi ? bytes : 0);
                    GuardedImage dst(shape, width * 3 * bytes, coi ? bytes : 0);
                    std::mt19937 rng(width * 31 + type);
                    // The loop goes by the size of the block and not by imageSize, which still
                    // counts the samples that shortBy cuts off.
                    for (size_t i = 0; i < src.buffer.size(); ++i)
                        src.buffer.data()[i] = static_cast<unsigned char>(rng());
                    // The interior source ROI's last window, and the
                    // destination ROI, end at the last pixel.
                    src.header->roi = zofCreateROI(coi ? 2 : 0, 1, 1, width - 2, 4);
                    dst.header->roi = zofCreateROI(coi ? 2 : 0, 2, 2, width - 2, 4);
                    ReportLog log;
                    // The pixels are not compared here. A read or write past the block would hit
                    // the guard page and stop the program, so coming back with 0 is the result
                    // that counts.
                    EXPECT_EQ(zofFixedFilter(src.header.get(), dst.header.get(), type), 0);
                    EXPECT_TRUE(log.reports().empty());
                }
}

TEST(FixedFilter, OddRowStepsMatchTheModel)
{
    unsigned seed = 1200;
    // These samples are 2 or 4 bytes long, so with an odd row step some rows start at an address
    // that is no multiple of the sample size, and code that relied on aligned rows would fail.
    for (unsigned depth : {ZOF_DEPTH_16U, ZOF_DEPTH_16S, ZOF_DEPTH_32S, ZOF_DEPTH_32F})
        for (int type : {ZOF_FIXED_SOBEL_X, ZOF_FIXED_GAUSS_3X3, ZOF_FIXED_SHARPEN_3X3, ZOF_FIXED_LAPLACE_5X5,
                         ZOF_FIXED_GAUSS_5X5, ZOF_FIXED_HIPASS_5X5}) {
            SCOPED_TRACE(depthName(depth) + " type " + std::to_string(type));
            HostImage src = makeHostImage(makeShape(depth, 3, 11, 8), 1);
            HostImage dst = makeHostImage(makeShape(depth, 3, 11, 8), 3);
            ASSERT_TRUE(src.image && dst.image);
            fillSamples(src.image.get(), seed++, Samples::Small);
            fillSamples(dst.image.get(), seed++, Samples::Small);
            // The region covers columns 2 to 9 and rows 2 to 6 of an 11 by 8 image. The 3x3
            // windows stay inside, reaching column 10 and row 7, while the 5x5 windows go one
            // column and one row beyond the image, so both the interior and the border handling
            // meet the odd steps.
            setRoi(src.image.get(), 0, 2, 2, 8, 5);
            expectModel(src.image.get(), dst.image.get(), type);
        }
}

} // namespace
