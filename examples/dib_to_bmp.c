/* An example host: imports a BMP file named on the command line, or every
 * file of ../shared/bmpsuite/ (its b, g and q folders) when none is named,
 * says whether the library shared the bitmap's rows, converted them or
 * refused the bitmap (with its reports), and writes each image, whatever its
 * layout, as an uncompressed 24-bit BMP file into the folder given as the
 * second argument (default: the current folder). */
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "TovakZofHU.h"

static int ZOF_STDCALL printReport(int status, const char *func, const char *message, const char *module, int line)
{
    printf("    report %d %s: \"%s\" (%s, line %d)\n", status, func, message, module, line);
    return status;
}

static unsigned char *readFile(const char *path, long *size)
{
    FILE *f = fopen(path, "rb");
    unsigned char *data = NULL;
    if (!f)
        return NULL;
    if (fseek(f, 0, SEEK_END) == 0 && (*size = ftell(f)) > 0 && fseek(f, 0, SEEK_SET) == 0) {
        data = (unsigned char *)malloc((size_t)*size);
        if (data && fread(data, 1, (size_t)*size, f) != (size_t)*size) {
            free(data);
            data = NULL;
        }
    }
    fclose(f);
    return data;
}

static void put16(FILE *f, unsigned v) { fputc((int)(v & 0xFF), f); fputc((int)(v >> 8 & 0xFF), f); }
static void put32(FILE *f, unsigned long v) { put16(f, (unsigned)(v & 0xFFFF)); put16(f, (unsigned)(v >> 16)); }

/* Sample c of displayed pixel (x, y) as 8 bits, for any layout the import
 * makes: 1U or 8U, pixel or plane order, either origin; channel 0 is blue. */
static unsigned sampleOf(const ZofImage *im, int x, int y, int c)
{
    const int row = im->origin == ZOF_ORIGIN_BOTTOM_LEFT ? im->height - 1 - y : y;
    const unsigned char *base = (const unsigned char *)im->imageData + (size_t)row * (size_t)im->widthStep;
    if (im->depth == ZOF_DEPTH_1U)
        return (base[x / 8] >> (7 - x % 8) & 1) ? 255 : 0;
    if (im->nChannels == 1)
        return base[x];
    if (im->dataOrder == ZOF_ORDER_PLANAR)
        return base[(size_t)c * (size_t)im->height * (size_t)im->widthStep + (size_t)x];
    return base[(size_t)x * (size_t)im->nChannels + (size_t)c];
}

static int writeBmp(const char *path, const ZofImage *im)
{
    const unsigned long row = ((unsigned long)im->width * 3 + 3) / 4 * 4;
    FILE *f = fopen(path, "wb");
    int x, y, c;
    if (!f)
        return 0;
    fputc('B', f);
    fputc('M', f);
    put32(f, 54 + row * (unsigned long)im->height);
    put32(f, 0);
    put32(f, 54);
    put32(f, 40);
    put32(f, (unsigned long)im->width);
    put32(f, (unsigned long)im->height);
    put16(f, 1);
    put16(f, 24);
    put32(f, 0);
    put32(f, row * (unsigned long)im->height);
    put32(f, 2835);
    put32(f, 2835);
    put32(f, 0);
    put32(f, 0);
    for (y = im->height - 1; y >= 0; --y) {
        for (x = 0; x < im->width; ++x)
            for (c = 0; c < 3; ++c)
                fputc((int)sampleOf(im, x, y, im->nChannels == 1 ? 0 : c), f);
        for (x = im->width * 3; (unsigned long)x < row; ++x)
            fputc(0, f);
    }
    return fclose(f) == 0;
}

static unsigned long get32(const unsigned char *p)
{
    return (unsigned long)p[0] | (unsigned long)p[1] << 8 | (unsigned long)p[2] << 16 | (unsigned long)p[3] << 24;
}

static long getS32(const unsigned char *p)
{
    const unsigned long v = get32(p);
    return v >= 0x80000000ul ? (long)(v - 0x80000000ul) - 0x7FFFFFFFl - 1 : (long)v;
}

/* The host's duty: the DIB handed over holds its header, its table and its
 * rows (or, run-length encoded, biSizeImage bytes of stream, which this host
 * sets to the bytes the file holds).  Returns the DIB's bytes from the file
 * (the table and the rows from the file header's offset), or null when the
 * file does not hold them. */
static unsigned char *packDib(const unsigned char *file, long size, long *dibSize)
{
    const unsigned char *h = file + 14;
    unsigned long bits, compression, used, words, offset, rowBytes, rows, need, stream;
    long height;
    unsigned char *dib;
    if (size < 14 + 40 || file[0] != 'B' || file[1] != 'M' || get32(h) != 40)
        return NULL; /* other headers go to the library as they are, header alone */
    bits = (unsigned long)(h[14] | h[15] << 8);
    compression = get32(h + 16);
    used = get32(h + 32);
    height = getS32(h + 8);
    rows = (unsigned long)(height < 0 ? -height : height);
    /* Headers that the library refuses before it reads past them (a bad
     * table size or bit count) go alone. */
    if (used > 0x8000 || (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)) {
        *dibSize = 40;
        dib = (unsigned char *)calloc(1, 40);
        if (dib)
            memcpy(dib, h, 40);
        return dib;
    }
    words = bits <= 8 ? (used ? used : 1ul << bits) : used + ((bits == 16 || bits == 32) && compression == 3 ? 3 : 0);
    offset = get32(file + 10);
    rowBytes = ((unsigned long)getS32(h + 4) * bits + 31) / 32 * 4;
    if (offset < 14 + 40 + 4 * words || offset > (unsigned long)size)
        return NULL;
    stream = (unsigned long)size - offset;
    /* No pixels, or a shared image too large for its header's fields: the
     * library refuses it after reading the table. */
    if (getS32(h + 4) <= 0 || rows == 0 || rows > 0x7FFFFFFFul ||
        ((bits == 24 || (bits == 32 && compression == 0)) && rowBytes > (64ul << 20) / rows))
        need = 0;
    else if (compression == 1 || compression == 2)
        need = stream;
    else if (rowBytes > (64ul << 20) / rows)
        return NULL;
    else
        need = rows * rowBytes;
    if (need > stream)
        return NULL;
    *dibSize = (long)(40 + 4 * words + need);
    dib = (unsigned char *)calloc(1, (size_t)*dibSize + 1);
    if (!dib)
        return NULL;
    memcpy(dib, h, 40 + 4 * words);
    memcpy(dib + 40 + 4 * words, file + offset, need);
    if ((compression == 1 || compression == 2) && stream > 0) {
        dib[20] = (unsigned char)stream;
        dib[21] = (unsigned char)(stream >> 8);
        dib[22] = (unsigned char)(stream >> 16);
        dib[23] = (unsigned char)(stream >> 24);
    }
    return dib;
}

/* 0 when the file could not be read at all. */
static int importFile(const char *path, const char *name, const char *folder)
{
    long size = 0, dibSize = 0;
    unsigned char *file = readFile(path, &size), *dib;
    ZofImage *image;
    int clone = 0;
    char out[1024];
    if (!file) {
        printf("%s: cannot be read\n", path);
        return 0;
    }
    dib = packDib(file, size, &dibSize);
    if (!dib && size >= 14 + 40 && get32(file + 14) != 40) {
        /* Any other header: only its first 40 bytes are examined. */
        dib = (unsigned char *)calloc(1, 40);
        if (dib)
            memcpy(dib, file + 14, 40);
    }
    if (!dib) {
        printf("%s: the file does not hold the bitmap its header describes\n", path);
        free(file);
        return 1;
    }
    zofSetErrStatus(0);
    image = zofTranslateDIB(dib, &clone);
    if (!image) {
        printf("%s: refused\n", path);
    } else {
        printf("%s: %s, %d x %d, %d channels, %u bits\n", path, clone ? "converted" : "shared", image->width,
               image->height, image->nChannels, image->depth);
        snprintf(out, sizeof out, "%s/dib_%s", folder, name);
        if (writeBmp(out, image))
            printf("  written %s\n", out);
        zofDeallocate(image, ZOF_FREE_ALL);
    }
    free(dib);
    free(file);
    return 1;
}

int main(int argc, char **argv)
{
    static const char *const folders[] = {"b", "g", "q"};
    const char *folder = argc > 2 ? argv[2] : ".";
    size_t i;
    zofSetErrMode(ZOF_ErrorModeParent);
    zofRedirectError(printReport);
    if (argc > 1 && strcmp(argv[1], "-") != 0) {
        const char *slash = strrchr(argv[1], '/');
        return importFile(argv[1], slash ? slash + 1 : argv[1], folder) ? 0 : 1;
    }
    for (i = 0; i < sizeof folders / sizeof folders[0]; ++i) {
        char dir[256];
        DIR *d;
        struct dirent *e;
        snprintf(dir, sizeof dir, "../shared/bmpsuite/%s", folders[i]);
        d = opendir(dir);
        if (!d) {
            printf("%s: not found\n", dir);
            continue;
        }
        while ((e = readdir(d)) != NULL) {
            char path[1024], name[300];
            if (!strstr(e->d_name, ".bmp"))
                continue;
            snprintf(path, sizeof path, "%s/%s", dir, e->d_name);
            snprintf(name, sizeof name, "%s_%s", folders[i], e->d_name);
            importFile(path, name, folder);
        }
        closedir(d);
    }
    return 0;
}
