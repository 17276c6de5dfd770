// zofCopy on images in memory: the checks and their reports, the sticky
// status, the channel rule, the common region of ROIs and masks, and every
// depth and layout against a per-sample model.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "TovakZofHU.h"
#include "support/common/images.h"
#include "support/common/pixels.h"
#include "support/common/report_log.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Expected word for word in the refused rows of ChannelRuleTable; a change to the library's text
// has to be repeated here.
const char kChannelsMessage[] =
    "Number of processed channels of srcImage != Number of processed channels of dstImage";

// The function and file names are fixed, so a test states only the status, the text and the
// reported line. Those lines are positions in the library source, and edits there that move a
// check make these expectations fail.
Report copyReport(int status, const std::string &message, int line)
{
    return {status, "zofCopy", message, "zofsce", line};
}

// ---- the reference model ----

// The destination's pixel block after a copy from src through the masks
// (each read from its own ROI origin; a pixel is written where all are 1).
Bytes modelCopy(const ZofImage *src, const ZofImage *dst,
                const std::vector<const ZofImage *> &masks = {})
{
    // Starting from the destination's current bytes means that whatever the loops below don't
    // write, such as row padding, pixels outside the region and unselected channels, is expected
    // to stay unchanged.
    Bytes bytes = pixelBytes(dst);
    // The shadow header keeps the destination's geometry and ROI but points at the local bytes, so
    // setSample fills the expected result and the real destination is untouched. The vector must
    // not be resized while the shadow is in use.
    ZofImage shadow = *dst;
    shadow.imageData = reinterpret_cast<char *>(bytes.data());
    const RoiAnchor s = roiAnchor(src), d = roiAnchor(dst);
    // The region is the smallest height and width among the two images and all masks. A 9 x 6
    // source ROI, an 8 x 6 destination ROI and a mask with 4 x 9 left after its origin give 4 x 6.
    int height = std::min(s.height, d.height), width = std::min(s.width, d.width);
    for (const ZofImage *m : masks) {
        height = std::min(height, roiAnchor(m).height);
        width = std::min(width, roiAnchor(m).width);
    }
    int sFirst, sCount, dFirst, dCount;
    // Only the source count drives the loop below; dCount is never compared. Callers must pass
    // images with equal counts, which is why ChannelRuleTable doesn't call the model for refused
    // pairs.
    processedChannels(src, &sFirst, &sCount);
    processedChannels(dst, &dFirst, &dCount);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            bool on = true;
            // The same (x, y) is added to each mask's own origin, so masks with different offsets
            // still line up with the region. Without masks the flag stays true and every pixel of
            // the region is written.
            for (const ZofImage *m : masks)
                on = on && getSample(m, roiAnchor(m).x + x, roiAnchor(m).y + y) != 0;
            if (!on)
                continue;
            // Channels are paired by position within each side's processed range, not by absolute
            // index: channel of interest 1 of the source can land in channel 3 of the destination.
            for (int k = 0; k < sCount; ++k)
                setSample(&shadow, d.x + x, d.y + y, dFirst + k,
                          getSample(src, s.x + x, s.y + y, sFirst + k));
        }
    return bytes;
}

// A mask owned by the image it is attached to (released with it).
ZofImage *attachCheckerMask(ZofImage *image, int width, int height, int roiX, int roiY, int period)
{
    // Runs of period equal pixels, inverted on every other row. With period 2, row 0 reads 0 0 1 1
    // 0 0 1 1 and row 1 reads 1 1 0 0 1 1 0 0.
    ImagePtr mask = makeBitImage(width, height, [&](int x, int y) { return (x / period + y) % 2; });
    // The ROI runs from the given origin to the far corner, so 12 x 9 with origin (3, 1) leaves 9
    // x 8. With origin (0, 0) the mask gets no ROI at all, which covers that case too.
    if (roiX || roiY)
        setRoi(mask.get(), 0, roiX, roiY, width - roiX, height - roiY);
    // Ownership passes to the image here; the returned pointer is only borrowed and is valid as
    // long as the image keeps the mask.
    image->mask = mask.release();
    return image->mask;
}

// ---- checks and reports ----

TEST(Copy, InvalidImagesAreReportedWithTheValidatorsStatus)
{
    ReportLog log;
    ImagePtr good = makeImage(makeShape(ZOF_DEPTH_8U, 1, 4, 4));
    // Each of the three calls is expected to report although the earlier ones failed: these header
    // checks run even with an error status pending.
    zofCopy(nullptr, good.get());
    zofCopy(good.get(), nullptr);
    ImagePtr badMask = makeImage(makeShape(ZOF_DEPTH_8U, 1, 4, 4));
    ImagePtr wrongDepthMask = makeImage(makeShape(ZOF_DEPTH_8U, 1, 4, 4));
    // An 8-bit mask is the only thing wrong with this image. The source is valid, so the report
    // has to come from the destination check.
    badMask->mask = wrongDepthMask.get();
    zofCopy(good.get(), badMask.get());
    // wrongDepthMask has its own ImagePtr and is destroyed before badMask. Left attached, it would
    // be released a second time along with the image.
    badMask->mask = nullptr;
    // The last field tells the two checks apart: 61 for a bad source, 62 for a bad destination.
    EXPECT_EQ(log.reports(), (std::vector<Report>{
                                 copyReport(ZOF_STS_NULL_HEADER, "Incorrect Image", 61),
                                 copyReport(ZOF_STS_NULL_HEADER, "Incorrect Image", 62),
                                 copyReport(ZOF_STS_MASK_DEPTH, "Incorrect Image", 62),
                             }));
}

// The soft checks don't stop at the first failure. Each mismatch adds its own report, in the order
// depth, origin, data order, and only then does the copy end.
TEST(Copy, SoftChecksAllReportInOrderThenNothingIsCopied)
{
    struct Case {
        const char *name;
        ImageShape src, dst;
        int dstOrigin;
        std::vector<std::string> messages;
    };
    // The last case also has unequal channel counts, 1 against 3, yet expects no channel message:
    // the copy has ended before that rule is reached. It also shows that one single-channel side
    // is not enough to excuse different data orders.
    const std::vector<Case> cases = {
        {"depth",
         makeShape(ZOF_DEPTH_8U, 1, 4, 4),
         makeShape(ZOF_DEPTH_8S, 1, 4, 4),
         0,
         {"srcImage->depth != dstImage->depth"}},
        {"depth and origin",
         makeShape(ZOF_DEPTH_8U, 1, 4, 4),
         makeShape(ZOF_DEPTH_16U, 1, 4, 4),
         1,
         {"srcImage->depth != dstImage->depth", "srcImage->origin != dstImage->origin"}},
        {"all three",
         makeShape(ZOF_DEPTH_8U, 3, 4, 4, ZOF_ORDER_PLANAR),
         makeShape(ZOF_DEPTH_16U, 3, 4, 4),
         1,
         {"srcImage->depth != dstImage->depth", "srcImage->origin != dstImage->origin",
          "srcImage->dataOrder != dstImage->dataOrder"}},
        {"data order",
         makeShape(ZOF_DEPTH_8U, 3, 4, 4, ZOF_ORDER_PLANAR),
         makeShape(ZOF_DEPTH_8U, 3, 4, 4),
         0,
         {"srcImage->dataOrder != dstImage->dataOrder"}},
        {"data order, one side single-channel",
         makeShape(ZOF_DEPTH_8U, 1, 4, 4, ZOF_ORDER_PLANAR),
         makeShape(ZOF_DEPTH_8U, 3, 4, 4),
         0,
         {"srcImage->dataOrder != dstImage->dataOrder"}},
    };
    for (const Case &c : cases) {
        ReportLog log;
        ImagePtr src = randomImage(c.src, 1), dst = randomImage(c.dst, 2);
        // Only the header field changes; the pixels stay as filled. Cases with origin 0 expect no
        // origin message, so they rely on the source's origin being 0.
        dst->origin = c.dstOrigin;
        const Bytes before = pixelBytes(dst.get());
        zofCopy(src.get(), dst.get());
        std::vector<Report> want;
        for (const std::string &m : c.messages)
            want.push_back(copyReport(ZOF_STS_BAD_ARGUMENT, m, 63));
        EXPECT_EQ(log.reports(), want) << c.name;
        EXPECT_EQ(pixelBytes(dst.get()), before) << c.name;
    }
}

// With one channel on both sides, interleaved and planar storage describe the same rows, so the
// mismatch is accepted. Twelve pixels at one bit end in the middle of a byte.
TEST(Copy, DataOrdersMayDifferForSingleChannelAndBitImages)
{
    for (unsigned depth : {ZOF_DEPTH_8U, ZOF_DEPTH_1U}) {
        ReportLog log;
        ImagePtr src = randomImage(makeShape(depth, 1, 12, 3, ZOF_ORDER_PLANAR), 3);
        ImagePtr dst = randomImage(makeShape(depth, 1, 12, 3), 4);
        const Bytes want = modelCopy(src.get(), dst.get());
        zofCopy(src.get(), dst.get());
        EXPECT_TRUE(log.reports().empty());
        EXPECT_EQ(pixelBytes(dst.get()), want);
    }
}

TEST(Copy, PendingStatusStopsTheCopyUntilCleared)
{
    ReportLog log;
    ImagePtr src = randomImage(makeShape(ZOF_DEPTH_16S, 2, 5, 3), 5);
    ImagePtr dst = randomImage(makeShape(ZOF_DEPTH_16S, 2, 5, 3), 6);
    const Bytes before = pixelBytes(dst.get());
    // Computed before either call. It still holds for the second copy because the first must leave
    // the destination as it was.
    const Bytes want = modelCopy(src.get(), dst.get());
    // The status is set directly, with no failing call before it. The valid copy that follows must
    // neither run nor add a report of its own.
    zofSetErrStatus(ZOF_STS_BAD_ARGUMENT);
    zofCopy(src.get(), dst.get());
    EXPECT_TRUE(log.reports().empty());
    EXPECT_EQ(pixelBytes(dst.get()), before);
    zofSetErrStatus(0);
    zofCopy(src.get(), dst.get());
    EXPECT_TRUE(log.reports().empty());
    EXPECT_EQ(pixelBytes(dst.get()), want);
}

// Source and destination are the same header here, so the call must succeed silently and leave
// every byte, padding included, as it was.
TEST(Copy, AnImageCopiedOntoItselfIsLeftAlone)
{
    ReportLog log;
    ImagePtr image = randomImage(makeShape(ZOF_DEPTH_8U, 3, 5, 3), 7);
    const Bytes before = pixelBytes(image.get());
    zofCopy(image.get(), image.get());
    EXPECT_TRUE(log.reports().empty());
    EXPECT_EQ(pixelBytes(image.get()), before);
}

// ---- channel rule ----

TEST(Copy, ChannelRuleTable)
{
    struct Side {
        int nChannels, alphaChannel, coi; // coi < 0: no ROI
    };
    struct Case {
        Side src, dst;
        bool refused;
    };
    // A pair is refused when the processed channel counts differ. Without a channel of interest
    // the alpha channel is not counted, so {4, 4, -1} counts 3 and fits three channels, while {4,
    // 0, -1} counts 4 and doesn't. A channel of interest always counts 1, even when it is the
    // alpha channel.
    const std::vector<Case> cases = {
        {{3, 0, 2}, {1, 0, -1}, false},  // channel 2 alone
        {{3, 0, 0}, {1, 0, -1}, true},   // three channels into one
        {{4, 4, -1}, {3, 0, -1}, false}, // the alpha channel is left out
        {{4, 4, 0}, {3, 0, 0}, false},
        {{3, 0, -1}, {4, 4, -1}, false}, // the destination's alpha keeps its values
        {{3, 0, -1}, {3, 0, 3}, true},
        {{1, 0, -1}, {3, 0, 2}, false}, // into channel 2 alone
        {{3, 0, 1}, {3, 0, 3}, false},
        {{4, 4, 4}, {1, 0, -1}, false}, // the alpha channel chosen as channel of interest
        {{2, 2, -1}, {1, 0, -1}, false},
        {{4, 0, -1}, {3, 0, -1}, true},
    };
    for (int order : {ZOF_ORDER_INTERLEAVED, ZOF_ORDER_PLANAR})
        for (const Case &c : cases) {
            // One log per case keeps the reports apart. Accepted rows follow refused ones and must
            // copy, so each case also has to begin with a clear error status.
            ReportLog log;
            ImagePtr src = randomImage(
                makeShape(ZOF_DEPTH_8U, c.src.nChannels, 7, 4, order, c.src.alphaChannel), 10);
            // The sizes differ on purpose, but with or without the ROIs below the common region is
            // 6 x 4: 7 x 4 or 6 x 4 on the source side, 6 x 5 or 6 x 4 on the destination side.
            ImagePtr dst = randomImage(
                makeShape(ZOF_DEPTH_8U, c.dst.nChannels, 6, 5, order, c.dst.alphaChannel), 11);
            if (c.src.coi >= 0)
                setRoi(src.get(), c.src.coi, 1, 0, 6, 4);
            if (c.dst.coi >= 0)
                setRoi(dst.get(), c.dst.coi, 0, 1, 6, 4);
            const Bytes before = pixelBytes(dst.get());
            // For a refused pair the model would write as many channels as the source has, so the
            // untouched bytes are the expectation instead.
            const Bytes want = c.refused ? before : modelCopy(src.get(), dst.get());
            zofCopy(src.get(), dst.get());
            const std::string what =
                "order " + std::to_string(order) + " src " + std::to_string(c.src.nChannels) + "/" +
                std::to_string(c.src.coi) + " dst " + std::to_string(c.dst.nChannels) + "/" +
                std::to_string(c.dst.coi);
            if (c.refused)
                EXPECT_EQ(log.reports(), (std::vector<Report>{copyReport(ZOF_STS_BAD_ARGUMENT,
                                                                         kChannelsMessage, 281)}))
                    << what;
            else
                EXPECT_TRUE(log.reports().empty()) << what;
            EXPECT_EQ(pixelBytes(dst.get()), want) << what;
        }
}

// Checked against literal values rather than modelCopy, so an error in the model's channel
// arithmetic can't hide here. The pixels are (1, 2, 3) and (4, 5, 6); channels of interest count
// from 1, so channel 2 yields 2 and 5.
TEST(Copy, CoiTwoOfRgbIntoOneChannelCopiesChannelTwoOnly)
{
    ReportLog log;
    ImagePtr src = makeImage(makeShape(ZOF_DEPTH_8U, 3, 2, 1));
    ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 1, 2, 1));
    const unsigned char rgb[6] = {1, 2, 3, 4, 5, 6};
    // One memcpy is enough because the image has a single row; with more rows, widthStep would
    // have to be respected.
    memcpy(src->imageData, rgb, 6);
    setRoi(src.get(), 2, 0, 0, 2, 1);
    zofCopy(src.get(), dst.get());
    EXPECT_EQ(getSample(dst.get(), 0, 0), 2u);
    EXPECT_EQ(getSample(dst.get(), 1, 0), 5u);
}

// ---- region ----

TEST(Copy, CommonRegionIsAnchoredAtEachRoiOriginAndPaddingIsKept)
{
    ReportLog log;
    ImagePtr src = randomImage(makeShape(ZOF_DEPTH_8U, 3, 12, 13), 20);
    // The source offers 10 x 10 from (2, 3) and the destination 6 x 8 from (1, 0), so 6 x 8 pixels
    // are copied and source pixel (2, 3) lands on (1, 0).
    setRoi(src.get(), 0, 2, 3, 10, 10);
    HostImage dst = makeHostImage(makeShape(ZOF_DEPTH_8U, 3, 9, 9), 5);
    fillRandom(dst.image.get(), 21);
    setRoi(dst.image.get(), 0, 1, 0, 6, 8);
    const Bytes before = pixelBytes(dst.image.get());
    const Bytes want = modelCopy(src.get(), dst.image.get());
    zofCopy(src.get(), dst.image.get());
    EXPECT_TRUE(log.reports().empty());
    EXPECT_EQ(pixelBytes(dst.image.get()), want);
    // The 6 x 8 region and nothing else changed.
    int changedRows = 0;
    // This compares the model's result with the old bytes, proving that the expectation isn't a
    // copy that does nothing. Rows 0 to 7 must differ and row 8, below the ROI, must not.
    for (int y = 0; y < 9; ++y)
        changedRows += memcmp(&want[y * dst.image->widthStep], &before[y * dst.image->widthStep],
                              dst.image->widthStep) != 0;
    EXPECT_EQ(changedRows, 8);
}

TEST(Copy, RoisAreClippedToTheirImagesAndAnEmptyRegionCopiesNothing)
{
    ReportLog log;
    ImagePtr src = randomImage(makeShape(ZOF_DEPTH_32F, 1, 8, 8), 22);
    ImagePtr dst = randomImage(makeShape(ZOF_DEPTH_32F, 1, 8, 8), 23);
    // The ROI asks for 10 x 10 from (5, 5), but an 8 x 8 image has only columns and rows 5 to 7
    // left.
    setRoi(dst.get(), 0, 5, 5, 10, 10);
    Bytes want = modelCopy(src.get(), dst.get()); // 3 x 3
    zofCopy(src.get(), dst.get());
    EXPECT_EQ(pixelBytes(dst.get()), want);
    // Column 8 is one past the last column, so nothing of this ROI lies inside the image. The
    // expected bytes are those left by the first copy, and the empty region is no error.
    setRoi(dst.get(), 0, 8, 0, 4, 4);
    want = pixelBytes(dst.get());
    zofCopy(src.get(), dst.get());
    EXPECT_EQ(pixelBytes(dst.get()), want);
    EXPECT_TRUE(log.reports().empty());
}

// ---- depths, layouts and masks ----

TEST(Copy, DepthLayoutAndMaskTableMatchesTheModel)
{
    struct Layout {
        const char *name;
        int srcChannels, srcAlpha, srcCoi, dstChannels, dstAlpha, dstCoi, order;
    };
    // Six layouts, six depths and four mask choices make 144 copies. The rows mix whole pixels,
    // whole planes, skipped alpha channels and single chosen channels, each pair with equal
    // processed counts.
    const std::vector<Layout> layouts = {
        {"pixel rows", 3, 0, -1, 3, 0, -1, ZOF_ORDER_INTERLEAVED},
        {"plane rows", 3, 0, -1, 3, 0, -1, ZOF_ORDER_PLANAR},
        {"pixel, alpha on both", 4, 4, -1, 4, 4, -1, ZOF_ORDER_INTERLEAVED},
        {"pixel, coi into one channel", 3, 0, 3, 1, 0, 0, ZOF_ORDER_INTERLEAVED},
        {"plane, coi into coi", 3, 0, 2, 2, 0, 1, ZOF_ORDER_PLANAR},
        {"plane, alpha into three", 4, 4, -1, 3, 0, -1, ZOF_ORDER_PLANAR},
    };
    // One-bit images are left out here; the bit tests further down cover them at many bit offsets.
    const unsigned depths[] = {ZOF_DEPTH_8U,  ZOF_DEPTH_8S,  ZOF_DEPTH_16U,
                               ZOF_DEPTH_16S, ZOF_DEPTH_32S, ZOF_DEPTH_32F};
    unsigned seed = 100;
    for (unsigned depth : depths)
        for (const Layout &l : layouts)
            for (int masks = 0; masks < 4; ++masks) { // none, source, destination, both
                ReportLog log;
                HostImage src =
                    makeHostImage(makeShape(depth, l.srcChannels, 11, 7, l.order, l.srcAlpha), 3);
                HostImage dst =
                    makeHostImage(makeShape(depth, l.dstChannels, 10, 8, l.order, l.dstAlpha), 1);
                fillRandom(src.image.get(), ++seed);
                fillRandom(dst.image.get(), ++seed);
                // The source always gets a ROI, with a negative coi turned into 0 for all
                // channels. The destination gets one only when its coi is 0 or more, so
                // whole-image destinations are covered as well.
                setRoi(src.image.get(), l.srcCoi < 0 ? 0 : l.srcCoi, 2, 1, 9, 6);
                if (l.dstCoi >= 0)
                    setRoi(dst.image.get(), l.dstCoi, 1, 2, 8, 6);
                // modelCopy doesn't look at image->mask, so every mask that is attached must also
                // be put in this list.
                std::vector<const ZofImage *> maskList;
                if (masks & 1)
                    maskList.push_back(attachCheckerMask(src.image.get(), 12, 9, 3, 1, 2));
                // This mask's ROI is 4 x 9, so it also narrows the copied region to four columns.
                // Its period of 3 against the source mask's 2 makes the two disagree at some
                // pixels, where nothing may be written.
                if (masks & 2)
                    maskList.push_back(attachCheckerMask(dst.image.get(), 9, 9, 5, 0, 3));
                const Bytes want = modelCopy(src.image.get(), dst.image.get(), maskList);
                zofCopy(src.image.get(), dst.image.get());
                EXPECT_TRUE(log.reports().empty());
                EXPECT_EQ(pixelBytes(dst.image.get()), want)
                    << "depth " << std::hex << depth << std::dec << ", " << l.name << ", masks "
                    << masks;
            }
}

TEST(Copy, OneMaskSharedByBothImagesIsHonouredOnce)
{
    ReportLog log;
    ImagePtr src = randomImage(makeShape(ZOF_DEPTH_16U, 1, 9, 5), 30);
    ImagePtr dst = randomImage(makeShape(ZOF_DEPTH_16U, 1, 9, 5), 31);
    // The destination owns the mask and the source only borrows it. The mask's ROI starts at
    // column 1, which limits the copy to 8 x 5.
    ZofImage *mask = attachCheckerMask(dst.get(), 9, 5, 1, 0, 1);
    src->mask = mask;
    const Bytes want = modelCopy(src.get(), dst.get(), {mask});
    zofCopy(src.get(), dst.get());
    // The source must drop the borrowed mask before the images are destroyed, or the mask would be
    // released twice.
    src->mask = nullptr;
    EXPECT_TRUE(log.reports().empty());
    EXPECT_EQ(pixelBytes(dst.get()), want);
}

TEST(Copy, BitImagesAtEveryBitOffset)
{
    ReportLog log;
    unsigned seed = 200;
    // Offsets up to 9 pass a byte boundary, so both starts within the first byte and starts in the
    // second are tried.
    for (int sx = 0; sx < 10; ++sx)
        for (int dx = 0; dx < 10; dx += 3) {
            HostImage src = makeHostImage(makeShape(ZOF_DEPTH_1U, 1, 40, 3), 1);
            ImagePtr dst = randomImage(makeShape(ZOF_DEPTH_1U, 1, 33, 4), ++seed);
            fillRandom(src.image.get(), ++seed);
            // The source ROI sets the width, 13 to 17 bits against the destination's 20, so the
            // last bit falls at varying places in its byte. At the largest offset, 9 + 17 = 26
            // still fits in 40.
            setRoi(src.image.get(), 0, sx, 0, 13 + sx % 5, 3);
            setRoi(dst.get(), 0, dx, 1, 20, 3);
            const Bytes want = modelCopy(src.image.get(), dst.get());
            zofCopy(src.image.get(), dst.get());
            EXPECT_EQ(pixelBytes(dst.get()), want) << sx << " " << dx;
        }
    EXPECT_TRUE(log.reports().empty());
}

} // namespace

// ---- masked bit images: the copy through zofSet, zofAnd and zofOr ----

namespace {

// Each copy covers 19 x 3 pixels, because every mask ROI is at least 23 wide and 4 high. The
// source, destination and mask offsets vary, so the bits rarely line up.
TEST(Copy, MaskedBitImagesAtEveryBitOffset)
{
    unsigned seed = 300;
    for (int sx = 0; sx < 8; ++sx)
        for (int dx = 0; dx < 8; dx += 3)
            for (int masks = 1; masks < 4; ++masks) { // source, destination, both
                ReportLog log;
                ImagePtr src = randomImage(makeShape(ZOF_DEPTH_1U, 1, 40, 4), ++seed);
                ImagePtr dst = randomImage(makeShape(ZOF_DEPTH_1U, 1, 36, 5), ++seed);
                setRoi(src.get(), 0, sx, 1, 19, 3);
                setRoi(dst.get(), 0, dx, 0, 25, 5);
                std::vector<const ZofImage *> maskList;
                // At sx = 5 the offset is (5 + 3) % 8 = 0 and the mask gets no ROI; at the other
                // values it has one.
                if (masks & 1)
                    maskList.push_back(attachCheckerMask(src.get(), 30, 4, (sx + 3) % 8, 0, 2));
                if (masks & 2)
                    maskList.push_back(attachCheckerMask(dst.get(), 30, 6, 7 - dx % 8, 1, 3));
                std::vector<Bytes> maskBytes;
                for (const ZofImage *m : maskList)
                    maskBytes.push_back(pixelBytes(m));
                // Kept to show that the copy hands both headers back with the same masks attached,
                // whatever it does with them on the way.
                ZofImage *srcMask = src->mask, *dstMask = dst->mask;
                const Bytes srcBytes = pixelBytes(src.get());
                const Bytes want = modelCopy(src.get(), dst.get(), maskList);
                zofCopy(src.get(), dst.get());
                const std::string what = std::to_string(sx) + " " + std::to_string(dx) + " masks " +
                                         std::to_string(masks);
                EXPECT_TRUE(log.reports().empty()) << what;
                EXPECT_EQ(pixelBytes(dst.get()), want) << what;
                // Headers, masks and the source as they were.
                EXPECT_EQ(src->mask, srcMask);
                EXPECT_EQ(dst->mask, dstMask);
                EXPECT_EQ(pixelBytes(src.get()), srcBytes) << what;
                for (size_t i = 0; i < maskList.size(); ++i)
                    EXPECT_EQ(pixelBytes(maskList[i]), maskBytes[i]) << what;
            }
}

// Whole images of one geometry: the bitwise steps may work on whole pixel
// blocks, and the destination's row padding must still come out unchanged.
TEST(Copy, MaskedBitCopyOfWholeImagesKeepsRowPadding)
{
    // A row of 20 one-bit pixels fills two bytes and half of a third, so even without ROIs each
    // row ends in bits that belong to no pixel.
    for (unsigned seed = 0; seed < 8; ++seed) {
        ReportLog log;
        ImagePtr src = randomImage(makeShape(ZOF_DEPTH_1U, 1, 20, 3), 60 + seed);
        ImagePtr dst = randomImage(makeShape(ZOF_DEPTH_1U, 1, 20, 3), 70 + seed);
        ZofImage *mask = attachCheckerMask(dst.get(), 20, 3, 0, 0, 3);
        // The helper is used only to create and attach the mask; random content replaces its
        // checker pattern.
        fillRandom(mask, 80 + seed);
        const Bytes want = modelCopy(src.get(), dst.get(), {mask});
        zofCopy(src.get(), dst.get());
        EXPECT_TRUE(log.reports().empty());
        EXPECT_EQ(pixelBytes(dst.get()), want) << seed;
    }
}

TEST(Copy, MaskedBitCopyKeepsTheMasksOwnMaskOutOfTheMaskCopy)
{
    ReportLog log;
    ImagePtr src = randomImage(makeShape(ZOF_DEPTH_1U, 1, 16, 2), 40);
    ImagePtr dst = randomImage(makeShape(ZOF_DEPTH_1U, 1, 16, 2), 41);
    ZofImage *mask = attachCheckerMask(dst.get(), 16, 2, 0, 0, 1);
    // All zeros, so if this inner mask were honoured while the outer one is being copied, the
    // outer mask's bits would be lost and the result would differ from the model, which is given
    // only the outer mask.
    ImagePtr maskOfMask = makeBitImage(16, 2, [](int, int) { return 0; });
    mask->mask = maskOfMask.get();
    const Bytes want = modelCopy(src.get(), dst.get(), {mask});
    zofCopy(src.get(), dst.get());
    EXPECT_EQ(mask->mask, maskOfMask.get());
    // maskOfMask is owned by its ImagePtr and must be detached before the destination releases the
    // mask that points to it.
    mask->mask = nullptr;
    EXPECT_TRUE(log.reports().empty());
    EXPECT_EQ(pixelBytes(dst.get()), want);
}

} // namespace

namespace {

// A source mask whose only channel is its alpha channel has no channel to
// combine: the AND refuses it and the copy adds its back-trace and stops.
TEST(Copy, AFailedMaskCombinationEndsTheCopyWithABacktrace)
{
    ReportLog log;
    ImagePtr src = randomImage(makeShape(ZOF_DEPTH_8U, 1, 8, 4), 90);
    ImagePtr dst = randomImage(makeShape(ZOF_DEPTH_8U, 1, 8, 4), 91);
    // Marking the only channel as alpha leaves this mask with 0 processed channels against 1. The
    // destination needs a mask as well, since with a single mask there would be nothing to
    // combine.
    attachCheckerMask(src.get(), 8, 4, 0, 0, 1)->alphaChannel = 1;
    attachCheckerMask(dst.get(), 8, 4, 0, 0, 2);
    const Bytes before = pixelBytes(dst.get());
    zofCopy(src.get(), dst.get());
    EXPECT_EQ(pixelBytes(dst.get()), before);
    // The order matters: the inner zofAnd reports the cause first, then zofCopy adds a back-trace
    // entry with an empty message.
    EXPECT_EQ(log.reports(),
              (std::vector<Report>{
                  {ZOF_STS_BAD_ARGUMENT, "zofAnd", "(nChSrcA != nChDst)", "zofand", 1638},
                  copyReport(ZOF_STS_BACKTRACE, "", 77),
              }));
}

} // namespace
