#include "search/hash.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "core/fen.h"
#include "parallel/process.h"
#include "platform/platform.h"

HashEntry* HashTable;
PvHashEntry* PvHashTable;
u16 HashDate = 1;
u64 HashMemoryLimit = 0;
i64 HashEntries = 1048576;
i64 HashMask = 1048572;
bool ReallocateHash = true;
bool LargePages = true;

namespace {

// Entries behind HashTable as mapped (HashEntries may already
// hold a new size that the next allocation is to create).
i64 MappedEntries = 0;

// Whether a table may hold entries: false from its creation (a new mapping is
// zero) or clearing until its first use.
bool MainTableUsed = false;
bool PvTableUsed = false;

constexpr i64 EntriesPerMB = 65536;
constexpr size_t PvHashBytes = size_t(PvHashEntries) * sizeof(PvHashEntry);
constexpr u64 MB = u64(1) << 20;

// Master: creates the main table with entries entries, or as many as the
// system gives (halving down to 1 MB, which must be had); returns the entries
// obtained.
i64 CreateMainTable(i64 entries, bool largePages) {
  for (;; entries /= 2) {
    bool gotLargePages = false;
    // A failure at 1 MB ends the process.
    const char* purpose = entries <= EntriesPerMB ? "hash table" : nullptr;
    void* view = CreateOrOpenMapping("HASH", ProcessRole.MasterPid, size_t(entries) * sizeof(HashEntry),
                                     true, purpose, largePages, &gotLargePages);
    if (view) {
      HashTable = static_cast<HashEntry*>(view);
      if (gotLargePages) printf("Large page hash\n");
      return entries;
    }
  }
}

}  // namespace

u64 HashBytesAllowed(u64 available) {
  if (HashMemoryLimit != 0) return HashMemoryLimit;
  if (available == 0) return ~u64(0);
  const u64 half = available / 2;
  const u64 reserve = half > 512 * MB ? half : 512 * MB;
  return available > reserve ? available - reserve : 0;
}

void AllocateHash() {
  const ProcessRoleRecord& role = ProcessRole;
  const bool firstCall = PvHashTable == nullptr;

  if (HashTable) {
    UnmapSharedMapping(HashTable, size_t(MappedEntries) * sizeof(HashEntry));
    if (!role.IsChild) {
      char name[48];
      EngineObjectName(name, sizeof name, "HASH", role.MasterPid);
      RemoveSharedMapping(name);
    }
    HashTable = nullptr;
    MappedEntries = 0;
  }

  // The PV hash is small, never uses large pages and stays for good.  The
  // master creates it first, so that the main table takes what room is left
  // (halved as far as it must be); a child maps the main table first.
  auto mapPvHash = [&] {
    PvHashTable = static_cast<PvHashEntry*>(
        CreateOrOpenMapping("PV_HASH", role.MasterPid, PvHashBytes, !role.IsChild, "hash table"));
    PvTableUsed = false;
  };
  if (firstCall && !role.IsChild) mapPvHash();

  if (role.IsChild) {
    // The master created both tables (zero-filled); HashEntries is its size.
    HashTable = static_cast<HashEntry*>(CreateOrOpenMapping(
        "HASH", role.MasterPid, size_t(HashEntries) * sizeof(HashEntry), false, "hash table"));
  } else {
    // A new mapping is zero-filled, which is the cleared state of a table.
    // The old table is gone by now, so the memory it held counts as free.
    const i64 wanted = HashEntries;
    const u64 allowed = HashBytesAllowed(AvailableMemoryBytes());
    i64 fitting = wanted;
    while (fitting > EntriesPerMB && u64(fitting) * sizeof(HashEntry) > allowed) fitting /= 2;
    const i64 got = CreateMainTable(fitting, LargePages);
    if (fitting != wanted)
      printf("info string Hash %" PRId64 " MB does not fit in the memory available (%" PRIu64
             " MB usable), using %" PRId64 " MB\n",
             wanted / EntriesPerMB, allowed / MB, got / EntriesPerMB);
    else if (got != wanted)
      printf("info string Hash %" PRId64 " MB could not be allocated, using %" PRId64 " MB\n",
             wanted / EntriesPerMB, got / EntriesPerMB);
    fflush(stdout);
    HashEntries = got;
    MainTableUsed = false;
  }
  if (firstCall && role.IsChild) mapPvHash();
  MappedEntries = HashEntries;
  HashMask = HashEntries - 4;
}

bool RequestHashSize(i64 megabytes) {
  i64 mb = 1;
  while (mb * 2 <= megabytes) mb *= 2;
  const i64 entries = mb * EntriesPerMB;
  if (entries == HashEntries) return false;
  HashEntries = entries;
  ReallocateHash = true;
  return true;
}

i64 MappedHashEntries() { return MappedEntries; }

// Writing zeros over the mapped pages: the pages are committed and mapped in
// already, and stay so for the search.  (Releasing them instead would be
// quick here but leave the search to fault every page in again.)
void ClearHashTables() {
  if (HashTable) memset(static_cast<void*>(HashTable), 0, size_t(MappedEntries) * sizeof(HashEntry));
  if (PvHashTable) memset(static_cast<void*>(PvHashTable), 0, PvHashBytes);
  MainTableUsed = PvTableUsed = false;
}

void ClearUsedHashTables() {
  if (HashTable && MainTableUsed)
    memset(static_cast<void*>(HashTable), 0, size_t(MappedEntries) * sizeof(HashEntry));
  if (PvHashTable && PvTableUsed) memset(static_cast<void*>(PvHashTable), 0, PvHashBytes);
  MainTableUsed = PvTableUsed = false;
}

void AdvanceHashDate() {
  HashDate++;
  if (HashDate > 0x8000) {
    HashDate = 2;
    // An unused table has no entries to re-date.
    if (HashTable && MainTableUsed)
      for (i64 i = 0; i < MappedEntries; i++) HashTable[i].date = 1;
    if (PvHashTable && PvTableUsed)
      for (i64 i = 0; i < PvHashEntries; i++) PvHashTable[i].date = 1;
  }
}

void AdvanceSearchDate() {
  HashDate++;
  MainTableUsed = PvTableUsed = true;
}

bool ReadFenForSearch(const char* text, const char** error) {
  if (!ReadFen(text, error)) return false;
  AdvanceHashDate();
  MainTableUsed = PvTableUsed = true;  // searches from this position store entries
  return true;
}
