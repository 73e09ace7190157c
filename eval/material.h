// The precomputed material table, shared between processes through the
// mapping "VESK_MATERIAL_<pid>", and the fields of its 32-bit entries.
#pragma once
#include "core/types.h"

constexpr int MaterialTableSize = 944784;
extern u32* MaterialTable;  // indexed by the material index (overflow bit clear)

// Master: creates and fills the mapping; child: maps the master's.  A mapping
// failure is reported on standard error and ends the process.
void InitMaterialTable(bool isMaster, int masterPid);

// The entry for one combination of piece counts (the table holds exactly these).
u32 ComputeMaterialEntry(int wq, int bq, int wr, int br, int wlb, int blb, int wdb, int bdb,
                         int wn, int bn, int wp, int bp);

inline int MaterialScore(u32 e) { return i16(e & 0xffff); }
inline int WhiteScale(u32 e) { return (e >> 16) & 15; }
inline int BlackScale(u32 e) { return (e >> 20) & 15; }
inline int MaterialPhase(u32 e) { return (e >> 24) & 63; }
inline bool WhiteLoneBishop(u32 e) { return (e >> 30) & 1; }
inline bool BlackLoneBishop(u32 e) { return (e >> 31) & 1; }
