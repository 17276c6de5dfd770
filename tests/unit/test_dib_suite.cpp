// The public-domain BMP suite (../shared/bmpsuite beside the repository),
// read in place: each file's refusal as its reports, each import against the
// model and against the suite's PNG rendering of its picture, and the
// run-length encoded pictures against their plain twins.
#include <gtest/gtest.h>

#include <dirent.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "TovakZofHU.h"
#include "support/common/guard.h"
#include "support/common/images.h"
#include "support/common/report_log.h"
#include "unit/dib_model.h"

// The PNG decoder, compiled into this file alone; PNGs are read from memory
// through readFile below.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include "stb_image.h"

#ifndef ZOF_BMPSUITE_DIR
#define ZOF_BMPSUITE_DIR "../shared/bmpsuite"
#endif

namespace {

const std::string kSuite = ZOF_BMPSUITE_DIR;

bool readFile(const std::string &path, std::vector<unsigned char> *bytes)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return false;
    unsigned char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        bytes->insert(bytes->end(), buf, buf + n);
    fclose(f);
    return true;
}

std::vector<std::string> listFolder(const std::string &folder)
{
    std::vector<std::string> names;
    if (DIR *d = opendir((kSuite + "/" + folder).c_str())) {
        while (dirent *e = readdir(d)) {
            const std::string name = e->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".bmp") == 0)
                names.push_back(folder + "/" + name);
        }
        closedir(d);
    }
    return names;
}

uint32_t get32(const unsigned char *p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// The host's duty, checked against the file: header, table (from the file
// header's offset for the bits) and rows, or for RLE the stream with
// biSizeImage set to the bytes held.  Headers the library refuses before
// reading past them go alone; false when the file does not hold the bitmap.
bool packFile(const std::vector<unsigned char> &file, std::vector<unsigned char> *dib)
{
    if (file.size() < 14 + 40 || file[0] != 'B' || file[1] != 'M')
        return false;
    const unsigned char *h = file.data() + 14;
    const uint32_t size = get32(h);
    const int32_t width = static_cast<int32_t>(get32(h + 4)), height = static_cast<int32_t>(get32(h + 8));
    const uint32_t bits = h[14] | h[15] << 8, compression = get32(h + 16), used = get32(h + 32);
    const long long rows = height < 0 ? -static_cast<long long>(height) : height;
    const bool goodBits = bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    const long long rowBytes = (static_cast<long long>(width) * bits + 31) / 32 * 4;
    const bool shared = bits == 24 || (bits == 32 && compression == 0);
    if (size != 40 || used > 0x8000 || !goodBits) {
        dib->assign(h, h + 40);
        return true;
    }
    const long long words = bits <= 8 ? (used ? used : 1u << bits)
                                      : used + ((bits == 16 || bits == 32) && compression == 3 ? 3 : 0);
    // No pixels, or a shared image beyond the header's fields: refused once
    // the table has been read.
    const bool noRows = width <= 0 || rows == 0 || rows > INT32_MAX || (shared && rowBytes * rows > (64LL << 20));
    const long long offset = get32(file.data() + 10);
    if (offset < 14 + 40 + 4 * words || offset > static_cast<long long>(file.size()))
        return false;
    const long long held = static_cast<long long>(file.size()) - offset;
    const bool rle = compression == 1 || compression == 2;
    const long long need = noRows ? 0 : rle ? held : rows * rowBytes;
    if (need > held || need > (64LL << 20))
        return false;
    dib->assign(h, h + 40 + 4 * words);
    dib->insert(dib->end(), file.begin() + offset, file.begin() + offset + need);
    if (rle)
        for (int i = 0; i < 4; ++i)
            (*dib)[20 + static_cast<size_t>(i)] = static_cast<unsigned char>(static_cast<uint64_t>(need) >> (8 * i));
    return true;
}

// The desc a packed DIB describes, for the model.
DibDesc descOf(const std::vector<unsigned char> &dib)
{
    DibDesc s;
    const unsigned char *h = dib.data();
    s.width = static_cast<int32_t>(get32(h + 4));
    s.height = static_cast<int32_t>(get32(h + 8));
    s.bits = static_cast<uint16_t>(h[14] | h[15] << 8);
    s.compression = get32(h + 16);
    s.clrUsed = get32(h + 32);
    const size_t words = s.bits <= 8 ? (s.clrUsed ? s.clrUsed : 1u << s.bits)
                                     : s.clrUsed + ((s.bits == 16 || s.bits == 32) && s.compression == 3 ? 3 : 0);
    for (size_t i = 0; i < words; ++i)
        s.words.push_back(get32(h + 40 + 4 * i));
    s.data.assign(dib.begin() + static_cast<long>(40 + 4 * words), dib.end());
    return s;
}

// The DIB's buffer outlives the image: a shared image lives on it.
struct Outcome {
    std::unique_ptr<GuardedBuffer> buffer;
    std::vector<Report> reports;
    ImagePtr image;
    int cloneData = -1;
};

Outcome importPacked(const std::vector<unsigned char> &dib)
{
    Outcome o;
    o.buffer.reset(new GuardedBuffer(dib.size()));
    memcpy(o.buffer->data(), dib.data(), dib.size());
    ReportLog log;
    o.image.reset(zofTranslateDIB(o.buffer->data(), &o.cloneData));
    o.reports = log.reports();
    return o;
}

Report translate(int status, const char *message, int line) { return {status, "zofTranslateDIB", message, "zofDIB", line}; }

// Planar samples of an import, channel-major, top row first as stored.
std::vector<unsigned> samples(const ZofImage *image)
{
    std::vector<unsigned> v;
    for (int c = 0; c < image->nChannels; ++c)
        for (int k = 0; k < image->height; ++k)
            for (int x = 0; x < image->width; ++x)
                v.push_back(static_cast<unsigned char>(
                    image->imageData[(static_cast<ptrdiff_t>(c) * image->height + k) * image->widthStep + x]));
    return v;
}

class DibSuite : public ::testing::Test {
protected:
    void SetUp() override
    {
        files_ = listFolder("b");
        for (const char *f : {"g", "q"})
            for (const std::string &n : listFolder(f))
                files_.push_back(n);
        if (files_.empty())
            GTEST_SKIP() << "no BMP suite at " << kSuite;
    }
    std::vector<std::string> files_;
};

TEST_F(DibSuite, EachFileIsRefusedOrImportedAsTheModelSays)
{
    const std::string header = "( dib->biSize != sizeof(BITMAPINFOHEADER) )";
    const std::map<std::string, std::vector<Report>> refused = {
        {"b/badplanes.bmp", {translate(-5, "(dib->biPlanes != 1)", 191)}},
        {"q/rgba32abf.bmp", {translate(-5, "(dib->biCompression != 0) && (dib->biCompression != 1) && (dib->biCompression != 2) && (dib->biCompression != 3)", 193)}},
        {"b/rletopdown.bmp", {translate(-5, "(dib->biHeight < 0) && ( (dib->biCompression == 1) || (dib->biCompression == 2) )", 204)}},
        {"b/badpalettesize.bmp", {translate(-5, "(dib->biClrUsed > 0x8000)", 209)}},
        {"q/pal8oversizepal.bmp", {translate(-5, "( dib->biBitCount==8 && dib->biClrUsed>256 )", 210)}},
        {"b/badbitcount.bmp", {translate(-5, "dib->biBitCount is bad", 307)}},
        {"q/pal2.bmp", {translate(-5, "dib->biBitCount is bad", 307)}},
        {"b/badwidth.bmp", {{-10, "zofCreateImageHeader", "Incorrect data-ins", "zofalloc", 158},
                            translate(-4, "Not enough memory to allocate header for destination image", 347)}},
        {"b/reallybig.bmp", {translate(-10, "Image size is too large", 340)}},
    };
    int imported = 0;
    for (const std::string &name : files_) {
        std::vector<unsigned char> file, dib;
        ASSERT_TRUE(readFile(kSuite + "/" + name, &file)) << name;
        const bool packed = packFile(file, &dib);
        if (name == "b/shortfile.bmp") {
            EXPECT_FALSE(packed) << name;
            continue;
        }
        ASSERT_TRUE(packed) << name;
        Outcome o = importPacked(dib);
        const bool otherHeader = get32(dib.data()) != 40;
        if (otherHeader) {
            EXPECT_EQ(o.reports, std::vector<Report>{translate(-5, header.c_str(), 189)}) << name;
            continue;
        }
        auto found = refused.find(name);
        if (found != refused.end()) {
            EXPECT_EQ(o.reports, found->second) << name;
            EXPECT_EQ(o.image, nullptr) << name;
            continue;
        }
        if (name == "b/badrle.bmp") {
            EXPECT_EQ(o.reports, (std::vector<Report>{
                                     {-5, "zofConvertFromDIB", "Incorrect format of BI_RLE8 DIB (mismatch biHeight or biWidth)", "ownrle", 696},
                                     {-3, "zofConvertFromDIB", "Impossible to decompress RLE DIB", "zofDIB", 947}}));
            ASSERT_NE(o.image, nullptr);
            EXPECT_EQ(samples(o.image.get()), std::vector<unsigned>(samples(o.image.get()).size(), 0u));
            continue;
        }
        EXPECT_TRUE(o.reports.empty()) << name << ": " << (o.reports.empty() ? Report{} : o.reports[0]);
        ++imported;
        const DibDesc desc = descOf(dib);
        if (desc.compression == 1 || desc.compression == 2 || o.cloneData == 0)
            continue; // shared images are the file's own bytes; RLE below
        ASSERT_NE(o.image, nullptr) << name;
        const ZofImage *im = o.image.get();
        const int rows = desc.height < 0 ? -desc.height : desc.height;
        int bad = 0;
        for (int c = 0; c < im->nChannels; ++c)
            for (int k = 0; k < rows; ++k)
                for (int x = 0; x < desc.width; ++x)
                    bad += static_cast<unsigned char>(im->imageData[(static_cast<ptrdiff_t>(c) * im->height + k) * im->widthStep + x]) !=
                           modelSample(desc, nullptr, im->nChannels, x, k, c);
        EXPECT_EQ(bad, 0) << name;
    }
    EXPECT_GT(imported, 20);
}

// The encoded pictures are the plain ones.
TEST_F(DibSuite, RunLengthEncodedFilesEqualTheirPlainTwins)
{
    const std::pair<const char *, const char *> twins[] = {{"g/pal8rle.bmp", "g/pal8.bmp"}, {"g/pal4rle.bmp", "g/pal4.bmp"}};
    for (const auto &t : twins) {
        std::vector<unsigned char> a, b, da, db;
        if (!readFile(kSuite + "/" + t.first, &a) || !readFile(kSuite + "/" + t.second, &b))
            continue;
        ASSERT_TRUE(packFile(a, &da) && packFile(b, &db));
        Outcome oa = importPacked(da), ob = importPacked(db);
        ASSERT_TRUE(oa.image && ob.image) << t.first;
        EXPECT_TRUE(oa.reports.empty() && ob.reports.empty());
        EXPECT_EQ(samples(oa.image.get()), samples(ob.image.get())) << t.first;
    }
}

// ---- the suite's renderings ------------------------------------------------

// The PNG in html/ that renders each importing file's picture.  The suite
// stores a few pictures in many ways, and its PNGs render each picture at
// each palette or channel depth: every plain, bit-field, run-length,
// top-down, offset and damaged-header variant shares its picture's PNG (the
// 24- and 32-bit files, 8 bits a channel or more, are all rgb24.png).
// pal8nonsquare.bmp's pixels are twice as high as wide: pal8nonsquare-e.png
// is the picture as stored, one PNG pixel a pixel, not stretched to its
// aspect.
const std::map<std::string, std::string> kRenderings = {
    {"b/badbitssize.bmp", "pal1"},   {"b/baddens1.bmp", "pal1"},
    {"b/baddens2.bmp", "pal1"},      {"b/badfilesize.bmp", "pal1"},
    {"b/pal8badindex.bmp", "pal8"},  {"g/pal1.bmp", "pal1"},
    {"g/pal1wb.bmp", "pal1"},        {"g/pal1bg.bmp", "pal1bg"},
    {"g/pal4.bmp", "pal4"},          {"g/pal4rle.bmp", "pal4"},
    {"g/pal8.bmp", "pal8"},          {"g/pal8-0.bmp", "pal8"},
    {"g/pal8rle.bmp", "pal8"},       {"g/pal8topdown.bmp", "pal8"},
    {"q/pal8offs.bmp", "pal8"},      {"g/pal8nonsquare.bmp", "pal8nonsquare-e"},
    {"g/pal8w124.bmp", "pal8w124"},  {"g/pal8w125.bmp", "pal8w125"},
    {"g/pal8w126.bmp", "pal8w126"},  {"g/rgb16.bmp", "rgb16"},
    {"g/rgb16-565.bmp", "rgb16-565"}, {"g/rgb16-565pal.bmp", "rgb16-565"},
    {"g/rgb24.bmp", "rgb24"},        {"g/rgb24pal.bmp", "rgb24"},
    {"q/rgb24largepal.bmp", "rgb24"}, {"g/rgb32.bmp", "rgb24"},
    {"g/rgb32bf.bmp", "rgb24"},      {"q/rgb32fakealpha.bmp", "rgb24"},
    {"q/rgb32-111110.bmp", "rgb24"},
};

// Files that import but that no PNG here renders as the import shows them.
const std::map<std::string, const char *> kUnrendered = {
    {"q/pal1p1.bmp", "a table of one colour: no PNG shows that colour, and index 1 is past the table"},
    {"q/pal4rletrns.bmp", "the pixels its stream skips are transparent in the suite's rendering (not here) "
                          "and entry 0 in the import"},
    {"q/pal8rletrns.bmp", "the pixels its stream skips are transparent in the suite's rendering (not here) "
                          "and entry 0 in the import"},
    {"q/rgb16-231.bmp", "its own rendering is not here, and its 2-3-1 bits dither the test card: "
                        "neighbours alternate between levels, so rgb24.png mapped back is not its picture"},
};

struct Rendering {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb; // top row first, red, green, blue
};

bool readPng(const std::string &path, Rendering *out)
{
    std::vector<unsigned char> bytes;
    if (!readFile(path, &bytes) || bytes.size() > INT_MAX)
        return false;
    int channels = 0;
    unsigned char *pixels =
        stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &out->width, &out->height, &channels, 3);
    if (!pixels)
        return false;
    out->rgb.assign(pixels, pixels + static_cast<size_t>(out->width) * static_cast<size_t>(out->height) * 3);
    stbi_image_free(pixels);
    return true;
}

// Channel c (0 blue, 1 green, 2 red) of picture pixel (x, y), rows counted
// from the top as a viewer shows them, read as a host reads the image:
// through its depth, data order and origin.  A grey image gives its one
// sample for every channel, a 1U image 0 or 255.
unsigned pictureSample(const ZofImage *im, int x, int y, int c)
{
    const ptrdiff_t k = im->origin == ZOF_ORIGIN_BOTTOM_LEFT ? im->height - 1 - y : y;
    const ptrdiff_t ch = im->nChannels == 1 ? 0 : c;
    const auto *data = reinterpret_cast<const unsigned char *>(im->imageData);
    if (im->depth == ZOF_DEPTH_1U)
        return (data[k * im->widthStep + x / 8] >> (7 - x % 8)) & 1 ? 255 : 0;
    if (im->dataOrder == ZOF_ORDER_PLANAR)
        return data[(ch * im->height + k) * im->widthStep + x];
    return data[k * im->widthStep + static_cast<ptrdiff_t>(x) * im->nChannels + ch];
}

int lowestRun(uint32_t mask)
{
    int shift = 0, width = 0;
    while (mask && !((mask >> shift) & 1))
        ++shift;
    while (mask && shift + width < 32 && ((mask >> (shift + width)) & 1))
        ++width;
    return width;
}

// The bits of blue, green and red in a file: its masks for bit fields, 5 each
// for 16-bit BI_RGB, else 8 (palette entries and plain 24 or 32 bits).
std::array<int, 3> channelBits(const DibDesc &s)
{
    if ((s.bits == 16 || s.bits == 32) && s.compression == 3)
        return {lowestRun(s.words[2]), lowestRun(s.words[1]), lowestRun(s.words[0])};
    if (s.bits == 16)
        return {5, 5, 5};
    return {8, 8, 8};
}

// The 8-bit sample a PNG sample p stands for in a channel of w bits: the
// renderer scaled the channel's level v to 8 bits, so v = round(p (2^w - 1) /
// 255) (never a tie: 255 is odd), which the import holds as v << (8 - w).
unsigned fromRendering(unsigned p, int w)
{
    if (w >= 8)
        return p;
    const unsigned top = (1u << w) - 1;
    return (p * top + 127) / 255 << (8 - w);
}

// Whether picture pixel (x, y) of a file of plainly stored indexes names an
// entry past its table: black in the import, and what the picture's
// rendering shows there is no entry of this file.
bool pastTheTable(const DibDesc &s, int x, int y)
{
    if (s.bits > 8 || s.compression != 0)
        return false;
    const int rows = s.height < 0 ? -s.height : s.height;
    const long long k = s.height < 0 ? y : rows - 1 - y;
    const long long rowBytes = (static_cast<long long>(s.width) * s.bits + 31) / 32 * 4;
    const int per = 8 / s.bits;
    const unsigned byte = s.data[static_cast<size_t>(k * rowBytes + x / per)];
    const unsigned index = (byte >> (8 - s.bits * (x % per + 1))) & ((1u << s.bits) - 1);
    return index >= (s.clrUsed ? s.clrUsed : 1u << s.bits);
}

// Within one level per channel of the PNG (of the level it stands for, in
// channels under 8 bits), for every file that imports and every pixel;
// black where an index is past the table.
TEST_F(DibSuite, ImportsMatchTheirRenderings)
{
    size_t compared = 0;
    for (const std::string &name : files_) {
        std::vector<unsigned char> file, dib;
        ASSERT_TRUE(readFile(kSuite + "/" + name, &file)) << name;
        if (!packFile(file, &dib) || get32(dib.data()) != 40)
            continue;
        Outcome o = importPacked(dib);
        if (!o.reports.empty())
            continue; // the refusals and the failed expansion: above
        ASSERT_NE(o.image, nullptr) << name;
        if (kUnrendered.count(name))
            continue;
        const auto found = kRenderings.find(name);
        ASSERT_NE(found, kRenderings.end()) << name << " imports: which PNG renders it?";
        Rendering png;
        ASSERT_TRUE(readPng(kSuite + "/html/" + found->second + ".png", &png)) << found->second;
        const ZofImage *im = o.image.get();
        ASSERT_EQ(png.width, im->width) << name;
        ASSERT_EQ(png.height, im->height) << name;
        const DibDesc desc = descOf(dib);
        const std::array<int, 3> bits = channelBits(desc);
        int bad = 0;
        for (int y = 0; y < png.height; ++y)
            for (int x = 0; x < png.width; ++x) {
                const bool black = pastTheTable(desc, x, y);
                for (int c = 0; c < 3; ++c) {
                    const unsigned p = png.rgb[(static_cast<size_t>(y) * static_cast<size_t>(png.width) + static_cast<size_t>(x)) * 3 +
                                               static_cast<size_t>(2 - c)];
                    const int want = black ? 0 : static_cast<int>(fromRendering(p, bits[static_cast<size_t>(c)]));
                    const int got = static_cast<int>(pictureSample(im, x, y, c));
                    if (abs(got - want) > 1 && bad++ < 5)
                        ADD_FAILURE() << name << " against " << found->second << ".png: (" << x << ", " << y << ") channel "
                                      << c << ": " << got << " for " << want;
                }
            }
        ++compared;
    }
    EXPECT_EQ(compared, kRenderings.size());
}

} // namespace
