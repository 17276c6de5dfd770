// The header validator, through ownCheckImage and through an export.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "ownvalid.h"
#include "support/common/images.h"
#include "support/common/report_log.h"
#include "zoferr.h"

namespace {

// Does nothing: the validator tests hand it over only so that callBack is not null. The "no
// callback" row nulls that field and gets -22.
void ZOF_STDCALL noTiles(const ZofImage *, int, int, int) {}

// One row of the fault table. apply damages the two header copies it is given, the image and then
// its would-be mask, and has to link the mask itself when the fault lies there.
struct Fault {
    const char *what;
    std::function<void(ZofImage &, ZofImage &)> apply;
    int status;
};

// The tile, ROI and inner mask records are members because the table's lambdas store their
// addresses in headers that ownCheckImage reads after the lambda has returned.
class Validator : public ::testing::Test {
protected:
    void SetUp() override
    {
        image_ = makeImage({ZOF_DEPTH_8U, 3, 8, 4});
        mask_ = makeImage({ZOF_DEPTH_1U, 1, 8, 4});
    }
    ImagePtr image_, mask_;
    ZofTileInfo tile_{noTiles, 0, nullptr, 8, 8};
    ZofROI roi_{0, 0, 0, 2, 2};
    ZofROI maskRoi_{0, 0, 0, 2, 2};
    ZofImage inner_{};
};

TEST_F(Validator, OneFaultPerRowGivesItsStatus)
{
    // Two rows carry several faults to pin the order of checks: data together with tiles gives -12
    // although the sizes are zero too, and a zero ROI height gives -25 before the negative offset
    // can give -11. A fault found in a mask is its own status less 100 per level, so a depth fault
    // of -17 one level down reads -117. A tiled mask is reported by the image that points at it,
    // hence -26 without the 100.
    const std::vector<Fault> faults = {
        {"no data, no tiles", [](ZofImage &i, [[maybe_unused]] ZofImage &m) { i.imageData = nullptr; }, -12},
        {"data and tiles (before the sizes)",
         [&](ZofImage &i, [[maybe_unused]] ZofImage &m) { i.tileInfo = &tile_; i.imageSize = 0; i.width = 0; }, -12},
        {"image size", [](ZofImage &i, [[maybe_unused]] ZofImage &m) { i.imageSize = 0; }, -10},
        {"width step", [](ZofImage &i, [[maybe_unused]] ZofImage &m) { i.widthStep = -1; }, -13},
        {"width", [](ZofImage &i, [[maybe_unused]] ZofImage &m) { i.width = 0; }, -10},
        {"height", [](ZofImage &i, [[maybe_unused]] ZofImage &m) { i.height = -3; }, -10},
        {"channels", [](ZofImage &i, [[maybe_unused]] ZofImage &m) { i.nChannels = 0; }, -15},
        {"1U channels", [](ZofImage &i, [[maybe_unused]] ZofImage &m) { i.depth = ZOF_DEPTH_1U; }, -16},
        {"depth", [](ZofImage &i, [[maybe_unused]] ZofImage &m) { i.depth = 24; }, -17},
        {"alpha", [](ZofImage &i, [[maybe_unused]] ZofImage &m) { i.alphaChannel = 1; }, -18},
        {"order", [](ZofImage &i, [[maybe_unused]] ZofImage &m) { i.dataOrder = -1; }, -19},
        {"origin", [](ZofImage &i, [[maybe_unused]] ZofImage &m) { i.origin = 2; }, -20},
        {"align", [](ZofImage &i, [[maybe_unused]] ZofImage &m) { i.align = 12; }, -21},
        {"mask depth", [&](ZofImage &i, [[maybe_unused]] ZofImage &m) { m.depth = ZOF_DEPTH_8U; i.mask = &m; }, -117},
        {"mask tiled", [&](ZofImage &i, [[maybe_unused]] ZofImage &m) { m.tileInfo = &tile_; i.mask = &m; }, -26},
        {"mask without pixels",
         [&](ZofImage &i, [[maybe_unused]] ZofImage &m) { m.imageData = nullptr; i.mask = &m; }, -112},
        {"mask of 2 channels", [&](ZofImage &i, [[maybe_unused]] ZofImage &m) { m.nChannels = 2; i.mask = &m; }, -116},
        {"mask ROI of zero width",
         [&](ZofImage &i, [[maybe_unused]] ZofImage &m) { maskRoi_.width = 0; m.roi = &maskRoi_; i.mask = &m; }, -125},
        {"mask's own mask tiled",
         [&](ZofImage &i, [[maybe_unused]] ZofImage &m) {
             // The copy is taken before m gets its mask; taken afterwards, inner_ would point at
             // itself. The tiled mask is noticed while checking m, one level down, so -26 becomes
             // -126.
             inner_ = m;
             inner_.tileInfo = &tile_;
             inner_.imageData = nullptr;
             m.mask = &inner_;
             i.mask = &m;
         },
         -126},
        {"no callback",
         [&](ZofImage &i, [[maybe_unused]] ZofImage &m) { tile_.callBack = nullptr; i.tileInfo = &tile_; i.imageData = nullptr; }, -22},
        {"tile width", [&](ZofImage &i, [[maybe_unused]] ZofImage &m) { tile_.tileWidth = 12; i.tileInfo = &tile_; i.imageData = nullptr; }, -23},
        {"tile height", [&](ZofImage &i, [[maybe_unused]] ZofImage &m) { tile_.tileHeight = 0; i.tileInfo = &tile_; i.imageData = nullptr; }, -23},
        {"coi", [&](ZofImage &i, [[maybe_unused]] ZofImage &m) { roi_.coi = 4; i.roi = &roi_; }, -24},
        {"negative coi", [&](ZofImage &i, [[maybe_unused]] ZofImage &m) { roi_.coi = -1; i.roi = &roi_; }, -24},
        {"roi size before offset", [&](ZofImage &i, [[maybe_unused]] ZofImage &m) { roi_.height = 0; roi_.offsetX = -1; i.roi = &roi_; }, -25},
        {"roi offset", [&](ZofImage &i, [[maybe_unused]] ZofImage &m) { roi_.offsetX = -1; i.roi = &roi_; }, -11},
        {"roi offset y", [&](ZofImage &i, [[maybe_unused]] ZofImage &m) { roi_.offsetY = -1; i.roi = &roi_; }, -11},
    };
    for (const Fault &f : faults) {
        // Rows alter these shared records, so each row starts from good ones. Otherwise the null
        // callback left by one row would still be there for the tile width row that follows it.
        tile_ = {noTiles, 0, nullptr, 8, 8};
        roi_ = {0, 0, 0, 2, 2};
        maskRoi_ = {0, 0, 0, 2, 2};
        // Plain struct copies: the pixels stay shared with the fixture's images, but the header
        // fields can be spoilt without carrying over to the next row.
        ZofImage header = *image_;
        ZofImage mask = *mask_;
        f.apply(header, mask);
        // Cleared first, so the pending status read below can only come from this check.
        zofSetErrStatus(0);
        EXPECT_EQ(ownCheckImage(&header), f.status) << f.what;
        EXPECT_EQ(ownGetErrStatus(), f.status) << f.what;
        zofSetErrStatus(0);
    }
    EXPECT_EQ(ownCheckImage(nullptr), -9);
    zofSetErrStatus(0);
}

TEST_F(Validator, ValidHeadersPassAndLeaveAPendingStatus)
{
    // With tiles in place of data, a zero imageSize and widthStep are accepted; with data, a zero
    // imageSize gives -10.
    ZofImage tiled = *image_;
    tiled.imageData = nullptr;
    tiled.tileInfo = &tile_;
    tiled.imageSize = 0;
    tiled.widthStep = 0;
    ZofImage withRoi = *image_;
    roi_ = {3, 100, 100, 1000, 1000}; // beyond the image, but valid
    withRoi.roi = &roi_;
    ZofImage padded = *image_;
    padded.widthStep = 1000; // rows longer than the rule are allowed
    ZofImage masked = *image_;
    masked.mask = mask_.get();
    for (ZofImage *h : {image_.get(), &tiled, &withRoi, &padded, &masked}) {
        // A pending -5 separates the two results: the check returns its own 0 for a valid header
        // and neither clears nor returns the status already set.
        zofSetErrStatus(-5);
        EXPECT_EQ(ownCheckImage(h), 0);
        EXPECT_EQ(ownGetErrStatus(), -5);
    }
    zofSetErrStatus(0);
}

TEST_F(Validator, MaskChainsEndAtAnImageAlreadyChecked)
{
    // A 1U image that is its own mask.
    ImagePtr self = makeImage({ZOF_DEPTH_1U});
    // The walk has to recognise an image it has met before, or this one would never end.
    self->mask = self.get();
    EXPECT_EQ(ownCheckImage(self.get()), 0);
    // Two masks pointing at each other.
    ImagePtr a = makeImage({ZOF_DEPTH_1U});
    ImagePtr b = makeImage({ZOF_DEPTH_1U});
    a->mask = b.get();
    b->mask = a.get();
    image_->mask = a.get();
    EXPECT_EQ(ownCheckImage(image_.get()), 0);
    // A fault behind the cycle's entry is still found.
    b->nChannels = 2;
    // image_ is level 0, a is level 1 and b is level 2, so two channels in b give -16 - 200 =
    // -216.
    EXPECT_EQ(ownCheckImage(image_.get()), -216);
    // The links are undone because image_ is a fixture member and outlives a and b; its mask would
    // be left pointing at released headers.
    a->mask = b->mask = nullptr;
    image_->mask = nullptr;
    self->mask = nullptr;
    zofSetErrStatus(0);
}

// Copies of one valid 1U header, each the mask of the one before it; the
// image under test has the first as its mask.
struct MaskChain {
    // length must be at least 1, as the image is pointed at masks[0]. The copies share the pixels
    // owned by base, which is declared first because the vector is filled from it. The vector must
    // not grow later, since the links are addresses of its elements.
    explicit MaskChain(ZofImage *image, size_t length) : base(makeImage({ZOF_DEPTH_1U})), masks(length, *base)
    {
        // Stops one short, so the last mask keeps the null link copied from base and ends the
        // chain.
        for (size_t i = 0; i + 1 < length; ++i)
            masks[i].mask = &masks[i + 1];
        image->mask = &masks[0];
    }
    ImagePtr base;
    std::vector<ZofImage> masks;
};

TEST_F(Validator, MaskChainsOfAnyLengthAreChecked)
{
    for (size_t length : {9u, 1000u, 200000u}) {
        // Each new chain overwrites image_->mask, so the pointer left by the chain destroyed in
        // the previous round is not followed. At 200000 masks, a walk that recursed per level
        // would need as many nested calls.
        MaskChain chain(image_.get(), length);
        EXPECT_EQ(ownCheckImage(image_.get()), 0) << length;
    }
    // The tenth mask is 8U: its image, nine levels down, finds it of the
    // wrong depth (-117), and each of the nine levels above takes 100 off.
    MaskChain chain(image_.get(), 12);
    chain.masks[9].depth = ZOF_DEPTH_8U;
    EXPECT_EQ(ownCheckImage(image_.get()), -117 - 900);
    EXPECT_EQ(ownGetErrStatus(), -117 - 900);
    image_->mask = nullptr;
    zofSetErrStatus(0);
}

TEST_F(Validator, ALongChainThatLoopsBackEndsWhereItLoops)
{
    MaskChain chain(image_.get(), 200000);
    chain.masks.back().mask = &chain.masks[100000];
    EXPECT_EQ(ownCheckImage(image_.get()), 0);
    // A fault just before the loop closes is still found, at its own level.
    chain.masks[199999].nChannels = 2;
    // masks[0] is level 1, so masks[199999] is level 200000 and the status is -16 - 20000000 =
    // -20000016.
    EXPECT_EQ(ownCheckImage(image_.get()), -16 - 100LL * 200000);
    image_->mask = nullptr;
    zofSetErrStatus(0);
}

TEST_F(Validator, TheDeepestTileOrRoiFaultComesFirst)
{
    // Fields are checked all the way down before any ROI: a bad ROI on the
    // image and on its second mask give the mask's status.
    MaskChain chain(image_.get(), 3);
    // bad has zero width, which gives -25; badCoi selects channel 5 of a one-channel mask, which
    // gives -24, or -224 from the second mask.
    ZofROI bad{0, 0, 0, 0, 4}, badCoi{5, 0, 0, 4, 4};
    image_->roi = &bad;
    chain.masks[1].roi = &badCoi;
    EXPECT_EQ(ownCheckImage(image_.get()), -24 - 200);
    chain.masks[1].roi = nullptr;
    EXPECT_EQ(ownCheckImage(image_.get()), -25);
    // A field fault anywhere below wins over any ROI fault above it.
    chain.masks[2].imageData = nullptr;
    EXPECT_EQ(ownCheckImage(image_.get()), -12 - 300);
    // bad is a local that image_ outlives, so the pointer to it is dropped here.
    image_->roi = nullptr;
    image_->mask = nullptr;
    zofSetErrStatus(0);
}

TEST_F(Validator, ReachedThroughAnExportItIsReportedAsIncorrectImage)
{
    ImagePtr bad = makeImage({ZOF_DEPTH_8U});
    ZofROI roi{0, -1, 0, 2, 2};
    bad->roi = &roi;
    ReportLog log;
    EXPECT_EQ(zofCloneImage(bad.get()), nullptr);
    EXPECT_EQ(log.reports(),
              (std::vector<Report>{{-11, "zofCloneImage", "Incorrect Image", "zofClone", 37}}));
    // roi is destroyed before bad, being declared after it, so the header must let go of it first.
    bad->roi = nullptr;
}

} // namespace
