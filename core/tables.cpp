// Placeholder until the attack tables land.
#include "core/tables.h"

void InitTables(bool, int) {}
