// Pawn structure: king shelter and pawn storms, islands, split, doubled,
// isolated and backward pawns, candidates and passed pawns with their king
// distances, pawn colour weights for the bishops, draw factors, loose pawns
// next to a king and castling rights.  Everything depends only on pawns,
// kings and castling rights, so the result is cached per pawn key.
#include "eval/pawns.h"

#include "core/bits.h"
#include "core/board.h"
#include "core/mirror.h"
#include "core/tables.h"

PawnEntry PawnHash[PawnHashSize];
PawnEntry* PawnSlot = PawnHash;

namespace {

constexpr int Pack(int o, int e) { return e * 65536 + o; }

// Shelter by the rank of the nearest own pawn in front of the king (0: none),
// storm by the rank of the nearest enemy pawn; outer, middle, inner file.
constexpr int Shelter[3][8] = {
    {30, 0, 5, 15, 20, 25, 25, 25},
    {55, 0, 15, 40, 50, 55, 55, 55},
    {30, 0, 10, 20, 25, 30, 30, 30},
};
constexpr int Storm[3][8] = {
    {5, 0, 35, 15, 5, 0, 0, 0},
    {10, 0, 50, 20, 10, 0, 0, 0},
    {10, 0, 50, 20, 10, 0, 0, 0},
};
// Pawn on the king's centre diagonal, by the king's distance to the edge file.
constexpr int DiagShelter[4][8] = {
    {10, 0, 2, 4, 6, 8, 10, 10},
    {8, 0, 2, 4, 6, 7, 8, 8},
    {6, 0, 2, 3, 4, 5, 6, 6},
    {4, 0, 1, 2, 3, 4, 4, 4},
};
constexpr int DrawFactor[9] = {6, 5, 4, 3, 2, 1, 0, 0, 0};

// By relative rank.
constexpr int PassedBonus[8] = {0, 0, 0, Pack(10, 10), Pack(20, 25), Pack(40, 50), Pack(60, 75), 0};
constexpr int CandidateBonus[8] = {0, 0, 0, Pack(5, 5), Pack(10, 12), Pack(20, 25), 0, 0};
constexpr int ProtectedBonus[8] = {0, 0, 0, 0, Pack(5, 10), Pack(10, 15), Pack(15, 25), 0};
constexpr int OutsideBonus[8] = {0, 0, 0, 0, Pack(2, 5), Pack(5, 10), Pack(10, 20), 0};
constexpr int ConnectedBonus[8] = {0, 0, 0, 0, Pack(5, 10), Pack(10, 15), Pack(20, 30), 0};
constexpr int PasserOwnKing[8] = {0, 0, 0, 1, 2, 3, 5, 0};
constexpr int PasserEnemyKing[8] = {0, 0, 0, 2, 4, 6, 10, 0};

constexpr u8 SquareWeight[64] = {
    0, 0, 0, 0, 0, 0, 0, 0,  //
    1, 1, 2, 2, 2, 2, 1, 1,  //
    1, 2, 3, 3, 3, 3, 2, 1,  //
    1, 2, 3, 5, 5, 3, 2, 1,  //
    1, 2, 3, 5, 5, 3, 2, 1,  //
    1, 2, 3, 3, 3, 3, 2, 1,  //
    1, 1, 2, 2, 2, 2, 1, 1,  //
    0, 0, 0, 0, 0, 0, 0, 0,  //
};

inline int Abs(int x) { return x < 0 ? -x : x; }
inline int Max(int a, int b) { return a > b ? a : b; }

// Distance of a king to a square in units that make a king ahead of the
// square (seen from the side owning the pawn) count half per rank.
template <int Us> inline int KingDistance(int king, int sq) {
  const int dr = RankOf(king) - RankOf(sq);
  const bool ahead = Us == White ? dr > 0 : dr < 0;
  return Max((ahead ? 3 : 6) * Abs(dr), 6 * Abs(FileOf(king) - FileOf(sq)));
}

// Set of files holding a pawn, as a byte.
inline int FileSet(u64 pawns) {
  pawns |= pawns >> 32;
  pawns |= pawns >> 16;
  pawns |= pawns >> 8;
  return int(pawns & 0xff);
}

// Shelter and storm penalty of the side's king.
template <int Us> int KingShelter() {
  const u64 own = Board.bb[WhitePawn + Us];
  const u64 enemy = Board.bb[WhitePawn + Them<Us>];
  const int king = KingSquare(Us);
  const int kf = FileOf(king), kr = RankOf(king);
  int penalty = 0;
  for (int j = 0; j < 3; j++) {
    const u64 file = FileTriple[j][kf];
    const u64 shield = own & file & RanksFrom<Us>(kr);
    const u64 storm = enemy & file;
    const int ownRank = shield ? RelativeRank<Us>(Rearmost<Us>(shield)) : 0;
    const int enemyRank = storm ? RelativeRank<Us>(Rearmost<Us>(storm)) : 0;
    penalty += Shelter[j][ownRank];
    // An own pawn right in front of the enemy pawn blunts the storm.
    penalty += ownRank == enemyRank - 1 ? Storm[j][enemyRank] >> 1 : Storm[j][enemyRank];
  }
  const u64 diag = own & CentreDiag[king] & RanksFrom<Us>(kr);
  const int diagRank = diag ? RelativeRank<Us>(Rearmost<Us>(diag)) : 0;
  const int edge = kf < 7 - kf ? kf : 7 - kf;
  return penalty + DiagShelter[edge][diagRank];
}

// When the side's pawn on sq has no neighbour beside or behind it: is the
// square where a neighbour could catch up with it (or where it would stop to
// be supported) covered by an enemy pawn?
template <int Us> bool SupportSquareAttacked(int sq, u64 own, u64 enemy) {
  constexpr int F = Forward<Us>;
  int t;
  if (PawnAtt[Us][sq] & own)
    t = sq + F;
  else if (PawnAtt[Us][sq + F] & own)
    t = sq + 2 * F;
  else
    t = sq + 3 * F;
  if (t < 0 || t > 63) return false;  // beyond the last rank: nothing attacks it
  return (PawnAtt[Us][t] & enemy) != 0;
}

struct KingMinima {
  int dist[2];
};

// The side's pawn terms from its own point of view (packed score), filling
// its shelter, colour weights and passer bits, and lowering the kings'
// minimum distances to the pawns.
template <int Us, bool Hw> int SidePawns(PawnEntry& e, KingMinima& km) {
  constexpr int F = Forward<Us>;
  const u64 own = Board.bb[WhitePawn + Us];
  const u64 enemy = Board.bb[WhitePawn + Them<Us>];
  const u64 all = own | enemy;
  const int ownKing = KingSquare(Us), enemyKing = KingSquare(Them<Us>);
  int s = 0;

  const int shelter = KingShelter<Us>();
  (Us == White ? e.white_shelter : e.black_shelter) = shelter;

  // Islands: each group of adjacent files with pawns.
  const int files = FileSet(own);
  for (int f = 0; f < 8; f++)
    if ((files >> f & 1) && (f == 0 || !(files >> (f - 1) & 1))) s -= Pack(0, 3);

  u8& light = Us == White ? e.white_pawns_light : e.black_pawns_light;
  u8& dark = Us == White ? e.white_pawns_dark : e.black_pawns_dark;
  u8& passerFiles = Us == White ? e.white_passers : e.black_passers;
  u64 passers = 0;

  for (u64 b = own; b;) {
    const int sq = PopLsb(b);
    const int f = FileOf(sq);
    const int r = RelativeRank<Us>(sq);
    const u64 neighbours = own & AdjacentFiles[f];

    const int dw = KingDistance<Us>(KingSquare(White), sq);
    const int db = KingDistance<Us>(KingSquare(Black), sq);
    if (dw < km.dist[White]) km.dist[White] = dw;
    if (db < km.dist[Black]) km.dist[Black] = db;

    if (IsLight(sq))
      light = u8(light + SquareWeight[sq]);
    else
      dark = u8(dark + SquareWeight[sq]);

    // Split: a pawn two files over with nothing between at this rank or ahead.
    if (f >= 2 && (own & Bit(sq - 2)) && !(own & File[f - 1] & RanksFrom<Us>(RankOf(sq)))) s -= Pack(1, 2);

    if (FileAhead<Us>(sq) & all) {
      if (own & File[f] & ~Bit(sq)) {
        s -= Pack(2, 4);
        if (!neighbours) s -= Pack(2, 4);
      }
      if (!neighbours) {
        s -= Pack(5, 8);
        continue;
      }
      if (!(own & AdjacentBehind<Us>(sq)) && SupportSquareAttacked<Us>(sq, own, enemy)) s -= Pack(5, 5);
      continue;
    }

    if (own & FileBehind<Us>(sq)) {
      s -= Pack(4, 8);
      if (!neighbours) s -= Pack(6, 10);
    }
    if (!neighbours)
      s -= Pack(15, 20);
    else if (!(own & AdjacentBehind<Us>(sq)) && SupportSquareAttacked<Us>(sq, own, enemy))
      s -= Pack(10, 15);

    const u64 defenders = own & PawnAtt[Them<Us>][sq];
    if (enemy & AdjacentFiles[f] & RanksAhead<Us>(RankOf(sq))) {
      const u64 attackers = enemy & PawnAtt[Us][sq];
      if (!attackers || Popcount<Hw>(attackers) > Popcount<Hw>(defenders)) {
        s += CandidateBonus[r];
        continue;
      }
    }

    s += PassedBonus[r];
    if (defenders) s += ProtectedBonus[r];
    if (!(enemy & FilesLeft[f]) || !(enemy & FilesRight[f])) s += OutsideBonus[r];
    u64 connected = passers & KingZone[sq] & AdjacentFiles[f];
    for (int n = 0; connected && n < 2; n++)
      s += ConnectedBonus[r] + ConnectedBonus[RelativeRank<Us>(PopLsb(connected))];
    passers |= Bit(sq);
    passerFiles = u8(passerFiles | (1 << f));
    if (r > 2) {
      const int front = sq + F;
      s += Pack(0, PasserEnemyKing[r] * KingDistance<Us>(enemyKing, front) -
                       PasserOwnKing[r] * KingDistance<Us>(ownKing, front));
    }
  }

  // A loose enemy pawn next to our king is a target.
  if (enemy & ~PawnAttacks<Them<Us>>(enemy) & KingAtt[ownKing]) s += Pack(0, 5);

  // Castling rights: king side bit Us, queen side bit 2 + Us.
  const int castle = Current->castle_flags;
  if (castle >> Us & 1) s += 5;
  if (castle >> (2 + Us) & 1) s += 5;
  return s;
}

}  // namespace

template <bool Hw> void EvalPawns() {
  PawnEntry& e = *PawnSlot;
  e = PawnEntry{};
  e.pawn_key = Current->pawn_key;
  KingMinima km{{32760, 32760}};

  int s = SidePawns<White, Hw>(e, km) - SidePawns<Black, Hw>(e, km);

  const u64 wp = Board.bb[WhitePawn], bp = Board.bb[BlackPawn];
  if (wp | bp) s += Pack(0, km.dist[Black] - km.dist[White]);

  const int wf = FileSet(wp), bf = FileSet(bp);
  e.white_draw = u8(DrawFactor[Popcount<Hw>(u64(wf))] * DrawFactor[Popcount<Hw>(u64(wf & ~bf))]);
  e.black_draw = u8(DrawFactor[Popcount<Hw>(u64(bf))] * DrawFactor[Popcount<Hw>(u64(bf & ~wf))]);
  e.pawn_score = s;
}

template void EvalPawns<true>();
template void EvalPawns<false>();
