// The limit computation of the go command, apart from starting the search.
#pragma once

// Steps of go before the search starts: resets the search-control fields of
// EngineState and sets Infinite, MoveTimeGiven, SearchMoves, DepthLimit,
// HardLimit and SoftLimit (and the CPUTime banks) from the line.
void SetGoLimits(const char* line);
