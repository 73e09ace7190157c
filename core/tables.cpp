// Precomputed tables of the board layer.  Everything here is built once per
// process by InitTables; only the sliding-attack table is shared (the master
// fills the mapping, a child maps the master's copy).
#include "core/tables.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/bits.h"
#include "platform/platform.h"

u64 SameFile[64], SameRank[64], SameDiag[64], SameAnti[64];
u64 RookLines[64], BishopLines[64], QueenLines[64];
u64 BishopMask[64], RookMask[64];
u64 KingAtt[64], KingZone[64], KnightAtt[64], KnightPairs[64];
u64 PawnAtt[2][64];
// Both include the neighbouring squares on the same rank: AdjacentUp of e4 is d4 to d8 and f4 to
// f8.
u64 AdjacentUp[64], AdjacentDown[64];
u64 FileUp[64], FileDown[64];
u64 CentreDiag[64];
u64 Between[64][64];
// The whole line through two aligned squares, to the board edges but without the two squares
// themselves; zero when they are not aligned. Line[a1][d4] holds b2, c3, e5, f6, g7 and h8, while
// Between holds only b2 and c3.
u64 Line[64][64];
u64 RanksAbove[8], RanksBelow[8], FilesRight[8], FilesLeft[8], AdjacentFiles[8];
u64 FileTriple[3][8];

u64* SliderTable;
int BishopShift[64], RookShift[64];
int BishopOffset[64], RookOffset[64];

// Magic multipliers, found once offline by a random search over sparse
// candidates and checked collision-free for these masks and shifts (the
// tests rebuild every subset and compare with the ray-walking attacks).
u64 BishopMagic[64] = {
    0x48610528020080ULL, 0xc4100212410004ULL, 0x4180181002010ULL, 0x222408504008020ULL,
    0x2041104000060000ULL, 0x8220600a0814ULL, 0x8009140202404804ULL, 0x113040080880800ULL,
    0x104040054400820aULL, 0x20080200920201ULL, 0x208100100411400ULL, 0x60a080800203ULL,
    0x10340520000030ULL, 0x2440144120500040ULL, 0x508442208040400ULL, 0xc401004420880801ULL,
    0x808c04002240400ULL, 0x2580010c2880040ULL, 0x4002088021240ULL, 0x2890200104008000ULL,
    0x1008220402080008ULL, 0x802004108290401ULL, 0x2880811450020aULL, 0x81a020880810ULL,
    0x4042400020080200ULL, 0x24708084010801ULL, 0x4080100080a1020ULL, 0xa004044004010200ULL,
    0x20040402c010040ULL, 0x100282c1080104ULL, 0x2204002011002ULL, 0x111020840220100ULL,
    0xf045005202104ULL, 0x80900442080825ULL, 0x5010404042080208ULL, 0x5002004041140100ULL,
    0x342100240840040ULL, 0x40880a00004102ULL, 0x2001444400010101ULL, 0x8002240044010040ULL,
    0x822023029000ULL, 0x300420220005166ULL, 0x8050c0048000400ULL, 0x20000201802c100ULL,
    0x6401400903004210ULL, 0x220181000420021ULL, 0x5082084000100ULL, 0x4182088200100ULL,
    0x8000440404421000ULL, 0x5282450090100020ULL, 0x404208088214001ULL, 0x5080000184142180ULL,
    0x8213805112022005ULL, 0x4006041122020004ULL, 0x1022084208004010ULL, 0x470a40104002108ULL,
    0x1020200440248b4ULL, 0x80019004202a018ULL, 0x8a0810c190400ULL, 0x4001404053209800ULL,
    0x3000100450020220ULL, 0x401002002022200ULL, 0xa00304010408ULL, 0x2090c46104040010ULL,
};
u64 RookMagic[64] = {
    0x800011400080a6ULL, 0x4000100120004eULL, 0x80100008600082ULL, 0x1080100004800802ULL,
    0x2080080004008002ULL, 0xa00040600104811ULL, 0x480020000802100ULL, 0x410001000080402aULL,
    0x2800082400020ULL, 0x4868400020100040ULL, 0x9082001080204204ULL, 0x2004800801801000ULL,
    0x201000802041100ULL, 0x202000408020190ULL, 0xd314000408010210ULL, 0xc422800080204900ULL,
    0x9100a28001400080ULL, 0x10810040002100ULL, 0x1201010040102000ULL, 0x18008008100280ULL,
    0x2020004081021ULL, 0xd000808004000200ULL, 0x8405140042081021ULL, 0x920020004008041ULL,
    0x2190248004c000ULL, 0x200040005001ULL, 0x2010001080200085ULL, 0x20100080080080ULL,
    0x448008080040008ULL, 0x202000200080410ULL, 0x92001200184409ULL, 0x8480802080034d00ULL,
    0x800400022800090ULL, 0x1030002000404001ULL, 0x20104101002001ULL, 0x8100401202000822ULL,
    0x1028800800800400ULL, 0x30800400800200ULL, 0xc811004000802ULL, 0x254040082000061ULL,
    0x9801008000410020ULL, 0x12020005008c001ULL, 0xc90c200104410010ULL, 0x210000804004040ULL,
    0xc38020004004040ULL, 0x2844010002004040ULL, 0x9000100208040001ULL, 0x4480008120420004ULL,
    0x80784002800080ULL, 0x410002000400040ULL, 0x1006402001001100ULL, 0x1050108a2100100ULL,
    0x84080005011100ULL, 0x812000400800280ULL, 0x2020083110120400ULL, 0x4081040200ULL,
    0x1202401021890202ULL, 0x2c02001500842442ULL, 0x2004008108022ULL, 0x4004850010006009ULL,
    0x31001002080005ULL, 0x81000400020801ULL, 0x800104088220104ULL, 0x4810002401084882ULL,
};

u64 SideKey;
u64 EpKey[8];
u64 CastleKey[16];
u64 PieceKey[16][64];

u64 Kpk[2][64][64];

// A move from or to one of these squares loses the rights of the king or
// rook standing there originally.
const u8 CastleMask[64] = {
    0xfb, 0xff, 0xff, 0xff, 0xfa, 0xff, 0xff, 0xfe,  // a1 .. h1
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xf7, 0xff, 0xff, 0xff, 0xf5, 0xff, 0xff, 0xfd,  // a8 .. h8
};

i32 MvvLva[16][16];

// Indexed by piece code, so each value appears once per colour, and the bishops' four times. The
// king's value exceeds all other material of a starting side together.
const int PieceValue[16] = {0,   0,   90,  90,  325, 325, 325,   325,
                            325, 325, 510, 510, 975, 975, 30000, 30000};

namespace {

// Number of king steps on an empty board: the larger of the file and rank differences, so a1 to c2
// is 2.
int Distance(int a, int b) {
  int df = std::abs(FileOf(a) - FileOf(b)), dr = std::abs(RankOf(a) - RankOf(b));
  return df > dr ? df : dr;
}

int Sign(int x) { return (x > 0) - (x < 0); }

// Walks from s in direction (df, dr), adding squares up to and including the
// first occupied one.
u64 Ray(int s, u64 occ, int df, int dr) {
  u64 att = 0;
  for (int f = FileOf(s) + df, r = RankOf(s) + dr; f >= 0 && f < 8 && r >= 0 && r < 8;
       f += df, r += dr) {
    int t = MakeSquare(f, r);
    att |= Bit(t);
    // The blocker is added before stopping, whatever its colour, so callers must remove their own
    // pieces from the result.
    if (occ & Bit(t)) break;
  }
  return att;
}

void InitMasks() {
  for (int s = 0; s < 64; s++) {
    int f = FileOf(s), r = RankOf(s);
    SameFile[s] = SameRank[s] = SameDiag[s] = SameAnti[s] = 0;
    KingAtt[s] = KingZone[s] = KnightAtt[s] = 0;
    AdjacentUp[s] = AdjacentDown[s] = FileUp[s] = FileDown[s] = 0;
    PawnAtt[0][s] = PawnAtt[1][s] = 0;
    for (int t = 0; t < 64; t++) {
      // No mask built in this loop contains its own square; Line and the slider masks rely on
      // that.
      if (t == s) continue;
      int tf = FileOf(t), tr = RankOf(t);
      int adf = std::abs(tf - f), adr = std::abs(tr - r), d = Distance(s, t);
      if (tf == f) SameFile[s] |= Bit(t);
      if (tr == r) SameRank[s] |= Bit(t);
      // Rank minus file is constant along the a1-h8 direction, rank plus file along the a8-h1
      // direction.
      if (tr - tf == r - f) SameDiag[s] |= Bit(t);
      if (tr + tf == r + f) SameAnti[s] |= Bit(t);
      if (d == 1) KingAtt[s] |= Bit(t);
      if (d <= 2) KingZone[s] |= Bit(t);
      // The distance test rejects a straight step of three, whose differences also add up to 3.
      if (d <= 2 && adf + adr == 3) KnightAtt[s] |= Bit(t);
      if (adf == 1 && tr >= r) AdjacentUp[s] |= Bit(t);
      if (adf == 1 && tr <= r) AdjacentDown[s] |= Bit(t);
      if (tf == f && tr > r) FileUp[s] |= Bit(t);
      if (tf == f && tr < r) FileDown[s] |= Bit(t);
      if (adf == 1 && tr == r + 1) PawnAtt[0][s] |= Bit(t);
      if (adf == 1 && tr == r - 1) PawnAtt[1][s] |= Bit(t);
    }
    RookLines[s] = SameFile[s] | SameRank[s];
    BishopLines[s] = SameDiag[s] | SameAnti[s];
    QueenLines[s] = RookLines[s] | BishopLines[s];
    // Edge squares are dropped because a piece there cannot shorten a ray that ends there anyway.
    // This keeps the number of occupancy subsets small.
    BishopMask[s] = BishopLines[s] & 0x007e7e7e7e7e7e00ULL;
    // A rook standing on an edge still needs the inner squares of that edge, so only the edges it
    // is not on are removed. On a1 the mask keeps a2 to a7 and b1 to g1, 12 squares.
    u64 edges = 0;
    if (f != 0) edges |= File[0];
    if (r != 0) edges |= Rank[0];
    if (f != 7) edges |= File[7];
    if (r != 7) edges |= Rank[7];
    RookMask[s] = RookLines[s] & ~edges;
    // In the a1 and h8 quarters the diagonal running towards the centre is the a1-h8 direction; in
    // the other two it is the a8-h1 direction.
    bool diagQuarter = (f <= 3 && r <= 3) || (f >= 4 && r >= 4);
    CentreDiag[s] = diagQuarter ? SameDiag[s] : SameAnti[s];
  }
  // Needs the complete line and knight masks of every square, hence a second loop.
  for (int s = 0; s < 64; s++) {
    for (int t = 0; t < 64; t++) {
      Between[s][t] = 0;
      Line[s][t] = 0;
      if (QueenLines[s] & Bit(t)) {
        // The test above guarantees that t is aligned with s, so repeated steps must land on it.
        // From a1 to d4 the step is 9, visiting 9 and 18 before stopping at 27.
        int step = Sign(RankOf(t) - RankOf(s)) * 8 + Sign(FileOf(t) - FileOf(s));
        for (int x = s + step; x != t; x += step) Between[s][t] |= Bit(x);
      }
      // Intersecting the two line sets leaves the shared line: the crossing lines would meet it
      // only at s or t, and neither set contains its own square.
      if (BishopLines[s] & Bit(t)) Line[s][t] = BishopLines[t] & BishopLines[s];
      if (RookLines[s] & Bit(t)) Line[s][t] = RookLines[t] & RookLines[s];
    }
    // Squares from which a knight shares at least one target with a knight on s; s itself is
    // included.
    KnightPairs[s] = 0;
    for (int t = 0; t < 64; t++)
      if (KnightAtt[t] & KnightAtt[s]) KnightPairs[s] |= Bit(t);
  }
  for (int i = 0; i < 8; i++) {
    RanksAbove[i] = RanksBelow[i] = FilesRight[i] = FilesLeft[i] = 0;
    for (int j = 0; j < 8; j++) {
      if (j > i) RanksAbove[i] |= Rank[j], FilesRight[i] |= File[j];
      if (j < i) RanksBelow[i] |= Rank[j], FilesLeft[i] |= File[j];
    }
    AdjacentFiles[i] = (i > 0 ? File[i - 1] : 0) | (i < 7 ? File[i + 1] : 0);
    int a, b, c;
    // Three neighbouring files ordered from the board edge inwards, mirrored between the two
    // wings: file d gives c, d, e and file e gives f, e, d. On the a and h files the file itself
    // comes first instead of in the middle.
    if (i == 0) a = 0, b = 1, c = 2;
    else if (i <= 3) a = i - 1, b = i, c = i + 1;
    else if (i <= 6) a = i + 1, b = i, c = i - 1;
    else a = 7, b = 6, c = 5;
    FileTriple[0][i] = File[a];
    FileTriple[1][i] = File[b];
    FileTriple[2][i] = File[c];
  }
}

// Gives each square a block with one slot per subset of its mask, bishops first and then rooks,
// packed without gaps.
void InitMagicGeometry() {
  int offset = 0;
  for (int s = 0; s < 64; s++) {
    int bits = CountBits(BishopMask[s]);
    // Keeps just as many top bits of the product as the mask has squares: a rook on a1 has 12, so
    // the shift is 52 and the block has 4096 slots.
    BishopShift[s] = 64 - bits;
    BishopOffset[s] = offset;
    offset += 1 << bits;
  }
  for (int s = 0; s < 64; s++) {
    int bits = CountBits(RookMask[s]);
    RookShift[s] = 64 - bits;
    RookOffset[s] = offset;
    offset += 1 << bits;
  }
  // The mapping's size comes from the constant, so a different layout would index outside it or
  // leave part of it unused.
  if (offset != SliderTableEntries) {
    fprintf(stderr, "sliding-attack table layout is %d entries, expected %d\n", offset,
            SliderTableEntries);
    ExitProgram(1);
  }
}

// Stores the attack set of every subset of each mask at its magic index.
void FillSliderTable() {
  for (int rook = 0; rook < 2; rook++) {
    for (int s = 0; s < 64; s++) {
      u64 mask = rook ? RookMask[s] : BishopMask[s];
      // Twelve is the largest mask size, reached by a rook in a corner.
      int squares[12], n = 0;
      for (u64 m = mask; m;) squares[n++] = PopLsb(m);
      // Bit j of i says whether the j-th mask square is occupied, so i runs through every subset,
      // the empty one included.
      for (int i = 0; i < (1 << n); i++) {
        u64 occ = 0;
        for (int j = 0; j < n; j++)
          if (i & (1 << j)) occ |= Bit(squares[j]);
        if (rook)
          SliderTable[RookOffset[s] + ((occ * RookMagic[s]) >> RookShift[s])] =
              SlowRookAttacks(s, occ);
        else
          SliderTable[BishopOffset[s] + ((occ * BishopMagic[s]) >> BishopShift[s])] =
              SlowBishopAttacks(s, occ);
      }
    }
  }
}

void InitSliderTable(bool isMaster, int masterPid) {
  const size_t bytes = size_t(SliderTableEntries) * sizeof(u64);
  SliderTable = static_cast<u64*>(CreateOrOpenMapping("MAGIC", masterPid, bytes, isMaster, "sliding-attack"));
  // A child computes its own masks, shifts and offsets, which must agree with the master's for the
  // shared attack sets to be found.
  if (isMaster) FillSliderTable();
}

// Knuth's MMIX linear congruential generator; each key is bits 32..47 of
// four successive states, the first in the top 16 bits.
u64 LcgState;
u64 NextKey() {
  u64 key = 0;
  for (int i = 0; i < 4; i++) {
    LcgState = LcgState * 6364136223846793005ULL + 1442695040888963407ULL;
    // The low bits of a generator modulo a power of two repeat with short periods, so they are not
    // used.
    key = (key << 16) | ((LcgState >> 32) & 0xffff);
  }
  return key;
}

void InitKeys() {
  // The seed and the order of the draws below fix every key; moving or resizing a loop changes all
  // keys drawn after it.
  LcgState = 1;
  SideKey = NextKey();
  for (int i = 0; i < 8; i++) EpKey[i] = NextKey();
  for (int i = 0; i < 16; i++) CastleKey[i] = NextKey();
  for (int c = 0; c < 16; c++)
    for (int s = 0; s < 64; s++) PieceKey[c][s] = NextKey();
}

void InitMvvLva() {
  // Ranks by piece code. The victim's rank is multiplied by 8 and so always outweighs the
  // attacker's: pawn takes queen scores 4 * 8 + 6 = 38, queen takes pawn 1 * 8 + 2 = 10. Among
  // attackers of one victim the king comes first, then the pawn, with the queen last.
  static const int VictimRank[16] = {0, 0, 1, 1, 2, 2, 2, 2, 2, 2, 3, 3, 4, 4, 5, 5};
  static const int AttackerRank[16] = {0, 0, 6, 6, 5, 5, 4, 4, 4, 4, 3, 3, 2, 2, 7, 7};
  for (int a = 0; a < 16; a++)
    for (int v = 0; v < 16; v++) MvvLva[a][v] = ((VictimRank[v] * 8) | AttackerRank[a]) << 24;
}

// King and pawn against king by retrograde analysis.  R[side][pawn][wk][bk]:
// 0 undecided, 1 draw or illegal, 2 white wins.  Passes repeat until one
// resolves nothing; entries changed earlier in a pass are seen later in it.
void InitKpk() {
  // Half a megabyte, so it is static and not on the stack.
  static u8 R[2][64][64][64];
  memset(R, 0, sizeof R);
  // An entry is written once and never changed again, so the passes must come to an end.
  for (bool changed = true; changed;) {
    changed = false;
    for (int side = 0; side < 2; side++)
      for (int pawn = 0; pawn < 64; pawn++)
        for (int wk = 0; wk < 64; wk++)
          for (int bk = 0; bk < 64; bk++) {
            u8& e = R[side][pawn][wk][bk];
            if (e) continue;
            int rank = RankOf(pawn);
            // A black king attacked by the pawn is possible only with Black to move. If the white
            // king does not guard the pawn, it can simply be taken, so that case is a draw too.
            bool usable = rank >= 1 && rank <= 6 && pawn != wk && pawn != bk && wk != bk &&
                          (!(PawnAtt[0][pawn] & Bit(bk)) ||
                           (side == 1 && (KingAtt[wk] & Bit(pawn))));
            if (!usable) {
              e = 1, changed = true;
              continue;
            }
            if (side == 1) {
              // The pawn's own square stays among the moves: capturing it leads to an entry with
              // pawn and king on one square, marked 1 above, and so counts as a draw.
              u64 moves = KingAtt[bk] & ~KingAtt[wk] & ~PawnAtt[0][pawn];
              // Stalemate, for example kings on e6 and e8 with the pawn on e7.
              if (!moves) {
                e = 1, changed = true;
                continue;
              }
              bool draw = false, open = false;
              while (moves) {
                int to = PopLsb(moves);
                u8 v = R[0][pawn][wk][to];
                if (v == 1) draw = true;
                if (v == 0) open = true;
              }
              // One drawing move is enough for Black. White wins only when every reply is already
              // decided as a win; otherwise the entry waits for a later pass.
              if (draw) e = 1, changed = true;
              else if (!open) e = 2, changed = true;
              continue;
            }
            // White needs one winning move, and a draw is recorded only when no move is still
            // undecided.
            u64 moves = KingAtt[wk] & ~KingAtt[bk] & ~Bit(pawn);
            bool win = false;
            int open = 0;
            while (moves) {
              int to = PopLsb(moves);
              u8 v = R[1][pawn][to][bk];
              if (v == 2) win = true;
              if (v == 0) open++;
            }
            if (win) {
              e = 2, changed = true;
              continue;
            }
            int f = pawn + 8;
            // The pawn is blocked, so the king moves alone decide.
            if (f == wk || f == bk) {
              if (!open) e = 1, changed = true;
            } else if (RankOf(f) < 7) {
              u8 v = R[1][f][wk][bk];
              if (v == 2) win = true;
              if (v == 0) open++;
              // The double step needs both squares free; the first was checked by the branch
              // above.
              if (rank == 1 && f + 8 != wk && f + 8 != bk) {
                v = R[1][f + 8][wk][bk];
                if (v == 2) win = true;
                if (v == 0) open++;
              }
              if (win) e = 2, changed = true;
              else if (!open) e = 1, changed = true;
            } else {
              // Promotion counts as a win unless the black king can take the new piece because the
              // white king does not guard it.
              bool lost = (KingAtt[bk] & Bit(f)) && !(KingAtt[wk] & Bit(f));
              if (!lost) e = 2, changed = true;
              else if (!open) e = 1, changed = true;
            }
          }
  }
  // Entries still undecided after the last pass have no forced win, so they are left out of the
  // bitboard like draws.
  for (int side = 0; side < 2; side++)
    for (int pawn = 0; pawn < 64; pawn++)
      for (int wk = 0; wk < 64; wk++) {
        u64 wins = 0;
        for (int bk = 0; bk < 64; bk++)
          if (R[side][pawn][wk][bk] == 2) wins |= Bit(bk);
        Kpk[side][pawn][wk] = wins;
      }
}

}  // namespace

u64 SlowBishopAttacks(int s, u64 occ) {
  return Ray(s, occ, 1, 1) | Ray(s, occ, -1, 1) | Ray(s, occ, 1, -1) | Ray(s, occ, -1, -1);
}

u64 SlowRookAttacks(int s, u64 occ) {
  return Ray(s, occ, 1, 0) | Ray(s, occ, -1, 0) | Ray(s, occ, 0, 1) | Ray(s, occ, 0, -1);
}

void InitTables(bool isMaster, int masterPid) {
  // Built once per process: a second call (tests, tools) finds everything in place.
  static bool built = false;
  if (built) return;
  // The order matters: the magic geometry counts bits of the masks, the slider table uses the
  // shifts and offsets, and InitKpk reads the king and pawn attacks.
  InitMasks();
  InitMagicGeometry();
  InitSliderTable(isMaster, masterPid);
  InitKeys();
  InitMvvLva();
  InitKpk();
  built = true;
}
