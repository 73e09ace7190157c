// The shared transposition table and PV hash, and their age counter.
#pragma once
#include <cstdint>

#include "core/types.h"
#include "driver/engine.h"

struct HashEntry {
  u32 key32;
  u16 date;
  u16 move;
  i16 low;
  i16 high;
  u16 reserved;
  u8 low_depth;
  u8 high_depth;
};
static_assert(sizeof(HashEntry) == 16);

struct PvHashEntry {
  u32 key32;
  u16 date;
  u16 move;
  i16 value;
  i16 exclusion_bound;
  u8 depth;
  u8 exclusion_depth;
  u16 reserved;
};
static_assert(sizeof(PvHashEntry) == 16);

extern HashEntry* HashTable;      // EngineState.HashEntries entries, shared
extern PvHashEntry* PvHashTable;  // 1,048,576 entries, shared
extern u16 HashDate;              // stamped into every entry stored or hit in this search

// Set-up of a position from FEN advances the date; past 0x8000 it restarts at 2
// and every stored entry is re-dated to 1 so replacement stays ordered.
void AdvanceHashDate();

// Start of the bucket of a key (may be called before the table exists: only prefetched then).
inline const void* HashBucketAddress(u64 key) {
  return reinterpret_cast<const void*>(uintptr_t(HashTable) +
                                       uintptr_t((key >> 32) & u64(EngineState.HashMask)) * 16);
}
inline void PrefetchHashBucket(u64 key) { __builtin_prefetch(HashBucketAddress(key)); }
