/*
 * Answers each tile request with a fresh heap block filled from the in-memory image. callback logs
 * the call and passes it to request, which hands out the block through tileData, or to release,
 * which finds the block by that pointer, copies a written tile back and frees it. exchange does
 * the copying both ways. Breaches of the protocol are noted as text rather than thrown, so the
 * calling code runs on and the test inspects them afterwards.
 */
#include "support/common/tiles.h"

#include <string.h>

#include <algorithm>
#include <sstream>

namespace {

int sampleBits(unsigned depth) { return static_cast<int>(depth & ~ZOF_DEPTH_SIGN); }

bool bitAt(const unsigned char *row, long long i) { return (row[i >> 3] >> (7 - (i & 7))) & 1; }

void setBitAt(unsigned char *row, long long i, bool v)
{
    const unsigned char bit = static_cast<unsigned char>(0x80 >> (i & 7));
    row[i >> 3] = static_cast<unsigned char>(v ? (row[i >> 3] | bit) : (row[i >> 3] & ~bit));
}

std::string describe(const char *what, int x, int y)
{
    std::ostringstream os;
    os << what << " (" << x << ", " << y << ")";
    return os.str();
}

} // namespace

std::ostream &operator<<(std::ostream &os, const TileCall &c)
{
    const char *mode = c.mode == ZOF_TILE_READ      ? "read"
                       : c.mode == ZOF_TILE_WRITE   ? "write"
                       : c.mode == ZOF_TILE_RELEASE ? "release"
                                                    : "?";
    return os << mode << "(" << c.x << ", " << c.y << ")";
}

TiledImage::TiledImage(ZofImage *memory, int tileWidth, int tileHeight) : memory_(memory)
{
    // A shallow copy: the ROI, mask and other pointers still lead to the original's objects. Only
    // the pixel pointers are cleared, so pixels are reachable through tiles alone.
    header_ = *memory;
    header_.imageData = nullptr;
    header_.imageDataBase = nullptr;
    memset(&info_, 0, sizeof info_);
    info_.callBack = callback;
    // Both this id and header_.tileInfo point into this object; a copy of it would send callbacks
    // back to the original.
    info_.tileId = reinterpret_cast<intptr_t>(this);
    info_.tileWidth = tileWidth;
    info_.tileHeight = tileHeight;
    header_.tileInfo = &info_;
    // The row rule, worked out here rather than taken from the library.
    const long long bits = static_cast<long long>(tileWidth) * sampleBits(memory->depth) *
                           (memory->dataOrder == ZOF_ORDER_PLANAR ? 1 : memory->nChannels);
    const long long unit = 8LL * memory->align;
    // Rounds up to whole alignment units: three 8-bit channels at tile width 5 are 120 bits, which
    // with align 4 become 128 bits, or 16 bytes.
    tileStep_ = static_cast<int>((bits + unit - 1) / unit * unit / 8);
    const int planes = memory->dataOrder == ZOF_ORDER_PLANAR ? memory->nChannels : 1;
    tileBytes_ = static_cast<size_t>(tileStep_) * tileHeight * planes;
}

TiledImage::~TiledImage()
{
    // Tiles still held are freed without being copied back, so anything written to them is lost.
    for (Held &h : held_)
        delete[] h.pixels;
}

void TiledImage::clearCalls()
{
    calls_.clear();
    requests_ = 0;
}

void TiledImage::failOnRequest(int n) { untilFail_ = n > 0 ? n : 0; }

void ZOF_STDCALL TiledImage::callback(const ZofImage *image, int x, int y, int mode)
{
    ZofTileInfo *slot = image->tileInfo;
    TiledImage *self = reinterpret_cast<TiledImage *>(slot->tileId);
    self->calls_.push_back({x, y, mode});
    // A working copy of the header still points at info_; a different address means the record
    // itself was copied. The call is served all the same, through the caller's record.
    if (slot != &self->info_)
        self->faults_.push_back(describe("callback through a copied tile info for", x, y));
    if (mode == ZOF_TILE_READ || mode == ZOF_TILE_WRITE)
        self->request(slot, x, y, mode);
    else if (mode == ZOF_TILE_RELEASE)
        self->release(slot, x, y);
    else
        self->faults_.push_back(describe("unknown mode for", x, y));
}

void TiledImage::request(ZofTileInfo *slot, int x, int y, int mode)
{
    ++requests_;
    const ZofTileInfo &info = info_;
    // With width 10 and tile width 4, tile 2 starts at 8 and is valid, while tile 3 starts at 12
    // and is a fault. A faulty request still gets a tile, holding only kOutside.
    if (x < 0 || y < 0 || static_cast<long long>(x) * info.tileWidth >= memory_->width ||
        static_cast<long long>(y) * info.tileHeight >= memory_->height)
        faults_.push_back(describe("request outside the image:", x, y));
    // Armed with 2, the first request leaves 1 and is served, the second reaches 0 and gets null.
    // The counter then rests at 0, so later requests succeed. A refused tile is not held, and
    // releasing it counts as a fault.
    if (untilFail_ > 0 && --untilFail_ == 0) {
        slot->tileData = nullptr;
        return;
    }
    auto *pixels = new unsigned char[tileBytes_];
    memset(pixels, kOutside, tileBytes_);
    // Write tiles are filled as well, so pixels the caller leaves alone return to the image
    // unchanged.
    exchange(pixels, x, y, true);
    held_.push_back({x, y, mode, pixels});
    slot->tileData = pixels;
}

void TiledImage::release(ZofTileInfo *slot, int x, int y)
{
    for (size_t i = 0; i < held_.size(); ++i) {
        // One tile can be held twice, say for reading and for writing, so the pointer has to match
        // along with the position.
        if (held_[i].x == x && held_[i].y == y && held_[i].pixels == slot->tileData) {
            if (held_[i].mode == ZOF_TILE_WRITE)
                exchange(held_[i].pixels, x, y, false);
            delete[] held_[i].pixels;
            held_.erase(held_.begin() + static_cast<long>(i));
            return;
        }
    }
    faults_.push_back(describe("release without that tile's pointer in tileData:", x, y));
}

// Copies between a tile and the in-memory image: only pixels inside the image.
void TiledImage::exchange(unsigned char *tile, int x, int y, bool toTile)
{
    const ZofImage &m = *memory_;
    const int tw = info_.tileWidth, th = info_.tileHeight;
    const long long x0 = static_cast<long long>(x) * tw, y0 = static_cast<long long>(y) * th;
    // At the right edge the tile is cut: width 10, tile width 4 and x = 2 give x0 = 8 and 2
    // columns.
    const long long cols = std::min<long long>(tw, m.width - x0);
    const long long rows = std::min<long long>(th, m.height - y0);
    if (x0 < 0 || y0 < 0 || cols <= 0 || rows <= 0)
        return;
    const bool planar = m.dataOrder == ZOF_ORDER_PLANAR;
    const int planes = planar ? m.nChannels : 1;
    const int bits = sampleBits(m.depth);
    // This is 0 for 1U, which is why that depth takes the bit loop below.
    const size_t pixelBytes = static_cast<size_t>(bits / 8 * (planar ? 1 : m.nChannels));
    for (int p = 0; p < planes; ++p) {
        for (long long r = 0; r < rows; ++r) {
            auto *image = reinterpret_cast<unsigned char *>(m.imageData) +
                          (static_cast<size_t>(p) * m.height + y0 + r) * m.widthStep;
            // Planes in a tile are a full tile height apart even when the image's edge cuts the
            // rows copied, unlike the image's planes, which are m.height rows apart.
            unsigned char *t = tile + (static_cast<size_t>(p) * th + r) * tileStep_;
            if (bits == 1) {
                // A tile may start inside a byte, as tile 1 does at bit 10 with width 10; copying
                // single bits keeps the neighbouring pixels in shared bytes.
                for (long long i = 0; i < cols; ++i) {
                    if (toTile)
                        setBitAt(t, i, bitAt(image, x0 + i));
                    else
                        setBitAt(image, x0 + i, bitAt(t, i));
                }
            } else if (toTile) {
                memcpy(t, image + x0 * pixelBytes, cols * pixelBytes);
            } else {
                memcpy(image + x0 * pixelBytes, t, cols * pixelBytes);
            }
        }
    }
}
