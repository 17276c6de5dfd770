// The allocation seam (see ownseam.h).  The two counters are written only
// by tests that arm the seam; an unarmed seam only reads one word.
#include "ownseam.h"

namespace {

long g_untilFail = 0; // 0: off; n: the n-th request from now fails
long g_asked = 0;

} // namespace

void ownSeamFailNth(long n)
{
    g_untilFail = n > 0 ? n : 0;
    g_asked = 0;
}

long ownSeamAllocations() { return g_asked; }

bool ownSeamAllow()
{
    if (g_untilFail == 0)
        return true;
    ++g_asked;
    if (--g_untilFail == 0)
        return false;
    return true;
}
