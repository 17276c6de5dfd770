// zofAnd, zofOr and zofXorS on untiled images: results per depth and layout
// against the model, the reports of their checks, and the mask combination.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bitw_model.h"
#include "ownbitw.h"
#include "support/common/report_log.h"
#include "zofand.h"
#include "zofor.h"
#include "zoferr.h"
#include "zofxors.h"

using namespace bitw;

namespace {

// Runs zofAnd, zofOr and zofXorS on images built from short descriptions, then checks ownAndMasks,
// which merges their masks. The result tests ask the model for the expected destination bytes
// before the call, because the call overwrites the destination, and compare whole pixel blocks so
// that stray writes show up. The report tests start from a valid set of images, apply one table
// entry to it, and compare the return value and the logged reports. A ReportLog is created before
// the calls whose reports are checked.
const unsigned kDepths[] = {ZOF_DEPTH_1U,  ZOF_DEPTH_8U,  ZOF_DEPTH_8S,
                            ZOF_DEPTH_16U, ZOF_DEPTH_16S, ZOF_DEPTH_32S};

// The sign flag gives the letter and bitsOf the number, so 16S becomes S16.
std::string depthName(unsigned depth)
{
    return (depth & ZOF_DEPTH_SIGN ? "S" : "U") + std::to_string(bitsOf(depth));
}

// One set of image descriptions, built anew for each depth, data order and operation; the xor runs
// do not pass b to the call.
struct ResultCase {
    const char *name;
    ImgDesc a, b, d;
};

// One-channel cases run for every depth, 1U included.
// clang-format off
const ResultCase kOneChannelCases[] = {
    {"whole images, flat path", img(1, 37, 5), img(1, 37, 5), img(1, 37, 5)},
    {"ROIs at their own origins", img(1, 20, 12).withRoi(0, 5, 5, 10, 10), img(1, 8, 8),
     img(1, 8, 8)},
    {"odd bit offsets", img(1, 40, 6).withRoi(0, 3, 1, 21, 4),
     img(1, 40, 6).withRoi(0, 13, 0, 30, 5), img(1, 40, 6).withRoi(0, 6, 2, 25, 4)},
    {"ROIs cut at the image edge", img(1, 30, 9).withRoi(0, 20, 4, 50, 50),
     img(1, 30, 9).withRoi(0, 2, 0, 100, 100), img(1, 17, 7)},
    {"coi ROIs covering the image, flat path", img(1, 16, 4).withRoi(1, 0, 0, 16, 4),
     img(1, 16, 4).withRoi(1, 0, 0, 20, 9), img(1, 16, 4)},
    {"coi-0 ROIs covering the image", img(1, 16, 4).withRoi(0, 0, 0, 16, 4), img(1, 16, 4),
     img(1, 16, 4)},
    {"destination ROI beyond its image", img(1, 16, 4), img(1, 16, 4),
     img(1, 16, 4).withRoi(0, 16, 0, 4, 4)},
    {"destination mask only", img(1, 19, 7), img(1, 19, 7), img(1, 19, 7).withMask(23, 9)},
    {"destination mask with a ROI", img(1, 19, 7), img(1, 19, 7),
     img(1, 19, 7).withMask(23, 9).withMaskRoi(3, 1, 30, 30)},
    {"three masks combined", img(1, 21, 7).withMask(25, 8).withMaskRoi(5, 0, 19, 8),
     img(1, 21, 7).withMask(21, 7),
     img(1, 21, 7).withRoi(0, 1, 1, 20, 6).withMask(30, 7).withMaskRoi(2, 1, 20, 6)},
    {"source masks with ROIs", img(1, 12, 5).withMask(12, 5).withMaskRoi(1, 0, 11, 5),
     img(1, 12, 5).withMask(16, 6).withMaskRoi(7, 1, 9, 5), img(1, 12, 5)},
    {"mask ROIs without common pixels", img(1, 12, 5).withMask(12, 5).withMaskRoi(12, 0, 3, 3),
     img(1, 12, 5).withMask(12, 5), img(1, 12, 5).withMask(12, 5)},
};
// clang-format on

// Several channels: depths other than 1U.
// clang-format off
const ResultCase kChannelCases[] = {
    {"three channels, flat path", img(3, 9, 5), img(3, 9, 5), img(3, 9, 5)},
    {"wide rows in blocks", img(3, 90, 3).withRoi(0, 1, 0, 89, 3), img(3, 89, 4),
     img(3, 95, 3).withRoi(0, 4, 0, 100, 3)},
    {"three channels with ROIs", img(3, 20, 20).withRoi(0, 5, 5, 10, 10), img(3, 8, 8),
     img(3, 11, 9).withRoi(0, 2, 1, 8, 7)},
    {"destination alpha untouched", img(3, 9, 5), img(3, 9, 5), img(4, 9, 5, 4)},
    {"alpha everywhere", img(4, 9, 5, 4), img(4, 9, 5, 4), img(4, 9, 5, 4)},
    {"source channel of interest", img(3, 9, 5).withRoi(2, 0, 0, 9, 5), img(1, 9, 5),
     img(1, 9, 5)},
    {"destination channel of interest", img(1, 9, 5), img(2, 11, 6).withRoi(1, 1, 1, 9, 5),
     img(3, 12, 6).withRoi(3, 2, 0, 9, 5)},
    {"masked three channels", img(3, 10, 6), img(3, 10, 6), img(3, 10, 6).withMask(10, 6)},
    {"masked with alpha", img(4, 10, 6, 4).withMask(12, 6).withMaskRoi(2, 0, 10, 6),
     img(3, 10, 6), img(4, 10, 6, 4)},
    {"masked channel of interest", img(3, 10, 6).withRoi(3, 0, 0, 10, 6), img(1, 10, 6),
     img(2, 10, 6, 2).withMask(10, 6)},
};
// clang-format on

using OpFn = int (*)(ZofImage *, ZofImage *, ZofImage *);

// Runs one description through the three operations and checks the result, the empty report list,
// the destination bytes and that both sources are unchanged.
void runCase(const ResultCase &c, unsigned depth, int order)
{
    // 0x1FF is wider than 8 bits and 0x12345 wider than 16, so the smaller depths see values that
    // do not fit; 2 and 0 have a clear lowest bit.
    const int values[] = {0x1FF, -1, 0x12345, 2, 0};
    for (Op op : {Op::And, Op::Or, Op::Xor}) {
        for (int value : values) {
            // And and Or take no value, so one pass is enough for them.
            if (op != Op::Xor && value != values[0])
                continue;
            SCOPED_TRACE(std::string(c.name) + " " + depthName(depth) +
                         (order ? " planar" : " pixel") +
                         (op == Op::And  ? " and"
                          : op == Op::Or ? " or"
                                         : " xor ") +
                         (op == Op::Xor ? std::to_string(value) : ""));
            // The same seed in each pass gives the operations and values the same starting pixels.
            std::mt19937 rng(77);
            ImagePtr a = build(c.a, depth, order, rng);
            ImagePtr b = build(c.b, depth, order, rng);
            ImagePtr d = build(c.d, depth, order, rng);
            ASSERT_TRUE(a && b && d);
            const std::vector<unsigned char> aBefore = bytesOf(a.get()), bBefore = bytesOf(b.get());
            // This must come before the call, while the destination still holds the old pixels
            // that masks, ROIs and alpha leave in place.
            const std::vector<unsigned char> want =
                expected(op, a.get(), op == Op::Xor ? nullptr : b.get(), d.get(), value);
            ReportLog log;
            const int result = op == Op::And  ? zofAnd(a.get(), b.get(), d.get())
                               : op == Op::Or ? zofOr(a.get(), b.get(), d.get())
                                              : zofXorS(a.get(), d.get(), value);
            EXPECT_EQ(result, 0);
            // The streamed part is evaluated only when the check fails, so reports()[0] is not
            // read from an empty list.
            EXPECT_TRUE(log.reports().empty()) << log.reports()[0];
            EXPECT_EQ(bytesOf(d.get()), want);
            EXPECT_EQ(bytesOf(a.get()), aBefore);
            EXPECT_EQ(bytesOf(b.get()), bBefore);
        }
    }
}

TEST(BitwiseResults, MatchTheModelForEveryDepthAndLayout)
{
    for (unsigned depth : kDepths)
        for (int order : {ZOF_ORDER_INTERLEAVED, ZOF_ORDER_PLANAR}) {
            for (const ResultCase &c : kOneChannelCases)
                runCase(c, depth, order);
            // The 1U depth is run with one channel only.
            if (depth != ZOF_DEPTH_1U)
                for (const ResultCase &c : kChannelCases)
                    runCase(c, depth, order);
        }
}

// For 8U images a different data order is reported with -5 (see kFaults); for 1U images the same
// difference must pass without a report.
TEST(BitwiseResults, OneBitImagesOfDifferentDataOrderPass)
{
    std::mt19937 rng(5);
    ImagePtr a = build(img(1, 20, 3), ZOF_DEPTH_1U, ZOF_ORDER_PLANAR, rng);
    ImagePtr b =
        build(img(1, 20, 3).withRoi(0, 3, 0, 17, 3), ZOF_DEPTH_1U, ZOF_ORDER_INTERLEAVED, rng);
    ImagePtr d = build(img(1, 20, 3), ZOF_DEPTH_1U, ZOF_ORDER_INTERLEAVED, rng);
    const std::vector<unsigned char> want = expected(Op::Or, a.get(), b.get(), d.get(), 0);
    ReportLog log;
    EXPECT_EQ(zofOr(a.get(), b.get(), d.get()), 0);
    EXPECT_TRUE(log.reports().empty());
    EXPECT_EQ(bytesOf(d.get()), want);
}

// The in-place uses the library's callers rely on.
TEST(BitwiseResults, SourcesMayBeTheDestination)
{
    std::mt19937 rng(9);
    ReportLog log;
    for (unsigned depth : {ZOF_DEPTH_1U, ZOF_DEPTH_8U, ZOF_DEPTH_16U}) {
        // The regions differ in size: 122 x 4 in the image, and 126 - 5 = 121 columns by 5 rows in
        // m, so 121 x 4 pixels are common. They start at bits 3 and 5, which makes the 1U runs
        // unaligned to each other.
        ImagePtr image = build(img(1, 129, 6).withRoi(0, 3, 1, 122, 4), depth, 0, rng);
        ImagePtr m = build(img(1, 126, 5).withRoi(0, 5, 0, 121, 5), depth, 0, rng);
        // The image is source and destination at once, so the expected bytes have to be worked out
        // before the call changes them.
        std::vector<unsigned char> want = expected(Op::And, image.get(), m.get(), image.get(), 0);
        EXPECT_EQ(zofAnd(image.get(), m.get(), image.get()), 0);
        EXPECT_EQ(bytesOf(image.get()), want);

        // Now the destination is the second source instead of the first, and it already holds the
        // result of the And.
        want = expected(Op::Or, m.get(), image.get(), image.get(), 0);
        EXPECT_EQ(zofOr(m.get(), image.get(), image.get()), 0);
        EXPECT_EQ(bytesOf(image.get()), want);

        // All three arguments are the same image here.
        want = expected(Op::And, image.get(), image.get(), image.get(), 0);
        EXPECT_EQ(zofAnd(image.get(), image.get(), image.get()), 0);
        EXPECT_EQ(bytesOf(image.get()), want);
    }
    EXPECT_TRUE(log.reports().empty());
}

TEST(BitwiseResults, XorTwiceInPlaceRestoresTheRoi)
{
    std::mt19937 rng(10);
    ImagePtr t = build(img(1, 27, 5).withRoi(0, 3, 1, 19, 3), ZOF_DEPTH_1U, 0, rng);
    const std::vector<unsigned char> before = bytesOf(t.get());
    const std::vector<unsigned char> want = expected(Op::Xor, t.get(), nullptr, t.get(), 1);
    ReportLog log;
    EXPECT_EQ(zofXorS(t.get(), t.get(), 1), 0);
    EXPECT_EQ(bytesOf(t.get()), want);
    // Without this check a call that did nothing would pass, since two idle calls also leave the
    // bytes as they were.
    EXPECT_NE(want, before);
    EXPECT_EQ(zofXorS(t.get(), t.get(), 1), 0);
    EXPECT_EQ(bytesOf(t.get()), before);
    EXPECT_TRUE(log.reports().empty());
}

// zofCopy's masked 1-bit step: the OR honours D's mask T, which is also the
// second source.
TEST(BitwiseResults, OrWithTheDestinationsOwnMaskAsSource)
{
    std::mt19937 rng(11);
    ImagePtr d = build(img(1, 22, 4), ZOF_DEPTH_1U, 0, rng);
    ImagePtr t = build(img(1, 22, 4), ZOF_DEPTH_1U, 0, rng);
    // The mask is only borrowed: t keeps its own pointer, and the link is cut at the end before
    // both are released.
    d->mask = t.get();
    std::vector<unsigned char> want = bytesOf(d.get());
    // The layout of d with its data pointer moved to the copy, so putSample changes the expected
    // bytes and not the image.
    Layout lw = layoutOf(d.get());
    lw.data = want.data();
    // T is both mask and source. Where T is 1 the pixel is written and d | 1 gives 1; where T is 0
    // the mask keeps the old value. So only the set bits need writing.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 22; ++x)
            if (getSample(layoutOf(t.get()), 0, x, y))
                putSample(lw, 0, x, y, 1);
    ReportLog log;
    EXPECT_EQ(zofOr(d.get(), t.get(), d.get()), 0);
    EXPECT_EQ(bytesOf(d.get()), want);
    d->mask = nullptr;
}

// ---- reports ----

struct Images {
    // These own the images. The raw pointers below can be set to null by a fault without losing
    // the image.
    ImagePtr a, b, d;
    ZofImage *pa, *pb, *pd; // what the call gets
};

// Three images of 8 x 6 with three channels in pixel order and without ROI or mask: a set that
// passes the checks until a fault changes it.
Images makeImages(unsigned depth = ZOF_DEPTH_8U)
{
    std::mt19937 rng(3);
    Images im;
    im.a = build(img(3, 8, 6), depth, 0, rng);
    im.b = build(img(3, 8, 6), depth, 0, rng);
    im.d = build(img(3, 8, 6), depth, 0, rng);
    im.pa = im.a.get();
    im.pb = im.b.get();
    im.pd = im.d.get();
    return im;
}

// The change to make and the single report expected for it; status is also the call's return
// value, and line is the number the report carries.
struct Fault {
    const char *name;
    void (*apply)(Images &);
    int status;
    const char *message;
    int line;
};

// The ROI covers the full 8 x 6 image, so only the coi matters. With three channels, coi 4 is out
// of range and reported as a bad image, while coi 2 is valid but leaves one channel against three.
// The image takes over the ROI.
void giveRoi(ZofImage *image, int coi)
{
    image->roi = zofCreateROI(coi, 0, 0, 8, 6);
}

// clang-format off
const Fault kFaults[] = {
    {"srcImageA null", [](Images &im) { im.pa = nullptr; }, -9, "Incorrect Image", 1594},
    {"srcImageA without pixels", [](Images &im) { im.a->imageData = nullptr; }, -12,
     "Incorrect Image", 1594},
    {"srcImageB null", [](Images &im) { im.pb = nullptr; }, -9, "Incorrect Image", 1595},
    {"dstImage null", [](Images &im) { im.pd = nullptr; }, -9, "Incorrect Image", 1596},
    {"srcImageB with a bad coi", [](Images &im) { giveRoi(im.pb, 4); }, -24, "Incorrect Image",
     1595},
    {"dstImage without channels", [](Images &im) { im.d->nChannels = 0; }, -15,
     "Incorrect Image", 1596},
    {"dstImage with a 2-channel mask",
     [](Images &im) {
         // The mask is built as 8U and then relabelled 1U, which leaves its two channels as the
         // fault. The release hands it to the image.
         std::mt19937 rng(1);
         im.d->mask = build(img(2, 8, 6), ZOF_DEPTH_8U, 0, rng).release();
         im.d->mask->depth = ZOF_DEPTH_1U;
     },
     -116, "Incorrect Image", 1596},
    {"srcImageA depth, and more faults after it",
     [](Images &im) {
         // Only the first check that fails may report: the depth of srcImageA comes before the
         // depth of srcImageB and the data order.
         im.a->depth = ZOF_DEPTH_16U;
         im.b->depth = ZOF_DEPTH_16U;
         im.a->dataOrder = 1;
     },
     -5, "(srcImageA->depth != dstImage->depth)", 1598},
    {"srcImageB depth", [](Images &im) { im.b->depth = ZOF_DEPTH_8S; }, -5,
     "(srcImageB->depth != dstImage->depth)", 1599},
    {"srcImageA data order", [](Images &im) { im.a->dataOrder = 1; }, -5,
     "(srcImageA->dataOrder != dstImage->dataOrder)", 1602},
    {"srcImageB data order", [](Images &im) { im.b->dataOrder = 1; }, -5,
     "(srcImageB->dataOrder != dstImage->dataOrder)", 1603},
    {"srcImageA coi against all channels", [](Images &im) { giveRoi(im.pa, 2); }, -5,
     "(nChSrcA != nChDst)", 1638},
    {"srcImageB alpha", [](Images &im) { im.b->alphaChannel = 3; }, -5, "(nChSrcB != nChDst)",
     1639},
};
// clang-format on

TEST(BitwiseReports, OneReportPerFaultAndNothingWritten)
{
    // The two functions share the fault table because their reports carry the same line numbers;
    // only the function and module names differ.
    struct Named {
        OpFn fn;
        const char *name, *module;
    } ops[] = {{zofAnd, "zofAnd", "zofand"}, {zofOr, "zofOr", "zofor"}};
    for (const Named &op : ops)
        for (const Fault &f : kFaults) {
            SCOPED_TRACE(std::string(op.name) + ": " + f.name);
            // New images for each fault, since apply changes them.
            Images im = makeImages();
            f.apply(im);
            const std::vector<unsigned char> before = bytesOf(im.d.get());
            ReportLog log;
            EXPECT_EQ(op.fn(im.pa, im.pb, im.pd), f.status);
            const std::vector<Report> want = {{f.status, op.name, f.message, op.module, f.line}};
            // Comparing the whole list also rejects a second report after the first.
            EXPECT_EQ(log.reports(), want);
            EXPECT_EQ(ownGetErrStatus(), f.status);
            im.d->nChannels = 3;
            EXPECT_EQ(bytesOf(im.d.get()), before);
        }
}

// clang-format off
const Fault kXorFaults[] = {
    {"srcImage null", [](Images &im) { im.pa = nullptr; }, -9, "Incorrect Image", 1096},
    {"dstImage null", [](Images &im) { im.pd = nullptr; }, -9, "Incorrect Image", 1097},
    {"dstImage with a bad ROI", [](Images &im) { im.d->roi = zofCreateROI(0, -1, 0, 4, 4); },
     -11, "Incorrect Image", 1097},
    {"srcImage depth", [](Images &im) { im.a->depth = ZOF_DEPTH_32S; }, -5,
     "(srcImage->depth != dstImage->depth)", 1099},
    {"srcImage data order", [](Images &im) { im.a->dataOrder = 1; }, -5,
     "(srcImage->dataOrder != dstImage->dataOrder)", 1102},
    {"destination coi against all channels", [](Images &im) { giveRoi(im.pd, 1); }, -5,
     "(nChSrc != nChDst)", 1128},
};
// clang-format on

TEST(BitwiseReports, XorReportsItsOwnLines)
{
    // zofXorS has one source, so the second image of the set stays unused, and its checks carry
    // other line numbers than those of And and Or.
    for (const Fault &f : kXorFaults) {
        SCOPED_TRACE(f.name);
        Images im = makeImages();
        f.apply(im);
        const std::vector<unsigned char> before = bytesOf(im.d.get());
        ReportLog log;
        EXPECT_EQ(zofXorS(im.pa, im.pd, 0x55), f.status);
        const std::vector<Report> want = {{f.status, "zofXorS", f.message, "zofxors", f.line}};
        EXPECT_EQ(log.reports(), want);
        EXPECT_EQ(bytesOf(im.d.get()), before);
    }
}

// With masks on two images a temporary mask is made first; the refusal must
// release it (the sanitizer build's leak check sees it otherwise).
TEST(BitwiseReports, FloatImagesAreRefusedAfterTheMaskIsMade)
{
    std::mt19937 rng(4);
    for (bool masked : {false, true}) {
        ImageShape shape;
        shape.depth = ZOF_DEPTH_32F;
        ImagePtr a = makeImage(shape), b = makeImage(shape), d = makeImage(shape);
        if (masked) {
            // Masks on a and d, because these two images take part in all three calls below.
            a->mask = build(img(1, 8, 8), ZOF_DEPTH_1U, 0, rng).release();
            d->mask = build(img(1, 8, 8), ZOF_DEPTH_1U, 0, rng).release();
        }
        const std::vector<unsigned char> before = bytesOf(d.get());
        ReportLog log;
        EXPECT_EQ(zofAnd(a.get(), b.get(), d.get()), -5);
        EXPECT_EQ(zofOr(a.get(), b.get(), d.get()), -5);
        EXPECT_EQ(zofXorS(a.get(), d.get(), 1), -5);
        // One log covers the three calls, so the reports are expected in call order.
        const std::vector<Report> want = {
            {-5, "zofAnd", "This function does not support depth 32F", "zofand", 1667},
            {-5, "zofOr", "This function does not support depth 32F", "zofor", 1667},
            {-5, "zofXorS", "This function does not support depth 32F", "zofxors", 1160},
        };
        EXPECT_EQ(log.reports(), want);
        EXPECT_EQ(bytesOf(d.get()), before);
    }
}

// Masks described as very wide: the combined mask's pixels cannot be had.
TEST(BitwiseReports, NoMemoryForTheCombinedMask)
{
    char pixel[8] = {};
    // Builds a mask that claims 0x40000000 x 64 pixels but points at the 8 bytes of pixel. At one
    // bit per pixel a combined mask needs 2^27 bytes per row, 2^33 in all, more than a 32-bit size
    // can hold.
    auto hugeMask = [&]() {
        ImageShape shape;
        shape.depth = ZOF_DEPTH_1U;
        ImagePtr m = makeHeader(shape);
        m->width = 0x40000000;
        m->height = 64;
        m->imageData = pixel;
        m->widthStep = 1;
        m->imageSize = 1;
        return m;
    };
    Images im = makeImages();
    ImagePtr ma = hugeMask(), mb = hugeMask();
    im.a->width = im.b->width = im.d->width = 0x40000000; // never read: the call ends first
    im.a->height = im.b->height = im.d->height = 64;
    // Two masks are needed, since a single one is used as it is and allocates nothing. On a and d
    // they reach both the And and the xor call.
    im.a->mask = ma.get();
    im.d->mask = mb.get();
    ReportLog log;
    EXPECT_EQ(zofAnd(im.pa, im.pb, im.pd), -4);
    EXPECT_EQ(zofXorS(im.pa, im.pd, 0), -4);
    // Each call leaves two reports: the allocation's own first, then the one of the operation that
    // asked for it.
    const std::vector<Report> want = {
        {-4, "zofAllocateImage", "for allocate image data", "zofalloc", 315},
        {-4, "zofAnd", "Out of memory", "zofand", 1647},
        {-4, "zofAllocateImage", "for allocate image data", "zofalloc", 315},
        {-4, "zofXorS", "Out of memory", "zofxors", 1135},
    };
    EXPECT_EQ(log.reports(), want);
    // The masks belong to ma and mb, so the images must let go of them before they are released.
    im.a->mask = nullptr;
    im.d->mask = nullptr;
    // The pixels lie in a local array and must not be freed with the headers.
    ma->imageData = mb->imageData = nullptr;
}

TEST(BitwiseReports, APendingStatusDoesNotStopThem)
{
    std::mt19937 rng(6);
    ImagePtr a = build(img(1, 9, 3), ZOF_DEPTH_8U, 0, rng);
    ImagePtr d = build(img(1, 9, 3), ZOF_DEPTH_8U, 0, rng);
    const std::vector<unsigned char> want = expected(Op::Xor, a.get(), nullptr, d.get(), 3);
    ReportLog log;
    // A status left over from earlier must neither stop the call nor become its return value, and
    // the call must leave it in place, as the last check shows.
    zofSetErrStatus(-5);
    EXPECT_EQ(zofXorS(a.get(), d.get(), 3), 0);
    EXPECT_EQ(bytesOf(d.get()), want);
    EXPECT_EQ(ownGetErrStatus(), -5);
}

// ---- mask combination ----

TEST(AndMasks, NoneOrOneMaskMakesNoImage)
{
    std::mt19937 rng(7);
    ImagePtr m = build(img(1, 10, 10), ZOF_DEPTH_1U, 0, rng);
    // Starts at a value the call does not give, so that the 0 must have been written.
    int code = -1;
    EXPECT_EQ(ownAndMasks(nullptr, nullptr, nullptr, &code), nullptr);
    EXPECT_EQ(code, 0);
    code = -1;
    // With one mask the caller gets that same image back, not a copy. Code 0 tells it that there
    // is nothing to release.
    EXPECT_EQ(ownAndMasks(nullptr, m.get(), nullptr, &code), m.get());
    EXPECT_EQ(code, 0);
}

// Takes two or three masks and checks both the header and the bits of their combination. It
// returns void because the ASSERT macros need that.
void expectCombined(const std::vector<ZofImage *> &masks)
{
    int code = -1;
    ZofImage *t = ownAndMasks(masks[0], masks[1], masks.size() > 2 ? masks[2] : nullptr, &code);
    // Code 1 marks a new image that the caller has to release, as done at the end.
    ASSERT_EQ(code, 1);
    ASSERT_NE(t, nullptr);
    // The result is as wide and as high as the smallest clipped region, so both minimums start at
    // the largest int.
    int width = 0x7FFFFFFF, height = 0x7FFFFFFF;
    for (ZofImage *m : masks) {
        width = std::min(width, boxOf(m).width);
        height = std::min(height, boxOf(m).height);
    }
    EXPECT_EQ(t->width, width);
    EXPECT_EQ(t->height, height);
    EXPECT_EQ(t->depth, ZOF_DEPTH_1U);
    EXPECT_EQ(t->nChannels, 1);
    EXPECT_EQ(t->alphaChannel, 0);
    EXPECT_EQ(std::string(t->colorModel, 4), "GRAY");
    // The lengths are given because the fields need not end in a zero, and because a string made
    // from the literal alone would stop after the G.
    EXPECT_EQ(std::string(t->channelSeq, 4), std::string("G\0\0\0", 4));
    EXPECT_EQ(t->dataOrder, 1);
    EXPECT_EQ(t->origin, masks[0]->origin);
    EXPECT_EQ(t->align, 8);
    EXPECT_EQ(t->roi, nullptr);
    EXPECT_EQ(t->mask, nullptr);
    EXPECT_EQ(t->tileInfo, nullptr);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint32_t bit = 1;
            // Each mask is read from the origin of its own region, while the result starts at 0,
            // 0.
            for (ZofImage *m : masks)
                bit &= getSample(layoutOf(m), 0, boxOf(m).x0 + x, boxOf(m).y0 + y);
            ASSERT_EQ(getSample(layoutOf(t), 0, x, y), bit) << x << "," << y;
        }
    zofDeallocate(t, ZOF_FREE_HEADER | ZOF_FREE_DATA);
}

TEST(AndMasks, TwoOrThreeMasksMakeTheirAnd)
{
    // 10 x 10 and 6 x 12 give a result of 6 x 10: the width comes from one mask and the height
    // from the other.
    std::mt19937 rng(8);
    ImagePtr a = build(img(1, 10, 10), ZOF_DEPTH_1U, 0, rng);
    ImagePtr b = build(img(1, 6, 12), ZOF_DEPTH_1U, 0, rng);
    // The combined mask must take its origin from the first mask, so this value is expected on the
    // result.
    a->origin = ZOF_ORIGIN_BOTTOM_LEFT;
    expectCombined({a.get(), b.get()});

    // The region starts at bit 3 and is 27 wide, against 30 from bit 0 in the plain mask, so the
    // result is 27 x 4.
    ImagePtr shifted = build(img(1, 30, 4).withRoi(0, 3, 0, 27, 4), ZOF_DEPTH_1U, 0, rng);
    ImagePtr plain = build(img(1, 30, 4).withRoi(0, 0, 0, 30, 4), ZOF_DEPTH_1U, 0, rng);
    expectCombined({shifted.get(), plain.get()});

    // Offset 13 puts the first bit at bit 5 of the second byte. With widths 27, 26 and 30 the
    // combination is 26 x 4.
    ImagePtr c = build(img(1, 40, 5).withRoi(0, 13, 1, 26, 4), ZOF_DEPTH_1U, 0, rng);
    expectCombined({shifted.get(), c.get(), plain.get()});
    // The same mask may be given twice; the 6 columns of b then limit the width and the 4 rows of
    // c the height.
    expectCombined({c.get(), c.get(), b.get()});
}

TEST(AndMasks, NoCommonPixelMeansCodeThree)
{
    std::mt19937 rng(9);
    // The offset equals the image width of 10, so no column of this region is left.
    ImagePtr a = build(img(1, 10, 10).withRoi(0, 10, 0, 5, 5), ZOF_DEPTH_1U, 0, rng);
    ImagePtr b = build(img(1, 10, 10), ZOF_DEPTH_1U, 0, rng);
    int code = -1;
    // The result is null as it is without masks, and only the code tells the two apart: 3 means no
    // pixel may be written, 0 means no mask applies. The null in the middle is skipped.
    EXPECT_EQ(ownAndMasks(a.get(), nullptr, b.get(), &code), nullptr);
    EXPECT_EQ(code, 3);
}

} // namespace
