/*
 * Writes text to stderr, provided the environment variable existed at the first call.
 */
#include "wizard/debug_output.h"

#include <cstdio>
#include <cstdlib>

namespace tesmond {

void WriteDebugOutput(const char* text) {
  static const bool enabled = std::getenv("TESMOND_DEBUG_OUTPUT") != nullptr;
  if (enabled && text)
    std::fputs(text, stderr);
}

}  // namespace tesmond
