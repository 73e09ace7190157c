// The standard-input buffer both backends read through (platform/ only): the
// backend refills it with what one read of its own gives; the lines are cut
// out of it here, the same on every system.
#pragma once
#include <cstddef>
#include <cstring>

struct InputBufferRecord {
  char data[65536];
  size_t begin = 0, end = 0;  // the bytes not yet taken are data[begin..end)
  bool ended = false;         // the end of input was read
};

// A whole line is in the buffer.
inline bool BufferHoldsLine(const InputBufferRecord& in) {
  return memchr(in.data + in.begin, '\n', in.end - in.begin) != nullptr;
}

// The next line, without its newline (and a carriage return right before it),
// into buf: at most cap - 1 characters and a zero; a longer line is consumed
// whole and reported with *tooLong.  refill() refills the empty buffer and
// returns false at the end of input.  False when no character was left.
template <class Refill>
bool TakeInputLine(InputBufferRecord& in, Refill refill, char* buf, size_t cap, bool* tooLong) {
  size_t length = 0;
  bool any = false, longer = false;
  for (;;) {
    if (in.begin == in.end && !refill()) break;
    any = true;
    const char* start = in.data + in.begin;
    const size_t avail = in.end - in.begin;
    const char* nl = static_cast<const char*>(memchr(start, '\n', avail));
    const size_t take = nl ? size_t(nl - start) : avail;
    const size_t room = cap > length + 1 ? cap - 1 - length : 0;
    const size_t copy = take < room ? take : room;
    if (copy) memcpy(buf + length, start, copy);
    length += copy;
    if (copy < take) longer = true;
    in.begin += take;
    if (nl) {
      in.begin++;  // the newline itself
      // A carriage return before the newline belongs to the line end.
      if (!longer && length > 0 && buf[length - 1] == '\r') length--;
      break;
    }
  }
  if (cap) buf[length < cap ? length : cap - 1] = 0;
  if (tooLong) *tooLong = longer;
  return any;
}
