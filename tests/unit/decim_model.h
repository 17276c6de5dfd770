// A reference model of the super-sampling decimation, written cell by cell
// from its arithmetic: each destination pixel is evaluated on its own from
// the list of source rows and columns its cell takes (first pixel of a cell
// that starts inside a source pixel assigned with its weight, the others
// added, every weighted addition in double precision stored in single), with
// nothing carried from one cell to the next but those lists.
#ifndef ZOF_TESTS_DECIM_MODEL_H
#define ZOF_TESTS_DECIM_MODEL_H

#include <string.h>

#include <algorithm>
#include <vector>

#include "TovakZofHU.h"
#include "support/common/pixels.h"

namespace decim_model {

struct CellOp {
    int index;     // source pixel counted from the piece's origin
    double weight;
    bool assign;
};
using Cells = std::vector<std::vector<CellOp>>;

inline double truncd(double v) { return v < 0 ? -static_cast<double>(static_cast<long long>(-v)) : static_cast<double>(static_cast<long long>(v)); }

// The cells of one axis: `cells` cells of `scale` source pixels from `start`,
// over `avail` source pixels.  written: the cells that receive a value (the
// cell in progress when the source runs out included; vertically every cell
// is written, the caller decides).
inline Cells superCells(float start, float scale, int cells, int avail, int *written)
{
    const double eps = 1e-4f;
    const int first = static_cast<int>(static_cast<double>(start) + eps);
    const int want = static_cast<int>((cells + 1.0) * static_cast<double>(scale)) + 1;
    const int end = std::min(avail, first + want);
    Cells out(static_cast<size_t>(cells));
    double V = start, W = first, w = 1.0 - (static_cast<double>(start) - first);
    int i = 0;
    *written = cells;
    for (int p = first; p < end; ++p) {
        W += 1.0;
        if (W >= V + eps) {
            if (p != first) {
                const double f = V - truncd(V);
                out[static_cast<size_t>(i)].push_back({p, f, false});
                if (++i == cells)
                    return out;
                w = 1.0 - f;
            }
            V += scale;
            out[static_cast<size_t>(i)].push_back({p, w, true});
        } else {
            out[static_cast<size_t>(i)].push_back({p, 1.0, false});
            if (W >= V) {
                V += scale;
                if (++i == cells)
                    return out;
            }
        }
    }
    *written = std::min(cells, i + 1);
    return out;
}

template <class F>
float fold(const std::vector<CellOp> &ops, F value)
{
    float v = 0.0f;
    for (const CellOp &op : ops)
        v = op.assign ? static_cast<float>(op.weight * value(op.index))
                      : static_cast<float>(static_cast<double>(v) + op.weight * value(op.index));
    return v;
}

inline double sampleValue(const ZofImage *image, int x, int y, int c)
{
    const uint32_t bits = getSample(image, x, y, c);
    if (image->depth == ZOF_DEPTH_32F) {
        float f;
        memcpy(&f, &bits, 4);
        return f;
    }
    return bits;
}

inline uint32_t storedBits(unsigned depth, float sum, double R)
{
    if (depth == ZOF_DEPTH_32F) {
        const float f = static_cast<float>(static_cast<double>(sum) * R);
        uint32_t bits;
        memcpy(&bits, &f, 4);
        return bits;
    }
    const double max = depth == ZOF_DEPTH_8U ? 255.0 : 65535.0;
    const double v = static_cast<double>(sum) * R + 0.5;
    return v < 1.0 ? 0u : v >= max ? static_cast<uint32_t>(max) : static_cast<uint32_t>(v);
}

inline int roiCut(int offset, int size, int imageSize, bool hasRoi)
{
    if (!hasRoi)
        return imageSize;
    return static_cast<long long>(offset) + size < imageSize ? size : imageSize - offset;
}

// The untiled super-sampling decimation of src into `expected` (a copy of
// the destination before the call), for multi-bit depths.
inline void modelSuper(const ZofImage *src, ZofImage *expected, int xDst, int xSrc, int yDst, int ySrc)
{
    const ZofROI *sr = src->roi, *dr = expected->roi;
    const int sx = sr ? sr->offsetX : 0, sy = sr ? sr->offsetY : 0;
    const int dx = dr ? dr->offsetX : 0, dy = dr ? dr->offsetY : 0;
    const int srcW = roiCut(sx, sr ? sr->width : 0, src->width, sr != nullptr);
    const int srcH = roiCut(sy, sr ? sr->height : 0, src->height, sr != nullptr);
    const int dstW = roiCut(dx, dr ? dr->width : 0, expected->width, dr != nullptr);
    const int dstH = roiCut(dy, dr ? dr->height : 0, expected->height, dr != nullptr);
    const int outW = static_cast<int>(std::min<long long>(dstW, static_cast<long long>(srcW) * xDst / xSrc));
    const int outH = static_cast<int>(std::min<long long>(dstH, static_cast<long long>(srcH) * yDst / ySrc));
    if (outW <= 0 || outH <= 0)
        return;
    const int sCoi = sr ? sr->coi : 0, dCoi = dr ? dr->coi : 0;
    const int nCh = std::min(sCoi ? 1 : src->nChannels, dCoi ? 1 : expected->nChannels);
    const int sFirst = sCoi ? sCoi - 1 : 0, dFirst = dCoi ? dCoi - 1 : 0;
    const float xs = static_cast<float>(static_cast<double>(xSrc) / xDst);
    const float ys = static_cast<float>(static_cast<double>(ySrc) / yDst);
    const double R = 1.0 / (static_cast<double>(xs) * ys);
    int wx = 0, wy = 0;
    const Cells cx = superCells(0.0f, xs, outW, src->width - sx, &wx);
    const Cells cy = superCells(0.0f, ys, outH, src->height - sy, &wy);
    for (int c = 0; c < nCh; ++c)
        for (int i = 0; i < outH; ++i)
            for (int j = 0; j < wx; ++j) {
                const float sum = fold(cx[static_cast<size_t>(j)], [&](int k) {
                    return static_cast<double>(fold(cy[static_cast<size_t>(i)], [&](int r) {
                        return sampleValue(src, sx + k, sy + r, sFirst + c);
                    }));
                });
                setSample(expected, dx + j, dy + i, dFirst + c, storedBits(src->depth, sum, R));
            }
}

} // namespace decim_model

#endif
