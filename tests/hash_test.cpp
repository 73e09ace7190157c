// The transposition table and PV hash: the three stores and their victim
// choice, whole entries while two processes store at once, the age counter,
// clearing, allocation in-process, and the shared objects of the real
// executable across restarts.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/board.h"
#include "core/fen.h"
#include "driver/engine.h"
#include "parallel/process.h"
#include "platform/platform.h"
#include "search/hash.h"
#include "search/node.h"
#include "tests/board_helpers.h"
#include "tests/engine_process.h"

namespace {

constexpr i64 MB = 65536;  // entries per megabyte
// High half picks the bucket (index 0x1230 after the mask), low half is key32.
constexpr u64 Key = (u64(0x1233) << 32) | 0xBEEF0001u;
constexpr u32 Key32 = u32(Key);
constexpr u16 Date = 9;  // HashDate while storing; entries start with older dates

class HashTest : public EngineTest {
 protected:
  void SetUp() override {
    ASSERT_NE(HashTable, nullptr);
    ASSERT_NE(PvHashTable, nullptr);
    NewGame(true);
    Current->key = Key;
    HashDate = Date;
  }
  void TearDown() override { NewGame(true); }
  static HashEntry* Bucket() { return HashBucket(Key); }
  static PvHashEntry* PvBucket() { return PvHashBucket(Key); }
};

bool Same(const HashEntry& a, const HashEntry& b) { return memcmp(&a, &b, sizeof a) == 0; }
bool Same(const PvHashEntry& a, const PvHashEntry& b) { return memcmp(&a, &b, sizeof a) == 0; }

std::string Show(const HashEntry& e) {
  char text[160];
  snprintf(text, sizeof text, "{key32 %08x date %u move %u low %d/%u high %d/%u reserved %u}",
           e.key32, e.date, e.move, e.low, e.low_depth, e.high, e.high_depth, e.reserved);
  return text;
}

std::string Show(const PvHashEntry& e) {
  char text[160];
  snprintf(text, sizeof text, "{key32 %08x date %u move %u value %d/%u exclusion %d/%u}", e.key32,
           e.date, e.move, e.value, e.depth, e.exclusion_bound, e.exclusion_depth);
  return text;
}

HashEntry Main(u32 key32, u16 date, u16 move, i16 low, u8 lowDepth, i16 high, u8 highDepth) {
  HashEntry e{};
  e.key32 = key32;
  e.date = date;
  e.move = move;
  e.low = low;
  e.low_depth = lowDepth;
  e.high = high;
  e.high_depth = highDepth;
  return e;
}

PvHashEntry Pv(u32 key32, u16 date, u16 move, i16 value, u8 depth, i16 bound, u8 boundDepth) {
  PvHashEntry e{};
  e.key32 = key32;
  e.date = date;
  e.move = move;
  e.value = value;
  e.depth = depth;
  e.exclusion_bound = bound;
  e.exclusion_depth = boundDepth;
  return e;
}

enum Store { Upper, Lower };

struct MainCase {
  const char* what;
  HashEntry before;  // the position's entry (first of the bucket)
  Store store;
  Move move;
  int value, depth;
  HashEntry after;
};

constexpr Move M1 = 0x0123, M2 = 0x0456;

// An empty bound half (depth 0) still has a value: a bound stored on the
// other side that crosses it moves it along.
const MainCase MainCases[] = {
    {"upper below a deeper lower bound: date only", Main(Key32, 3, 0, 100, 10, 0, 0), Upper, 0, 50,
     8, Main(Key32, Date, 0, 100, 10, 0, 0)},
    {"upper below a shallower lower bound: both bounds", Main(Key32, 3, 0, 100, 10, 0, 0), Upper, 0,
     50, 12, Main(Key32, Date, 0, 50, 10, 50, 12)},
    {"upper at the same depth and lower", Main(Key32, 3, M1, 0, 0, 30, 8), Upper, 0, 20, 8,
     Main(Key32, Date, M1, 0, 0, 20, 8)},
    {"upper at the same depth and higher: date only", Main(Key32, 3, M1, 0, 0, 30, 8), Upper, 0, 40,
     8, Main(Key32, Date, M1, 0, 0, 30, 8)},
    {"upper shallower: date only", Main(Key32, 3, 0, 0, 0, 30, 8), Upper, 0, 10, 6,
     Main(Key32, Date, 0, 0, 0, 30, 8)},
    {"upper deeper above the lower bound", Main(Key32, 3, M1, -5, 20, 30, 8), Upper, 0, 60, 10,
     Main(Key32, Date, M1, -5, 20, 60, 10)},
    {"lower shallower with a move into a move-less entry: move and date",
     Main(Key32, 3, 0, 30, 10, 0, 0), Lower, M1, 50, 4, Main(Key32, Date, M1, 30, 10, 0, 0)},
    {"lower shallower keeps a stored move", Main(Key32, 3, M2, 30, 10, 0, 0), Lower, M1, 50, 4,
     Main(Key32, Date, M2, 30, 10, 0, 0)},
    {"lower deeper without a move keeps the stored move", Main(Key32, 3, M2, 30, 4, 0, 0), Lower, 0,
     50, 8, Main(Key32, Date, M2, 50, 8, 50, 0)},
    {"lower deeper with a move replaces it", Main(Key32, 3, M2, 30, 4, 0, 0), Lower, M1, 50, 8,
     Main(Key32, Date, M1, 50, 8, 50, 0)},
    {"lower at the same depth and higher", Main(Key32, 3, M2, 30, 8, 0, 0), Lower, 0, 35, 8,
     Main(Key32, Date, M2, 35, 8, 35, 0)},
    {"lower at the same depth and not higher: date only", Main(Key32, 3, M2, 30, 8, 0, 0), Lower, 0,
     30, 8, Main(Key32, Date, M2, 30, 8, 0, 0)},
    {"lower above a deeper upper bound: only the move", Main(Key32, 3, 0, 0, 4, 20, 12), Lower, M1,
     40, 8, Main(Key32, Date, M1, 0, 4, 20, 12)},
    {"lower above a shallower upper bound: both bounds", Main(Key32, 3, 0, 0, 4, 20, 6), Lower, M1,
     40, 8, Main(Key32, Date, M1, 40, 8, 40, 6)},
};

void DoStore(Store store, Move move, int value, int depth) {
  if (store == Upper)
    HashStoreUpper(value, depth);
  else
    HashStoreLower(move, value, depth);
}

}  // namespace

TEST_F(HashTest, StoresIntoTheEntryOfThePosition) {
  const HashEntry other = Main(0x11111111, 3, M2, 1, 2, 3, 4);
  for (const MainCase& c : MainCases) {
    SCOPED_TRACE(c.what);
    HashEntry* b = Bucket();
    b[0] = c.before;
    b[1] = b[2] = b[3] = other;
    DoStore(c.store, c.move, c.value, c.depth);
    EXPECT_TRUE(Same(b[0], c.after)) << Show(b[0]) << " expected " << Show(c.after);
    for (int i = 1; i < 4; i++) EXPECT_TRUE(Same(b[i], other)) << i << ": " << Show(b[i]);
    EXPECT_EQ(HashProbe(Key), b);
  }
}

// The first entry whose key32 matches is the position's, wherever it stands
// and whatever the replacement scores say; a second one with the same key32
// is left alone.
TEST_F(HashTest, FirstMatchingEntryIsUpdated) {
  HashEntry* b = Bucket();
  b[0] = Main(0x22222222, 1, 0, 0, 0, 0, 1);  // the cheapest victim
  b[1] = Main(0x33333333, 1, 0, 0, 0, 0, 1);
  b[2] = Main(Key32, 8, 0, 0, 0, 30, 8);
  b[3] = Main(Key32, 8, 0, 0, 0, 30, 8);
  const HashEntry untouched[2] = {b[0], b[1]};
  HashStoreUpper(10, 9);
  EXPECT_TRUE(Same(b[2], Main(Key32, Date, 0, 0, 0, 10, 9))) << Show(b[2]);
  EXPECT_TRUE(Same(b[3], Main(Key32, 8, 0, 0, 0, 30, 8))) << Show(b[3]);
  EXPECT_TRUE(Same(b[0], untouched[0]) && Same(b[1], untouched[1]));
  EXPECT_EQ(HashProbe(Key), b + 2);
  EXPECT_EQ(b[2].date, Date);  // the probe reads only
}

// Without a matching entry the one with the smallest max(depths) + 8 x date
// is overwritten completely (the reserved bytes too); the first of equal ones.
TEST_F(HashTest, VictimChoice) {
  struct Case {
    const char* what;
    u16 dates[4];
    u8 lowDepths[4], highDepths[4];
    int victim;
  };
  const Case cases[] = {
      {"dates 5,4,4,4 and depths 2,30,1,1", {5, 4, 4, 4}, {2, 0, 1, 0}, {0, 30, 0, 1}, 2},
      {"the larger of the two depths counts", {4, 4, 4, 4}, {1, 0, 9, 3}, {9, 2, 0, 3}, 1},
      {"an older entry goes first even when 7 half-plies deeper", {3, 2, 3, 3}, {0, 8, 0, 0}, {1, 0, 2, 3}, 1},
      {"all empty: the first", {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    for (Store store : {Upper, Lower}) {
      SCOPED_TRACE(c.what);
      HashEntry* b = Bucket();
      HashEntry before[4];
      for (int i = 0; i < 4; i++) {
        b[i] = Main(0x40000000u + i, c.dates[i], M2, 7, c.lowDepths[i], 9, c.highDepths[i]);
        b[i].reserved = 0xABCD;
        before[i] = b[i];
      }
      DoStore(store, M1, -40, 6);
      const HashEntry expect = store == Upper ? Main(Key32, Date, 0, 0, 0, -40, 6)
                                              : Main(Key32, Date, M1, -40, 6, 0, 0);
      for (int i = 0; i < 4; i++) {
        const HashEntry& want = i == c.victim ? expect : before[i];
        EXPECT_TRUE(Same(b[i], want)) << i << ": " << Show(b[i]) << " expected " << Show(want);
      }
    }
  }
}

#ifndef _WIN32
// Two processes store two positions of one bucket at once, and take the same
// entry from each other at every store (the other three are deeper): a lower
// bound at depth d is worth 10 d + 1 for one and -(10 d + 1) for the other.
// A probe must find its own position's entry whole: never the other's bound,
// nor a bound with the depth of an earlier store.
TEST_F(HashTest, AnEntryStaysWholeWhileTwoProcessesStoreIntoIt) {
  constexpr u64 Other = (u64(0x1233) << 32) | 0xBEEF0002u;
  HashEntry* b = Bucket();
  b[0] = HashEntry{};
  for (int i = 1; i < 4; i++) b[i] = Main(0x50000000u + i, Date, 0, 0, 100, 0, 100);
  auto store = [](u64 key, int sign, int i) {
    Current->key = key;
    const int d = 1 + i % 60;
    HashStoreLower(0, sign * (10 * d + 1), d);
  };
  const pid_t parent = getpid(), pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Until killed, or on its own once the test process has gone.
    for (int i = 0; i % 4096 || getppid() == parent; i++) store(Other, -1, i);
    _exit(0);
  }
  int found = 0, mixed = 0;
  HashEntry example{};
  for (int i = 0; i < 2000000; i++) {
    store(Key, 1, i);
    int hashMove;
    const TableProbe t = ProbeTable(MateValue, 127, 0, hashMove);
    if (!t.found) continue;
    found++;
    const HashEntry& e = t.entry;
    if (e.key32 != Key32 || e.low != 10 * e.low_depth + 1) example = e, mixed++;
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  EXPECT_GT(found, 0);
  EXPECT_EQ(mixed, 0) << "of " << found << ", for example " << Show(example);
}
#endif

TEST_F(HashTest, PvStores) {
  struct Case {
    const char* what;
    PvHashEntry before;
    Move move;
    int value, depth, bound, boundDepth;
    PvHashEntry after;
  };
  const Case cases[] = {
      {"shallower: date only", Pv(Key32, 3, M2, 25, 12, 5, 6), M1, 40, 10, -3, 4,
       Pv(Key32, Date, M2, 25, 12, 5, 6)},
      {"deeper without singular result keeps the exclusion fields",
       Pv(Key32, 3, M2, 25, 12, 5, 6), M1, 40, 14, -3, 0, Pv(Key32, Date, M1, 40, 14, 5, 6)},
      {"same depth with a singular result takes everything", Pv(Key32, 3, M2, 25, 12, 5, 6), M1,
       40, 12, -3, 4, Pv(Key32, Date, M1, 40, 12, -3, 4)},
      {"a move 0 is written too", Pv(Key32, 3, M2, 25, 12, 5, 6), 0, 40, 12, -3, 0,
       Pv(Key32, Date, 0, 40, 12, 5, 6)},
  };
  const PvHashEntry other = Pv(0x11111111, 3, M2, 1, 2, 3, 4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PvHashEntry* b = PvBucket();
    b[0] = c.before;
    b[1] = b[2] = b[3] = other;
    PvHashStore(c.move, c.value, c.depth, c.bound, c.boundDepth);
    EXPECT_TRUE(Same(b[0], c.after)) << Show(b[0]) << " expected " << Show(c.after);
    for (int i = 1; i < 4; i++) EXPECT_TRUE(Same(b[i], other)) << i;
    EXPECT_EQ(PvHashProbe(Key), b);
  }

  // A new entry: every field written (the reserved bytes are not), over the
  // entry with the smallest depth + 8 x date.
  const u16 dates[4] = {5, 4, 4, 4};
  const u8 depths[4] = {2, 30, 1, 1};
  PvHashEntry* b = PvBucket();
  PvHashEntry before[4];
  for (int i = 0; i < 4; i++) {
    b[i] = Pv(0x40000000u + i, dates[i], M2, 7, depths[i], 9, 3);
    before[i] = b[i];
  }
  PvHashStore(M1, -40, 6, -60, 0);
  for (int i = 0; i < 4; i++) {
    const PvHashEntry want = i == 2 ? Pv(Key32, Date, M1, -40, 6, -60, 0) : before[i];
    EXPECT_TRUE(Same(b[i], want)) << i << ": " << Show(b[i]) << " expected " << Show(want);
  }
}

// Each position set up to search from advances the date.  Past 0x8000 the
// date restarts at 2 and every entry of both tables is re-dated to 1; up to
// 0x8000 nothing is re-dated.
TEST_F(HashTest, DateAdvanceAndReDating) {
  const i64 n = MappedHashEntries();
  ASSERT_EQ(n, HashEntries);
  for (i64 i : {i64(0), i64(77), n - 1}) HashTable[i].date = 700;
  for (i64 i : {i64(0), i64(77), PvHashEntries - 1}) PvHashTable[i].date = 700;
  HashDate = 0x7FFF;
  ASSERT_TRUE(ReadFenForSearch(StartFen));
  EXPECT_EQ(HashDate, 0x8000);
  EXPECT_EQ(HashTable[77].date, 700);
  ASSERT_TRUE(ReadFenForSearch(StartFen));
  EXPECT_EQ(HashDate, 2);
  bool allOne = true;
  for (i64 i = 0; i < n; i++) allOne &= HashTable[i].date == 1;
  for (i64 i = 0; i < PvHashEntries; i++) allOne &= PvHashTable[i].date == 1;
  EXPECT_TRUE(allOne);
  // A FEN that is rejected sets nothing up, so the date stays.
  EXPECT_FALSE(ReadFenForSearch("8/8/8 w - - 0 1"));
  EXPECT_EQ(HashDate, 2);
}

namespace {

bool AllZero(const void* p, size_t bytes) {
  const unsigned char* c = static_cast<const unsigned char*>(p);
  for (size_t i = 0; i < bytes; i++)
    if (c[i]) return false;
  return true;
}

void Mark(HashEntry* main, i64 mainEntries, PvHashEntry* pv) {
  main[0].key32 = main[mainEntries - 1].move = 0x5A5A;
  pv[0].key32 = pv[PvHashEntries - 1].move = 0x5A5A;
}

bool Marked(const HashEntry* main, i64 mainEntries, const PvHashEntry* pv) {
  return main[0].key32 == 0x5A5A && main[mainEntries - 1].move == 0x5A5A &&
         pv[0].key32 == 0x5A5A && pv[PvHashEntries - 1].move == 0x5A5A;
}

}  // namespace

// NewGame(true) in the master sets the date to 1 and zeroes both tables in
// full once they are used (a position set up to search from, or a search);
// without clearing, or in a child, the tables are kept.  Tables unused since
// they were created or cleared are zero already and are not written again.
TEST_F(HashTest, NewGameClearsBothTablesInTheMaster) {
  const i64 n = HashEntries;
  Mark(HashTable, n, PvHashTable);  // unused since the clearing: stands for nothing
  NewGame(true);
  EXPECT_TRUE(Marked(HashTable, n, PvHashTable));
  AdvanceSearchDate();  // a search, whose entries the marks stand for
  NewGame(true);
  EXPECT_TRUE(AllZero(HashTable, size_t(n) * sizeof(HashEntry)));
  Mark(HashTable, n, PvHashTable);
  LoadFen(StartFen);  // a position to search from: its searches will store
  NewGame(false);
  EXPECT_TRUE(Marked(HashTable, n, PvHashTable));
  ProcessRole.IsChild = true;
  NewGame(true);
  ProcessRole.IsChild = false;
  EXPECT_TRUE(Marked(HashTable, n, PvHashTable));
  HashDate = 500;
  NewGame(true);
  EXPECT_EQ(HashDate, 2);  // 1, then the set-up of the start position
  EXPECT_TRUE(AllZero(HashTable, size_t(n) * sizeof(HashEntry)));
  EXPECT_TRUE(AllZero(PvHashTable, size_t(PvHashEntries) * sizeof(PvHashEntry)));
}

// A later allocation replaces the main table with a zeroed one of the new size
// and leaves the PV hash, its view and its contents alone.
TEST_F(HashTest, ReallocationReplacesOnlyTheMainTable) {
  const i64 original = HashEntries;
  Mark(HashTable, original, PvHashTable);
  PvHashEntry* const pv = PvHashTable;
  HashEntries = 2 * MB;
  AllocateHash();
  EXPECT_EQ(HashEntries, 2 * MB);
  EXPECT_EQ(HashMask, 2 * MB - 4);
  EXPECT_EQ(MappedHashEntries(), 2 * MB);
  EXPECT_EQ(PvHashTable, pv);
  EXPECT_TRUE(pv[0].key32 == 0x5A5A && pv[PvHashEntries - 1].move == 0x5A5A);
  EXPECT_TRUE(AllZero(HashTable, size_t(2 * MB) * sizeof(HashEntry)));
  // The last bucket belongs to the table.
  Current->key = ~u64(0);
  HashStoreLower(M1, 5, 4);
  EXPECT_EQ(HashTable[2 * MB - 4].move, M1);
  HashEntries = original;
  AllocateHash();
  EXPECT_EQ(MappedHashEntries(), original);
  EXPECT_EQ(HashMask, original - 4);
}

// The main table takes at most half the available memory and leaves at least
// 512 MB; a size beyond the limit is halved until it fits,
// and one info string says so.
TEST_F(HashTest, SizeBeyondTheMemoryLimitIsHalved) {
  constexpr u64 Bytes = u64(1) << 20;
  struct Case {
    u64 available, allowed;
  };
  const Case cases[] = {{0, ~u64(0)},                      // unknown: no limit
                        {256 * Bytes, 0},                  // less than the reserve
                        {1024 * Bytes, 512 * Bytes},       // the reserve
                        {24576 * Bytes, 12288 * Bytes}};   // a half
  for (const Case& c : cases) EXPECT_EQ(HashBytesAllowed(c.available), c.allowed) << c.available;

  const i64 original = HashEntries;
  // Ordinary pages: no large-page notice among the lines compared.
  const bool largePages = LargePages;
  LargePages = false;
  HashMemoryLimit = 5 * Bytes;
  EXPECT_EQ(HashBytesAllowed(u64(1) << 40), 5 * Bytes);
  HashEntries = 16 * MB;
  testing::internal::CaptureStdout();
  AllocateHash();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "info string Hash 16 MB does not fit in the memory available (5 MB usable), using 4 MB\n");
  EXPECT_EQ(HashEntries, 4 * MB);
  EXPECT_EQ(MappedHashEntries(), 4 * MB);
  EXPECT_EQ(HashMask, 4 * MB - 4);
  HashMemoryLimit = 1;  // not even 1 MB fits: the smallest table all the same
  HashEntries = 2 * MB;
  testing::internal::CaptureStdout();
  AllocateHash();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "info string Hash 2 MB does not fit in the memory available (0 MB usable), using 1 MB\n");
  EXPECT_EQ(MappedHashEntries(), 1 * MB);
  HashMemoryLimit = 0;
  HashEntries = original;
  testing::internal::CaptureStdout();
  AllocateHash();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(MappedHashEntries(), original);
  LargePages = largePages;
}

// The first writable hugetlbfs mount, or "".
std::string HugePageMount() {
  std::string found;
  if (FILE* f = fopen("/proc/mounts", "r")) {
    char device[128], mount[256], type[64];
    while (fscanf(f, "%127s %255s %63s %*[^\n]", device, mount, type) == 3)
      if (strcmp(type, "hugetlbfs") == 0 && access(mount, W_OK) == 0) {
        found = mount;
        break;
      }
    fclose(f);
  }
  return found;
}

// "Large page hash" is printed exactly when the main table really got huge
// pages; the mapping may then be longer, the mask still follows HashEntries.
TEST_F(HashTest, LargePageNoticeOnlyWhenGranted) {
  const i64 original = HashEntries;
  LargePages = true;
  HashEntries = 1 * MB;
  testing::internal::CaptureStdout();
  AllocateHash();
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string mount = HugePageMount();
  const std::string file = mount + "/VESK_HASH_" + std::to_string(ProcessRole.MasterPid);
  const bool granted = !mount.empty() && access(file.c_str(), F_OK) == 0;
  EXPECT_EQ(out, granted ? "Large page hash\n" : "");
  EXPECT_EQ(MappedHashEntries(), 1 * MB);
  EXPECT_EQ(HashMask, 1 * MB - 4);
  HashTable[1 * MB - 1].move = M1;
  HashEntries = original;
  testing::internal::CaptureStdout();
  AllocateHash();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(MappedHashEntries(), original);
}

// A child maps the master's two objects; one that cannot stops with a message.
TEST(HashDeathTest, ChildMapsTheMastersTables) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  InitStandalone();
  HashTable[5].move = 0x1357;
  PvHashTable[PvHashEntries - 1].move = 0x2468;
  auto runAsChild = [](int masterPid) {
    ProcessRole.IsChild = true;
    ProcessRole.MasterPid = masterPid;
    HashTable = nullptr;
    PvHashTable = nullptr;
    AllocateHash();
    const bool same = HashTable[5].move == 0x1357 && PvHashTable[PvHashEntries - 1].move == 0x2468 &&
                      HashMask == HashEntries - 4;
    std::exit(same ? 0 : 2);
  };
  EXPECT_EXIT(runAsChild(ProcessRole.MasterPid), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(runAsChild(999999999), testing::ExitedWithCode(1), "VESK_HASH_999999999");
}

#ifndef _WIN32  // objects seen in /dev/shm
// ---------------------------------------------------------------------------
// The real executable: the shared objects across restarts.

namespace {

using Lines = std::vector<std::string>;

// Where an object of the engine lies: in /dev/shm, or for the main table on
// huge pages in the hugetlbfs.
std::string ObjectPath(const char* kind, int pid) {
  const std::string name = "VESK_" + std::string(kind) + "_" + std::to_string(pid);
  const std::string mount = HugePageMount();
  if (!mount.empty() && access((mount + "/" + name).c_str(), F_OK) == 0) return mount + "/" + name;
  return "/dev/shm/" + name;
}

// Inode and size of an object; (0, 0) when it does not exist.
std::pair<u64, i64> ObjectId(const char* kind, int pid) {
  struct stat st;
  if (stat(ObjectPath(kind, pid).c_str(), &st) != 0) return {0, 0};
  return {u64(st.st_ino), i64(st.st_size)};
}

// A view of one of the engine's tables, mapped into the test.
struct View {
  void* address = nullptr;
  size_t bytes = 0;
  View(const char* kind, int pid, size_t size) : bytes(size) {
    const std::string name = "VESK_" + std::string(kind) + "_" + std::to_string(pid);
    address = OpenSharedMapping(name.c_str(), size);
  }
  ~View() { UnmapSharedMapping(address, bytes); }
  HashEntry* Main() const { return static_cast<HashEntry*>(address); }
  PvHashEntry* Pv() const { return static_cast<PvHashEntry*>(address); }
};

void StartEngine(EngineProcess& engine, const EngineProcess::Options& options = {},
                 const char* binary = VESK_BINARY) {
  ASSERT_TRUE(engine.Start(options, binary));
  std::string line;
  ASSERT_TRUE(engine.ReadLine(line));
  ASSERT_EQ(line, EngineBanner);
}

constexpr size_t PvBytes = size_t(PvHashEntries) * sizeof(PvHashEntry);

}  // namespace

// Threads restarts keep both tables with their contents; Hash and Large
// memory pages restarts create a new main table and keep the PV hash object
// (which the new game then clears); ucinewgame clears both.
TEST(HashEngine, RestartsAndTheSharedTables) {
  EngineProcess engine;
  EngineProcess::Options options;
  options.threads = 0;  // a Threads restart from the machine's default
  StartEngine(engine, options);
  const int pid = int(engine.pid);
  const auto pvId = ObjectId("PV_HASH", pid);
  EXPECT_EQ(pvId.second, 16 << 20);
  // Ordinary pages first, so that the main table is an object in /dev/shm.
  EXPECT_EQ(engine.Ask("setoption name Large memory pages value false"), Lines{});
  auto mainId = ObjectId("HASH", pid);
  EXPECT_EQ(mainId.second, 16 << 20);
  EXPECT_EQ(ObjectId("PV_HASH", pid), pvId);

  {
    View main("HASH", pid, 16 << 20), pv("PV_HASH", pid, PvBytes);
    ASSERT_TRUE(main.address && pv.address);
    // The marks stand for a search's entries: a position to search from
    // makes the tables count as used.
    EXPECT_EQ(engine.Ask("position startpos"), Lines{});
    Mark(main.Main(), 16 * MB, pv.Pv());
    const int processes =
        DefaultProcessCount(LogicalProcessorCount(), CpuHasHyperThreadingBit() && MachineIsHyperThreaded());
    EXPECT_EQ(engine.Ask("setoption name Threads value " + std::to_string(processes == 1 ? 2 : 1)),
              Lines{});
    EXPECT_TRUE(Marked(main.Main(), 16 * MB, pv.Pv()));
    EXPECT_EQ(ObjectId("HASH", pid), mainId);

    EXPECT_EQ(engine.Ask("setoption name Hash value 40"), Lines{});  // 32 MB
    EXPECT_NE(ObjectId("HASH", pid).first, mainId.first);
    EXPECT_EQ(ObjectId("HASH", pid).second, 32 << 20);
    EXPECT_EQ(ObjectId("PV_HASH", pid), pvId);
    EXPECT_TRUE(AllZero(pv.address, PvBytes));  // the same object, cleared by the new game
  }
  mainId = ObjectId("HASH", pid);
  {
    View main("HASH", pid, 32 << 20), pv("PV_HASH", pid, PvBytes);
    ASSERT_TRUE(main.address && pv.address);
    EXPECT_TRUE(AllZero(main.address, 32 << 20));
    EXPECT_EQ(engine.Ask("position startpos"), Lines{});
    Mark(main.Main(), 32 * MB, pv.Pv());
    EXPECT_EQ(engine.Ask("setoption name Hash value 32"), Lines{});  // no change, no restart
    EXPECT_TRUE(Marked(main.Main(), 32 * MB, pv.Pv()));
    EXPECT_EQ(engine.Ask("ucinewgame"), Lines{});
    EXPECT_TRUE(AllZero(main.address, 32 << 20));
    EXPECT_TRUE(AllZero(pv.address, PvBytes));

    // Back to large pages: a new main table (on hugetlbfs where it is mounted).
    EXPECT_EQ(engine.Ask("setoption name Large memory pages value true"), Lines{});
    EXPECT_NE(ObjectId("HASH", pid).first, mainId.first);
    EXPECT_EQ(ObjectId("PV_HASH", pid), pvId);
  }
  engine.SendLine("quit");
  ASSERT_TRUE(engine.Wait());
  EXPECT_TRUE(engine.ExitedWith(0));
  EXPECT_EQ(ObjectId("HASH", pid).first, 0u);
  EXPECT_EQ(ObjectId("PV_HASH", pid).first, 0u);
}

// A Hash size the system cannot give is halved until it can, and the engine
// says what it got; here a file-size limit of 40 MB stands for a small machine.
TEST(HashEngine, SizeThatCannotBeHadIsHalved) {
  if (system("prlimit --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no prlimit";
  EngineProcess engine;
  EngineProcess::Options options;
  // 48 MB: room for the shared area of the processes (44.5 MB), not for 64 MB of hash.
  options.args = {"-c", std::string("trap '' XFSZ; exec prlimit --fsize=50331648 ") + VESK_BINARY};
  StartEngine(engine, options, "/bin/sh");
  const int pid = int(engine.pid);
  EXPECT_EQ(engine.Ask("setoption name Hash value 128"),
            Lines{"info string Hash 128 MB could not be allocated, using 32 MB"});
  EXPECT_EQ(ObjectId("HASH", pid).second, 32 << 20);
  EXPECT_EQ(engine.Ask("setoption name Hash value 32"), Lines{});  // what it has: no restart
  EXPECT_EQ(engine.Ask("setoption name Hash value 8"), Lines{});
  EXPECT_EQ(ObjectId("HASH", pid).second, 8 << 20);
  engine.SendLine("quit");
  ASSERT_TRUE(engine.Wait());
  EXPECT_TRUE(engine.ExitedWith(0));
}

// Where /dev/shm is small, the engine still starts and plays, in one process.
// At 64 MB (a container's default) the shared area of the processes (44.5
// MB) would leave too little for the tables: the engine starts without it and
// says so.  At 32 MB the PV hash, which must be had, comes first and the main
// table is halved to what is left.  Both used to end the engine at once
// ("cannot create the hash table mapping").  Each runs in a mount namespace
// of its own with a small /dev/shm, where the system allows one.
TEST(HashEngine, SmallSharedMemoryStartsOneProcess) {
  const char* probe = "unshare -m sh -c 'mount -t tmpfs -o size=64m tmpfs /dev/shm' >/dev/null 2>&1";
  if (system(probe) != 0) GTEST_SKIP() << "no mount namespace with a /dev/shm of its own";
  const struct {
    const char* size;
    Lines untilBanner;
  } cases[] = {
      {"64m", {EngineBanner}},
      {"32m", {"info string Hash 16 MB could not be allocated, using 8 MB", EngineBanner}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    EngineProcess engine;
    EngineProcess::Options options;
    options.args = {"-c", std::string("unshare -m sh -c 'mount -t tmpfs -o size=") + c.size +
                              " tmpfs /dev/shm && exec " + VESK_BINARY + "'"};
    ASSERT_TRUE(engine.Start(options, "/bin/sh"));
    EXPECT_EQ(engine.ReadUntil(EngineBanner), c.untilBanner);
    EXPECT_EQ(engine.Sync(),
              Lines{"info string the memory shared between the processes could not be had: one process searches"});
    EXPECT_EQ(engine.Ask("setoption name Threads value 4"), Lines{});
    engine.SendLine("position startpos");
    engine.SendLine("go depth 6");
    EXPECT_NE(engine.ReadBestMove(), "");
    engine.SendLine("quit");
    ASSERT_TRUE(engine.Wait());
    EXPECT_TRUE(engine.ExitedWith(0));
  }
}
#endif
