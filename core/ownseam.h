// Allocation failures on demand, for white-box tests of failure paths.
//
// Every block of the aligned allocator and every pixel block of
// zofAllocateImage / zofAllocateImageFP asks ownSeamAllow() first.  The seam
// is off (every request allowed) until a test arms it; nothing in the
// library arms it, and the DLL does not export it.
#ifndef ZOF_CORE_OWNSEAM_H
#define ZOF_CORE_OWNSEAM_H

// The n-th allocation from now (1: the next one) fails, and only that one;
// 0 or less disarms the seam.  Resets the count of ownSeamAllocations().
void ownSeamFailNth(long n);
// Allocations asked for since the last ownSeamFailNth (the failed one
// included), so that a test can loop n over every allocation of a call.
long ownSeamAllocations();
// Blocks obtained less blocks released since the last ownSeamFailNth, counted
// only while the seam is armed (a test that only counts arms it with a count
// it never reaches, such as LONG_MAX).
long ownSeamBalance();

// True when the request may go to the heap.
bool ownSeamAllow();
// Counts a block obtained (+1) or released (-1) while the seam is armed.
void ownSeamCount(int delta);

#endif
