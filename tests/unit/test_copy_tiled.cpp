// zofCopy, zofSet and zofSetFP on tiled images: the same pixels as the
// operation on images in memory, the order of tile requests and releases,
// and the reports when a tile is not delivered.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "TovakZofHU.h"
#include "support/common/images.h"
#include "support/common/pixels.h"
#include "support/common/report_log.h"
#include "support/common/tiles.h"
#include "zofsce.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Calls = std::vector<TileCall>;

// An untiled twin with the same pixels and ROI, and the same mask image.
ImagePtr twin(ZofImage *image)
{
    ImagePtr copy(zofCloneImage(image));
    // Both headers now point at one mask image rather than at two equal ones. A test that gives
    // the twin a mask must therefore name both images in SharedMasks.
    if (copy)
        copy->mask = image->mask;
    return copy;
}

// Detaches mask images shared between headers before the headers go: declare
// it after every image it names.
struct SharedMasks {
    std::vector<ZofImage *> images;
    // Locals are destroyed in reverse order of declaration, so an object declared last runs this
    // while the images still exist. Declared earlier, it would write through pointers to images
    // already gone.
    ~SharedMasks()
    {
        for (ZofImage *i : images)
            i->mask = nullptr;
    }
};

// Builds the expected call log: for each tile, in the order given, a request in the given mode
// followed directly by its release. Two tiles make four entries. Pass ZOF_TILE_READ for a tiled
// source.
Calls writes(const std::vector<std::pair<int, int>> &tiles, int mode = ZOF_TILE_WRITE)
{
    Calls calls;
    for (const auto &t : tiles) {
        calls.push_back({t.first, t.second, mode});
        calls.push_back({t.first, t.second, ZOF_TILE_RELEASE});
    }
    return calls;
}

// Fills in the function and module names shared by the zofCopy reports below. The line is the one
// the report carries from the library's source, so moving code there means updating these numbers.
Report copyReport(int status, const std::string &message, int line)
{
    return {status, "zofCopy", message, "zofsce", line};
}

// ---- tiled copies equal copies in memory ----

TEST(CopyTiled, EveryDirectionGivesTheInMemoryPixels)
{
    struct Layout {
        const char *name;
        unsigned depth;
        int nChannels, order;
    };
    const std::vector<Layout> layouts = {
        {"8U pixel order", ZOF_DEPTH_8U, 3, ZOF_ORDER_INTERLEAVED},
        {"16S plane order", ZOF_DEPTH_16S, 2, ZOF_ORDER_PLANAR},
        {"32F", ZOF_DEPTH_32F, 1, ZOF_ORDER_INTERLEAVED},
        {"1U", ZOF_DEPTH_1U, 1, ZOF_ORDER_INTERLEAVED},
    };
    unsigned seed = 1;
    for (const Layout &l : layouts)
        for (int direction = 0; direction < 3; ++direction) // to tiles, from tiles, both
            for (int masked = 0; masked < 3; ++masked) {    // none, destination, both
                ReportLog log;
                // Each image gets its own seed, so source and destination pixels differ and a copy
                // that did nothing would be noticed.
                ImagePtr srcMem = randomImage(makeShape(l.depth, l.nChannels, 30, 22, l.order), ++seed);
                ImagePtr dstMem = randomImage(makeShape(l.depth, l.nChannels, 33, 20, l.order), ++seed);
                // The regions differ in origin and size, 21 x 14 here against 22 x 15 in the
                // destination, and the mask regions differ again. The test doesn't work out which
                // pixels take part; the copy in memory decides that.
                setRoi(srcMem.get(), 0, 3, 5, 21, 14);
                setRoi(dstMem.get(), 0, 5, 2, 22, 15);
                ImagePtr mask =
                    makeBitImage(30, 20, [](int x, int y) { return (x * 7 + y) % 5 < 3; });
                setRoi(mask.get(), 0, 3, 1, 25, 17);
                ImagePtr srcMask =
                    makeBitImage(27, 22, [](int x, int y) { return (x + y) % 4 != 1; });
                setRoi(srcMask.get(), 0, 2, 3, 25, 19);
                if (masked > 0)
                    dstMem->mask = mask.get();
                if (masked > 1)
                    srcMem->mask = srcMask.get();
                // Taken after the mask is attached and before any copy, so the reference starts
                // from the same pixels and mask as the tiled destination.
                ImagePtr want = twin(dstMem.get());
                SharedMasks shared{{srcMem.get(), dstMem.get(), want.get()}};
                zofCopy(srcMem.get(), want.get());
                // The reference copy has to succeed first. Otherwise two failed copies could leave
                // equal pixels and pass.
                ASSERT_TRUE(log.reports().empty());

                // Source tiles are 16 wide and destination tiles 8, and the regions start at x = 3
                // and x = 5, so tile borders do not line up. Destination columns 16 to 23
                // correspond to source columns 14 to 21, which cross the source border at 16.
                TiledImage srcTiled(srcMem.get(), 16, 8);
                TiledImage dstTiled(dstMem.get(), 8, 8);
                // Direction 0 tiles only the destination, 1 only the source, and 2 both. The
                // result is read from dstMem in all three cases, since the tiled image stands for
                // the same pixels.
                ZofImage *src = direction == 0 ? srcMem.get() : srcTiled.image();
                ZofImage *dst = direction == 1 ? dstMem.get() : dstTiled.image();
                zofCopy(src, dst);
                const std::string what = std::string(l.name) + ", direction " +
                                         std::to_string(direction) + ", masked " +
                                         std::to_string(masked);
                EXPECT_TRUE(log.reports().empty()) << what;
                EXPECT_EQ(pixelBytes(dstMem.get()), pixelBytes(want.get())) << what;
                EXPECT_EQ(srcTiled.held() + dstTiled.held(), 0) << what;
                EXPECT_TRUE(srcTiled.faults().empty() && dstTiled.faults().empty()) << what;
            }
}

// The region (10, 10) to (21, 21) of the destination covers four 8 x 8 tiles
// in pieces of 6 x 6.
struct FourPieces {
    ImagePtr srcMem = randomImage(makeShape(ZOF_DEPTH_8U, 1, 12, 12), 50);
    ImagePtr dstMem = randomImage(makeShape(ZOF_DEPTH_8U, 1, 24, 24), 51);
    // Tile borders at 16 cut the 12 pixels from 10 to 21 into 10 to 15 and 16 to 21 on both axes.
    // The source is exactly 12 x 12, so it fills the region.
    FourPieces() { setRoi(dstMem.get(), 0, 10, 10, 12, 12); }
};

// Pairs are tile column, then tile row: 10 / 8 = 1 and 21 / 8 = 2 on both axes. The list has eight
// entries, a request and a release for each tile.
const Calls kFourTiles = writes({{1, 1}, {2, 1}, {1, 2}, {2, 2}});

TEST(CopyTiled, TilesAreRequestedRowByRowAndEachReleasedBeforeTheNext)
{
    ReportLog log;
    FourPieces f;
    TiledImage dst(f.dstMem.get(), 8, 8);
    zofCopy(f.srcMem.get(), dst.image());
    EXPECT_EQ(dst.calls(), kFourTiles);

    // The same region read from a tiled source into memory.
    ImagePtr out = makeImage(makeShape(ZOF_DEPTH_8U, 1, 12, 12));
    zofCopy(dst.image(), out.get());
    // The log keeps growing, so the first eight entries, from the copy into the tiles, are skipped
    // to leave those of the read.
    EXPECT_EQ(Calls(dst.calls().begin() + 8, dst.calls().end()),
              writes({{1, 1}, {2, 1}, {1, 2}, {2, 2}}, ZOF_TILE_READ));
    // The pixels went from srcMem into the tiles and back out, so equality here checks both
    // directions together.
    EXPECT_EQ(pixelBytes(out.get()), pixelBytes(f.srcMem.get()));
    EXPECT_TRUE(log.reports().empty());
    EXPECT_TRUE(dst.faults().empty());
}

TEST(CopyTiled, AnUndeliveredDestinationTileEndsTheCopy)
{
    ReportLog log;
    FourPieces f;
    ImagePtr want = twin(f.dstMem.get());
    setRoi(want.get(), 0, 10, 10, 6, 6); // the first piece alone
    zofCopy(f.srcMem.get(), want.get());
    TiledImage dst(f.dstMem.get(), 8, 8);
    // The second request is for tile (2, 1). By then the first piece has been copied and its tile
    // released, which is why want holds exactly that piece.
    dst.failOnRequest(2);
    zofCopy(f.srcMem.get(), dst.image());
    EXPECT_EQ(log.reports(),
              (std::vector<Report>{copyReport(ZOF_STS_FAILURE, "Error get tile to write", 243)}));
    // The refused request is the last entry: with no tile delivered there is nothing to release,
    // and the remaining two tiles are not asked for.
    EXPECT_EQ(dst.calls(),
              (Calls{{1, 1, ZOF_TILE_WRITE}, {1, 1, ZOF_TILE_RELEASE}, {2, 1, ZOF_TILE_WRITE}}));
    EXPECT_EQ(pixelBytes(f.dstMem.get()), pixelBytes(want.get()));
    EXPECT_EQ(dst.held(), 0);
}

TEST(CopyTiled, AnUndeliveredSourceTileEndsTheCopy)
{
    ReportLog log;
    FourPieces f;
    // The destination image of the fixture serves as the source here, so its region at (10, 10)
    // again starts in tile (1, 1).
    TiledImage src(f.dstMem.get(), 8, 8);
    ImagePtr out = randomImage(makeShape(ZOF_DEPTH_8U, 1, 12, 12), 52);
    const Bytes before = pixelBytes(out.get());
    src.failOnRequest(1);
    zofCopy(src.image(), out.get());
    EXPECT_EQ(log.reports(),
              (std::vector<Report>{copyReport(ZOF_STS_FAILURE, "Error get tile to read", 255)}));
    EXPECT_EQ(src.calls(), (Calls{{1, 1, ZOF_TILE_READ}}));
    EXPECT_EQ(pixelBytes(out.get()), before);
}

TEST(CopyTiled, AFailedSourceFetchReleasesTheDestinationTileThenReports)
{
    ReportLog log;
    FourPieces f;
    TiledImage src(f.srcMem.get(), 8, 8);
    TiledImage dst(f.dstMem.get(), 8, 8);
    const Bytes before = pixelBytes(f.dstMem.get());
    // This counts requests on the source only. The destination tile has already been delivered
    // when the source is asked, so the copy must give that tile back on its way out.
    src.failOnRequest(1);
    zofCopy(src.image(), dst.image());
    // The only report from zofCopy is a backtrace entry with an empty message, unlike the test
    // above, where the source alone is tiled and the failure is reported with its own text.
    EXPECT_EQ(log.reports(), (std::vector<Report>{copyReport(ZOF_STS_BACKTRACE, "", 249)}));
    EXPECT_EQ(dst.calls(), (Calls{{1, 1, ZOF_TILE_WRITE}, {1, 1, ZOF_TILE_RELEASE}}));
    EXPECT_EQ(src.held() + dst.held(), 0);
    EXPECT_EQ(pixelBytes(f.dstMem.get()), before);
}

// A piece whose copy fails leaves the walk going: the later pieces are still
// requested and released, and their copies stop at the pending status.
TEST(CopyTiled, AFailedPieceDoesNotEndTheWalk)
{
    ReportLog log;
    FourPieces f;
    // Three channels against the destination's one is a mismatch found when a piece is copied, not
    // when its tile is fetched. The tile calls therefore match those of a successful copy.
    ImagePtr rgb = randomImage(makeShape(ZOF_DEPTH_8U, 3, 12, 12), 53);
    TiledImage dst(f.dstMem.get(), 8, 8);
    const Bytes before = pixelBytes(f.dstMem.get());
    zofCopy(rgb.get(), dst.image());
    // One report for four pieces: the first sets the status, and the later ones add nothing.
    EXPECT_EQ(log.reports(),
              (std::vector<Report>{copyReport(ZOF_STS_BAD_ARGUMENT,
                                              "Number of processed channels of srcImage != Number "
                                              "of processed channels of dstImage",
                                              281)}));
    EXPECT_EQ(dst.calls(), kFourTiles);
    EXPECT_EQ(pixelBytes(f.dstMem.get()), before);
}

// Working copies keep the image's imageSize: a tiled destination without one
// fails the validation of every piece.
TEST(CopyTiled, WorkingCopiesKeepTheImagesImageSize)
{
    ReportLog log;
    FourPieces f;
    TiledImage dst(f.dstMem.get(), 8, 8);
    dst.image()->imageSize = 0;
    const Bytes before = pixelBytes(f.dstMem.get());
    zofCopy(f.srcMem.get(), dst.image());
    // Four equal reports, one per piece, where the channel mismatch in the previous test gives
    // just one. The size check is thus reported again although a status is already pending.
    EXPECT_EQ(log.reports(),
              std::vector<Report>(4, copyReport(ZOF_STS_IMAGE_SIZE, "Incorrect Image", 62)));
    EXPECT_EQ(dst.calls(), kFourTiles);
    EXPECT_EQ(pixelBytes(f.dstMem.get()), before);
}

TEST(CopyTiled, APendingStatusRequestsNoTile)
{
    ReportLog log;
    FourPieces f;
    TiledImage dst(f.dstMem.get(), 8, 8);
    // An error status set beforehand must stop zofCopy before it touches a tile. The log stays
    // empty, so setting the status this way adds no report, and neither does the skipped copy.
    zofSetErrStatus(ZOF_STS_FAILURE);
    zofCopy(f.srcMem.get(), dst.image());
    EXPECT_TRUE(dst.calls().empty());
    EXPECT_TRUE(log.reports().empty());
}

// ---- fills ----

TEST(SetTiled, EqualsTheFillInMemory)
{
    ReportLog log;
    // 1234 needs more than eight bits, so a fill that stored only the low byte of each 16-bit
    // sample would not match.
    ImagePtr mem = randomImage(makeShape(ZOF_DEPTH_16U, 3, 29, 19), 60);
    setRoi(mem.get(), 2, 3, 9, 20, 10);
    ImagePtr mask = makeBitImage(25, 12, [](int x, int y) { return (x + 2 * y) % 3 == 0; });
    setRoi(mask.get(), 0, 2, 1, 23, 11);
    mem->mask = mask.get();
    ImagePtr want = twin(mem.get());
    SharedMasks shared{{mem.get(), want.get()}};
    zofSet(want.get(), 1234);
    TiledImage tiled(mem.get(), 8, 16);
    zofSet(tiled.image(), 1234);
    EXPECT_TRUE(log.reports().empty());
    EXPECT_EQ(pixelBytes(mem.get()), pixelBytes(want.get()));
    // The region covers columns 3 to 22 and rows 9 to 18. With tiles 8 wide and 16 high that is
    // tile columns 0 to 2 and tile rows 0 and 1, visited row by row.
    EXPECT_EQ(tiled.calls(), writes({{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}));
}

TEST(SetTiled, AnUndeliveredTileIsReported)
{
    ReportLog log;
    ImagePtr mem = randomImage(makeShape(ZOF_DEPTH_8S, 1, 20, 20), 61);
    TiledImage tiled(mem.get(), 8, 8);
    // With no region set, the 20 x 20 image spans three tiles across, so the third request is for
    // tile (2, 0), the last of the first row. The count of 3 at the end shows that the walk stops
    // there.
    tiled.failOnRequest(3);
    zofSet(tiled.image(), -1);
    EXPECT_EQ(log.reports(), (std::vector<Report>{{ZOF_STS_FAILURE, "zofSet",
                                                   "Error get tile to write", "zofsce", 503}}));
    EXPECT_EQ(tiled.held(), 0);
    EXPECT_EQ(tiled.requests(), 3);
}

// The masked 1-bit fill runs through the bitwise operations, which walk the
// tiles themselves; when the AND cannot have its tile the mask still comes
// back as it was.
TEST(SetTiled, MaskedBitFillThatFailsLeavesTheMaskAsItWas)
{
    ReportLog log;
    ImagePtr mem = randomImage(makeShape(ZOF_DEPTH_1U, 1, 24, 16), 62);
    ImagePtr mask = makeBitImage(24, 16, [](int x, int y) { return (x + y) % 2; });
    mem->mask = mask.get();
    SharedMasks shared{{mem.get()}};
    const Bytes maskBefore = pixelBytes(mask.get());
    const Bytes before = pixelBytes(mem.get());
    TiledImage tiled(mem.get(), 8, 8);
    tiled.failOnRequest(1);
    // Filling with 0 under a mask goes through the AND. Its first tile request fails, so no pixel
    // may change.
    zofSet(tiled.image(), 0);
    EXPECT_EQ(pixelBytes(mask.get()), maskBefore);
    EXPECT_EQ(pixelBytes(mem.get()), before);
    // Besides the mask's pixels, the header must again point at the same mask object after the
    // failure, because the caller still owns and uses it.
    EXPECT_EQ(tiled.image()->mask, mask.get());
    // Reports come innermost first: the operation that missed its tile, then a backtrace entry
    // from its caller.
    EXPECT_EQ(log.reports(), (std::vector<Report>{
                                 {ZOF_STS_BAD_ARGUMENT, "zofAnd",
                                  "(dstImage->tileInfo->tileData == 0)", "zofand", 1798},
                                 {ZOF_STS_BACKTRACE, "zofSet", "", "zofsce", 433},
                             }));
}

// The masked 1-bit copy clears the destination under the mask first; when
// that cannot have its tile, every level adds its report and the masks and
// headers are as they were.
TEST(CopyTiled, MaskedBitCopyThatCannotHaveItsTileReportsAtEveryLevel)
{
    ReportLog log;
    ImagePtr src = randomImage(makeShape(ZOF_DEPTH_1U, 1, 24, 16), 65);
    ImagePtr mem = randomImage(makeShape(ZOF_DEPTH_1U, 1, 24, 16), 66);
    ImagePtr mask = makeBitImage(24, 16, [](int x, int y) { return (x + y) % 3 == 0; });
    mem->mask = mask.get();
    SharedMasks shared{{mem.get()}};
    const Bytes maskBefore = pixelBytes(mask.get());
    const Bytes before = pixelBytes(mem.get());
    TiledImage tiled(mem.get(), 8, 8);
    tiled.failOnRequest(1);
    zofCopy(src.get(), tiled.image());
    // The same two entries as in the failed fill, since the copy clears through zofSet, followed
    // by the copy's own backtrace.
    EXPECT_EQ(log.reports(), (std::vector<Report>{
                                 {ZOF_STS_BAD_ARGUMENT, "zofAnd",
                                  "(dstImage->tileInfo->tileData == 0)", "zofand", 1798},
                                 {ZOF_STS_BACKTRACE, "zofSet", "", "zofsce", 433},
                                 copyReport(ZOF_STS_BACKTRACE, "", 118),
                             }));
    EXPECT_EQ(tiled.image()->mask, mask.get());
    // The source had no mask when it was passed in, so none may be left attached to it after the
    // failure.
    EXPECT_EQ(src->mask, nullptr);
    EXPECT_EQ(pixelBytes(mask.get()), maskBefore);
    EXPECT_EQ(pixelBytes(mem.get()), before);
    EXPECT_EQ(tiled.held(), 0);
}

TEST(SetTiled, MaskedBitFillAndCopyEqualTheirInMemoryResults)
{
    ReportLog log;
    ImagePtr mem = randomImage(makeShape(ZOF_DEPTH_1U, 1, 37, 17), 63);
    // The destination, mask and source regions start at x = 3, 5 and 6, so their bits sit at three
    // different positions within a byte and have to be shifted against each other.
    setRoi(mem.get(), 0, 3, 2, 30, 14);
    ImagePtr mask = makeBitImage(33, 16, [](int x, int y) { return (x / 3 + y) % 2; });
    setRoi(mask.get(), 0, 5, 1, 28, 15);
    mem->mask = mask.get();
    ImagePtr want = twin(mem.get());
    SharedMasks shared{{mem.get(), want.get()}};
    const Bytes maskBefore = pixelBytes(mask.get());
    ImagePtr src = randomImage(makeShape(ZOF_DEPTH_1U, 1, 35, 18), 64);
    setRoi(src.get(), 0, 6, 3, 29, 15);
    // The reference goes through the same fill and copy in the same order as the tiled image
    // below. The fill sets the masked bits to 1, so the copy has to write zeros as well as ones.
    zofSet(want.get(), 1);
    zofCopy(src.get(), want.get());
    TiledImage tiled(mem.get(), 16, 8);
    zofSet(tiled.image(), 1);
    zofCopy(src.get(), tiled.image());
    EXPECT_TRUE(log.reports().empty());
    EXPECT_EQ(pixelBytes(mem.get()), pixelBytes(want.get()));
    EXPECT_EQ(pixelBytes(mask.get()), maskBefore);
    EXPECT_EQ(tiled.held(), 0);
    EXPECT_TRUE(tiled.faults().empty());
}

// ---- zofSetFP ----

// The fixture's callback, wrapped to see the header's depth at every call.
ZofTileCallback g_fixtureCallback = nullptr;
// Global because the callback is a plain function whose arguments have no room for test state. A
// test must clear it before use, or entries from an earlier run would be compared too.
std::vector<unsigned> g_depthsSeen;

// Records the depth first, then forwards the call unchanged so that the fixture still delivers and
// releases tiles. Releases are recorded as well as requests.
void ZOF_STDCALL depthWatcher(const ZofImage *image, int x, int y, int mode)
{
    g_depthsSeen.push_back(image->depth);
    g_fixtureCallback(image, x, y, mode);
}

TEST(SetFPTiled, TheCallbackSeesDepth32SAndTheDepthIsRestoredAfter)
{
    ReportLog log;
    ImagePtr mem = randomImage(makeShape(ZOF_DEPTH_32F, 2, 12, 10), 70);
    setRoi(mem.get(), 0, 2, 3, 9, 6);
    ImagePtr want = twin(mem.get());
    zofSetFP(want.get(), -2.5f);
    TiledImage tiled(mem.get(), 8, 8);
    // The fixture's own callback has to be saved before it is replaced. In the other order
    // depthWatcher would call itself without end.
    g_fixtureCallback = tiled.tileInfo()->callBack;
    tiled.tileInfo()->callBack = depthWatcher;
    g_depthsSeen.clear();
    zofSetFP(tiled.image(), -2.5f);
    EXPECT_EQ(tiled.image()->depth, ZOF_DEPTH_32F);
    // Columns 2 to 10 and rows 3 to 8 touch two tiles on each axis, four in all. A request and a
    // release for each make eight calls.
    EXPECT_EQ(g_depthsSeen, std::vector<unsigned>(8, ZOF_DEPTH_32S));
    EXPECT_EQ(pixelBytes(mem.get()), pixelBytes(want.get()));
    EXPECT_TRUE(log.reports().empty());
}

TEST(SetFPTiled, AnUndeliveredTileIsReportedUnderBothNames)
{
    ReportLog log;
    ImagePtr mem = randomImage(makeShape(ZOF_DEPTH_32F, 1, 12, 10), 71);
    TiledImage tiled(mem.get(), 8, 8);
    tiled.failOnRequest(1);
    zofSetFP(tiled.image(), 1.0f);
    // The depth must be put back on the failing path too. A header left at 32S would make later
    // calls treat the float pixels as integers.
    EXPECT_EQ(tiled.image()->depth, ZOF_DEPTH_32F);
    EXPECT_EQ(log.reports(),
              (std::vector<Report>{
                  {ZOF_STS_FAILURE, "zofSet", "Error get tile to write", "zofsce", 503},
                  {ZOF_STS_BACKTRACE, "zofSetFP", "", "zofsce", 950},
              }));
}

} // namespace

namespace {

// One tile block of the test's choosing, handed out for every request: the
// copies below touch a single pixel, so the block need only reach it.
struct HugeTiles {
    std::vector<unsigned char> block;
    int requests = 0;
    // Static so that it fits the plain function pointer in the tile info. The object is found
    // again through tileId, which holds its address as an integer, so the object must outlive the
    // header's last tile call.
    static void ZOF_STDCALL callback(const ZofImage *image, int, int, int mode)
    {
        auto *self = reinterpret_cast<HugeTiles *>(image->tileInfo->tileId);
        // Releases need no work, since the block belongs to the object and is handed out again as
        // it is. Only requests are counted.
        if (mode != ZOF_TILE_RELEASE) {
            ++self->requests;
            image->tileInfo->tileData = self->block.data();
        }
    }
};

TEST(CopyTiled, TilesOfMoreThanTwoGigabytesTakeOnePixel)
{
    // The tile's plane (its rows times its row step) passes 2^31 bytes even
    // though the region is a single pixel.
    struct Case {
        int tileWidth, tileHeight, x, y;
    };
    // The planes come to 65536 * 65536 = 2^32 bytes and, twice, 8 * 0x7ffffff8 = 2^34 - 64. The
    // second case uses y = 0 because reaching row 1 would need a block of about two gigabytes.
    for (const Case &c : {Case{65536, 65536, 5, 3}, Case{0x7ffffff8, 8, 5, 0}, Case{8, 0x7ffffff8, 5, 3}}) {
        ImagePtr src = makeImage(makeShape(ZOF_DEPTH_8U, 1, 16, 16));
        // Values from 0 to 255 give each of the 256 pixels its own sample, so a copy from the
        // wrong place shows in the result.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                setSample(src.get(), x, y, 0, static_cast<uint32_t>(16 * y + x));
        setRoi(src.get(), 0, c.x, c.y, 1, 1);
        HugeTiles tiles;
        const long long tileStep = c.tileWidth; // 8U, one channel, a multiple of 4
        // Just long enough for the pixel to be the last byte: 3 * 65536 + 5 + 1 = 196614 bytes in
        // the first case, 6 in the second and 30 in the third. An access past the pixel leaves the
        // block.
        tiles.block.assign(static_cast<size_t>(c.y * tileStep + c.x + 1), 0xEE);
        ZofTileInfo info{HugeTiles::callback, reinterpret_cast<intptr_t>(&tiles), nullptr, c.tileWidth,
                         c.tileHeight};
        ZofImage *dst = zofCreateImageHeader(1, 0, ZOF_DEPTH_8U, "GRAY", "G", 0, 0, 4, 16, 16,
                                             zofCreateROI(0, c.x, c.y, 1, 1), nullptr, 0, &info);
        ASSERT_NE(dst, nullptr);
        ReportLog log;
        zofCopy(src.get(), dst);
        EXPECT_TRUE(log.reports().empty()) << log.reports().size();
        EXPECT_EQ(tiles.requests, 1);
        // The expected values are 53, 5 and 53, none of them equal to the 0xEE background, so an
        // unwritten pixel cannot pass.
        EXPECT_EQ(tiles.block.back(), 16 * c.y + c.x) << c.tileWidth << "x" << c.tileHeight;
        for (size_t i = 0; i + 1 < tiles.block.size(); ++i)
            ASSERT_EQ(tiles.block[i], 0xEE) << i;
        // Frees only the header and its region. The tile info and the pixel block are locals of
        // this iteration and must not be released through the image.
        zofDeallocate(dst, ZOF_FREE_HEADER | ZOF_FREE_ROI);
    }
}

} // namespace
