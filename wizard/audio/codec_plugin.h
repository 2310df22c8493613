// The optional codec plug-in library "libondrel.so", looked up in the folder
// of the wizard library itself and never unloaded once loaded, since the
// factories it hands out may live as long as the process.
#pragma once

#include <string>

#include "wizard/audio/audio_stream.h"

namespace tesmond {

inline constexpr const char* kCodecPluginFileName = "libondrel.so";

struct CodecPluginExports {
  CreateDecoderFn createDecoder = nullptr;
  CreateEncoderFn createEncoder = nullptr;
};

// The folder of the library (or program) that holds the wizard's code.
std::string WizardLibraryFolder();

// Loads the plug-in from folder; the exports it lacks stay null. False when
// there is no loadable plug-in there.
bool LoadCodecPlugin(const std::string& folder, CodecPluginExports* exports);

}  // namespace tesmond
