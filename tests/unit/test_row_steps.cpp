// Rows of any byte step: a host may describe rows with more bytes than the
// row rule gives, and the step need not be a multiple of the sample size.
// Every operation then gives the samples it gives with the rule's step, and
// leaves the bytes between rows as they were.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "TovakZofHU.h"
#include "support/common/images.h"
#include "support/common/pixels.h"
#include "support/common/report_log.h"
#include "zofsce.h"

namespace {

const unsigned char kPadding = 0xA5;

// An image whose rows are exactly `step` bytes apart in a block of the
// test's own, the bytes past each row's samples holding kPadding.
struct SteppedImage {
    ImagePtr image;
    std::vector<unsigned char> data;
    int rowBytes = 0;
};

SteppedImage stepped(const ImageShape &shape, int step)
{
    SteppedImage s;
    s.image = makeHeader(shape);
    ZofImage *image = s.image.get();
    const int planes = shape.dataOrder == ZOF_ORDER_PLANAR ? shape.nChannels : 1;
    s.rowBytes = shape.width * bytesPerSample(shape.depth) * shape.nChannels / planes;
    image->widthStep = step;
    image->imageSize = step * shape.height * planes;
    // One byte more than the header describes, so that a read or write of
    // a whole word at a row's odd end shows as a changed last byte.
    s.data.assign(static_cast<size_t>(image->imageSize) + 1, kPadding);
    image->imageData = reinterpret_cast<char *>(s.data.data());
    return s;
}

// The samples of `from` (an image with the rule's step) into `to`.
void copySamples(const ZofImage *from, ZofImage *to)
{
    const int planes = from->dataOrder == ZOF_ORDER_PLANAR ? from->nChannels : 1;
    const int rowBytes = from->width * bytesPerSample(from->depth) * from->nChannels / planes;
    for (int p = 0; p < planes; ++p)
        for (int y = 0; y < from->height; ++y)
            memcpy(to->imageData + (static_cast<size_t>(p) * from->height + y) * to->widthStep,
                   from->imageData + (static_cast<size_t>(p) * from->height + y) * from->widthStep,
                   static_cast<size_t>(rowBytes));
}

// The image's samples row by row, without the bytes between rows.
std::vector<unsigned char> samplesOf(const ZofImage *image)
{
    const int planes = image->dataOrder == ZOF_ORDER_PLANAR ? image->nChannels : 1;
    const int rowBytes = image->width * bytesPerSample(image->depth) * image->nChannels / planes;
    std::vector<unsigned char> out;
    for (int p = 0; p < planes; ++p)
        for (int y = 0; y < image->height; ++y) {
            const auto *row = reinterpret_cast<const unsigned char *>(image->imageData) +
                              (static_cast<size_t>(p) * image->height + y) * image->widthStep;
            out.insert(out.end(), row, row + rowBytes);
        }
    return out;
}

// True when every byte outside the rows' samples still holds kPadding.
::testing::AssertionResult paddingKept(const SteppedImage &s)
{
    const ZofImage *image = s.image.get();
    const int planes = image->dataOrder == ZOF_ORDER_PLANAR ? image->nChannels : 1;
    for (size_t i = 0; i < s.data.size(); ++i) {
        const size_t row = i / image->widthStep, col = i % image->widthStep;
        const bool sample = row < static_cast<size_t>(image->height * planes) && col < static_cast<size_t>(s.rowBytes);
        if (!sample && s.data[i] != kPadding)
            return ::testing::AssertionFailure() << "byte " << i << " (row " << row << ", column " << col
                                                 << ") changed";
    }
    return ::testing::AssertionSuccess();
}

struct StepCase {
    unsigned depth;
    int nChannels, dataOrder, width, step;
};

std::string describe(const StepCase &c)
{
    return "depth " + std::to_string(c.depth & 0xFF) + (c.depth & ZOF_DEPTH_SIGN ? "s" : "") + ", " +
           std::to_string(c.nChannels) + (c.dataOrder ? " planes" : " channels") + ", step " +
           std::to_string(c.step);
}

// Steps of 17, 34, 35 and 4n + 1 bytes: none a multiple of the sample size
// but for 34 on 16-bit samples.  Images of 9 rows: the 8U blur's inner part
// starts beyond a 5 x 5 window's reach.
const StepCase kCases[] = {
    {ZOF_DEPTH_16U, 1, ZOF_ORDER_INTERLEAVED, 8, 17},  {ZOF_DEPTH_16S, 3, ZOF_ORDER_INTERLEAVED, 5, 35},
    {ZOF_DEPTH_16U, 3, ZOF_ORDER_PLANAR, 8, 17},       {ZOF_DEPTH_32S, 1, ZOF_ORDER_INTERLEAVED, 8, 34},
    {ZOF_DEPTH_32S, 2, ZOF_ORDER_INTERLEAVED, 4, 33},  {ZOF_DEPTH_32F, 3, ZOF_ORDER_PLANAR, 9, 37},
    {ZOF_DEPTH_32F, 3, ZOF_ORDER_INTERLEAVED, 2, 25},  {ZOF_DEPTH_16S, 2, ZOF_ORDER_PLANAR, 17, 35},
    // 8U rows padded by the host: the blur reads the inner part in place.
    {ZOF_DEPTH_8U, 3, ZOF_ORDER_INTERLEAVED, 7, 25},   {ZOF_DEPTH_8U, 1, ZOF_ORDER_INTERLEAVED, 40, 53},
};
const int kHeight = 9;

// A random image with the rule's step and its twin with the case's step.
struct Pair {
    ImagePtr rule;
    SteppedImage odd;
};

Pair makePair(const StepCase &c, unsigned seed)
{
    Pair p;
    const ImageShape shape = makeShape(c.depth, c.nChannels, c.width, kHeight, c.dataOrder);
    p.rule = randomImage(shape, seed);
    p.odd = stepped(shape, c.step);
    copySamples(p.rule.get(), p.odd.image.get());
    zofSetBorderMode(p.rule.get(), ZOF_BORDER_MIRROR, ZOF_BORDER_SIDE_ALL, 0);
    zofSetBorderMode(p.odd.image.get(), ZOF_BORDER_MIRROR, ZOF_BORDER_SIDE_ALL, 0);
    return p;
}

TEST(RowSteps, CopyGivesTheSamplesOfTheRulesStep)
{
    for (const StepCase &c : kCases) {
        SCOPED_TRACE(describe(c));
        ReportLog log;
        Pair src = makePair(c, 1), dst = makePair(c, 2);
        // Part of the image only, so that untouched samples are seen too.
        setRoi(src.rule.get(), 0, 1, 1, c.width - 1, kHeight - 2);
        setRoi(src.odd.image.get(), 0, 1, 1, c.width - 1, kHeight - 2);
        zofCopy(src.rule.get(), dst.rule.get());
        zofCopy(src.odd.image.get(), dst.odd.image.get());
        EXPECT_TRUE(log.reports().empty());
        EXPECT_EQ(samplesOf(dst.odd.image.get()), samplesOf(dst.rule.get()));
        EXPECT_TRUE(paddingKept(dst.odd));
        EXPECT_TRUE(paddingKept(src.odd));
    }
}

TEST(RowSteps, FillsGiveTheSamplesOfTheRulesStep)
{
    for (const StepCase &c : kCases) {
        SCOPED_TRACE(describe(c));
        ReportLog log;
        Pair image = makePair(c, 3);
        setRoi(image.rule.get(), c.nChannels > 1 ? 2 : 0, 1, 2, c.width, 3);
        setRoi(image.odd.image.get(), c.nChannels > 1 ? 2 : 0, 1, 2, c.width, 3);
        if (c.depth == ZOF_DEPTH_32F) {
            zofSetFP(image.rule.get(), -2.5f);
            zofSetFP(image.odd.image.get(), -2.5f);
        } else {
            zofSet(image.rule.get(), -12345);
            zofSet(image.odd.image.get(), -12345);
        }
        EXPECT_TRUE(log.reports().empty());
        EXPECT_EQ(samplesOf(image.odd.image.get()), samplesOf(image.rule.get()));
        EXPECT_TRUE(paddingKept(image.odd));
    }
}

TEST(RowSteps, BlurGivesTheSamplesOfTheRulesStep)
{
    for (const StepCase &c : kCases)
        for (int window : {3, 5})
            for (bool inPlace : {false, true}) {
                SCOPED_TRACE(describe(c) + ", window " + std::to_string(window) + (inPlace ? ", in place" : ""));
                ReportLog log;
                Pair src = makePair(c, 4), dst = makePair(c, 5);
                ZofImage *ruleDst = inPlace ? src.rule.get() : dst.rule.get();
                ZofImage *oddDst = inPlace ? src.odd.image.get() : dst.odd.image.get();
                zofBlur(src.rule.get(), ruleDst, window, window, window / 2, window / 2);
                zofBlur(src.odd.image.get(), oddDst, window, window, window / 2, window / 2);
                EXPECT_TRUE(log.reports().empty());
                EXPECT_EQ(samplesOf(oddDst), samplesOf(ruleDst));
                EXPECT_TRUE(paddingKept(src.odd));
                EXPECT_TRUE(paddingKept(dst.odd));
            }
}

} // namespace
