// Split points and helping (the parallel search).  Until it exists a search
// runs in one process: nothing is reported to other processes, no node ever
// becomes a split point, and the node total is this process's own count.
#pragma once
#include "core/board.h"

// Every 16 nodes: the count goes to the shared total and the helping loop is polled.
inline void ReportNodes() {}
// Whether processes search together: a node of the master may hand its moves
// to helping processes, and each process is bound to a processor of its own.
inline bool SplittingEnabled() { return false; }
// Nodes searched by all processes in the current search.
inline u64 TotalNodes() { return Nodes; }
