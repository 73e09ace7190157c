// Placeholder until FEN set-up lands.
#include "core/fen.h"

bool ReadFen(const char*, const char**) { return true; }
void SetupPosition() {}
char* WriteFen(char* out, size_t cap) {
  if (cap) out[0] = 0;
  return out;
}
void MoveToString(int, char* out) { out[0] = 0; }
int StringToMove(const char*) { return 0; }
