// Reading command text: the number parser and the word tokenizer that every
// command handler uses.
#pragma once
#include <cstddef>
#include <cstring>

#include "core/types.h"

// A decimal integer as the protocol reads it: leading blanks, a sign, digits;
// anything else ends it, no digits read as 0; saturates at the i32 range.
i32 ParseDecimal(const char* text);

// The first character of text that is not a space.
inline const char* SkipSpaces(const char* text) {
  while (*text == ' ') text++;
  return text;
}

// The line is the word, perhaps followed by spaces and tabs (as some
// interfaces send them): how the exact commands are recognised.
inline bool IsExactWord(const char* line, const char* word) {
  const size_t n = strlen(word);
  if (strncmp(line, word, n) != 0) return false;
  for (const char* p = line + n; *p; p++)
    if (*p != ' ' && *p != '\t') return false;
  return true;
}

// Space-separated words of a line, each copied into a bounded buffer (a
// longer word is cut short there, so it never equals a keyword).
struct Words {
  const char* p;
  char word[32];
  const char* start = nullptr;  // where the current word begins in the line

  bool Next() {
    p = SkipSpaces(p);
    if (!*p) return false;
    start = p;
    size_t n = 0;
    for (; *p && *p != ' '; p++)
      if (n < sizeof word - 1) word[n++] = *p;
    word[n] = 0;
    return true;
  }
  bool Is(const char* keyword) const { return strcmp(word, keyword) == 0; }
  // The decimal number in the next word; 0 when there is none.
  i32 Number() { return Next() ? ParseDecimal(word) : 0; }
};
