// What the settings store tells the user without a window: why changes are
// not saved, or that it kept a damaged settings file aside. Each text is told
// once per process, however often the store meets the same trouble, as one
// line on stderr (where a desktop session keeps a program's complaints).
#pragma once

#include <string>

namespace platform {

void TellSettingsNotice(const std::string& sentence);

// Tests only: where notices go instead of stderr; null goes back to stderr.
void SetSettingsNoticeSinkForTesting(void (*sink)(const std::string& sentence));

}  // namespace platform
