// zofTranslateDIB, zofConvertFromDIB and the RLE expansion: hand-made DIBs,
// each ending at a guard page, against the model of dib_model.h; every
// refusal as a whole report; the pipeline's layouts no export selects.
#include <gtest/gtest.h>

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "TovakZofHU.h"
#include "colour/ownrle.h"
#include "colour/zofDIB.h"
#include "core/ownmem.h"
#include "core/ownseam.h"
#include "support/common/guard.h"
#include "support/common/images.h"
#include "support/common/report_log.h"
#include "unit/dib_model.h"

namespace {

// With ZOF_DIB_SEEDS naming a folder, each DIB these tests make is written
// there too, once (named by a hash of its bytes): scripts/fuzz runs them to
// seed the fuzz target with every hand-made case, from this one source.
void writeSeed(const std::vector<unsigned char> &bytes)
{
    // An unset or empty variable means that no seeds are wanted, and the tests then touch no
    // files.
    const char *folder = getenv("ZOF_DIB_SEEDS");
    if (!folder || !*folder)
        return;
    // The name depends on the bytes alone: a DIB that several tests build gets the same name each
    // time and overwrites its own file instead of adding another.
    uint64_t hash = 14695981039346656037ull; // FNV-1a
    for (unsigned char b : bytes)
        hash = (hash ^ b) * 1099511628211ull;
    // A slash, 16 hexadecimal digits and the terminating zero take 18 of the 24 bytes.
    char name[24];
    snprintf(name, sizeof name, "/%016llx", static_cast<unsigned long long>(hash));
    const std::string path = folder + std::string(name);
    FILE *f = fopen(path.c_str(), "wb");
    // A failed open skips the fwrite, and a short write counts as a failure too. ADD_FAILURE marks
    // the test as failed but lets it run on, so the file is still closed below.
    if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
        ADD_FAILURE() << "cannot write the seed " << path;
    if (f)
        fclose(f);
}

// A packed DIB whose last byte touches a guard page; `shift` bytes of slack
// after it move the start (an odd shift puts the DIB at an odd address).
class GuardedDib {
public:
    // The DIB is copied to the start of the buffer and the slack lies behind it. size_ leaves the
    // slack out, so bytes() returns the DIB alone.
    explicit GuardedDib(const std::vector<unsigned char> &bytes, size_t shift = 0)
        : buffer_(bytes.size() + shift), size_(bytes.size())
    {
        memcpy(buffer_.data(), bytes.data(), bytes.size());
        writeSeed(bytes);
    }
    // Goes through the constructor above, so a described DIB is written as a seed as well.
    explicit GuardedDib(const DibDesc &desc, size_t shift = 0) : GuardedDib(packDib(desc), shift) {}
    const unsigned char *data() const { return buffer_.data(); }
    // A copy of the DIB as it is in memory now. Taken before and after an import, it shows whether
    // the bitmap was changed.
    std::vector<unsigned char> bytes() const { return {buffer_.data(), buffer_.data() + size_}; }

private:
    GuardedBuffer buffer_;
    size_t size_;
};

// A report of the entry, zofTranslateDIB. The three builders here differ in the function and file
// they name, which tells which stage refused the DIB.
Report translateReport(int status, const char *message, int line)
{
    return {status, "zofTranslateDIB", message, "zofDIB", line};
}

// The same for the converter, which runs after the entry has made the image, or is called directly
// by the tests of its own checks.
Report convertReport(int status, const char *message, int line)
{
    return {status, "zofConvertFromDIB", message, "zofDIB", line};
}

// A report of the RLE decoder. It names zofConvertFromDIB as the function although it comes from
// another file, so the file name is what sets it apart from convertReport. Failed allocations pass
// their own status.
Report rleReport(const char *message, int line, int status = ZOF_STS_BAD_ARGUMENT)
{
    return {status, "zofConvertFromDIB", message, "ownrle", line};
}

// Evenly spaced greys from black to white, rounded down: 4 entries give 0, 85, 170 and 255, and 16
// entries go up in steps of 17. n must be at least 2, because n - 1 is the divisor.
std::vector<uint32_t> greyRamp(int n)
{
    std::vector<uint32_t> words;
    for (int i = 0; i < n; ++i) {
        const uint32_t v = static_cast<uint32_t>(i * 255 / (n - 1));
        // Blue, green and red get the same level and the reserved top byte stays zero.
        words.push_back(v | v << 8 | v << 16);
    }
    return words;
}

// Random entries from a given seed, so a failure can be repeated. The reserved top byte is random
// too, and the conversion must not let it through.
std::vector<uint32_t> colourPalette(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<uint32_t> words;
    for (int i = 0; i < n; ++i)
        words.push_back(static_cast<uint32_t>(rng()));
    return words;
}

// The header's text fields are four bytes with no promise of a terminator. Taking exactly four
// also compares the zeros behind a short name such as G.
std::string field(const char f[4]) { return std::string(f, 4); }

// What an import returned. cloneData starts at -7, a value the entry does not write in these
// tests, so an untouched output can be told from 0 or 1.
struct Imported {
    ImagePtr image;
    int cloneData = -7;
};

// The image of a shared DIB points into the DIB's own bytes, so the GuardedDib must outlive the
// result.
Imported import(const GuardedDib &dib)
{
    Imported r;
    r.image.reset(zofTranslateDIB(dib.data(), &r.cloneData));
    return r;
}

// Every sample of a converted planar 8U image against the model.
void expectConverted(const DibDesc &desc, const ZofImage *image, const unsigned char *pixels, const std::string &what)
{
    // A fatal assertion in a helper leaves the helper only; the calling test goes on.
    ASSERT_NE(image, nullptr) << what;
    const int rows = desc.height < 0 ? -desc.height : desc.height;
    // The report stops after five wrong samples for each image, so one systematic error does not
    // flood the output.
    int bad = 0;
    for (int c = 0; c < image->nChannels; ++c)
        for (int k = 0; k < rows; ++k)
            for (int x = 0; x < desc.width; ++x) {
                // Plane c starts c * height rows into the data. Row k in memory is compared with
                // row k as the DIB stores it, since the image's origin, not its row order, tells
                // which way up it is. The cast comes first so that the product is not formed in
                // int.
                const auto *p = reinterpret_cast<const unsigned char *>(image->imageData) +
                                (static_cast<ptrdiff_t>(c) * image->height + k) * image->widthStep + x;
                // pixels is null when desc.data holds plain rows. For a run-length encoded DIB the
                // caller passes the same picture as plain rows, which the model reads instead.
                const unsigned want = modelSample(desc, pixels, image->nChannels, x, k, c);
                if (*p != want && bad++ < 5)
                    ADD_FAILURE() << what << ": channel " << c << " row " << k << " column " << x << ": " << int(*p)
                                  << " for " << want;
            }
}

// ---- the entry's refusals ---------------------------------------------------

TEST(DibTranslate, EachRefusalIsOneReportAndNoImage)
{
    // The entry tests all four values in one condition, so its report carries the whole expression
    // as its message.
    const std::string compression = "(dib->biCompression != 0) && (dib->biCompression != 1) && "
                                    "(dib->biCompression != 2) && (dib->biCompression != 3)";
    // Each row starts from the default description, which is accepted, and spoils one field or
    // two. With two spoiled fields the expected report shows the order of the checks.
    const struct {
        const char *what;
        std::function<void(DibDesc &)> spoil;
        Report report;
    } cases[] = {
        {"header size", [](DibDesc &s) { s.size = 108; },
         translateReport(-5, "( dib->biSize != sizeof(BITMAPINFOHEADER) )", 189)},
        {"planes", [](DibDesc &s) { s.planes = 2; }, translateReport(-5, "(dib->biPlanes != 1)", 191)},
        {"planes before the bit count", [](DibDesc &s) { s.planes = 0; s.bits = 2; },
         translateReport(-5, "(dib->biPlanes != 1)", 191)},
        {"compression", [](DibDesc &s) { s.compression = 4; }, translateReport(-5, compression.c_str(), 193)},
        {"RLE8 of 4 bits", [](DibDesc &s) { s.compression = 1; s.bits = 4; },
         translateReport(-5, "(dib->biBitCount != 8) && (dib->biCompression == 1)", 198)},
        {"RLE4 of 8 bits", [](DibDesc &s) { s.compression = 2; s.bits = 8; },
         translateReport(-5, "(dib->biBitCount != 4) && (dib->biCompression == 2)", 201)},
        {"top-down RLE", [](DibDesc &s) { s.compression = 1; s.bits = 8; s.height = -1; },
         translateReport(-5, "(dib->biHeight < 0) && ( (dib->biCompression == 1) || (dib->biCompression == 2) )", 204)},
        {"table too large", [](DibDesc &s) { s.clrUsed = 0x8001; }, translateReport(-5, "(dib->biClrUsed > 0x8000)", 209)},
        {"8-bit table", [](DibDesc &s) { s.bits = 8; s.clrUsed = 257; },
         translateReport(-5, "( dib->biBitCount==8 && dib->biClrUsed>256 )", 210)},
        {"4-bit table", [](DibDesc &s) { s.bits = 4; s.clrUsed = 17; },
         translateReport(-5, "( dib->biBitCount==4 && dib->biClrUsed>16 )", 212)},
        {"2 bits", [](DibDesc &s) { s.bits = 2; }, translateReport(-5, "dib->biBitCount is bad", 307)},
        {"0 bits", [](DibDesc &s) { s.bits = 0; }, translateReport(-5, "dib->biBitCount is bad", 307)},
        {"top-down RLE4", [](DibDesc &s) { s.compression = 2; s.bits = 4; s.height = -1; },
         translateReport(-5, "(dib->biHeight < 0) && ( (dib->biCompression == 1) || (dib->biCompression == 2) )", 204)},
        // Two faults: the earlier check reports.
        {"planes before the compression", [](DibDesc &s) { s.planes = 2; s.compression = 4; },
         translateReport(-5, "(dib->biPlanes != 1)", 191)},
        {"RLE8 bit count before top-down", [](DibDesc &s) { s.compression = 1; s.bits = 4; s.height = -1; },
         translateReport(-5, "(dib->biBitCount != 8) && (dib->biCompression == 1)", 198)},
        {"RLE4 bit count before top-down", [](DibDesc &s) { s.compression = 2; s.bits = 8; s.height = -1; },
         translateReport(-5, "(dib->biBitCount != 4) && (dib->biCompression == 2)", 201)},
        {"table too large before the 8-bit limit", [](DibDesc &s) { s.bits = 8; s.clrUsed = 0x9000; },
         translateReport(-5, "(dib->biClrUsed > 0x8000)", 209)},
        {"table too large before the bit count", [](DibDesc &s) { s.bits = 2; s.clrUsed = 0x9000; },
         translateReport(-5, "(dib->biClrUsed > 0x8000)", 209)},
    };
    for (const auto &c : cases) {
        ReportLog log;
        // A new description for each row, so that one row's faults do not reach the next.
        DibDesc desc;
        c.spoil(desc);
        // The header alone: nothing after it is read.
        GuardedDib dib(packDib(desc));
        Imported r = import(dib);
        EXPECT_EQ(r.image, nullptr) << c.what;
        // These checks come before the entry writes its output, so cloneData keeps its starting
        // value.
        EXPECT_EQ(r.cloneData, -7) << c.what;
        EXPECT_EQ(log.reports(), std::vector<Report>{c.report}) << c.what;
    }
    // The two pointer checks share one log, which must hold their reports in the order of the
    // calls.
    ReportLog log;
    int clone = -7;
    EXPECT_EQ(zofTranslateDIB(nullptr, &clone), nullptr);
    // A valid DIB, so that the null output pointer is the only fault of the second call.
    GuardedDib dib(packDib(DibDesc{}));
    EXPECT_EQ(zofTranslateDIB(dib.data(), nullptr), nullptr);
    EXPECT_EQ(log.reports(), (std::vector<Report>{translateReport(-5, "( dib == 0 )", 187),
                                                  translateReport(-5, "( cloneData == 0 )", 188)}));
}

// No width, or no height (INT32_MIN included): the header constructor's
// report, then the entry's.
TEST(DibTranslate, SizesTheHeaderCannotTake)
{
    // A zero or negative width, a zero height, and INT32_MIN, whose magnitude has no positive
    // 32-bit counterpart.
    for (const auto &wh : std::vector<std::pair<int32_t, int32_t>>{{0, 4}, {-3, 4}, {4, 0}, {4, INT32_MIN}}) {
        ReportLog log;
        DibDesc desc;
        desc.width = wh.first;
        desc.height = wh.second;
        GuardedDib dib(packDib(desc));
        Imported r = import(dib);
        EXPECT_EQ(r.image, nullptr);
        // Both levels report: first the header constructor that refused the size, then the entry
        // that got no header from it.
        EXPECT_EQ(log.reports(),
                  (std::vector<Report>{{-10, "zofCreateImageHeader", "Incorrect data-ins", "zofalloc", 158},
                                       translateReport(-4, "Not enough memory to allocate header for destination image",
                                                       347)}))
            << wh.first << " x " << wh.second;
    }
}

// A shared image must describe the bitmap's rows in its 32-bit fields.
TEST(DibTranslate, SharedImagesBeyond32BitSizesAreRefused)
{
    // At 24 bits, 30000 x 30000 needs 90000 bytes a row and 2,700,000,000 in all, above INT32_MAX.
    // The widest row overflows on its own with one row, and the tallest bitmap with rows of 4
    // bytes.
    for (const auto &wh : std::vector<std::pair<int32_t, int32_t>>{{INT32_MAX, 1}, {30000, 30000}, {1, -INT32_MAX}}) {
        ReportLog log;
        DibDesc desc;
        desc.width = wh.first;
        desc.height = wh.second;
        GuardedDib dib(packDib(desc)); // no bits behind the header
        Imported r = import(dib);
        EXPECT_EQ(r.image, nullptr);
        // Unlike the refusals of the header fields, this one comes after the entry has decided to
        // share the pixels, so the output is already 0.
        EXPECT_EQ(r.cloneData, 0);
        EXPECT_EQ(log.reports(), std::vector<Report>{translateReport(-10, "Image size is too large", 340)});
    }
}

// ---- shared images ----------------------------------------------------------

TEST(DibTranslate, SharedKindsPointIntoTheBitmap)
{
    // The expected names hold their zero bytes explicitly because four characters are always
    // compared. A table at 24 bits is no palette: it is stepped over and has no influence on the
    // image.
    const struct {
        const char *what;
        uint16_t bits;
        uint32_t clrUsed;
        std::vector<uint32_t> words;
        int nChannels, alpha;
        unsigned depth;
        const char *model, *seq;
    } kinds[] = {
        {"24 bits", 24, 0, {}, 3, 0, ZOF_DEPTH_8U, "RGB\0", "BGR\0"},
        {"24 bits, skipped table", 24, 2, {1, 2}, 3, 0, ZOF_DEPTH_8U, "RGB\0", "BGR\0"},
        {"32 bits", 32, 0, {}, 4, 4, ZOF_DEPTH_8U, "RGBA", "BGRA"},
        {"1 bit black and white", 1, 0, greyRamp(2), 1, 0, ZOF_DEPTH_1U, "GRAY", "G\0\0\0"},
        {"1 bit, 4-entry ramp", 1, 4, greyRamp(4), 1, 0, ZOF_DEPTH_1U, "GRAY", "G\0\0\0"},
        {"8 bits, grey ramp", 8, 0, greyRamp(256), 1, 0, ZOF_DEPTH_8U, "GRAY", "G\0\0\0"},
    };
    // Both signs of the height are tried: the pixels stay where they are, and only the origin may
    // differ.
    for (const auto &k : kinds)
        for (int32_t height : {10, -10}) {
            ReportLog log;
            DibDesc desc;
            desc.width = 5;
            desc.height = height;
            desc.bits = k.bits;
            desc.clrUsed = k.clrUsed;
            desc.words = k.words;
            desc.data = dibRows(5, 10, k.bits, [](int y, int x) { return static_cast<uint32_t>(y * 977 + x * 131); });
            GuardedDib dib(desc);
            // Kept for the comparison after the image has been freed.
            const std::vector<unsigned char> before = dib.bytes();
            Imported r = import(dib);
            ASSERT_NE(r.image, nullptr) << k.what;
            const ZofImage *im = r.image.get();
            // Rows are padded to whole 32-bit words. Five pixels take 16 bytes at 24 bits, 20 at
            // 32 bits, 8 at 8 bits and 4 at 1 bit.
            const long long row = (5LL * k.bits + 31) / 32 * 4;
            EXPECT_EQ(r.cloneData, 0) << k.what;
            EXPECT_EQ(im->nChannels, k.nChannels) << k.what;
            EXPECT_EQ(im->alphaChannel, k.alpha) << k.what;
            EXPECT_EQ(im->depth, k.depth) << k.what;
            EXPECT_EQ(field(im->colorModel), std::string(k.model, 4)) << k.what;
            EXPECT_EQ(field(im->channelSeq), std::string(k.seq, 4)) << k.what;
            EXPECT_EQ(im->dataOrder, ZOF_ORDER_INTERLEAVED);
            // A positive height means that the DIB stores its bottom row first, which the image
            // expresses through its origin.
            EXPECT_EQ(im->origin, height > 0 ? ZOF_ORIGIN_BOTTOM_LEFT : ZOF_ORIGIN_TOP_LEFT);
            EXPECT_EQ(im->align, 4);
            EXPECT_EQ(im->width, 5);
            EXPECT_EQ(im->height, 10);
            EXPECT_EQ(im->widthStep, row) << k.what;
            EXPECT_EQ(im->imageSize, 10 * row);
            // The pixels follow the 40-byte header and the table. With clrUsed 0 the table has its
            // full length: 40 + 4 * 256 = 1064 for the grey ramp, but 48 for the 24-bit DIB with
            // two skipped entries.
            EXPECT_EQ(reinterpret_cast<const unsigned char *>(im->imageData),
                      dib.data() + 40 + 4 * (k.clrUsed ? k.clrUsed : k.words.size()))
                << k.what;
            // No block of its own is recorded, since the pixels belong to the DIB.
            EXPECT_EQ(im->imageDataBase, nullptr);
            EXPECT_TRUE(im->roi == nullptr && im->mask == nullptr && im->tileInfo == nullptr && im->imageTag == 0);
            EXPECT_TRUE(log.reports().empty()) << k.what;
            // Freeing the image must leave the bitmap as it was; the comparison that follows reads
            // all of the DIB again.
            r.image.reset(); // zofDeallocate(ZOF_FREE_ALL)
            EXPECT_EQ(dib.bytes(), before) << k.what;
        }
}

// The table limits themselves are accepted: 256 entries at 8 bits, 0x8000
// at 1 and 24 bits (an 8-bit table of 256 is the full ramp: shared).
TEST(DibTranslate, TablesAtTheirLimitsAreAccepted)
{
    // cloneData tells the shared rows from the converted ones. The grey 4-bit DIB is converted to
    // one channel; the 1-bit DIB is converted to three, because its equal entries 0x123456 are no
    // grey ramp.
    const struct {
        uint16_t bits;
        uint32_t clrUsed;
        std::vector<uint32_t> words;
        int cloneData, nChannels;
    } cases[] = {
        {8, 256, greyRamp(256), 0, 1},
        {4, 16, greyRamp(16), 1, 1},
        {24, 0x8000, std::vector<uint32_t>(0x8000, 0x00123456), 0, 3},
        {1, 0x8000, std::vector<uint32_t>(0x8000, 0x00123456), 1, 3},
    };
    for (const auto &c : cases) {
        ReportLog log;
        DibDesc desc;
        desc.width = 3;
        desc.height = 2;
        desc.bits = c.bits;
        desc.clrUsed = c.clrUsed;
        desc.words = c.words;
        desc.data = dibRows(3, 2, c.bits, [](int, int x) { return static_cast<uint32_t>(x); });
        GuardedDib dib(desc);
        Imported r = import(dib);
        ASSERT_NE(r.image, nullptr) << c.bits << " bits, " << c.clrUsed << " entries";
        EXPECT_EQ(r.cloneData, c.cloneData) << c.bits << " bits";
        EXPECT_EQ(r.image->nChannels, c.nChannels) << c.bits << " bits";
        // Only a shared image points into the DIB. For 24 bits the table of 0x8000 entries moves
        // the pixels 131072 bytes past the header.
        if (!c.cloneData) {
            EXPECT_EQ(reinterpret_cast<const unsigned char *>(r.image->imageData), dib.data() + 40 + 4 * c.clrUsed);
        }
        EXPECT_TRUE(log.reports().empty()) << c.bits << " bits";
    }
}

// The full 256-grey ramp is shared unless run-length encoded, bit fields
// included; the reserved byte of an entry is no part of the test.
TEST(DibTranslate, TheFullGreyRampIsSharedUnlessRunLengthEncoded)
{
    // The top byte runs from 0xFF down to 0 while the greys run up, so a comparison of whole
    // 32-bit entries would miss the ramp.
    std::vector<uint32_t> reserved = greyRamp(256);
    for (size_t i = 0; i < reserved.size(); ++i)
        reserved[i] |= static_cast<uint32_t>(0xFF - i) << 24;
    const struct {
        const char *what;
        uint32_t compression;
        std::vector<uint32_t> words;
        int cloneData;
    } cases[] = {
        {"BI_RGB", 0, greyRamp(256), 0},
        {"BI_BITFIELDS", 3, greyRamp(256), 0},
        {"reserved bytes set", 0, reserved, 0},
        {"BI_RLE8", 1, greyRamp(256), 1},
        {"BI_RLE8, reserved bytes set", 1, reserved, 1},
    };
    for (const auto &c : cases) {
        ReportLog log;
        DibDesc desc;
        desc.width = 4;
        desc.height = 2;
        desc.bits = 8;
        desc.compression = c.compression;
        desc.words = c.words;
        // One picture for all the rows, stored plainly or run-length encoded, so that only the
        // storage decides between sharing and converting.
        const std::vector<std::vector<unsigned>> rows = {{0, 255, 128, 255}, {7, 7, 255, 1}};
        desc.data = c.compression == 1 ? rleEncode(rows, 8)
                                       : dibRows(4, 2, 8, [&](int k, int x) { return rows[static_cast<size_t>(k)][static_cast<size_t>(x)]; });
        GuardedDib dib(desc);
        Imported r = import(dib);
        ASSERT_NE(r.image, nullptr) << c.what;
        EXPECT_EQ(r.cloneData, c.cloneData) << c.what;
        EXPECT_EQ(r.image->nChannels, 1) << c.what;
        EXPECT_EQ(field(r.image->channelSeq), std::string("G\0\0\0", 4)) << c.what;
        EXPECT_TRUE(log.reports().empty()) << c.what;
        if (c.cloneData) {
            // Grey levels through the weighting: white reads 254.
            const unsigned char *row0 = reinterpret_cast<const unsigned char *>(r.image->imageData);
            // The weights 54, 183 and 18 add up to 255, not 256, so a grey v becomes v * 255 >> 8:
            // 255 gives 254 and 128 gives 127.
            EXPECT_EQ(std::vector<unsigned>(row0, row0 + 4), (std::vector<unsigned>{0, 254, 127, 254})) << c.what;
        } else {
            EXPECT_EQ(reinterpret_cast<const unsigned char *>(r.image->imageData), dib.data() + 40 + 4 * 256) << c.what;
        }
    }
}

// Entry i of a grey table is i x 255 / (n - 1) rounded down: with three
// entries the middle one is 127, and 128 makes the table a colour one.
TEST(DibTranslate, GreyLevelsOfShortTablesAreRoundedDown)
{
    // With 127 in the middle the table is grey: the 1-bit DIB is shared, while the 8-bit one is
    // converted to one channel, since three entries are not the full ramp. With 128 both are
    // converted to three channels.
    const struct {
        uint16_t bits;
        unsigned middle;
        int cloneData, nChannels;
    } cases[] = {{1, 127, 0, 1}, {1, 128, 1, 3}, {8, 127, 1, 1}, {8, 128, 1, 3}};
    for (const auto &c : cases) {
        ReportLog log;
        DibDesc desc;
        desc.width = 2;
        desc.bits = c.bits;
        desc.clrUsed = 3;
        // The multiplication copies the level into blue, green and red: 127 becomes 0x7F7F7F.
        desc.words = {0, c.middle * 0x010101u, 0xFFFFFF};
        desc.data = dibRows(2, 1, c.bits, [](int, int x) { return static_cast<uint32_t>(x); });
        GuardedDib dib(desc);
        Imported r = import(dib);
        ASSERT_NE(r.image, nullptr);
        EXPECT_EQ(r.cloneData, c.cloneData) << c.bits << " bits, middle " << c.middle;
        EXPECT_EQ(r.image->nChannels, c.nChannels) << c.bits << " bits, middle " << c.middle;
        EXPECT_TRUE(log.reports().empty());
    }
}

// The flag starts each time at the opposite of the expected value, so a call that left it alone
// would fail.
TEST(DibTranslate, CloneDataIsAnOutput)
{
    ReportLog log;
    DibDesc desc;
    // One padded row: a single 24-bit pixel, and later a single 16-bit pixel, both fit in these
    // four bytes.
    desc.data.assign(4, 0);
    GuardedDib dib(desc);
    int clone = 1;
    ImagePtr image(zofTranslateDIB(dib.data(), &clone));
    EXPECT_EQ(clone, 0);
    // 16-bit pixels cannot be shared, so the same description now asks for a conversion.
    desc.bits = 16;
    GuardedDib converted(desc);
    clone = 0;
    ImagePtr other(zofTranslateDIB(converted.data(), &clone));
    EXPECT_EQ(clone, 1);
}

// ---- converted images ----------------------------------------------------------

struct Format {
    const char *what;
    uint16_t bits;
    uint32_t compression;
    // 0 stands for a table of the full length at 1, 4 and 8 bits.
    uint32_t clrUsed;
    // In this list, the colour table at 1, 4 and 8 bits; with compression 3, the red, green and
    // blue masks in this order, followed by any table.
    std::vector<uint32_t> words;
    int nChannels;
};

// DIBs that the entry has to convert: colour tables, 4-bit pixels, 8-bit tables short of the full
// ramp, 16-bit pixels and bit fields. A 16-bit source gives three channels, and a 32-bit one with
// masks four, the fourth for the bits left to alpha.
std::vector<Format> convertedFormats()
{
    return {
        {"1 bit, colour", 1, 0, 0, {0x00FFFFFF, 0}, 3},
        {"4 bits, colour", 4, 0, 0, colourPalette(16, 4), 3},
        {"4 bits, grey", 4, 0, 0, greyRamp(16), 1},
        {"4 bits, short table", 4, 0, 5, colourPalette(5, 5), 3},
        {"8 bits, colour", 8, 0, 0, colourPalette(256, 8), 3},
        {"8 bits, 16 greys", 8, 0, 16, greyRamp(16), 1},
        {"8 bits, short table", 8, 0, 40, colourPalette(40, 9), 3},
        {"16 bits 5-5-5", 16, 0, 0, {}, 3},
        {"16 bits 5-6-5", 16, 3, 0, {0xF800, 0x07E0, 0x001F}, 3},
        {"16 bits 4-4-4 high words", 16, 3, 0, {0xFFFF0F00, 0x00F0, 0x000F}, 3},
        {"16 bits 5-6-5, high mask bits", 16, 3, 0, {0xFFFFF800, 0xFFFF07E0, 0x8000001F}, 3},
        {"32 bits 10-10-10", 32, 3, 0, {0x3FF00000, 0x000FFC00, 0x000003FF}, 4},
        {"32 bits, red on top", 32, 3, 0, {0xFF000000, 0x00FF0000, 0x0000FF00}, 4},
        {"32 bits, no blue", 32, 3, 0, {0x00FF0000, 0x0000FF00, 0}, 4},
        {"32 bits, bit fields and a table", 32, 3, 2, {0x00FF0000, 0x0000FF00, 0x000000FF, 7, 9}, 4},
    };
}

TEST(DibConvert, EveryFormatAtWidthsUpTo33BothWaysUp)
{
    // A fixed seed, drawn from in the order of the loops, gives the same DIBs on each run.
    std::mt19937 rng(26);
    for (const Format &f : convertedFormats())
        for (int width = 1; width <= 33; ++width)
            for (int32_t height : {3, -3}) {
                ReportLog log;
                DibDesc desc;
                desc.width = width;
                desc.height = height;
                desc.bits = f.bits;
                desc.compression = f.compression;
                desc.clrUsed = f.clrUsed;
                desc.words = f.words;
                // All pixel values can occur, so the formats with 5 or 40 entries also meet
                // indexes beyond their table.
                desc.data = dibRows(width, 3, f.bits, [&](int, int) { return static_cast<uint32_t>(rng()); });
                GuardedDib dib(desc);
                Imported r = import(dib);
                const std::string what = std::string(f.what) + " width " + std::to_string(width) +
                                         " height " + std::to_string(height);
                ASSERT_NE(r.image, nullptr) << what;
                EXPECT_EQ(r.cloneData, 1);
                EXPECT_EQ(r.image->nChannels, f.nChannels) << what;
                EXPECT_EQ(r.image->dataOrder, ZOF_ORDER_PLANAR);
                // A converted image has planes and rows aligned to 32 bytes, where a shared one
                // keeps the DIB's pixel order and its alignment of 4.
                EXPECT_EQ(r.image->align, 32);
                EXPECT_EQ(r.image->origin, height > 0 ? ZOF_ORIGIN_BOTTOM_LEFT : ZOF_ORIGIN_TOP_LEFT);
                // The image has pixels of its own here, unlike a shared one.
                EXPECT_NE(r.image->imageDataBase, nullptr);
                expectConverted(desc, r.image.get(), nullptr, what);
                EXPECT_TRUE(log.reports().empty()) << what;
            }
}

TEST(DibConvert, RunLengthEncodedAtWidthsUpTo33)
{
    std::mt19937 rng(33);
    for (uint16_t bits : {8, 4})
        for (int width = 1; width <= 33; ++width) {
            ReportLog log;
            std::vector<std::vector<unsigned>> rows(3, std::vector<unsigned>(static_cast<size_t>(width)));
            // About a third of the pixels are forced to index 1, so that equal neighbours turn up
            // among the random ones and the rows hold runs as well as changing pixels.
            for (auto &row : rows)
                for (auto &v : row)
                    v = rng() % 3 == 0 ? 1 : rng() % (1u << bits);
            DibDesc desc;
            desc.width = width;
            desc.height = 3;
            desc.bits = bits;
            desc.compression = bits == 8 ? 1 : 2;
            // A full table for either depth, so that no index falls outside it.
            desc.words = colourPalette(1 << bits, bits);
            desc.data = rleEncode(rows, bits);
            GuardedDib dib(desc);
            Imported r = import(dib);
            // The same indexes as plain rows. The model reads pixels by position, which it cannot
            // do in the encoded stream.
            const std::vector<unsigned char> plain =
                dibRows(width, 3, bits, [&](int k, int x) { return rows[static_cast<size_t>(k)][static_cast<size_t>(x)]; });
            expectConverted(desc, r.image.get(), plain.data(), "RLE" + std::to_string(bits) + " width " + std::to_string(width));
            EXPECT_TRUE(log.reports().empty());
        }
}

// The values the format's rules give, one pixel each.
TEST(DibConvert, ValuesOfTheFormat)
{
    ReportLog log;
    // The results are listed plane by plane. 0x3F selects entries 3 and 15, so channel 0 gives
    // their blues, 10 and 1. Five bits 31 become 248 and six bits 63 become 252. Alpha takes the
    // bits above the highest mask: 3 in two bits becomes 192, and with red in the top byte none
    // are left.
    const struct {
        const char *what;
        DibDesc desc;
        std::vector<unsigned> want; // channel 0 first
    } cases[] = {
        {"4-bit entry 3", {40, 2, 1, 1, 4, 0, 0, 16, [] { auto w = colourPalette(16, 1); w[3] = 30 << 16 | 20 << 8 | 10; w[15] = 0x00030201; return w; }(), {0x3F, 0, 0, 0}}, {10, 1, 20, 2, 30, 3}},
        {"16-bit 0x7FFF", {40, 1, 1, 1, 16, 0, 0, 0, {}, {0xFF, 0x7F, 0, 0}}, {248, 248, 248}},
        {"5-6-5 green 63", {40, 1, 1, 1, 16, 3, 0, 0, {0xF800, 0x07E0, 0x001F}, {0xE0, 0x07, 0, 0}}, {0, 252, 0}},
        {"10-10-10, alpha 3", {40, 1, 1, 1, 32, 3, 0, 0, {0x3FF00000, 0x000FFC00, 0x000003FF}, {0xFF, 0x03, 0, 0xC0}}, {255, 0, 0, 192}},
        {"red in the top byte", {40, 1, 1, 1, 32, 3, 0, 0, {0xFF000000, 0x00FF0000, 0x0000FF00}, {0x44, 0x33, 0x22, 0x11}}, {0x33, 0x22, 0x11, 0}},
        {"zero blue mask", {40, 1, 1, 1, 32, 3, 0, 0, {0x00FF0000, 0x0000FF00, 0}, {0x44, 0x33, 0x22, 0x11}}, {0, 0x33, 0x22, 0x11}},
        {"white into grey", {40, 1, 1, 1, 8, 0, 0, 16, greyRamp(16), {15, 0, 0, 0}}, {254}},
    };
    // Each description is complete in itself; the shared log must still be empty once all of them
    // have been imported.
    for (const auto &c : cases) {
        GuardedDib dib(c.desc);
        Imported r = import(dib);
        ASSERT_NE(r.image, nullptr) << c.what;
        std::vector<unsigned> got;
        const int pixels = c.desc.width;
        // Walks the planes in order, each height * widthStep bytes after the one before, and so
        // leaves out the padding of the rows.
        for (int ch = 0; ch < r.image->nChannels; ++ch)
            for (int x = 0; x < pixels; ++x)
                got.push_back(static_cast<unsigned char>(r.image->imageData[ch * r.image->height * r.image->widthStep + x]));
        EXPECT_EQ(got, c.want) << c.what;
    }
    EXPECT_TRUE(log.reports().empty());

    // The 16-grey ramp reads as its grey levels, not as indexes.
    DibDesc ramp;
    // Pixel x has index x, so the row lists the whole table.
    ramp.width = 16;
    ramp.bits = 8;
    ramp.clrUsed = 16;
    ramp.words = greyRamp(16);
    ramp.data = dibRows(16, 1, 8, [](int, int x) { return static_cast<uint32_t>(x); });
    GuardedDib dib(ramp);
    Imported r = import(dib);
    ASSERT_NE(r.image, nullptr);
    EXPECT_EQ(r.image->nChannels, 1);
    std::vector<unsigned> got, want;
    for (int x = 0; x < 16; ++x) {
        got.push_back(static_cast<unsigned char>(r.image->imageData[x]));
        // Entry x holds the grey 17 * x, which the weights scale by 255/256: entry 1 holds 17 and
        // reads 16.
        want.push_back((255u * static_cast<unsigned>(x * 17)) >> 8);
    }
    EXPECT_EQ(got, want);
    // Plain numbers beside the formula: index 1 reads 16, index 2 reads 33 and index 15 reads 254.
    EXPECT_EQ(got[1], 16u);
    EXPECT_EQ(got[2], 33u);
    EXPECT_EQ(got[15], 254u);
}

// Indexes past the DIB's table read black, and nothing past the table is
// read: entry 15 or 255 would lie beyond the DIB's end, in the guard page.
TEST(DibConvert, IndexesPastTheTableAreBlack)
{
    ReportLog log;
    for (uint16_t bits : {1, 4, 8}) {
        DibDesc desc;
        desc.width = 2;
        desc.bits = bits;
        // A table of one entry, so that index 0 is valid and any other lies outside it.
        desc.clrUsed = 1;
        desc.words = {0x00102030};
        // The largest index of the depth: 1, 15 or 255.
        const unsigned high = (1u << bits) - 1;
        // At 1 bit this gives a row that starts with 0x40. Entry 1 would fall on that very row, so
        // reading it as a colour would put 0x40 into channel 0 instead of black.
        desc.data = dibRows(2, 1, bits, [&](int, int x) { return x == 0 ? 0u : high; });
        // The bits before the table, so that the table ends the buffer.
        std::vector<unsigned char> bytes = packDib(desc);
        GuardedDib dib(bytes);
        Imported r = import(dib);
        ASSERT_NE(r.image, nullptr);
        EXPECT_EQ(r.image->nChannels, 3);
        const ZofImage *im = r.image.get();
        for (int c = 0; c < 3; ++c) {
            // The valid pixel gives its entry unweighted: 0x30, 0x20 and 0x10 for blue, green and
            // red.
            EXPECT_EQ(static_cast<unsigned char>(im->imageData[c * im->height * im->widthStep]), (0x00102030u >> (8 * c)) & 0xFF);
            EXPECT_EQ(im->imageData[c * im->height * im->widthStep + 1], 0) << "bits " << bits;
        }
    }
    EXPECT_TRUE(log.reports().empty());
}

TEST(DibConvert, OddAddressesAndPendingStatus)
{
    ReportLog log;
    DibDesc desc;
    desc.width = 7;
    desc.height = 2;
    desc.bits = 16;
    desc.data = dibRows(7, 2, 16, [](int k, int x) { return static_cast<uint32_t>(k * 4099 + x * 313); });
    // The DIB is 40 + 2 * 16 = 72 bytes long and its buffer ends on a page boundary, so an odd
    // slack gives an odd address. The assertion below makes sure of it before the 16-bit pixels
    // are read from there.
    for (size_t shift : {1, 3}) {
        GuardedDib dib(desc, shift);
        ASSERT_EQ(reinterpret_cast<uintptr_t>(dib.data()) % 2, 1u);
        Imported r = import(dib);
        expectConverted(desc, r.image.get(), nullptr, "odd address");
    }
    // A pending status: the image is returned with its zero-filled pixels.
    GuardedDib dib(desc);
    // The entry still makes the image under a pending status, but no pixels are converted and
    // nothing is reported.
    zofSetErrStatus(-5);
    Imported r = import(dib);
    ASSERT_NE(r.image, nullptr);
    // imageSize takes in the padding of the rows, so the whole block must be zero.
    for (int i = 0; i < r.image->imageSize; ++i)
        ASSERT_EQ(r.image->imageData[i], 0);
    EXPECT_TRUE(log.reports().empty());
}

// ---- the converter's own checks and layouts ----------------------------------------

ImagePtr header(int nChannels, unsigned depth, const char *seq, int order, int width, int height,
                int origin = ZOF_ORIGIN_TOP_LEFT)
{
    // Makes the header alone, with rows aligned to 4 bytes and no alpha channel. Tests that need
    // pixels call zofAllocateImage afterwards. The colour model is RGB even for one channel; the
    // channel count and the sequence tell the layouts apart.
    return ImagePtr(zofCreateImageHeader(nChannels, 0, static_cast<int>(depth), "RGB", seq, order, origin, 4,
                                         width, height, nullptr, nullptr, 0, nullptr));
}

// Calls the converter directly with an image made here, because the entry refuses bad DIBs first
// and makes its own images, so most of these checks cannot be reached through it.
TEST(DibConvert, TheConvertersChecksReport)
{
    DibDesc good;
    good.width = 2;
    good.height = 2;
    good.data = dibRows(2, 2, 24, [](int, int) { return 0x123456u; });
    const std::string compression = "(dib->biCompression != 0) && (dib->biCompression != 1) && "
                                    "(dib->biCompression != 2) && (dib->biCompression != 3)";
    // A row spoils the image or the DIB. A narrow image with a bad channel sequence gives the size
    // report alone, so that check comes first. Where no reader or writer serves the combination,
    // as for 2 channels, 32S samples or 2-bit pixels, the report is -3 with an empty message.
    const struct {
        const char *what;
        std::function<void(DibDesc &, ZofImage *)> spoil;
        std::vector<Report> reports;
    } cases[] = {
        {"alpha", [](DibDesc &, ZofImage *i) { i->alphaChannel = -1; }, {convertReport(-5, "( image->alphaChannel < 0 )", 648)}},
        {"alpha above", [](DibDesc &, ZofImage *i) { i->alphaChannel = 4; }, {convertReport(-5, "( image->nChannels < image->alphaChannel )", 649)}},
        {"order", [](DibDesc &, ZofImage *i) { i->dataOrder = 2; }, {convertReport(-5, "( (image->dataOrder != 0) && (image->dataOrder != 1) )", 652)}},
        {"origin", [](DibDesc &, ZofImage *i) { i->origin = 5; }, {convertReport(-5, "( (image->origin != 0) && (image->origin != 1) )", 656)}},
        {"align", [](DibDesc &, ZofImage *i) { i->align = 2; }, {convertReport(-5, "( (image->align != 4) && (image->align != 8) && (image->align != 16) && (image->align != 32) )", 660)}},
        {"height", [](DibDesc &, ZofImage *i) { i->height = 0; }, {convertReport(-5, "(image->height <= 0)", 666)}},
        {"width", [](DibDesc &, ZofImage *i) { i->width = -1; }, {convertReport(-5, "(image->width <= 0)", 667)}},
        {"size", [](DibDesc &, ZofImage *i) { i->imageSize = 0; }, {convertReport(-5, "(image->imageSize <= 0)", 668)}},
        {"step", [](DibDesc &, ZofImage *i) { i->widthStep = 0; }, {convertReport(-5, "(image->widthStep <= 0)", 669)}},
        {"header size", [](DibDesc &d, ZofImage *) { d.size = 12; }, {convertReport(-5, "(dib->biSize != sizeof(BITMAPINFOHEADER))", 672)}},
        {"planes", [](DibDesc &d, ZofImage *) { d.planes = 3; }, {convertReport(-5, "(dib->biPlanes != 1)", 674)}},
        {"compression", [](DibDesc &d, ZofImage *) { d.compression = 9; }, {convertReport(-5, compression.c_str(), 676)}},
        {"RLE8", [](DibDesc &d, ZofImage *) { d.compression = 1; }, {convertReport(-5, "(dib->biBitCount != 8) && (dib->biCompression == 1)", 681)}},
        {"RLE4", [](DibDesc &d, ZofImage *) { d.compression = 2; }, {convertReport(-5, "(dib->biBitCount != 4) && (dib->biCompression == 2)", 683)}},
        {"top-down RLE", [](DibDesc &d, ZofImage *) { d.compression = 1; d.bits = 8; d.height = -2; }, {convertReport(-5, "(dib->biHeight < 0) && ( (dib->biCompression == 1) || (dib->biCompression == 2) )", 685)}},
        {"table", [](DibDesc &d, ZofImage *) { d.clrUsed = 0x10000; }, {convertReport(-5, "(dib->biClrUsed > 0x8000)", 690)}},
        {"8-bit table", [](DibDesc &d, ZofImage *) { d.bits = 8; d.clrUsed = 300; }, {convertReport(-5, "( dib->biBitCount==8 && dib->biClrUsed>256 )", 691)}},
        {"4-bit table", [](DibDesc &d, ZofImage *) { d.bits = 4; d.clrUsed = 20; }, {convertReport(-5, "( dib->biBitCount==4 && dib->biClrUsed>16 )", 693)}},
        {"too narrow", [](DibDesc &, ZofImage *i) { i->width = 1; }, {convertReport(-10, "Image size is too small", 704)}},
        {"too short", [](DibDesc &d, ZofImage *) { d.height = -3; }, {convertReport(-10, "Image size is too small", 704)}},
        {"G and blanks", [](DibDesc &, ZofImage *i) { memcpy(i->channelSeq, "G   ", 4); }, {convertReport(-14, "image->channelSeq unsupport", 790)}},
        {"too narrow, and G and blanks", [](DibDesc &, ZofImage *i) { i->width = 1; memcpy(i->channelSeq, "G   ", 4); },
         {convertReport(-10, "Image size is too small", 704)}},
        {"2 channels", [](DibDesc &, ZofImage *i) { i->nChannels = 2; }, {convertReport(-3, "", 994)}},
        {"32S", [](DibDesc &, ZofImage *i) { i->depth = ZOF_DEPTH_32S; }, {convertReport(-3, "", 994)}},
        {"2 bits", [](DibDesc &d, ZofImage *) { d.bits = 2; }, {convertReport(-3, "", 994)}},
        {"16 bits RLE8", [](DibDesc &d, ZofImage *) { d.bits = 16; d.compression = 1; }, {convertReport(-5, "(dib->biBitCount != 8) && (dib->biCompression == 1)", 681)}},
    };
    for (const auto &c : cases) {
        ReportLog log;
        // A copy, so that the good description serves the next row unchanged.
        DibDesc desc = good;
        ImagePtr image = header(3, ZOF_DEPTH_8U, "BGR", ZOF_ORDER_PLANAR, 2, 2);
        // The pixels are allocated while the header is still valid, and filled with 0x55 so that
        // any write by a refused conversion shows.
        zofAllocateImage(image.get(), 1, 0x55);
        // Some rows set imageSize, widthStep or the width to a bad value. Putting the header back
        // lets the loop below cover all the bytes and lets the image be freed under its true
        // description.
        ZofImage saved = *image;
        c.spoil(desc, image.get());
        GuardedDib dib(desc);
        zofConvertFromDIB(dib.data(), image.get());
        EXPECT_EQ(log.reports(), c.reports) << c.what;
        *image = saved;
        for (int i = 0; i < image->imageSize; ++i)
            ASSERT_EQ(static_cast<unsigned char>(image->imageData[i]), 0x55) << c.what;
    }
    ReportLog log;
    // Both pointers are tested before the converter gives up, so one call gives two reports, the
    // DIB's first.
    zofConvertFromDIB(nullptr, nullptr);
    EXPECT_EQ(log.reports(), (std::vector<Report>{convertReport(-5, "dib==0", 646), convertReport(-5, "image==0", 646)}));
    // A header that cannot be given pixels.
    log.clear();
    // The calls above ended in errors. A status still pending would keep the converter from
    // reaching the allocation.
    zofSetErrStatus(0);
    // A header without pixels, which the converter would have to allocate itself.
    ImagePtr floats = header(3, ZOF_DEPTH_32F, "BGR", ZOF_ORDER_PLANAR, 2, 2);
    floats->depth = ZOF_DEPTH_16U; // passes the writer choice, then...
    floats->tileInfo = reinterpret_cast<ZofTileInfo *>(16); // ...a tiled header is refused pixels
    GuardedDib dib(good);
    zofConvertFromDIB(dib.data(), floats.get());
    // Taken out again before ImagePtr frees the header, since no tile structure exists at that
    // address.
    floats->tileInfo = nullptr;
    // Fatal, because the next two checks index the list.
    ASSERT_EQ(log.reports().size(), 2u);
    EXPECT_EQ(log.reports()[0].func, "zofAllocateImage");
    EXPECT_EQ(log.reports()[1], convertReport(-4, "Not enough memory to allocate data for destination image", 893));
}

// Layouts no export asks for: 1U, 16U, pixel order, "RGB" and "RGBA", 24-bit
// and 32-bit BI_RGB sources, and an image larger than the DIB.
TEST(DibConvert, EveryWriterAndOrderStep)
{
    std::mt19937 rng(7);
    // One row for each combination of channel count, depth and channel order. GRAY and G both name
    // a single grey channel.
    const struct {
        int nChannels;
        unsigned depth;
        const char *seq;
    } layouts[] = {{1, ZOF_DEPTH_1U, "G"}, {1, ZOF_DEPTH_8U, "GRAY"}, {1, ZOF_DEPTH_16U, "G"},
                   {3, ZOF_DEPTH_8U, "RGB"}, {3, ZOF_DEPTH_16U, "BGR"}, {4, ZOF_DEPTH_8U, "RGBA"},
                   {4, ZOF_DEPTH_16U, "BGRA"}};
    for (uint16_t bits : {24, 32})
        for (const auto &l : layouts)
            for (int order : {ZOF_ORDER_INTERLEAVED, ZOF_ORDER_PLANAR})
                for (int origin : {ZOF_ORIGIN_TOP_LEFT, ZOF_ORIGIN_BOTTOM_LEFT})
                    for (int32_t height : {3, -3}) {
                        // The 1-bit layout runs in interleaved order alone.
                        if (l.depth == ZOF_DEPTH_1U && order == ZOF_ORDER_PLANAR)
                            continue;
                        ReportLog log;
                        DibDesc desc;
                        desc.width = 11;
                        desc.height = height;
                        desc.bits = bits;
                        desc.data = dibRows(11, 3, bits, [&](int, int) { return static_cast<uint32_t>(rng()); });
                        GuardedDib dib(desc);
                        // Two more columns and rows than the DIB, which keep their bytes.
                        ImagePtr image = header(l.nChannels, l.depth, l.seq, order, 13, 5, origin);
                        // The fill marks the pixels outside the DIB: any of its bytes that no
                        // longer reads 0x5A there has been written.
                        zofAllocateImage(image.get(), 1, 0x5A);
                        zofConvertFromDIB(dib.data(), image.get());
                        EXPECT_TRUE(log.reports().empty());
                        // 1 or 2 for the byte-sized depths. The 1-bit layout reads single bits
                        // below and does not use it.
                        const int bytes = static_cast<int>(l.depth) / 8;
                        for (int y = 0; y < 5; ++y) // displayed row, top first
                            for (int x = 0; x < 13; ++x)
                                for (int c = 0; c < l.nChannels; ++c) {
                                    // The rows are walked as displayed. With a bottom-left origin
                                    // the top one of the five lies last in memory, at row 4.
                                    const int memRow = origin == ZOF_ORIGIN_BOTTOM_LEFT ? 4 - y : y;
                                    const unsigned char *row = reinterpret_cast<unsigned char *>(image->imageData) +
                                                               memRow * image->widthStep;
                                    unsigned got;
                                    if (l.depth == ZOF_DEPTH_1U) {
                                        // The leftmost pixel is the highest bit: column 10 is bit
                                        // 5 of the second byte.
                                        got = (row[x / 8] >> (7 - x % 8)) & 1;
                                    } else {
                                        // In planar order channel c lies c whole planes further
                                        // on; in interleaved order the samples of a pixel stand
                                        // side by side.
                                        const unsigned char *p = order == ZOF_ORDER_PLANAR
                                            ? row + c * image->height * image->widthStep + x * bytes
                                            : row + (x * l.nChannels + c) * bytes;
                                        // 16-bit samples are put together from the low byte first.
                                        got = bytes == 1 ? p[0] : unsigned(p[0] | p[1] << 8);
                                    }
                                    unsigned want;
                                    // The DIB's 11 x 3 pixels fill the top-left corner of the
                                    // picture as displayed, whichever origin the image has. Beyond
                                    // them the fill must have survived.
                                    if (x >= 11 || y >= 3) {
                                        // The fill: 1U clear bits (0x5A is even), 16U 0x005A.
                                        want = l.depth == ZOF_DEPTH_1U ? 0 : 0x5A;
                                    } else {
                                        // A bottom-up DIB stores displayed row 0 last, as row 2 of
                                        // its three. Together with the image's origin this covers
                                        // all four ways of copying the rows, straight and
                                        // reversed.
                                        const int stored = height > 0 ? 2 - y : y;
                                        const Bgra p = modelPixel(desc, nullptr, x, stored);
                                        // The model's pixel is in the order blue, green, red,
                                        // alpha. The weights add up to 255, so white gives 254.
                                        const unsigned grey = (54 * p[2] + 183 * p[1] + 18 * p[0]) >> 8;
                                        const bool rgbFirst = l.seq[0] == 'R';
                                        // One channel takes the grey. With red first, 2 - c swaps
                                        // red and blue and leaves green in place; alpha is channel
                                        // 3 in both orders.
                                        const unsigned v = l.nChannels == 1 ? grey
                                                           : c == 3         ? p[3]
                                                           : rgbFirst       ? p[static_cast<size_t>(2 - c)]
                                                                            : p[static_cast<size_t>(c)];
                                        // A 16-bit sample holds the value in its high byte, so 255
                                        // becomes 0xFF00. A 1-bit sample is set from a grey of
                                        // 128.
                                        want = l.depth == ZOF_DEPTH_1U ? (v >= 128) : bytes == 1 ? v : v * 256;
                                    }
                                    ASSERT_EQ(got, want) << bits << " bits, " << l.nChannels << " " << l.seq << " order "
                                                         << order << " origin " << origin << " height " << height
                                                         << " at " << x << "," << y << " channel " << c;
                                }
                    }
}

// The 1-bit writer sets its bit for a red byte of 128 or more and keeps the
// byte's other bits.
TEST(DibConvert, TheOneBitWriterSetsItsBitFrom128)
{
    for (unsigned other : {0x00u, 0xFFu})
        for (unsigned red : {0u, 127u, 128u, 255u})
            for (int column : {0, 3, 7, 8, 13}) {
                // The writer gets its value from the red byte and its place from the column. All
                // other fields stay zero.
                ZofDibPixelCtx ctx{};
                ctx.pixel[2] = static_cast<unsigned char>(red);
                ctx.column = &column;
                // The second byte is there to show that the writer touches only the one it was
                // given.
                unsigned char bytes[2] = {static_cast<unsigned char>(other), static_cast<unsigned char>(other)};
                unsigned char *next = ownPutPixel1uC1(&ctx, bytes);
                // The place within the byte is the column modulo 8, counted from the top bit:
                // column 3 gives 0x10 and column 13 gives 0x04. The caller's pointer already
                // stands at the right byte, so column 8 still writes to the first byte here.
                const unsigned bit = 0x80u >> (column % 8);
                // The bit is cleared for a dark pixel, not just left alone; with all the other
                // bits set, that makes a difference.
                const unsigned want = red >= 128 ? other | bit : other & ~bit;
                EXPECT_EQ(bytes[0], want) << "red " << red << " column " << column;
                EXPECT_EQ(bytes[1], other);
                // The writer moves on only after the last bit of a byte, so for columns 0 to 6 the
                // next pixel goes into the same byte.
                EXPECT_EQ(next, bytes + (column % 8 == 7 ? 1 : 0)) << "column " << column;
            }
    // Through the grey step: (129, 129, 129) weighs 128, (128, 128, 128) 127.
    ReportLog log;
    DibDesc desc;
    desc.width = 4;
    desc.data = dibRows(4, 1, 24, [](int, int x) {
        const uint32_t v[4] = {128, 129, 255, 0};
        return v[x] * 0x010101u;
    });
    GuardedDib dib(desc);
    ImagePtr image = header(1, ZOF_DEPTH_1U, "G", ZOF_ORDER_INTERLEAVED, 4, 1);
    zofAllocateImage(image.get(), 0, 0);
    // Set by hand so that the low half, which four pixels do not reach, has a known value to keep.
    image->imageData[0] = 0x5A;
    zofConvertFromDIB(dib.data(), image.get());
    EXPECT_EQ(static_cast<unsigned char>(image->imageData[0]), 0x6Au); // 0110, then the byte's own 1010
    EXPECT_TRUE(log.reports().empty());
}

TEST(DibConvert, BitFieldHelpers)
{
    // Both start at -1, so an output that is not written for the empty mask would be noticed.
    int shift = -1, width = -1;
    ownMaskShiftWidth(0, &shift, &width);
    // An empty mask gives shift 0 and width 0; the sum tests both at once.
    EXPECT_EQ(shift * 100 + width, 0);
    ownMaskShiftWidth(0xFFFFFFFFu, &shift, &width);
    EXPECT_EQ(shift, 0);
    EXPECT_EQ(width, 32);
    // The mask has runs at bits 8 to 11 and 16 to 19. The upper one is ignored.
    ownMaskShiftWidth(0x0F0F00u, &shift, &width); // the lowest run only
    EXPECT_EQ(shift, 8);
    EXPECT_EQ(width, 4);
    ownMaskShiftWidth(0x80000000u, &shift, &width);
    EXPECT_EQ(shift, 31);
    EXPECT_EQ(width, 1);
    // Narrow fields are moved up to the top of the byte without filling the low bits: 31 << 3 is
    // 248 and 3 << 6 is 192. Wider ones keep their top eight bits, and a width of 0 gives 0 for
    // any value.
    EXPECT_EQ(ownScaleTo8(31, 5), 248);
    EXPECT_EQ(ownScaleTo8(3, 2), 192);
    EXPECT_EQ(ownScaleTo8(0x3FF, 10), 255);
    EXPECT_EQ(ownScaleTo8(0xFFFFFFFFu, 32), 255);
    EXPECT_EQ(ownScaleTo8(77, 0), 0);
    // Alpha gets the bits above the colour field that starts highest. Blue covers bits 8 to 15, so
    // bits 16 to 31 are left.
    ZofDibPixelCtx ctx{};
    ctx.blueShift = 8;
    ctx.blueWidth = 8;
    ctx.greenShift = 8;
    ctx.greenWidth = 16; // a tie with blue: blue's field decides
    // Green starts at the same bit but would end at bit 23 and leave 0xFF000000, so the result
    // shows which field was taken.
    EXPECT_EQ(ownDibAlphaMask(&ctx), 0xFFFF0000u);
    ctx.redShift = 8;
    ctx.redWidth = 24; // red needs a strictly higher start
    // Red from bit 8 would leave nothing for alpha. The unchanged result shows that an equal start
    // does not replace blue.
    EXPECT_EQ(ownDibAlphaMask(&ctx), 0xFFFF0000u);
    ctx.redShift = 9;
    ctx.redWidth = 23; // ends at bit 31
    // Red now starts one bit higher, is taken, and reaches the top bit, so no alpha bits are left.
    EXPECT_EQ(ownDibAlphaMask(&ctx), 0u);
    // Bits are rounded up to whole bytes and then to the alignment: 5 pixels of 24 bits are 15
    // bytes and become 16, 9 of 4 bits are 5 and become 8. The widest case must come out in 64
    // bits.
    EXPECT_EQ(ownAlignedRowBytes(5, 24, 4), 16);
    EXPECT_EQ(ownAlignedRowBytes(9, 4, 4), 8);
    EXPECT_EQ(ownAlignedRowBytes(INT_MAX, 32, 4), 4LL * INT_MAX);
    EXPECT_EQ(ownAlignedRowBytes(1, 8, 32), 32);
}

// ---- RLE ---------------------------------------------------------------------

struct RleRun {
    // Stays empty when the decoder returns null, which is how the tests recognise a refused
    // stream.
    std::vector<unsigned char> buffer;
    std::vector<Report> reports;
};

// Runs the decoder alone on a stream placed behind a header and a two-entry table. A sizeImage
// other than 0 tells the decoder where the stream ends, even if more bytes follow.
RleRun expand(int bits, int width, int height, const std::vector<unsigned char> &stream, uint32_t sizeImage = 0)
{
    DibDesc desc;
    desc.width = width;
    desc.height = height;
    desc.bits = static_cast<uint16_t>(bits);
    desc.compression = bits == 8 ? 1 : 2;
    desc.sizeImage = sizeImage;
    desc.clrUsed = 2;
    desc.words = {0, 0xFFFFFF};
    desc.data = stream;
    GuardedDib dib(desc);
    ReportLog log;
    RleRun run;
    unsigned char *out = ownDecompressRLE(dib.data());
    if (out) {
        // The decoder's rows are padded to 32-bit words: 5 pixels of 4 bits take 4 bytes. The
        // width is widened first so that the product does not overflow int.
        const long long stride = (static_cast<long long>(width) * bits + 31) / 32 * 4;
        // Copies the padding along with the pixels, so the expected buffers list it too. The block
        // is then freed here, as the decoder hands it over to its caller.
        run.buffer.assign(out, out + stride * height);
        ownAlignedFree(out);
    }
    run.reports = log.reports();
    return run;
}

TEST(DibRle, StreamsExpandIntoPlainRows)
{
    using Bytes = std::vector<unsigned char>;
    // In the delta row two 8s are followed by a jump of 2 columns and 1 row, so the 6s land in
    // columns 4 and 5 of the second row and the skipped pixels stay 0. Absolute runs are padded to
    // an even count of bytes: three 4-bit pixels fill 2 bytes and need no pad, five take 3 bytes
    // and one pad.
    const struct {
        const char *what;
        int bits, width, height;
        Bytes stream, want;
    } cases[] = {
        {"end of bitmap for the last end of line", 8, 4, 2, {3, 5, 1, 7, 0, 0, 4, 9, 0, 1}, {5, 5, 5, 7, 9, 9, 9, 9}},
        {"end of line then end of bitmap", 8, 4, 2, {3, 5, 1, 7, 0, 0, 4, 9, 0, 0, 0, 1}, {5, 5, 5, 7, 9, 9, 9, 9}},
        {"absolute run and its pad", 8, 6, 1, {0, 3, 1, 2, 3, 0, 3, 4, 0, 1}, {1, 2, 3, 4, 4, 4, 0, 0}},
        {"delta", 8, 6, 2, {2, 8, 0, 2, 2, 1, 2, 6, 0, 1}, {8, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 6, 6, 0, 0}},
        {"RLE4 encoded run", 4, 5, 1, {5, 0x12, 0, 1}, {0x12, 0x12, 0x10, 0}},
        {"RLE4 second row", 4, 9, 2, {9, 0x34, 0, 0, 1, 0x50, 0, 1},
         {0x34, 0x34, 0x34, 0x34, 0x30, 0, 0, 0, 0x50, 0, 0, 0, 0, 0, 0, 0}},
        {"RLE4 delta from an odd column", 4, 8, 1, {3, 0x77, 0, 2, 2, 0, 1, 0x90, 0, 1}, {0x77, 0x70, 0x09, 0}},
        {"RLE4 absolute of 3, no pad", 4, 8, 1, {0, 3, 0x12, 0x30, 2, 0x44, 0, 1}, {0x12, 0x34, 0x40, 0}},
        {"RLE4 absolute of 5, a pad", 4, 8, 1, {0, 5, 0x12, 0x34, 0x50, 0, 1, 0x60, 0, 1}, {0x12, 0x34, 0x56, 0}},
        {"delta onto the row past the last", 8, 4, 1, {4, 1, 0, 0, 0, 2, 0, 0, 0, 1}, {1, 1, 1, 1}},
        {"delta to the row's end", 8, 4, 2, {2, 1, 0, 2, 2, 0, 0, 0, 4, 2, 0, 1}, {1, 1, 0, 0, 2, 2, 2, 2}},
        {"RLE4 delta to the row's end", 4, 3, 1, {1, 0xA0, 0, 2, 2, 0, 0, 1}, {0xA0, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        const RleRun r = expand(c.bits, c.width, c.height, c.stream);
        EXPECT_TRUE(r.reports.empty()) << c.what;
        EXPECT_EQ(r.buffer, c.want) << c.what;
    }
}

TEST(DibRle, MalformedStreamsReportTheirLines)
{
    using Bytes = std::vector<unsigned char>;
    // Both decoders get the same streams. Only the depth named in the message and the position in
    // the report differ.
    for (int bits : {8, 4}) {
        const bool e8 = bits == 8;
        const std::string tag = e8 ? "Incorrect format of BI_RLE8 DIB " : "Incorrect format of BI_RLE4 DIB ";
        // The general refusal, shared by the rows where a run leaves the picture or the stream
        // stops too soon.
        const Report format = rleReport((tag + "(mismatch biHeight or biWidth)").c_str(), e8 ? 696 : 848);
        // The specific messages belong to the commands: an end of line after 3 of 4 pixels, an end
        // of bitmap with rows missing, a delta out of the picture. In the cut rows sizeImage ends
        // the stream early: with 4, the end of bitmap at bytes 4 and 5 is no longer seen.
        const struct {
            const char *what;
            int width, height;
            Bytes stream;
            uint32_t sizeImage;
            Report report;
        } cases[] = {
            {"end of line early", 4, 1, {3, 1, 0, 0, 0, 1}, 0, rleReport((tag + "(mismatch biWidth)").c_str(), e8 ? 632 : 764)},
            {"end of bitmap early", 4, 3, {4, 1, 0, 0, 0, 1}, 0, rleReport((tag + "(mismatch biHeight)").c_str(), e8 ? 652 : 785)},
            {"delta past the width", 4, 2, {0, 2, 5, 0, 0, 1}, 0, rleReport((tag + "(bad Delta command)").c_str(), e8 ? 667 : 805)},
            {"delta past the height", 4, 2, {0, 2, 0, 3, 0, 1}, 0, rleReport((tag + "(bad Delta command)").c_str(), e8 ? 667 : 805)},
            {"run past the width", 8, 1, {10, 1, 0, 1}, 0, format},
            {"absolute past the width", 2, 1, {0, 3, 1, 2, 3, 0, 0, 1}, 0, format},
            {"run above the last row", 2, 1, {2, 1, 0, 0, 1, 1, 0, 1}, 0, format},
            {"absolute run above the last row", 4, 1, {4, 1, 0, 0, 0, 3, 0x12, 0x34, 0x56, 0, 0, 1}, 0, format},
            // A delta may reach the row above the last at the row's end; an
            // end of line there leaves the picture.
            {"end of line above the last row", 4, 1, {4, 1, 0, 0, 0, 2, 4, 0, 0, 0, 0, 1}, 0, format},
            {"stream cut at its size", 4, 1, {4, 1, 0, 0, 0, 1}, 4, format},
            {"absolute run cut", 8, 1, {0, 8, 1, 2, 3}, 5, format},
            {"delta cut", 4, 2, {0, 2, 1}, 3, format},
        };
        for (const auto &c : cases) {
            const RleRun r = expand(bits, c.width, c.height, c.stream, c.sizeImage);
            // A refused stream gives no buffer at all, not a partly filled one.
            EXPECT_TRUE(r.buffer.empty()) << c.what;
            EXPECT_EQ(r.reports, std::vector<Report>{c.report}) << bits << ": " << c.what;
        }
        // No rows to expand.
        const RleRun none = expand(bits, 0, 3, {0, 1});
        // A width of 0 gives rows of no bytes, which ends as a failed allocation with its own
        // status, not as a fault of the stream.
        EXPECT_EQ(none.reports, std::vector<Report>{rleReport(e8 ? "Not enough memory to decompress BI_RLE8 DIB at DIB"
                                                                 : "Not enough memory to decompress BI_RLE4 DIB at DIB",
                                                              e8 ? 606 : 715, ZOF_STS_NO_MEMORY)});
        // Beyond a 32-bit block.
        const RleRun huge = expand(bits, 0x7FFFFFF0, 64, {0, 1});
        // Width and height are each valid, but their product is far above 32 bits. It must be
        // refused at the allocation and not wrap round to a small block.
        EXPECT_EQ(huge.reports.size(), 1u);
        EXPECT_EQ(huge.reports[0].line, e8 ? 606 : 715);
    }
}

// Through the entry: a refused stream leaves a zero-filled image behind, and
// the caller's -3 follows the decoder's report.
TEST(DibRle, AFailedExpansionIsReportedTwiceAndLeavesZeros)
{
    ReportLog log;
    DibDesc desc;
    desc.width = 4;
    desc.height = 2;
    desc.bits = 8;
    desc.compression = 1;
    desc.clrUsed = 2;
    // Neither entry is black, so any pixel that was converted would break the check for zeros.
    desc.words = {0xFFFFFF, 0x808080};
    desc.data = {4, 1, 0, 0, 4, 1}; // cut before the second end of line
    // The length of the data exactly. Both rows are complete within it and only the end is
    // missing, yet none of their pixels may reach the image.
    desc.sizeImage = 6;
    GuardedDib dib(desc);
    Imported r = import(dib);
    ASSERT_NE(r.image, nullptr);
    // The decoder's report comes first with the cause, then the converter's, which only says that
    // the expansion failed.
    EXPECT_EQ(log.reports(), (std::vector<Report>{rleReport("Incorrect format of BI_RLE8 DIB (mismatch biHeight or biWidth)", 696),
                                                  convertReport(-3, "Impossible to decompress RLE DIB", 947)}));
    for (int i = 0; i < r.image->imageSize; ++i)
        ASSERT_EQ(r.image->imageData[i], 0);
}

// ---- allocation failures --------------------------------------------------------

TEST(DibTranslate, EveryAllocationFailure)
{
    // A run-length encoded DIB needs the most blocks: the header, the image's pixels and the
    // buffer for the expanded rows.
    DibDesc desc;
    desc.width = 6;
    desc.height = 3;
    desc.bits = 4;
    desc.compression = 2;
    desc.words = colourPalette(16, 2);
    desc.data = rleEncode({{1, 2, 3, 4, 5, 6}, {1, 1, 1, 1, 1, 1}, {7, 7, 2, 2, 9, 9}}, 4);
    GuardedDib dib(desc);
    // Makes the first allocation fail, then the second, and so on, until an import gets through
    // without reaching the one that should fail.
    for (long n = 1;; ++n) {
        ReportLog log;
        ownSeamFailNth(n);
        Imported r = import(dib);
        // The count is read and the failure switched off before anything is checked, so that the
        // checks' own work runs normally.
        const long asked = ownSeamAllocations();
        ownSeamFailNth(0);
        // Fewer allocations than n means that none failed, so this import must succeed. Ending at
        // n = 4 fixes the count at three.
        if (asked < n) {
            EXPECT_NE(r.image, nullptr);
            EXPECT_TRUE(log.reports().empty());
            EXPECT_EQ(n, 4);
            break;
        }
        // The expected reports, indexed by the allocation that fails. The lower level reports
        // first where it has a report of its own.
        const std::vector<std::vector<Report>> expected = {
            {translateReport(-4, "Not enough memory to allocate header for destination image", 347)},
            {{-4, "zofAllocateImage", "for allocate image data", "zofalloc", 315},
             translateReport(-4, "Not enough memory to allocate data for destination image", 360)},
            {rleReport("Not enough memory to decompress BI_RLE4 DIB at DIB", 715, ZOF_STS_NO_MEMORY),
             convertReport(-3, "Impossible to decompress RLE DIB", 947)},
        };
        // Keeps the index below within the list, and ends the loop if the import ever asks for
        // more blocks.
        ASSERT_LE(n, 3);
        EXPECT_EQ(log.reports(), expected[static_cast<size_t>(n - 1)]) << "allocation " << n;
        // Without a header or pixels there is no image. When only the expansion fails, the
        // finished image is still returned.
        EXPECT_EQ(r.image != nullptr, n == 3);
    }
}

} // namespace
