// A tiled view of an in-memory image, for tests of everything that reads or
// writes tiles.  The tile callback logs every call, serves tiles cut from the
// in-memory image (tile memory outside the image holds kOutside), writes
// ZOF_TILE_WRITE tiles back into it on release, checks the protocol (each
// release names a tile that was delivered and carries that tile's pointer in
// tileData) and can leave the n-th request undelivered.  The callback finds
// its fixture through tileId, so it also serves working copies of the header
// (and records a fault if one carries a copy of the tile info record).
#ifndef ZOF_TESTS_TILES_H
#define ZOF_TESTS_TILES_H

#include <ostream>
#include <string>
#include <vector>

#include "TovakZofHU.h"

struct TileCall {
    int x;
    int y;
    int mode; // ZOF_TILE_READ, ZOF_TILE_WRITE or ZOF_TILE_RELEASE
    bool operator==(const TileCall &o) const { return x == o.x && y == o.y && mode == o.mode; }
};

std::ostream &operator<<(std::ostream &os, const TileCall &c);

class TiledImage {
public:
    static constexpr unsigned char kOutside = 0xCD;

    // `memory` is an untiled image that the caller keeps owning and that
    // must outlive this object.  The tiled header takes its geometry, ROI,
    // mask, tag and border modes; change them on image() as needed.
    TiledImage(ZofImage *memory, int tileWidth, int tileHeight);
    ~TiledImage();
    TiledImage(const TiledImage &) = delete;
    TiledImage &operator=(const TiledImage &) = delete;

    ZofImage *image() { return &header_; }
    ZofImage *memory() { return memory_; }
    ZofTileInfo *tileInfo() { return &info_; }

    // Every callback call since construction or the last clearCalls().
    const std::vector<TileCall> &calls() const { return calls_; }
    void clearCalls();
    // The n-th read or write request counted from now (1: the next one) is
    // answered with tileData null; 0 turns this off.
    void failOnRequest(int n);
    // Requests (read or write) since construction or the last clearCalls().
    int requests() const { return requests_; }
    // Tiles delivered and not released yet.
    int held() const { return static_cast<int>(held_.size()); }
    // Protocol violations seen by the callback, in words.
    const std::vector<std::string> &faults() const { return faults_; }

    // Bytes per tile row (the row rule applied to the tile width).
    int tileStep() const { return tileStep_; }

private:
    struct Held {
        int x, y, mode;
        unsigned char *pixels;
    };

    static void ZOF_STDCALL callback(const ZofImage *image, int x, int y, int mode);
    void request(ZofTileInfo *slot, int x, int y, int mode);
    void release(ZofTileInfo *slot, int x, int y);
    void exchange(unsigned char *tile, int x, int y, bool toTile);

    ZofImage *memory_;
    ZofImage header_;
    ZofTileInfo info_; // tileId holds this object: the callback finds it there
    int tileStep_;
    size_t tileBytes_;
    std::vector<TileCall> calls_;
    std::vector<Held> held_;
    std::vector<std::string> faults_;
    int requests_ = 0;
    int untilFail_ = 0;
};

#endif
