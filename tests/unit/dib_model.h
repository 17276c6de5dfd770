// Hand-made DIBs for tests, and a model of what an import makes of them,
// written from the bitmap format's rules: palette entries, bit fields, the
// grey weighting and the row order.
#ifndef ZOF_TESTS_DIB_MODEL_H
#define ZOF_TESTS_DIB_MODEL_H

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <vector>

struct DibDesc {
    uint32_t size = 40;
    int32_t width = 1;
    int32_t height = 1;
    uint16_t planes = 1;
    uint16_t bits = 24;
    uint32_t compression = 0;
    uint32_t sizeImage = 0;
    uint32_t clrUsed = 0;
    std::vector<uint32_t> words;     // bit masks, then palette entries (0x00RRGGBB | alpha << 24)
    std::vector<unsigned char> data; // the pixel bits (or the RLE stream)
};

// Header, words and bits, little-endian.
std::vector<unsigned char> packDib(const DibDesc &desc);

// Rows of `rowBytes` each, padded to 4 bytes, from a per-pixel value
// (an index, or the pixel's 16/24/32 bits) for stored row k, column x.
template <class F>
std::vector<unsigned char> dibRows(int width, int rows, int bits, F value)
{
    const long long rowBytes = (static_cast<long long>(width) * bits + 31) / 32 * 4;
    std::vector<unsigned char> out(static_cast<size_t>(rowBytes * rows), 0);
    for (int k = 0; k < rows; ++k) {
        unsigned char *row = out.data() + k * rowBytes;
        for (int x = 0; x < width; ++x) {
            const uint32_t v = value(k, x);
            if (bits < 8) {
                const int per = 8 / bits;
                const int shift = 8 - bits * (x % per + 1);
                row[x / per] = static_cast<unsigned char>(row[x / per] | (v & ((1u << bits) - 1)) << shift);
            } else {
                for (int b = 0; b < bits / 8; ++b)
                    row[x * (bits / 8) + b] = static_cast<unsigned char>(v >> (8 * b));
            }
        }
    }
    return out;
}

// An RLE stream of the given indexes (rows in stored order): absolute runs
// where pixels differ, encoded runs of equal ones, an end of line after each
// row and an end of bitmap.
std::vector<unsigned char> rleEncode(const std::vector<std::vector<unsigned>> &rows, int bits);

// Blue, green, red, alpha of stored pixel (x, row k) of an uncompressed or
// expanded DIB whose rows are `pixels` (nullptr: the description's own data).
using Bgra = std::array<unsigned, 4>;
Bgra modelPixel(const DibDesc &desc, const unsigned char *pixels, int x, int k);

// The samples a converted 8U planar image of 1, 3 or 4 channels ("G",
// "BGR", "BGRA") holds at memory row k (stored row k), column x, channel c.
unsigned modelSample(const DibDesc &desc, const unsigned char *pixels, int channels, int x, int k, int c);

#endif
