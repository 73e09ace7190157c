// Move tests and the staged move picker.  The tests read the evaluation block
// of Current (att, xray), so the position must have been evaluated first.
#pragma once
#include "core/board.h"
#include "core/types.h"

// Picks the largest remaining entry at Current->current (the first of equal
// ones), swaps it forward and returns its move; 0 when the list is exhausted.
int PickBest();

// ORs the killer (0xff, 0xfe) or history score into every quiet entry.
void ScoreQuiets(i32* list);

// 1 when the move is playable in the current position by the generators'
// rules (own piece on the origin, path and destination, castling rights and
// attacked squares, pawn steps and promotion kinds); moves of invalid kinds
// are refused.
template <int Us>
bool IsPseudoLegal(int move);
// 1 when the move checks the enemy king (judged before the move is made);
// castling rook checks and en-passant discoveries are not detected.
template <int Us>
bool GivesCheck(int move);
// 1 when the moving piece leaves a square of set or newly attacks one.
template <int Us>
bool MoveTouches(int move, u64 set);
// 1 when the exchange on the destination started by the move ends at bound
// or better for the side to move.
template <int Us>
bool ExchangeTest(int move, int bound);

// The legality filter of the searches: false for a move of a piece pinned to
// the own king that leaves the pin line, and for an en-passant capture that
// uncovers a rook or queen on the king's rank.
template <int Us>
bool PassesLegalityFilter(int move);

// Stages of the picker (Current->stage).  A node starts at one of the three
// generating stages StageGenCaptures (an ordinary node), StageGenEvasions (in
// check) or StageGenTargetCaptures (captures onto Current->target, then
// checks).  After a move is handed out the stage is the one the picker goes
// on from: StageQuiets for a quiet move of the sorted list, StageSecondKiller
// after the first killer, StageGenQuiets after the second.
enum PickerStage : int {
  StageGenCaptures,        // generates the captures, those failing the exchange test to the front
  StageGoodCaptures,       // the captures passing the exchange test
  StageFirstKiller,
  StageSecondKiller,
  StageGenQuiets,          // generates the quiet moves behind the bad captures
  StageQuiets,             // the quiet moves that are not killers
  StageGenBadCaptures,
  StageBadCaptures,        // the captures failing the exchange test
  StageGenEvasions,        // generates and scores every evasion
  StageEvasions,
  StageGenTargetCaptures,  // generates the captures onto Current->target
  StageTargetCaptures,
  StageGenChecks,          // generates the quiet checks
  StageChecks,
};

// Bit of Current->search_flags: the rest of the quiet moves is handed out in
// list order, unsorted (set by the search once it prunes late quiet moves).
constexpr int PickQuietsUnsorted = 1;

// The staged picker: the next move of the node at Current or 0.  The caller
// sets Current->stage to a generating stage first and tests legality itself.
template <int Us>
int NextMove();

// Variants chosen by the side to move.
inline int NextMove() {
  return ForColour(Current->turn, [&]<int Us>() { return NextMove<Us>(); });
}
inline bool IsPseudoLegal(int move) {
  return ForColour(Current->turn, [&]<int Us>() { return IsPseudoLegal<Us>(move); });
}
inline bool GivesCheck(int move) {
  return ForColour(Current->turn, [&]<int Us>() { return GivesCheck<Us>(move); });
}
inline bool MoveTouches(int move, u64 set) {
  return ForColour(Current->turn, [&]<int Us>() { return MoveTouches<Us>(move, set); });
}
inline bool ExchangeTest(int move, int bound) {
  return ForColour(Current->turn, [&]<int Us>() { return ExchangeTest<Us>(move, bound); });
}
inline bool PassesLegalityFilter(int move) {
  return ForColour(Current->turn, [&]<int Us>() { return PassesLegalityFilter<Us>(move); });
}

// Fills att[2] and xray[2] of Current by a plain attack computation from the
// bitboards (no evaluation) and clears eval_key, so that the move tests can
// be used without evaluating; patt, passer and threat are left alone.
void FillAttackMaps();

// Whether a move read from outside (a GUI's move text) can be played here:
// an own piece on the origin, pseudo-legal (any promotion kind accepted),
// through the legality filter, and the own king not attacked afterwards.
// Refills the attack maps of Current (FillAttackMaps) to judge.
bool IsLegalGameMove(int move);
