#include "dll/loader.h"

#include <windows.h>

#include <algorithm>

void *dllHandle()
{
    static HMODULE module = LoadLibraryA(ZOF_DLL_PATH);
    return module;
}

void *dllSymbol(const char *name)
{
    HMODULE module = static_cast<HMODULE>(dllHandle());
    return module ? reinterpret_cast<void *>(GetProcAddress(module, name)) : nullptr;
}

std::vector<std::string> dllExportNames()
{
    std::vector<std::string> names;
    auto *base = static_cast<unsigned char *>(dllHandle());
    if (!base)
        return names;
    auto *dos = reinterpret_cast<IMAGE_DOS_HEADER *>(base);
    auto *nt = reinterpret_cast<IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    auto *exports = reinterpret_cast<IMAGE_EXPORT_DIRECTORY *>(base + dir.VirtualAddress);
    auto *nameRvas = reinterpret_cast<DWORD *>(base + exports->AddressOfNames);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i)
        names.emplace_back(reinterpret_cast<const char *>(base + nameRvas[i]));
    std::sort(names.begin(), names.end());
    return names;
}

bool dllHasRealMessageBox() { return true; }
