/*
 * Computes the four operations by brute force, scanning the whole window for each output pixel.
 * morphModel takes the rectangle and channels from morphFrameOf, fills a padded array per channel
 * from image pixels or morphBorderValue, passes it through stage once or twice and writes the
 * permitted pixels. The array is complete before that channel is written. morphMaskRule builds a
 * write test from the images' masks, but a caller may pass another.
 */
#include "support/common/morph_model.h"

#include <algorithm>

#include "support/common/pixels.h"

namespace {

// A C++ remainder keeps the dividend's sign, hence the added n: for n = 8, v = -1 gives -1, then
// 7, and the second remainder leaves 7.
long long wrap(long long v, long long n) { return ((v % n) + n) % n; }

// The w x h result of one stage over the (w + 2) x (h + 2) array p, whose
// element (i + 1, j + 1) is frame position (i, j).
std::vector<uint32_t> stage(const std::vector<uint32_t> &p, int w, int h, long long n, bool takeMax)
{
    std::vector<uint32_t> out(static_cast<size_t>(w) * h);
    const int pw = w + 2;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Positions beyond the frame repeat it: the window clipped to
            // the frame sees the same values.
            const long long x0 = std::max(-1LL, x - n), x1 = std::min<long long>(w, x + n);
            // With h = 4 and n = 2, row 0 scans -1 to 2 and row 3 scans 1 to 4. n = 0 leaves just
            // the pixel itself, and a huge n costs no more than the padded array.
            const long long y0 = std::max(-1LL, y - n), y1 = std::min<long long>(h, y + n);
            // Starting from a value in the window spares min and max a neutral start value; the +
            // 1 terms turn frame position -1 into index 0.
            uint32_t m = p[static_cast<size_t>((y0 + 1) * pw + x0 + 1)];
            for (long long j = y0; j <= y1; ++j)
                for (long long i = x0; i <= x1; ++i) {
                    const uint32_t v = p[static_cast<size_t>((j + 1) * pw + i + 1)];
                    m = takeMax ? std::max(m, v) : std::min(m, v);
                }
            out[static_cast<size_t>(y) * w + x] = m;
        }
    return out;
}

bool maskBit(const ZofImage *mask, int x, int y)
{
    // A missing mask, or one without pixels in memory, permits every position.
    if (!mask || !mask->imageData)
        return true;
    const int ox = mask->roi ? mask->roi->offsetX : 0, oy = mask->roi ? mask->roi->offsetY : 0;
    return getSample(mask, ox + x, oy + y) != 0;
}

} // namespace

const char *morphName(MorphOp op)
{
    switch (op) {
    case MorphOp::Erode: return "zofErode";
    case MorphOp::Dilate: return "zofDilate";
    case MorphOp::Open: return "zofOpen";
    default: return "zofClose";
    }
}

void morphCall(MorphOp op, ZofImage *src, ZofImage *dst, int nIterations)
{
    switch (op) {
    case MorphOp::Erode: zofErode(src, dst, nIterations); break;
    case MorphOp::Dilate: zofDilate(src, dst, nIterations); break;
    case MorphOp::Open: zofOpen(src, dst, nIterations); break;
    default: zofClose(src, dst, nIterations); break;
    }
}

uint32_t morphBorderValue(const ZofImage *image, long long x, long long y, int channel)
{
    const long long w = image->width, h = image->height;
    // Indexes both per-side arrays: 0 top, 1 bottom, 2 left, 3 right. A position inside the image
    // would also end up as 3, so callers must rule that out first, as morphModel does.
    const int side = y < 0 ? 0 : y >= h ? 1 : x < 0 ? 2 : 3;
    switch (image->borderModes[side] & 3) {
    case ZOF_BORDER_CONST: {
        const int k = image->borderConsts[side];
        if (image->depth == ZOF_DEPTH_1U)
            return k != 0 ? 1u : 0u;
        // A negative constant keeps its low bits: -1 gives 255 in 8U and 65535 in 16U.
        return image->depth == ZOF_DEPTH_8U ? (k & 0xFFu) : (k & 0xFFFFu);
    }
    case ZOF_BORDER_PERIODIC:
        return getSample(image, static_cast<int>(wrap(x, w)), static_cast<int>(wrap(y, h)), channel);
    default:
        return getSample(image, static_cast<int>(std::min(std::max(x, 0LL), w - 1)),
                         static_cast<int>(std::min(std::max(y, 0LL), h - 1)), channel);
    }
}

MorphFrame morphFrameOf(const ZofImage *src, const ZofImage *dst)
{
    const RoiAnchor s = roiAnchor(src), d = roiAnchor(dst);
    MorphFrame f;
    f.sx = s.x;
    f.sy = s.y;
    f.dx = d.x;
    f.dy = d.y;
    // roiAnchor can return a negative size for a ROI that starts past the image edge; clamping to
    // 0 lets morphModel recognise an empty rectangle and leave `expected` alone.
    f.w = std::max(0, std::min(s.width, d.width));
    f.h = std::max(0, std::min(s.height, d.height));
    for (const ZofImage *image : {src, dst})
        if (image->mask) {
            const RoiAnchor m = roiAnchor(image->mask);
            f.w = std::max(0, std::min(f.w, m.width));
            f.h = std::max(0, std::min(f.h, m.height));
        }
    // The source's count is dropped: the destination decides how many channels run, and the source
    // must have that many from srcFirst on.
    int count;
    processedChannels(src, &f.srcFirst, &count);
    processedChannels(dst, &f.dstFirst, &f.nChannels);
    return f;
}

std::function<bool(int, int)> morphMaskRule(const ZofImage *src, const ZofImage *dst)
{
    // The returned function keeps the mask pointers, not copies, so the masks must outlive it and
    // later changes to their pixels take effect.
    const ZofImage *sm = src->mask, *dm = dst->mask;
    return [sm, dm](int x, int y) { return maskBit(sm, x, y) && maskBit(dm, x, y); };
}

void morphModel(MorphOp op, const ZofImage *src, ZofImage *expected, long long n,
                const std::function<bool(int, int)> &allowed)
{
    const MorphFrame f = morphFrameOf(src, expected);
    if (f.w == 0 || f.h == 0)
        return;
    const int pw = f.w + 2, ph = f.h + 2;
    for (int c = 0; c < f.nChannels; ++c) {
        std::vector<uint32_t> p(static_cast<size_t>(pw) * ph);
        for (int j = -1; j <= f.h; ++j)
            for (int i = -1; i <= f.w; ++i) {
                const long long x = static_cast<long long>(f.sx) + i, y = static_cast<long long>(f.sy) + j;
                const bool inside = x >= 0 && x < src->width && y >= 0 && y < src->height;
                p[static_cast<size_t>((j + 1) * pw + i + 1)] =
                    inside ? getSample(src, static_cast<int>(x), static_cast<int>(y), f.srcFirst + c)
                           : morphBorderValue(src, x, y, f.srcFirst + c);
            }
        // Closing dilates first and opening erodes first; the second stage flips this choice.
        const bool firstMax = op == MorphOp::Dilate || op == MorphOp::Close;
        std::vector<uint32_t> out = stage(p, f.w, f.h, n, firstMax);
        if (op == MorphOp::Open || op == MorphOp::Close) {
            // Result element (0, 0) goes to index pw + 1, past the frame's first row and column,
            // so the frame cells stay untouched for the second stage.
            for (int y = 0; y < f.h; ++y)
                for (int x = 0; x < f.w; ++x)
                    p[static_cast<size_t>((y + 1) * pw + x + 1)] = out[static_cast<size_t>(y) * f.w + x];
            out = stage(p, f.w, f.h, n, !firstMax);
        }
        for (int y = 0; y < f.h; ++y)
            for (int x = 0; x < f.w; ++x)
                if (allowed(x, y))
                    setSample(expected, f.dx + x, f.dy + y, f.dstFirst + c, out[static_cast<size_t>(y) * f.w + x]);
    }
}
