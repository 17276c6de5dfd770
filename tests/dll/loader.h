// Loads the library's runtime form (the DLL, or the shared object) as a host
// would, and reads its export table.
#ifndef ZOF_TESTS_DLL_LOADER_H
#define ZOF_TESTS_DLL_LOADER_H

#include <string>
#include <vector>

// Loads the library once; null when it cannot be loaded.
void *dllHandle();
// The address of an export, or null.
void *dllSymbol(const char *name);
// Every name the library exports (sorted).
std::vector<std::string> dllExportNames();
// Whether message boxes are real windows that BoxAnswerer can press.
bool dllHasRealMessageBox();

template <typename F>
F dllFunction(const char *name)
{
    return reinterpret_cast<F>(dllSymbol(name));
}

#endif
