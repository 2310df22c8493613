#include "platform/volume_kind.h"

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <cstdint>
#include <fstream>

namespace platform {

namespace {

bool IsNetworkFileSystem(uint64_t type) {
  switch (type) {
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x564C:      // NCP
    case 0x73757245:  // Coda
    case 0x5346414F:  // AFS
    case 0x6B414653:  // kAFS
    case 0x01021997:  // 9P
    case 0x00C36400:  // Ceph
      return true;
    default:
      return false;
  }
}

bool IsOpticalFileSystem(uint64_t type) {
  return type == 0x9660 /* ISO 9660 */ || type == 0x15013346 /* UDF */;
}

bool ReadFlag(const std::string& file) {
  std::ifstream in(file);
  int v = 0;
  return (in >> v) && v != 0;
}

// A partition has no removable flag of its own; its disk, the folder above it
// in sysfs, has.
bool IsOnRemovableDevice(dev_t dev) {
  const std::string base =
      "/sys/dev/block/" + std::to_string(major(dev)) + ":" + std::to_string(minor(dev));
  std::ifstream probe(base + "/partition");
  if (probe)
    return ReadFlag(base + "/../removable");
  return ReadFlag(base + "/removable");
}

}  // namespace

VolumeKind QueryVolumeKind(const std::string& path) {
  struct statfs fs {};
  if (statfs(path.c_str(), &fs) != 0)
    return VolumeKind::Unknown;
  const auto type = static_cast<uint64_t>(static_cast<uint32_t>(fs.f_type));
  if (IsNetworkFileSystem(type))
    return VolumeKind::Network;
  if (IsOpticalFileSystem(type))
    return VolumeKind::CdRom;
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && IsOnRemovableDevice(st.st_dev))
    return VolumeKind::Removable;
  return VolumeKind::Fixed;
}

}  // namespace platform
