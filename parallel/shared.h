// The memory that the processes of one engine share ("VESK_SHARED_<pid>"):
// a header, one slot per process with its status words and 128 split points,
// the split-point locks, and the child processes that the master starts.
#pragma once
#include <atomic>
#include <cstddef>

#include "core/board.h"
#include "core/types.h"

constexpr int MaxProcesses = 16;
constexpr int SplitPointsPerSlot = 128;
constexpr int MaxSplitMoves = 256;

// Slot flags, set by other processes, cleared by the slot's own process.
constexpr i32 SlotFlagStop = 2;  // a move this process helps with is no longer wanted
constexpr i32 SlotFlagQuit = 8;  // exit at the next look

// SplitMove flags.
constexpr u8 MoveTaken = 2;
constexpr u8 MoveDone = 4;
constexpr u8 MoveTakenOver = 8;  // the owner searches it in place of a helper that ended

struct SplitMove {
  i32 result;        // valid once MoveDone is set
  u16 move_code;
  u8 reduced_depth;  // depth of the first, zero-window search
  u8 full_depth;     // depth of the re-search
  u8 extension;
  u8 taken_by;       // slot of the process that took it
  u8 move_flags;     // MoveTaken, MoveDone, MoveTakenOver
};

// The position of a split node, for the processes that help there.
struct PositionSnapshot {
  PlyState state;
  BoardState board;
  u64 key_history[KeyHistorySize];  // entries 0..history_count are copied
  i32 killers[5][2];                // the killers of the next five plies
  i32 history_count;
  i32 date;                         // the owner's hash date
};

// A split point of any process: number j of a slot belongs to its owner's
// node at ply j.  Helpers search its moves at that same ply.
struct alignas(64) SplitPoint {
  i32 active;       // 1 while other processes may take moves
  i32 stopped;      // 1 once the owner has closed or abandoned it
  i32 pv_node;      // 1 at a PV node, 0 at a zero-window node
  i32 count;        // move entries
  i32 cursor;       // entry the owner last took
  SplitMove entries[MaxSplitMoves];  // the entry after the last holds move 0
  i32 depth;
  i32 alpha;        // best score so far (beta - 1 at a zero-window node)
  i32 beta;
  i32 singular;     // extension that the singular test gave the hash move
  i32 joined_mask;  // bit s: the process of slot s took a move here
  u32 sequence;     // counts the nodes this split point has served: a helper's
                    // result belongs to the node whose number it took
  i32 best_move;    // move of the best result reported by a helper (0 = none)
  // The split point the owner was helping at when it made this one (slot *
  // 128 + number, -1 for none) and that one's sequence: the chain that tells
  // an owner waiting for its helpers which split points lie below its own.
  i32 parent;
  u32 parent_sequence;
  // The previous ply's move and score, which the searches read one ply up.
  u16 parent_move;
  i16 parent_score;
  u8 reserved[244];
  PositionSnapshot snapshot;
  i32 lock_count;   // processes waiting for the lock
  i32 lock_holder;  // the lock word: process id of its holder, 0 = free
  u64 semaphores[MaxProcesses];  // the lock's wait object as seen by slot s
  u32 wait_word;    // the wait object's own word where the system keeps it here
};

struct alignas(64) ProcessSlot {
  // Read by every process looking for work; written seldom.
  i32 active;       // 1 while the process searches; written by atomic exchange
  i32 flags;        // SlotFlagStop, SlotFlagQuit: atomic OR / test-and-clear
  i32 pid;          // the process in the slot, 0 when none is alive
  i32 sleeping;     // 1 while the process waits for work on its wake object
  u64 open_mask[2]; // bit j: split point j is open (changed by the owner alone)
  u32 wake_word;    // the wake object's own word where the system keeps it here
  // Written by the slot's own process every few nodes, in a line of its own.
  alignas(64) i64 nodes;  // nodes this process has searched since it started
  i32 looking;            // 1 while counted in the header's looking_count
  alignas(64) SplitPoint split_points[SplitPointsPerSlot];
};

struct SharedAreaRecord {
  u32 hash_entries;   // the master's HashEntries (0 stands for 2^32)
  i32 process_count;  // the master's ProcessCount
  // go nodes: the sum of every slot's node count at which the helpers stop
  // searching until the master ends the search (0: no limit).  Written by
  // the master as a search starts and at ponderhit.
  i64 node_stop;
  // Processes looking for work (the slots whose looking word is 1): while
  // there are any, shallower nodes split too.
  i32 looking_count;
  // The master's new games so far: a child clears its move statistics when
  // the count has changed.
  u32 game_count;
  alignas(64) ProcessSlot slots[MaxProcesses];
  // The history table of every process (core/ordering.h), written without
  // a lock: an update lost to another process's costs nothing but itself.
  alignas(64) u16 history[16][64];
  // The master's root for processes without work: the position of the
  // running search and its iteration depth (0: none).  sequence is odd while
  // the master writes the position.
  alignas(64) u32 root_sequence;
  i32 root_depth;
  alignas(64) PositionSnapshot root;
};

static_assert(sizeof(SplitMove) == 12);
static_assert(sizeof(PositionSnapshot) == 18224);
static_assert(offsetof(PositionSnapshot, board) == 1600);
static_assert(offsetof(PositionSnapshot, key_history) == 1792);
static_assert(offsetof(PositionSnapshot, killers) == 18176);
static_assert(offsetof(PositionSnapshot, history_count) == 18216);
static_assert(offsetof(PositionSnapshot, date) == 18220);
static_assert(offsetof(SplitPoint, entries) == 20);
static_assert(offsetof(SplitPoint, depth) == 3092);
static_assert(offsetof(SplitPoint, best_move) == 3116);
static_assert(offsetof(SplitPoint, snapshot) == 3376);
static_assert(offsetof(SplitPoint, lock_count) == 21600);
static_assert(sizeof(SplitPoint) % 64 == 0);
static_assert(offsetof(ProcessSlot, nodes) == 64);
static_assert(offsetof(SharedAreaRecord, node_stop) == 8);
static_assert(offsetof(SharedAreaRecord, looking_count) == 16);
static_assert(offsetof(SharedAreaRecord, game_count) == 20);
static_assert(offsetof(SharedAreaRecord, slots) == 64);

// The mapped area, or nullptr when there is none (the engine then searches
// in one process).
extern SharedAreaRecord* SharedArea;

// Atomic access to a word of the shared area.
inline std::atomic_ref<i32> Atomic(i32& word) { return std::atomic_ref<i32>(word); }

// This process's slot in the area (nullptr without the area).
extern ProcessSlot* OwnSlot;

inline ProcessSlot& Slot(int s) { return SharedArea->slots[s]; }

// Start-up: the master creates, zeroes and fills the header of the area and
// creates every split point's wait object; a child opens them.  False when
// the area or a wait object cannot be had: nothing is left mapped then.
bool OpenSharedArea();
// Unmaps the area (the master also removes its name).  For tools and tests.
void CloseSharedArea();

// Split-point lock: the holder's process id in the lock word, waiters asleep
// on the wait object.  A waiter whose wait lasts finds out whether the holder
// has died, and then takes the lock over.
void OptexLock(SplitPoint& sp);
void OptexUnlock(SplitPoint& sp);

// Master: starts the child of slot (this program, "child <pid> <slot>");
// returns its process id, or 0 after printing "Error <code>".
int StartChild(int slot);
// Master: starts children for slots 1..ProcessCount-1 that are missing or
// have ended.  Run at start, after a restart and before every search.
void StartMissingChildren();
// Master, during a search: a child that has ended is taken out of its slot
// (its slot no longer counts as a process, its moves are taken over by the
// owner).  Returns the number of children found ended.
int NoticeEndedChildren();
// Master: asks every child to quit, ends it and waits for it.
void EndChildren();
// Master, on restart: closes its split points, waits for the children to go
// idle, ends them, and returns every slot, lock and wait object to its
// initial state.
void ResetSharedArea();
// Master: waits until no living child is busy (helping or searching the root
// on its own), at most ms: a child still unwinding its search writes into the
// tables, so the tables are cleared only after this.
void WaitForIdleChildren(u32 ms);
// The header gets the master's hash entry count and ProcessCount.
void WriteSharedHeader(i64 hashEntries);
// Child: ProcessCount from the header; returns the master's hash entry count.
i64 ReadSharedHeader();
// Master, at a new game: the header's game count rises (nothing without the
// area, or in a child).
void AnnounceNewGame();
// Child: the master has started a new game since the last call (true at the
// first call too).
bool NewGameAnnounced();

// Each slot's wake object: a child waiting for a search or for work sleeps on
// its own, for at most ms; the master wakes it at a go, an owner when it
// opens a split point.
void WakeSlot(int s);
void WaitOnWake(int ms);
