// The allocation seam (see ownseam.h).  Its counters are written only by
// tests that arm the seam; an unarmed seam only reads one word, so hosts'
// threads never write them.
#include "ownseam.h"

namespace {

long g_untilFail = 0; // 0: off; n > 0: the n-th request from now fails; -1: it has failed
long g_asked = 0;
long g_balance = 0;

} // namespace

void ownSeamFailNth(long n)
{
    g_untilFail = n > 0 ? n : 0;
    g_asked = 0;
    g_balance = 0;
}

long ownSeamBalance() { return g_balance; }

void ownSeamCount(int delta)
{
    if (g_untilFail != 0)
        g_balance += delta;
}

long ownSeamAllocations() { return g_asked; }

bool ownSeamAllow()
{
    if (g_untilFail <= 0)
        return true;
    ++g_asked;
    if (--g_untilFail == 0) {
        // Only one failure per arming: the rest of the call runs normally.
        g_untilFail = -1;
        return false;
    }
    return true;
}
