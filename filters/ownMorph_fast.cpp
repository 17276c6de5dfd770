// Separable rows for images in memory: the same results as the row drivers,
// computed as a vertical and a horizontal pass.  Minimum and maximum are
// exact in any order, so the a x a window splits into a column of a rows
// and a row of a columns, and the padded array never needs to exist: samples
// beyond the one-pixel frame repeat the frame, so every window can be
// clipped to the rectangle and its frame.
//
// Vertical pass: for small windows the rows of the window are reduced
// directly, reading the source rows where they are; for larger ones the
// rows are cut into blocks of a rows, each block keeps its running prefix and,
// once complete, its suffix extremes, and a window (which spans at most two
// blocks) is the extreme of one suffix and one prefix, a few operations per
// sample whatever the window.  When the window covers every row, one row of
// extremes serves every output.
//
// Horizontal pass: windows up to 5 wide directly; wider ones by doubling
// (each level reduces pairs of the level below), log2(a) passes over the row.
//
// Pixel-order rows are reduced with all their channels at once: a pixel's
// samples lie side by side, so a shift by one pixel is a shift by nChannels
// samples.
#include "filters/ownMorph.h"

#include <string.h>

#include <emmintrin.h>

#include "core/ownmem.h"
#include "core/ownsample.h"

namespace {

// ---- the two reductions ------------------------------------------------------

template <class T>
struct Least;
template <class T>
struct Greatest;

template <>
struct Least<uint8_t> {
    static const int kIndex = kMorphMin;
    static uint8_t apply(uint8_t a, uint8_t b) { return b < a ? b : a; }
    static __m128i apply(__m128i a, __m128i b) { return _mm_min_epu8(a, b); }
};
template <>
struct Greatest<uint8_t> {
    static const int kIndex = kMorphMax;
    static uint8_t apply(uint8_t a, uint8_t b) { return b > a ? b : a; }
    static __m128i apply(__m128i a, __m128i b) { return _mm_max_epu8(a, b); }
};
// SSE2 has no unsigned 16-bit minimum: a - max(a - b, 0) is min(a, b), and
// b + max(a - b, 0) is max(a, b), with the saturating difference.
template <>
struct Least<uint16_t> {
    static const int kIndex = kMorphMin;
    static uint16_t apply(uint16_t a, uint16_t b) { return b < a ? b : a; }
    static __m128i apply(__m128i a, __m128i b) { return _mm_sub_epi16(a, _mm_subs_epu16(a, b)); }
};
template <>
struct Greatest<uint16_t> {
    static const int kIndex = kMorphMax;
    static uint16_t apply(uint16_t a, uint16_t b) { return b > a ? b : a; }
    static __m128i apply(__m128i a, __m128i b) { return _mm_add_epi16(b, _mm_subs_epu16(a, b)); }
};

// ---- row operations --------------------------------------------------------
// Rows are byte addresses (a host row need not be aligned to its sample
// size); n counts samples.  kVector selects the SSE2 loops, whose results are
// the plain loops' byte for byte.  The stages below reach them through a
// table (ownMorph_fast.h), beside the AVX2 siblings in ownMorph_fast_avx2.cpp.

__m128i load16(const unsigned char *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
void store16(unsigned char *p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); }

// dst = op over rows[0 .. kRows) (kRows 0: nRows of them, at least 1).
// dst may be one of the rows, or overlap rows[0] at a higher address: each
// block is read before it is written.  A fixed count keeps the row pointers
// in registers and the loop free of an inner loop.
template <class T, class Op, bool kVector, int kRows>
void reduceFixed(unsigned char *dst, const unsigned char *const *rows, int nRows, int64_t n)
{
    const int count = kRows ? kRows : nRows;
    const int64_t per = 16 / static_cast<int64_t>(sizeof(T));
    int64_t k = 0;
    if (kVector && kRows) {
        // The row pointers in locals: stores through dst cannot change them.
        const unsigned char *r[kRows ? kRows : 1];
        for (int i = 0; i < kRows; ++i)
            r[i] = rows[i];
        for (; k + 2 * per <= n; k += 2 * per) {
            const int64_t at = k * static_cast<int64_t>(sizeof(T));
            __m128i m0 = load16(r[0] + at), m1 = load16(r[0] + at + 16);
            for (int i = 1; i < kRows; ++i) {
                m0 = Op::apply(m0, load16(r[i] + at));
                m1 = Op::apply(m1, load16(r[i] + at + 16));
            }
            store16(dst + at, m0);
            store16(dst + at + 16, m1);
        }
    }
    if (kVector) {
        for (; k + per <= n; k += per) {
            const int64_t at = k * static_cast<int64_t>(sizeof(T));
            __m128i m = load16(rows[0] + at);
            for (int i = 1; i < count; ++i)
                m = Op::apply(m, load16(rows[i] + at));
            store16(dst + at, m);
        }
    }
    for (; k < n; ++k) {
        T m = ownLoad<T>(rows[0], k);
        for (int i = 1; i < count; ++i)
            m = Op::apply(m, ownLoad<T>(rows[i], k));
        ownStore<T>(dst, k, m);
    }
}

template <class T, class Op, bool kVector>
void reduceRows(unsigned char *dst, const unsigned char *const *rows, int nRows, int64_t n)
{
    switch (nRows) {
    case 1: reduceFixed<T, Op, kVector, 1>(dst, rows, nRows, n); break;
    case 2: reduceFixed<T, Op, kVector, 2>(dst, rows, nRows, n); break;
    case 3: reduceFixed<T, Op, kVector, 3>(dst, rows, nRows, n); break;
    case 4: reduceFixed<T, Op, kVector, 4>(dst, rows, nRows, n); break;
    case 5: reduceFixed<T, Op, kVector, 5>(dst, rows, nRows, n); break;
    default: reduceFixed<T, Op, kVector, 0>(dst, rows, nRows, n); break;
    }
}

void reduceTwo(ZofMorphReduceKernel reduce, unsigned char *dst, const unsigned char *a, const unsigned char *b,
               int64_t n)
{
    const unsigned char *rows[2] = {a, b};
    reduce(dst, rows, 2, n);
}

// ---- one stage ---------------------------------------------------------------

// A row of the rectangle's padded array: its w x L samples inside the
// rectangle, and the frame pixel on either side.
template <class T>
struct Row {
    const unsigned char *mid;
    T frame[8]; // left pixel's L samples, then the right pixel's
};

// Direct windows up to this many rows or columns.
const int64_t kDirectRows = 5;

// Reduces rows p = 0 .. h + 1 (frame row above, the rectangle's rows, frame
// row below) pushed in order into outputs y = 0 .. h - 1, each available once
// row min(h + 1, y + 1 + r) has been pushed.  Whole rows are reduced by
// `reduce_`, Op's entry in a table of row kernels.
template <class T, class Op>
class Stage {
public:
    enum Mode { kAllRows, kDirect, kBlocks };

    Stage(int lanes, int64_t w, int64_t h, int64_t r, const ZofMorphRowKernels *rows)
        : L_(lanes), w_(w), h_(h), r_(r), a_(2 * r + 1), reduce_(rows->reduce[sizeof(T) == 2][Op::kIndex])
    {
        N_ = h + 2;
        if (r >= h)
            mode_ = kAllRows;
        else if (a_ <= kDirectRows)
            mode_ = kDirect;
        else
            mode_ = kBlocks;
        slots_ = mode_ == kAllRows ? 1 : a_;
        // Horizontally: a window wider than the row covers it all; otherwise
        // the row is extended by r - 1 frame pixels on either side.
        pad_ = r < w ? r - 1 : 0;
    }

    // Bytes this stage needs from the work block, or -1 when too many.
    int64_t bytesNeeded() const
    {
        const int64_t row = rowBytes(w_);
        const int64_t extra = mode_ == kDirect ? 0 : 1; // the prefix or all-rows row
        if (slots_ + extra > (1LL << 31) / row)
            return -1;
        const int64_t ring = (slots_ + extra) * row;
        const int64_t wide = rowBytes(w_ + 2 + 2 * pad_);
        const int64_t entries = rounded((slots_ + extra) * static_cast<int64_t>(sizeof(Row<T>)));
        return ring + wide + entries;
    }

    void attach(unsigned char *block)
    {
        const int64_t row = rowBytes(w_);
        const int64_t extra = mode_ == kDirect ? 0 : 1;
        storage_ = block;
        block += (slots_ + extra) * row;
        wide_ = block;
        block += rowBytes(w_ + 2 + 2 * pad_);
        entries_ = reinterpret_cast<Row<T> *>(block);
        for (int64_t i = 0; i < slots_ + extra; ++i)
            entries_[i].mid = storage_ + i * row;
    }

    // Whether a pushed row may point at memory that stays unchanged until
    // the stage is done with it (else it is copied into the stage).
    bool keepsPointers() const { return mode_ == kDirect; }
    // The entry for row p and the memory it can be copied into.
    Row<T> &entry(int64_t p) { return entries_[slotOf(p)]; }
    unsigned char *storage(int64_t p) { return storage_ + slotOf(p) * rowBytes(w_); }

    // Row p has been filled in its entry.
    void pushed(int64_t p)
    {
        Row<T> &e = entry(p);
        if (mode_ == kAllRows) {
            Row<T> &all = entries_[1];
            combine(all, p == 0 ? e : all, e, mutableMid(all));
        } else if (mode_ == kBlocks) {
            Row<T> &prefix = entries_[a_];
            const int64_t k = slotOf(p);
            combine(prefix, k == 0 ? e : prefix, e, mutableMid(prefix));
            if (k == a_ - 1 || p == N_ - 1)
                for (int64_t q = p - 1; q >= p - k; --q)
                    combine(entry(q), entry(q), entry(q + 1), storage(q));
        }
    }

    // Output row y (w x L samples) into out.
    void output(int64_t y, unsigned char *out)
    {
        const int64_t lo = y + 1 - r_ > 0 ? y + 1 - r_ : 0;
        const int64_t hi = y + 1 + r_ < N_ - 1 ? y + 1 + r_ : N_ - 1;
        // v: the w + 2 vertically reduced pixels, placed in the wide row
        // after its left extension.
        unsigned char *v = wide_ + pad_ * L_ * static_cast<int64_t>(sizeof(T));
        T frame[8];
        const int64_t n = w_ * L_;
        const int64_t sampleBytes = sizeof(T);
        unsigned char *vMid = v + L_ * sampleBytes;
        if (mode_ == kAllRows) {
            const Row<T> &all = entries_[1];
            memcpy(vMid, all.mid, static_cast<size_t>(n * sampleBytes));
            for (int i = 0; i < 2 * L_; ++i)
                frame[i] = all.frame[i];
        } else if (mode_ == kDirect) {
            // The window's entries looked up once for the rows and the frames.
            const Row<T> *window[kDirectRows];
            const unsigned char *rows[kDirectRows];
            int count = 0;
            for (int64_t p = lo; p <= hi; ++p, ++count) {
                window[count] = &entry(p);
                rows[count] = window[count]->mid;
            }
            reduce_(vMid, rows, count, n);
            for (int i = 0; i < 2 * L_; ++i) {
                T m = window[0]->frame[i];
                for (int j = 1; j < count; ++j)
                    m = Op::apply(m, window[j]->frame[i]);
                frame[i] = m;
            }
        } else {
            const Row<T> &prefix = entries_[a_];
            const Row<T> &suffix = entry(lo);
            if (blockOf(lo) == blockOf(hi)) {
                const Row<T> &only = slotOf(lo) == 0 ? prefix : suffix;
                memcpy(vMid, only.mid, static_cast<size_t>(n * sampleBytes));
                for (int i = 0; i < 2 * L_; ++i)
                    frame[i] = only.frame[i];
            } else {
                reduceTwo(reduce_, vMid, suffix.mid, prefix.mid, n);
                for (int i = 0; i < 2 * L_; ++i)
                    frame[i] = Op::apply(suffix.frame[i], prefix.frame[i]);
            }
        }
        for (int l = 0; l < L_; ++l) {
            ownStore<T>(v, l, frame[l]);
            ownStore<T>(vMid, n + l, frame[L_ + l]);
        }
        horizontal(v, out);
    }

private:
    static int64_t rounded(int64_t bytes) { return (bytes + 31) / 32 * 32; }
    int64_t rowBytes(int64_t pixels) const { return rounded(pixels * L_ * static_cast<int64_t>(sizeof(T))); }
    // Row p's place in the ring and its block of a rows.  Rows p run from 0
    // to h + 1 and the window a is at most 2h + 1 here, both below 2^32 (h
    // is an int), so the division is an unsigned 32-bit one: the 32-bit
    // build has no 64-bit division instruction and would call a helper
    // several times a row.
    int64_t slotOf(int64_t p) const
    {
        if (mode_ == kAllRows)
            return 0;
        return static_cast<uint32_t>(p) % static_cast<uint32_t>(a_);
    }
    int64_t blockOf(int64_t p) const { return static_cast<uint32_t>(p) / static_cast<uint32_t>(a_); }
    unsigned char *mutableMid(Row<T> &e) { return const_cast<unsigned char *>(e.mid); }

    // to = op(x, y), mid and frame; to's mid written at toMid.
    void combine(Row<T> &to, const Row<T> &x, const Row<T> &y, unsigned char *toMid)
    {
        const int64_t n = w_ * L_;
        if (&x == &y) {
            if (toMid != x.mid)
                memcpy(toMid, x.mid, static_cast<size_t>(n * static_cast<int64_t>(sizeof(T))));
        } else {
            reduceTwo(reduce_, toMid, x.mid, y.mid, n);
        }
        for (int i = 0; i < 2 * L_; ++i)
            to.frame[i] = Op::apply(x.frame[i], y.frame[i]);
        to.mid = toMid;
    }

    // out[x] = op over the w + 2 pixels of v clipped to x - r .. x + r
    // (v's pixel 0 is the left frame pixel).
    void horizontal(unsigned char *v, unsigned char *out)
    {
        const int64_t L = L_;
        const int64_t sb = sizeof(T);
        const int64_t n = w_ * L;
        if (r_ >= w_) {
            // Every window covers the whole row.
            T all[4];
            for (int64_t l = 0; l < L; ++l) {
                T m = ownLoad<T>(v, l);
                for (int64_t x = 1; x < w_ + 2; ++x)
                    m = Op::apply(m, ownLoad<T>(v, x * L + l));
                all[l] = m;
            }
            for (int64_t x = 0; x < w_; ++x)
                for (int64_t l = 0; l < L; ++l)
                    ownStore<T>(out, x * L + l, all[l]);
            return;
        }
        // The wide row: pad_ = r - 1 copies of the left frame pixel, v, and
        // as many of the right one; out[x] reduces wide pixels x .. x + 2r.
        unsigned char *e = wide_;
        const int64_t total = w_ + 2 + 2 * pad_;
        for (int64_t x = 0; x < pad_; ++x) {
            memcpy(e + x * L * sb, v, static_cast<size_t>(L * sb));
            memcpy(e + (pad_ + w_ + 2 + x) * L * sb, v + (w_ + 1) * L * sb, static_cast<size_t>(L * sb));
        }
        if (a_ <= kDirectRows) {
            const unsigned char *rows[kDirectRows];
            for (int64_t i = 0; i < a_; ++i)
                rows[i] = e + i * L * sb;
            reduce_(out, rows, static_cast<int>(a_), n);
            return;
        }
        int64_t len = 1;
        while (2 * len <= a_) {
            // Wide pixel k now covers k .. k + 2 len - 1, for k <= total - 2 len.
            reduceTwo(reduce_, e, e, e + len * L * sb, (total - 2 * len + 1) * L);
            len *= 2;
        }
        reduceTwo(reduce_, out, e, e + (a_ - len) * L * sb, n);
    }

    int L_;
    int64_t w_, h_, r_, a_, N_;
    ZofMorphReduceKernel reduce_;
    Mode mode_;
    int64_t slots_;
    int64_t pad_;
    unsigned char *storage_ = nullptr;
    unsigned char *wide_ = nullptr;
    Row<T> *entries_ = nullptr;
};

// ---- the walk ----------------------------------------------------------------

bool pixelsOverlap(const ZofImage *a, const ZofImage *b)
{
    auto span = [](const ZofImage *image) {
        const int64_t planes = image->dataOrder == ZOF_ORDER_PLANAR ? image->nChannels : 1;
        return planes * image->height * static_cast<int64_t>(image->widthStep);
    };
    const uintptr_t a0 = reinterpret_cast<uintptr_t>(a->imageData);
    const uintptr_t b0 = reinterpret_cast<uintptr_t>(b->imageData);
    return a0 < b0 + static_cast<uintptr_t>(span(b)) && b0 < a0 + static_cast<uintptr_t>(span(a));
}

// In place: both copies over the same pixels, the same rectangle and the
// same channels.
bool samePixelsAndRectangle(const ZofImage *a, const ZofImage *b)
{
    return a->imageData == b->imageData && a->widthStep == b->widthStep && a->height == b->height &&
           a->nChannels == b->nChannels && a->dataOrder == b->dataOrder && a->roi->offsetX == b->roi->offsetX &&
           a->roi->offsetY == b->roi->offsetY && ownMorphFirstChannel(a) == ownMorphFirstChannel(b);
}

// One run of samples per pixel: the lanes of a pixel-order image, or one
// channel (a plane, or a one-channel image).
struct Group {
    int lanes;
    int srcChannel; // first channel of the run, from 1
    int dstChannel;
};

template <class T>
class Walk {
public:
    Walk(ZofImage *src, ZofImage *dst, int64_t r, const Group &group, const ZofMorphRowKernels *rows)
        : src_(src), dst_(dst), r_(r), g_(group), rows_(rows), sv_(ownMorphMemoryView(src)),
          dv_(ownMorphMemoryView(dst))
    {
        w_ = src->roi->width;
        h_ = src->roi->height;
        sx_ = src->roi->offsetX;
        sy_ = src->roi->offsetY;
        dx_ = dst->roi->offsetX;
        dy_ = dst->roi->offsetY;
        const ZofImage *m = dst->mask;
        if (m && m->imageData) {
            mask_ = reinterpret_cast<const unsigned char *>(m->imageData);
            maskStep_ = m->widthStep;
        }
        // Source rows are read where they are unless the destination's
        // pixels may overlap them.
        pointers_ = !pixelsOverlap(src, dst);
        frameSources();
    }

    template <class Op1, class Op2>
    int run(bool twoStages)
    {
        Stage<T, Op1> first(g_.lanes, w_, h_, r_, rows_);
        Stage<T, Op2> second(g_.lanes, w_, h_, r_, rows_);
        const int64_t rowBytes = (w_ + 2) * g_.lanes * static_cast<int64_t>(sizeof(T));
        const int64_t tempBytes = (rowBytes + 31) / 32 * 32;
        const int64_t b1 = first.bytesNeeded();
        const int64_t b2 = twoStages ? second.bytesNeeded() : 0;
        if (b1 < 0 || b2 < 0 || tempBytes > (1LL << 30))
            return kMorphNoMemory;
        // The border row of one channel, and the output row of a masked
        // store.
        unsigned char *block = static_cast<unsigned char *>(ownAlignedAllocSize(b1 + b2 + 2 * tempBytes));
        if (!block)
            return kMorphNoMemory;
        first.attach(block);
        if (twoStages)
            second.attach(block + b1);
        border_ = block + b1 + b2;
        unsigned char *outRow = border_ + tempBytes;

        const int64_t N = h_ + 2;
        int64_t p1 = 0, p2 = 0;
        auto feedFirst = [&](int64_t upTo) {
            for (; p1 <= upTo; ++p1) {
                sourceRow(p1 - 1, first.entry(p1), first.storage(p1), !(pointers_ && first.keepsPointers()));
                first.pushed(p1);
            }
        };
        for (int64_t y = 0; y < h_; ++y) {
            const int64_t need = y + 1 + r_ < N - 1 ? y + 1 + r_ : N - 1;
            unsigned char *out = mask_ ? outRow : dstRow(y);
            if (!twoStages) {
                feedFirst(need);
                first.output(y, out);
            } else {
                for (; p2 <= need; ++p2) {
                    const int64_t j = p2 - 1;
                    Row<T> &e = second.entry(p2);
                    if (j < 0 || j >= h_) {
                        sourceRow(j, e, second.storage(p2), true);
                    } else {
                        // The first stage's row j between the source's frame
                        // pixels of that row.
                        feedFirst(j + 1 + r_ < N - 1 ? j + 1 + r_ : N - 1);
                        unsigned char *mid = second.storage(p2);
                        first.output(j, mid);
                        e.mid = mid;
                        sourceFrame(sy_ + j, e.frame);
                    }
                    second.pushed(p2);
                }
                second.output(y, out);
            }
            if (mask_)
                blend(outRow, y);
        }
        ownAlignedFree(block);
        return kMorphDone;
    }

private:
    int channelOf(int lane) const { return g_.srcChannel + lane; }

    const unsigned char *srcSample(int64_t x, int64_t y, int lane) const
    {
        const int c = channelOf(lane);
        return ownMorphRowOf(sv_, y, c) + ownMorphIndexOf(sv_, x, c) * static_cast<int64_t>(sizeof(T));
    }

    unsigned char *dstRow(int64_t y) const
    {
        const int c = g_.dstChannel;
        return ownMorphRowOf(dv_, dy_ + y, c) + ownMorphIndexOf(dv_, dx_, c) * static_cast<int64_t>(sizeof(T));
    }

    // The frame pixels of image row y (inside the image): columns sx - 1 and
    // sx + w, each from the image or, outside it, by the left or right
    // side's mode (worked out once in frameSources).
    void sourceFrame(int64_t y, T *frame) const
    {
        for (int side = 0; side < 2; ++side)
            for (int l = 0; l < g_.lanes; ++l)
                frame[side * g_.lanes + l] =
                    frameIsConst_[side] ? frameConst_[side] : ownLoad<T>(srcSample(frameColumn_[side], y, l), 0);
    }

    // One pixel beyond the left edge is column 0 for clamp and mirror and
    // the last column for periodic; beyond the right edge the other way.
    void frameSources()
    {
        const int64_t columns[2] = {sx_ - 1, sx_ + w_};
        for (int side = 0; side < 2; ++side) {
            const int64_t x = columns[side];
            frameIsConst_[side] = false;
            frameColumn_[side] = x;
            if (x >= 0 && x < src_->width)
                continue;
            const int index = side == 0 ? 2 : 3;
            const int mode = ownBorderModeOf(src_, index == 2 ? ZOF_BORDER_SIDE_LEFT : ZOF_BORDER_SIDE_RIGHT);
            const int64_t edge = side == 0 ? 0 : src_->width - 1, far = src_->width - 1 - edge;
            if (mode == ZOF_BORDER_CONST) {
                frameIsConst_[side] = true;
                frameConst_[side] = static_cast<T>(src_->borderConsts[index]);
            } else {
                frameColumn_[side] = mode == ZOF_BORDER_PERIODIC ? far : edge;
            }
        }
    }

    // Padded row j (-1 .. h) into its entry, copied into `storage` when
    // `copy` is set or when it has to be made.
    void sourceRow(int64_t j, Row<T> &e, unsigned char *storage, bool copy)
    {
        const int64_t y = sy_ + j;
        const int64_t n = w_ * g_.lanes;
        const int64_t sb = sizeof(T);
        if (y >= 0 && y < src_->height) {
            const unsigned char *mid = srcSample(sx_, y, 0);
            if (copy) {
                memcpy(storage, mid, static_cast<size_t>(n * sb));
                mid = storage;
            }
            e.mid = mid;
            sourceFrame(y, e.frame);
            return;
        }
        // A frame row outside the image, one channel at a time.
        for (int l = 0; l < g_.lanes; ++l) {
            ownGetBorderRow(src_, sx_ - 1, y, channelOf(l), border_, w_ + 2);
            for (int64_t x = 0; x < w_; ++x)
                ownStore<T>(storage, x * g_.lanes + l, ownLoad<T>(border_, x + 1));
            e.frame[l] = ownLoad<T>(border_, 0);
            e.frame[g_.lanes + l] = ownLoad<T>(border_, w_ + 1);
        }
        e.mid = storage;
    }

    // Output row y where the temporary mask allows it (its samples are all
    // ones or zero, one per pixel).
    void blend(const unsigned char *row, int64_t y)
    {
        const unsigned char *m = mask_ + y * maskStep_;
        unsigned char *d = dstRow(y);
        const int64_t L = g_.lanes;
        for (int64_t x = 0; x < w_; ++x)
            if (ownLoad<T>(m, x))
                for (int64_t l = 0; l < L; ++l)
                    ownStore<T>(d, x * L + l, ownLoad<T>(row, x * L + l));
    }

    ZofImage *src_, *dst_;
    int64_t r_;
    Group g_;
    const ZofMorphRowKernels *rows_;
    ZofMorphView sv_, dv_;
    int64_t w_, h_, sx_, sy_, dx_, dy_;
    const unsigned char *mask_ = nullptr;
    int64_t maskStep_ = 0;
    bool pointers_ = true;
    unsigned char *border_ = nullptr;
    int64_t frameColumn_[2];
    bool frameIsConst_[2];
    T frameConst_[2];
};

bool planeLike(const ZofImage *image) { return image->dataOrder == ZOF_ORDER_PLANAR || image->nChannels == 1; }

template <class T>
int runGroups(ZofImage *src, ZofImage *dst, int64_t r, int first, int second, const ZofMorphRowKernels *rows)
{
    const int srcFirst = ownMorphFirstChannel(src), srcLast = ownMorphLastChannel(src);
    const int dstFirst = ownMorphFirstChannel(dst);
    const bool interleaved = !planeLike(src);
    const int groups = interleaved ? 1 : srcLast - srcFirst + 1;
    for (int i = 0; i < groups; ++i) {
        const Group g = interleaved ? Group{src->nChannels, 1, 1} : Group{1, srcFirst + i, dstFirst + i};
        Walk<T> walk(src, dst, r, g, rows);
        int outcome;
        const bool two = second >= 0;
        const int s = two ? second : first;
        if (first == kMorphMin)
            outcome = s == kMorphMin ? walk.template run<Least<T>, Least<T>>(two)
                                     : walk.template run<Least<T>, Greatest<T>>(two);
        else
            outcome = s == kMorphMin ? walk.template run<Greatest<T>, Least<T>>(two)
                                     : walk.template run<Greatest<T>, Greatest<T>>(two);
        if (outcome != kMorphDone)
            return outcome;
    }
    return kMorphDone;
}

} // namespace

bool ownMorphFastApplies(const ZofImage *src, const ZofImage *dst)
{
    if (src->tileInfo || dst->tileInfo)
        return false;
    if (src->depth != ZOF_DEPTH_8U && src->depth != ZOF_DEPTH_16U)
        return false;
    // The passes read each source row once, at their own pace; the drivers
    // read a row whenever a window takes it in (a frame row again for every
    // window that reaches past the rectangle).  Where the destination
    // overlaps the source otherwise than in place, a row written in between
    // would be read before the write by one and after it by the other.
    if (pixelsOverlap(src, dst) && !samePixelsAndRectangle(src, dst))
        return false;
    if (planeLike(src) && planeLike(dst))
        return true;
    // Every channel of a pixel-order pixel, side by side in both images.
    const bool whole = src->dataOrder == ZOF_ORDER_INTERLEAVED && dst->dataOrder == ZOF_ORDER_INTERLEAVED &&
                       src->alphaChannel == 0 && dst->alphaChannel == 0 && src->roi->coi == 0 &&
                       dst->roi->coi == 0 && src->nChannels == dst->nChannels;
    return whole && src->nChannels <= 4;
}

int ownMorphFast(ZofImage *srcCopy, ZofImage *dstCopy, int64_t r, int first, int second,
                 const ZofMorphRowKernels *rows)
{
    if (srcCopy->depth == ZOF_DEPTH_8U)
        return runGroups<uint8_t>(srcCopy, dstCopy, r, first, second, rows);
    return runGroups<uint16_t>(srcCopy, dstCopy, r, first, second, rows);
}

const ZofMorphRowKernels ownMorphRowsPlain = {{
    {reduceRows<uint8_t, Least<uint8_t>, false>, reduceRows<uint8_t, Greatest<uint8_t>, false>},
    {reduceRows<uint16_t, Least<uint16_t>, false>, reduceRows<uint16_t, Greatest<uint16_t>, false>},
}};

const ZofMorphRowKernels ownMorphRowsSse2 = {{
    {reduceRows<uint8_t, Least<uint8_t>, true>, reduceRows<uint8_t, Greatest<uint8_t>, true>},
    {reduceRows<uint16_t, Least<uint16_t>, true>, reduceRows<uint16_t, Greatest<uint16_t>, true>},
}};
