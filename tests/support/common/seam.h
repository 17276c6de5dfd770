// The allocation seam in tests: failing each allocation of a call in turn,
// and counting what a call leaves allocated.
#ifndef ZOF_TESTS_SEAM_H
#define ZOF_TESTS_SEAM_H

#include <limits.h>

#include "ownseam.h"

// Arms the seam for the scope without ever failing, so ownSeamBalance()
// counts the blocks obtained less those released; disarms it at the end.
struct SeamCounting {
    SeamCounting() { ownSeamFailNth(LONG_MAX); }
    ~SeamCounting() { ownSeamFailNth(0); }
    SeamCounting(const SeamCounting &) = delete;
    SeamCounting &operator=(const SeamCounting &) = delete;
};

// Runs setup(), then call() with the n-th allocation of the call failing,
// then check(n) (the seam still armed, so ownSeamBalance() tells what the
// failed call left allocated), for n = 1, 2, ... until a call makes fewer
// than n allocations, i.e. runs through without a failure; that last call
// is checked with n = 0.  Returns the number of allocations the call makes.
template <class Setup, class Call, class Check>
long forEachAllocationFailure(Setup setup, Call call, Check check)
{
    for (long n = 1;; ++n) {
        setup();
        ownSeamFailNth(n);
        call();
        const bool failed = ownSeamAllocations() >= n;
        check(failed ? n : 0);
        ownSeamFailNth(0);
        if (!failed)
            return n - 1;
    }
}

#endif
