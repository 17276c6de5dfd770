// The zoom over tiles: the tile grid, the three walks against the untiled
// zoom (steps that are exact binary fractions) and against the model of the
// walk's positions (other steps), the tile protocol, the reports and the
// caller's headers after every way out.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "TovakZofHU.h"
#include "geometry/zofZoom.h"
#include "support/common/guard.h"
#include "support/common/images.h"
#include "support/common/pixels.h"
#include "support/common/report_log.h"
#include "support/common/seam.h"
#include "support/common/tiles.h"
#include "zoom_model.h"

namespace {

// Builds the report expected from inside the zoom. The last number takes part in telling reports
// apart: the same -4 "Allocation failure" is expected with 430 in one place and 1009 in another,
// so a change that moves the reporting place has to be followed here.
Report zoomReport(int status, const char *message, int line) { return {status, "zofZoom", message, "zofZoom", line}; }
// The report that zofResize itself adds once something below it has failed. It closes the expected
// lists, and in one channel mismatch case it also appears in the middle, because the mask's
// failure is reported by a call of its own.
const Report kCalled{-1, "zofResize", "", "zofresiz", 58};

// The bits of 0xA5 are 10100101, a mix of set and clear, so in a 1-bit tile a stray run of ones or
// of zeros changes at least some of them. A stray write that happens to equal the canary goes
// unnoticed.
const unsigned char kCanary = 0xA5;

// A tiled view of an in-memory image whose callback hands every tile out in
// a buffer of its own that ends at a guard page.  Tile memory outside the
// image holds kCanary and must still hold it when a written tile comes back;
// written tiles go back into the image on release.  Checks the protocol and
// can withhold the n-th request.
class HostTiles {
public:
    // The header is copied here and now, so the image's ROI and mask must be set before this
    // object is built. The in-memory image is only borrowed and must outlive it, since written
    // tiles are copied back into it.
    HostTiles(ZofImage *memory, int tileW, int tileH) : memory_(memory)
    {
        // A shallow copy: the ROI and mask pointers are shared with the in-memory image, while the
        // pixel pointers are cleared below so that the pixels can be reached only through the
        // callback.
        header_ = *memory;
        header_.imageData = nullptr;
        header_.imageDataBase = nullptr;
        header_.imageSize = 0;
        memset(&info_, 0, sizeof info_);
        info_.callBack = callback;
        // The callback finds its way back through this address, and the header points at the info_
        // member, so the object must stay where it was built. Scene keeps it behind a unique_ptr
        // for that reason.
        info_.tileId = reinterpret_cast<intptr_t>(this);
        info_.tileWidth = tileW;
        info_.tileHeight = tileH;
        header_.tileInfo = &info_;
        // Bits in one tile row. Without its sign flag the depth is the number of bits in a sample,
        // and a planar tile row holds one channel only.
        const long long bits = static_cast<long long>(tileW) * (memory->depth & ~ZOF_DEPTH_SIGN) *
                               (memory->dataOrder == ZOF_ORDER_PLANAR ? 1 : memory->nChannels);
        // Rounds the row up to a whole number of align bytes. With align 4, 8 pixels of three
        // 8-bit channels are 192 bits, (192 + 31) / 32 * 4 = 24 bytes; 8 pixels of 1 bit still
        // take 4 bytes.
        step_ = static_cast<int>((bits + 8LL * memory->align - 1) / (8LL * memory->align) * memory->align);
        planes_ = memory->dataOrder == ZOF_ORDER_PLANAR ? memory->nChannels : 1;
    }
    // Runs when the test's scene ends, so a tile that some way out forgot to release is reported
    // even if the test itself does not look for it.
    ~HostTiles() { EXPECT_TRUE(held_.empty()) << held_.size() << " tiles never released"; }

    ZofImage *image() { return &header_; }
    const std::vector<TileCall> &calls() const { return calls_; }
    void clearCalls() { calls_.clear(); }
    const std::vector<std::string> &faults() const { return faults_; }
    // Counts requests from this call on, not releases: 1 withholds the next one. Once it has
    // struck, the counter stays at 0 and later requests are served again.
    void withhold(int n) { untilFail_ = n; }
    // Called before the fixture handles each call.
    std::function<void(int x, int y, int mode)> onCall;

private:
    struct Held {
        int x, y, mode;
        // Held through a pointer so that the tile's memory keeps its address when held_ grows or
        // loses an element; the zoom goes on using that address until the release.
        std::unique_ptr<GuardedBuffer> buffer;
    };

    // Entry point for requests and releases. It records faults in a list instead of asserting, and
    // the tests read the list afterwards through expectProtocol or faults().
    static void ZOF_STDCALL callback(const ZofImage *image, int x, int y, int mode)
    {
        HostTiles *self = reinterpret_cast<HostTiles *>(image->tileInfo->tileId);
        // The header passed in may be a working copy, but its tile info must be this very record:
        // request() hands the tile over in info_.tileData and release() looks for the pointer
        // there.
        if (image->tileInfo != &self->info_)
            self->faults_.push_back("a copied tile info");
        // Logged before the call is handled, so a request that is then withheld still shows in
        // calls().
        self->calls_.push_back({x, y, mode});
        if (self->onCall)
            self->onCall(x, y, mode);
        if (mode == ZOF_TILE_RELEASE)
            self->release(x, y);
        else
            self->request(x, y, mode);
    }

    // Copies the tile's pixels that lie on the image to the tile (filling
    // the rest with the canary) or back, checking that the rest still holds
    // the canary.
    void exchange(unsigned char *tile, int x, int y, bool toTile)
    {
        const ZofImage &m = *memory_;
        const int bits = static_cast<int>(m.depth & ~ZOF_DEPTH_SIGN);
        const int perPixel = m.dataOrder == ZOF_ORDER_PLANAR ? 1 : m.nChannels;
        const long long x0 = static_cast<long long>(x) * info_.tileWidth;
        const long long y0 = static_cast<long long>(y) * info_.tileHeight;
        if (toTile)
            memset(tile, kCanary, static_cast<size_t>(step_) * info_.tileHeight * planes_);
        // Samples in a whole tile row, padding included: 32 one-bit samples for a 4-byte row, 24
        // for a 24-byte row of 8-bit samples. The padding is thus filled with the canary and
        // checked like the rest.
        const long long perRow = bits == 1 ? 8LL * step_ : step_ / (bits / 8);
        for (int p = 0; p < planes_; ++p)
            for (int r = 0; r < info_.tileHeight; ++r) {
                // A planar tile holds its planes one after the other, each tileHeight rows long;
                // an interleaved one has planes_ = 1, so p stays 0.
                unsigned char *t = tile + (static_cast<size_t>(p) * info_.tileHeight + r) * step_;
                for (long long i = 0; i < perRow; ++i) {
                    const long long pixel = i / perPixel;
                    // The test against tileWidth is needed besides the one against the image:
                    // padding after the tile's last pixel would otherwise count as the
                    // neighbouring tile's pixels, which do lie on the image.
                    const bool in = y0 + r < m.height && pixel < info_.tileWidth && x0 + pixel < m.width;
                    const int px = static_cast<int>(x0 + pixel), py = static_cast<int>(y0 + r);
                    // One of the two terms is 0 in either layout: p for interleaved data, the
                    // remainder for planar data, where perPixel is 1.
                    const int c = p + static_cast<int>(i % perPixel);
                    if (bits == 1) {
                        // The leftmost pixel is the highest bit of its byte, so sample 0 has mask
                        // 0x80 and sample 7 has 0x01.
                        const unsigned char bit = static_cast<unsigned char>(0x80u >> (i % 8));
                        if (!in) {
                            if (!toTile && (t[i / 8] & bit) != (kCanary & bit))
                                faults_.push_back("a tile bit outside the image written");
                        } else if (toTile) {
                            t[i / 8] = static_cast<unsigned char>(getSample(&m, px, py) ? (t[i / 8] | bit)
                                                                                       : (t[i / 8] & ~bit));
                        } else {
                            setSample(memory_, px, py, 0, (t[i / 8] & bit) != 0);
                        }
                        continue;
                    }
                    unsigned char *at = t + i * (bits / 8);
                    // Starts at 0 because a narrow sample read back fills only the low bytes of v;
                    // the others must be clear. Copying the first bytes of v in this way relies on
                    // a little-endian processor.
                    uint32_t v = 0;
                    if (!in) {
                        for (int b = 0; b < bits / 8; ++b)
                            if (!toTile && at[b] != kCanary)
                                faults_.push_back("a tile byte outside the image written");
                    } else if (toTile) {
                        v = getSample(&m, px, py, c);
                        memcpy(at, &v, static_cast<size_t>(bits / 8));
                    } else {
                        memcpy(&v, at, static_cast<size_t>(bits / 8));
                        setSample(memory_, px, py, c, v);
                    }
                }
            }
    }
    void request(int x, int y, int mode)
    {
        // A tile is valid if its first pixel lies on the image, so a partly covered tile at the
        // right or bottom edge is fine. In a 40-pixel row of 16-pixel tiles, column 2 starts at 32
        // and passes, column 3 at 48 is a fault.
        if (x < 0 || y < 0 || static_cast<long long>(x) * info_.tileWidth >= memory_->width ||
            static_cast<long long>(y) * info_.tileHeight >= memory_->height)
            faults_.push_back("a tile outside the image requested");
        if (untilFail_ > 0 && --untilFail_ == 0) {
            // A null tile pointer is how a refusal is told. Nothing is added to held_, so a
            // release of the refused tile would find no match and be recorded as a fault.
            info_.tileData = nullptr;
            return;
        }
        // Each request gets a buffer of its own, even for a tile that was handed out before, so
        // the pointer identifies the request when the release comes.
        Held h{x, y, mode, std::unique_ptr<GuardedBuffer>(new GuardedBuffer(
                               static_cast<size_t>(step_) * info_.tileHeight * planes_))};
        exchange(h.buffer->data(), x, y, true);
        info_.tileData = h.buffer->data();
        held_.push_back(std::move(h));
    }
    void release(int x, int y)
    {
        // A release must name the tile's position and also have its pointer in info_.tileData.
        // With several tiles held at once, the pointer left there by the latest request fits only
        // that one, so the zoom has to put the right one back first.
        for (size_t i = 0; i < held_.size(); ++i)
            if (held_[i].x == x && held_[i].y == y && held_[i].buffer->data() == info_.tileData) {
                // Only tiles requested for writing go back to the image. Changes made to a tile
                // requested for reading are dropped with its buffer.
                if (held_[i].mode == ZOF_TILE_WRITE)
                    exchange(held_[i].buffer->data(), x, y, false);
                held_.erase(held_.begin() + static_cast<long>(i));
                return;
            }
        // Also reached when a tile is released a second time, since the first release took it out
        // of held_.
        faults_.push_back("a release without the tile's pointer");
    }

    ZofImage *memory_;
    ZofImage header_;
    ZofTileInfo info_;
    int step_, planes_;
    std::vector<Held> held_;
    std::vector<TileCall> calls_;
    std::vector<std::string> faults_;
    int untilFail_ = 0;
};

// Every field of the four headers a walk may point at working records.
struct Headers {
    std::vector<ZofImage *> images;
    std::vector<ZofImage> before;
    // Null entries are allowed, so a test can list masks that are not set; an empty record takes
    // their place to keep the two lists in step.
    explicit Headers(std::vector<ZofImage *> list) : images(list)
    {
        for (ZofImage *i : images)
            before.push_back(i ? *i : ZofImage{});
    }
    void expectUnchanged(const std::string &what) const
    {
        for (size_t i = 0; i < images.size(); ++i)
            if (images[i]) {
                // Compares the bytes of the headers themselves. Pointers such as roi and mask must
                // be the ones from before, but what they point at is not compared.
                EXPECT_EQ(0, memcmp(&before[i], images[i], sizeof(ZofImage))) << what << ": header " << i;
            }
    }
};

void fillSamples(ZofImage *image, unsigned seed, bool anyBits)
{
    // With anyBits, 32F samples are filled like any others, which suits nearest sources and old
    // destination samples that are copied or left alone. Sources that are interpolated get finite
    // values instead: NaN payloads can depend on the order of operations, and the results are
    // compared byte for byte.
    if (image->depth != ZOF_DEPTH_32F || anyBits) {
        fillRandom(image, seed);
        return;
    }
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> value(-300.0f, 300.0f);
    const int planes = image->dataOrder == ZOF_ORDER_PLANAR ? image->nChannels : 1;
    const int perPixel = image->dataOrder == ZOF_ORDER_PLANAR ? 1 : image->nChannels;
    for (int p = 0; p < planes; ++p)
        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; ++x)
                for (int c = 0; c < perPixel; ++c) {
                    const float f = value(rng);
                    uint32_t bits;
                    memcpy(&bits, &f, 4);
                    // setSample takes a sample as raw bits, hence the copy from float to integer
                    // instead of a conversion. Either p or c is 0 throughout, as one of the two
                    // loops runs once.
                    setSample(image, x, y, p + c, bits);
                }
}

// Copies the pixels and the ROI into an image of the same shape, so the block copy by imageSize
// fits. The mask is not carried over; untiledResult sets the one it wants.
ImagePtr copyOf(const ZofImage *image)
{
    ImagePtr copy = makeImage(ImageShape{image->depth, image->nChannels, image->width, image->height,
                                         image->dataOrder, image->align, image->alphaChannel});
    memcpy(copy->imageData, image->imageData, static_cast<size_t>(image->imageSize));
    if (image->roi)
        setRoi(copy.get(), image->roi->coi, image->roi->offsetX, image->roi->offsetY, image->roi->width,
               image->roi->height);
    return copy;
}

enum Walk { kBothTiled, kTiledSource, kTiledDestination };
const char *walkName(Walk w)
{
    return w == kBothTiled ? "both tiled" : w == kTiledSource ? "tiled source" : "tiled destination";
}

// Which images of a zoom are tiled, and how.
struct Tiling {
    Walk walk;
    // A size is ignored where its side is not tiled: srcTile for a tiled destination, dstTile for
    // a tiled source, whose blocks are 64 pixels in any case.
    int srcTile, dstTile; // tile sizes (square)
};

// The blocks of a walk's output as (output column, width) runs on one axis:
// cut where the destination's tiles (or the 64-pixel blocks) begin.
std::vector<std::pair<int, int>> blocksOf(int origin, int count, int tile)
{
    // The origin is a column of the destination, while the columns returned count from the ROI's
    // start. For origin 58, count 18 and tile 8 the first run ends at column 64: {0, 6}, then {6,
    // 8} and {14, 4}. A count of 0 gives no blocks.
    std::vector<std::pair<int, int>> out;
    for (int at = 0; at < count;) {
        const int w = std::min(count - at, tile - (origin + at) % tile);
        out.push_back({at, w});
        at += w;
    }
    return out;
}

// The source rectangle's size on one axis after its margins, as the walks
// that fetch it compute it.
int rectSize(int interpolate, double factor, int block, int start, int extent)
{
    // The span before margins: block + 1 source samples when enlarging or at equal size, the
    // scaled block rounded up plus one when reducing. A block of 1 at factor 3.4 gives 4 + 1 = 5.
    long long w = factor <= 1.0 ? block + 1 : static_cast<long long>(ceil(block * factor)) + 1;
    long long x = start;
    // Nearest reads no neighbours, so it gets no margins; the span is only cut at the image's edge
    // and held to at least one sample.
    if (interpolate == ZOF_INTER_NN)
        return static_cast<int>(x + w > extent ? std::max<long long>(1, extent - x) : w);
    // Linear and cubic take one more sample on the right if there is room and are otherwise cut at
    // the edge; cubic then takes a second if there is still room. The order matters, since the
    // second test looks at the width after the first.
    w = x + w < extent ? w + 1 : extent - x;
    if (interpolate == ZOF_INTER_CUBIC && x + w < extent)
        ++w;
    // One sample of margin on the left, unless the block starts at the image's edge. For cubic
    // from 16 in an extent of 17, the span of 5 is cut to 1, becomes 2 here and is then raised to
    // the 4 samples a cubic stencil needs.
    if (x > 0) {
        --x;
        ++w;
        if (interpolate == ZOF_INTER_CUBIC && (w == 2 || w == 3))
            w = 4;
    }
    return static_cast<int>(w);
}

// The write permission of a walk with a source mask: each block zooms the
// source mask on its own, from the mask column its offset gives, into a
// block-sized mask.  The result is a 1U image over the destination.
ImagePtr walkMask(const ZofImage *src, const ZofImage *dst, const ZoomArgs &a, const Tiling &t)
{
    const ZoomParams p = zoomParams(src, a);
    ZofImage *mask = src->mask;
    // Without a ROI the whole mask image serves. The block rectangles below are all placed
    // relative to this one.
    const ZofROI own = mask->roi ? *mask->roi : ZofROI{0, 0, 0, mask->width, mask->height};
    const int dx = dst->roi ? dst->roi->offsetX : 0, dy = dst->roi ? dst->roi->offsetY : 0;
    const int sx = src->roi ? src->roi->offsetX : 0, sy = src->roi ? src->roi->offsetY : 0;
    const int dw = dst->roi ? std::min(dst->roi->width, dst->width - dx) : dst->width;
    const int dh = dst->roi ? std::min(dst->roi->height, dst->height - dy) : dst->height;
    const int sw = src->roi ? std::min(src->roi->width, src->width - sx) : src->width;
    const int sh = src->roi ? std::min(src->roi->height, src->height - sy) : src->height;
    // Output size on one axis: source size over factor, rounded down, at most the destination's
    // size d and at least 1. The 1e-07 keeps a quotient that falls a hair short, such as
    // 16.99999999 for 17, from losing a pixel.
    auto extent = [](int s, double f, int d) {
        const double c = floor(s / f + 1e-07);
        return d <= c ? d : std::max(1, static_cast<int>(c));
    };
    // The smaller of the source ROI and the mask ROI decides, so a narrow mask shortens the
    // output. A source of 20 columns with a mask of 6 and a factor of 0.5 gives 12 columns, not
    // 40.
    const int outW = extent(std::min(sw, own.width), p.xFactor, dw), outH = extent(std::min(sh, own.height), p.yFactor, dh);
    const int tile = t.walk == kTiledSource ? 64 : t.dstTile;
    ImagePtr out = makeImage(makeShape(ZOF_DEPTH_1U, 1, dst->width, dst->height));
    auto start = [](int origin, int before, double step) {
        if (before == 0)
            return origin;
        return static_cast<int>(origin + before * step + 1e-07);
    };
    for (const auto &bx : blocksOf(dx, outW, tile))
        for (const auto &by : blocksOf(dy, outH, tile)) {
            // The rectangle keeps the mask ROI's full size while its offset moves on with the
            // block, so it may run past the mask. Only for a tiled source is the size replaced by
            // that of the fetched source rectangle.
            ZofROI work = own;
            work.offsetX = bx.first == 0 ? own.offsetX : static_cast<int>(bx.first * p.xStep + own.offsetX + 1e-07);
            work.offsetY = by.first == 0 ? own.offsetY : static_cast<int>(by.first * p.yStep + own.offsetY + 1e-07);
            if (t.walk == kTiledSource) {
                work.width = rectSize(p.interpolate, p.xFactor, bx.second, start(sx, bx.first, p.xStep), src->width);
                work.height = rectSize(p.interpolate, p.yFactor, by.second, start(sy, by.first, p.yStep), src->height);
            }
            ImagePtr block = makeImage(makeShape(ZOF_DEPTH_1U, 1, bx.second, by.second));
            // The mask zoom's ratio is made of whole numbers, anew for each block: 3 columns at
            // factor 4 are zoomed from 12, but 8 columns at factor 9/17 from 4, as 4.23 is cut.
            // The mask's scale can therefore differ from the picture's, which is why zooming the
            // mask in one piece would not give the same bits.
            auto sizeOf = [](double f, int n) {
                const int s = static_cast<int>(f * n + 1e-07);
                return s >= 1 ? s : static_cast<int>(n / f + 1e-07);
            };
            ZofROI *saved = mask->roi;
            // The mask borrows a rectangle that lives only for this pass of the loop, so its own
            // ROI pointer has to be back in place before the pass ends.
            mask->roi = &work;
            modelZoom(mask, block.get(),
                      {bx.second, sizeOf(p.xFactor, bx.second), by.second, sizeOf(p.yFactor, by.second), ZOF_INTER_NN});
            mask->roi = saved;
            for (int i = 0; i < by.second; ++i)
                for (int j = 0; j < bx.second; ++j)
                    setSample(out.get(), dx + bx.first + j, dy + by.first + i, 0, getSample(block.get(), j, i));
        }
    return out;
}

// One scene: source and destination in memory, their tiled views as the
// tiling asks, and the expected destination.
struct Scene {
    // Owns both images. The tile views are declared after them and so are destroyed first, while
    // the memory they refer to still exists.
    ImagePtr src, dst;
    std::unique_ptr<HostTiles> srcTiles, dstTiles;

    // Takes the images over, so the caller's pointers are null afterwards: anything computed from
    // them, the expected bytes above all, must come first. The views are built from the members,
    // not from the emptied parameters.
    Scene(ImagePtr s, ImagePtr d, const Tiling &t) : src(std::move(s)), dst(std::move(d))
    {
        if (t.walk != kTiledDestination)
            srcTiles.reset(new HostTiles(src.get(), t.srcTile, t.srcTile));
        if (t.walk != kTiledSource)
            dstTiles.reset(new HostTiles(dst.get(), t.dstTile, t.dstTile));
    }
    ZofImage *srcHeader() { return srcTiles ? srcTiles->image() : src.get(); }
    ZofImage *dstHeader() { return dstTiles ? dstTiles->image() : dst.get(); }
    void expectProtocol(const std::string &what)
    {
        for (HostTiles *h : {srcTiles.get(), dstTiles.get()})
            if (h) {
                // front() would be invalid on an empty list, but gtest evaluates the streamed
                // message only when the check fails, which means the list has an entry.
                EXPECT_TRUE(h->faults().empty()) << what << ": " << h->faults().front();
            }
    }
};

// The untiled zoom of the scene's images.  With a source mask, the walk's
// block-wise zoom of it (ANDed with the destination mask) stands in as a
// destination mask laid over the whole destination.
std::vector<unsigned char> untiledResult(ZofImage *src, ZofImage *dst, const ZoomArgs &a, const Tiling &t)
{
    ImagePtr copy = copyOf(dst);
    ImagePtr mask;
    ZofImage *srcMask = src->mask;
    if (srcMask) {
        // Must run while the source still has its mask; the pointer is taken away further down for
        // the length of the zoom.
        mask = walkMask(src, dst, a, t);
        const int x0 = dst->roi ? dst->roi->offsetX : 0, y0 = dst->roi ? dst->roi->offsetY : 0;
        if (const ZofImage *m = dst->mask) {
            const int mx0 = m->roi ? m->roi->offsetX : 0, my0 = m->roi ? m->roi->offsetY : 0;
            for (int y = y0; y < dst->height; ++y)
                for (int x = x0; x < dst->width; ++x) {
                    // The mask's ROI corner lies on the destination's ROI corner. With those at
                    // (3, 2) and (58, 59), destination pixel (60, 61) reads mask pixel (5, 4).
                    // Pixels that fall outside the mask image count as clear.
                    const int mx = x - x0 + mx0, my = y - y0 + my0;
                    if (mx >= m->width || my >= m->height || !getSample(m, mx, my))
                        setSample(mask.get(), x, y, 0, 0);
                }
        }
        // The combined mask has the destination's size and coordinates, so its ROI gets the
        // destination's offset to make mask and destination pixels meet one to one.
        setRoi(mask.get(), 0, x0, y0, dst->width - x0, dst->height - y0);
        src->mask = nullptr;
        copy->mask = mask.get();
    } else {
        copy->mask = dst->mask;
    }
    ReportLog log;
    zofResize(src, copy.get(), a.xDst, a.xSrc, a.yDst, a.ySrc, a.interpolate);
    // A report here would mean that the expected bytes come from a zoom that failed, and a
    // comparison with them would prove nothing.
    EXPECT_TRUE(log.reports().empty()) << log.reports().front();
    // The source goes on to the tiled run and needs its mask again. The copy drops its pointer
    // because the combined mask, declared after it, is destroyed before it.
    src->mask = srcMask;
    copy->mask = nullptr;
    return pixelBytes(copy.get());
}

struct Layout {
    unsigned depth;
    int interpolate;
};
// The 1U depth comes with nearest only; the other depths are paired with each of the three
// interpolations.
const Layout kLayouts[] = {
    {ZOF_DEPTH_1U, ZOF_INTER_NN},      {ZOF_DEPTH_8U, ZOF_INTER_NN},      {ZOF_DEPTH_16U, ZOF_INTER_NN},
    {ZOF_DEPTH_32F, ZOF_INTER_NN},     {ZOF_DEPTH_8U, ZOF_INTER_LINEAR},  {ZOF_DEPTH_16U, ZOF_INTER_LINEAR},
    {ZOF_DEPTH_32F, ZOF_INTER_LINEAR}, {ZOF_DEPTH_8U, ZOF_INTER_CUBIC},   {ZOF_DEPTH_16U, ZOF_INTER_CUBIC},
    {ZOF_DEPTH_32F, ZOF_INTER_CUBIC},
};

// Axes whose steps are exact binary fractions: (source ROI extent = xSrc,
// xDst): 5 to 17 steps by 0.25, 9 to 17 by 0.5, 17 to 5 by 4.0.
struct Axis {
    int src, dst;
};
// Every position on these axes is held exactly in binary, so no rounding can shift a sample when
// the output is cut into blocks, and a byte for byte comparison with the untiled zoom is fair.
const Axis kExact[] = {{5, 17}, {9, 17}, {17, 5}};

// ---- the grid -------------------------------------------------------------

TEST(ZoomTileGrid, TheOutputRectangleAndTheTilesItTouches)
{
    ImagePtr src = makeImage(makeShape(ZOF_DEPTH_8U, 1, 100, 60));
    ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 1, 128, 64));
    HostTiles tiles(dst.get(), 32, 32);
    ZofROI roi{0, 40, 8, 50, 30};
    tiles.image()->roi = &roi;
    int outH, outW, xIn, yIn, th, tw, fc, fr, nc, nr;
    auto grid = [&](const ZofImage *s) {
        return ownZoomTileGrid(s, tiles.image(), &outH, &outW, &xIn, &yIn, &th, &tw, &fc, &fr, &nc, &nr, 1.0, 1.0);
    };
    ASSERT_EQ(1, grid(src.get()));
    // The ROI starts at (40, 8): 40 is tile column 1 with 8 left over, 8 is tile row 0 with 8 left
    // over. Columns 40 to 89 touch tile columns 1 and 2, rows 8 to 37 touch tile rows 0 and 1,
    // hence a grid of 2 by 2.
    EXPECT_EQ(std::vector<int>({30, 50, 8, 8, 32, 32, 1, 0, 2, 2}),
              std::vector<int>({outH, outW, xIn, yIn, th, tw, fc, fr, nc, nr}));

    // The tiles in grid order (rows outer), each released after its block;
    // blocks 24 and 26 wide, 24 and 6 high.
    ImagePtr picture = makeImage(makeShape(ZOF_DEPTH_8U, 1, 100, 60));
    fillSamples(picture.get(), 1, true);
    // Copied before the tiled run, which writes into dst through its tiles; both runs have to
    // start from the same old samples.
    ImagePtr expected = copyOf(dst.get());
    setRoi(expected.get(), 0, 40, 8, 50, 30);
    zofResize(picture.get(), expected.get(), 1, 1, 1, 1, ZOF_INTER_LINEAR);
    ReportLog log;
    zofResize(picture.get(), tiles.image(), 1, 1, 1, 1, ZOF_INTER_LINEAR);
    EXPECT_TRUE(log.reports().empty());
    const std::vector<TileCall> order = {{1, 0, ZOF_TILE_WRITE}, {1, 0, ZOF_TILE_RELEASE}, {2, 0, ZOF_TILE_WRITE},
                                         {2, 0, ZOF_TILE_RELEASE}, {1, 1, ZOF_TILE_WRITE}, {1, 1, ZOF_TILE_RELEASE},
                                         {2, 1, ZOF_TILE_WRITE}, {2, 1, ZOF_TILE_RELEASE}};
    EXPECT_EQ(order, tiles.calls());
    EXPECT_TRUE(tiles.faults().empty());
    EXPECT_EQ(pixelBytes(expected.get()), pixelBytes(dst.get()));

    // An output narrower than the rest of its first tile: one grid column.
    roi = ZofROI{0, 40, 8, 20, 30};
    ASSERT_EQ(1, grid(src.get()));
    EXPECT_EQ(std::vector<int>({20, 1, 2}), std::vector<int>({outW, nc, nr}));

    // Nothing to write: a destination ROI at or beyond the destination's
    // right edge, or a source ROI beyond the source.
    for (int x : {128, 130}) {
        roi = ZofROI{0, x, 8, 50, 30};
        EXPECT_EQ(0, grid(src.get()));
        tiles.clearCalls();
        zofResize(picture.get(), tiles.image(), 1, 1, 1, 1, ZOF_INTER_LINEAR);
        EXPECT_TRUE(tiles.calls().empty()) << x;
        EXPECT_TRUE(log.reports().empty()) << x;
    }
    roi = ZofROI{0, 40, 8, 50, 30};
    ZofROI beyond{0, 100, 0, 10, 10};
    src->roi = &beyond;
    EXPECT_EQ(0, grid(src.get()));
    src->roi = nullptr;
    tiles.image()->roi = nullptr;
}

TEST(ZoomTileGrid, ATiledSourceWritesBlocksOf64DestinationPixels)
{
    ImagePtr src = makeImage(makeShape(ZOF_DEPTH_8U, 1, 100, 100));
    ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 1, 100, 100));
    HostTiles tiles(src.get(), 16, 16);
    // At each source tile request the destination's ROI is the block's.
    std::vector<std::vector<int>> blocks;
    // Looks at the destination's header from inside the source callback, the one moment when the
    // walk's working ROI can be seen. Several source tiles are fetched for one block, so repeats
    // of the last rectangle are skipped.
    tiles.onCall = [&](int, int, int mode) {
        const ZofROI *r = dst->roi;
        // A failing ASSERT here leaves the lambda only, not the test; it still prevents the reads
        // through a null ROI below.
        ASSERT_NE(nullptr, r);
        if (mode == ZOF_TILE_READ &&
            (blocks.empty() || blocks.back() != std::vector<int>{r->offsetX, r->offsetY, r->width, r->height}))
            blocks.push_back({r->offsetX, r->offsetY, r->width, r->height});
        EXPECT_EQ(nullptr, dst->tileInfo);
    };
    ReportLog log;
    zofResize(tiles.image(), dst.get(), 1, 1, 1, 1, ZOF_INTER_NN);
    EXPECT_TRUE(log.reports().empty());
    EXPECT_EQ(std::vector<std::vector<int>>({{0, 0, 64, 64}, {64, 0, 36, 64}, {0, 64, 64, 36}, {64, 64, 36, 36}}),
              blocks);
    // The destination had no ROI before the call, so the per-block one must be gone again.
    EXPECT_EQ(nullptr, dst->roi);
}

// ---- the walks against the untiled zoom ---------------------------------------

TEST(ZoomWalks, EveryWalkEqualsTheUntiledZoomForExactSteps)
{
    unsigned seed = 1000;
    int k = 0;
    for (Walk walk : {kBothTiled, kTiledSource, kTiledDestination})
        for (const Layout &l : kLayouts)
            for (int order : {ZOF_ORDER_INTERLEAVED, ZOF_ORDER_PLANAR}) {
                if (l.depth == ZOF_DEPTH_1U && order == ZOF_ORDER_PLANAR)
                    continue;
                static const int kTiles[] = {8, 32, 64};
                // Tile size and x axis turn together: 8 goes with 5 to 17, 32 with 9 to 17, 64
                // with 17 to 5. The masks turn with period 4, so twelve different combinations
                // come round; adding a layout or an order shifts which case gets which.
                const int tile = kTiles[k % 3];
                const int masks = k % 4; // 1: source mask, 2: destination mask, 3: both
                const Axis x = kExact[k % 3], y = kExact[(k + 1) % 3];
                ++k;
                const int n = l.depth == ZOF_DEPTH_1U ? 1 : 3;
                const bool nearest = l.interpolate == ZOF_INTER_NN;
                ImagePtr src = makeImage(makeShape(l.depth, n, x.src + 7, y.src + 5, order));
                fillSamples(src.get(), ++seed, nearest);
                setRoi(src.get(), 0, 3, 2, x.src, y.src);
                // The destination ROI starts inside a tile (and inside a
                // 64-pixel block).
                ImagePtr dst = makeImage(makeShape(l.depth, n, 60 + x.dst + 4, 60 + y.dst + 3, order));
                fillSamples(dst.get(), ++seed, true);
                // One column and two rows larger than the output: 5 columns at 5 to 17 fill 17 of
                // the 18. The rest must keep its old samples, which the comparison of the whole
                // image shows.
                setRoi(dst.get(), 0, 58, 59, x.dst + 1, y.dst + 2);
                std::mt19937 rng(++seed);
                ImagePtr srcMask = makeBitImage(x.src + 9, y.src + 8, [&](int, int) { return rng() % 4 != 0; });
                ImagePtr dstMask = makeBitImage(x.dst + 9, y.dst + 9, [&](int, int) { return rng() % 3 != 0; });
                setRoi(dstMask.get(), 0, 3, 2, x.dst + 5, y.dst + 5);
                if (masks & 1)
                    src->mask = srcMask.get();
                if (masks & 2)
                    dst->mask = dstMask.get();
                const Tiling t{walk, tile, tile};
                const ZoomArgs a{x.dst, x.src, y.dst, y.src, l.interpolate};
                // Computed while src and dst are still held here; the Scene below moves them out.
                const std::vector<unsigned char> expected = untiledResult(src.get(), dst.get(), a, t);
                std::ostringstream what;
                what << walkName(walk) << " depth " << l.depth << " interpolate " << l.interpolate << " order "
                     << order << " tile " << tile << " masks " << masks << " x " << x.src << "->" << x.dst << " y "
                     << y.src << "->" << y.dst;
                {
                    Scene scene(std::move(src), std::move(dst), t);
                    Headers headers({scene.srcHeader(), scene.dstHeader(), scene.srcHeader()->mask,
                                     scene.dstHeader()->mask});
                    ReportLog log;
                    zofResize(scene.srcHeader(), scene.dstHeader(), a.xDst, a.xSrc, a.yDst, a.ySrc, a.interpolate);
                    EXPECT_TRUE(log.reports().empty()) << what.str() << ": " << log.reports().front();
                    headers.expectUnchanged(what.str());
                    scene.expectProtocol(what.str());
                    EXPECT_EQ(expected, pixelBytes(scene.dst.get())) << what.str();
                    // The masks belong to the loop body and were only lent to the images, so the
                    // pointers are cleared before the scene destroys its images.
                    scene.src->mask = nullptr;
                    scene.dst->mask = nullptr;
                }
            }
}

TEST(ZoomWalks, ACubicRectangleCutAtTheSourcesRightEdgeWidensLeftwards)
{
    // 17 to 5 steps by 4.0: the block from output column 4 samples source
    // column 16 alone, which is the image's last column (cut to one column:
    // widened to four with a margin of 3) or the one before it (cut to two:
    // widened to four with a margin of 2).
    for (int width : {17, 18})
        for (Walk walk : {kBothTiled, kTiledSource}) {
            ImagePtr src = makeImage(makeShape(ZOF_DEPTH_32F, 1, width, 20));
            fillSamples(src.get(), 3500 + width, false);
            setRoi(src.get(), 0, 0, 0, 17, 17);
            ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_32F, 1, 72, 72));
            fillSamples(dst.get(), 3600, true);
            // From column 60 the next multiple of 8 and of 64 is 64 alike, so both walks cut the 5
            // output columns into 4 and 1, and the last block is the single column at issue.
            setRoi(dst.get(), 0, 60, 60, 10, 10);
            const ZoomArgs a{5, 17, 5, 17, ZOF_INTER_CUBIC};
            const Tiling t{walk, 8, 8};
            const std::vector<unsigned char> expected = untiledResult(src.get(), dst.get(), a, t);
            Scene scene(std::move(src), std::move(dst), t);
            ReportLog log;
            zofResize(scene.srcHeader(), scene.dstHeader(), a.xDst, a.xSrc, a.yDst, a.ySrc, a.interpolate);
            EXPECT_TRUE(log.reports().empty());
            scene.expectProtocol(walkName(walk));
            EXPECT_EQ(expected, pixelBytes(scene.dst.get())) << walkName(walk) << " width " << width;
        }
}

TEST(ZoomWalks, ATiledDestinationRestartsPositionsFromEachBlocksOffset)
{
    // Steps that are no binary fractions: each block's positions come from
    // the product of the step and its offset, and the source is read in
    // place, so the model with per-block positions gives every sample.
    unsigned seed = 2000;
    // With the ROI at row 3, the outputs are 19, 25 and 57 rows high (17 * 17 / 5 = 57.8, cut).
    // Tiles of 8 cut all of them; with tiles of 32 the first block has 29 rows, so only the last
    // ratio crosses into a second tile row.
    const struct {
        int srcW, srcH, xDst, xSrc, yDst, ySrc;
    } ratios[] = {{6, 6, 4, 6, 13, 4}, {17, 10, 5, 17, 25, 10}, {3, 17, 2, 3, 5, 17}};
    for (const Layout &l : kLayouts)
        for (const auto &r : ratios)
            for (int tile : {8, 32}) {
                const int n = l.depth == ZOF_DEPTH_1U ? 1 : 3;
                ImagePtr src = makeImage(makeShape(l.depth, n, r.srcW + 4, r.srcH + 3));
                fillSamples(src.get(), ++seed, l.interpolate == ZOF_INTER_NN);
                setRoi(src.get(), 0, 2, 1, r.srcW, r.srcH);
                ImagePtr dst = makeImage(makeShape(l.depth, n, 80, 80));
                fillSamples(dst.get(), ++seed, true);
                setRoi(dst.get(), 0, 5, 3, 70, 70);
                ImagePtr expected = copyOf(dst.get());
                // The last two arguments make the model restart its positions at tile boundaries,
                // as the walk does.
                modelZoom(src.get(), expected.get(), {r.xDst, r.xSrc, r.yDst, r.ySrc, l.interpolate}, tile, tile);
                HostTiles tiles(dst.get(), tile, tile);
                ReportLog log;
                zofResize(src.get(), tiles.image(), r.xDst, r.xSrc, r.yDst, r.ySrc, l.interpolate);
                EXPECT_TRUE(log.reports().empty());
                EXPECT_TRUE(tiles.faults().empty());
                EXPECT_EQ(pixelBytes(expected.get()), pixelBytes(dst.get()))
                    << "depth " << l.depth << " interpolate " << l.interpolate << " tile " << tile << " " << r.xSrc
                    << "->" << r.xDst;
            }
}

TEST(ZoomWalks, NearestOverTilesHoldsAStoredRoiWiderThanTheImageToIt)
{
    unsigned seed = 3000;
    for (Walk walk : {kBothTiled, kTiledSource, kTiledDestination}) {
        ImagePtr src = makeImage(makeShape(ZOF_DEPTH_8U, 1, 12, 9));
        fillSamples(src.get(), ++seed, true);
        // The image has 12 columns, so the output is 12 * 5 / 2 = 30 columns wide. Were the width
        // of 1000 taken as it stands, all 40 destination columns would be written from samples
        // that do not exist.
        setRoi(src.get(), 0, 0, 0, 1000, 9);
        ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 1, 40, 30));
        fillSamples(dst.get(), ++seed, true);
        const ZoomArgs a{5, 2, 5, 2, ZOF_INTER_NN};
        const Tiling t{walk, 8, 8};
        const std::vector<unsigned char> expected = untiledResult(src.get(), dst.get(), a, t);
        Scene scene(std::move(src), std::move(dst), t);
        zofResize(scene.srcHeader(), scene.dstHeader(), a.xDst, a.xSrc, a.yDst, a.ySrc, a.interpolate);
        scene.expectProtocol(walkName(walk));
        EXPECT_EQ(expected, pixelBytes(scene.dst.get())) << walkName(walk);
    }
}

TEST(ZoomWalks, ASourceRoiBeyondTheSourceWritesNothing)
{
    for (Walk walk : {kBothTiled, kTiledSource, kTiledDestination}) {
        ImagePtr src = makeImage(makeShape(ZOF_DEPTH_8U, 1, 12, 9));
        setRoi(src.get(), 0, 12, 0, 5, 5);
        ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 1, 40, 30));
        fillSamples(dst.get(), 3100, true);
        const std::vector<unsigned char> before = pixelBytes(dst.get());
        Scene scene(std::move(src), std::move(dst), {walk, 8, 8});
        ReportLog log;
        zofResize(scene.srcHeader(), scene.dstHeader(), 2, 1, 2, 1, ZOF_INTER_LINEAR);
        EXPECT_TRUE(log.reports().empty()) << walkName(walk);
        EXPECT_EQ(before, pixelBytes(scene.dst.get())) << walkName(walk);
        // With nothing to write, the zoom must return before it asks for a tile on either side.
        for (HostTiles *h : {scene.srcTiles.get(), scene.dstTiles.get()})
            if (h) {
                EXPECT_TRUE(h->calls().empty()) << walkName(walk);
            }
    }
}

// ---- reports and the ways out -----------------------------------------------

TEST(ZoomWalks, AWithheldDestinationTileEndsTheOperation)
{
    for (Walk walk : {kBothTiled, kTiledDestination}) {
        ImagePtr src = makeImage(makeShape(ZOF_DEPTH_8U, 1, 20, 8));
        fillSamples(src.get(), 4000, true);
        ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 1, 40, 16));
        ImagePtr mask = makeBitImage(40, 16, [](int, int) { return true; });
        dst->mask = mask.get();
        Scene scene(std::move(src), std::move(dst), {walk, 8, 16});
        scene.dstTiles->withhold(2);
        Headers headers({scene.srcHeader(), scene.dstHeader(), scene.dstHeader()->mask});
        ReportLog log;
        zofResize(scene.srcHeader(), scene.dstHeader(), 2, 1, 2, 1, ZOF_INTER_NN);
        // The two walks request destination tiles at different places, so the same message comes
        // with a different number.
        const int line = walk == kBothTiled ? 1007 : 1487;
        EXPECT_EQ(std::vector<Report>({zoomReport(-2, "Error get tile to write", line), kCalled}), log.reports());
        // The second request is the refused one. It is not followed by a release, as there is
        // nothing to give back, and the third tile of the row is not asked for.
        EXPECT_EQ(std::vector<TileCall>({{0, 0, ZOF_TILE_WRITE}, {0, 0, ZOF_TILE_RELEASE}, {1, 0, ZOF_TILE_WRITE}}),
                  scene.dstTiles->calls());
        headers.expectUnchanged(walkName(walk));
        scene.expectProtocol(walkName(walk));
        // The first tile was written.
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(getSample(scene.src.get(), x / 2, 0), getSample(scene.dst.get(), x, 0));
        scene.dst->mask = nullptr;
    }
}

TEST(ZoomWalks, AWithheldSourceTileIsReportedAsAFailedFetch)
{
    for (Walk walk : {kBothTiled, kTiledSource}) {
        ImagePtr src = makeImage(makeShape(ZOF_DEPTH_16U, 3, 40, 40, ZOF_ORDER_PLANAR));
        ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_16U, 3, 140, 40, ZOF_ORDER_PLANAR));
        ImagePtr srcMask = makeBitImage(40, 40, [](int, int) { return true; });
        ImagePtr dstMask = makeBitImage(140, 40, [](int, int) { return true; });
        setRoi(src.get(), 0, 1, 1, 36, 36);
        setRoi(dst.get(), 0, 2, 2, 130, 30);
        src->mask = srcMask.get();
        dst->mask = dstMask.get();
        Scene scene(std::move(src), std::move(dst), {walk, 32, 32});
        // The first block's rectangle needs source tiles (0..1, 0..1); the
        // next block's request fails.
        scene.srcTiles->withhold(5);
        Headers headers({scene.srcHeader(), scene.dstHeader(), scene.srcHeader()->mask, scene.dstHeader()->mask});
        ReportLog log;
        zofResize(scene.srcHeader(), scene.dstHeader(), 2, 1, 1, 1, ZOF_INTER_CUBIC);
        // A source tile that is refused looks just like a failed allocation of the source
        // rectangle: the fetch has a single status for both.
        EXPECT_EQ(std::vector<Report>({zoomReport(-4, "Allocation failure", 1009), kCalled}), log.reports())
            << walkName(walk);
        headers.expectUnchanged(walkName(walk));
        scene.expectProtocol(walkName(walk));
        // Only the walk with both sides tiled has destination tiles. Its last call must be a
        // release, so no destination tile is left held when a fetch fails.
        if (scene.dstTiles) {
            const std::vector<TileCall> &calls = scene.dstTiles->calls();
            ASSERT_FALSE(calls.empty());
            EXPECT_EQ(ZOF_TILE_RELEASE, calls.back().mode);
        }
        scene.src->mask = nullptr;
        scene.dst->mask = nullptr;
    }
}

TEST(ZoomWalks, AChannelMismatchOverTwoTilesReportsPerWalk)
{
    // The walks differ in the reports alone. With a tiled destination the second tile is zoomed
    // too and reports again, or fails over its mask instead; with both sides tiled the first
    // failure stops further zooms. In all cases both tiles are requested and released.
    const struct {
        Walk walk;
        bool srcMask;
        std::vector<Report> reports;
    } cases[] = {
        {kTiledDestination, false,
         {zoomReport(-2, "srcImage COI != dstImage COI", 483), zoomReport(-2, "srcImage COI != dstImage COI", 483),
          kCalled}},
        {kTiledDestination, true,
         {zoomReport(-2, "srcImage COI != dstImage COI", 483), kCalled, zoomReport(-1, "", 420), kCalled}},
        {kBothTiled, false, {zoomReport(-2, "srcImage COI != dstImage COI", 483), kCalled}},
    };
    for (const auto &c : cases) {
        ImagePtr src = makeImage(makeShape(ZOF_DEPTH_8U, 3, 16, 8));
        ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 4, 16, 8));
        ImagePtr mask = makeBitImage(16, 8, [](int, int) { return true; });
        if (c.srcMask)
            src->mask = mask.get();
        const std::vector<unsigned char> before = pixelBytes(dst.get());
        Scene scene(std::move(src), std::move(dst), {c.walk, 8, 8});
        Headers headers({scene.srcHeader(), scene.dstHeader(), scene.srcHeader()->mask});
        ReportLog log;
        zofResize(scene.srcHeader(), scene.dstHeader(), 1, 1, 1, 1, ZOF_INTER_LINEAR);
        EXPECT_EQ(c.reports, log.reports()) << walkName(c.walk) << " mask " << c.srcMask;
        EXPECT_EQ(std::vector<TileCall>({{0, 0, ZOF_TILE_WRITE}, {0, 0, ZOF_TILE_RELEASE}, {1, 0, ZOF_TILE_WRITE},
                                         {1, 0, ZOF_TILE_RELEASE}}),
                  scene.dstTiles->calls());
        headers.expectUnchanged(walkName(c.walk));
        scene.expectProtocol(walkName(c.walk));
        EXPECT_EQ(before, pixelBytes(scene.dst.get()));
        scene.src->mask = nullptr;
    }
}

TEST(ZoomWalks, AMaskZoomThatLeavesAGapWritesNothingThere)
{
    // The last block's mask zoom (12 columns to 3 from mask column 290 of
    // 300) reaches 2 of its 3 columns; the third pixel keeps its canary,
    // however the heap filled the temporary mask before.
    ImagePtr src = makeImage(makeShape(ZOF_DEPTH_8U, 1, 300, 8));
    fillSamples(src.get(), 5000, true);
    ImagePtr mask = makeBitImage(300, 8, [](int, int) { return true; });
    src->mask = mask.get();
    for (int run = 0; run < 3; ++run) {
        ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 1, 75, 8));
        memset(dst->imageData, kCanary, static_cast<size_t>(dst->imageSize));
        HostTiles tiles(dst.get(), 8, 8);
        // A block of the temporary mask's size, all bits set, freed just
        // before the call.
        ImagePtr ones = makeImage(makeShape(ZOF_DEPTH_1U, 1, 3, 8));
        memset(ones->imageData, 0xFF, static_cast<size_t>(ones->imageSize));
        ones.reset();
        ReportLog log;
        // The last block begins at column 72 and has 3 columns. Mask columns 290 to 299 are ten,
        // and 10 / 4 = 2.5 is cut to 2, so nothing sets the mask bit for column 74; it counts as
        // clear only if the temporary mask was cleared first.
        zofResize(src.get(), tiles.image(), 1, 4, 1, 1, ZOF_INTER_LINEAR);
        EXPECT_TRUE(log.reports().empty());
        for (int y = 0; y < 8; ++y)
            EXPECT_EQ(kCanary, getSample(dst.get(), 74, y)) << run << ", " << y;
        EXPECT_TRUE(tiles.faults().empty());
    }
    src->mask = nullptr;
}

TEST(ZoomWalks, ChannelsOfInterestReachEveryBlock)
{
    // Channel 2 of the source into channel 3 of the destination: every
    // walk's working headers keep both channels of interest, so each block
    // zooms one channel into one and the others keep their samples.
    unsigned seed = 6000;
    for (Walk walk : {kBothTiled, kTiledSource, kTiledDestination})
        for (int interp : {ZOF_INTER_NN, ZOF_INTER_LINEAR, ZOF_INTER_CUBIC})
            for (int order : {ZOF_ORDER_INTERLEAVED, ZOF_ORDER_PLANAR}) {
                ImagePtr src = makeImage(makeShape(ZOF_DEPTH_8U, 3, 14, 22, order));
                fillSamples(src.get(), ++seed, true);
                setRoi(src.get(), 2, 2, 3, 9, 17);
                ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 3, 90, 30, order));
                fillSamples(dst.get(), ++seed, true);
                setRoi(dst.get(), 3, 5, 6, 80, 20);
                // The output takes columns 5 to 21 and rows 6 to 10, so destination tiles of 16
                // cut it at column 16. The ROI is larger than that, and what lies beyond the
                // output must stay as it was.
                const ZoomArgs a{17, 9, 5, 17, interp};
                const Tiling t{walk, 16, 16};
                const std::vector<unsigned char> expected = untiledResult(src.get(), dst.get(), a, t);
                std::ostringstream what;
                what << walkName(walk) << " interpolate " << interp << " order " << order;
                Scene scene(std::move(src), std::move(dst), t);
                Headers headers({scene.srcHeader(), scene.dstHeader()});
                ReportLog log;
                zofResize(scene.srcHeader(), scene.dstHeader(), a.xDst, a.xSrc, a.yDst, a.ySrc, a.interpolate);
                EXPECT_TRUE(log.reports().empty()) << what.str() << ": " << log.reports().front();
                headers.expectUnchanged(what.str());
                scene.expectProtocol(what.str());
                EXPECT_EQ(expected, pixelBytes(scene.dst.get())) << what.str();
            }
}

TEST(ZoomWalks, ATiledSourceWalkEndsAtItsStatusTestAfterAChannelMismatch)
{
    // Two 64-column blocks: the first reports the mismatch, the second is
    // fetched and then ends the walk at the status test, so the mismatch is
    // reported once.
    ImagePtr src = makeImage(makeShape(ZOF_DEPTH_8U, 3, 100, 8));
    ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 4, 100, 8));
    fillSamples(dst.get(), 6100, true);
    const std::vector<unsigned char> before = pixelBytes(dst.get());
    Scene scene(std::move(src), std::move(dst), {kTiledSource, 8, 8});
    Headers headers({scene.srcHeader(), scene.dstHeader()});
    ReportLog log;
    zofResize(scene.srcHeader(), scene.dstHeader(), 1, 1, 1, 1, ZOF_INTER_LINEAR);
    EXPECT_EQ(std::vector<Report>({zoomReport(-2, "srcImage COI != dstImage COI", 483), kCalled}), log.reports());
    headers.expectUnchanged("tiled source");
    scene.expectProtocol("tiled source");
    EXPECT_EQ(before, pixelBytes(scene.dst.get()));
}

TEST(ZoomWalks, ASourceMaskNarrowerThanTheSourceCutsTheTiledOutput)
{
    // The source mask's ROI is 6 columns wide on a mask image of 40 and a
    // source of 20: the output is 12 columns, as untiled, although the mask
    // image has set bits beyond its ROI for later blocks to zoom.
    for (Walk walk : {kBothTiled, kTiledSource, kTiledDestination}) {
        ImagePtr src = makeImage(makeShape(ZOF_DEPTH_8U, 1, 20, 10));
        fillSamples(src.get(), 6200, true);
        ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 1, 100, 24));
        fillSamples(dst.get(), 6201, true);
        ImagePtr mask = makeBitImage(40, 10, [](int, int) { return true; });
        // At 1 to 2 the source alone would give 40 columns. The mask's ROI must limit the output
        // as a whole, not just each block, because the mask zoom of a later block would find set
        // bits in columns 6 and up.
        setRoi(mask.get(), 0, 0, 0, 6, 10);
        src->mask = mask.get();
        const ZoomArgs a{2, 1, 2, 1, ZOF_INTER_NN};
        const Tiling t{walk, 8, 8};
        const std::vector<unsigned char> expected = untiledResult(src.get(), dst.get(), a, t);
        Scene scene(std::move(src), std::move(dst), t);
        ReportLog log;
        zofResize(scene.srcHeader(), scene.dstHeader(), a.xDst, a.xSrc, a.yDst, a.ySrc, a.interpolate);
        EXPECT_TRUE(log.reports().empty()) << walkName(walk);
        scene.expectProtocol(walkName(walk));
        EXPECT_EQ(expected, pixelBytes(scene.dst.get())) << walkName(walk);
        // Column 11 is the last one of the output and comes from source column 5, the last under
        // the mask's ROI. This shows that the output was not cut too short.
        for (int y = 0; y < 20; ++y)
            EXPECT_EQ(getSample(scene.src.get(), 5, y / 2), getSample(scene.dst.get(), 11, y)) << walkName(walk);
        scene.src->mask = nullptr;
    }
}

TEST(ZoomWalks, ADestinationMaskRoiPastItsImageCutsTheTiles)
{
    // The destination mask's ROI reaches past its 20 x 12 image: the output
    // is its clipped 16 x 10, which touches four 8 x 8 tiles, and only those
    // are requested.  A mask ROI that starts at the mask image's width leaves
    // nothing to write: no tile requested, no report.
    for (Walk walk : {kBothTiled, kTiledDestination}) {
        ImagePtr src = makeImage(makeShape(ZOF_DEPTH_8U, 1, 30, 30));
        fillSamples(src.get(), 6300, true);
        ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 1, 80, 40));
        fillSamples(dst.get(), 6301, true);
        ImagePtr mask = makeBitImage(20, 12, [](int x, int y) { return (x + 2 * y) % 5 != 0; });
        setRoi(mask.get(), 0, 4, 2, 48, 24);
        dst->mask = mask.get();
        const ZoomArgs a{2, 1, 2, 1, ZOF_INTER_NN};
        const Tiling t{walk, 8, 8};
        const std::vector<unsigned char> expected = untiledResult(src.get(), dst.get(), a, t);
        const std::vector<unsigned char> before = pixelBytes(dst.get());
        Scene scene(std::move(src), std::move(dst), t);
        ReportLog log;
        zofResize(scene.srcHeader(), scene.dstHeader(), a.xDst, a.xSrc, a.yDst, a.ySrc, a.interpolate);
        EXPECT_TRUE(log.reports().empty()) << walkName(walk);
        scene.expectProtocol(walkName(walk));
        EXPECT_EQ(expected, pixelBytes(scene.dst.get())) << walkName(walk);
        EXPECT_EQ(std::vector<TileCall>({{0, 0, ZOF_TILE_WRITE}, {0, 0, ZOF_TILE_RELEASE}, {1, 0, ZOF_TILE_WRITE},
                                         {1, 0, ZOF_TILE_RELEASE}, {0, 1, ZOF_TILE_WRITE}, {0, 1, ZOF_TILE_RELEASE},
                                         {1, 1, ZOF_TILE_WRITE}, {1, 1, ZOF_TILE_RELEASE}}),
                  scene.dstTiles->calls())
            << walkName(walk);

        // Puts the old samples back so that the second call can be checked against the same bytes.
        memcpy(scene.dst->imageData, before.data(), before.size());
        // Changing the mask after the scene was built still works, because the tiled header shares
        // the mask pointer with the image in memory.
        setRoi(mask.get(), 0, 20, 2, 8, 8);
        scene.dstTiles->clearCalls();
        zofResize(scene.srcHeader(), scene.dstHeader(), a.xDst, a.xSrc, a.yDst, a.ySrc, a.interpolate);
        EXPECT_TRUE(log.reports().empty()) << walkName(walk);
        EXPECT_TRUE(scene.dstTiles->calls().empty()) << walkName(walk);
        EXPECT_EQ(before, pixelBytes(scene.dst.get())) << walkName(walk);
        scene.dst->mask = nullptr;
    }
}

TEST(ZoomWalks, ABlocksSourceMaskColumnIsWholeUpToRounding)
{
    // 5 columns enlarged 3:7 step by 4 / (35 / 3 - 1): the second 8-column
    // block starts at 8 x step = 2.9999999999999996, so its source mask
    // starts at column trunc(... + 1e-07) = 3, which is clear, not at the set
    // column 2.  The source is one value throughout, so the mask alone
    // decides which pixels change.
    for (Walk walk : {kBothTiled, kTiledDestination}) {
        ImagePtr src = makeImage(makeShape(ZOF_DEPTH_8U, 1, 5, 5));
        memset(src->imageData, 7, static_cast<size_t>(src->imageSize));
        ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 1, 16, 8));
        fillSamples(dst.get(), 6400, true);
        ImagePtr mask = makeBitImage(5, 5, [](int x, int) { return x % 2 == 0; });
        src->mask = mask.get();
        // 5 columns at 3 to 7 give 11.67, cut to 11, so the second block holds columns 8 to 10.
        // Its mask is zoomed from trunc(3 * 3 / 7) = 1 column to 3, and that column is the clear
        // one, so all three pixels keep their old values.
        const ZoomArgs a{7, 3, 1, 1, ZOF_INTER_NN};
        const Tiling t{walk, 8, 8};
        const std::vector<unsigned char> expected = untiledResult(src.get(), dst.get(), a, t);
        const std::vector<unsigned char> before = pixelBytes(dst.get());
        Scene scene(std::move(src), std::move(dst), t);
        ReportLog log;
        zofResize(scene.srcHeader(), scene.dstHeader(), a.xDst, a.xSrc, a.yDst, a.ySrc, a.interpolate);
        EXPECT_TRUE(log.reports().empty()) << walkName(walk);
        scene.expectProtocol(walkName(walk));
        EXPECT_EQ(expected, pixelBytes(scene.dst.get())) << walkName(walk);
        for (int y = 0; y < 5; ++y)
            for (int x = 8; x < 11; ++x)
                EXPECT_EQ(before[static_cast<size_t>(y * scene.dst->widthStep + x)], getSample(scene.dst.get(), x, y))
                    << walkName(walk) << " " << x << ", " << y;
        scene.src->mask = nullptr;
    }
}

TEST(ZoomWalks, EachAllocationThatFailsIsReportedAndLeavesNothingHeld)
{
    // Every allocation of a tiled zoom with both masks failing in turn (the
    // rectangles, the temporary masks, the tables and row buffers, the mask
    // zoom's own): the first report is the failure's -4, the last the
    // resize's -1; every block, tile and header field is given back.
    for (Walk walk : {kBothTiled, kTiledSource, kTiledDestination}) {
        ImagePtr src = makeImage(makeShape(ZOF_DEPTH_8U, 3, 12, 24));
        fillSamples(src.get(), 6500, true);
        setRoi(src.get(), 0, 1, 2, 9, 17);
        ImagePtr dst = makeImage(makeShape(ZOF_DEPTH_8U, 3, 90, 20));
        fillSamples(dst.get(), 6501, true);
        setRoi(dst.get(), 0, 3, 2, 80, 8);
        ImagePtr srcMask = makeBitImage(12, 24, [](int x, int y) { return (x + y) % 3 != 0; });
        ImagePtr dstMask = makeBitImage(90, 20, [](int x, int y) { return (x * y) % 5 != 1; });
        src->mask = srcMask.get();
        dst->mask = dstMask.get();
        const ZoomArgs a{17, 9, 5, 17, ZOF_INTER_CUBIC};
        const Tiling t{walk, 16, 16};
        const std::vector<unsigned char> expected = untiledResult(src.get(), dst.get(), a, t);
        const std::vector<unsigned char> original = pixelBytes(dst.get());
        Scene scene(std::move(src), std::move(dst), t);
        Headers headers({scene.srcHeader(), scene.dstHeader(), scene.srcHeader()->mask, scene.dstHeader()->mask});
        // Lives outside the callbacks because the first one renews it before each run and the last
        // one reads what the run reported.
        std::unique_ptr<ReportLog> log;
        const long made = forEachAllocationFailure(
            [&] {
                // A run that fails part of the way may already have written some blocks, so each
                // run starts from the saved samples.
                memcpy(scene.dst->imageData, original.data(), original.size());
                // (The old log restores the default handler: it goes first.)
                log.reset();
                log.reset(new ReportLog);
            },
            [&] { zofResize(scene.srcHeader(), scene.dstHeader(), a.xDst, a.xSrc, a.yDst, a.ySrc, a.interpolate); },
            [&](long n) {
                std::ostringstream what;
                what << walkName(walk) << ", allocation " << n;
                EXPECT_EQ(0, ownSeamBalance()) << what.str();
                headers.expectUnchanged(what.str());
                scene.expectProtocol(what.str());
                const std::vector<Report> &r = log->reports();
                // Number 0 is the run in which no allocation fails: it must give the full result
                // without a report.
                if (n == 0) {
                    EXPECT_TRUE(r.empty()) << what.str() << ": " << r.front();
                    EXPECT_EQ(expected, pixelBytes(scene.dst.get())) << what.str();
                    return;
                }
                ASSERT_GE(r.size(), 2u) << what.str();
                EXPECT_EQ(ZOF_STS_NO_MEMORY, r.front().status) << what.str() << ": " << r.front();
                const bool block = r.front() == zoomReport(-4, "Allocation failure", 430);
                const bool fetch = r.front() == zoomReport(-4, "Allocation failure", 1009);
                // An image's pixels are allocated by zofAllocateImage, which reports first under
                // its own name, followed by the zoom's report. Reading r[1] relies on the size
                // check above.
                const bool maskPixels = r.front().func == "zofAllocateImage" && r[1] == zoomReport(-4, "Allocation failure", 430);
                EXPECT_TRUE(block || fetch || maskPixels) << what.str() << ": " << r.front();
                EXPECT_EQ(kCalled, r.back()) << what.str();
                if (walk != kTiledDestination) {
                    // The walks that test the status end at the next block.
                    EXPECT_LE(r.size(), 4u) << what.str();
                }
            });
        // Without this the test would also pass if no allocation had been seen, and thus none made
        // to fail.
        EXPECT_GT(made, 0) << walkName(walk);
        scene.src->mask = nullptr;
        scene.dst->mask = nullptr;
    }
}

TEST(ZoomWalks, TheBothTiledWalkSamplesWhereTheTiledDestinationWalkDoes)
{
    // Steps that are no binary fractions, one destination tiling: both
    // walks start each block at the same Xs and xStart, and the fetched
    // rectangle's margins put its edges on the image's wherever the block's
    // stencils reach, so the two write the same samples.
    unsigned seed = 6600;
    const struct {
        int xDst, xSrc, yDst, ySrc;
    } ratios[] = {{4, 6, 13, 4}, {7, 3, 2, 3}, {5, 17, 25, 10}};
    for (const Layout &l : kLayouts)
        for (const auto &r : ratios) {
            const int n = l.depth == ZOF_DEPTH_1U ? 1 : 3;
            ImagePtr src = makeImage(makeShape(l.depth, n, 23, 21));
            fillSamples(src.get(), ++seed, l.interpolate == ZOF_INTER_NN);
            setRoi(src.get(), 0, 2, 1, 19, 18);
            ImagePtr dst = makeImage(makeShape(l.depth, n, 90, 90));
            fillSamples(dst.get(), ++seed, true);
            setRoi(dst.get(), 0, 5, 3, 80, 80);
            // Taken before the Scene below moves dst away, so both walks start from the same old
            // samples.
            ImagePtr other = copyOf(dst.get());
            std::ostringstream what;
            what << "depth " << l.depth << " interpolate " << l.interpolate << " " << r.xSrc << "->" << r.xDst
                 << ", " << r.ySrc << "->" << r.yDst;
            // The destination tiles are 16 in both scenes, since the block starts, and with them
            // the positions, depend on them. From column 5 the first block is 11 wide, so 19
            // columns at 6 to 4, which give 12, are cut into 11 and 1.
            Scene both(std::move(src), std::move(dst), {kBothTiled, 8, 16});
            // The source was moved into the first scene, so its copy is taken from there. copyOf
            // brings the ROI along, which both walks need alike.
            Scene place(copyOf(both.src.get()), std::move(other), {kTiledDestination, 8, 16});
            ReportLog log;
            zofResize(both.srcHeader(), both.dstHeader(), r.xDst, r.xSrc, r.yDst, r.ySrc, l.interpolate);
            zofResize(place.srcHeader(), place.dstHeader(), r.xDst, r.xSrc, r.yDst, r.ySrc, l.interpolate);
            EXPECT_TRUE(log.reports().empty()) << what.str();
            both.expectProtocol(what.str());
            place.expectProtocol(what.str());
            // Compares the walks with each other, not with the model, so it says only that they
            // agree; the tiled destination walk is held against the model in a test of its own.
            EXPECT_EQ(pixelBytes(place.dst.get()), pixelBytes(both.dst.get())) << what.str();
        }
}

} // namespace
