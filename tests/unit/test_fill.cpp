// zofSet and zofSetFP on images in memory: clamping, layouts, channels of
// interest, masks, and the checks with their reports.
#include <gtest/gtest.h>

#include <limits.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "TovakZofHU.h"
#include "support/common/images.h"
#include "support/common/pixels.h"
#include "support/common/report_log.h"
#include "zofsce.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The pixel block after the image's region (ROI and mask) has had its
// processed channels set to `bits`.
Bytes modelFill(const ZofImage *image, uint32_t bits)
{
    // The model writes to a copy. The shadow header keeps the geometry of the image but points at
    // these bytes, so setSample works on it and the image stays as it was.
    Bytes bytes = pixelBytes(image);
    ZofImage shadow = *image;
    shadow.imageData = reinterpret_cast<char *>(bytes.data());
    // The region starts as the image's own and is cut to the smaller width and height when a mask
    // is there, so a 9 x 5 region under an 8 x 5 mask region loses its last column.
    const RoiAnchor a = roiAnchor(image);
    int height = a.height, width = a.width;
    RoiAnchor m{0, 0, 0, 0};
    if (image->mask) {
        m = roiAnchor(image->mask);
        height = std::min(height, m.height);
        width = std::min(width, m.width);
    }
    int first, count;
    processedChannels(image, &first, &count);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Image and mask are walked with the same offset from their own anchors; a zero mask
            // sample keeps the pixel.
            if (image->mask && !getSample(image->mask, m.x + x, m.y + y))
                continue;
            for (int k = 0; k < count; ++k)
                setSample(&shadow, a.x + x, a.y + y, first + k, bits);
        }
    return bytes;
}

TEST(Set, ValueIsClampedToTheDepth)
{
    struct Case {
        unsigned depth;
        int value;
        uint32_t bits;
    };
    // The bits column holds the stored pattern, not the value: -200 clamps to -128, stored as
    // 0x80, and -7 in 32 bits is 2^32 - 7. For 1U a positive value gives 1, which 6 tests because
    // its lowest bit is 0.
    const std::vector<Case> cases = {
        {ZOF_DEPTH_1U, 5, 1},
        {ZOF_DEPTH_1U, -3, 0},
        {ZOF_DEPTH_1U, 0, 0},
        {ZOF_DEPTH_1U, 6, 1},
        {ZOF_DEPTH_8U, 300, 255},
        {ZOF_DEPTH_8U, -5, 0},
        {ZOF_DEPTH_8U, 77, 77},
        {ZOF_DEPTH_8S, -200, 0x80},
        {ZOF_DEPTH_8S, 200, 0x7F},
        {ZOF_DEPTH_8S, -2, 0xFE},
        {ZOF_DEPTH_16U, 70000, 0xFFFF},
        {ZOF_DEPTH_16U, -1, 0},
        {ZOF_DEPTH_16S, -40000, 0x8000},
        {ZOF_DEPTH_16S, 40000, 0x7FFF},
        {ZOF_DEPTH_32S, INT_MIN, 0x80000000u},
        {ZOF_DEPTH_32S, -7, 0xFFFFFFF9u},
    };
    for (const Case &c : cases) {
        ReportLog log;
        ImagePtr image = makeImage(makeShape(c.depth, 1, 19, 3));
        fillRandom(image.get(), 1);
        // The model has to run before zofSet, which changes the same pixels in place.
        const Bytes want = modelFill(image.get(), c.bits);
        zofSet(image.get(), c.value);
        EXPECT_TRUE(log.reports().empty());
        EXPECT_EQ(pixelBytes(image.get()), want) << std::hex << c.depth << " " << c.value;
    }
}

TEST(Set, DepthLayoutAndMaskTableMatchesTheModel)
{
    // A coi of -1 stands for no ROI at all, while 0 sets a ROI that names no single channel.
    struct Layout {
        const char *name;
        int nChannels, alphaChannel, coi, order;
    };
    const std::vector<Layout> layouts = {
        {"pixel rows", 3, 0, -1, ZOF_ORDER_INTERLEAVED},
        {"plane rows", 3, 0, 0, ZOF_ORDER_PLANAR},
        {"pixel, alpha", 4, 4, 0, ZOF_ORDER_INTERLEAVED},
        {"pixel, coi", 3, 0, 2, ZOF_ORDER_INTERLEAVED},
        {"plane, coi", 3, 0, 3, ZOF_ORDER_PLANAR},
        {"plane, alpha", 2, 2, -1, ZOF_ORDER_PLANAR},
        {"plane, one channel", 1, 0, 0, ZOF_ORDER_PLANAR},
    };
    const unsigned depths[] = {ZOF_DEPTH_8U, ZOF_DEPTH_8S, ZOF_DEPTH_16U, ZOF_DEPTH_16S,
                               ZOF_DEPTH_32S};
    // A negative value tells the depths apart: the unsigned ones clamp it to 0, the signed ones
    // store it in two's complement.
    const int value = -100;
    unsigned seed = 10;
    for (unsigned depth : depths)
        for (const Layout &l : layouts)
            for (bool masked : {false, true}) {
                ReportLog log;
                HostImage host =
                    makeHostImage(makeShape(depth, l.nChannels, 13, 6, l.order, l.alphaChannel), 3);
                ZofImage *image = host.image.get();
                fillRandom(image, ++seed);
                if (l.coi >= 0)
                    setRoi(image, l.coi, 3, 1, 9, 5);
                ImagePtr mask = makeBitImage(14, 6, [](int x, int y) { return (x + y) % 3 == 0; });
                if (masked) {
                    // The mask region is 8 x 5 at (6, 1), one column narrower than the image's ROI
                    // and smaller than the whole 13 x 6 image, so pixels outside it must survive
                    // in either case.
                    setRoi(mask.get(), 0, 6, 1, 8, 5);
                    image->mask = mask.get();
                }
                const uint32_t bits = static_cast<uint32_t>(
                    depth == ZOF_DEPTH_8U || depth == ZOF_DEPTH_16U ? 0 : value);
                // Four-byte samples are a case of their own because shifting a 32-bit value by 32
                // is undefined. For two bytes the mask is 0xFFFF, which turns -100 into 0xFF9C;
                // for one byte it gives 0x9C.
                const uint32_t sampleMask = bytesPerSample(depth) == 4
                                                ? 0xFFFFFFFFu
                                                : (1u << (8 * bytesPerSample(depth))) - 1;
                const Bytes want = modelFill(image, bits & sampleMask);
                zofSet(image, value);
                // The mask is declared after the host image and so is destroyed first; detaching
                // it keeps the image from pointing at a released mask.
                image->mask = nullptr;
                EXPECT_TRUE(log.reports().empty());
                EXPECT_EQ(pixelBytes(image), want)
                    << std::hex << depth << std::dec << " " << l.name << " masked " << masked;
            }
}

TEST(Set, BitImagesWithoutMaskAtEveryBitOffset)
{
    ReportLog log;
    for (int x = 0; x < 9; ++x)
        for (int value : {0, 1}) {
            ImagePtr image = makeImage(makeShape(ZOF_DEPTH_1U, 1, 30, 3));
            fillRandom(image.get(), static_cast<unsigned>(x));
            // The start and the width change together: x = 0 covers bits 0 to 2 of one byte, x = 5
            // covers bits 5 to 17 over three bytes, and x = 8 starts on a byte boundary and ends
            // at bit 26 of 30.
            setRoi(image.get(), 0, x, 1, 3 + 2 * x, 2);
            const Bytes want = modelFill(image.get(), static_cast<uint32_t>(value));
            zofSet(image.get(), value);
            EXPECT_EQ(pixelBytes(image.get()), want) << x;
        }
    EXPECT_TRUE(log.reports().empty());
}

TEST(Set, ChecksAndTheirReports)
{
    ReportLog log;
    zofSet(nullptr, 0);
    ImagePtr fp = makeImage(makeShape(ZOF_DEPTH_32F, 1, 4, 4));
    // The snapshot shows that the refused 32F image was not written to; the two reports are then
    // compared in the order of the calls.
    const Bytes before = pixelBytes(fp.get());
    zofSet(fp.get(), 1);
    EXPECT_EQ(pixelBytes(fp.get()), before);
    EXPECT_EQ(log.reports(), (std::vector<Report>{
                                 {ZOF_STS_NULL_HEADER, "zofSet", "Incorrect Image", "zofsce", 395},
                                 {ZOF_STS_DEPTH, "zofSet", "You should use zofSetFP for this image",
                                  "zofsce", 397},
                             }));
}

TEST(Set, FillsWhileAStatusIsPending)
{
    ReportLog log;
    ImagePtr image = makeImage(makeShape(ZOF_DEPTH_16U, 2, 5, 5));
    const Bytes want = modelFill(image.get(), 9);
    // A status left over from earlier work must neither stop the fill nor be reported again by
    // zofSet. zofSetFP differs, as its own test with a pending status shows.
    zofSetErrStatus(ZOF_STS_BAD_ARGUMENT);
    zofSet(image.get(), 9);
    EXPECT_TRUE(log.reports().empty());
    EXPECT_EQ(pixelBytes(image.get()), want);
}

TEST(SetFP, FillsEverySampleOfTheRegionBitForBit)
{
    // Comparing bytes matters for -0.0f, which equals 0.0f as a number but has its sign bit set.
    for (float value : {1.5f, -0.0f, -3.25e-30f}) {
        ReportLog log;
        HostImage host = makeHostImage(makeShape(ZOF_DEPTH_32F, 3, 7, 5), 6);
        ZofImage *image = host.image.get();
        fillRandom(image, 3);
        setRoi(image, 0, 1, 2, 5, 2);
        uint32_t bits;
        // Copying the bytes reads the float's pattern without breaking the aliasing rules.
        memcpy(&bits, &value, 4);
        const Bytes want = modelFill(image, bits);
        zofSetFP(image, value);
        EXPECT_TRUE(log.reports().empty());
        EXPECT_EQ(image->depth, ZOF_DEPTH_32F);
        EXPECT_EQ(pixelBytes(image), want) << value;
    }
}

TEST(SetFP, ChecksAndTheirReports)
{
    ReportLog log;
    zofSetFP(nullptr, 0.0f);
    ImagePtr image = makeImage(makeShape(ZOF_DEPTH_8U, 1, 4, 4));
    zofSetFP(image.get(), 1.5f);
    EXPECT_EQ(getSample(image.get(), 0, 0), 0u);
    EXPECT_EQ(log.reports(), (std::vector<Report>{
                                 {ZOF_STS_BAD_ARGUMENT, "zofSetFP", "dstImage==0", "zofsce", 945},
                                 {ZOF_STS_DEPTH, "zofSetFP", "You should use zofSet for this image",
                                  "zofsce", 947},
                             }));
}

TEST(SetFP, PendingStatusFillsAndAddsTheBacktrace)
{
    ReportLog log;
    ImagePtr image = makeImage(makeShape(ZOF_DEPTH_32F, 1, 4, 3));
    // This is 1.5f in IEEE single format: sign 0, exponent field 127 and the top fraction bit set,
    // giving 1 + 0.5.
    const Bytes want = modelFill(image.get(), 0x3FC00000u);
    // zofSetFP adds its backtrace because a status is set after the fill, even though the fill
    // itself worked; the pixels are expected to be complete.
    zofSetErrStatus(ZOF_STS_NO_MEMORY);
    zofSetFP(image.get(), 1.5f);
    EXPECT_EQ(pixelBytes(image.get()), want);
    EXPECT_EQ(image->depth, ZOF_DEPTH_32F);
    EXPECT_EQ(log.reports(),
              (std::vector<Report>{{ZOF_STS_BACKTRACE, "zofSetFP", "", "zofsce", 950}}));
}

TEST(SetFP, AFailedFillIsReportedUnderBothNamesAndTheDepthRestored)
{
    ReportLog log;
    ImagePtr image = makeImage(makeShape(ZOF_DEPTH_32F, 1, 4, 3));
    const int size = image->imageSize;
    // A size of 0 makes the header check in zofSet fail after zofSetFP has accepted the image. The
    // inner report therefore comes first and the backtrace second.
    image->imageSize = 0;
    zofSetFP(image.get(), 2.0f);
    // The true size goes back before the image is used further or released.
    image->imageSize = size;
    EXPECT_EQ(image->depth, ZOF_DEPTH_32F);
    EXPECT_EQ(log.reports(), (std::vector<Report>{
                                 {ZOF_STS_IMAGE_SIZE, "zofSet", "Incorrect Image", "zofsce", 395},
                                 {ZOF_STS_BACKTRACE, "zofSetFP", "", "zofsce", 950},
                             }));
}

} // namespace

// ---- masked bit images: the fill through zofOr, zofXorS and zofAnd ----

namespace {

TEST(Set, MaskedBitImagesSetAndClearUnderTheMaskAndKeepTheMask)
{
    // The seed runs on through both loops, so each case starts from its own random pixels.
    unsigned seed = 50;
    for (int x = 0; x < 8; ++x)
        for (int value : {0, 1, 6, -7}) {
            ReportLog log;
            ImagePtr image = makeImage(makeShape(ZOF_DEPTH_1U, 1, 40, 4));
            fillRandom(image.get(), ++seed);
            setRoi(image.get(), 0, x, 1, 21, 3);
            ImagePtr mask = makeBitImage(30, 5, [](int px, int py) { return (px + py) % 3 != 0; });
            // The image region starts at bit x and the mask region at bit 7 - x. Their difference,
            // 2x - 7, is odd, so the two never line up within a byte. The mask region is also
            // wider and taller, which leaves 21 x 3 as the common size.
            setRoi(mask.get(), 0, 7 - x, 1, 23, 4);
            image->mask = mask.get();
            // A clear inverts the mask for the AND and must invert it back, so the mask's bytes
            // are compared as well as the image's.
            const Bytes maskBefore = pixelBytes(mask.get());
            // The sign decides and not the lowest bit: 6 sets although that bit is 0, and -7
            // clears although it is 1.
            const Bytes want = modelFill(image.get(), value > 0 ? 1u : 0u);
            zofSet(image.get(), value);
            EXPECT_EQ(image->mask, mask.get());
            image->mask = nullptr;
            EXPECT_TRUE(log.reports().empty());
            EXPECT_EQ(pixelBytes(image.get()), want) << x << " " << value;
            EXPECT_EQ(pixelBytes(mask.get()), maskBefore) << x << " " << value;
        }
}

// A mask's own mask narrows both the inversion and the AND, so the clear
// still touches only pixels under both, and the mask comes back whole.
TEST(Set, AMasksOwnMaskNarrowsTheClearAndTheMaskIsRestored)
{
    ReportLog log;
    ImagePtr image = makeBitImage(16, 2, [](int, int) { return 1; });
    ImagePtr mask = makeBitImage(16, 2, [](int px, int) { return px < 8; });
    ImagePtr inner = makeBitImage(16, 2, [](int px, int) { return px % 2; });
    // The masks form a chain, image to mask to inner, and both links are undone before the images
    // are released.
    mask->mask = inner.get();
    image->mask = mask.get();
    const Bytes maskBefore = pixelBytes(mask.get());
    zofSet(image.get(), 0);
    image->mask = nullptr;
    mask->mask = nullptr;
    EXPECT_TRUE(log.reports().empty());
    // The image starts as all ones, so only pixels 1, 3, 5 and 7 turn to 0. Pixel 2 is kept by the
    // inner mask and pixel 9 by the outer one.
    for (int px = 0; px < 16; ++px)
        EXPECT_EQ(getSample(image.get(), px, 1), (px < 8 && px % 2) ? 0u : 1u) << px;
    EXPECT_EQ(pixelBytes(mask.get()), maskBefore);
}

} // namespace
