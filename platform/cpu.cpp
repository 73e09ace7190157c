// The processor's own facts (CPUID), the same for every operating system.
#include <cpuid.h>

#include "platform/platform.h"

namespace {

bool CpuidLeaf1(unsigned* ecx, unsigned* edx) {
  unsigned a, b;
  return __get_cpuid(1, &a, &b, ecx, edx) != 0;
}

}  // namespace

bool CpuHasPopcnt() {
  unsigned ecx, edx;
  return CpuidLeaf1(&ecx, &edx) && ((ecx >> 23) & 1);
}

bool CpuHasHyperThreadingBit() {
  unsigned ecx, edx;
  return CpuidLeaf1(&ecx, &edx) && ((edx >> 28) & 1);
}
