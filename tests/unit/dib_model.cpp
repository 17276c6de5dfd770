/*
 * Packs hand-described bitmaps into bytes and works out, pixel by pixel, the colours an import
 * should give. packDib and rleEncode only write; modelPixel reads uncompressed rows, so RLE data
 * must be expanded first and handed in as its pixels argument. modelSample builds on modelPixel
 * and either folds its result to grey or picks one channel. Bit-field masks pass through run and
 * scale, which bring a field to 8 bits. Nothing is remembered between calls.
 */
#include "unit/dib_model.h"

namespace {

void put32(std::vector<unsigned char> &out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

void put16(std::vector<unsigned char> &out, uint32_t v)
{
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

// The lowest run of a mask.
void run(uint32_t mask, int &shift, int &width)
{
    shift = width = 0;
    // A zero mask has no set bit to stop the search below. Width 0 makes scale return 0.
    if (!mask)
        return;
    while (!((mask >> shift) & 1))
        ++shift;
    // The bound comes first so that a run reaching bit 31 ends without a shift by 32. Mask 0x07E0
    // gives shift 5, width 6.
    while (shift + width < 32 && ((mask >> (shift + width)) & 1))
        ++width;
}

unsigned scale(uint32_t v, int width)
{
    if (width == 0)
        return 0;
    // Narrow fields get zeros below, not repeated bits: a 5-bit 31 becomes 248, not 255. Wide
    // fields keep their top 8 bits.
    return width < 8 ? (v << (8 - width)) & 0xFF : (v >> (width - 8)) & 0xFF;
}

unsigned fieldOf(uint32_t word, uint32_t mask)
{
    int shift, width;
    run(mask, shift, width);
    return scale((word & mask) >> shift, width);
}

} // namespace

std::vector<unsigned char> packDib(const DibDesc &s)
{
    std::vector<unsigned char> out;
    put32(out, s.size);
    put32(out, static_cast<uint32_t>(s.width));
    put32(out, static_cast<uint32_t>(s.height));
    put16(out, s.planes);
    put16(out, s.bits);
    put32(out, s.compression);
    put32(out, s.sizeImage);
    put32(out, 2835);
    put32(out, 2835);
    put32(out, s.clrUsed);
    put32(out, 0);
    for (uint32_t w : s.words)
        put32(out, w);
    out.insert(out.end(), s.data.begin(), s.data.end());
    return out;
}

std::vector<unsigned char> rleEncode(const std::vector<std::vector<unsigned>> &rows, int bits)
{
    std::vector<unsigned char> out;
    for (const auto &row : rows) {
        size_t x = 0;
        while (x < row.size()) {
            size_t same = 1;
            while (x + same < row.size() && same < 255 && row[x + same] == row[x])
                ++same;
            // Counts 0 to 2 after a zero byte are escapes, so an absolute run needs three pixels;
            // a shorter rest goes out as encoded runs.
            if (same >= 2 || row.size() - x < 3) {
                const size_t n = same >= 2 ? same : 1;
                out.push_back(static_cast<unsigned char>(n));
                out.push_back(static_cast<unsigned char>(bits == 8 ? row[x] : row[x] << 4 | row[x]));
                x += n;
                continue;
            }
            // An absolute run up to the next pair of equal pixels.
            size_t n = 1;
            while (x + n < row.size() && n < 255 && !(x + n + 1 < row.size() && row[x + n] == row[x + n + 1]))
                ++n;
            // At least three pixels remain here, so this stays inside the row. For 1 2 2 the scan
            // stops at n = 1, and the run then takes all three.
            if (n < 3)
                n = 3;
            out.push_back(0);
            out.push_back(static_cast<unsigned char>(n));
            size_t bytes = 0;
            for (size_t k = 0; k < n; ++k) {
                if (bits == 8) {
                    out.push_back(static_cast<unsigned char>(row[x + k]));
                    ++bytes;
                } else if (k % 2 == 0) {
                    out.push_back(static_cast<unsigned char>(row[x + k] << 4));
                    ++bytes;
                } else {
                    out.back() = static_cast<unsigned char>(out.back() | row[x + k]);
                }
            }
            // Absolute runs fill whole 16-bit words: five 4-bit pixels take 3 bytes and one of
            // padding.
            if (bytes % 2)
                out.push_back(0);
            x += n;
        }
        out.push_back(0);
        out.push_back(0);
    }
    out.push_back(0);
    out.push_back(1);
    return out;
}

Bgra modelPixel(const DibDesc &s, const unsigned char *pixels, int x, int k)
{
    const unsigned char *bits = pixels ? pixels : s.data.data();
    const long long rowBytes = (static_cast<long long>(s.width) * s.bits + 31) / 32 * 4;
    const unsigned char *row = bits + k * rowBytes;
    const bool fields = s.compression == 3 && (s.bits == 16 || s.bits == 32);
    if (s.bits <= 8) {
        const int per = 8 / s.bits;
        // The leftmost pixel sits in the high bits: at 4 bits, x = 0 shifts by 4 and x = 1 by 0.
        const unsigned index = (row[x / per] >> (8 - s.bits * (x % per + 1))) & ((1u << s.bits) - 1);
        const size_t entries = s.clrUsed ? s.clrUsed : 1u << s.bits;
        if (index >= entries || index >= s.words.size())
            return {0, 0, 0, 0};
        const uint32_t e = s.words[index];
        return {e & 0xFF, (e >> 8) & 0xFF, (e >> 16) & 0xFF, e >> 24};
    }
    if (s.bits == 24)
        return {row[3 * x], row[3 * x + 1], row[3 * x + 2], 0};
    uint32_t word = 0;
    for (int b = 0; b < s.bits / 8; ++b)
        word |= static_cast<uint32_t>(row[x * (s.bits / 8) + b]) << (8 * b);
    uint32_t r, g, b, a = 0;
    if (s.bits == 16) {
        r = fields ? s.words[0] & 0xFFFF : 0x7C00;
        g = fields ? s.words[1] & 0xFFFF : 0x03E0;
        b = fields ? s.words[2] & 0xFFFF : 0x001F;
        return {fieldOf(word, b), fieldOf(word, g), fieldOf(word, r), 0};
    }
    r = fields ? s.words[0] : 0x00FF0000;
    g = fields ? s.words[1] : 0x0000FF00;
    b = fields ? s.words[2] : 0x000000FF;
    if (!fields) {
        a = 0xFF000000;
    } else {
        // Above the colour field that starts highest (blue wins a tie with
        // green, red needs a strictly higher start).
        int rs, rw, gs, gw, bs, bw;
        run(r, rs, rw);
        run(g, gs, gw);
        run(b, bs, bw);
        // Masks 0xFF0000, 0xFF00 and 0xFF move top from 8 to 16 to 24, which leaves alpha
        // 0xFF000000. A top of 32 gives no alpha and avoids an undefined shift.
        int top = bs + bw, start = bs;
        if (gs > start) {
            start = gs;
            top = gs + gw;
        }
        if (rs > start)
            top = rs + rw;
        a = top >= 32 ? 0 : 0xFFFFFFFFu << top;
    }
    return {fieldOf(word, b), fieldOf(word, g), fieldOf(word, r), fieldOf(word, a)};
}

unsigned modelSample(const DibDesc &s, const unsigned char *pixels, int channels, int x, int k, int c)
{
    const Bgra p = modelPixel(s, pixels, x, k);
    // The weights add up to 255, not 256, so white comes out as 254.
    if (channels == 1)
        return (54 * p[2] + 183 * p[1] + 18 * p[0]) >> 8;
    return p[static_cast<size_t>(c)];
}
