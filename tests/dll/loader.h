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
// A second copy of the library, loaded (after the first) from a copy of its
// file with ZOF_CPU=baseline set while it loads, so that it runs the
// baseline kernels whatever the processor has; null when it cannot be had.
void *dllBaselineHandle();
void *dllBaselineSymbol(const char *name);

// Whether message boxes are real windows that BoxAnswerer can press.
bool dllHasRealMessageBox();

template <typename F>
F dllFunction(const char *name)
{
    return reinterpret_cast<F>(dllSymbol(name));
}

template <typename F>
F dllBaselineFunction(const char *name)
{
    return reinterpret_cast<F>(dllBaselineSymbol(name));
}

#endif
