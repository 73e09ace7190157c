// The role of this process among the processes that search together, and
// the machine they share.  Read from the command line and the processor
// count at start-up; the parallel search builds on it.
#pragma once
#include "core/types.h"

struct ProcessRoleRecord {
  bool IsChild = false;           // started as a child ("child <master pid> <slot>")
  i32 MasterPid = 0;              // the number in every shared object name
  i32 SlotIndex = 0;              // 0 in the master, 1..15 in a child
  u32 OwnPid = 0;                 // written into the children's command lines
  i32 ProcessorCount = 1;         // logical processors this process may use
  i32 ProcessCount = 1;           // processes that search together (option Threads)
  i32 RequestedProcessCount = 0;  // Threads value asked for by setoption
  int ChildHandles[16] = {};      // child process ids by slot 1..15 (master only)
};

extern ProcessRoleRecord ProcessRole;
