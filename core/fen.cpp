// FEN text to the board and back, the derived fields of the root state, and
// UCI move text.
#include "core/fen.h"

#include <cstdio>
#include <cstring>

#include "core/attacks.h"
#include "core/bits.h"
#include "core/board.h"
#include "core/pst.h"
#include "core/tables.h"

namespace {

int PieceFromLetter(char ch) {
  switch (ch) {
    case 'P': return WhitePawn;
    case 'p': return BlackPawn;
    case 'N': return WhiteKnight;
    case 'n': return BlackKnight;
    case 'B': return WhiteLight;
    case 'b': return BlackLight;
    case 'R': return WhiteRook;
    case 'r': return BlackRook;
    case 'Q': return WhiteQueen;
    case 'q': return BlackQueen;
    case 'K': return WhiteKing;
    case 'k': return BlackKing;
    default: return 0;
  }
}

const char PieceLetter[16] = {'?', '?', 'P', 'p', 'N', 'n', 'B', 'b',
                              'B', 'b', 'R', 'r', 'Q', 'q', 'K', 'k'};

bool IsSpace(char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; }
const char* SkipSpaces(const char* p) {
  while (IsSpace(*p)) p++;
  return p;
}
// End of the text or the start of the move list: no more FEN fields.
bool AtFieldsEnd(const char* p) {
  return *p == 0 || (strncmp(p, "moves", 5) == 0 && (p[5] == 0 || IsSpace(p[5])));
}

// The board part of a FEN before it is accepted.
struct FenPosition {
  BoardState board;
  int turn, castle, ep;
};

// Pieces beyond the initial set must come from promotions, so together with
// the pawns they can number at most 8 per side.  This also bounds the number
// of moves a position can have (the move lists are fixed arrays).
bool MaterialPossible(const BoardState& b, int colour) {
  auto count = [&](int code) { return CountBits(b.bb[code + colour]); };
  auto extra = [](int n, int allowed) { return n > allowed ? n - allowed : 0; };
  int promoted = extra(count(WhiteKnight), 2) + extra(count(WhiteLight), 1) +
                 extra(count(WhiteDark), 1) + extra(count(WhiteRook), 2) +
                 extra(count(WhiteQueen), 1);
  return count(WhitePawn) + promoted <= 8;
}

// Reads the placement, side, castling and en-passant fields.  Returns the
// reason for a rejection or nullptr.  Never reads past the terminating NUL.
const char* ParseFen(const char* p, FenPosition& f) {
  memset(&f, 0, sizeof f);
  p = SkipSpaces(p);
  for (int rank = 7; rank >= 0; rank--) {
    int file = 0;
    while (file < 8) {
      char ch = *p;
      if (ch == 0 || IsSpace(ch) || ch == '/') return "a rank has fewer than 8 squares";
      p++;
      if (ch >= '1' && ch <= '8') {
        file += ch - '0';
        if (file > 8) return "a rank has more than 8 squares";
        continue;
      }
      int code = PieceFromLetter(ch);
      if (!code) return "unknown piece letter";
      int sq = MakeSquare(file, rank);
      if (!IsLight(sq) && (code == WhiteLight || code == BlackLight)) code += 2;
      f.board.square[sq] = u8(code);
      f.board.bb[code] |= Bit(sq);
      f.board.bb[code & 1] |= Bit(sq);
      file++;
    }
    if (rank > 0) {
      if (*p != '/') return *p == 0 || IsSpace(*p) ? "fewer than 8 ranks"
                                                   : "a rank has more than 8 squares";
      p++;
    } else if (*p && !IsSpace(*p)) {
      return *p == '/' ? "more than 8 ranks" : "a rank has more than 8 squares";
    }
  }

  p = SkipSpaces(p);
  if ((*p != 'w' && *p != 'b') || (p[1] && !IsSpace(p[1]))) return "missing side to move";
  f.turn = *p == 'b' ? Black : White;
  p = SkipSpaces(p + 1);

  // Castling: a leading '-' is stepped over, then K, Q, k and q are taken
  // where they stand next, each at most once and only in this order; the
  // first other character ends them and the rest of the field is not read.
  if (!AtFieldsEnd(p)) {
    const char order[] = "KQkq";
    const int flag[4] = {1, 4, 2, 8};
    if (*p == '-') p++;
    for (int i = 0; i < 4; i++)
      if (*p == order[i]) {
        f.castle |= flag[i];
        p++;
      }
    while (*p && !IsSpace(*p)) p++;
    p = SkipSpaces(p);
  }
  // A right whose king and rook are not at home cannot be used: drop it.
  const u8* sq = f.board.square;
  if (sq[4] != WhiteKing || sq[7] != WhiteRook) f.castle &= ~1;
  if (sq[4] != WhiteKing || sq[0] != WhiteRook) f.castle &= ~4;
  if (sq[60] != BlackKing || sq[63] != BlackRook) f.castle &= ~2;
  if (sq[60] != BlackKing || sq[56] != BlackRook) f.castle &= ~8;

  // En passant: kept only when a pawn of the side to move can capture there.
  if (!AtFieldsEnd(p) && p[0] >= 'a' && p[0] <= 'h' && p[1] >= '1' && p[1] <= '8') {
    int ep = (p[0] - 'a') + 8 * (p[1] - '1');
    int them = f.turn ^ 1, behind = ep ^ 8;
    bool rankOk = RankOf(ep) == (f.turn == White ? 5 : 2);
    if (rankOk && sq[ep] == 0 && sq[behind] == WhitePawn + them &&
        ((FileOf(behind) > 0 && sq[behind - 1] == WhitePawn + f.turn) ||
         (FileOf(behind) < 7 && sq[behind + 1] == WhitePawn + f.turn)))
      f.ep = ep;
  }

  for (int c = 0; c < 2; c++) {
    if (CountBits(f.board.bb[WhiteKing + c]) != 1) return "not exactly one king per side";
    if (!MaterialPossible(f.board, c)) return "more pieces than promotions allow";
  }
  if ((f.board.bb[WhitePawn] | f.board.bb[BlackPawn]) & (Rank[0] | Rank[7]))
    return "pawn on the first or last rank";
  int them = f.turn ^ 1;
  if (SquareAttacked(f.board, Lsb(f.board.bb[WhiteKing + them]), f.turn))
    return "the side not to move is in check";
  return nullptr;
}

}  // namespace

bool ReadFen(const char* text, const char** error) {
  FenPosition f;
  const char* reason = text ? ParseFen(text, f) : "empty";
  if (reason) {
    if (error) *error = reason;
    return false;
  }
  Current = StateStack;
  memset(&Board, 0, sizeof Board);
  memset(StateStack, 0, sizeof(PlyState));
  memcpy(Board.square, f.board.square, sizeof Board.square);
  StateStack[0].turn = u8(f.turn);
  StateStack[0].castle_flags = u8(f.castle);
  StateStack[0].ep_square = u8(f.ep);
  SetupPosition();
  if (error) *error = nullptr;
  return true;
}

void SetupPosition() {
  PlyState& st = StateStack[0];
  HistoryCount = 0;
  u64 key = PieceKey[0][0];
  if (st.turn) key ^= SideKey;
  key ^= CastleKey[st.castle_flags];
  if (st.ep_square) key ^= EpKey[st.ep_square & 7];
  u64 pawnKey = CastleKey[st.castle_flags];
  i32 material = 0, pst = 0;
  for (int c = 0; c < 16; c++) Board.bb[c] = 0;
  for (int s = 0; s < 64; s++) {
    int c = Board.square[s];
    if (!c) continue;
    Board.bb[c] |= Bit(s);
    Board.bb[c & 1] |= Bit(s);
    key ^= PieceKey[c][s];
    if (IsPawn(c) || IsKing(c)) pawnKey ^= PieceKey[c][s];
    material += MaterialWeight[c];
    pst += PST[c][s];
  }
  const u64 occ = Occupied();
  for (int s = 0; s < 64; s++) {
    int c = Board.square[s];
    if (IsBishop(c)) st.slider_att[s] = BishopAttacks(s, occ);
    else if (IsRook(c)) st.slider_att[s] = RookAttacks(s, occ);
    else if (IsQueen(c)) st.slider_att[s] = QueenAttacks(s, occ);
  }
  for (int colour = 0; colour < 2; colour++) {
    const u64* bb = Board.bb;
    if (CountBits(bb[WhiteKnight + colour]) > 2 || CountBits(bb[WhiteLight + colour]) > 1 ||
        CountBits(bb[WhiteDark + colour]) > 1 || CountBits(bb[WhiteRook + colour]) > 2 ||
        CountBits(bb[WhiteQueen + colour]) > 2)
      material |= MaterialOverflow;
  }
  st.key = key;
  st.pawn_key = pawnKey;
  st.material = material;
  st.pst = pst;
  st.capture = 0;
  st.killer[0] = st.killer[1] = 0;
  st.reversible = 0;
  KeyHistory[0] = key;
}

char* WriteFen(char* out, size_t cap) {
  char buf[128];
  int n = 0;
  for (int rank = 7; rank >= 0; rank--) {
    int empty = 0;
    for (int file = 0; file < 8; file++) {
      int c = Board.square[MakeSquare(file, rank)];
      if (!c) {
        empty++;
        continue;
      }
      if (empty) buf[n++] = char('0' + empty), empty = 0;
      buf[n++] = PieceLetter[c];
    }
    if (empty) buf[n++] = char('0' + empty);
    if (rank) buf[n++] = '/';
  }
  buf[n++] = ' ';
  buf[n++] = Current->turn ? 'b' : 'w';
  buf[n++] = ' ';
  int cf = Current->castle_flags;
  if (cf & 1) buf[n++] = 'K';
  if (cf & 4) buf[n++] = 'Q';
  if (cf & 2) buf[n++] = 'k';
  if (cf & 8) buf[n++] = 'q';
  if (!(cf & 15)) buf[n++] = '-';
  buf[n++] = ' ';
  if (Current->ep_square) {
    buf[n++] = char('a' + FileOf(Current->ep_square));
    buf[n++] = char('1' + RankOf(Current->ep_square));
  } else {
    buf[n++] = '-';
  }
  snprintf(buf + n, sizeof buf - size_t(n), " %d 1", Current->reversible);
  if (cap) snprintf(out, cap, "%s", buf);
  return out;
}

void MoveToString(int move, char* out) {
  int from = From(move), to = To(move);
  out[0] = char('a' + FileOf(from));
  out[1] = char('1' + RankOf(from));
  out[2] = char('a' + FileOf(to));
  out[3] = char('1' + RankOf(to));
  int n = 4;
  if (IsPromotion(move)) {
    switch (Kind(move)) {
      case KindPromoQueen: out[n++] = 'q'; break;
      case KindPromoRook: out[n++] = 'r'; break;
      case KindPromoLight:
      case KindPromoDark: out[n++] = 'b'; break;
      default: out[n++] = 'n'; break;
    }
  }
  out[n] = 0;
}

int StringToMove(const char* text) {
  // Each character is checked before the next is read, so a short or
  // malformed text gives 0 (no move) without reading past its end.
  for (int i = 0; i < 4; i++) {
    char lo = (i & 1) ? '1' : 'a', hi = (i & 1) ? '8' : 'h';
    if (text[i] < lo || text[i] > hi) return 0;
  }
  int from = (text[0] - 'a') + 8 * (text[1] - '1');
  int to = (text[2] - 'a') + 8 * (text[3] - '1');
  if (from == to) return 0;
  int move = from * 64 + to;
  int piece = Board.square[from];
  if (IsKing(piece) && (from - to == 2 || to - from == 2)) move |= FlagCastling;
  if (Current->ep_square && IsPawn(piece) && to == Current->ep_square) move |= FlagEP;
  switch (text[4]) {
    case 'q': move |= FlagPromoQueen; break;
    case 'r': move |= FlagPromoRook; break;
    case 'n': move |= FlagPromoKnight; break;
    case 'b': move |= IsLight(to) ? FlagPromoLight : FlagPromoDark; break;
    default: break;
  }
  return move;
}
