// Where a file lies, as far as it matters for reading it at a steady rate:
// network and optical media and removable drives are the usual causes of a
// source that cannot keep up.
#pragma once

#include <string>

namespace platform {

enum class VolumeKind { Fixed, Removable, Network, CdRom, Unknown };

VolumeKind QueryVolumeKind(const std::string& path);

}  // namespace platform
