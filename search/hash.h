// The shared transposition table and PV hash, and their age counter.
#pragma once
#include <cstdint>

#include "core/board.h"
#include "core/types.h"

// An entry is read and written whole (LoadEntry, StoreEntry), hence aligned
// to its size.
struct alignas(16) HashEntry {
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

struct alignas(16) PvHashEntry {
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

extern HashEntry* HashTable;      // HashEntries entries, shared
extern PvHashEntry* PvHashTable;  // PvHashEntries entries, shared
extern u16 HashDate;              // stamped into every entry stored or hit in this search

// The main table's size: HashEntries is what the next allocation makes (and,
// after it, what it got); HashMask follows the mapped table.
extern i64 HashEntries;      // 16-byte entries of the main table (16 MB at start)
extern i64 HashMask;         // HashEntries - 4 as allocated: first entry of a bucket
extern bool ReallocateHash;  // (re)allocate and clear the tables at the next start pass
extern bool LargePages;      // the main table asks for large pages (option Large memory pages)

constexpr i64 PvHashEntries = 1048576;  // 16 MB, fixed
constexpr u64 PvHashMask = 0xFFFFC;     // first entry of a bucket of 4

// Creates (master) or opens (child) the shared tables "VESK_HASH_<master pid>"
// and "VESK_PV_HASH_<master pid>" and maps them.  The first call handles both;
// later ones replace only the main table (new size or page kind).  A master
// halves a size beyond HashBytesAllowed, or that the system cannot give,
// down to 1 MB, says so in one "info string" line and leaves
// HashEntries at what it got; when not even that works, or a child cannot
// open the master's tables, the process reports on standard error and exits
// with code 1.  A new table is zero and counts as unused.
void AllocateHash();

// Bytes the main table may take when it is created; 0 (the default) stands
// for half the memory available at that moment, leaving at least 512 MB to
// the rest of the machine (the other half also bounds the time the system
// takes to provide the pages).  Tools and tests may set a limit.
extern u64 HashMemoryLimit;
// The limit that applies with available bytes of free memory (0 = unknown:
// no limit).
u64 HashBytesAllowed(u64 available);
// A main table of megabytes MB (1..65536), rounded down to a power of two, for
// the next allocation: false when HashEntries has that size already, else
// HashEntries takes it and ReallocateHash is set.
bool RequestHashSize(i64 megabytes);

// Zeroes both tables as far as they are mapped.
void ClearHashTables();
// Zeroes each table that may hold entries since it was created or cleared;
// the others are zero already.
void ClearUsedHashTables();
// Entries of the main table as mapped (0 before the first allocation).
i64 MappedHashEntries();

// A new position to search advances the date; past 0x8000 it restarts at 2
// and every stored entry is re-dated to 1 so replacement stays ordered.
void AdvanceHashDate();

// A new date for a search.  It simply wraps: re-dating the tables (as a new
// position does past 0x8000) would cost time inside the timed search.  The
// search stores entries: the tables count as used from then on.
void AdvanceSearchDate();

// Sets up the position of a FEN to search from (ReadFen) and, when the FEN
// is accepted, advances the date; the tables count as used from then on.
bool ReadFenForSearch(const char* text, const char** error = nullptr);

// Start of the bucket of a key (may be called before the table exists: only prefetched then).
inline const void* HashBucketAddress(u64 key) {
  return reinterpret_cast<const void*>(uintptr_t(HashTable) +
                                       uintptr_t((key >> 32) & u64(HashMask)) * 16);
}
// Always inlined, as every helper that only prefetches: the optimiser takes a
// call to such a function for one without effect and drops it.
[[gnu::always_inline]] inline void PrefetchHashBucket(u64 key) { __builtin_prefetch(HashBucketAddress(key)); }

inline HashEntry* HashBucket(u64 key) { return HashTable + ((key >> 32) & u64(HashMask)); }
inline PvHashEntry* PvHashBucket(u64 key) { return PvHashTable + ((key >> 32) & PvHashMask); }

// The entry belongs to the current search.  Written only when the date
// changes: every process probes the shared table, and a write of an
// unchanged date would take the entry's cache line from the others.  The
// date alone is written, not the whole entry: should the entry have changed
// hands meanwhile, its new position is dated now, which only steers the
// choice of victims; no bound or depth is touched.
template <typename Entry>
inline void RefreshDate(Entry* e) {
  if (e->date != HashDate) e->date = HashDate;
}

// Every process stores into and probes the shared tables at the same time.
// An entry is therefore read and written whole, as one aligned 16-byte access
// (atomic on x86-64 processors with AVX, and in practice on the older ones),
// so that no probe sees part of another process's store: a bound with the
// depth of another, or the bounds of a position that has just taken the
// entry over.  Two stores into one entry at once may lose one of them;
// neither leaves a mixed entry.  A copy's key is compared again: the entry
// may have changed hands since its key was read.  The access is volatile so
// that it is not split into narrower ones, and may alias the entry's fields.
using EntryBits = long long __attribute__((vector_size(16), may_alias));
template <typename Entry>
inline Entry LoadEntry(const Entry* e) {
  static_assert(sizeof(Entry) == 16 && alignof(Entry) == 16);
  const EntryBits bits = *reinterpret_cast<const volatile EntryBits*>(e);
  Entry copy;
  __builtin_memcpy(&copy, &bits, 16);
  return copy;
}
template <typename Entry>
inline void StoreEntry(Entry* e, const Entry& value) {
  EntryBits bits;
  __builtin_memcpy(&bits, &value, 16);
  *reinterpret_cast<volatile EntryBits*>(e) = bits;
}
// value over *e unless it equals old, what *e held: a write of an unchanged
// entry would take its line from the other processes.
template <typename Entry>
inline void StoreChanged(Entry* e, const Entry& old, const Entry& value) {
  if (__builtin_memcmp(&old, &value, 16) != 0) StoreEntry(e, value);
}

// The first entry of the key's bucket that holds its position, or nullptr.
// Reading only: the date is left as it is.
template <typename Entry>
inline Entry* FirstMatch(Entry* bucket, u64 key) {
  for (int i = 0; i < 4; i++)
    if (bucket[i].key32 == u32(key)) return bucket + i;
  return nullptr;
}
inline HashEntry* HashProbe(u64 key) { return FirstMatch(HashBucket(key), key); }
inline PvHashEntry* PvHashProbe(u64 key) { return FirstMatch(PvHashBucket(key), key); }

// The key's entry copied whole into *out: returns its slot, or nullptr when
// the bucket holds none or the entry changed hands before the copy.
template <typename Entry>
inline Entry* CopyMatch(Entry* bucket, u64 key, Entry* out) {
  Entry* const e = FirstMatch(bucket, key);
  if (!e) return nullptr;
  *out = LoadEntry(e);
  return out->key32 == u32(key) ? e : nullptr;
}
inline HashEntry* HashCopy(u64 key, HashEntry* out) { return CopyMatch(HashBucket(key), key, out); }
inline PvHashEntry* PvHashCopy(u64 key, PvHashEntry* out) { return CopyMatch(PvHashBucket(key), key, out); }

// Depth part of the replacement score: the deeper bound of a main-table
// entry, the depth of a PV-hash entry.
inline int ReplacementDepth(const HashEntry& e) {
  return e.low_depth > e.high_depth ? e.low_depth : e.high_depth;
}
inline int ReplacementDepth(const PvHashEntry& e) { return e.depth; }

// The position's entry (*found) or else the entry to overwrite: the one with
// the smallest replacement score (depth + 8 x date), the first of equal ones.
template <typename Entry>
inline Entry* EntryToStore(Entry* bucket, u32 key32, bool* found) {
  Entry* victim = bucket;
  int victimScore = 1 << 30;
  for (int i = 0; i < 4; i++) {
    Entry* e = bucket + i;
    if (e->key32 == key32) {
      *found = true;
      return e;
    }
    const int score = ReplacementDepth(*e) + 8 * int(e->date);
    if (score < victimScore) {
      victimScore = score;
      victim = e;
    }
  }
  *found = false;
  return victim;
}

// A store of the current position: the position's entry, updated from a
// copy dated now, or else fresh over the victim (also when the entry changed
// hands after EntryToStore found it).
template <typename Entry, typename Update>
inline void StoreInto(Entry* bucket, const Entry& fresh, Update&& update) {
  bool found;
  Entry* const slot = EntryToStore(bucket, fresh.key32, &found);
  const Entry old = found ? LoadEntry(slot) : Entry{};
  if (!found || old.key32 != fresh.key32) return StoreEntry(slot, fresh);
  Entry e = old;
  e.date = HashDate;
  update(e);
  StoreChanged(slot, old, e);
}

// The score of the current position is at most value, searched to depth.
inline void HashStoreUpper(int value, int depth) {
  const u64 key = Current->key;
  StoreInto(HashBucket(key), HashEntry{u32(key), HashDate, 0, 0, i16(value), 0, 0, u8(depth)}, [&](HashEntry& e) {
    if (depth > e.high_depth || (depth == e.high_depth && value < e.high)) {
      if (e.low > value) {
        // The new upper bound lies below the stored lower bound: the deeper wins.
        if (e.low_depth >= depth) return;
        e.low = i16(value);
      }
      e.high = i16(value);
      e.high_depth = u8(depth);
    }
  });
}

// The score is at least value at depth; move produced it (0 for none).
inline void HashStoreLower(Move move, int value, int depth) {
  const u64 key = Current->key;
  StoreInto(HashBucket(key), HashEntry{u32(key), HashDate, move, i16(value), 0, 0, u8(depth), 0}, [&](HashEntry& e) {
    if (depth > e.low_depth || (depth == e.low_depth && value > e.low)) {
      if (move != 0) e.move = move;
      if (e.high < value) {
        // The new lower bound lies above the stored upper bound: the deeper wins.
        if (e.high_depth >= depth) return;
        e.high = i16(value);
      }
      e.low = i16(value);
      e.low_depth = u8(depth);
    } else if (e.move == 0) {
      e.move = move;
    }
  });
}

// An exact score of a PV node, its best move and the singular test made there
// (every other move scores at most exclusionBound at exclusionDepth; 0 = none).
inline void PvHashStore(Move move, int value, int depth, int exclusionBound, int exclusionDepth) {
  const u64 key = Current->key;
  const PvHashEntry fresh{u32(key), HashDate, move, i16(value), i16(exclusionBound), u8(depth), u8(exclusionDepth), 0};
  StoreInto(PvHashBucket(key), fresh, [&](PvHashEntry& e) {
    if (e.depth > depth) return;
    e.value = i16(value);
    e.depth = u8(depth);
    e.move = move;
    if (exclusionDepth != 0) {
      e.exclusion_bound = i16(exclusionBound);
      e.exclusion_depth = u8(exclusionDepth);
    }
  });
}

// The searches' PV-hash probe of the current position: the entry's date is
// refreshed and its exact score copied into the main table (lower bound, then
// upper bound).  Returns false without an entry; *out gets a copy, read once.
inline bool TakePvHashEntry(PvHashEntry* out) {
  PvHashEntry* entry = PvHashCopy(Current->key, out);
  if (!entry) return false;
  RefreshDate(entry);
  HashStoreLower(out->move, out->value, out->depth);
  HashStoreUpper(out->value, out->depth);
  return true;
}
