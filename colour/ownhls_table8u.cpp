// RGB to HLS for 8U rows through constant tables.  For 8U samples S depends
// only on (max, min) and H only on (sector, max - min, numerator), so the
// double arithmetic of the row kernel is evaluated here once per pair or
// triple at build time (under rounding to nearest, which the dispatcher
// requires before it takes this kernel) and looked up per pixel; L is
// (max + min) / 2 truncated, which integers give exactly.
#include "colour/ownhls.h"

#include "colour/ownhls_math.h"
#include "core/ownsample.h"

namespace {

struct Hls8uTables {
    uint8_t saturation[256][256];  // [max][min], min <= max
    uint8_t hue[3][256][511];      // [sector][diff][numerator + 255]
};

constexpr Hls8uTables makeTables()
{
    using S = HlsScale<uint8_t>;
    Hls8uTables t{};
    for (int max = 1; max < 256; ++max)
        for (int min = 0; min < max; ++min)
            t.saturation[max][min] = hlsStore<uint8_t>(hlsSaturation<uint8_t>(max, min) * S::kFull);
    for (int sector = 0; sector < 3; ++sector)
        for (int diff = 1; diff < 256; ++diff)
            for (int n = -diff; n <= diff; ++n)
                t.hue[sector][diff][n + 255] = hlsStore<uint8_t>(hlsHueDegrees(sector, n, diff) * S::kFullBy360);
    return t;
}

constexpr Hls8uTables kTables = makeTables();

} // namespace

uint8_t ownHls8uSaturation(int max, int min) { return kTables.saturation[max][min]; }

uint8_t ownHls8uHue(int sector, int diff, int numerator) { return kTables.hue[sector][diff][numerator + 255]; }

void ownRGB2HLS_8uTable(const void *c0, const void *c1, const void *c2, void *d0, void *d1,
                        void *d2, int count, int srcStep, int dstStep, char letter)
{
    const unsigned char *red = static_cast<const unsigned char *>(letter == 'R' ? c0 : c2);
    const unsigned char *green = static_cast<const unsigned char *>(c1);
    const unsigned char *blue = static_cast<const unsigned char *>(letter == 'R' ? c2 : c0);
    unsigned char *h = static_cast<unsigned char *>(d0);
    unsigned char *l = static_cast<unsigned char *>(d1);
    unsigned char *s = static_cast<unsigned char *>(d2);
    for (ptrdiff_t i = 0, j = 0; i < count; i += dstStep, j += srcStep) {
        const int r = red[j], g = green[j], b = blue[j];
        const int max = r > g ? (r > b ? r : b) : (g > b ? g : b);
        const int min = r < g ? (r < b ? r : b) : (g < b ? g : b);
        // Red wins a tie, then green; a grey pixel reads entry (0, 0, 0).
        const int sector = r == max ? 0 : g == max ? 1 : 2;
        const int numerator = sector == 0 ? g - b : sector == 1 ? b - r : r - g;
        h[i] = kTables.hue[sector][max - min][numerator + 255];
        l[i] = static_cast<unsigned char>((max + min) >> 1);
        s[i] = kTables.saturation[max][min];
    }
}
