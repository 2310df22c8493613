// The wizard's debug output: timings and notes for whoever runs it under a
// watchful eye. It goes to stderr when TESMOND_DEBUG_OUTPUT is set and
// nowhere otherwise.
#pragma once

namespace tesmond {

void WriteDebugOutput(const char* text);

}  // namespace tesmond
