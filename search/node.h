// The steps the five searches (quiescence, zero-window, evasion, PV, root)
// share, each written once: the margins and depths of their prunings, the
// early ends of a node, the table probes of a zero-window node, the
// extensions and the singular test, the back move, the promotion threat, the
// capture-target ladder, the stalemate store, and the move step (the
// late-move reduction, the child's search and its re-search).
#pragma once
#include <algorithm>

#include "core/board.h"
#include "core/tables.h"
#include "core/types.h"
#include "eval/evaluate.h"
#include "search/hash.h"
#include "search/mate.h"
#include "search/search.h"

// ---- Margins and depths of the prunings, reductions and extensions

// Depths are in half-plies (a move costs 2), margins in centipawns.

// Static return (reverse futility) of a zero-window node: the static score
// less the margin still reaches beta, up to this depth.
constexpr int StaticReturnMaxDepth = 13;
constexpr int StaticReturnMargin(int depth) { return 90 + 8 * depth + 32 * std::max(depth - 5, 0); }

// Razoring: a static score this far below beta, up to this depth, leaves
// the node to the quiescence search.
constexpr int RazorMargin = 50;
constexpr int RazorMaxDepth = 3;

// From this depth a zero-window node's result stays within its window (the
// fail-low start is beta - 1, a cutoff is at most beta).
constexpr int FailHardDepth = 10;

// Internal iterative deepening: from this depth (zero-window node, PV node),
// searched this much shallower, unless the table's bound is at most the
// slack shallower (zero-window node, PV node).  The PV node's first try goes
// down by PvIidStep, or by PvIidStepNoMove without a hash move, and then tries
// PvIidTries zero windows PvIidWindow << i below alpha.
constexpr int IidMinDepth = 12;
constexpr int PvIidMinDepth = 6;
constexpr int IidReduction = 8;
constexpr int IidHashSlack = 12;
constexpr int PvIidHashSlack = 8;
constexpr int PvIidStep = 4;
constexpr int PvIidStepNoMove = 2;
constexpr int PvIidTries = 5;
constexpr int PvIidWindow = 8;

// Null move: from this depth, with the static score at most the margin below
// beta, searched this much shallower.  Below NullMovePromotionDepth not
// against an enemy pawn ready to promote; not against an upper bound below
// beta at most NullMoveHashSlack shallower; from NullMoveDeepDepth only with
// the hash move's lower bound at beta, below it the null move's cutoff is
// stored.
constexpr int NullMoveMinDepth = 4;
constexpr int NullMoveMargin = 3;
constexpr int NullMoveReduction = 8;
constexpr int NullMovePromotionDepth = 10;
constexpr int NullMoveHashSlack = 10;
constexpr int NullMoveDeepDepth = 12;

// The hash move's child plays no null move when the move's lower bound is at
// beta and at most this much shallower than the node.
constexpr int HashMoveNoNullSlack = 12;

// Singular test of the hash move: from this depth below the root in
// zero-window nodes, from PvSingularMinDepth in PV nodes and at the root.
constexpr int SingularMinDepth = 16;
constexpr int PvSingularMinDepth = 12;

// Extensions: a checking move (zero-window and evasion nodes, PV nodes and
// the root), the only legal reply to a check (PV and evasion nodes).
constexpr int CheckExtension = 1;
constexpr int PvCheckExtension = 2;
constexpr int SingleReplyExtension = 2;

// Below this depth a passed-pawn push (PasserPushExtended) and the hash
// move's recapture on the square just moved to (zero-window node, by
// RecaptureExtension) are extended.
constexpr int ExtensionMaxDepth = 16;
constexpr int RecaptureExtension = 2;

// The PV hash is probed by zero-window nodes from this depth.
constexpr int PvHashProbeDepth = 20;

// Late-move pruning: quiet moves after this many in the node are not
// searched (unless they check, or touch the null move's threat).
constexpr int LateMoveCount(int depth) { return depth * depth / 6 + 3; }

// Futility mode of a zero-window node, up to FutilityMaxDepth: with the
// static score + FutilityMargin + FutilityBase below beta only captures and
// checks are tried, and pawn captures only while the static score +
// PawnCaptureMargin reaches beta.
constexpr int FutilityMaxDepth = 19;
constexpr int FutilityBase = 70;
constexpr int FutilityMargin(int depth) { return 8 * (depth + 4 * std::max(depth - 7, 0)); }
constexpr int PawnCaptureMargin(int depth) { return 32 * depth + 200; }

// A quiet move whose expected gain (the gain table) + GainMargin leaves the
// static score below beta is not searched, up to GainFutilityMaxDepth (in
// the quiescence search in check: at alpha or below, at any depth).
constexpr int GainMargin = 10;
constexpr int GainFutilityMaxDepth = 3;

// Futility of late moves (after LateFutilityCount of them), the margin less
// LateFutilityStep per doubling of the move number: by the expected gain
// before the move (up to FutilityMaxDepth) and by the child's static score
// after it, + ChildFutilityBase (up to ChildFutilityMaxDepth).
constexpr int LateFutilityCount = 7;
constexpr int LateFutilityStep = 25;
constexpr int ChildFutilityBase = 90;
constexpr int ChildFutilityMaxDepth = 13;
// The test by the child's static score in a zero-window node's move loop,
// for a move made and evaluated: it is not searched (nor handed to a split
// point) when the bound is below beta.
constexpr bool ChildFutilityApplies(bool givesCheck, int count, int searchDepth) {
  return !givesCheck && count > LateFutilityCount && searchDepth <= ChildFutilityMaxDepth;
}
inline int ChildFutilityBound(int depth, int count, int childScore) {
  return FutilityMargin(depth) - childScore - LateFutilityStep * FloorLog2(count) + ChildFutilityBase;
}

// Moves that lose more than PruneExchangeBound in the exchange on their
// destination: not searched up to ExchangePruningMaxDepth (quiet moves, with
// pieces on the board, and target captures), nor in the quiescence search.
// Bad captures are not searched up to BadCaptureMaxDepth.
constexpr int PruneExchangeBound = -50;
constexpr int ExchangePruningMaxDepth = 9;
constexpr int BadCaptureMaxDepth = 5;

// Late-move reduction (LateMoveDepth): from this depth, from the fourth move
// on (the second in check), never below ReductionFloor.
constexpr int ReductionMinDepth = 6;
constexpr int ReductionFloor = 3;

// A zero-window node in check takes the lower bound of an entry at most this
// much shallower; up to EvasionTargetsMaxDepth it tries only the evasions
// that capture enough (EvasionTargets).
constexpr int EvasionHashSlack = 8;
constexpr int EvasionTargetsMaxDepth = 3;

// Quiescence search: the stand-pat score is the static score + StandPatBonus.
// Quiet checks are tried at depth 0 and above, and at depths -1 and -2 while
// the static score + QCheckMargin reaches alpha.  Up to QGainMoves quiet moves
// of a large expected gain are tried when nothing else can win material and
// the static score + QGainMargin reaches alpha; they must gain what alpha
// asks for above the static score, + QGainSlack.  In check, quiet evasions
// after the QEvasionCount-th evasion are tried only when they check.
constexpr int StandPatBonus = 3;
constexpr int QCheckMargin = 50;
constexpr int QGainMargin = 30;
constexpr int QGainSlack = 6;
constexpr int QGainMoves = 3;
constexpr int QEvasionCount = 3;

// ---- Early ends

// The mate-distance bounds, the end of the state stack and the draw rules of
// a node searched inside (alpha, beta) (a zero-window node: alpha = beta - 1).
// Returns true with the node's result in *value.
inline bool NodeEndsByRule(int alpha, int beta, int* value) {
  const int ply = Ply();
  if (-MateValue + ply >= beta) return *value = beta, true;
  if (MateValue - ply <= alpha) return *value = alpha, true;
  if (ply >= 126) {
    Evaluate();
    return *value = Current->score, true;
  }
  if (DrawByRule()) return *value = 0, true;
  return false;
}

// ---- Table probes of a zero-window node (in check or not)

// What the main-table probe found: a copy of the position's entry (all zero
// when there is none) and whether a bound decides the node.
struct TableProbe {
  bool found = false;
  bool ends = false;  // the node ends with value
  int value = 0;
  HashEntry entry{};
};

// The entry's date is refreshed.  An upper bound below beta at depth ends the
// node (st->best keeps the move of the flags); otherwise the entry's move, if
// any, becomes hashMove and st->best, and a lower bound at beta or above at
// depth ends the node, unless a move is needed and the entry has none.
inline TableProbe ProbeTable(int beta, int depth, int flags, int& hashMove) {
  TableProbe t;
  hashMove = FlagsMove(flags);
  Current->best = hashMove;
  HashEntry* const entry = HashCopy(Current->key, &t.entry);
  if (!entry) return TableProbe{};
  RefreshDate(entry);
  t.found = true;
  const HashEntry& h = t.entry;
  if (h.high < beta && h.high_depth >= depth) {
    t.ends = true;
    t.value = h.high;
    return t;
  }
  if (h.move) Current->best = hashMove = h.move;
  if (h.low >= beta && h.low_depth >= depth && (h.move || !(flags & FlagNeedMove))) {
    t.ends = true;
    t.value = h.low;
  }
  return t;
}

// The PV-hash probe of a deep zero-window node (PvHashProbeDepth and more): an entry
// at depth ends the node with its exact score (its move becomes st->best),
// unless a move is needed; an entry with a move deeper than the hash move's
// bound replaces the hash move and its bound.  Returns true with *value when
// the node ends.
inline bool PvHashEndsNode(int depth, int flags, int& hashMove, int& hashLow, int& hashLowDepth, int* value) {
  if (depth < PvHashProbeDepth) return false;
  PvHashEntry p;
  if (!TakePvHashEntry(&p)) return false;
  if (p.depth >= depth) {
    if (p.move) Current->best = p.move;
    if (!(flags & FlagNeedMove)) return *value = p.value, true;
  }
  if (p.move && p.depth > hashLowDepth) {
    Current->best = hashMove = p.move;
    hashLowDepth = p.depth;
    hashLow = p.value;
  }
  return false;
}

// ---- Extensions

// A passed pawn pushed from its sixth or seventh rank below ExtensionMaxDepth is
// extended: by one half-ply off the principal variation, by two on it (the
// PV and root searches).
template <int Us> inline bool PasserPushExtended(int move, int depth) {
  return depth < ExtensionMaxDepth && PassedPawnPush<Us>(move);
}
template <int Us> inline int PasserExtension(int move, int depth) {
  return PasserPushExtended<Us>(move, depth) ? 1 : 0;
}
template <int Us> inline int PvPasserExtension(int move, int depth) {
  return PasserPushExtended<Us>(move, depth) ? 2 : 0;
}

// ---- Singular test of the hash move (the first move at the root)

// The extensions a singular move earns: the weak level when every other move
// stays a little below the reference value, the strong level when they stay
// far below it.  Below the root the levels shrink with the extension given to
// the move that led to the node; at the root they are 1 and 2.
struct SingularLevels {
  int weak, strong;
};
constexpr SingularLevels SingularLevelsAfter(int flags) {
  const int led = FlagsExtension(flags);
  return {led == 0 ? 2 : 1, led == 0 ? 3 : led == 1 ? 2 : 1};
}
constexpr SingularLevels RootSingularLevels{1, 2};

// Depth of the searches without the move.
constexpr int SingularDepth(int depth) { return depth - std::min(depth / 2, 12); }

// The extension after the test reached level (0 none, 1 weak, 2 strong).
constexpr int SingularRaise(int ext, int level, SingularLevels levels) {
  return level >= 2 ? std::max(ext, levels.strong) : level == 1 ? std::max(ext, levels.weak) : ext;
}

// The two tests, from the level the move holds already (0, or 1 when it is
// extended to the weak level anyway, which skips the weak test): do the other
// moves stay below reference - min(depth / 2, 16), then below
// reference - min(depth, 32)?  excluded(bound, depth) is the node's search
// without the move; proved(level, bound, depth) hears of each level as it is
// reached, with what the other moves score at most (bound) at that depth.
// Returns the level reached.
template <typename Excluded, typename Proved>
inline int SingularLadder(int reference, int depth, int level, Excluded&& excluded, Proved&& proved) {
  const int sDepth = SingularDepth(depth);
  if (level == 0) {
    const int b1 = reference - std::min(depth / 2, 16);
    if (excluded(b1, sDepth) >= b1) return 0;
    level = 1;
    proved(1, b1 - 1, sDepth);
  }
  const int b2 = reference - std::min(depth, 32);
  if (excluded(b2, sDepth) < b2) {
    level = 2;
    proved(2, b2 - 1, sDepth);
  }
  return level;
}

// Singular extension of the hash move below the root: tested while the
// extension is below the strong level and the hash move's bound (reference,
// from hashDepth) is as deep as the searches without it.  Returns the
// extension, raised to the level reached.
template <typename Excluded, typename Proved>
inline int SingularExtension(int ext, int depth, int flags, int reference, int hashDepth, Excluded&& excluded,
                             Proved&& proved) {
  const SingularLevels levels = SingularLevelsAfter(flags);
  if (ext >= levels.strong || hashDepth < SingularDepth(depth)) return ext;
  const int level = SingularLadder(reference, depth, ext >= levels.weak ? 1 : 0, excluded, proved);
  return SingularRaise(ext, level, levels);
}

// For the searches that keep no record of what the test proved.
inline constexpr auto NoSingularRecord = [](int, int, int) {};

// The node's search without the move, in check (over the evasions) or not.
template <int Us> inline int ExcludedMoveValue(bool inCheck, int beta, int depth, int excluded) {
  return inCheck ? ExcludedMoveEvasion<Us>(beta, depth, excluded) : ExcludedMoveSearch<Us>(beta, depth, excluded);
}

// ---- Back move

// The move that would undo the side to move's previous move, when a draw is
// not good enough (alpha >= 0), else 0.  Only a plain move (KindNormal) made
// after the last irreversible one is undone, and the undoing move needs its
// destination (the old origin) empty: otherwise its word would be a capture's.
inline int BackMoveAt(int alpha) {
  if (alpha < 0 || Current->reversible < 2 || Current == StateStack) return 0;
  const int prev = (Current - 1)->move;
  if (!prev || Kind(prev) != KindNormal) return 0;
  const int m = (To(prev) << 6) | From(prev);
  return Board.square[To(m)] == 0 ? m : 0;
}

// ---- Promotion threat

// Enemy pawns on their own seventh rank (one step from promoting).
template <int Us> inline u64 EnemySeventhPawns() {
  return Board.bb[Own<Them<Us>>(WhitePawn)] & RelativeRankMask<Them<Us>>(6);
}

// An enemy pawn on its own seventh rank with the square ahead of it empty.
template <int Us> inline bool EnemyPawnCanPromote() {
  const u64 pawns = EnemySeventhPawns<Us>();
  const u64 ahead = PushUp<Them<Us>>(pawns);
  return (ahead & ~Occupied()) != 0;
}

// ---- Capture targets

// Removes piece classes from the capture targets (Current->target) while
// alpha is out of reach of what capturing them could win over the static
// score e; best takes the bound of the last rung taken.
template <int Us> inline void DeltaLadder(int alpha, int e, int& best) {
  constexpr int T = Them<Us>;
  u64& target = Current->target;
  if (alpha < e + 200) return;
  target &= ~Board.bb[Own<T>(WhitePawn)];
  best = e + 200;
  if (alpha < e + 500) return;
  target &= ~(Board.bb[Own<T>(WhiteKnight)] | Board.bb[Own<T>(WhiteLight)] | Board.bb[Own<T>(WhiteDark)]);
  best = e + 500;
  if (alpha < e + 700) return;
  target &= ~Board.bb[Own<T>(WhiteRook)];
  best = e + 700;
  if (alpha < e + 1400) return;
  target &= ~Board.bb[Own<T>(WhiteQueen)];
  best = e + 1400;
}

// The targets of a side in check: every square, or, with alpha at e - 10 or
// above, only captures of the enemy's pieces worth the margin (and promotions
// by a push); best then takes the bound of the rung reached.
template <int Us> inline void EvasionTargets(int alpha, int e, int& best) {
  Current->target = ~u64(0);
  if (alpha < e - 10) return;
  Current->target = Board.bb[Them<Us>];
  best = e - 10;
  DeltaLadder<Us>(alpha, e, best);
}

// ---- Stores

// No legal move and not in check: the exact draw, at the deepest depth.
inline void StoreStalemate() {
  HashStoreUpper(0, 127);
  HashStoreLower(0, 0, 127);
}

// ---- The move step

// Late-move reduction: the depth a late quiet move is searched at first, one
// rule for every kind of node.  Off the principal variation from the fourth
// move on, in check from the second, from ReductionMinDepth and for a move
// not extended; the reduction grows with the logarithm of the move number,
// one half-ply less on the principal variation and one more in check, and
// leaves at least ReductionFloor.  Otherwise the child depth, depth + ext - 2.
enum ReductionNode { ZeroWindowNode, InCheckNode, PvNode };
constexpr int LateMoveDepth(int depth, int ext, int count, ReductionNode node) {
  const int newDepth = depth + ext - 2;
  const int fromMove = node == InCheckNode ? 2 : 4;
  if (depth < ReductionMinDepth || ext != 0 || count < fromMove) return newDepth;
  const int offset = node == PvNode ? 1 : node == InCheckNode ? -1 : 0;
  return std::max(ReductionFloor, newDepth + offset - FloorLog2(count));
}

// How a made move's child is searched.
enum ChildWindow {
  // A zero-window node: the zero window at beta, searched again at the full
  // depth without a null move when the reduced search reaches beta.
  ZeroWindowChild,
  // A PV node's later move: the zero window at alpha, then the PV search over
  // (alpha, beta) at the full depth when it beats alpha.
  ZeroThenPvChild,
  // A PV node's first move (see PvMoveWindow): the PV search over
  // (alpha, beta) at once, at the depth reduced (which then equals full).
  PvChild,
};

// The window of a PV node's move: the first move, and a move whose child is
// a quiescence search, take the PV search at once.
constexpr ChildWindow PvMoveWindow(bool firstMove, int reduced) {
  return reduced > 1 && !firstMove ? ZeroThenPvChild : PvChild;
}

// The window, the two depths and the flags of a child search.  flags are the
// zero-window child's (ChildFlags after an evaluation by the node, else
// ChildFlagsEvaluate); a PV child takes ExtensionFlags(ext).
struct ChildStep {
  int alpha, beta;  // beta = alpha + 1 for ZeroWindowChild
  int reduced, full;
  int ext;
  int flags;
};

// Runs the PV re-search as it is (see SearchChild).
inline constexpr auto PlainResearch = [](auto&& research) { return research(); };

// The search of the child of the move just made, from the node's side (the
// value is negated): the reduced search, and the re-search the window asks
// for.  research(search) runs the PV re-search of a ZeroThenPvChild (the root
// keeps its bookkeeping around it) and returns its value.
template <int Us, typename Research = decltype(PlainResearch)>
inline int SearchChild(ChildWindow window, const ChildStep& c, Research research = PlainResearch) {
  constexpr int They = Them<Us>;
  auto pv = [&](int depth) { return -PvSearch<They>(-c.beta, -c.alpha, depth, ExtensionFlags(c.ext)); };
  if (window == PvChild) return pv(c.reduced);
  int v = -ZeroWindowSearch<They>(-c.alpha, c.reduced, c.flags);
  if (v <= c.alpha) return v;
  if (window == ZeroThenPvChild) return research([&] { return pv(c.full); });
  if (c.reduced < c.full) v = -ZeroWindowSearch<They>(-c.alpha, c.full, c.flags | FlagNoNull);
  return v;
}

// The whole step: make the move, search its child, unmake it.
template <int Us, typename Research = decltype(PlainResearch)>
inline int SearchMove(int move, ChildWindow window, const ChildStep& c, Research research = PlainResearch) {
  MakeSearchMove<Us>(move);
  const int v = SearchChild<Us>(window, c, research);
  UnmakeMove<Us>(move);
  return v;
}

// ---- Small tests of the move loops

// Gain table entry of a quiet move (moving piece, origin and destination).
inline int GainOf(int move) { return Gain[Board.square[From(move)]][move & 0xfff]; }

// The side has a piece other than pawns and its king.
template <int Us> inline bool HasPieces() {
  return (Board.bb[Us] & ~(Board.bb[Own<Us>(WhitePawn)] | Board.bb[Own<Us>(WhiteKing)])) != 0;
}
