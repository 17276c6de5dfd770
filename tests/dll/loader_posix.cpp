/*
 * Loads the shared object at most once per process, looks up symbols in it, and lists its exported
 * functions from the tables mapped in memory. A second, baseline instance comes from a copy of the
 * file written next to the original. Both handles are function-local statics, so a failed load is
 * remembered as null and not tried again.
 */
#include "dll/loader.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>

void *dllHandle()
{
    static void *handle = dlopen(ZOF_DLL_PATH, RTLD_NOW | RTLD_LOCAL);
    return handle;
}

void *dllSymbol(const char *name)
{
    void *handle = dllHandle();
    return handle ? dlsym(handle, name) : nullptr;
}

namespace {

void *loadBaselineCopy()
{
    // The normal library must be loaded before ZOF_CPU is set, or its own start-up would see the
    // baseline setting too.
    if (!dllHandle())
        return nullptr;
    // A copy of the file is a new object for the loader, with its own
    // state and its own start-up.
    const std::string copy = std::string(ZOF_DLL_PATH) + ".baseline";
    FILE *in = fopen(ZOF_DLL_PATH, "rb");
    FILE *out = in ? fopen(copy.c_str(), "wb") : nullptr;
    bool ok = in && out;
    char buffer[65536];
    size_t n;
    while (ok && (n = fread(buffer, 1, sizeof buffer, in)) > 0)
        ok = fwrite(buffer, 1, n, out) == n;
    if (in)
        fclose(in);
    // fclose comes first in the condition so that it runs even after a failed write; it flushes
    // buffered data, so its failure also spoils the copy.
    if (out)
        ok = fclose(out) == 0 && ok;
    if (!ok)
        return nullptr;
    setenv("ZOF_CPU", "baseline", 1);
    void *handle = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    unsetenv("ZOF_CPU");
    return handle;
}

} // namespace

void *dllBaselineHandle()
{
    static void *handle = loadBaselineCopy();
    return handle;
}

void *dllBaselineSymbol(const char *name)
{
    void *handle = dllBaselineHandle();
    return handle ? dlsym(handle, name) : nullptr;
}

std::vector<std::string> dllExportNames()
{
    // Walk the shared object's dynamic symbol table: defined, global
    // functions are its exports.
    std::vector<std::string> names;
    void *handle = dllHandle();
    struct link_map *map = nullptr;
    if (!handle || dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map)
        return names;
    const ElfW(Sym) *symtab = nullptr;
    const char *strtab = nullptr;
    const ElfW(Word) *hash = nullptr;
    const ElfW(Word) *gnuHash = nullptr;
    for (const ElfW(Dyn) *d = map->l_ld; d->d_tag != DT_NULL; ++d) {
        if (d->d_tag == DT_SYMTAB)
            symtab = reinterpret_cast<const ElfW(Sym) *>(d->d_un.d_ptr);
        else if (d->d_tag == DT_STRTAB)
            strtab = reinterpret_cast<const char *>(d->d_un.d_ptr);
        else if (d->d_tag == DT_HASH)
            hash = reinterpret_cast<const ElfW(Word) *>(d->d_un.d_ptr);
        else if (d->d_tag == DT_GNU_HASH)
            gnuHash = reinterpret_cast<const ElfW(Word) *>(d->d_un.d_ptr);
    }
    if (!symtab || !strtab)
        return names;
    size_t count = 0;
    if (hash) {
        // The second word of a DT_HASH table is its chain count, which equals the number of
        // symbols.
        count = hash[1];
    } else if (gnuHash) {
        // The symbol count is one past the last chain entry of the GNU table.
        const ElfW(Word) nBuckets = gnuHash[0], symOffset = gnuHash[1], bloomSize = gnuHash[2];
        // Four header words come first, then address-sized bloom words: with 64-bit addresses and
        // bloomSize 4, the buckets start at word 4 + 4 * 2 = 12.
        const ElfW(Word) *buckets =
            gnuHash + 4 + bloomSize * (sizeof(ElfW(Addr)) / sizeof(ElfW(Word)));
        const ElfW(Word) *chains = buckets + nBuckets;
        ElfW(Word) last = 0;
        for (ElfW(Word) b = 0; b < nBuckets; ++b)
            last = std::max(last, buckets[b]);
        // Empty buckets hold 0, so a smaller value means that no symbol is hashed and count stays
        // 0.
        if (last >= symOffset) {
            // A set low bit ends a chain. With symOffset 5 and last 9, the walk starts at
            // chains[4]; if chains[5] has the bit, last becomes 10 and count 11.
            while (!(chains[last - symOffset] & 1))
                ++last;
            count = last + 1;
        }
    }
    for (size_t i = 0; i < count; ++i) {
        const ElfW(Sym) &s = symtab[i];
        if (s.st_shndx != SHN_UNDEF && ELF64_ST_TYPE(s.st_info) == STT_FUNC &&
            ELF64_ST_BIND(s.st_info) == STB_GLOBAL)
            names.emplace_back(strtab + s.st_name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool dllHasRealMessageBox() { return false; }
