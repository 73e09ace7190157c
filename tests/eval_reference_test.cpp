// The evaluation against a slow, square-by-square reference of the piece,
// king-safety, passed-pawn and threat terms and of the driver's arithmetic.
// The reference walks rays and neighbours itself instead of using the masks,
// so a wrong set that both colours share (and the colour-flip test cannot
// see) shows up here.  The pawn entry, the material table and the endgame
// rules are taken as they are.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/makemove.h"
#include "eval/endgame.h"
#include "eval/material.h"
#include "eval_helpers.h"
#include "tools/legal_moves.h"

namespace {

// ---- board access, in the reference's own terms ----------------------------

int At(int f, int r) { return (f < 0 || f > 7 || r < 0 || r > 7) ? -1 : Board.square[r * 8 + f]; }
bool IsOn(int f, int r) { return f >= 0 && f < 8 && r >= 0 && r < 8; }
// An empty square (code 0) also reads as White, so callers check that the code is nonzero, or
// compare a whole code, before relying on the colour.
int ColourOf(int code) { return code & 1; }
int KindOf(int code) { return code & ~1; }  // 2 pawn .. 14 king, both bishops 6/8
bool IsBishopKind(int k) { return k == 6 || k == 8; }
// Rank counted from side c's own back rank.
int Rel(int c, int r) { return c == White ? r : 7 - r; }
// A rank strictly ahead of (or behind) r for side c.
bool AheadOf(int c, int r2, int r) { return c == White ? r2 > r : r2 < r; }

// The first four directions are diagonal and the last four straight. Each ray walks outward until
// it leaves the board or meets a piece, so the result depends on the current occupancy.
u64 Sliding(int sq, bool diag, bool straight) {
  static const int d[8][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  u64 a = 0;
  for (int i = 0; i < 8; i++) {
    if ((i < 4 && !diag) || (i >= 4 && !straight)) continue;
    int f = FileOf(sq) + d[i][0], r = RankOf(sq) + d[i][1];
    while (IsOn(f, r)) {
      a |= Bit(r * 8 + f);
      // The blocking square has already been added, whatever its colour, so the set holds captures
      // and defended own pieces alike. A rook on a1 with a pawn on a3 gets a2 and a3 but not a4.
      if (At(f, r)) break;
      f += d[i][0];
      r += d[i][1];
    }
  }
  return a;
}

// Serves both as the king's attack set and as the zone around a king that the safety terms test.
// The square itself is left out; a corner square has three neighbours.
u64 Near(int sq) {
  u64 a = 0;
  for (int df = -1; df <= 1; df++)
    for (int dr = -1; dr <= 1; dr++)
      if ((df || dr) && IsOn(FileOf(sq) + df, RankOf(sq) + dr)) a |= Bit(sq + dr * 8 + df);
  return a;
}

// With both offsets limited to two, a distance sum of 3 leaves only the (1,2) and (2,1) jumps.
u64 Knight(int sq) {
  u64 a = 0;
  for (int df = -2; df <= 2; df++)
    for (int dr = -2; dr <= 2; dr++)
      if (std::abs(df) + std::abs(dr) == 3 && IsOn(FileOf(sq) + df, RankOf(sq) + dr)) a |= Bit(sq + dr * 8 + df);
  return a;
}

u64 PawnHits(int sq, int c) {
  u64 a = 0;
  const int r = RankOf(sq) + (c == White ? 1 : -1);
  for (int df : {-1, 1})
    if (IsOn(FileOf(sq) + df, r)) a |= Bit(r * 8 + FileOf(sq) + df);
  return a;
}

// An empty square has kind 0 and falls through to the empty set.
u64 AttacksOf(int sq) {
  const int code = Board.square[sq], k = KindOf(code);
  if (k == 2) return PawnHits(sq, ColourOf(code));
  if (k == 4) return Knight(sq);
  if (IsBishopKind(k)) return Sliding(sq, true, false);
  if (k == 10) return Sliding(sq, false, true);
  if (k == 12) return Sliding(sq, true, true);
  if (k == 14) return Near(sq);
  return 0;
}

// Squares holding a piece of code satisfying pred.
template <class F> u64 Where(F pred) {
  u64 b = 0;
  for (int s = 0; s < 64; s++)
    if (Board.square[s] && pred(Board.square[s], s)) b |= Bit(s);
  return b;
}
u64 OfColour(int c) { return Where([c](int code, int) { return ColourOf(code) == c; }); }
// A kind is the even White code and adding the colour gives the piece code. Bishops have two
// kinds, 6 and 8, so they need BishopsOf to be seen together.
u64 OfKind(int c, int kind) { return Where([=](int code, int) { return code == kind + c; }); }
u64 BishopsOf(int c) { return OfKind(c, 6) | OfKind(c, 8); }
int CountOf(u64 b) { return __builtin_popcountll(b); }
// Counting trailing zeros is undefined for an empty set, so every position given to the reference
// must have a king of each colour.
int KingOf(int c) { return __builtin_ctzll(OfKind(c, 14)); }

// A piece of colour c on sq defended by a pawn of its own colour.
bool PawnDefended(int sq, int c) {
  for (int s = 0; s < 64; s++)
    if (Board.square[s] == 2 + c && (PawnHits(s, c) & Bit(sq))) return true;
  return false;
}

// No pawn of the enemy of c stands on a file next to sq on a rank ahead of
// sq (from c's side).
bool CannotBeChallenged(int sq, int c) {
  // For a white piece on e5 a black pawn on d6 or d7 makes this false, while one on d5 does not
  // matter because it is already level with the piece.
  for (int s = 0; s < 64; s++)
    if (Board.square[s] == 2 + (c ^ 1) && std::abs(FileOf(s) - FileOf(sq)) == 1 && AheadOf(c, RankOf(s), RankOf(sq)))
      return false;
  return true;
}

// ---- the reference ---------------------------------------------------------

struct Ref {
  // These sets mirror the fields of the engine's evaluation block that Matches compares. att grows
  // as the piece and bishop steps run, and threat collects pieces of both colours, to be masked by
  // side when it is scored.
  u64 att[2], patt[2], xray[2], threat, passer;
  // Indexed by the attacking side: how many attackers reach the enemy king's zone and the sum of
  // their weights. RefKingValue turns the two into a score.
  int count[2], weight[2];
  u64 pawnAtt[2];  // by colour of the pawns
};

// Opening and endgame values in two plain integers, so the reference does its sums without the
// packed form and its carry between halves.
struct Pair {
  int o, e;
};
Pair operator+(Pair a, Pair b) { return {a.o + b.o, a.e + b.e}; }
Pair operator-(Pair a, Pair b) { return {a.o - b.o, a.e - b.e}; }
Pair operator*(int n, Pair a) { return {n * a.o, n * a.e}; }

// Lone-piece values: rows bishop, rook, queen-diagonal, queen-straight;
// columns by the kind and side (own/enemy) of the piece between.
Pair LoneTable(int row, int kind, bool own) {
  struct Entry {
    int kind;
    bool own;
    Pair v[4];
  };
  static const Entry t[] = {
      {2, true, {{3, 5}, {0, 0}, {1, 2}, {0, 0}}},   {2, false, {{2, 5}, {2, 5}, {0, 0}, {0, 0}}},
      {4, true, {{3, 5}, {3, 5}, {2, 4}, {2, 4}}},   {4, false, {{2, 5}, {2, 5}, {2, 5}, {2, 5}}},
      {6, true, {{0, 0}, {3, 5}, {0, 0}, {2, 4}}},   {6, false, {{0, 0}, {2, 5}, {0, 0}, {2, 5}}},
      {10, true, {{3, 5}, {0, 0}, {2, 4}, {0, 0}}},  {10, false, {{15, 25}, {0, 0}, {2, 5}, {0, 0}}},
      {12, false, {{10, 20}, {10, 20}, {0, 0}, {0, 0}}}, {14, true, {{3, 5}, {3, 5}, {2, 4}, {2, 4}}},
  };
  // Both bishop kinds share one row of the table. Combinations without an entry, such as an own
  // queen in between, score nothing.
  if (kind == 8) kind = 6;
  for (const Entry& x : t)
    if (x.kind == kind && x.own == own) return x.v[row];
  return {0, 0};
}

// The squares strictly between a and b when they share a line, by stepping.
u64 Strictly(int a, int b, bool* diagonal) {
  const int df = FileOf(b) - FileOf(a), dr = RankOf(b) - RankOf(a);
  const bool straight = df == 0 || dr == 0, diag = std::abs(df) == std::abs(dr);
  // This test must come before the walk below: stepping by signs from a square that shares no line
  // with b would never land on b, and the loop would not end. The diagonal flag is left untouched
  // here, so the caller initialises it.
  if (a == b || (!straight && !diag)) return 0;
  *diagonal = diag;
  const int sf = (df > 0) - (df < 0), sr = (dr > 0) - (dr < 0);
  u64 m = 0;
  for (int f = FileOf(a) + sf, r = RankOf(a) + sr; f != FileOf(b) || r != RankOf(b); f += sf, r += sr)
    m |= Bit(r * 8 + f);
  return m;
}

// Scores a slider that has exactly one piece, of either colour, between itself and the enemy king,
// and records that piece in xray. Adjacent squares, a line the slider cannot move along, or two or
// more pieces in between give zero and record nothing.
Pair Lone(Ref& R, int us, int q, int sliderKind) {
  bool diag = false;
  const u64 between = Strictly(q, KingOf(us ^ 1), &diag);
  if (!between) return {0, 0};
  if (sliderKind == 10 && diag) return {0, 0};
  if (IsBishopKind(sliderKind) && !diag) return {0, 0};
  const u64 p = between & (OfColour(White) | OfColour(Black));
  if (CountOf(p) != 1) return {0, 0};
  R.xray[us] |= p;
  const int code = Board.square[__builtin_ctzll(p)];
  // Picks the column of values for the slider: 0 bishop, 1 rook, 2 queen on a diagonal, 3 queen on
  // a rank or file.
  const int row = IsBishopKind(sliderKind) ? 0 : sliderKind == 10 ? 1 : diag ? 2 : 3;
  return LoneTable(row, KindOf(code), ColourOf(code) == us);
}

// Ranks are zero-based from side c's own back rank and both ends are included, so 6 to 7 means the
// seventh and eighth ranks.
bool AnyOnRelRanks(u64 b, int c, int lo, int hi) {
  for (int s = 0; s < 64; s++)
    if ((b & Bit(s)) && Rel(c, RankOf(s)) >= lo && Rel(c, RankOf(s)) <= hi) return true;
  return false;
}

// Step 3 for side us: blocked pawns, loose pawn, queens, rooks, knights.
Pair RefPieces(Ref& R, int us) {
  // Every term is from the view of us, so bk is the enemy king and wk the own king whichever
  // colour is being scored.
  const int them = us ^ 1;
  const int bk = KingOf(them), wk = KingOf(us);
  const u64 bka = Near(bk), wka = Near(wk);
  const u64 own = OfColour(us), their = OfColour(them), occ = own | their;
  const u64 ownPawns = OfKind(us, 2), theirPawns = OfKind(them, 2);
  // The three areas differ in what they admit. The queen's leaves out squares hit by enemy pawns
  // and all own pieces; the rook's leaves out only own pawns among own pieces; the minor pieces'
  // adds enemy pieces other than pawns even when a pawn guards them.
  const u64 qArea = ~R.pawnAtt[them] & ~own;
  const u64 rArea = ~R.pawnAtt[them] & ~ownPawns;
  const u64 mArea = qArea | (their & ~theirPawns);
  const int fwd = us == White ? 8 : -8;
  Pair s{0, 0};
  // Pawns never stand on the last rank, so the square in front is always on the board. A blocker
  // of either colour counts.
  for (int p = 0; p < 64; p++)
    if ((ownPawns & Bit(p)) && (occ & Bit(p + fwd))) s = s - Pair{3, 10};
  for (int p = 0; p < 64; p++)
    if ((theirPawns & Bit(p)) && (wka & Bit(p)) && !PawnDefended(p, them)) {
      s = s + Pair{0, 5};
      // One loose pawn beside the king is enough; further ones add nothing.
      break;
    }
  // Tells whether the attack set hits at least one enemy pawn that no other pawn defends. The
  // bonus is therefore given once per attacking piece, not once per pawn.
  auto looseTheirPawn = [&](u64 a) {
    for (int p = 0; p < 64; p++)
      if ((a & theirPawns & Bit(p)) && !PawnDefended(p, them)) return true;
    return false;
  };
  // Queens.
  for (int q = 0; q < 64; q++) {
    if (Board.square[q] != 12 + us) continue;
    const u64 a = AttacksOf(q);
    R.att[us] |= a;
    s = s + Lone(R, us, q, 12);
    // Each attacker counts once however many zone squares it hits. The weights are 40 for a queen,
    // 25 for a rook and 15 for a knight or bishop.
    if (a & bka) R.count[us] += 1, R.weight[us] += 40;
    if (a & wka) s = s + Pair{5, 2};
    if (a & their & qArea) s = s + Pair{4, 4};
    s = s + CountOf(a & qArea) * Pair{2, 2};
    if (Rel(us, RankOf(q)) == 6 && AnyOnRelRanks(theirPawns | Bit(bk), us, 6, 7)) {
      // The larger bonus needs a rook on the seventh rank that the queen sees and the enemy king
      // on its back rank. With Qd7, Ra7 and a king on h8 the queen gets (15, 40) rather than (5,
      // 25).
      bool rook7 = false;
      for (int x = 0; x < 64; x++)
        if ((a & Bit(x)) && Board.square[x] == 10 + us && Rel(us, RankOf(x)) == 6) rook7 = true;
      s = s + ((rook7 && Rel(us, RankOf(bk)) == 7) ? Pair{15, 40} : Pair{5, 25});
    }
  }
  // Rooks.
  for (int q = 0; q < 64; q++) {
    if (Board.square[q] != 10 + us) continue;
    const u64 a = AttacksOf(q);
    R.att[us] |= a;
    s = s + Lone(R, us, q, 10);
    s = s + CountOf(a & rArea) * Pair{2, 3};
    if (a & bka) R.count[us] += 1, R.weight[us] += 25;
    if (a & wka) s = s + Pair{3, 1};
    if (looseTheirPawn(a)) s = s + Pair{2, 3};
    for (int x = 0; x < 64; x++)
      if ((a & Bit(x)) && Board.square[x] && ColourOf(Board.square[x]) == them &&
          (KindOf(Board.square[x]) == 4 || IsBishopKind(KindOf(Board.square[x]))) && !PawnDefended(x, them)) {
        s = s + Pair{4, 5};
        break;
      }
    R.threat |= a & OfKind(them, 12);
    // The file ahead.
    const int f = FileOf(q), r = RankOf(q);
    // The nearest-first order matters: the searches below stop at the first match, which must be
    // the piece closest to the rook.
    std::vector<int> F;  // squares ahead, nearest first
    for (int rr = r + (us == White ? 1 : -1); rr >= 0 && rr < 8; rr += (us == White ? 1 : -1)) F.push_back(rr * 8 + f);
    bool ownPawnAhead = false, theirPawnAhead = false;
    for (int x : F) ownPawnAhead |= Board.square[x] == 2 + us, theirPawnAhead |= Board.square[x] == 2 + them;
    if (!ownPawnAhead) {
      s = s + Pair{3, 6};
      if (theirPawnAhead) {
        // The helper is applied to the enemy pawn from our side, so it asks whether another enemy
        // pawn further up a neighbouring file could still advance to defend it.
        int y = -1;
        for (int x : F)
          if (Board.square[x] == 2 + them) {
            y = x;
            break;
          }
        if (CannotBeChallenged(y, us)) s = s + Pair{5, 5};  // no enemy pawn beside y, further on
      } else {
        // With no pawn of either colour ahead, only an enemy minor piece guarded by a pawn reduces
        // the open-file bonus. An own pawn beside and behind that piece, which may still advance
        // to attack it, raises the reduced value from (10, 0) to (15, 5).
        int y = -1;
        for (int x : F) {
          const int c = Board.square[x];
          if (c && ColourOf(c) == them && (KindOf(c) == 4 || IsBishopKind(KindOf(c))) && PawnDefended(x, them)) {
            y = x;
            break;
          }
        }
        if (y < 0) {
          s = s + Pair{20, 10};
        } else {
          bool support = false;
          for (int x = 0; x < 64; x++)
            if (Board.square[x] == 2 + us && std::abs(FileOf(x) - FileOf(y)) == 1 && AheadOf(us, RankOf(y), RankOf(x)))
              support = true;
          s = s + (support ? Pair{15, 5} : Pair{10, 0});
        }
      }
      // The enemy king counts wherever it stands on the file ahead, even with pieces or enemy
      // pawns in between.
      for (int x : F)
        if (x == bk) s = s + Pair{15, 0};
    }
    // Outpost.
    const int rel = Rel(us, r);
    if (f >= 1 && f <= 6 && rel >= 3 && rel <= 5 && PawnDefended(q, us) && CannotBeChallenged(q, us)) {
      s = s + Pair{1, 2};
      // Only attacks along the rook's own rank count here: on the king zone or on an enemy piece
      // that no pawn guards.
      if (a & Rank[r] & (bka | (their & qArea))) s = s + Pair{3, 4};
    }
    // Ranks 6 to 8.
    if (rel == 6 && AnyOnRelRanks(theirPawns | Bit(bk), us, 6, 7)) {
      bool heavy7 = false;
      for (int x = 0; x < 64; x++)
        if ((a & Bit(x)) && (Board.square[x] == 10 + us || Board.square[x] == 12 + us) && Rel(us, RankOf(x)) == 6)
          heavy7 = true;
      s = s + ((heavy7 && Rel(us, RankOf(bk)) == 7) ? Pair{20, 50} : Pair{10, 30});
    }
    if (rel == 7 && Rel(us, RankOf(bk)) == 7) s = s + Pair{5, 10};
    if (rel == 5 && AnyOnRelRanks(theirPawns | Bit(bk), us, 5, 7)) s = s + Pair{5, 15};
  }
  // Knights.
  for (int q = 0; q < 64; q++) {
    if (Board.square[q] != 4 + us) continue;
    const u64 a = AttacksOf(q);
    R.att[us] |= a;
    if (a & bka) R.count[us] += 1, R.weight[us] += 15;
    // Mobility counts only squares on ranks ahead of the knight, so retreats and, for the bishop's
    // version of this loop, backward squares earn nothing.
    for (int x = 0; x < 64; x++)
      if ((a & mArea & Bit(x)) && AheadOf(us, RankOf(x), RankOf(q))) s = s + Pair{6, 8};
    if (a & wka) s = s + Pair{4, 2};
    if (looseTheirPawn(a)) s = s + Pair{3, 4};
    if (a & BishopsOf(them)) s = s + Pair{5, 5};
    R.threat |= a & (OfKind(them, 10) | OfKind(them, 12));
    const int f = FileOf(q), rel = Rel(us, RankOf(q));
    // Unlike rooks and bishops, a knight gets something here without pawn support. With support it
    // earns more if it attacks a target, most of all on the fifth rank. A knight on e5 backed by a
    // pawn on d4 and attacking a rook on d7 gets (11, 13) plus (3, 3) for the central file, (14,
    // 16) in all.
    if (f >= 1 && f <= 6 && rel >= 3 && rel <= 5 && CannotBeChallenged(q, us)) {
      if (!PawnDefended(q, us)) {
        s = s + Pair{2, 3};
      } else if (!(a & (bka | (their & mArea)))) {
        s = s + Pair{4, 6};
      } else if (rel != 4) {
        s = s + Pair{9, 11};
      } else {
        s = s + Pair{11, 13};
        if (f == 3 || f == 4) s = s + Pair{3, 3};
      }
    }
  }
  return s;
}

// Runs after RefPieces has been done for both sides and adds to the same att, count, weight and
// threat, which the king, passer and threat steps then read.
Pair RefBishops(Ref& R, int us, const PawnEntry& pe) {
  const int them = us ^ 1;
  const int bk = KingOf(them), wk = KingOf(us);
  const u64 bka = Near(bk), wka = Near(wk);
  const u64 own = OfColour(us), their = OfColour(them);
  const u64 theirPawns = OfKind(them, 2);
  const u64 mArea = (~R.pawnAtt[them] & ~own) | (their & ~theirPawns);
  Pair s{0, 0};
  for (int q = 0; q < 64; q++) {
    if (KindOf(Board.square[q]) != 6 && KindOf(Board.square[q]) != 8) continue;
    if (!Board.square[q] || ColourOf(Board.square[q]) != us) continue;
    const u64 a = AttacksOf(q);
    R.att[us] |= a;
    s = s + Lone(R, us, q, 6);
    if (a & bka) R.count[us] += 1, R.weight[us] += 15;
    for (int x = 0; x < 64; x++)
      if ((a & mArea & Bit(x)) && AheadOf(us, RankOf(x), RankOf(q))) s = s + Pair{5, 5};
    if (a & wka) s = s + Pair{2, 1};
    for (int x = 0; x < 64; x++)
      if ((a & theirPawns & Bit(x)) && !PawnDefended(x, them)) {
        s = s + Pair{3, 4};
        break;
      }
    if (a & OfKind(them, 4)) s = s + Pair{5, 5};
    R.threat |= a & (OfKind(them, 10) | OfKind(them, 12));
    const bool light = (FileOf(q) + RankOf(q)) & 1;
    for (int x = 0; x < 64; x++)
      if ((theirPawns & Bit(x)) && bool((FileOf(x) + RankOf(x)) & 1) == light && AheadOf(us, RankOf(x), RankOf(q)) &&
          !PawnDefended(x, them))
        s = s + Pair{0, 2};
    // The names are relative: wl and wd are the values of the bishop's own side, bl and bd those
    // of the enemy, even when us is Black.
    const int wl = us == White ? pe.white_pawns_light : pe.black_pawns_light;
    const int wd = us == White ? pe.white_pawns_dark : pe.black_pawns_dark;
    const int bl = us == White ? pe.black_pawns_light : pe.white_pawns_light;
    const int bd = us == White ? pe.black_pawns_dark : pe.white_pawns_dark;
    // Own pawns on the bishop's square colour count in full and enemy ones half, rounded down:
    // values 3 and 3 give 3 + 1 = 4, a penalty of (4, 4).
    const int sum = light ? wl + bl / 2 : wd + bd / 2;
    s = s - Pair{sum, sum};
    const int f = FileOf(q), rel = Rel(us, RankOf(q));
    if (f >= 1 && f <= 6 && rel >= 3 && rel <= 5 && CannotBeChallenged(q, us) && PawnDefended(q, us)) {
      s = s + Pair{1, 2};
      if (a & (bka | (their & mArea))) s = s + Pair{3, 4};
    }
  }
  return s;
}

int RefKingValue(const Ref& R, int us, const PawnEntry& pe) {
  static const int scale[16] = {0, 1, 4, 9, 16, 25, 36, 49, 50, 50, 50, 50, 50, 50, 50, 50};
  // Three attackers of total weight 55 give 55 * 9 / 8 = 61 before the shelter value of the
  // attacked side is added. A pawn hit on the zone raises the count but brings no weight.
  int v = R.weight[us] * scale[std::min(R.count[us], 15)] / 8 + (us == White ? pe.black_shelter : pe.white_shelter);
  // Without a queen the value shrinks with the remaining pieces: 61 with three pieces becomes 61 *
  // 3 / 8 = 22, and with none it is zero.
  if (!OfKind(us, 12)) v = v * CountOf(OfKind(us, 4) | BishopsOf(us) | OfKind(us, 10)) / 8;
  return v;
}

Pair RefPassers(Ref& R, int us, const PawnEntry& pe) {
  static const Pair Free[8] = {{0, 0}, {0, 0}, {0, 0}, {1, 2}, {2, 3}, {3, 5}, {5, 10}, {0, 0}};
  static const Pair NoOwn[8] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {3, 5}, {5, 10}, {0, 0}};
  static const Pair NoEnemy[8] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {5, 10}, {15, 30}, {25, 50}, {0, 0}};
  static const Pair Path[8] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {5, 10}, {10, 20}, {20, 40}, {0, 0}};
  static const Pair Race[8] = {{0, 0}, {0, 0}, {0, 0}, {5, 5}, {10, 10}, {20, 20}, {40, 40}, {0, 0}};
  const int them = us ^ 1, step = us == White ? 1 : -1;
  const unsigned files = us == White ? pe.white_passers : pe.black_passers;
  Pair s{0, 0};
  for (int f = 0; f < 8; f++) {
    if (!(files & (1u << f))) continue;
    int p = -1;
    for (int r = 0; r < 8; r++)
      if (At(f, r) == 2 + us && (p < 0 || AheadOf(us, r, RankOf(p)))) p = r * 8 + f;
    if (p < 0) continue;
    // Recorded before the rank test below, so passers still on their second or third rank appear
    // in the block although they score nothing here.
    R.passer |= Bit(p);
    const int r = Rel(us, RankOf(p));
    if (r <= 2) continue;
    std::vector<int> ahead, behind;  // nearest first
    for (int rr = RankOf(p) + step; rr >= 0 && rr < 8; rr += step) ahead.push_back(rr * 8 + f);
    for (int rr = RankOf(p) - step; rr >= 0 && rr < 8; rr -= step) behind.push_back(rr * 8 + f);
    // The nearest rook or queen of that colour behind the pawn decides. One further back could not
    // see the pawn past it, so looking on is pointless.
    auto heavyBehind = [&](int c) {
      for (int x : behind) {
        const int code = Board.square[x];
        if (code == 10 + c || code == 12 + c) return (AttacksOf(x) & Bit(p)) != 0;
      }
      return false;
    };
    const bool ownBehind = heavyBehind(us), enemyBehind = heavyBehind(them);
    // c counts own pawns on neighbouring files, at most one rank away, that are passed themselves.
    // An enemy pawn level with such a pawn on an adjacent file already disqualifies it.
    int c = 0;
    for (int x = 0; x < 64; x++) {
      if (Board.square[x] != 2 + us || std::abs(FileOf(x) - f) != 1 || std::abs(RankOf(x) - RankOf(p)) > 1) continue;
      bool passed = true;
      for (int y = 0; y < 64; y++)
        if (Board.square[y] == 2 + them &&
            ((FileOf(y) == FileOf(x) && AheadOf(us, RankOf(y), RankOf(x))) ||
             (std::abs(FileOf(y) - FileOf(x)) == 1 && (RankOf(y) == RankOf(x) || AheadOf(us, RankOf(y), RankOf(x))))))
          passed = false;
      c += passed;
    }
    auto anyAhead = [&](auto pred) {
      for (int x : ahead)
        if (pred(x)) return true;
      return false;
    };
    // Applies only when no minor piece or queen is left. An own rook in front of a pawn on the
    // seventh costs (100, 100). An own king in front, with an enemy rook on the file, costs more
    // endgame points by rank: 16 for a pawn on e6, where r is 5.
    if (!OfKind(us, 4) && !BishopsOf(us) && !OfKind(us, 12)) {
      if (r == 6 && anyAhead([&](int x) { return Board.square[x] == 10 + us; })) s = s - Pair{100, 100};
      if (anyAhead([&](int x) { return Board.square[x] == 14 + us; }) && (OfKind(them, 10) & File[f]))
        s = s - Pair{0, 1 << (r - 1)};
    }
    // An enemy rook or queen behind the pawn cancels these bonuses unless a connected passer
    // stands beside it. With white pawns on b5 and c5, a black rook on c3 and the path clear, the
    // c-pawn still gets (2, 3) + (5, 10) + (5, 10) = (12, 23).
    if (!enemyBehind || c > 0) {
      if (!Board.square[ahead[0]]) s = s + Free[r];
      if (!anyAhead([&](int x) { return Board.square[x] && ColourOf(Board.square[x]) == us; })) s = s + NoOwn[r];
      if (!anyAhead([&](int x) { return Board.square[x] && ColourOf(Board.square[x]) == them; })) {
        s = s + NoEnemy[r];
        // Needs the complete attack sets of both sides, which is why passers are scored after all
        // pieces and bishops. One square ahead that only the enemy attacks is enough.
        const bool contested =
            anyAhead([&](int x) { return (R.att[them] & Bit(x)) && !(R.att[us] & Bit(x)); });
        if (!contested || ownBehind || c >= 2) s = s + Path[r];
      }
    }
    if (!OfKind(us, 4) && !BishopsOf(us) && !OfKind(us, 10)) {
      if (r == 6 && anyAhead([&](int x) { return Board.square[x] == 12 + us; })) s = s - Pair{10, 10};
      if (OfKind(us, 12) && !OfKind(them, 10) && !BishopsOf(them) && !OfKind(them, 4)) s = s + Race[r];
    }
  }
  return s;
}

Pair RefThreats(Ref& R, int us) {
  const int them = us ^ 1;
  const u64 own = OfColour(us);
  // Adds pieces and pawns attacked by the enemy and covered by nothing of their own to those
  // already marked by pawn, minor or rook attacks. A set bit counts once, so a piece threatened
  // twice is still one: three marked pieces cost (25, 35) + (5, 5) = (30, 40).
  R.threat |= own & R.att[them] & ~R.att[us];
  const int n = CountOf(R.threat & own);
  Pair s{0, 0};
  if (n == 1) s = s - Pair{5, 5};
  if (n >= 2) s = s - (Pair{25, 35} + (n - 2) * Pair{5, 5});
  // A rook or queen anywhere on the enemy king's file counts, with the larger value when the file
  // holds no pawn of either colour.
  const int kf = FileOf(KingOf(them));
  if ((OfKind(us, 10) | OfKind(us, 12)) & File[kf])
    s = s + (((OfKind(White, 2) | OfKind(Black, 2)) & File[kf]) ? Pair{0, 5} : Pair{5, 20});
  return s;
}

// The whole evaluation, side to move's view; fills R with the block.
int RefEvaluate(Ref& R, const PawnEntry& pe) {
  R = Ref{};
  // Pawn attacks of both colours must be known first, because each side's mobility areas and
  // outposts depend on the enemy's.
  for (int s = 0; s < 64; s++) {
    const int code = Board.square[s];
    if (KindOf(code) == 2) R.pawnAtt[ColourOf(code)] |= PawnHits(s, ColourOf(code));
  }
  for (int c = White; c <= Black; c++) {
    R.patt[c] = R.pawnAtt[c];
    R.att[c] = R.patt[c] | Near(KingOf(c));
    // A pawn attack on the enemy king zone starts the attacker count at one, however many pawns
    // take part.
    R.count[c] = (R.patt[c] & Near(KingOf(c ^ 1))) ? 1 : 0;
  }
  for (int c = White; c <= Black; c++) R.threat |= OfColour(c) & ~OfKind(c, 2) & R.pawnAtt[c ^ 1];
  // From here s is kept from White's view, with Black's terms subtracted. The piece-square sum
  // comes from the board state and is not recomputed.
  Pair s{OpeningHalf(Current->pst), EndgameHalf(Current->pst)};
  s = s + RefPieces(R, White);
  s = s - RefPieces(R, Black);
  s = s + Pair{OpeningHalf(pe.pawn_score), EndgameHalf(pe.pawn_score)};
  s = s + RefBishops(R, White, pe);
  s = s - RefBishops(R, Black, pe);
  // King safety goes into the opening half only, so it fades as material leaves the board.
  s.o += RefKingValue(R, White, pe) - RefKingValue(R, Black, pe);
  s = s + RefPassers(R, White, pe);
  s = s + RefThreats(R, White);
  s = s - RefPassers(R, Black, pe);
  s = s - RefThreats(R, Black);

  int score;
  const int material = Current->material;
  if (material & MaterialOverflow) {
    const int wmin = CountOf(OfKind(White, 4) | BishopsOf(White)), bmin = CountOf(OfKind(Black, 4) | BishopsOf(Black));
    const int wr = CountOf(OfKind(White, 10)), br = CountOf(OfKind(Black, 10));
    const int wq = CountOf(OfKind(White, 12)), bq = CountOf(OfKind(Black, 12));
    const int wp = CountOf(OfKind(White, 2)), bp = CountOf(OfKind(Black, 2));
    // Minor pieces weigh 1, rooks 2 and queens 4, so a full set gives 24, the pure opening weight.
    // Three lone queens give 12, and their material alone becomes (3450 * 12 + 2400 * 12) / 24 =
    // 2925.
    const int ph = std::min(24, wmin + bmin + 2 * (wr + br) + 4 * (wq + bq));
    const Pair t = s + (wmin - bmin) * Pair{265, 355} + (wp - bp) * Pair{80, 125} + (wq - bq) * Pair{800, 1150} +
                   (wr - br) * Pair{405, 610};
    score = (t.e * (24 - ph) + t.o * ph) / 24;
  } else {
    const u32 e = MaterialTable[material];
    const int ph = MaterialPhase(e);
    // Table phases run to 32, not 24 as above. The narrowing to i16 comes before the damping and
    // scaling, so those steps work on the narrowed value.
    score = i16((s.e * (32 - ph) + s.o * ph) / 32 + MaterialScore(e));
    const int rev = Current->reversible;
    // The factor falls from 63/64 at 51 plies through one half at 82 to zero from 114 on.
    if (rev > 50) score = score * std::max(0, 114 - rev) / 64;
    int sc;
    if (score > 0) {
      sc = WhiteScale(e);
      // The draw correction is proportional up to a score of 100 and constant beyond: a draw value
      // of 16 takes 25 off a score of 300.
      score -= pe.white_draw * std::min(score, 100) / 64;
    } else {
      sc = BlackScale(e);
      score += pe.black_draw * std::min(-score, 100) / 64;
    }
    EndgameRules<false>(score, sc, e, pe);
    // The scale is in fifteenths, so 15 leaves the score unchanged and 0 makes it a draw.
    score = score * sc / 15;
  }
  return Current->turn == Black ? -score : score;
}

class EvalReference : public EngineTest {};

// Compares the engine's evaluation and block with the reference in the
// position on the board; returns false (after reporting) on a difference.
bool Matches(const std::string& where) {
  // Clearing the key forces a real evaluation; otherwise the second build could simply return the
  // score stored by the first.
  if (HasPopcnt) {
    Current->eval_key = 0;
    EvaluateWith<true>();
  }
  // Without hardware support this is just the previous score, so the comparison below is made only
  // when HasPopcnt is set.
  const int hwScore = Current->score;
  Current->eval_key = 0;
  EvaluateWith<false>();
  // The block is copied before the reference runs, so the comparison sees the engine's values as
  // the software build left them. The pawn entry is read from the slot that evaluation has just
  // used.
  const PlyState got = *Current;
  const PawnEntry pe = *PawnHashSlot(Current->pawn_key);
  Ref R;
  const int expected = RefEvaluate(R, pe);
  bool ok = true;
  auto check = [&](const char* what, u64 a, u64 b) {
    if (a != b) {
      ADD_FAILURE() << where << ": " << what << " " << std::hex << a << " expected " << b;
      ok = false;
    }
  };
  check("att[0]", got.att[0], R.att[0]);
  check("att[1]", got.att[1], R.att[1]);
  check("patt[0]", got.patt[0], R.patt[0]);
  check("patt[1]", got.patt[1], R.patt[1]);
  check("xray[0]", got.xray[0], R.xray[0]);
  check("xray[1]", got.xray[1], R.xray[1]);
  check("threat", got.threat, R.threat);
  check("passer", got.passer, R.passer);
  if (HasPopcnt && hwScore != got.score) {
    ADD_FAILURE() << where << ": population-count builds differ";
    ok = false;
  }
  if (got.score != expected) {
    ADD_FAILURE() << where << ": score " << got.score << " expected " << expected;
    ok = false;
  }
  return ok;
}

TEST_F(EvalReference, DataFilesAndPlayOutsAgree) {
  std::vector<std::string> starts = DataFens("perft.epd");
  const std::vector<std::string> openings = DataFens("openings.epd");
  starts.insert(starts.end(), openings.begin(), openings.end());
  // Guards against missing or cut-down data files, which would otherwise let the test pass with
  // hardly any positions compared.
  ASSERT_GE(starts.size(), 500u);
  // The fixed seed makes each run play the same games, so a reported position can be reached
  // again.
  u64 seed = 0x2545f4914f6cdd1dULL;
  int failures = 0, positions = 0;
  int moves[256];
  for (const std::string& fen : starts) {
    LoadFen(fen);
    for (int ply = 0; ply < 60 && Ply() < StackSize - 2 && failures < 5; ply++) {
      if (ply % 3 == 0) {
        positions++;
        if (!Matches(fen + " +" + std::to_string(ply))) failures++;
        // Once more inside the fifty-move damping (51..120 plies).
        const u8 reversible = Current->reversible;
        Current->reversible = u8(51 + positions % 70);
        if (!Matches(fen + " +" + std::to_string(ply) + " long run")) failures++;
        Current->reversible = reversible;
      }
      const int n = LegalMoves(moves);
      if (n == 0) break;
      // Moves are never taken back: the next start position is loaded afresh, and the ply limit in
      // the loop condition keeps the state stack from overflowing.
      MakeMove(moves[NextRandom(seed) % u64(n)]);
    }
    if (failures >= 5) break;
  }
  printf("reference: %d positions compared\n", positions);
  EXPECT_EQ(failures, 0);
}

TEST_F(EvalReference, ChosenPositionsAgree) {
  const char* const fens[] = {
      // Material outside the table.
      "4k3/8/8/8/8/8/8/QQQ1K3 w - - 0 1",
      "4k3/8/8/8/8/8/7q/QQQ1K3 b - - 0 1",
      "1k6/pp6/8/8/8/8/PPPPP3/NNNNK3 w - - 0 1",
      // Passed pawns with heavy pieces behind and ahead, queen races.
      "k7/8/4P3/8/8/8/8/4R1K1 w - - 0 1",
      "k7/8/4P3/3P4/8/8/7K/4r3 w - - 0 1",
      "4R3/4P3/8/7k/8/8/8/6K1 w - - 0 1",
      "k7/8/8/4P3/8/8/8/1Q4K1 w - - 0 1",
      "8/8/8/8/3p4/8/3q4/k5K1 b - - 0 1",
      "8/4K3/4P3/8/8/8/k7/4r3 w - - 0 1",
      "6k1/8/8/1PP5/8/2r5/8/1R4K1 w - - 0 1",
      // Outposts, seventh ranks, lone pieces, hanging pieces.
      "4k3/3r4/8/4N3/3P4/8/8/4K3 w - - 0 1",
      "4k3/8/8/3p4/4n3/8/3R4/4K3 b - - 0 1",
      "7k/R2Q4/8/8/8/8/8/4K3 w - - 0 1",
      "r5k1/1R3ppp/8/3R4/2P5/8/5PPP/6K1 w - - 0 1",
      "4k3/8/8/4n3/8/8/8/4R1K1 w - - 0 1",
      "7k/6r1/8/8/8/8/8/B3K3 w - - 0 1",
      "4k3/3N4/8/8/N2r3N/8/8/4K3 w - - 0 1",
      "r1b2rk1/pp1n1ppp/2pBp3/q2nP1N1/3P4/2PB4/P1Q2PPP/R4RK1 b - - 0 1",
  };
  // The result of Matches can be ignored because it reports each difference itself, so all
  // positions are checked even after a failure.
  for (const char* fen : fens) {
    LoadFen(fen);
    Matches(fen);
  }
}

}  // namespace
