// Image headers, pixel data, ROIs, clone and border modes.
#include <gtest/gtest.h>

#include <limits.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "ownmem.h"
#include "support/common/images.h"
#include "support/common/report_log.h"
#include "support/common/seam.h"
#include "zofalloc.h"

namespace {

// One row-rule case: the arguments of a header and the widthStep and imageSize it must get. The
// order of the fields differs from the shape passed to makeHeader, which takes width and height
// before the data order, so the test passes them by name.
struct RowCase {
    unsigned depth;
    int nChannels, dataOrder, width, height, align;
    int widthStep, imageSize;
};

TEST(CreateImageHeader, RowRule)
{
    // A row is its samples in bits, rounded up to whole bytes and then to the alignment.
    // Interleaved rows hold every channel, planar rows one. 1U at width 10 is 10 bits, 2 bytes,
    // padded to 8, and three rows make 24. The planar 8U case has rows of 5 padded to 8, so 8 * 2
    // rows * 3 planes gives 48.
    const RowCase cases[] = {
        {ZOF_DEPTH_8U, 3, 0, 3, 1, 4, 12, 12},
        {ZOF_DEPTH_8U, 3, 0, 3, 1, 32, 32, 32},
        {ZOF_DEPTH_1U, 1, 0, 10, 3, 8, 8, 24},
        {ZOF_DEPTH_8U, 3, 1, 5, 2, 4, 8, 48},
        {ZOF_DEPTH_16S, 2, 0, 7, 3, 16, 32, 96},
        {ZOF_DEPTH_32F, 4, 1, 9, 2, 4, 36, 288},
        {ZOF_DEPTH_1U, 1, 0, 33, 1, 4, 8, 8},
    };
    for (const RowCase &c : cases) {
        ImagePtr h = makeHeader({c.depth, c.nChannels, c.width, c.height, c.dataOrder, c.align});
        ASSERT_TRUE(h);
        EXPECT_EQ(h->widthStep, c.widthStep) << c.width << "x" << c.nChannels;
        EXPECT_EQ(h->imageSize, c.imageSize) << c.width << "x" << c.nChannels;
    }
}

TEST(CreateImageHeader, FieldsOfTheNewHeader)
{
    // The ROI and the tile info live on the stack and the header only points to them, so the
    // release at the end names the header alone.
    ZofROI roi{1, 2, 3, 4, 5};
    ZofTileInfo tile{};
    // The two strings probe how names are stored: "RGBAX" is longer than the four-byte field, and
    // "B\0GR" ends early. Four characters of the first are kept, while nothing after the
    // terminator of the second is copied and the rest of its field is zero.
    ZofImage *h = zofCreateImageHeader(4, 4, ZOF_DEPTH_16U, "RGBAX", "B\0GR", 1, 1, 16, 10, 20,
                                       &roi, nullptr, 77, &tile);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->headerSize, static_cast<int>(sizeof(ZofImage)));
    EXPECT_EQ(h->headerId, 0);
    EXPECT_EQ(h->nChannels, 4);
    EXPECT_EQ(h->alphaChannel, 4);
    EXPECT_EQ(h->depth, ZOF_DEPTH_16U);
    EXPECT_EQ(memcmp(h->colorModel, "RGBA", 4), 0);
    EXPECT_EQ(memcmp(h->channelSeq, "B\0\0\0", 4), 0);
    EXPECT_EQ(h->dataOrder, 1);
    EXPECT_EQ(h->origin, 1);
    EXPECT_EQ(h->align, 16);
    EXPECT_EQ(h->width, 10);
    EXPECT_EQ(h->height, 20);
    EXPECT_EQ(h->roi, &roi);
    EXPECT_EQ(h->mask, nullptr);
    EXPECT_EQ(h->imageTag, 77);
    EXPECT_EQ(h->tileInfo, &tile);
    EXPECT_EQ(h->imageData, nullptr);
    EXPECT_EQ(h->imageDataBase, nullptr);
    EXPECT_EQ(h->widthStep, 32);
    // Ten 16-bit samples are 20 bytes, padded to 32 by the alignment of 16. The order is planar,
    // so the size is 32 * 20 rows * 4 planes.
    EXPECT_EQ(h->imageSize, 32 * 20 * 4);
    for (int side = 0; side < 4; ++side) {
        EXPECT_EQ(h->borderModes[side], ZOF_BORDER_CONST);
        EXPECT_EQ(h->borderConsts[side], 0);
    }
    EXPECT_EQ(reinterpret_cast<uintptr_t>(h) % 32, 0u);
    zofDeallocate(h, ZOF_FREE_HEADER);
}

// Arguments for one refused header and the status expected. With `colours` false the colour model
// is passed as a null pointer.
struct CreateCase {
    const char *what;
    int nChannels, alpha;
    unsigned depth;
    bool colours;
    int order, origin, align, width, height;
    int status;
};

TEST(CreateImageHeader, ChecksInOrderFirstFailureWins)
{
    // Several rows break two rules at once, so the status shows which check runs first: no
    // channels together with height 0 gives -10, not -15, and a null colour model with depth 7
    // gives -14, not -17. The later rows are valid up to the argument they test. In the order row,
    // for example, alpha channel 3 of 3 passes and the check after it fails.
    const CreateCase cases[] = {
        {"size before channels", 0, 0, ZOF_DEPTH_8U, true, 0, 0, 4, 5, 0, -10},
        {"width", 1, 0, ZOF_DEPTH_8U, true, 0, 0, 4, -1, 5, -10},
        {"channels", 0, 0, ZOF_DEPTH_8U, true, 0, 0, 4, 5, 5, -15},
        {"1U channels before colours", 2, 0, ZOF_DEPTH_1U, false, 0, 0, 4, 5, 5, -16},
        {"colours before depth", 1, 0, 7, false, 0, 0, 4, 5, 5, -14},
        {"depth", 1, 0, 7, true, 0, 0, 4, 5, 5, -17},
        {"signed 1U", 1, 0, ZOF_DEPTH_SIGN | 1, true, 0, 0, 4, 5, 5, -17},
        {"alpha", 3, 2, ZOF_DEPTH_8U, true, 0, 0, 4, 5, 5, -18},
        {"order", 3, 3, ZOF_DEPTH_8U, true, 2, 0, 4, 5, 5, -19},
        {"origin", 3, 0, ZOF_DEPTH_8U, true, 1, -1, 4, 5, 5, -20},
        {"align", 3, 0, ZOF_DEPTH_8U, true, 1, 1, 2, 5, 5, -21},
        {"align 64", 3, 0, ZOF_DEPTH_8U, true, 1, 1, 64, 5, 5, -21},
    };
    for (const CreateCase &c : cases) {
        // A new log for each case, made before the call, so the count below covers this call
        // alone.
        ReportLog log;
        ZofImage *h = zofCreateImageHeader(c.nChannels, c.alpha, static_cast<int>(c.depth),
                                           c.colours ? "GRAY" : nullptr, "G", c.order, c.origin,
                                           c.align, c.width, c.height, nullptr, nullptr, 0, nullptr);
        EXPECT_EQ(h, nullptr) << c.what;
        // Exactly one report: the checks stop at the first failure instead of reporting each
        // fault.
        ASSERT_EQ(log.reports().size(), 1u) << c.what;
        EXPECT_EQ(log.reports()[0], (Report{c.status, "zofCreateImageHeader", "Incorrect data-ins",
                                             "zofalloc", 158}))
            << c.what;
    }
}

// A mask must be untiled, 1U, of one channel and with pixels. Each bad mask here breaks one of
// these and gets its own status, reported from the same place as the other argument errors.
TEST(CreateImageHeader, MaskChecksGiveMaskStatuses)
{
    ImagePtr mask8u = makeImage({ZOF_DEPTH_8U});
    ImagePtr mask1u = makeImage({ZOF_DEPTH_1U});
    ZofTileInfo tile{};
    ImagePtr tiledMask = makeHeader({ZOF_DEPTH_1U});
    tiledMask->tileInfo = &tile;
    // Declared after tiledMask, so it is destroyed first and detaches the local tile record before
    // the image is cleaned up. Being a destructor, it also runs when an ASSERT leaves the test
    // early.
    struct Untile {
        ZofImage *image;
        ~Untile() { image->tileInfo = nullptr; }
    } untile{tiledMask.get()};
    ImagePtr twoChannelMask = makeImage({ZOF_DEPTH_1U});
    // Changed after the image is made, so the mask is an ordinary 1U image with pixels in all but
    // its channel count.
    twoChannelMask->nChannels = 2;
    ImagePtr noPixels = makeHeader({ZOF_DEPTH_1U});

    const struct {
        ZofImage *mask;
        int status;
    } cases[] = {{mask8u.get(), -117}, {tiledMask.get(), -26}, {twoChannelMask.get(), -116},
                 {noPixels.get(), -112}};
    for (const auto &c : cases) {
        ReportLog log;
        EXPECT_EQ(zofCreateImageHeader(1, 0, ZOF_DEPTH_8U, "GRAY", "G", 0, 0, 4, 8, 8, nullptr,
                                       c.mask, 0, nullptr),
                  nullptr);
        ASSERT_EQ(log.reports().size(), 1u);
        EXPECT_EQ(log.reports()[0].status, c.status);
        EXPECT_EQ(log.reports()[0].line, 158);
    }
    ReportLog log;
    // The counterpart of the refusals: a proper 1U mask is accepted without a report and stored as
    // the same pointer. Only the header is released, because mask1u still owns the mask.
    ZofImage *h = zofCreateImageHeader(1, 0, ZOF_DEPTH_8U, "GRAY", "G", 0, 0, 4, 8, 8, nullptr,
                                       mask1u.get(), 0, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->mask, mask1u.get());
    EXPECT_TRUE(log.reports().empty());
    zofDeallocate(h, ZOF_FREE_HEADER);
}

TEST(CreateImageHeader, HugeSizesSaturateAndCannotBeAllocated)
{
    ReportLog log;
    // A width of 65537 pads to 65540, and 65540 * 65536 is 4295229440, past INT_MAX. Cut to 32
    // bits it would be 262144, a plausible but far too small block. The size saturates at INT_MAX
    // instead, and the allocation then refuses it with -4.
    ZofImage *h = zofCreateImageHeader(1, 0, ZOF_DEPTH_8U, "GRAY", "G", 0, 0, 4, 65537, 65536,
                                       nullptr, nullptr, 0, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->widthStep, 65540);
    EXPECT_EQ(h->imageSize, INT_MAX);
    zofAllocateImage(h, 0, 0);
    EXPECT_EQ(h->imageData, nullptr);
    EXPECT_EQ(h->imageDataBase, nullptr);
    EXPECT_EQ(log.reports(), (std::vector<Report>{{-4, "zofAllocateImage",
                                                   "for allocate image data", "zofalloc", 315}}));

    // Here the row itself is too long: INT_MAX pixels of 16 bytes. Both the step and the size
    // saturate.
    ZofImage *wide = zofCreateImageHeader(4, 0, ZOF_DEPTH_32F, "RGBA", "BGRA", 0, 0, 4,
                                          INT_MAX, 1, nullptr, nullptr, 0, nullptr);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->widthStep, INT_MAX);
    EXPECT_EQ(wide->imageSize, INT_MAX);
    log.clear();
    zofAllocateImageFP(wide, 1, 1.0f);
    EXPECT_EQ(wide->imageData, nullptr);
    EXPECT_EQ(log.reports(), (std::vector<Report>{{-4, "zofAllocateImageFP",
                                                   "for allocate image data", "zofalloc", 384}}));
    zofDeallocate(h, ZOF_FREE_ALL);
    zofDeallocate(wide, ZOF_FREE_ALL);
}

TEST(CreateImageHeader, ExtremeArgumentsSaturateWithoutOverflow)
{
    // Products of the row rule that pass even 64 bits (the sanitizer build
    // stops at any signed overflow): the header is made, its sizes saturate,
    // and its pixels are refused.
    struct Extreme {
        int nChannels;
        unsigned depth;
        int align, width, height;
        // The line the refusal is reported from; it depends on which of the two allocators handles
        // the depth.
        int allocateLine;
    };
    // In the first case about 2^31 channels * 2^31 pixels * 2^5 bits is 2^67 for the row alone. In
    // the second the row is about 2^50 bits and still fits 64 bits, but multiplying by the height
    // passes them. So both products need a limit.
    for (const Extreme &e : {Extreme{INT_MAX, ZOF_DEPTH_32F, 32, INT_MAX, 1, 384},
                             Extreme{INT_MAX, ZOF_DEPTH_8U, 4, 65536, INT_MAX, 315},
                             Extreme{INT_MAX, ZOF_DEPTH_16S, 8, INT_MAX, INT_MAX, 315}}) {
        ReportLog log;
        ZofImage *h = zofCreateImageHeader(e.nChannels, 0, static_cast<int>(e.depth), "GRAY", "GRAY", 0, 0,
                                           e.align, e.width, e.height, nullptr, nullptr, 0, nullptr);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->widthStep, INT_MAX);
        EXPECT_EQ(h->imageSize, INT_MAX);
        // Float pixels have their own allocator, and each allocator refuses the other's depths
        // with -5, which would hide the -4 wanted here.
        if (e.depth == ZOF_DEPTH_32F)
            zofAllocateImageFP(h, 0, 0.0f);
        else
            zofAllocateImage(h, 0, 0);
        EXPECT_EQ(h->imageData, nullptr);
        const char *name = e.depth == ZOF_DEPTH_32F ? "zofAllocateImageFP" : "zofAllocateImage";
        EXPECT_EQ(log.reports(),
                  (std::vector<Report>{{-4, name, "for allocate image data", "zofalloc", e.allocateLine}}));
        zofDeallocate(h, ZOF_FREE_ALL);
    }
}

// Both allocators check in a fixed order: null image, existing pixels, tiles, depth, and only then
// the header's data. The first four give -5 with the failed condition as the text; the header data
// gives the status of the field at fault.
TEST(AllocateImage, ChecksAndReports)
{
    ImagePtr withData = makeImage({ZOF_DEPTH_8U});
    ImagePtr header8u = makeHeader({ZOF_DEPTH_8U});
    ImagePtr header32f = makeHeader({ZOF_DEPTH_32F});
    ZofTileInfo tile{};
    ImagePtr tiled = makeHeader({ZOF_DEPTH_8U});
    tiled->tileInfo = &tile;
    ImagePtr badAlign = makeHeader({ZOF_DEPTH_8U});
    // Spoilt after creation, since zofCreateImageHeader refuses bad alignments itself. The
    // allocators have to check the header again because a host can change its fields.
    badAlign->align = 3;
    ImagePtr badMask = makeHeader({ZOF_DEPTH_8U});
    ImagePtr mask = makeImage({ZOF_DEPTH_1U});
    mask->nChannels = 3;
    badMask->mask = mask.get();

    const struct {
        ZofImage *image;
        bool fp;
        Report report;
    } cases[] = {
        {nullptr, false, {-5, "zofAllocateImage", "( image == ((void *)0) )", "zofalloc", 270}},
        {withData.get(), false,
         {-5, "zofAllocateImage", "( image->imageData != ((void *)0) )", "zofalloc", 271}},
        {tiled.get(), false,
         {-5, "zofAllocateImage", "( image->tileInfo != ((void *)0) )", "zofalloc", 272}},
        {header32f.get(), false,
         {-5, "zofAllocateImage", "( image->depth == 32 )", "zofalloc", 273}},
        {badAlign.get(), false, {-21, "zofAllocateImage", "Incorrect data-ins", "zofalloc", 283}},
        {badMask.get(), false, {-116, "zofAllocateImage", "Incorrect data-ins", "zofalloc", 283}},
        {nullptr, true, {-5, "zofAllocateImageFP", "( image == ((void *)0) )", "zofalloc", 337}},
        {withData.get(), true,
         {-5, "zofAllocateImageFP", "( image->imageData != ((void *)0) )", "zofalloc", 338}},
        {tiled.get(), true,
         {-5, "zofAllocateImageFP", "( image->tileInfo != ((void *)0) )", "zofalloc", 339}},
        {header8u.get(), true,
         {-5, "zofAllocateImageFP", "( image->depth != 32 )", "zofalloc", 340}},
        {badAlign.get(), true, {-5, "zofAllocateImageFP", "( image->depth != 32 )", "zofalloc", 340}},
    };
    for (const auto &c : cases) {
        ReportLog log;
        // A refused call must leave the pixel pointer as it was: null for a bare header, the
        // existing block for withData.
        char *before = c.image ? c.image->imageData : nullptr;
        if (c.fp)
            zofAllocateImageFP(c.image, 1, 2.0f);
        else
            zofAllocateImage(c.image, 1, 7);
        EXPECT_EQ(log.reports(), std::vector<Report>{c.report});
        if (c.image) {
            EXPECT_EQ(c.image->imageData, before);
        }
    }
    // The tile record is a local, and mask is declared after badMask and so destroyed before it.
    // Without these two lines the headers would be cleaned up while still pointing to things they
    // don't own.
    tiled->tileInfo = nullptr;
    badMask->mask = nullptr;
    // With the depth right for the float allocator, its check of the header data is reached too.
    // In the table above badAlign is 8U and stops at the depth check.
    ImagePtr fpBadOrder = makeHeader({ZOF_DEPTH_32F});
    fpBadOrder->dataOrder = 5;
    ReportLog log;
    zofAllocateImageFP(fpBadOrder.get(), 0, 0.0f);
    EXPECT_EQ(log.reports(), (std::vector<Report>{{-19, "zofAllocateImageFP",
                                                   "Incorrect data-ins", "zofalloc", 350}}));
}

TEST(AllocateImage, RecomputesTheRowRuleAndAligns)
{
    for (int align : {4, 8, 16, 32}) {
        ImagePtr h = makeHeader({ZOF_DEPTH_8U, 3, 5, 3, 0, align});
        // False values on purpose: the allocator must work out the step and the size again from
        // the geometry, not use what the header holds.
        h->widthStep = 1000;
        h->imageSize = 1;
        zofAllocateImage(h.get(), 0, 0);
        ASSERT_NE(h->imageData, nullptr);
        EXPECT_NE(h->imageDataBase, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(h->imageData) % align, 0u);
        // Five pixels of three bytes are 15 bytes, which gives 16 for alignments 4, 8 and 16, and
        // 32 for 32.
        EXPECT_EQ(h->widthStep, ((15 + align - 1) / align) * align);
        EXPECT_EQ(h->imageSize, h->widthStep * 3);
    }
}

TEST(AllocateImage, FillPatternsPerDepth)
{
    // The value is cut to the depth and repeated through the word: 0x1234 leaves 0x34 in each 8U
    // byte, and stays whole twice over in 16U. For 1U the lowest bit decides, so 2 clears all the
    // bits and 3 sets them.
    const struct {
        unsigned depth;
        int value;
        uint32_t word;
    } cases[] = {
        {ZOF_DEPTH_8U, 0x1234, 0x34343434u},  {ZOF_DEPTH_8S, -1, 0xFFFFFFFFu},
        {ZOF_DEPTH_16U, 0x1234, 0x12341234u}, {ZOF_DEPTH_16S, -2, 0xFFFEFFFEu},
        {ZOF_DEPTH_32S, -5, 0xFFFFFFFBu},     {ZOF_DEPTH_1U, 2, 0u},
        {ZOF_DEPTH_1U, 3, 0xFFFFFFFFu},
    };
    for (const auto &c : cases) {
        ImagePtr h = makeHeader({c.depth, 1, 13, 5});
        zofAllocateImage(h.get(), 1, c.value);
        ASSERT_NE(h->imageData, nullptr);
        // imageSize counts the padding, so the ends of the rows must hold the pattern as well.
        for (int i = 0; i < h->imageSize / 4; ++i) {
            uint32_t w;
            memcpy(&w, h->imageData + 4 * i, 4);
            ASSERT_EQ(w, c.word) << "depth " << c.depth << " word " << i;
        }
    }
    ImagePtr f = makeHeader({ZOF_DEPTH_32F, 2, 7, 3, 1});
    zofAllocateImageFP(f.get(), 1, -1.5f);
    const float *samples = reinterpret_cast<const float *>(f->imageData);
    for (int i = 0; i < f->imageSize / 4; ++i)
        ASSERT_EQ(samples[i], -1.5f);
}

TEST(Deallocate, HostPixelsAreNeverReleased)
{
    std::vector<char> pixels(64);
    ImagePtr h = makeHeader({ZOF_DEPTH_8U});
    // Only imageData is set, as by a host that brings its own pixels. Releasing the data must then
    // leave both the block and the pointer alone.
    h->imageData = pixels.data();
    zofDeallocate(h.get(), ZOF_FREE_DATA);
    EXPECT_EQ(h->imageData, pixels.data());
    // Detached because the block belongs to the vector.
    h->imageData = nullptr;
}

TEST(Deallocate, AllReleasesEveryPartOnce)
{
    // Counted by the allocation seam (armed, never failing): the seven
    // blocks made here are all released, none twice (the sanitizer build
    // would also catch a double release).
    SeamCounting counting;
    ImagePtr mask = makeImage({ZOF_DEPTH_1U});
    mask->roi = zofCreateROI(0, 0, 0, 2, 2);
    // release() gives the image up from its ImagePtr, so that zofDeallocate below is its only
    // release; the mask is handed over in the same way.
    ZofImage *image = makeImage({ZOF_DEPTH_8U}).release();
    image->roi = zofCreateROI(0, 1, 1, 2, 2);
    image->tileInfo = reinterpret_cast<ZofTileInfo *>(zofCreateROI(0, 0, 0, 0, 0));
    image->mask = mask.release();
    // Four blocks belong to the image (header, pixels, ROI, tile info) and three to the mask
    // (header, pixels, ROI).
    EXPECT_EQ(ownSeamBalance(), 7);
    zofDeallocate(image, ZOF_FREE_ALL);
    EXPECT_EQ(ownSeamBalance(), 0);
}

namespace {
int g_tileRequests = 0;
unsigned char g_tile[8 * 8];
// A tile callback that hands out the same 8x8 buffer for every request and counts the requests. A
// release needs no work, since the buffer is static, and is not counted.
void ZOF_STDCALL serveOneTile(const ZofImage *image, int, int, int mode)
{
    if (mode != ZOF_TILE_RELEASE) {
        ++g_tileRequests;
        image->tileInfo->tileData = g_tile;
    }
}
} // namespace

TEST(Deallocate, ATileInfoRecordFromCreateROIIsFilledInUsedAndReleased)
{
    // The documented way for a host to hand a tile info record over: every
    // field written (the sanitizer build checks the block is large enough),
    // the image used, the record released with ZOF_FREE_TILE.
    SeamCounting counting;
    auto *tile = reinterpret_cast<ZofTileInfo *>(zofCreateROI(0, 0, 0, 0, 0));
    ASSERT_NE(tile, nullptr);
    *tile = ZofTileInfo{serveOneTile, 77, nullptr, 8, 8};
    ZofImage *image = zofCreateImageHeader(1, 0, ZOF_DEPTH_8U, "GRAY", "G", 0, 0, 4, 8, 8, nullptr, nullptr, 0, tile);
    ASSERT_NE(image, nullptr);
    ImagePtr src = makeImage(makeShape(ZOF_DEPTH_8U, 1, 8, 8));
    memset(src->imageData, 9, static_cast<size_t>(src->imageSize));
    g_tileRequests = 0;
    zofCopy(src.get(), image);
    // The image is exactly one 8x8 tile, so the copy needs a single request. Byte 63 is the last
    // pixel of the last row, which shows that the whole tile was written.
    EXPECT_EQ(g_tileRequests, 1);
    EXPECT_EQ(g_tile[63], 9);
    // The record goes first, while the header that points to it still exists; the header needs a
    // second call.
    zofDeallocate(image, ZOF_FREE_TILE);
    EXPECT_EQ(image->tileInfo, nullptr);
    zofDeallocate(image, ZOF_FREE_HEADER);
    // The source's blocks are counted too, so it has to go before the balance is read.
    src.reset();
    EXPECT_EQ(ownSeamBalance(), 0);
}

TEST(Deallocate, FlagsReleaseOnlyTheirPartAndClearTheField)
{
    ImagePtr image = makeImage({ZOF_DEPTH_8U});
    image->roi = zofCreateROI(0, 0, 0, 1, 1);
    image->mask = makeImage({ZOF_DEPTH_1U}).release();
    zofDeallocate(image.get(), ZOF_FREE_ROI);
    EXPECT_EQ(image->roi, nullptr);
    EXPECT_NE(image->mask, nullptr);
    EXPECT_NE(image->imageData, nullptr);
    zofDeallocate(image.get(), ZOF_FREE_MASK);
    EXPECT_EQ(image->mask, nullptr);
    zofDeallocate(image.get(), ZOF_FREE_DATA);
    EXPECT_EQ(image->imageData, nullptr);
    EXPECT_EQ(image->imageDataBase, nullptr);
    // A null image is accepted and nothing is done.
    zofDeallocate(nullptr, ZOF_FREE_ALL);
}

TEST(Deallocate, PartsSharedWithTheMaskAreReleasedOnce)
{
    // A ROI shared between an image and its mask.
    ZofImage *image = makeImage({ZOF_DEPTH_1U}).release();
    ZofImage *mask = makeImage({ZOF_DEPTH_1U}).release();
    // Both images point to one ROI, so releasing each image's parts without comparing the pointers
    // would free it twice. The first two parts of this test have no expectations: a double release
    // would show as a heap error.
    image->roi = mask->roi = zofCreateROI(0, 0, 0, 4, 4);
    image->mask = mask;
    zofDeallocate(image, ZOF_FREE_ALL);

    // An image that is its own mask.
    ZofImage *self = makeImage({ZOF_DEPTH_1U}).release();
    self->mask = self;
    self->roi = zofCreateROI(0, 0, 0, 4, 4);
    zofDeallocate(self, ZOF_FREE_ALL);

    // A pixel block shared with the mask stays with the image when only the
    // mask is released.
    ImagePtr owner = makeImage({ZOF_DEPTH_1U});
    ZofImage *view = makeHeader({ZOF_DEPTH_1U}).release();
    view->imageData = owner->imageData;
    view->imageDataBase = owner->imageDataBase;
    owner->mask = view;
    // The view's header is released but its pixel block is not, because the block is also the
    // owner's. After this call `view` is dangling.
    zofDeallocate(owner.get(), ZOF_FREE_MASK);
    EXPECT_EQ(owner->mask, nullptr);
    memset(owner->imageData, 0xFF, owner->imageSize); // still ours
}

TEST(CreateROI, FieldsAndSetROI)
{
    ZofROI *roi = zofCreateROI(2, -3, 4, 5, 6);
    ASSERT_NE(roi, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(roi) % 32, 0u);
    EXPECT_EQ(roi->coi, 2);
    EXPECT_EQ(roi->offsetX, -3);
    EXPECT_EQ(roi->offsetY, 4);
    EXPECT_EQ(roi->width, 5);
    EXPECT_EQ(roi->height, 6);
    // The record is overwritten in place and the same pointer comes back; a null ROI passes
    // through as null.
    EXPECT_EQ(ownSetROI(roi, 0, 1, 2, 3, 4), roi);
    EXPECT_EQ(roi->offsetX, 1);
    EXPECT_EQ(roi->height, 4);
    EXPECT_EQ(ownSetROI(nullptr, 0, 1, 2, 3, 4), nullptr);
    zofDeleteROI(roi);
}

TEST(SetBorderMode, ConstantsAreClampedToTheDepth)
{
    // Values outside the depth's range go to the nearest limit and are not cut to the low bits:
    // 256 in 8U is stored as 255, where cutting would give 0, and -1 in 16U becomes 0, not 65535.
    const struct {
        unsigned depth;
        int value, stored;
    } cases[] = {
        {ZOF_DEPTH_8S, 200, 127},    {ZOF_DEPTH_8S, -300, -128},     {ZOF_DEPTH_16U, -1, 0},
        {ZOF_DEPTH_32F, 1000, 1000}, {ZOF_DEPTH_1U, 5, 1},           {ZOF_DEPTH_8U, 256, 255},
        {ZOF_DEPTH_16S, 40000, 32767}, {ZOF_DEPTH_32S, INT_MIN, INT_MIN}, {ZOF_DEPTH_16U, 70000, 65535},
    };
    for (const auto &c : cases) {
        ImagePtr h = makeHeader({c.depth});
        zofSetBorderMode(h.get(), ZOF_BORDER_MIRROR, ZOF_BORDER_SIDE_LEFT | ZOF_BORDER_SIDE_BOTTOM,
                         c.value);
        // The left side is entry 2 and the bottom entry 1. The entries of sides not named keep the
        // defaults of a new header.
        EXPECT_EQ(h->borderConsts[2], c.stored);
        EXPECT_EQ(h->borderConsts[1], c.stored);
        EXPECT_EQ(h->borderConsts[0], 0);
        EXPECT_EQ(h->borderConsts[3], 0);
        EXPECT_EQ(h->borderModes[2], ZOF_BORDER_MIRROR);
        EXPECT_EQ(h->borderModes[0], ZOF_BORDER_CONST);
    }
    ImagePtr h = makeHeader({ZOF_DEPTH_8U});
    // The mode is stored as given, even a number such as 9.
    zofSetBorderMode(h.get(), 9, ZOF_BORDER_SIDE_ALL, 3);
    for (int side = 0; side < 4; ++side)
        EXPECT_EQ(h->borderModes[side], 9);
    zofSetBorderMode(nullptr, 1, 15, 0);
}

// --- clone ---

void fillPattern(ZofImage *image)
{
    // Since 7 is odd, byte values repeat only after 256 bytes, so rows shifted or swapped by a
    // short step don't compare equal. The padding is filled as well.
    for (int i = 0; i < image->imageSize; ++i)
        image->imageData[i] = static_cast<char>(i * 7 + 3);
}

TEST(CloneImage, CopiesPixelsGeometryRoiAndBorders)
{
    const ImageShape shapes[] = {
        {ZOF_DEPTH_1U, 1, 13, 4},
        {ZOF_DEPTH_8U, 3, 5, 4},
        {ZOF_DEPTH_16S, 3, 6, 5, ZOF_ORDER_PLANAR, 8},
        {ZOF_DEPTH_32F, 2, 3, 3, 0, 16},
    };
    for (const ImageShape &shape : shapes) {
        ImagePtr src = makeImage(shape);
        fillPattern(src.get());
        src->roi = zofCreateROI(1, 1, 2, 3, 1);
        zofSetBorderMode(src.get(), ZOF_BORDER_PERIODIC, ZOF_BORDER_SIDE_RIGHT, 1);
        src->imageTag = 99;
        ReportLog log;
        ImagePtr clone(zofCloneImage(src.get()));
        ASSERT_TRUE(clone);
        EXPECT_TRUE(log.reports().empty());
        EXPECT_EQ(clone->depth, src->depth);
        EXPECT_EQ(clone->nChannels, src->nChannels);
        EXPECT_EQ(clone->dataOrder, src->dataOrder);
        EXPECT_EQ(clone->align, src->align);
        EXPECT_EQ(clone->widthStep, src->widthStep);
        EXPECT_EQ(clone->imageSize, src->imageSize);
        // The steps are equal, so one comparison covers the whole block, padding included.
        EXPECT_EQ(memcmp(clone->imageData, src->imageData, src->imageSize), 0);
        EXPECT_NE(clone->imageData, src->imageData);
        // The tag is not carried over: the source has 99, the clone 0.
        EXPECT_EQ(clone->imageTag, 0);
        EXPECT_EQ(clone->mask, nullptr);
        EXPECT_EQ(clone->tileInfo, nullptr);
        ASSERT_NE(clone->roi, nullptr);
        EXPECT_NE(clone->roi, src->roi);
        EXPECT_EQ(memcmp(clone->roi, src->roi, sizeof(ZofROI)), 0);
        EXPECT_EQ(clone->borderModes[3], ZOF_BORDER_PERIODIC);
        EXPECT_EQ(clone->borderConsts[3], src->borderConsts[3]);
        // The clone lives on after the source goes.
        const int x = clone->roi->offsetX;
        src.reset();
        EXPECT_EQ(clone->roi->offsetX, x);
    }
}

TEST(CloneImage, PaddedSourceRowsAreCopiedRowByRow)
{
    // Source row r starts at r * 24 and clone row r at r * 8, so a single block copy would put
    // every row after the first in the wrong place. Planar images have height * nChannels rows,
    // here 6. The 144 bytes at most are all different, so a misplaced row can't match.
    const int width = 5, height = 3, step = 24; // the row rule gives 8
    for (int order : {ZOF_ORDER_INTERLEAVED, ZOF_ORDER_PLANAR}) {
        const int nChannels = order == ZOF_ORDER_PLANAR ? 2 : 1;
        ImagePtr src = makeHeader({ZOF_DEPTH_8U, nChannels, width, height, order});
        std::vector<char> pixels(step * height * nChannels);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<char>(i);
        src->imageData = pixels.data();
        src->widthStep = step;
        src->imageSize = static_cast<int>(pixels.size());
        ImagePtr clone(zofCloneImage(src.get()));
        ASSERT_TRUE(clone);
        ASSERT_EQ(clone->widthStep, 8);
        for (int row = 0; row < height * nChannels; ++row)
            EXPECT_EQ(memcmp(clone->imageData + row * 8, pixels.data() + row * step, width), 0)
                << "row " << row;
        // The pixels belong to the vector, so the header lets go of them first.
        src->imageData = nullptr;
    }
}

// A callback that serves nothing, enough for these tests because the clone is not expected to hold
// any tile's pixels.
void ZOF_STDCALL noTiles(const ZofImage *, int, int, int) {}

TEST(CloneImage, TiledSourceGivesZeroFilledUntiledClone)
{
    ZofTileInfo tile{noTiles, 0, nullptr, 8, 8};
    ImagePtr src = makeHeader({ZOF_DEPTH_16U, 2, 20, 10});
    src->tileInfo = &tile;
    ImagePtr clone(zofCloneImage(src.get()));
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone->tileInfo, nullptr);
    ASSERT_NE(clone->imageData, nullptr);
    for (int i = 0; i < clone->imageSize; ++i)
        ASSERT_EQ(clone->imageData[i], 0);
    src->tileInfo = nullptr;
}

TEST(CloneImage, InvalidSourceIsReportedWithTheValidatorsStatus)
{
    ImagePtr bad = makeImage({ZOF_DEPTH_8U});
    bad->alphaChannel = 5;
    ReportLog log;
    EXPECT_EQ(zofCloneImage(bad.get()), nullptr);
    EXPECT_EQ(zofCloneImage(nullptr), nullptr);
    // Both calls log into one list, in call order: alpha channel 5 of a one-channel image gives
    // -18, the null source -9.
    EXPECT_EQ(log.reports(),
              (std::vector<Report>{{-18, "zofCloneImage", "Incorrect Image", "zofClone", 37},
                                   {-9, "zofCloneImage", "Incorrect Image", "zofClone", 37}}));
}

TEST(CloneImage, AHugeTiledSourceCannotBeAllocated)
{
    ZofTileInfo tile{noTiles, 0, nullptr, 64, 64};
    // A tiled source needs no pixel block of its own, so an image this large can be described
    // without memory. The clone is untiled and does need the block, whose size saturates as in the
    // header test.
    ImagePtr src = makeHeader({ZOF_DEPTH_8U, 1, 65537, 65536});
    src->tileInfo = &tile;
    ReportLog log;
    EXPECT_EQ(zofCloneImage(src.get()), nullptr);
    // Two reports for one failure, the inner first: the allocator's own, then that of
    // zofCloneImage when it finds no pixels.
    EXPECT_EQ(log.reports(),
              (std::vector<Report>{
                  {-4, "zofAllocateImage", "for allocate image data", "zofalloc", 315},
                  {-4, "zofCloneImage", "Not enough memory to allocate imageData for clone image",
                   "zofClone", 88}}));
    src->tileInfo = nullptr;
}

} // namespace
