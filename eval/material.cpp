// The material table: one precomputed word per combination of piece counts,
// holding the blended material balance with imbalance corrections, the game
// phase, the two endgame scales and the lone-bishop flags.  The master builds
// it in a named shared mapping; children map the master's copy.
#include "eval/material.h"

#include <cstring>

#include "core/board.h"
#include "platform/platform.h"

u32* MaterialTable;

namespace {

constexpr size_t MaterialTableBytes = size_t(MaterialTableSize) * sizeof(u32);

// Value of one term at the four phase anchors 32, 24, 8 and 0.
struct Anchors {
  int a32, a24, a8, a0;
};

inline void AddTerm(Anchors& sum, int units, const Anchors& perUnit) {
  sum.a32 += units * perUnit.a32;
  sum.a24 += units * perUnit.a24;
  sum.a8 += units * perUnit.a8;
  sum.a0 += units * perUnit.a0;
}

inline int MinOf(int a, int b) { return a < b ? a : b; }

}  // namespace

u32 ComputeMaterialEntry(int wq, int bq, int wr, int br, int wlb, int blb, int wdb, int bdb,
                         int wn, int bn, int wp, int bp) {
  const int wb = wlb + wdb, bb = blb + bdb;
  const int wmin = wb + wn, bmin = bb + bn;
  const int wmaj = wq + wr, bmaj = bq + br;
  const int wpair = wb / 2, bpair = bb / 2;
  const int wmat = 10 * wq + 5 * wr + 3 * wmin;
  const int bmat = 10 * bq + 5 * br + 3 * bmin;

  int phase = wn + bn + wb + bb + 3 * (wr + br) + 6 * (wq + bq);
  if (phase > 32) phase = 32;

  Anchors v{0, 0, 0, 0};
  AddTerm(v, wp - bp, {80, 90, 110, 125});
  AddTerm(v, wn - bn, {265, 280, 320, 355});
  AddTerm(v, wb - bb, {280, 295, 325, 360});
  AddTerm(v, wr - br, {405, 450, 550, 610});
  AddTerm(v, wq - bq, {800, 875, 1025, 1150});
  AddTerm(v, wpair - bpair, {35, 40, 50, 55});
  // A side with two or more majors loses a unit; two rooks lose two more.
  AddTerm(v, int(bmaj >= 2) - int(wmaj >= 2) + 2 * (br / 2 - wr / 2), {8, 10, 14, 16});
  // Pawns beyond five weaken the bishop pair and the rooks, help the knights.
  AddTerm(v, (bp - 5) * bpair - (wp - 5) * wpair, {0, 1, 2, 3});
  AddTerm(v, (wp - 5) * wn - (bp - 5) * bn, {0, 2, 4, 5});
  AddTerm(v, -((wp - 5) * wr - (bp - 5) * br), {5, 4, 2, 0});
  if (wb == 2 && bmin == 0) AddTerm(v, 1, {5, 5, 5, 5});
  if (bb == 2 && wmin == 0) AddTerm(v, -1, {5, 5, 5, 5});

  int s;
  if (phase < 8)
    s = (v.a0 * (8 - phase) + v.a8 * phase) / 8;
  else if (phase < 24)
    s = (v.a8 * (24 - phase) + v.a24 * (phase - 8)) / 16;
  else
    s = (v.a24 * (32 - phase) + v.a32 * (phase - 24)) / 8;

  int whiteScale = 15, blackScale = 15;
  int mulW = 15, mulB = 15;

  // Few pawns: harder to convert.
  if (wp <= 1) {
    whiteScale = wp == 0 ? 10 : 13;
    if (wr == 1 && wq == 0 && wmin == 0 && br == 1) mulW = 11;
  }
  if (bp <= 1) {
    blackScale = bp == 0 ? 10 : 13;
    if (br == 1 && bq == 0 && bmin == 0 && wr == 1) mulB = 11;
  }
  // No pawns and at most a minor piece up: hardly any winning chances,
  // except with the bishop pair against a lone knight or nothing.
  if (wp == 0 && wmat - bmat <= 3 && !(wb == 2 && bb == 0 && bn <= 1 && bmaj == 0))
    mulW = MinOf(mulW, 1);
  if (bp == 0 && bmat - wmat <= 3 && !(bb == 2 && wb == 0 && wn <= 1 && wmaj == 0))
    mulB = MinOf(mulB, 1);

  if (wmaj == 0) {
    if (wmin == 0 && bp > wp) {
      s += (wp - bp) * 125;
    } else if (wb == 1 && wn == 0 && bmin == 1 && bb == 1 && wlb != blb) {
      whiteScale = MinOf(whiteScale, 7);
      if (wp - bp <= 1) whiteScale = MinOf(whiteScale, 5);
    }
    if (wp == 0) {
      if (wmin <= 1) {
        whiteScale = 0;
      } else if (wn == 2 && wb == 0) {
        if (bmin + bmaj > 0 || bp == 0)
          whiteScale = 0;
        else
          mulW = MinOf(mulW, 3);
      }
    }
  }
  if (bmaj == 0) {
    if (bmin == 0 && wp > bp) {
      s += (wp - bp) * 125;
    } else if (bb == 1 && bn == 0 && wmin == 1 && wb == 1 && wlb != blb) {
      blackScale = MinOf(blackScale, 7);
      if (bp - wp <= 1) blackScale = MinOf(blackScale, 5);
    }
    if (bp == 0) {
      if (bmin <= 1) {
        blackScale = 0;
      } else if (bn == 2 && bb == 0) {
        if (wmin + wmaj > 0 || wp == 0)
          blackScale = 0;
        else
          mulB = MinOf(mulB, 3);
      }
    }
  }

  // Drawish piece endings.
  if (wr == 1 && br == 1 && wq + bq == 0 && wmin + bmin == 0) {
    whiteScale = MinOf(whiteScale, 11);
    blackScale = MinOf(blackScale, 11);
  }
  if (wq == 1 && bq == 1 && wr + br == 0 && wmin + bmin == 0) {
    whiteScale = MinOf(whiteScale, 13);
    blackScale = MinOf(blackScale, 13);
  }
  if (wq + bq == 0 && wr == 1 && br == 1 && wmin == 1 && bmin == 1 &&
      ((wlb == 1 && bdb == 1) || (wdb == 1 && blb == 1))) {
    whiteScale = MinOf(whiteScale, 12);
    blackScale = MinOf(blackScale, 12);
  }

  // Against a bare king, material that can force mate converts fully.
  if (bmin + bmaj + bp == 0 && (wmaj > 0 || (wn > 0 && wb > 0) || wb == 2)) whiteScale = 15;
  if (wmin + wmaj + wp == 0 && (bmaj > 0 || (bn > 0 && bb > 0) || bb == 2)) blackScale = 15;
  if (bmat <= 5 && bp == 0 && wq == 1) whiteScale = 15;
  if (wmat <= 5 && wp == 0 && bq == 1) blackScale = 15;

  const int score = s > 0 ? s * mulW / 15 : s * mulB / 15;

  u32 e = u32(u16(i16(score)));
  e |= u32(whiteScale) << 16;
  e |= u32(blackScale) << 20;
  e |= u32(phase) << 24;
  if (wmaj == 0 && wn == 0 && wb <= 1) e |= u32(1) << 30;
  if (bmaj == 0 && bn == 0 && bb <= 1) e |= u32(1) << 31;
  return e;
}

namespace {

// Fills every entry that still reads as not computed (all of them after the
// 0xFF fill), in the nesting order of the index digits.
void FillMaterialTable() {
  for (int wq = 0; wq <= 2; wq++)
    for (int bq = 0; bq <= 2; bq++)
      for (int wr = 0; wr <= 2; wr++)
        for (int br = 0; br <= 2; br++)
          for (int wlb = 0; wlb <= 1; wlb++)
            for (int blb = 0; blb <= 1; blb++)
              for (int wdb = 0; wdb <= 1; wdb++)
                for (int bdb = 0; bdb <= 1; bdb++)
                  for (int wn = 0; wn <= 2; wn++)
                    for (int bn = 0; bn <= 2; bn++)
                      for (int wp = 0; wp <= 8; wp++)
                        for (int bp = 0; bp <= 8; bp++) {
                          const int index = wq * MaterialWeight[WhiteQueen] + bq * MaterialWeight[BlackQueen] +
                                            wr * MaterialWeight[WhiteRook] + br * MaterialWeight[BlackRook] +
                                            wlb * MaterialWeight[WhiteLight] + blb * MaterialWeight[BlackLight] +
                                            wdb * MaterialWeight[WhiteDark] + bdb * MaterialWeight[BlackDark] +
                                            wn * MaterialWeight[WhiteKnight] + bn * MaterialWeight[BlackKnight] +
                                            wp * MaterialWeight[WhitePawn] + bp * MaterialWeight[BlackPawn];
                          if (MaterialTable[index] != 0xFFFFFFFFu) continue;
                          MaterialTable[index] =
                              ComputeMaterialEntry(wq, bq, wr, br, wlb, blb, wdb, bdb, wn, bn, wp, bp);
                        }
}

}  // namespace

void InitMaterialTable(bool isMaster, int masterPid) {
  // The table is built once per process; later calls with the same role keep it.
  static bool built = false;
  static bool builtAsMaster = false;
  static int builtPid = 0;
  if (built && builtAsMaster == isMaster && builtPid == masterPid) return;

  MaterialTable = static_cast<u32*>(
      CreateOrOpenMapping("MATERIAL", masterPid, MaterialTableBytes, isMaster, "material table"));
  if (isMaster) {
    memset(MaterialTable, 0xFF, MaterialTableBytes);
    FillMaterialTable();
  }
  built = true;
  builtAsMaster = isMaster;
  builtPid = masterPid;
}
