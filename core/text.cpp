/*
 * Parses a decimal number in 64 bits, then clamps it to i32.
 */
#include "core/text.h"

i32 ParseDecimal(const char* text) {
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) p++;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  i64 v = 0;
  while (*p >= '0' && *p <= '9') {
    // Digits beyond 2^32 are skipped, so v cannot overflow.
    if (v <= i64(1) << 32) v = v * 10 + (*p - '0');
    p++;
  }
  if (negative) v = -v;
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return i32(v);
}
