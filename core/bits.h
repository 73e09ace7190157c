// Bit tricks on bitboards.  Two population counts: the hardware instruction
// and a portable software count, so the evaluation can be built with either
// (chosen at run time by processor support).
#pragma once
#include "core/types.h"

inline int Lsb(u64 b) { return __builtin_ctzll(b); }
inline int Msb(u64 b) { return 63 - __builtin_clzll(b); }
inline int PopLsb(u64& b) {
  int s = Lsb(b);
  b &= b - 1;
  return s;
}
inline bool MoreThanOne(u64 b) { return (b & (b - 1)) != 0; }

inline int SoftPopcount(u64 b) {
  b = b - ((b >> 1) & 0x5555555555555555ULL);
  b = (b & 0x3333333333333333ULL) + ((b >> 2) & 0x3333333333333333ULL);
  b = (b + (b >> 4)) & 0x0f0f0f0f0f0f0f0fULL;
  return int((b * 0x0101010101010101ULL) >> 56);
}

inline int HardPopcount(u64 b) {
#if defined(__x86_64__) && defined(__GNUC__)
  u64 r;
  __asm__("popcntq %1, %0" : "=r"(r) : "r"(b));
  return int(r);
#else
  return __builtin_popcountll(b);
#endif
}

// Hw = true: the processor's instruction (only call when HasPopcnt).
template <bool Hw> inline int Popcount(u64 b) { return Hw ? HardPopcount(b) : SoftPopcount(b); }

// For code outside the evaluation's hot path.
inline int CountBits(u64 b) { return SoftPopcount(b); }
