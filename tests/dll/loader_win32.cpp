/*
 * Loads the DLL and a renamed baseline copy of it, each at most once, and resolves functions in
 * either. Export names are read straight from the headers of the loaded image. A failed load stays
 * null for the rest of the process.
 */
#include "dll/loader.h"

#include <windows.h>

#include <algorithm>
#include <string>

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

namespace {

HMODULE loadBaselineCopy()
{
    if (!dllHandle())
        return nullptr;
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(static_cast<HMODULE>(dllHandle()), path, MAX_PATH);
    // A truncated path returns MAX_PATH and is refused here. The new ending adds 9 characters, so
    // the longest accepted path, 243, grows to 252 and still fits.
    if (n == 0 || n >= MAX_PATH - 16)
        return nullptr;
    std::string copy(path, n);
    // Swaps the four-character extension: zof.dll becomes zof_baseline.dll.
    copy.replace(copy.size() - 4, 4, "_baseline.dll");
    if (!CopyFileA(path, copy.c_str(), FALSE))
        return nullptr;
    SetEnvironmentVariableA("ZOF_CPU", "baseline");
    HMODULE module = LoadLibraryA(copy.c_str());
    // A null value removes the variable, so later loads don't see it.
    SetEnvironmentVariableA("ZOF_CPU", nullptr);
    return module;
}

} // namespace

void *dllBaselineHandle()
{
    static HMODULE module = loadBaselineCopy();
    return module;
}

void *dllBaselineSymbol(const char *name)
{
    HMODULE module = static_cast<HMODULE>(dllBaselineHandle());
    return module ? reinterpret_cast<void *>(GetProcAddress(module, name)) : nullptr;
}

std::vector<std::string> dllExportNames()
{
    std::vector<std::string> names;
    // A module handle is the image's base address, so adding it to a relative address gives a
    // usable pointer.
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
