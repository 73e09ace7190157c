// Placeholder until the piece-square tables land.
#include "eval/pst.h"

i32 PST[16][64];
void InitPST() {}
