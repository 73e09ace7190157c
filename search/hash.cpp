#include "search/hash.h"

u16 HashDate = 1;

void AdvanceHashDate() {
  HashDate++;
  if (HashDate > 0x8000) HashDate = 2;  // re-dating the tables comes with the tables
}
