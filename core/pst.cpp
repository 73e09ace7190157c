// Piece-square values, computed at start from one-dimensional tables by rank,
// file and distance to the two long diagonals.  Black entries mirror White's.
#include "core/pst.h"

#include <cstdlib>

i32 PST[16][64];

namespace {

// Tables by rank are indexed from White's side, 0 being the first rank; the Diag tables by
// distance from a long diagonal, 0 being on it.
const int PawnRankOpening[8] = {0, -3, -2, -1, 1, 2, 3, 0};
const int PawnFileOpening[8] = {-20, -8, -2, 5, 5, -2, -8, -20};
const int PawnRankEndgame[8] = {0, -3, -3, -2, -1, 0, 2, 0};
const int PawnFileEndgame[8] = {-4, -6, -8, -10, -10, -8, -6, -4};
const int KnightRankOpening[8] = {-32, -10, 6, 15, 21, 19, 10, -11};
const int KnightFileOpening[8] = {-26, -10, 1, 5, 5, 1, -10, -26};
const int KnightDiagEndgame[8] = {2, 1, 0, -1, -2, -4, -7, -10};
const int KnightRankEndgame[8] = {-10, -5, -2, 1, 3, 5, 2, -3};
const int KnightFileEndgame[8] = {-4, -1, 2, 4, 4, 2, -1, -4};
const int BishopDiagOpening[8] = {10, 5, 1, -3, -5, -7, -8, -12};
const int BackRankOpening[8] = {-5, 0, 0, 0, 0, 0, 0, 0};
const int BishopDiagEndgame[8] = {3, 2, 0, 0, -2, -2, -3, -3};
const int RookFileOpening[8] = {-4, 0, 4, 8, 8, 4, 0, -4};
const int RookRankEndgame[8] = {0, 0, 0, 0, 1, 1, 1, -2};
const int QueenDiagOpening[8] = {3, 2, 1, 0, -2, -4, -7, -10};
const int QueenLineOpening[8] = {-2, 0, 1, 2, 2, 1, 0, -2};
const int QueenDiagEndgame[8] = {1, 0, -1, -3, -4, -6, -8, -12};
const int QueenLineEndgame[8] = {-2, 0, 1, 2, 2, 1, 0, -2};
const int KingRankOpening[8] = {4, 1, -2, -5, -10, -15, -25, -35};
const int KingFileOpening[8] = {40, 45, 15, -5, -5, 15, 45, 40};
const int KingDiagEndgame[8] = {2, 0, -2, -5, -8, -12, -20, -30};
const int KingRankEndgame[8] = {-30, -5, 0, 5, 10, 5, 0, -10};
const int KingFileEndgame[8] = {-15, 0, 10, 15, 15, 10, 0, -15};

// Adding instead of or-ing lets packed values be summed as one integer, and unsigned arithmetic
// makes negative halves wrap. A negative opening borrows one from the upper half: Pack(-20, -4) is
// 0xfffbffec, whose upper half alone reads -5, so unpacking must undo the borrow.
i32 Pack(int opening, int endgame) { return i32(u32(endgame) * 65536u + u32(opening)); }

}  // namespace

void InitPST() {
  for (int s = 0; s < 64; s++) {
    // d1 is the distance from the a1-h8 diagonal and d2 from a8-h1; for e4, f = 4 and r = 3 give
    // d1 = 1 and d2 = 0.
    int f = s & 7, r = s >> 3, d1 = std::abs(f - r), d2 = std::abs(f + r - 7);
    PST[0][s] = PST[1][s] = 0;
    PST[2][s] = Pack(PawnRankOpening[r] + PawnFileOpening[f],
                     PawnRankEndgame[r] + PawnFileEndgame[f]);
    PST[4][s] = Pack(KnightRankOpening[r] + KnightFileOpening[f],
                     KnightDiagEndgame[d1] + KnightDiagEndgame[d2] + KnightRankEndgame[r] +
                         KnightFileEndgame[f]);
    // Light and dark bishops share one set of values, filled for all 64 squares.
    PST[6][s] = PST[8][s] =
        Pack(BishopDiagOpening[d1] + BishopDiagOpening[d2] + BackRankOpening[r],
             BishopDiagEndgame[d1] + BishopDiagEndgame[d2]);
    PST[10][s] = Pack(RookFileOpening[f], RookRankEndgame[r]);
    PST[12][s] = Pack(QueenDiagOpening[d1] + QueenDiagOpening[d2] + QueenLineOpening[r] +
                          QueenLineOpening[f] + BackRankOpening[r],
                      QueenDiagEndgame[d1] + QueenDiagEndgame[d2] + QueenLineEndgame[r] +
                          QueenLineEndgame[f]);
    PST[14][s] = Pack(KingRankOpening[r] + KingFileOpening[f],
                      KingDiagEndgame[d1] + KingDiagEndgame[d2] + KingRankEndgame[r] +
                          KingFileEndgame[f]);
  }
  // Knights in the enemy corners are nearly trapped.
  PST[WhiteKnight][56] -= 100;
  // Subtracting a plain 100 touches just the opening half. It must precede the mirroring below,
  // which carries it to Black's knights on a1 and h1.
  PST[WhiteKnight][63] -= 100;
  // 63 - s turns the board by 180 degrees. This equals a flip of ranks because the file tables are
  // symmetric and both diagonal terms are summed. Negating the packed word negates both halves
  // together.
  for (int c = 2; c < 16; c += 2)
    for (int s = 0; s < 64; s++) PST[c + 1][s] = i32(0u - u32(PST[c][63 - s]));
}
