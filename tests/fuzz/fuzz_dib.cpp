// libFuzzer target over zofTranslateDIB.  The harness is a host doing its
// duty: it hands over the header, the table and the rows the header
// describes (zeros where the input is short), and for run-length encoded
// bitmaps sets biSizeImage to the stream bytes it holds.  Inputs whose
// bitmap or image would exceed 64 MiB are skipped.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "TovakZofHU.h"

namespace {

const long long kLimit = 64LL << 20;

uint32_t get32(const unsigned char *p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > static_cast<size_t>(kLimit))
        return 0;
    if (size >= 2 && data[0] == 'B' && data[1] == 'M') {
        const size_t skip = size < 14 ? size : 14;
        data += skip;
        size -= skip;
    }
    std::vector<unsigned char> dib(data, data + size);
    if (dib.size() < 40)
        dib.resize(40, 0);
    const unsigned char *h = dib.data();
    const int32_t width = static_cast<int32_t>(get32(h + 4)), height = static_cast<int32_t>(get32(h + 8));
    const uint32_t bits = h[14] | h[15] << 8, compression = get32(h + 16), used = get32(h + 32);
    const long long rows = height < 0 ? -static_cast<long long>(height) : height;
    long long words = used;
    if (bits == 1 || bits == 4 || bits == 8)
        words = used ? used : 1LL << bits;
    else if ((bits == 16 || bits == 32) && compression == 3)
        words = static_cast<long long>(used) + 3;
    if (words > 0x8003)
        words = 0; // refused before the table is read
    const long long table = 40 + 4 * words;
    const long long rowBytes = (static_cast<long long>(width) * bits + 31) / 32 * 4;
    // What the import may allocate: its image (up to 4 planes of 8 bits) or
    // an expansion buffer.
    if (width > 0 && rows > 0 &&
        (width > kLimit || rows > kLimit || (static_cast<long long>(width) + 32) * rows * 4 > kLimit))
        return 0;
    const bool rle = compression == 1 || compression == 2;
    long long need = table;
    if (rle) {
        const long long held = static_cast<long long>(dib.size()) - table;
        const long long stream = held > 0 ? held : 1;
        need = table + stream;
        if (dib.size() < static_cast<size_t>(need))
            dib.resize(static_cast<size_t>(need), 0);
        for (int i = 0; i < 4; ++i)
            dib[20 + static_cast<size_t>(i)] = static_cast<unsigned char>(static_cast<uint64_t>(stream) >> (8 * i));
    } else if (width > 0 && rows > 0 && bits <= 32) {
        need = table + rows * rowBytes;
    }
    if (need > kLimit)
        return 0;
    if (dib.size() < static_cast<size_t>(need))
        dib.resize(static_cast<size_t>(need), 0);

    zofSetErrMode(ZOF_ErrorModeQuiet);
    zofSetErrStatus(0);
    int clone = -1;
    ZofImage *image = zofTranslateDIB(dib.data(), &clone);
    if (image) {
        // Every byte the header describes can be read.
        volatile unsigned sum = 0;
        const int planes = image->dataOrder == ZOF_ORDER_PLANAR ? image->nChannels : 1;
        for (long long i = 0; i < static_cast<long long>(image->widthStep) * image->height * planes; ++i)
            sum = sum + static_cast<unsigned char>(image->imageData[i]);
        if (clone != 0 && clone != 1)
            __builtin_trap();
        zofDeallocate(image, ZOF_FREE_ALL);
    }
    return 0;
}
