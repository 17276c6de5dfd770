// The public-domain BMP suite (../shared/bmpsuite beside the repository),
// read in place: each file's refusal as its reports, each import against the
// model, and the run-length encoded pictures against their plain twins.
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdio.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "TovakZofHU.h"
#include "support/common/guard.h"
#include "support/common/images.h"
#include "support/common/report_log.h"
#include "unit/dib_model.h"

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

// The spec a packed DIB describes, for the model.
DibSpec specOf(const std::vector<unsigned char> &dib)
{
    DibSpec s;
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

struct Outcome {
    std::vector<Report> reports;
    ImagePtr image;
    int cloneData = -1;
};

Outcome importPacked(const std::vector<unsigned char> &dib)
{
    GuardedBuffer buffer(dib.size());
    memcpy(buffer.data(), dib.data(), dib.size());
    ReportLog log;
    Outcome o;
    o.image.reset(zofTranslateDIB(buffer.data(), &o.cloneData));
    o.reports = log.reports();
    if (o.image && o.cloneData == 0) // a shared image lives on the buffer
        o.image.reset();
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
        const DibSpec spec = specOf(dib);
        if (spec.compression == 1 || spec.compression == 2 || o.cloneData == 0)
            continue; // shared images are the file's own bytes; RLE below
        ASSERT_NE(o.image, nullptr) << name;
        const ZofImage *im = o.image.get();
        const int rows = spec.height < 0 ? -spec.height : spec.height;
        int bad = 0;
        for (int c = 0; c < im->nChannels; ++c)
            for (int k = 0; k < rows; ++k)
                for (int x = 0; x < spec.width; ++x)
                    bad += static_cast<unsigned char>(im->imageData[(static_cast<ptrdiff_t>(c) * im->height + k) * im->widthStep + x]) !=
                           modelSample(spec, nullptr, im->nChannels, x, k, c);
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

} // namespace
