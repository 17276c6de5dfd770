#include "owncpu.h"

#include <string.h>

#include "platform/platform.h"

ZofCpuLevel ownCpuLevelFor(unsigned features, const char *forced)
{
    if (forced && (strcmp(forced, "baseline") == 0 || strcmp(forced, "sse2") == 0))
        return kZofCpuBaseline;
    return (features & kPlatCpuAvx2) ? kZofCpuAvx2 : kZofCpuBaseline;
}

namespace {

ZofCpuLevel findLevel()
{
    char value[16];
    const bool set = platGetEnv("ZOF_CPU", value, sizeof value);
    return ownCpuLevelFor(platCpuFeatures(), set ? value : nullptr);
}

} // namespace

// A function-local constant: the compiler guards its one initialisation,
// and every later call is a plain load.
ZofCpuLevel ownCpuLevel()
{
    static const ZofCpuLevel level = findLevel();
    return level;
}
