// Piece terms of the evaluation, each written once for the side Us.
#include "eval/pieces.h"

#include <algorithm>

// Scores queens, rooks, knights, bishops, king attack, passed pawns and threats for one side, as
// seen from that side. PrepareEval must run first: it seeds the attack sets, the threat set and
// the king-attack tallies, which EvalPieces and EvalBishops then extend piece by piece.
// KingAttackValue reads the finished tally, so it follows both of them for its side. EvalPassers
// and EvalThreats compare the attack sets of the two sides, so they need the pieces of both
// colours done. Slider attacks are read ready-made from the ply state.
const int KingAttackScale[16] = {0, 1, 4, 9, 16, 25, 36, 49, 50, 50, 50, 50, 50, 50, 50, 50};

namespace {

// Value of the single piece standing between a slider and the enemy king, by
// the code of that piece as seen from the slider's side (even = own).
// Rows: bishop, rook, queen on a diagonal, queen on a straight line.
enum LoneRow { LoneBishop, LoneRook, LoneQueenDiag, LoneQueenLine };
constexpr i32 LoneValue[4][16] = {
    {0, 0, S(3, 5), S(2, 5), S(3, 5), S(2, 5), 0, 0, 0, 0, S(3, 5), S(15, 25), 0, S(10, 20), S(3, 5), 0},
    {0, 0, 0, S(2, 5), S(3, 5), S(2, 5), S(3, 5), S(2, 5), S(3, 5), S(2, 5), 0, 0, 0, S(10, 20), S(3, 5), 0},
    {0, 0, S(1, 2), 0, S(2, 4), S(2, 5), 0, 0, 0, 0, S(2, 4), S(2, 5), 0, 0, S(2, 4), 0},
    {0, 0, 0, 0, S(2, 4), S(2, 5), S(2, 4), S(2, 5), S(2, 4), S(2, 5), 0, 0, 0, 0, S(2, 4), 0},
};

// Passed-pawn terms by relative rank.
constexpr i32 PasserFree[8] = {0, 0, 0, S(1, 2), S(2, 3), S(3, 5), S(5, 10), 0};
// The passer tables add up. A pawn on relative rank 6 with an empty, uncontested path gets S(5,10)
// + S(5,10) + S(25,50) + S(20,40) = S(55,110). PassedPawn leaves early on ranks 0 to 2 and 7, so
// those entries are not read.
constexpr i32 PasserNoOwnAhead[8] = {0, 0, 0, 0, 0, S(3, 5), S(5, 10), 0};
constexpr i32 PasserNoEnemyAhead[8] = {0, 0, 0, 0, S(5, 10), S(15, 30), S(25, 50), 0};
constexpr i32 PasserFreePath[8] = {0, 0, 0, 0, S(5, 10), S(10, 20), S(20, 40), 0};
constexpr i32 PasserQueenRace[8] = {0, 0, 0, S(5, 5), S(10, 10), S(20, 20), S(40, 40), 0};

// Takes the white code of a piece type; the black code is the next one, hence + Us.
template <int Us> inline u64 Pieces(int whiteCode) { return Board.bb[whiteCode + Us]; }
// Bishops are stored in two sets by square colour, so both must be merged.
template <int Us> inline u64 Bishops() { return Board.bb[WhiteLight + Us] | Board.bb[WhiteDark + Us]; }
template <int Us> inline u64 Minors() { return Board.bb[WhiteKnight + Us] | Bishops<Us>(); }
template <int Us> inline u64 Heavies() { return Board.bb[WhiteRook + Us] | Board.bb[WhiteQueen + Us]; }

// No enemy pawn on a file next to sq on a rank ahead of it.
template <int Us> inline bool Unchallenged(int sq) {
  return !(Pieces<Them<Us>>(WhitePawn) & AdjacentFiles[FileOf(sq)] & RanksAhead<Us>(RankOf(sq)));
}

}  // namespace

// Reads only the board and the pawns' attacks, and must come before any piece term, since those
// terms OR into att and threat and add to tally.
void PrepareEval(EvalInfo& ei) {
  PlyState* st = Current;
  const u64 wp = Board.bb[WhitePawn], bp = Board.bb[BlackPawn];
  ei.occ = Board.bb[White] | Board.bb[Black];
  st->patt[White] = PawnAttacks<White>(wp);
  st->patt[Black] = PawnAttacks<Black>(bp);
  for (int c = White; c <= Black; c++) {
    ei.king[c] = KingSquare(c);
    ei.kingNear[c] = KingAtt[ei.king[c]];
    st->att[c] = st->patt[c] | ei.kingNear[c];
  }
  st->passer = 0;
  st->xray[White] = 0;
  // One set holds the threatened pieces of both colours; here, non-pawns hit by enemy pawns.
  // EvalThreats separates them again by masking with its own side.
  st->threat = ((Board.bb[White] ^ wp) & st->patt[Black]) | ((Board.bb[Black] ^ bp) & st->patt[White]);
  // Pawns bearing on the enemy king zone enter the tally once, however many they are.
  ei.tally[White] = (st->patt[White] & ei.kingNear[Black]) ? PawnTally : 0;
  ei.tally[Black] = (st->patt[Black] & ei.kingNear[White]) ? PawnTally : 0;
  // Queen area: squares neither covered by an enemy pawn nor occupied by an own piece.
  ei.qArea[White] = ~st->patt[Black] & ~Board.bb[White];
  ei.qArea[Black] = ~st->patt[White] & ~Board.bb[Black];
  // Rook area excludes own pawns only, so squares of own pieces the rook protects still count as
  // mobility.
  ei.rArea[White] = ~st->patt[Black] & ~wp;
  ei.rArea[Black] = ~st->patt[White] & ~bp;
  // Minor area adds back enemy non-pawns even when a pawn guards them, as trading a minor for them
  // can still pay; guarded pawns stay excluded.
  ei.mArea[White] = ei.qArea[White] | (Board.bb[Black] ^ bp);
  ei.mArea[Black] = ei.qArea[Black] | (Board.bb[White] ^ wp);
}

// Scores a slider aimed at the enemy king through exactly one piece of either colour. That piece
// is recorded in xray even when its table value is 0.
template <int Us> i32 LonePiece(int sliderCode, int q, const EvalInfo& ei) {
  const int ek = ei.king[Them<Us>];
  const u64 p = Between[ek][q] & ei.occ;
  if (!p || MoreThanOne(p)) return 0;
  Current->xray[Us] |= p;
  int row;
  if (IsBishop(sliderCode))
    row = LoneBishop;
  else if (IsRook(sliderCode))
    row = LoneRook;
  else
    row = (BishopLines[q] & p) ? LoneQueenDiag : LoneQueenLine;
  // The xor flips the colour bit for Black, so an even code means an own piece for either side.
  return LoneValue[row][Board.square[Lsb(p)] ^ Us];
}

// Pays only while an enemy pawn or the king is on the last two ranks. The larger value also needs
// an own rook on the seventh that the queen touches and the enemy king on the back rank.
template <int Us> i32 QueenSeventh(int q, u64 a, const EvalInfo& ei) {
  if (RelativeRank<Us>(q) != 6) return 0;
  const u64 ek = Bit(ei.king[Them<Us>]);
  if (!((Pieces<Them<Us>>(WhitePawn) | ek) & (RelativeRankMask<Us>(6) | RelativeRankMask<Us>(7)))) return 0;
  if ((a & Pieces<Us>(WhiteRook) & RelativeRankMask<Us>(6)) && (ek & RelativeRankMask<Us>(7))) return S(15, 40);
  return S(5, 25);
}

// Zero with an own pawn ahead on the file. An open file without a guarded enemy minor gives S(3,6)
// + S(20,10) = S(23,16), and S(38,16) if the enemy king is ahead as well.
template <int Us> i32 RookFile(int q, const EvalInfo& ei) {
  constexpr int Th = Them<Us>;
  const u64 ahead = FileAhead<Us>(q);
  if (ahead & Pieces<Us>(WhitePawn)) return 0;
  i32 s = S(3, 6);
  const u64 theirPawns = Pieces<Th>(WhitePawn);
  if (u64 ep = ahead & theirPawns) {
    const int y = Rearmost<Us>(ep);
    // No enemy pawn on a neighbouring file stands further up the board, so none can advance to
    // protect the pawn the rook faces.
    if (!(theirPawns & AdjacentFiles[FileOf(y)] & RanksAhead<Us>(RankOf(y)))) s += S(5, 5);
  } else {
    // Only a minor protected by a pawn counts as blocking the open file.
    const u64 defended = ahead & Minors<Th>() & Current->patt[Th];
    if (!defended) {
      s += S(20, 10);
    } else {
      const int y = Rearmost<Us>(defended);
      // An own pawn behind the minor on a neighbouring file may still advance and drive it away,
      // so less is deducted.
      if (Pieces<Us>(WhitePawn) & AdjacentFiles[FileOf(y)] & RanksBehind<Us>(RankOf(y)))
        s += S(15, 5);
      else
        s += S(10, 0);
    }
  }
  if (ahead & Bit(ei.king[Th])) s += S(15, 0);
  return s;
}

template <int Us> i32 RookOutpost(int q, u64 a, const EvalInfo& ei) {
  if (!(OutpostZone<Us> & Bit(q)) || !(Current->patt[Us] & Bit(q)) || !Unchallenged<Us>(q)) return 0;
  // Targets are the king zone and enemy pieces no enemy pawn guards; only those along the rook's
  // rank raise the value to S(4,6).
  const u64 pressure = ei.kingNear[Them<Us>] | (Board.bb[Them<Us>] & ei.qArea[Us]);
  return (a & Rank[RankOf(q)] & pressure) ? S(1, 2) + S(3, 4) : S(1, 2);
}

// Ranks 5 and 6 pay only if an enemy pawn or the king is on that rank or beyond; rank 7 pays only
// with the king there.
template <int Us> i32 RookRanks(int q, u64 a, const EvalInfo& ei) {
  const int r = RelativeRank<Us>(q);
  const u64 ek = Bit(ei.king[Them<Us>]);
  const u64 pawnsOrKing = Pieces<Them<Us>>(WhitePawn) | ek;
  if (r == 6) {
    if (!(pawnsOrKing & (RelativeRankMask<Us>(6) | RelativeRankMask<Us>(7)))) return 0;
    if ((a & Heavies<Us>() & RelativeRankMask<Us>(6)) && (ek & RelativeRankMask<Us>(7))) return S(20, 50);
    return S(10, 30);
  }
  if (r == 7) return (ek & RelativeRankMask<Us>(7)) ? S(5, 10) : 0;
  if (r == 5)
    return (pawnsOrKing & (RelativeRankMask<Us>(5) | RelativeRankMask<Us>(6) | RelativeRankMask<Us>(7)))
               ? S(5, 15)
               : 0;
  return 0;
}

// Values climb in steps: S(2,3) without pawn support, S(4,6) supported, S(9,11) with a target too,
// S(11,13) on relative rank 4, and S(14,16) there on the two centre files. Unlike rooks and
// bishops, an unsupported knight still earns something.
template <int Us> i32 KnightOutpost(int q, u64 a, const EvalInfo& ei) {
  if (!(OutpostZone<Us> & Bit(q)) || !Unchallenged<Us>(q)) return 0;
  if (!(Current->patt[Us] & Bit(q))) return S(2, 3);
  if (!(a & (ei.kingNear[Them<Us>] | (Board.bb[Them<Us>] & ei.mArea[Us])))) return S(4, 6);
  if (RelativeRank<Us>(q) != 4) return S(9, 11);
  const int f = FileOf(q);
  return (f == 3 || f == 4) ? S(11, 13) + S(3, 3) : S(11, 13);
}

template <int Us> i32 BishopOutpost(int q, u64 a, const EvalInfo& ei) {
  if (!(OutpostZone<Us> & Bit(q)) || !Unchallenged<Us>(q) || !(Current->patt[Us] & Bit(q))) return 0;
  return (a & (ei.kingNear[Them<Us>] | (Board.bb[Them<Us>] & ei.mArea[Us]))) ? S(1, 2) + S(3, 4) : S(1, 2);
}

// Adds queens, rooks and knights to the side's attack set. The set is complete only after
// EvalBishops, which is separate because it needs the pawn entry.
template <int Us, bool Hw> i32 EvalPieces(EvalInfo& ei) {
  constexpr int Th = Them<Us>;
  PlyState* st = Current;
  const u64 ownPawns = Pieces<Us>(WhitePawn), theirPawns = Pieces<Th>(WhitePawn);
  const u64 theirKingNear = ei.kingNear[Th], ownKingNear = ei.kingNear[Us];
  const u64 looseTheirPawns = theirPawns & ~st->patt[Th];
  const u64 theirPieces = Board.bb[Th];
  const int ek = ei.king[Th];
  i32 s = 0;

  // Blocked pawns; a loose enemy pawn next to the own king.
  s -= Popcount<Hw>(PushUp<Us>(ownPawns) & ei.occ) * S(3, 10);
  if (ownKingNear & looseTheirPawns) s += S(0, 5);

  for (u64 b = Pieces<Us>(WhiteQueen); b;) {
    const int q = PopLsb(b);
    const u64 a = st->slider_att[q];
    st->att[Us] |= a;
    s += LonePiece<Us>(WhiteQueen, q, ei);
    if (a & theirKingNear) ei.tally[Us] += QueenTally;
    if (a & ownKingNear) s += S(5, 2);
    if (a & theirPieces & ei.qArea[Us]) s += S(4, 4);
    s += Popcount<Hw>(a & ei.qArea[Us]) * S(2, 2);
    s += QueenSeventh<Us>(q, a, ei);
  }

  const u64 looseTheirMinors = Minors<Th>() & ~st->patt[Th];
  for (u64 b = Pieces<Us>(WhiteRook); b;) {
    const int q = PopLsb(b);
    const u64 a = st->slider_att[q];
    st->att[Us] |= a;
    // Between also covers diagonals, so a rook must first be known to share a rank or file with
    // the king. Queens need no such test.
    if (RookLines[q] & Bit(ek)) s += LonePiece<Us>(WhiteRook, q, ei);
    s += Popcount<Hw>(a & ei.rArea[Us]) * S(2, 3);
    if (a & theirKingNear) ei.tally[Us] += RookTally;
    if (a & ownKingNear) s += S(3, 1);
    if (a & looseTheirPawns) s += S(2, 3);
    if (a & looseTheirMinors) s += S(4, 5);
    // An attacked queen is a threat even when defended, because the rook is worth less. The entry
    // is charged when EvalThreats runs for the other side.
    st->threat |= a & Pieces<Th>(WhiteQueen);
    s += RookFile<Us>(q, ei);
    s += RookOutpost<Us>(q, a, ei);
    s += RookRanks<Us>(q, a, ei);
  }

  for (u64 b = Pieces<Us>(WhiteKnight); b;) {
    const int q = PopLsb(b);
    const u64 a = KnightAtt[q];
    st->att[Us] |= a;
    if (a & theirKingNear) ei.tally[Us] += KnightTally;
    // Only squares ahead of the knight count, so retreats add no mobility.
    s += Popcount<Hw>(a & ei.mArea[Us] & RanksAhead<Us>(RankOf(q))) * S(6, 8);
    if (a & ownKingNear) s += S(4, 2);
    if (a & looseTheirPawns) s += S(3, 4);
    if (a & Bishops<Th>()) s += S(5, 5);
    st->threat |= a & Heavies<Th>();
    s += KnightOutpost<Us>(q, a, ei);
  }
  return s;
}

template <int Us, bool Hw> i32 EvalBishops(EvalInfo& ei, const PawnEntry& pe) {
  constexpr int Th = Them<Us>;
  PlyState* st = Current;
  const u64 theirPawns = Pieces<Th>(WhitePawn);
  const u64 looseTheirPawns = theirPawns & ~st->patt[Th];
  const int ek = ei.king[Th];
  const int ownLight = Us == White ? pe.white_pawns_light : pe.black_pawns_light;
  const int ownDark = Us == White ? pe.white_pawns_dark : pe.black_pawns_dark;
  const int theirLight = Us == White ? pe.black_pawns_light : pe.white_pawns_light;
  const int theirDark = Us == White ? pe.black_pawns_dark : pe.white_pawns_dark;
  i32 s = 0;
  for (u64 b = Bishops<Us>(); b;) {
    const int q = PopLsb(b);
    const u64 a = st->slider_att[q];
    st->att[Us] |= a;
    // WhiteLight serves for either bishop and either side, since LonePiece uses the code only to
    // pick the table row.
    if (BishopLines[q] & Bit(ek)) s += LonePiece<Us>(WhiteLight, q, ei);
    if (a & ei.kingNear[Th]) ei.tally[Us] += BishopTally;
    const u64 ahead = RanksAhead<Us>(RankOf(q));
    s += Popcount<Hw>(a & ei.mArea[Us] & ahead) * S(5, 5);
    if (a & ei.kingNear[Us]) s += S(2, 1);
    if (a & looseTheirPawns) s += S(3, 4);
    if (a & Pieces<Th>(WhiteKnight)) s += S(5, 5);
    st->threat |= a & Heavies<Th>();
    // Pawns on the bishop's square colour.
    const bool light = IsLight(q);
    const u64 colour = light ? LightSquares : DarkSquares;
    s += Popcount<Hw>(looseTheirPawns & colour & ahead) * S(0, 2);
    // Own pawns on the bishop's colour count in full, enemy ones half, rounded down: weights 7 and
    // 5 give 7 + 2 = 9, a penalty of S(9,9).
    s -= (light ? ownLight + (theirLight >> 1) : ownDark + (theirDark >> 1)) * S(1, 1);
    s += BishopOutpost<Us>(q, a, ei);
  }
  return s;
}

// Returns a plain number, not a packed score.
template <int Us, bool Hw> int KingAttackValue(const EvalInfo& ei, const PawnEntry& pe) {
  // The low byte of the tally counts attacking units and the upper half sums their weights, so one
  // addition per piece updates both.
  const u32 t = ei.tally[Us];
  // More than 15 attacking units needs promoted pieces; they count as 15.
  const int count = std::min<int>(t & 0xff, 15);
  const int weight = int(t >> 16);
  // The scale grows as the square of the count and stops at 50. With 4 units, weight 10 and an
  // enemy shelter penalty of 30 the value is 10 * 16 / 8 + 30 = 50.
  int v = weight * KingAttackScale[count] / 8 + (Us == White ? pe.black_shelter : pe.white_shelter);
  // Without a queen the whole value, shelter included, shrinks with the remaining pieces: 50 with
  // three of them becomes 50 * 3 / 8 = 18.
  if (!Pieces<Us>(WhiteQueen))
    v = v * Popcount<Hw>(Minors<Us>() | Pieces<Us>(WhiteRook)) / 8;
  return v;
}

template <int Us> i32 PassedPawn(int file, const EvalInfo& ei) {
  constexpr int Th = Them<Us>;
  PlyState* st = Current;
  const u64 ownPawns = Pieces<Us>(WhitePawn) & File[file];
  if (!ownPawns) return 0;
  // The pawn entry stores only files. SidePawns marks no pawn as passed that has another pawn
  // ahead on its file, so the foremost own pawn is the one meant.
  const int p = Foremost<Us>(ownPawns);
  // Recorded before the rank test, so passers too far back to score here are still in the set.
  st->passer |= Bit(p);
  const int r = RelativeRank<Us>(p);
  if (r <= 2 || r == 7) return 0;

  const u64 behind = FileBehind<Us>(p);
  const u64 ownHeavy = Heavies<Us>() & behind, theirHeavy = Heavies<Th>() & behind;
  // Takes the heavy piece closest behind the pawn; its attack set reaching the pawn proves nothing
  // stands between.
  const bool ownBehind = ownHeavy && (st->slider_att[Foremost<Us>(ownHeavy)] & Bit(p));
  const bool enemyBehind = theirHeavy && (st->slider_att[Foremost<Us>(theirHeavy)] & Bit(p));

  // Neighbouring own pawns that are passed themselves.
  int c = 0;
  const u64 theirPawns = Pieces<Th>(WhitePawn);
  for (u64 n = Pieces<Us>(WhitePawn) & KingAtt[p] & AdjacentFiles[file]; n;) {
    const int x = PopLsb(n);
    if (!(theirPawns & (FileAhead<Us>(x) | AdjacentAhead<Us>(x)))) c++;
  }

  i32 s = 0;
  const u64 ahead = FileAhead<Us>(p);
  if (!(Minors<Us>() | Pieces<Us>(WhiteQueen))) {
    // On rank 6 the only square ahead is the promotion square, so the own rook is blocking it.
    if (r == 6 && (Pieces<Us>(WhiteRook) & ahead)) s -= S(100, 100);
    // The penalty for the king in front doubles with each rank: 4 on rank 3, 32 on rank 6.
    if ((Pieces<Us>(WhiteKing) & ahead) && (Pieces<Th>(WhiteRook) & File[file])) s -= S(0, 1 << (r - 1));
  }
  // An enemy rook or queen behind the pawn cancels these bonuses unless a passed neighbour
  // supports it.
  if (!enemyBehind || c > 0) {
    if (!(Bit(p + Forward<Us>) & ei.occ)) s += PasserFree[r];
    if (!(ahead & Board.bb[Us])) s += PasserNoOwnAhead[r];
    if (!(ahead & Board.bb[Th])) {
      s += PasserNoEnemyAhead[r];
      // The path is contested if the enemy attacks a square of it that this side does not cover. A
      // heavy piece behind or two passed neighbours outweigh that.
      if (!(ahead & st->att[Th] & ~st->att[Us]) || ownBehind || c >= 2) s += PasserFreePath[r];
    }
  }
  if (!(Minors<Us>() | Pieces<Us>(WhiteRook))) {
    if (r == 6 && (Pieces<Us>(WhiteQueen) & ahead)) s -= S(10, 10);
    // Reached only when both sides have nothing but queens besides kings and pawns, and this side
    // has a queen.
    if (Pieces<Us>(WhiteQueen) && !(Minors<Th>() | Pieces<Th>(WhiteRook))) s += PasserQueenRace[r];
  }
  return s;
}

template <int Us, bool Hw> i32 EvalPassers(const EvalInfo& ei, const PawnEntry& pe) {
  i32 s = 0;
  // Clearing the lowest set bit each round visits every flagged file once.
  for (unsigned files = Us == White ? pe.white_passers : pe.black_passers; files; files &= files - 1)
    s += PassedPawn<Us>(Lsb(files), ei);
  return s;
}

template <int Us, bool Hw> i32 EvalThreats(const EvalInfo& ei) {
  constexpr int Th = Them<Us>;
  PlyState* st = Current;
  const u64 own = Board.bb[Us];
  // Adds own pieces that are attacked and not defended at all to the threats already gathered from
  // pawns, minors and rooks.
  st->threat |= own & st->att[Th] & ~st->att[Us];
  // One threatened piece costs S(5,5), two cost S(25,35) and three S(30,40): the jump comes at
  // two, since one move rarely saves both.
  const int n = Popcount<Hw>(st->threat & own);
  i32 s = 0;
  if (n == 1)
    s -= S(5, 5);
  else if (n >= 2)
    s -= S(25, 35) + (n - 2) * S(5, 5);
  const u64 kingFile = File[FileOf(ei.king[Th])];
  // Only sharing the king's file matters, not whether the line is clear; a file without pawns of
  // either colour pays more.
  if (Heavies<Us>() & kingFile)
    s += ((Board.bb[WhitePawn] | Board.bb[BlackPawn]) & kingFile) ? S(0, 5) : S(5, 20);
  return s;
}

// The templates are defined in this source file, so other files can link only to the
// instantiations listed here. A new term used elsewhere needs its own entry.
#define VESK_SIDE(Us)                                                               \
  template i32 LonePiece<Us>(int, int, const EvalInfo&);                            \
  template i32 RookFile<Us>(int, const EvalInfo&);                                  \
  template i32 RookOutpost<Us>(int, u64, const EvalInfo&);                          \
  template i32 RookRanks<Us>(int, u64, const EvalInfo&);                            \
  template i32 QueenSeventh<Us>(int, u64, const EvalInfo&);                         \
  template i32 KnightOutpost<Us>(int, u64, const EvalInfo&);                        \
  template i32 BishopOutpost<Us>(int, u64, const EvalInfo&);                        \
  template i32 PassedPawn<Us>(int, const EvalInfo&);
// These also depend on the population count build, so each side needs both values of Hw.
#define VESK_SIDE_BUILD(Us, Hw)                                                     \
  template i32 EvalPieces<Us, Hw>(EvalInfo&);                                       \
  template i32 EvalBishops<Us, Hw>(EvalInfo&, const PawnEntry&);                    \
  template int KingAttackValue<Us, Hw>(const EvalInfo&, const PawnEntry&);          \
  template i32 EvalPassers<Us, Hw>(const EvalInfo&, const PawnEntry&);              \
  template i32 EvalThreats<Us, Hw>(const EvalInfo&);
VESK_SIDE(White)
VESK_SIDE(Black)
VESK_SIDE_BUILD(White, true)
VESK_SIDE_BUILD(White, false)
VESK_SIDE_BUILD(Black, true)
VESK_SIDE_BUILD(Black, false)
