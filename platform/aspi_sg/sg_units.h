// Finding the CD and DVD units among the SCSI generic nodes. Disks and every
// other kind of node are never opened.
#pragma once

#include <string>
#include <vector>

#include "platform/aspi_sg/sg_system.h"

namespace aspi_sg {

inline constexpr int kMinimumSgVersion = 30000;
// Host adapter numbers fit in one byte of the request blocks.
inline constexpr size_t kMaxUnits = 255;

struct SgUnit {
  std::string node;  // "sg1"
  int fd = -1;       // open for reading and writing
  int host = 0;
  int channel = 0;
  int id = 0;
  int lun = 0;
  int deviceType = 0;    // 4 (write-once) or 5 (CD/DVD)
  std::string hostName;  // the host's driver name, the adapter identifier
};

struct SgDiscovery {
  std::vector<SgUnit> units;  // in (host, channel, id, lun) order
  std::string reason;         // why there is no unit, when there is none
};

// Opens every usable unit; the caller closes their descriptors.
SgDiscovery DiscoverUnits(const SgSystem& system);

}  // namespace aspi_sg
