#include "search/hash.h"

HashEntry* HashTable;
PvHashEntry* PvHashTable;
u16 HashDate = 1;

void AdvanceHashDate() {
  HashDate++;
  if (HashDate > 0x8000) {
    HashDate = 2;
    if (HashTable)
      for (i64 i = 0; i < EngineState.HashEntries; i++) HashTable[i].date = 1;
    if (PvHashTable)
      for (int i = 0; i < 1048576; i++) PvHashTable[i].date = 1;
  }
}
