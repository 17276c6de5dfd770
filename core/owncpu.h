// Which kernels this process runs: the SSE2 baseline that every build has,
// or the AVX2 siblings of the hot kernels.  Decided once, from the processor
// and the system, when the library is attached to the process (or on the
// first call before that); the environment variable ZOF_CPU=baseline (or
// sse2) keeps the baseline, for tests and for comparing.  Every sibling gives
// the baseline's samples bit for bit.
#ifndef ZOF_CORE_OWNCPU_H
#define ZOF_CORE_OWNCPU_H

enum ZofCpuLevel { kZofCpuBaseline = 0, kZofCpuAvx2 = 1 };

// The level of this process (the first call decides; thread-safe).
ZofCpuLevel ownCpuLevel();

// The level for these platform features (kPlatCpu...) and this value of
// ZOF_CPU (null: not set).
ZofCpuLevel ownCpuLevelFor(unsigned features, const char *forced);

#endif
