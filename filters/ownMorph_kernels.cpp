// Erode and dilate window kernels: one output row of an a x a minimum or
// maximum (1U: AND or OR) from a ring of a padded rows.  The rows are first
// reduced column by column into the scratch row, then an a-wide window slides
// along it.  Minimum and maximum do not depend on the order of the rows.
#include "filters/ownMorph.h"

#include "core/ownsample.h"

namespace {

template <class T>
struct Least {
    static T apply(T a, T b) { return b < a ? b : a; }
};

template <class T>
struct Greatest {
    static T apply(T a, T b) { return b > a ? b : a; }
};

// 8U and 16U.  Column c of the window rows is reduced once, just before the
// first output that needs it; output first + i is then written, after every
// column up to i + a - 1 has been read, so an out that is one of the ring's
// rows (at first 0) is read before it is overwritten.
template <class T, class Op>
void windowRect(int64_t a, void *ring, int64_t stride, void *out, int64_t first, int64_t n)
{
    unsigned char *rows = static_cast<unsigned char *>(ring);
    unsigned char *scratch = rows + a * stride;
    auto reduceColumn = [&](int64_t c) {
        T m = ownLoad<T>(rows, c);
        // Row 0, then two rows a step: a is odd.
        for (int64_t k = 1; k + 1 < a; k += 2)
            m = Op::apply(m, Op::apply(ownLoad<T>(rows + k * stride, c), ownLoad<T>(rows + (k + 1) * stride, c)));
        ownStore<T>(scratch, c, m);
    };
    auto window = [&](int64_t i) {
        T m = ownLoad<T>(scratch, i);
        for (int64_t k = 1; k < a; ++k)
            m = Op::apply(m, ownLoad<T>(scratch, i + k));
        return m;
    };
    for (int64_t c = 0; c < a; ++c)
        reduceColumn(c);
    if (n > 0)
        ownStore<T>(out, first, window(0));
    for (int64_t i = 1; i < n; ++i) {
        reduceColumn(i + a - 1);
        ownStore<T>(out, first + i, window(i));
    }
}

int bitAt(const unsigned char *p, int64_t k) { return (p[k >> 3] >> (7 - (k & 7))) & 1; }

// 1U: kAnd erodes (a bit stays 1 only when every bit of its window is 1),
// otherwise dilates.  The column step combines whole 32-bit words of every
// column before any output is written, so out may be one of the ring's rows.
template <bool kAnd>
void windowRect1u(int64_t a, void *ring, int64_t stride, void *out, int64_t first, int64_t n)
{
    unsigned char *rows = static_cast<unsigned char *>(ring);
    unsigned char *scratch = rows + a * stride;
    const int64_t words = (a + n + 30) >> 5;
    for (int64_t k = 0; k < words; ++k) {
        uint32_t m = ownLoad<uint32_t>(rows, k);
        int64_t row = 1;
        for (; row + 3 < a; row += 4) {
            const uint32_t w0 = ownLoad<uint32_t>(rows + row * stride, k);
            const uint32_t w1 = ownLoad<uint32_t>(rows + (row + 1) * stride, k);
            const uint32_t w2 = ownLoad<uint32_t>(rows + (row + 2) * stride, k);
            const uint32_t w3 = ownLoad<uint32_t>(rows + (row + 3) * stride, k);
            m = kAnd ? (m & w0 & w1 & w2 & w3) : (m | w0 | w1 | w2 | w3);
        }
        for (; row < a; row += 2) {
            const uint32_t w0 = ownLoad<uint32_t>(rows + row * stride, k);
            const uint32_t w1 = ownLoad<uint32_t>(rows + (row + 1) * stride, k);
            m = kAnd ? (m & w0 & w1) : (m | w0 | w1);
        }
        ownStore<uint32_t>(scratch, k, m);
    }
    // The bit that decides: 0 for the AND, 1 for the OR.  Walking the
    // scratch row from its highest index down and keeping the lowest
    // decisive bit seen, output i is decided by whether that bit lies within
    // i .. i + a - 1: one step per column whatever the window.
    const int decisive = kAnd ? 0 : 1;
    unsigned char *o = static_cast<unsigned char *>(out);
    int64_t lowest = -1;
    for (int64_t j = n + a - 2; j >= 0; --j) {
        if (bitAt(scratch, j) == decisive)
            lowest = j;
        if (j >= n)
            continue;
        const int result = (lowest >= 0 && lowest <= j + a - 1) ? decisive : 1 - decisive;
        const int64_t bit = first + j;
        const unsigned char m = static_cast<unsigned char>(0x80u >> (bit & 7));
        o[bit >> 3] = static_cast<unsigned char>(result ? (o[bit >> 3] | m) : (o[bit >> 3] & ~m));
    }
}

} // namespace

void ownErodeRect1u(int64_t a, void *ring, int64_t stride, void *out, int64_t first, int64_t n)
{
    windowRect1u<true>(a, ring, stride, out, first, n);
}

void ownErodeRect8u(int64_t a, void *ring, int64_t stride, void *out, int64_t first, int64_t n)
{
    windowRect<uint8_t, Least<uint8_t>>(a, ring, stride, out, first, n);
}

void ownErodeRect16u(int64_t a, void *ring, int64_t stride, void *out, int64_t first, int64_t n)
{
    windowRect<uint16_t, Least<uint16_t>>(a, ring, stride, out, first, n);
}

void ownDilateRect1u(int64_t a, void *ring, int64_t stride, void *out, int64_t first, int64_t n)
{
    windowRect1u<false>(a, ring, stride, out, first, n);
}

void ownDilateRect8u(int64_t a, void *ring, int64_t stride, void *out, int64_t first, int64_t n)
{
    windowRect<uint8_t, Greatest<uint8_t>>(a, ring, stride, out, first, n);
}

void ownDilateRect16u(int64_t a, void *ring, int64_t stride, void *out, int64_t first, int64_t n)
{
    windowRect<uint16_t, Greatest<uint16_t>>(a, ring, stride, out, first, n);
}
