// RLE8 and RLE4 expansion.  The column and row of the next pixel are kept as
// indexes and an address is formed only to write a pixel inside the buffer;
// every byte of the stream is read only after checking that it lies within
// the stream (biSizeImage bytes when the header gives them).
#include "colour/ownrle.h"

#include <limits.h>
#include <stdint.h>
#include <string.h>

#include "colour/zofDIB.h"
#include "core/ownmem.h"
#include "core/zoferr.h"

namespace {

// Turns the run-length stream of a DIB into plain rows that the ordinary row readers can walk.
// ownDecompressRLE picks the report set for the encoding, allocates a zeroed buffer and hands it
// to decode, which interprets two-byte commands and returns an Outcome without reporting or
// freeing. The caller of decode then maps that outcome to one report and releases the buffer
// unless decoding finished. Both encodings share a single decoder and differ only in how a pixel
// value is taken from the stream and stored by putPixel.
const char kName[] = "zofConvertFromDIB";
const char kModule[] = "ownrle";

// The reports of one encoding.
struct Encoding {
    int bits; // 8 or 4
    const char *noMemory;
    int lineNoMemory;
    const char *width;
    int lineWidth;
    const char *height;
    int lineHeight;
    const char *delta;
    int lineDelta;
    const char *format;
    int lineFormat;
};

const Encoding kRle8 = {8,
                        "Not enough memory to decompress BI_RLE8 DIB at DIB", 606,
                        "Incorrect format of BI_RLE8 DIB (mismatch biWidth)", 632,
                        "Incorrect format of BI_RLE8 DIB (mismatch biHeight)", 652,
                        "Incorrect format of BI_RLE8 DIB (bad Delta command)", 667,
                        "Incorrect format of BI_RLE8 DIB (mismatch biHeight or biWidth)", 696};
const Encoding kRle4 = {4,
                        "Not enough memory to decompress BI_RLE4 DIB at DIB", 715,
                        "Incorrect format of BI_RLE4 DIB (mismatch biWidth)", 764,
                        "Incorrect format of BI_RLE4 DIB (mismatch biHeight)", 785,
                        "Incorrect format of BI_RLE4 DIB (bad Delta command)", 805,
                        "Incorrect format of BI_RLE4 DIB (mismatch biHeight or biWidth)", 848};

// Pixel x of a row: a byte, or a nibble (even x the high one), the other
// nibble kept.
inline void putPixel(unsigned char *row, int bits, long long x, unsigned value)
{
    if (bits == 8) {
        row[x] = static_cast<unsigned char>(value);
        return;
    }
    // Two pixels share a byte, so only half of it is replaced: writing 5 at x = 3 changes the low
    // nibble of row[1].
    unsigned char &b = row[x >> 1];
    b = (x & 1) ? static_cast<unsigned char>((b & 0xF0u) | (value & 0x0Fu))
                : static_cast<unsigned char>((b & 0x0Fu) | (value << 4));
}

enum Outcome { kDone, kFormat, kWidth, kHeight, kDelta };

// Decodes the stream into `out` (rows of `stride` bytes, zero-filled).
Outcome decode(const Encoding &e, const unsigned char *stream, unsigned long long available, unsigned char *out,
               long long stride, long long width, long long height)
{
    unsigned long long pos = 0;
    long long x = 0, y = 0;
    // Subtracting after the first test keeps the sum from wrapping. The first test matters because
    // padding after a literal run may have moved pos one past the end.
    auto have = [&](unsigned long long n) { return pos <= available && available - pos >= n; };
    for (;;) {
        if (!have(2))
            return kFormat;
        const unsigned first = stream[pos], second = stream[pos + 1];
        pos += 2;
        if (first > 0) {
            // A run may end exactly at the row's edge but never continues on the next row. Row
            // index height is reachable, yet holds no pixels.
            if (x + first > width || y == height)
                return kFormat;
            // For RLE4 the nibbles alternate by position in the run, not by column: count 3 with
            // byte 0x5A at x = 1 writes 5, A, 5 to columns 1 to 3.
            unsigned char *row = out + y * stride;
            for (unsigned k = 0; k < first; ++k)
                putPixel(row, e.bits, x + k, e.bits == 8 ? second : (k & 1) ? second & 0x0Fu : second >> 4);
            x += first;
        } else if (second == 0) {
            // A row must be complete, by pixels or by a delta, before its end-of-line command.
            if (x != width)
                return kWidth;
            ++y;
            x = 0;
        } else if (second == 1) {
            // The bitmap may end in the last row or just after its end-of-line command; x is not
            // examined here.
            return y == height || y == height - 1 ? kDone : kHeight;
        } else if (second == 2) {
            if (!have(2))
                return kFormat;
            // A delta only moves forward, and the pixels it skips keep the zero fill.
            x += stream[pos];
            y += stream[pos + 1];
            pos += 2;
            if (x > width || y > height)
                return kDelta;
        } else {
            const unsigned count = second;
            // RLE4 packs two literals per byte, so 5 pixels take 3 bytes.
            const unsigned long long bytes = e.bits == 8 ? count : (count + 1) / 2;
            if (x + count > width || y == height || !have(bytes))
                return kFormat;
            unsigned char *row = out + y * stride;
            for (unsigned k = 0; k < count; ++k) {
                const unsigned b = stream[pos + (e.bits == 8 ? k : k / 2)];
                putPixel(row, e.bits, x + k, e.bits == 8 ? b : (k & 1) ? b & 0x0Fu : b >> 4);
            }
            x += count;
            // Literal runs are padded to an even length: 3 data bytes advance pos by 4. The pad
            // byte is never read, so it need not be present.
            pos += bytes + (bytes & 1);
        }
        // y equal to height is allowed, so that an end-of-bitmap command can follow the last end
        // of line.
        if (y > height)
            return kFormat;
    }
}

} // namespace

unsigned char *ownDecompressRLE(const unsigned char *dib)
{
    const ZofDibHeader h = ownDibHeader(dib);
    const Encoding &e = h.biCompression == kDibBiRle8 ? kRle8 : kRle4;
    const long long stride = ownAlignedRowBytes(h.biWidth, e.bits, 4);
    // The product is formed in 64 bits so that the range test below sees its true value.
    const long long size = static_cast<long long>(h.biHeight) * stride;
    unsigned char *out = nullptr;
    // A size beyond a 32-bit block counts as none at all.
    if (size > 0 && size <= INT_MAX)
        out = static_cast<unsigned char *>(ownAlignedAllocSize(size));
    if (!out) {
        ownReportError(ZOF_STS_NO_MEMORY, kName, e.noMemory, kModule, e.lineNoMemory);
        return nullptr;
    }
    memset(out, 0, static_cast<size_t>(size));
    const unsigned long long available = h.biSizeImage > 0 ? h.biSizeImage : ULLONG_MAX;
    // A negative height together with a negative width gives a positive size, so the sign of the
    // height is tested by itself before decoding.
    const Outcome outcome = h.biHeight < 0 ? kFormat
                                           : decode(e, ownDibBits(dib), available, out, stride, h.biWidth, h.biHeight);
    switch (outcome) {
    case kDone: return out;
    case kWidth: ownReportError(ZOF_STS_BAD_ARGUMENT, kName, e.width, kModule, e.lineWidth); break;
    case kHeight: ownReportError(ZOF_STS_BAD_ARGUMENT, kName, e.height, kModule, e.lineHeight); break;
    case kDelta: ownReportError(ZOF_STS_BAD_ARGUMENT, kName, e.delta, kModule, e.lineDelta); break;
    case kFormat: ownReportError(ZOF_STS_BAD_ARGUMENT, kName, e.format, kModule, e.lineFormat); break;
    }
    // Every outcome but kDone leaves the switch and arrives here, so a partly decoded buffer is
    // never handed out.
    ownAlignedFree(out);
    return nullptr;
}
