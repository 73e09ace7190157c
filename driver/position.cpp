// Placeholder until FEN set-up and make move land.
#include "driver/commands.h"

void PositionCommand(const char*) {}
