// Endgame knowledge for the side ahead: wrong rook pawns, king and pawn
// against king (exact table), bishop endings, queen against pawn, rook
// endings and a stalemate pattern.  Each rule is written once for the side
// ahead (Us) looking up the board; for Black the board is read mirrored
// (ranks from Black's side, squares flipped top to bottom).
#include "eval/endgame.h"

#include "core/bits.h"
#include "core/board.h"
#include "core/mirror.h"
#include "core/tables.h"
#include "eval/material.h"

namespace {

constexpr u64 Sq(int file, int rank) { return u64(1) << (rank * 8 + file); }

// Squares named from White's side; Black reads them flipped.
constexpr u64 KingCornerA = Sq(0, 6) | Sq(1, 6) | Sq(0, 7) | Sq(1, 7);  // a7 b7 a8 b8
constexpr u64 KingCornerH = Sq(6, 6) | Sq(7, 6) | Sq(6, 7) | Sq(7, 7);  // g7 h7 g8 h8
constexpr u64 KingWingA = KingCornerA | Sq(2, 6) | Sq(2, 7);            // + c7 c8
constexpr u64 KingWingH = KingCornerH | Sq(5, 6) | Sq(5, 7);            // + f7 f8
constexpr u64 QueenPawnSquares = Sq(0, 1) | Sq(2, 1) | Sq(5, 1) | Sq(7, 1);  // a2 c2 f2 h2
constexpr u64 RookPawnKingSquares = Sq(0, 6) | Sq(1, 6) | Sq(6, 6) | Sq(7, 6);  // a7 b7 g7 h7

inline int Min(int a, int b) { return a < b ? a : b; }
inline int Distance(int a, int b) {
  const int df = FileOf(a) > FileOf(b) ? FileOf(a) - FileOf(b) : FileOf(b) - FileOf(a);
  const int dr = RankOf(a) > RankOf(b) ? RankOf(a) - RankOf(b) : RankOf(b) - RankOf(a);
  return df > dr ? df : dr;
}


// The men of one side, by the side's colour.
struct Men {
  u64 pawns, knights, light, dark, bishops, rooks, queens;
  u64 pieces;  // knights, bishops, rooks and queens
  int king;
};

inline Men MenOf(int colour) {
  Men m;
  m.pawns = Board.bb[WhitePawn + colour];
  m.knights = Board.bb[WhiteKnight + colour];
  m.light = Board.bb[WhiteLight + colour];
  m.dark = Board.bb[WhiteDark + colour];
  m.bishops = m.light | m.dark;
  m.rooks = Board.bb[WhiteRook + colour];
  m.queens = Board.bb[WhiteQueen + colour];
  m.pieces = m.knights | m.bishops | m.rooks | m.queens;
  m.king = KingSquare(colour);
  return m;
}

inline u64 SliderAttacks(u64 pieces) {
  u64 a = 0;
  while (pieces) a |= Current->slider_att[PopLsb(pieces)];
  return a;
}

// Bishop and pawn against a bishop (and possibly more).
template <int Us> int ScaleKbpKb(const Men& us, const Men& them) {
  const int p = Lsb(us.pawns);
  const bool bishopLight = us.light != 0;
  const bool opposite = (bishopLight ? them.dark : them.light) != 0;
  const u64 ahead = FileAhead<Us>(p);
  if (!opposite) return (Bit(them.king) & ahead) && IsLight(them.king) != bishopLight ? 0 : 15;
  if (RelativeRank<Us>(p) <= 4) return 0;
  if ((Bit(them.king) & ahead) && RelativeRank<Us>(p) <= 5) return 0;
  for (u64 b = them.bishops; b;) {
    const int sq = PopLsb(b);
    if (RelativeRank<Us>(sq) <= 4 && (Current->slider_att[sq] & ahead)) return 0;
  }
  if (Current->turn != Us && (SliderAttacks(them.bishops) & Bit(p))) return 0;
  return 15;
}

// Bishop and pawn against knights.
template <int Us> int ScaleKbpKn(const Men& us, const Men& them) {
  const int p = Lsb(us.pawns);
  const bool bishopLight = us.light != 0;
  if ((Bit(them.king) & FileAhead<Us>(p)) && IsLight(them.king) != bishopLight) return 0;
  if (Current->turn != Us && (KnightAtt[p] & them.knights)) return 0;
  return 15;
}

// Bishop and two pawns against a bishop.
template <int Us> int ScaleKbppKb(const Men& us, const Men& them) {
  const bool bishopLight = us.light != 0;
  const bool opposite = (bishopLight ? them.dark : them.light) != 0;
  if (!opposite) return 15;
  const int p1 = FirstInSideOrder<Us>(us.pawns), p2 = LastInSideOrder<Us>(us.pawns);
  const int fileGap = FileOf(p1) > FileOf(p2) ? FileOf(p1) - FileOf(p2) : FileOf(p2) - FileOf(p1);
  if (fileGap == 0) {
    if (RelativeRank<Us>(p2) <= 3) return 0;
    if ((Bit(them.king) & FileAhead<Us>(p2)) && RelativeRank<Us>(p2) <= 5) return 0;
    return 15;
  }
  if (fileGap > 1) return 15;
  if (IsLight(them.king) == bishopLight) return 15;
  const int f = p2 + Forward<Us>;
  const int t = MakeSquare(FileOf(p1), RankOf(p2));
  const u64 both = Bit(f) | Bit(t);
  if (((KingAtt[them.king] | Bit(them.king)) & both) != both) return 15;
  for (u64 b = them.bishops; b;)
    if ((Current->slider_att[PopLsb(b)] & both) == both) return 0;
  return 15;
}

// Rook and pawn against a rook.
template <int Us> int ScaleKrpKr(const Men& us, const Men& them) {
  const int p = Lsb(us.pawns);
  const u64 extra = them.pawns | them.knights | them.bishops | them.queens;
  const int e = extra ? 1 : 0;
  if (e && (extra & (AdjacentBehind<Us>(p) | FileBehind<Us>(p)))) return 15;
  int scf = 15;
  const int reduced = 4 * e;
  const int r = RelativeRank<Us>(p);
  const int wk = us.king, bk = them.king;
  const int br = FirstInSideOrder<Us>(them.rooks);
  const bool usToMove = Current->turn == Us;
  const bool kingAttacked = (Current->att[Them<Us>] & Bit(wk)) != 0;
  // Squares the pawn attacks that the defending king does not.
  const u64 pawnSquares = PawnAtt[Us][p] & ~KingAtt[bk];

  if (Bit(bk) & FileAhead<Us>(p)) {
    if (r <= 3) scf = Min(scf, reduced);
    if (r == 4 && RelativeRank<Us>(wk) <= 4 && RelativeRank<Us>(br) == 5 && RelativeRank<Us>(bk) >= 6 &&
        (!usToMove || !(SliderAttacks(us.rooks) & pawnSquares)))
      scf = Min(scf, reduced);
    if (r >= 5 && RelativeRank<Us>(br) <= 1 && (!usToMove || kingAttacked || Distance(wk, p) >= 2))
      scf = Min(scf, reduced);
    const int bf = FileOf(bk);
    if ((bf == 1 || bf == 2 || bf == 6 || bf == 7) && RelativeRank<Us>(br) == 7 && (Between[bk][br] & (File[3] | File[4])) &&
        !(us.rooks & RelativeRankMask<Us>(7)))
      scf = Min(scf, reduced);
  } else {
    const int promotion = RelativeSquare<Us>(MakeSquare(FileOf(p), 7));
    if (KingAtt[promotion] & Bit(bk)) {
      if (r <= 4 && RelativeRank<Us>(wk) <= 4 && RelativeRank<Us>(br) == 5) scf = Min(scf, reduced);
      if (r == 5 && RelativeRank<Us>(br) <= 1 && !usToMove) scf = Min(scf, reduced);
      if (!(KingAtt[wk] & pawnSquares) && (kingAttacked || Distance(wk, p) >= 2)) scf = Min(scf, reduced);
    }
    if ((us.rooks & FileAhead<Us>(p)) && (them.rooks & FileBehind<Us>(p)) &&
        (Bit(bk) & SideView<Us>(RookPawnKingSquares)) && (us.pawns & (File[0] | File[7])) &&
        (Between[bk][p] & (File[3] | File[4])))
      scf = Min(scf, reduced);
  }
  return scf;
}

// Rook and two pawns against a rook.
template <int Us> int ScaleKrppKr(const Men& us, const Men& them) {
  const int p1 = FirstInSideOrder<Us>(us.pawns), p2 = LastInSideOrder<Us>(us.pawns);
  const u64 extra = them.pawns | them.knights | them.bishops | them.queens;
  if (extra & RanksFrom<Us>(RankOf(p1))) return 15;
  if (FileOf(p1) == FileOf(p2)) return (Bit(them.king) & FileAhead<Us>(p2)) ? 8 : 15;
  const int fileGap = FileOf(p1) > FileOf(p2) ? FileOf(p1) - FileOf(p2) : FileOf(p2) - FileOf(p1);
  if (fileGap == 1 && ((Bit(p1) | Bit(p2)) & (File[0] | File[7])) && RelativeRank<Us>(p1) == 4 && RelativeRank<Us>(p2) == 5 &&
      (them.king == p1 + Forward<Us> || them.king == p2 + Forward<Us>) &&
      (them.rooks & (RelativeRankMask<Us>(5) | RelativeRankMask<Us>(6))))
    return 5;
  return 15;
}

inline bool KpkWin(int colour, int pawn, int ownKing, int enemyKing) {
  const int turn = Current->turn;
  if (colour == White) return (Kpk[turn][pawn][ownKing] >> enemyKing) & 1;
  // A black pawn: the board turned by half a turn and the side flipped.
  return (Kpk[1 - turn][63 - pawn][63 - ownKing] >> (63 - enemyKing)) & 1;
}

template <int Us, bool Hw> void RulesFor(int& score, int& sc, u32 materialEntry) {
  constexpr int Op = Them<Us>;
  const Men us = MenOf(Us), them = MenOf(Op);
  const int ownPawnCount = Popcount<Hw>(us.pawns);
  const bool bareEnemyKing = !(them.pawns | them.pieces);

  // 1. No queen, rook or knight and at most one bishop.
  if (Us == White ? WhiteLoneBishop(materialEntry) : BlackLoneBishop(materialEntry)) {
    if (!(us.pawns & ~(File[0] | File[7]))) {
      // Bishop of the promotion square's colour, as seen from the side's first rank.
      const u64 viewLight = Us == White ? us.light : us.dark;
      const u64 viewDark = Us == White ? us.dark : us.light;
      if ((!(us.pawns & File[7]) && !viewLight && (Bit(them.king) & SideView<Us>(KingCornerA))) ||
          (!(us.pawns & File[0]) && !viewDark && (Bit(them.king) & SideView<Us>(KingCornerH)))) {
        score /= 2;
        sc = Min(sc, 1);
        if (!us.pawns || !(them.pawns & AdjacentAhead<Us>(FirstInSideOrder<Us>(us.pawns))) ||
            (ownPawnCount == 1 && Popcount<Hw>(them.pawns) == 1))
          sc = 0;
      }
      // White: a pawn on the sixth blocked by an enemy pawn.  Black: a pawn on
      // the third with another black pawn directly below it.
      const bool blocked = Us == White ? (((us.pawns & Rank[5]) << 8) & them.pawns) != 0
                                       : (((us.pawns & Rank[2]) >> 8) & us.pawns) != 0;
      if (blocked) {
        if (!(us.pawns & File[7]) && (Bit(them.king) & SideView<Us>(KingWingA))) sc = Min(sc, 1);
        if (!(us.pawns & File[0]) && (Bit(them.king) & SideView<Us>(KingWingH))) sc = Min(sc, 1);
      }
    }
    // King and one pawn: the table knows.
    if (!us.bishops && ownPawnCount == 1) {
      const int v = KpkWin(Us, Lsb(us.pawns), us.king, them.king) ? 15 : bareEnemyKing ? 0 : 1;
      sc = Min(sc, v);
      // A won ending against the bare king gets its bonus whatever the scale:
      // the material table's scale for a lone pawn is 13, never 15.
      if (bareEnemyKing && v == 15) score += Us == White ? 500 : -500;
    }
  }

  if (!us.rooks && !us.queens && Popcount<Hw>(us.bishops) == 1 && !us.knights && us.pawns) {
    // 2. Bishop and pawns.
    if (ownPawnCount == 1) {
      if (them.bishops)
        sc = Min(sc, ScaleKbpKb<Us>(us, them));
      else if (them.knights)
        sc = Min(sc, ScaleKbpKn<Us>(us, them));
    } else if (ownPawnCount == 2 && them.bishops) {
      sc = Min(sc, ScaleKbppKb<Us>(us, them));
    }
  } else if ((us.rooks | us.queens) && !(us.knights | us.bishops)) {
    // 3. Heavy pieces only.
    if (us.queens && !us.pawns && !us.rooks && !them.pieces && Popcount<Hw>(them.pawns) == 1) {
      // Queen against a pawn on the seventh guarded by its king.
      const int p = Lsb(them.pawns);
      int v = 15;
      if ((Bit(p) & SideView<Us>(QueenPawnSquares)) && (KingAtt[them.king] & Bit(p)) &&
          !((us.queens | Bit(us.king)) & FileBehind<Us>(p)))
        v = (FileOf(p) == 0 || FileOf(p) == 7) ? 1 : 2;
      sc = Min(sc, v);
    } else if (!us.queens && Popcount<Hw>(us.rooks) == 1 && ownPawnCount <= 3) {
      if (!us.pawns) {
        if (them.pawns) {
          // Rook against pawns: a pawn on the seventh next to its king.
          const int front = FirstInSideOrder<Us>(them.pawns);
          const bool v0 = (them.pawns & RelativeRankMask<Us>(1) & KingAtt[them.king]) &&
                          !(Bit(us.king) & FileBehind<Us>(front));
          sc = Min(sc, v0 ? 0 : 15);
        }
      } else if (them.rooks) {
        if (ownPawnCount == 1) sc = Min(sc, ScaleKrpKr<Us>(us, them));
        if (ownPawnCount == 2) sc = Min(sc, ScaleKrppKr<Us>(us, them));
        if (them.pawns) {
          // The defending king's front cone.
          const u64 cone = FileBehind<Us>(them.king) | AdjacentBehind<Us>(them.king);
          const bool noPasser = !(us.pawns & Current->passer);
          const bool inCone = !(us.pawns & ~cone);
          if (ownPawnCount == 2) sc = Min(sc, noPasser && inCone ? 1 : 15);
          if (ownPawnCount == 3 && Popcount<Hw>(them.pawns) >= 2) {
            const u64 next = KingAtt[FirstInSideOrder<Us>(them.pawns)] | KingAtt[LastInSideOrder<Us>(them.pawns)];
            sc = Min(sc, noPasser && (them.pawns & next) && inCone ? 2 : 15);
          }
        }
      }
    }
  }

  // 4. Stalemate pattern: the defender has only blocked pawns and a boxed-in king.
  if (!them.pieces && Current->turn == Op && !(Current->att[Us] & Bit(them.king)) &&
      !(KingAtt[them.king] & ~Current->att[Us]) && !(Board.bb[Us] & Current->patt[Op])) {
    const u64 fronts = PushUp<Op>(them.pawns);
    if (!(fronts & ~Occupied())) sc = 0;
  }
}

}  // namespace

template <bool Hw> void EndgameRules(int& score, int& sc, u32 materialEntry, const PawnEntry&) {
  if (score > 0)
    RulesFor<White, Hw>(score, sc, materialEntry);
  else
    RulesFor<Black, Hw>(score, sc, materialEntry);
}

template void EndgameRules<true>(int&, int&, u32, const PawnEntry&);
template void EndgameRules<false>(int&, int&, u32, const PawnEntry&);
