// Command handlers called by the UCI loop.
#pragma once

// position [startpos | fen <FEN>] [moves ...]
void PositionCommand(const char* line);
