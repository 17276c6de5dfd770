// The static library has no DLL entry: attach the process when the program
// starts and detach it when the program ends.  Threads then get their context
// on first use.
#include "platform.h"

namespace {

struct ProcessAttach {
    ProcessAttach() { ownDllEntry(nullptr, 1, nullptr); }
    ~ProcessAttach() { ownDllEntry(nullptr, 0, nullptr); }
};

ProcessAttach g_attach;

} // namespace

// Programs linking the static library pull this object in by this name.
extern "C" {
int zof_static_attach_anchor = 0;
}
