/*
 * Hands out the moves of a node one at a time, best first, and answers the questions a search asks
 * about a single move before it is made. The picker keeps its place in the PlyState at Current
 * (stage, current, bad_start), so each call resumes where the last one returned, and generation is
 * put off until a stage needs it. The move tests work from the board plus the attack and xray maps
 * of Current, which must match the position. FillAttackMaps supplies those maps without an
 * evaluation, and IsLegalGameMove combines it with the tests and a trial make and unmake.
 */
#include "core/picker.h"

#include "core/attacks.h"
#include "core/bits.h"
#include "core/makemove.h"
#include "core/movegen.h"
#include "core/ordering.h"
#include "core/tables.h"

// One step of a selection sort, so a node that cuts off early never pays for ordering the whole
// list. The score sits in the upper half of an entry, so comparing whole entries compares scores
// first and the move bits only on a tie.
int PickBest() {
  i32* p = Current->current;
  // The terminator is not stepped over, so further calls on an exhausted list keep returning 0.
  if (*p == 0) return 0;
  i32* best = p;
  for (i32* q = p + 1; *q; q++)
    if (*q > *best) best = q;
  i32 e = *best;
  *best = *p;
  *p = e;
  // Everything before current has been handed out; the swap keeps all remaining entries from here
  // to the terminator.
  Current->current = p + 1;
  return e & 0xffff;
}

// The score is ORed in, which gives the right value only while the score half of a quiet entry is
// still clear. A history entry of 0x0104 (4 tries, 1 cutoff) scores 0x0100 / 4 = 64.
void ScoreQuiets(i32* list) {
  const PlyState* st = Current;
  for (; *list; list++) {
    int m = *list & 0xffff;
    if (Board.square[To(m)] || IsEpOrPromotion(m)) continue;
    int score;
    if (m == st->killer[0])
      score = 0xff;
    else if (m == st->killer[1])
      score = 0xfe;
    else
      score = HistoryScore(History[Board.square[From(m)]][To(m)]);
    *list |= score << 16;
  }
}

// Needed for moves that did not come from the generators in this position, such as killers. It may
// let the own king be left in check; PassesLegalityFilter and the caller deal with that.
template <int Us>
bool IsPseudoLegal(int move) {
  constexpr int Them_ = Them<Us>;
  const PlyState* st = Current;
  const int from = From(move), to = To(move), kind = Kind(move);
  const int p = Board.square[from], c = Board.square[to];
  // The lowest bit of a piece code is its colour.
  if (from == to || p == 0 || (p & 1) != Us) return false;
  if (c && ((c & 1) == Us || IsKing(c))) return false;
  // The kinds of MoveKind: ordinary, castling, en passant, even promotions.
  if (kind > KindPromoQueen || ((kind & 1) && kind != KindCastling)) return false;
  const u64 occ = Occupied();
  // This only demands a shared line and an empty path; whether the piece moves along that kind of
  // line is settled by slider_att at the end.
  if (IsSlider(p) && (!(QueenLines[from] & Bit(to)) || (Between[from][to] & occ))) return false;
  // Decided before the pawn rules below, where a diagonal step onto an empty square is refused.
  if (kind == KindEnPassant)
    return IsPawn(p) && st->ep_square != 0 && to == st->ep_square && (PawnAtt[Us][from] & Bit(to));
  if ((kind == KindCastling && !IsKing(p)) || (kind >= KindPromoKnight && !IsPawn(p))) return false;

  if (IsPawn(p)) {
    // A promotion kind exactly on the last rank, with the bishop kind of the
    // destination's square colour.
    if ((RelativeRank<Us>(to) == 7) != (kind >= KindPromoKnight)) return false;
    if ((kind == KindPromoLight && !IsLight(to)) || (kind == KindPromoDark && IsLight(to))) return false;
    if (to == from + Forward<Us>) return c == 0;
    // A destination on relative rank 3 (counted from 0) means the pawn started on rank 1, its home
    // rank.
    if (to == from + 2 * Forward<Us>)
      return c == 0 && !(occ & Bit(from + Forward<Us>)) && RelativeRank<Us>(to) == 3;
    return (PawnAtt[Us][from] & Bit(to)) && c != 0;
  }
  if (IsKing(p)) {
    if (kind == KindCastling) {
      // CanCastle looks at the home squares and not at the move, so the origin has to be tied to
      // them here.
      if (from != RelativeSquare<Us>(4)) return false;
      if (to == RelativeSquare<Us>(6)) return CanCastleKingSide<Us>(occ);
      if (to == RelativeSquare<Us>(2)) return CanCastleQueenSide<Us>(occ);
      return false;
    }
    return (KingAtt[from] & Bit(to)) && !(st->att[Them_] & Bit(to));
  }
  if (IsKnight(p)) return (KnightAtt[from] & Bit(to)) != 0;
  return (st->slider_att[from] & Bit(to)) != 0;
}

template <int Us>
bool GivesCheck(int move) {
  const int from = From(move), to = To(move);
  const int k = KingSquare(Them<Us>);
  const u64 occ = Occupied();
  // Discovered check: xray[Us] holds the lone pieces between our sliders and the enemy king, and
  // leaving that line opens it. A piece that stays on the line still blocks it.
  if ((Current->xray[Us] & Bit(from)) && !(Line[k][from] & Bit(to))) return true;
  const int p = Board.square[from];
  if (IsPawn(p)) {
    if (PawnAtt[Us][to] & Bit(k)) return true;
    // A promoted piece checks along the last rank, whatever its kind.
    return RelativeRank<Us>(to) == 7 && RankOf(k) == RankOf(to) && !(Between[to][k] & occ);
  }
  if (IsKnight(p)) return (KnightAtt[to] & Bit(k)) != 0;
  u64 lines;
  if (IsBishop(p))
    lines = BishopLines[to];
  else if (IsRook(p))
    lines = RookLines[to];
  else if (IsQueen(p))
    lines = QueenLines[to];
  else
    return false;
  return (lines & Bit(k)) && !(Between[k][to] & occ);
}

// For pawns and knights every attack from the destination is new: a pawn then attacks a further
// rank, and a knight changes square colour with each move, so its old and new targets cannot
// overlap. Sliders can keep targets, hence the subtraction of slider_att at the end.
template <int Us>
bool MoveTouches(int move, u64 set) {
  if (!set) return false;
  const int from = From(move), to = To(move);
  if (set & Bit(from)) return true;
  const int p = Board.square[from];
  if (IsKing(p)) return false;
  if (IsPawn(p)) return (PawnAtt[Us][to] & set) != 0;
  if (IsKnight(p)) return (KnightAtt[to] & set) != 0;
  const u64 occ = Occupied();
  u64 now = 0;
  if (IsBishop(p) || IsQueen(p)) now |= BishopAttacks(to, occ);
  if (IsRook(p) || IsQueen(p)) now |= RookAttacks(to, occ);
  return (now & ~Current->slider_att[from] & set) != 0;
}

namespace {

// Takes the least valuable attacker of side S from attackers (pawn, knight,
// bishop, rook, queen, king; lowest square first), clears it from occ (a
// king or knight hides nothing) and adds the slider of side S that it
// uncovered behind it, on the same line towards to.  Returns its value, or
// -1 when S has no attacker left.
template <int S>
int TakeLeast(u64& attackers, u64& occ, int to) {
  const u64* bb = Board.bb;
  const u64 bishops = bb[Own<S>(WhiteLight)] | bb[Own<S>(WhiteDark)];
  const u64 kinds[6] = {bb[Own<S>(WhitePawn)], bb[Own<S>(WhiteKnight)], bishops,
                        bb[Own<S>(WhiteRook)], bb[Own<S>(WhiteQueen)],  bb[Own<S>(WhiteKing)]};
  for (int i = 0; i < 6; i++) {
    u64 b = attackers & kinds[i];
    if (!b) continue;
    const int sq = Lsb(b);
    attackers ^= Bit(sq);
    // Sliders that jumpers and kings cannot uncover need no search, so occ stays as it is.
    if (i == 1 || i == 5) return PieceValue[Board.square[sq]];
    occ ^= Bit(sq);
    // The uncovered slider moves along the line from to through sq.
    const bool diagonal = (BishopLines[to] & Bit(sq)) != 0;
    u64 cand = (diagonal ? bishops : bb[Own<S>(WhiteRook)]) | bb[Own<S>(WhiteQueen)];
    // Pieces already used have left occ and those still waiting are in attackers, so neither can
    // be added twice.
    cand &= Line[to][sq] & occ & ~attackers;
    while (cand) {
      int s = PopLsb(cand);
      if (!(Between[to][s] & occ)) {
        attackers |= Bit(s);
        break;
      }
    }
    return PieceValue[Board.square[sq]];
  }
  return -1;
}

}  // namespace

// Let a be the mover's value, v the victim's and d = a - v. Cheap tests settle the clear cases,
// then the captures on the destination are played out with the least valuable attacker each time.
template <int Us>
bool ExchangeTest(int move, int bound) {
  constexpr int Them_ = Them<Us>;
  const PlyState* st = Current;
  const u64* bb = Board.bb;
  const int from = From(move), to = To(move);
  const int p = Board.square[from];
  const int a = PieceValue[p], v = PieceValue[Board.square[to]];
  const int d = a - v;

  // With d <= -bound the capture reaches bound even if the mover is lost for nothing. King moves,
  // en passant and pieces in xray[Us] pass without being counted.
  if (d <= -bound || IsKing(p) || (st->xray[Us] & Bit(from)) || Kind(move) == KindEnPassant ||
      !(st->att[Them_] & Bit(to)))
    return true;
  const u64 enemyPawns = PawnAtt[Us][to] & bb[Own<Them_>(WhitePawn)];
  // Even winning back 90 for the recapturing pawn leaves v - a + 90 below bound. With a = 300, v =
  // 90 and bound 0, d = 210 and the move fails.
  if (enemyPawns && d + bound >= 91) return false;
  const u64 ownPawns = PawnAtt[Them_][to] & bb[Own<Us>(WhitePawn)] & ~Bit(from);
  if (ownPawns && d + 90 + bound <= 0) return true;
  const u64 enemyMinor = enemyPawns | (KnightAtt[to] & bb[Own<Them_>(WhiteKnight)]);
  if (enemyMinor && d > 325 - bound) return false;
  // Lifting the mover lets sliders behind it join in; its own bit is masked out of ours below,
  // since it has already been spent.
  u64 occ = Occupied() ^ Bit(from);
  const u64 diag = BishopAttacks(to, occ);
  const u64 enemyBishops = bb[Own<Them_>(WhiteLight)] | bb[Own<Them_>(WhiteDark)];
  if (d > 325 - bound && (diag & enemyBishops)) return false;

  const u64 straight = RookAttacks(to, occ);
  u64 theirs = enemyMinor | (KingAtt[to] & bb[Own<Them_>(WhiteKing)]) |
               (straight & (bb[Own<Them_>(WhiteRook)] | bb[Own<Them_>(WhiteQueen)])) |
               (diag & (enemyBishops | bb[Own<Them_>(WhiteQueen)]));
  u64 ours = (ownPawns | (KingAtt[to] & bb[Own<Us>(WhiteKing)]) | (KnightAtt[to] & bb[Own<Us>(WhiteKnight)]) |
              (straight & (bb[Own<Us>(WhiteRook)] | bb[Own<Us>(WhiteQueen)])) |
              (diag & (bb[Own<Us>(WhiteLight)] | bb[Own<Us>(WhiteDark)] | bb[Own<Us>(WhiteQueen)]))) &
             ~Bit(from);
  // The balance counts material from our side and onsq is the value of the piece now standing on
  // the destination. Taking 325 with a 500 piece at bound 0: the recapture gives -175, our
  // retaking 500 gives 325, and if they have no attacker left the result is true.
  int balance = v, onsq = a;
  for (;;) {
    int taken = TakeLeast<Them_>(theirs, occ, to);
    if (taken < 0) return true;
    balance -= onsq;
    onsq = taken;
    if (balance < -15000) return false;
    // Credits our recapture in advance: if even that stays below bound, no continuation helps.
    balance += onsq;
    if (balance < bound) return false;
    taken = TakeLeast<Us>(ours, occ, to);
    // The credit cannot be collected, and the balance without it was already found to be below
    // bound.
    if (taken < 0) return false;
    onsq = taken;
    if (balance > 15000) return true;
    // Good enough even if the piece that just recaptured is lost too.
    if (balance - onsq >= bound) return true;
  }
}

template <int Us>
bool PassesLegalityFilter(int move) {
  const int from = From(move), to = To(move);
  const int k = KingSquare(Us);
  // A pinned piece may still move along the line through its king, including capturing the pinner.
  if ((Current->xray[Them<Us>] & Bit(from)) && !(Line[k][from] & Bit(to))) return false;
  if (Kind(move) == KindEnPassant) {
    // En passant empties two squares: both pawns leaving the king's rank may
    // uncover a rook or queen.  The captured pawn may also have shielded the
    // king on a diagonal, which no legal double step allows but a FEN with
    // that en-passant square does; both are looked at.
    const int captured = to ^ 8;
    // Flipping bit 3 moves one rank: 44 ^ 8 = 36 and 20 ^ 8 = 28, the square of the captured pawn
    // for either side. The occupancy is that after the capture.
    const u64 occ = (Occupied() ^ Bit(from) ^ Bit(captured)) | Bit(to);
    const u64* bb = Board.bb;
    constexpr int T = Them<Us>;
    const u64 queens = bb[Own<T>(WhiteQueen)];
    if (RookAttacks(k, occ) & (bb[Own<T>(WhiteRook)] | queens)) return false;
    if (BishopAttacks(k, occ) & (bb[Own<T>(WhiteLight)] | bb[Own<T>(WhiteDark)] | queens)) return false;
  }
  return true;
}

namespace {

// A killer is handed out when it is a quiet move (castling included) that
// is playable here.
template <int Us>
bool KillerPlayable(int k) {
  // Killers may stem from another position, so they get the full test. Captures and promotions are
  // refused because the capture stages deal with them.
  return k != 0 && Board.square[To(k)] == 0 && !IsEpOrPromotion(k) && IsPseudoLegal<Us>(k);
}

}  // namespace

// The stage is stored before a killer is returned, so the next call goes on behind it; list stages
// stay put until their list runs dry and then fall through.
template <int Us>
int NextMove() {
  PlyState* st = Current;
  for (;;) switch (st->stage) {
      case StageGenCaptures: {
        st->target = Board.bb[Them<Us>];
        i32* const list = st->moves;
        const int n = int(GenCaptures<Us>(list) - list);
        // Captures failing the exchange test go to the front, the rest behind.
        int front = 0;
        // Partition from the back: after a swap i stays, because the entry brought in from the
        // front is still untested. For A B C with C failing, the list becomes C B A and A is
        // tested next.
        for (int i = n - 1; i >= front;) {
          if (ExchangeTest<Us>(list[i] & 0xffff, 0)) {
            i--;
          } else {
            i32 e = list[i];
            list[i] = list[front];
            list[front] = e;
            front++;
          }
        }
        st->bad_start = st->current = list + front;
        st->stage = StageGoodCaptures;
        [[fallthrough]];
      }
      case StageGoodCaptures:
        if (int m = PickBest()) return m;
        st->stage = StageFirstKiller;
        [[fallthrough]];
      case StageFirstKiller:
        if (KillerPlayable<Us>(st->killer[0])) {
          st->stage = StageSecondKiller;
          return st->killer[0];
        }
        [[fallthrough]];
      case StageSecondKiller:
        // Equal killers would otherwise be handed out twice.
        if (st->killer[1] != st->killer[0] && KillerPlayable<Us>(st->killer[1])) {
          st->stage = StageGenQuiets;
          return st->killer[1];
        }
        [[fallthrough]];
      case StageGenQuiets:
        // Overwrites the good captures, which have all been handed out; the failing ones in front
        // of bad_start survive.
        GenQuiets<Us>(st->bad_start);
        st->current = st->bad_start;
        st->stage = StageQuiets;
        [[fallthrough]];
      case StageQuiets:
        for (;;) {
          int m;
          // Read on each call, so the caller can switch in the middle of a node; the entries from
          // current on are exactly those left.
          if (st->search_flags & PickQuietsUnsorted) {
            m = *st->current & 0xffff;
            if (m) st->current++;
          } else {
            m = PickBest();
          }
          if (!m) break;
          if (m != st->killer[0] && m != st->killer[1]) return m;
        }
        st->stage = StageGenBadCaptures;
        [[fallthrough]];
      // The 0 written at bad_start closes the list of failing captures. It destroys the first
      // quiet entry, so this must wait until the quiets are used up.
      case StageGenBadCaptures:
        *st->bad_start = 0;
        st->current = st->moves;
        st->stage = StageBadCaptures;
        [[fallthrough]];
      case StageBadCaptures:
        return PickBest();
      case StageGenEvasions:
        // A full target makes GenEvasions include quiet blocks and king steps, which ScoreQuiets
        // then orders, killers included, as this path has no killer stages.
        st->target = ~u64(0);
        GenEvasions<Us>(st->moves);
        ScoreQuiets(st->moves);
        st->current = st->moves;
        st->stage = StageEvasions;
        [[fallthrough]];
      case StageEvasions:
        return PickBest();
      case StageGenTargetCaptures:
        // Uses the target set by the caller, which must stay unchanged until GenChecks has run:
        // that generator leaves out target squares, so no capture appears twice.
        GenCaptures<Us>(st->moves);
        st->current = st->moves;
        st->stage = StageTargetCaptures;
        [[fallthrough]];
      case StageTargetCaptures:
        if (int m = PickBest()) return m;
        st->stage = StageGenChecks;
        [[fallthrough]];
      case StageGenChecks:
        GenChecks<Us>(st->moves);
        st->current = st->moves;
        st->stage = StageChecks;
        [[fallthrough]];
      case StageChecks:
        return PickBest();
      default:
        return 0;
    }
}

// The definitions are visible only here, so both colours are instantiated for the other callers.
template bool IsPseudoLegal<White>(int);
template bool IsPseudoLegal<Black>(int);
template bool GivesCheck<White>(int);
template bool GivesCheck<Black>(int);
template bool MoveTouches<White>(int, u64);
template bool MoveTouches<Black>(int, u64);
template bool ExchangeTest<White>(int, int);
template bool ExchangeTest<Black>(int, int);
template bool PassesLegalityFilter<White>(int);
template bool PassesLegalityFilter<Black>(int);
template int NextMove<White>();
template int NextMove<Black>();

// Does not assign slider_att, which the slider tests also read and which must therefore be current
// already.
void FillAttackMaps() {
  PlyState* st = Current;
  const u64 occ = Occupied();
  const u64* bb = Board.bb;
  for (int c = 0; c < 2; c++) {
    u64 a = 0;
    const u64 pawns = bb[WhitePawn + c];
    a |= ForColour(c, [&]<int Us>() { return PawnAttacks<Us>(pawns); });
    for (u64 b = bb[WhiteKnight + c]; b;) a |= KnightAtt[PopLsb(b)];
    a |= KingAtt[KingSquare(c)];
    // Sliders, and the lone pieces between them and the enemy king.
    const int k = KingSquare(c ^ 1);
    u64 x = 0;
    for (u64 b = bb[WhiteLight + c] | bb[WhiteDark + c] | bb[WhiteRook + c] | bb[WhiteQueen + c]; b;) {
      const int s = PopLsb(b);
      const int code = Board.square[s];
      u64 lines = 0;
      if (!IsRook(code)) {
        a |= BishopAttacks(s, occ);
        lines |= BishopLines[s];
      }
      if (!IsBishop(code)) {
        a |= RookAttacks(s, occ);
        lines |= RookLines[s];
      }
      if (lines & Bit(k)) {
        // Exactly one piece of either colour in between counts: an enemy piece is pinned, an own
        // piece can discover a check.
        const u64 p = Between[k][s] & occ;
        if (p && !MoreThanOne(p)) x |= p;
      }
    }
    st->att[c] = a;
    st->xray[c] = x;
  }
  st->eval_key = 0;
}

namespace {

template <int Us>
bool LegalGameMove(int move) {
  const int p = Board.square[From(move)];
  if (p == 0 || (p & 1) != Us) return false;
  if (!IsPseudoLegal<Us>(move) || !PassesLegalityFilter<Us>(move)) return false;
  MakeMove<Us>(move);
  // Asked while the move is on the board, so a king move is judged on its new square. This catches
  // an unanswered check and a king retreating along a slider's line, a square the maps miss
  // because the king itself blocked it.
  const bool attacked = SquareAttacked(KingSquare(Us), Them<Us>);
  UnmakeMove<Us>(move);
  return !attacked;
}

}  // namespace

// Moves occupy 16 bits and 0 means none, so other values are refused before any decoding.
bool IsLegalGameMove(int move) {
  if (move <= 0 || move > 0xffff) return false;
  FillAttackMaps();
  return ForColour(Current->turn, [&]<int Us>() { return LegalGameMove<Us>(move); });
}
