// The tile walk of the bitwise operations: the host's callback sequence,
// results over tiles against the model, and undelivered tiles.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "bitw_model.h"
#include "ownbitw.h"
#include "support/common/report_log.h"
#include "zofand.h"
#include "zofor.h"
#include "zofxors.h"

using namespace bitw;

namespace {

struct WalkCall {
    std::string image;
    int x, y, mode;
    bool operator==(const WalkCall &o) const
    {
        return image == o.image && x == o.x && y == o.y && mode == o.mode;
    }
};

std::ostream &operator<<(std::ostream &os, const WalkCall &c)
{
    const char *mode = c.mode == ZOF_TILE_READ    ? "read"
                       : c.mode == ZOF_TILE_WRITE ? "write"
                                                  : "release";
    return os << c.image << " " << mode << " (" << c.x << ", " << c.y << ")";
}

thread_local std::vector<WalkCall> t_calls;
// Whether each logged read or write request was answered with a tile.
thread_local std::vector<bool> t_delivered;

// A tiled image whose tiles live in the test; the callback logs every request
// and delivers the tile (or nothing, for the requests named undelivered).
// Unlike the shared fixture of support/common/tiles.h, all images of a call
// log into one list: the walk's order across images is what is tested.
class WalkTiledImage {
public:
    // The object must stay at one address from here on: tileId holds this and header_ points at
    // info_, so a copied or moved object would still lead the callback to the old one.
    WalkTiledImage(std::string name, const ImgDesc &desc, unsigned depth, int dataOrder,
                   int tileWidth, int tileHeight)
        : name_(std::move(name))
    {
        info_.callBack = callBack;
        info_.tileId = reinterpret_cast<intptr_t>(this);
        info_.tileWidth = tileWidth;
        info_.tileHeight = tileHeight;
        // The seed is the name's first letter, so two images with the same name, size and format
        // hold the same pixels, while A, B and D are seeded apart. The same sequence goes on into
        // the tile filler below.
        std::mt19937 rng(static_cast<unsigned>(name_[0]));
        // The same image untiled: the model works on it.
        flat_ = build(desc, depth, dataOrder, rng);
        ImageShape shape;
        shape.depth = depth;
        shape.nChannels = desc.nChannels;
        shape.alphaChannel = desc.alpha;
        shape.width = tileWidth;
        shape.height = tileHeight;
        shape.dataOrder = dataOrder;
        ImagePtr tileShape = makeHeader(shape);
        tileStep_ = tileShape->widthStep;
        tileBytes_ = tileShape->imageSize;
        // Rounded up, so a partly used last tile counts. A width of 37 with tiles of 24 gives (37
        // + 23) / 24 = 2 columns, the second holding 13 pixels.
        columns_ = (desc.width + tileWidth - 1) / tileWidth;
        rows_ = (desc.height + tileHeight - 1) / tileHeight;
        tiles_.assign(static_cast<size_t>(columns_ * rows_),
                      std::vector<unsigned char>(static_cast<size_t>(tileBytes_)));
        // Tiles start as noise, and loadFromFlat then overwrites the image's own pixels. The part
        // of the edge tiles that lies past the image stays random, so code that reads there can
        // give a result unlike the model's.
        for (auto &tile : tiles_)
            for (auto &byte : tile)
                byte = static_cast<unsigned char>(rng());
        loadFromFlat();
        // The tiled header: the untiled one's fields, no pixels, this tile info.
        header_ = *flat_;
        header_.imageData = nullptr;
        header_.imageDataBase = nullptr;
        // Fields copied from flat_, its mask among them, still belong to flat_, which therefore
        // has to live as long as header_. With imageData null, the pixels can be reached just
        // through the callback.
        header_.tileInfo = &info_;
    }

    ZofImage *image() { return &header_; }
    ZofImage *flat() { return flat_.get(); }
    // The key holds the mode too, so a tile can be refused for writing and still be given for
    // reading. A release returns from callBack before this set is looked at, so refusing a release
    // has no effect.
    void leaveUndelivered(int x, int y, int mode) { undelivered_.insert({x, y, mode}); }

    // The untiled copy takes the tiles' pixels, or gives them.
    void loadFromFlat() { transfer(true); }
    // After a call the results sit in the tiles alone, so a test runs this before it compares
    // flat(). The model's expected bytes must be taken earlier, while flat() still holds the
    // destination as it was.
    void storeToFlat() { transfer(false); }
    int badReleases() const { return badReleases_; }

private:
    Layout tileLayout(int column, int row)
    {
        Layout l = layoutOf(flat_.get());
        l.data = tiles_[static_cast<size_t>(row * columns_ + column)].data();
        l.step = tileStep_;
        l.rows = info_.tileHeight;
        return l;
    }

    void transfer(bool intoTiles)
    {
        const ZofImage *f = flat_.get();
        const int planes = processedChannels();
        for (int y = 0; y < f->height; ++y)
            for (int x = 0; x < f->width; ++x)
                for (int c = 0; c < planes; ++c) {
                    // Pixel (20, 9) with 16 x 8 tiles lies in tile (1, 1) at (4, 1): the quotients
                    // choose the tile and the remainders the place inside it. Padding past the
                    // image is never touched, since x and y stay below the image's size.
                    Layout t = tileLayout(x / info_.tileWidth, y / info_.tileHeight);
                    const int tx = x % info_.tileWidth, ty = y % info_.tileHeight;
                    if (intoTiles)
                        putSample(t, c, tx, ty, getSample(layoutOf(f), c, x, y));
                    else
                        putSample(layoutOf(f), c, x, y, getSample(t, c, tx, ty));
                }
    }
    int processedChannels() const { return flat_->nChannels; }

    static void ZOF_STDCALL callBack(const ZofImage *image, int x, int y, int mode)
    {
        WalkTiledImage *self = reinterpret_cast<WalkTiledImage *>(image->tileInfo->tileId);
        // Logged before anything is decided, so refused, missing and released tiles appear as
        // well. t_delivered grows in step, which lets expectBalanced use one index for both.
        t_calls.push_back({self->name_, x, y, mode});
        t_delivered.push_back(false);
        const bool exists = x >= 0 && y >= 0 && x < self->columns_ && y < self->rows_;
        if (mode == ZOF_TILE_RELEASE) {
            // tileData has to hold the released tile's own address. When an image has two tiles
            // held, the second request has overwritten the first address, so the library must put
            // it back before that release. The exists test comes first and keeps the index in
            // range.
            if (!exists || image->tileInfo->tileData !=
                               self->tiles_[static_cast<size_t>(y * self->columns_ + x)].data())
                ++self->badReleases_;
            return;
        }
        // tileData is set to null rather than left alone: the address from an earlier request
        // would look like a delivered tile.
        if (!exists || self->undelivered_.count({x, y, mode})) {
            image->tileInfo->tileData = nullptr;
            return;
        }
        image->tileInfo->tileData =
            self->tiles_[static_cast<size_t>(y * self->columns_ + x)].data();
        t_delivered.back() = true;
    }

    std::string name_;
    ZofTileInfo info_ = {};
    ImagePtr flat_;
    ZofImage header_;
    int tileStep_ = 0, tileBytes_ = 0, columns_ = 0, rows_ = 0;
    std::vector<std::vector<unsigned char>> tiles_;
    std::set<std::tuple<int, int, int>> undelivered_;
    int badReleases_ = 0;
};

void clearTileLog()
{
    t_calls.clear();
    t_delivered.clear();
}

const int R = ZOF_TILE_READ, W = ZOF_TILE_WRITE, X = ZOF_TILE_RELEASE;

// Every request is released once, each image holding at most one tile of
// each source role at a time.
void expectBalanced(const std::vector<WalkCall> &calls)
{
    // Requests still open. Passing a log other than the current t_calls would pair it with the
    // wrong t_delivered entries, since the index n serves both.
    std::vector<WalkCall> held;
    for (size_t n = 0; n < calls.size(); ++n) {
        const WalkCall &c = calls[n];
        if (c.mode == X) {
            bool found = false;
            // A release matches on image and tile but not on how the tile was requested. The loop
            // stops at the first match, so a tile requested twice needs two releases.
            for (size_t i = 0; i < held.size() && !found; ++i)
                if (held[i].image == c.image && held[i].x == c.x && held[i].y == c.y) {
                    held.erase(held.begin() + static_cast<ptrdiff_t>(i));
                    found = true;
                }
            EXPECT_TRUE(found) << "released without a request: " << c;
        } else if (t_delivered[n]) {
            held.push_back(c);
        }
    }
    EXPECT_TRUE(held.empty()) << held.size() << " tiles never released";
}

TEST(BitwiseTiles, TiledDestinationFollowsBandsAndRuns)
{
    std::mt19937 rng(21);
    ImagePtr a = build(img(1, 20, 20), ZOF_DEPTH_8U, 0, rng);
    ImagePtr b = build(img(1, 20, 20), ZOF_DEPTH_8U, 0, rng);
    // The ROI covers columns 10 to 29 and the tiles break at 16, so a row splits into runs of 6
    // and 14 pixels; the rows split the same way. Four tiles are written, left to right and then
    // down, each released before the next is requested.
    WalkTiledImage d("D", img(1, 32, 32).withRoi(0, 10, 10, 20, 20), ZOF_DEPTH_8U, 0, 16, 16);
    const std::vector<unsigned char> want = expected(Op::And, a.get(), b.get(), d.flat(), 0, false);
    ReportLog log;
    clearTileLog();
    EXPECT_EQ(zofAnd(a.get(), b.get(), d.image()), 0);
    const std::vector<WalkCall> calls = {{"D", 0, 0, W}, {"D", 0, 0, X}, {"D", 1, 0, W},
                                         {"D", 1, 0, X}, {"D", 0, 1, W}, {"D", 0, 1, X},
                                         {"D", 1, 1, W}, {"D", 1, 1, X}};
    EXPECT_EQ(t_calls, calls);
    EXPECT_TRUE(log.reports().empty());
    d.storeToFlat();
    EXPECT_EQ(bytesOf(d.flat()), want);
}

TEST(BitwiseTiles, SourceTilesAreReadAndReleasedPerBoundary)
{
    std::mt19937 rng(22);
    WalkTiledImage a("A", img(1, 16, 8), ZOF_DEPTH_16U, 0, 8, 8);
    ImagePtr b = build(img(1, 16, 8), ZOF_DEPTH_16U, 0, rng);
    // D's one tile is larger than the image and stays held across both of A's tiles. At column 8 A
    // gives back tile 0 before it asks for tile 1, and at the end A's tile is released before D's.
    WalkTiledImage d("D", img(1, 16, 8), ZOF_DEPTH_16U, 0, 16, 16);
    const std::vector<unsigned char> want = expected(Op::Or, a.flat(), b.get(), d.flat(), 0, false);
    ReportLog log;
    clearTileLog();
    EXPECT_EQ(zofOr(a.image(), b.get(), d.image()), 0);
    const std::vector<WalkCall> calls = {{"A", 0, 0, R}, {"D", 0, 0, W}, {"A", 0, 0, X},
                                         {"A", 1, 0, R}, {"A", 1, 0, X}, {"D", 0, 0, X}};
    EXPECT_EQ(t_calls, calls);
    d.storeToFlat();
    EXPECT_EQ(bytesOf(d.flat()), want);
}

TEST(BitwiseTiles, SourceThatIsTheDestinationIsOnlyWritten)
{
    std::mt19937 rng(23);
    // 24 x 16 pixels over 16 x 8 tiles make 2 x 2 tiles. With one write and one release for each,
    // the log must have 8 entries; a read of the same image would add more.
    WalkTiledImage t("T", img(1, 24, 16), ZOF_DEPTH_1U, 0, 16, 8);
    ImagePtr m = build(img(1, 24, 16), ZOF_DEPTH_1U, 0, rng);
    const std::vector<unsigned char> want =
        expected(Op::And, m.get(), t.flat(), t.flat(), 0, false);
    ReportLog log;
    clearTileLog();
    EXPECT_EQ(zofAnd(m.get(), t.image(), t.image()), 0);
    for (const WalkCall &c : t_calls)
        EXPECT_NE(c.mode, R) << c;
    expectBalanced(t_calls);
    EXPECT_EQ(t_calls.size(), 8u);
    t.storeToFlat();
    EXPECT_EQ(bytesOf(t.flat()), want);

    clearTileLog();
    t.loadFromFlat();
    const std::vector<unsigned char> inverted =
        expected(Op::Xor, t.flat(), nullptr, t.flat(), 1, false);
    EXPECT_EQ(zofXorS(t.image(), t.image(), 1), 0);
    for (const WalkCall &c : t_calls)
        EXPECT_NE(c.mode, R) << c;
    t.storeToFlat();
    EXPECT_EQ(bytesOf(t.flat()), inverted);
    EXPECT_TRUE(log.reports().empty());
}

struct TiledCase {
    const char *name;
    unsigned depth;
    int order;
    ImgDesc a, b, d;
    // Boundaries fall at different places in the images: in the first case A's ROI starts at 5
    // with tiles of 8, so its first run ends after 3 pixels, while B (1 of 16) and D (9 of 24)
    // both break after 15.
    int tilesA[2], tilesB[2], tilesD[2]; // 0: untiled
};

// clang-format off
const TiledCase kTiledCases[] = {
    {"three tiled 8U with ROIs", ZOF_DEPTH_8U, 0, img(3, 40, 30).withRoi(0, 5, 3, 30, 25),
     img(3, 33, 29).withRoi(0, 1, 2, 31, 26), img(3, 37, 31).withRoi(0, 9, 4, 27, 25),
     {8, 8}, {16, 24}, {24, 8}},
    {"1U with odd offsets and a mask", ZOF_DEPTH_1U, 0, img(1, 61, 20).withRoi(0, 3, 1, 50, 17),
     img(1, 50, 20).withMask(60, 20).withMaskRoi(5, 2, 50, 18),
     img(1, 70, 21).withRoi(0, 13, 2, 50, 19), {16, 8}, {0, 0}, {8, 16}},
    {"16S planar with alpha and masks", ZOF_DEPTH_16S, 1, img(4, 30, 20, 4).withMask(30, 20),
     img(3, 30, 20), img(4, 30, 20, 4).withMask(33, 22).withMaskRoi(2, 1, 30, 20),
     {16, 16}, {8, 8}, {0, 0}},
    {"32S channel of interest", ZOF_DEPTH_32S, 0, img(3, 20, 20).withRoi(2, 2, 2, 17, 17),
     img(1, 20, 20), img(2, 20, 20).withRoi(1, 0, 1, 20, 18), {0, 0}, {8, 16}, {16, 8}},
    {"one-channel coi ROIs covering tiles", ZOF_DEPTH_8U, 0,
     img(1, 32, 16).withRoi(1, 0, 0, 32, 16), img(1, 32, 16).withRoi(1, 0, 0, 32, 16), img(1, 32, 16).withRoi(1, 0, 0, 32, 16),
     {16, 16}, {16, 16}, {16, 16}},
};
// clang-format on

struct Operand {
    // One of the two is set, and image() and flat() choose by it. The pointer keeps the tiled
    // image at a fixed address while the Operand itself is returned and moved.
    std::unique_ptr<WalkTiledImage> tiled;
    ImagePtr plain;
    ZofImage *image() { return tiled ? tiled->image() : plain.get(); }
    ZofImage *flat() { return tiled ? tiled->flat() : plain.get(); }
};

Operand operand(const char *name, const ImgDesc &desc, const TiledCase &c, const int tiles[2],
                std::mt19937 &rng)
{
    Operand o;
    // The first entry alone decides whether the image is tiled. A tiled one draws its pixels from
    // a generator of its own, so just the plain images advance rng, in the order the operands are
    // made.
    if (tiles[0])
        o.tiled.reset(new WalkTiledImage(name, desc, c.depth, c.order, tiles[0], tiles[1]));
    else
        o.plain = build(desc, c.depth, c.order, rng);
    return o;
}

TEST(BitwiseTiles, ResultsOverTilesMatchTheModel)
{
    for (const TiledCase &c : kTiledCases)
        for (Op op : {Op::And, Op::Or, Op::Xor}) {
            SCOPED_TRACE(std::string(c.name) + (op == Op::And  ? " and"
                                                : op == Op::Or ? " or"
                                                               : " xor"));
            std::mt19937 rng(31);
            Operand a = operand("A", c.a, c, c.tilesA, rng);
            Operand b = operand("B", c.b, c, c.tilesB, rng);
            Operand d = operand("D", c.d, c, c.tilesD, rng);
            // A tiled image's mask belongs to its untiled copy; the header shares it.
            const int value = 0x5A5A5A5B;
            // Taken before the call, because an untiled destination is overwritten by it. zofXorS
            // has a value in place of a second source, so the model gets null for B.
            const std::vector<unsigned char> want = expected(
                op, a.flat(), op == Op::Xor ? nullptr : b.flat(), d.flat(), value, !d.tiled);
            ReportLog log;
            clearTileLog();
            const int result = op == Op::And  ? zofAnd(a.image(), b.image(), d.image())
                               : op == Op::Or ? zofOr(a.image(), b.image(), d.image())
                                              : zofXorS(a.image(), d.image(), value);
            EXPECT_EQ(result, 0);
            // The streamed report is evaluated when the check fails, and then the list has a first
            // element.
            EXPECT_TRUE(log.reports().empty()) << log.reports()[0];
            expectBalanced(t_calls);
            for (Operand *o : {&a, &b, &d}) {
                if (o->tiled) {
                    EXPECT_EQ(o->tiled->badReleases(), 0);
                }
            }
            if (d.tiled)
                d.tiled->storeToFlat();
            EXPECT_EQ(bytesOf(d.flat()), want);
        }
}

// A ROI beyond its image leaves no region; its first tile would not even
// exist.
TEST(BitwiseTiles, AnEmptyRegionRequestsNoTile)
{
    // 40 / 16 = 2 and 32 / 16 = 2, but 32 pixels make tile columns and rows 0 and 1. An empty
    // region counts as success, so both calls return 0 without a report.
    for (ImgDesc beyond :
         {img(1, 32, 32).withRoi(0, 40, 0, 8, 8), img(1, 32, 32).withRoi(0, 0, 32, 8, 8)}) {
        WalkTiledImage d("D", beyond, ZOF_DEPTH_8U, 0, 16, 16);
        WalkTiledImage a("A", img(1, 32, 32), ZOF_DEPTH_8U, 0, 16, 16);
        ReportLog log;
        clearTileLog();
        EXPECT_EQ(zofAnd(a.image(), a.image(), d.image()), 0);
        EXPECT_EQ(zofXorS(a.image(), d.image(), 1), 0);
        EXPECT_TRUE(t_calls.empty());
        EXPECT_TRUE(log.reports().empty());
    }
}

// The two sources are walked apart; each release finds its own tile in
// tileData.
TEST(BitwiseTiles, OneTiledImageAsBothSources)
{
    std::mt19937 rng(24);
    // Both sources share one tileInfo. After the read of (1, 0) for the first source, tileData
    // points at tile 1 while the second source still has to release tile 0, so that address must
    // be written back first.
    WalkTiledImage t("T", img(1, 16, 8), ZOF_DEPTH_8U, 0, 8, 8);
    ImagePtr d = build(img(1, 16, 8), ZOF_DEPTH_8U, 0, rng);
    const std::vector<unsigned char> want = expected(Op::Or, t.flat(), t.flat(), d.get(), 0);
    ReportLog log;
    clearTileLog();
    EXPECT_EQ(zofOr(t.image(), t.image(), d.get()), 0);
    const std::vector<WalkCall> calls = {{"T", 0, 0, R}, {"T", 0, 0, R}, {"T", 0, 0, X},
                                         {"T", 1, 0, R}, {"T", 0, 0, X}, {"T", 1, 0, R},
                                         {"T", 1, 0, X}, {"T", 1, 0, X}};
    EXPECT_EQ(t_calls, calls);
    EXPECT_EQ(t.badReleases(), 0);
    EXPECT_EQ(bytesOf(d.get()), want);
}

// ---- undelivered tiles ----

struct Undelivered {
    const char *name;
    const char *image; // which image leaves the tile out
    int x, y, mode;
    int line; // in zofand
    const char *message;
    // The full log: the refused request itself, then releases of what was still held, in the order
    // A, B, D. Within a band the failing image has already released its previous tile, as with A
    // (0, 0) before A (1, 0).
    std::vector<WalkCall> calls;
};

// A 8x8-tiled, B 16x8-tiled, D 8x16-tiled, all 16x16 without ROIs.
// clang-format off
const Undelivered kUndelivered[] = {
    {"srcImageA at the start of a band", "A", 0, 0, R, 1754,
     "(srcImageA->tileInfo->tileData == 0)", {{"A", 0, 0, R}}},
    {"srcImageB at the start of a band", "B", 0, 1, R, 1775,
     "(srcImageB->tileInfo->tileData == 0)",
     {{"A", 0, 0, R}, {"B", 0, 0, R}, {"D", 0, 0, W}, {"A", 0, 0, X}, {"A", 1, 0, R},
      {"D", 0, 0, X}, {"D", 1, 0, W}, {"A", 1, 0, X}, {"B", 0, 0, X}, {"D", 1, 0, X},
      {"A", 0, 1, R}, {"B", 0, 1, R}, {"A", 0, 1, X}}},
    {"dstImage at the start of a band", "D", 0, 0, W, 1798,
     "(dstImage->tileInfo->tileData == 0)",
     {{"A", 0, 0, R}, {"B", 0, 0, R}, {"D", 0, 0, W}, {"A", 0, 0, X}, {"B", 0, 0, X}}},
    {"srcImageA within a band", "A", 1, 0, R, 1846, "(srcImageA->tileInfo->tileData == 0)",
     {{"A", 0, 0, R}, {"B", 0, 0, R}, {"D", 0, 0, W}, {"A", 0, 0, X}, {"A", 1, 0, R},
      {"B", 0, 0, X}, {"D", 0, 0, X}}},
    {"dstImage within a band", "D", 1, 0, W, 1894, "(dstImage->tileInfo->tileData == 0)",
     {{"A", 0, 0, R}, {"B", 0, 0, R}, {"D", 0, 0, W}, {"A", 0, 0, X}, {"A", 1, 0, R},
      {"D", 0, 0, X}, {"D", 1, 0, W}, {"A", 1, 0, X}, {"B", 0, 0, X}}},
};
// clang-format on

TEST(BitwiseTiles, AnUndeliveredTileReleasesTheHeldOnesThenReports)
{
    for (const Undelivered &u : kUndelivered) {
        SCOPED_TRACE(u.name);
        WalkTiledImage a("A", img(1, 16, 16), ZOF_DEPTH_8U, 0, 8, 8);
        WalkTiledImage b("B", img(1, 16, 16), ZOF_DEPTH_8U, 0, 16, 8);
        WalkTiledImage d("D", img(1, 16, 16), ZOF_DEPTH_8U, 0, 8, 16);
        WalkTiledImage *which = u.image[0] == 'A' ? &a : u.image[0] == 'B' ? &b : &d;
        which->leaveUndelivered(u.x, u.y, u.mode);
        ReportLog log;
        clearTileLog();
        EXPECT_EQ(zofAnd(a.image(), b.image(), d.image()), -5);
        EXPECT_EQ(t_calls, u.calls);
        const std::vector<Report> want = {{-5, "zofAnd", u.message, "zofand", u.line}};
        EXPECT_EQ(log.reports(), want);
        EXPECT_EQ(a.badReleases() + b.badReleases() + d.badReleases(), 0);
    }
}

// Runs before the failure stay written; B within a band (line 1872) and the
// XOR's lines.
TEST(BitwiseTiles, FailuresWithinABandKeepTheRunsWritten)
{
    WalkTiledImage a("A", img(1, 16, 8), ZOF_DEPTH_8U, 0, 16, 8);
    WalkTiledImage b("B", img(1, 16, 8), ZOF_DEPTH_8U, 0, 8, 8);
    WalkTiledImage d("D", img(1, 16, 8), ZOF_DEPTH_8U, 0, 16, 8);
    // B's second tile begins at column 8, so the first run of 8 columns is written to D before the
    // failure and the second is not.
    b.leaveUndelivered(1, 0, R);
    std::vector<unsigned char> want = expected(Op::Or, a.flat(), b.flat(), d.flat(), 0, false);
    d.storeToFlat();
    std::vector<unsigned char> before = bytesOf(d.flat());
    for (int y = 0; y < 8; ++y) // only the first run, columns 0-7
        for (int x = 8; x < 16; ++x)
            want[static_cast<size_t>(y * d.flat()->widthStep + x)] =
                before[static_cast<size_t>(y * d.flat()->widthStep + x)];
    d.loadFromFlat();
    ReportLog log;
    clearTileLog();
    EXPECT_EQ(zofOr(a.image(), b.image(), d.image()), -5);
    const std::vector<Report> reports = {
        {-5, "zofOr", "(srcImageB->tileInfo->tileData == 0)", "zofor", 1872}};
    EXPECT_EQ(log.reports(), reports);
    expectBalanced(t_calls);
    d.storeToFlat();
    EXPECT_EQ(bytesOf(d.flat()), want);

    // S has 8 x 16 tiles and D 8 x 8, so one tile of S spans both of D's bands. D (0, 1) opens the
    // second band and reports the same line as D (0, 0); D (1, 1) fails inside a band and has
    // another.
    struct XorRow {
        const char *image;
        int x, y, mode, line;
        const char *message;
    } rows[] = {
        {"S", 0, 0, R, 1228, "(srcImage->tileInfo->tileData == 0)"},
        {"D", 0, 0, W, 1251, "(dstImage->tileInfo->tileData == 0)"},
        {"S", 1, 0, R, 1290, "(srcImage->tileInfo->tileData == 0)"},
        {"D", 0, 1, W, 1251, "(dstImage->tileInfo->tileData == 0)"},
        {"D", 1, 1, W, 1315, "(dstImage->tileInfo->tileData == 0)"},
    };
    for (const XorRow &row : rows) {
        SCOPED_TRACE(std::string(row.image) + " " + std::to_string(row.line));
        WalkTiledImage s("S", img(1, 16, 16), ZOF_DEPTH_1U, 0, 8, 16);
        WalkTiledImage t("D", img(1, 16, 16), ZOF_DEPTH_1U, 0, 8, 8);
        (row.image[0] == 'S' ? s : t).leaveUndelivered(row.x, row.y, row.mode);
        // One log serves the whole test and still holds the zofOr report, or the previous row's.
        log.clear();
        clearTileLog();
        EXPECT_EQ(zofXorS(s.image(), t.image(), 1), -5);
        const std::vector<Report> want = {{-5, "zofXorS", row.message, "zofxors", row.line}};
        EXPECT_EQ(log.reports(), want);
        expectBalanced(t_calls);
    }
}

} // namespace
