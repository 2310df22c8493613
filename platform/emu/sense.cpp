/*
 * Prints a sense as hex; the longest, FF/FF/FF, fits the buffer.
 */
#include "platform/emu/sense.h"

#include <cstdio>

namespace emu {

std::string ToString(const Sense& s) {
  char text[16];
  std::snprintf(text, sizeof text, "%X/%02X/%02X", s.key, s.asc, s.ascq);
  return text;
}

}  // namespace emu
