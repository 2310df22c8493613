/*
 * Walks the scsi_generic folder of sysfs, picks the entries whose type file says 4 or 5, and opens
 * just those under the device root. The driver's own answers, not sysfs, then fill in a unit's
 * address and type. DiscoverUnits sorts what it opened by that address and hands the open
 * descriptors to the caller. A node that fails is closed and passed over, and its reason is
 * reported just when no unit is left.
 */
#include "platform/aspi_sg/sg_units.h"

#include <fcntl.h>
#include <scsi/sg.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <tuple>

namespace aspi_sg {

namespace {

constexpr int kTypeWriteOnce = 4;
constexpr int kTypeCdDvd = 5;

bool IsCdType(int type) {
  return type == kTypeWriteOnce || type == kTypeCdDvd;
}

// Only "sg" and digits: nothing a directory entry holds can make another path.
bool IsSgNodeName(const std::string& name) {
  return name.size() > 2 && name.starts_with("sg") &&
         std::all_of(name.begin() + 2, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A file that is missing or cannot be read gives an empty string, for which the callers have their
// own answer: -1 as a type, "host3" as the name of host 3.
std::string ReadFirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r'))
    line.pop_back();
  return line;
}

int ReadDeviceType(const std::string& path) {
  const std::string text = ReadFirstLine(path);
  // Three digits at most, so stoi can neither overflow nor throw: "5" gives 5, while "", "-1" and
  // "1234" give -1, which IsCdType refuses.
  if (text.empty() || text.size() > 3 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return -1;
  return std::stoi(text);
}

std::string HostName(const SgSystem& system, int host) {
  std::string name = ReadFirstLine(system.sysfsRoot + "/class/scsi_host/host" +
                                   std::to_string(host) + "/proc_name");
  if (name.empty())
    name = "host" + std::to_string(host);
  return name;
}

std::string OpenFailure(const std::string& path, int error) {
  if (error == EACCES || error == EPERM)
    return path + ": permission denied (is the user in the cdrom group?)";
  // Another program opened the node exclusively, as a writer does.
  if (error == EBUSY)
    return path + ": in use by another program";
  return path + ": " + std::strerror(error);
}

// Opens and checks one node; empty fd and a reason when it cannot serve.
std::string OpenUnit(const SgSystem& system, SgUnit& unit) {
  const std::string path = system.deviceRoot + "/" + unit.node;
  // With O_NONBLOCK the sg driver answers EBUSY at once while another program holds the node
  // exclusively; without it the open would wait for that program.
  unit.fd = system.open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (unit.fd < 0)
    return OpenFailure(path, errno);
  std::string why;
  int version = 0;
  sg_scsi_id id{};
  if (system.ioctl(unit.fd, SG_GET_VERSION_NUM, &version) != 0 || version < kMinimumSgVersion) {
    why = path + ": SCSI generic driver version " + std::to_string(version) + " is below " +
          std::to_string(kMinimumSgVersion);
  } else if (system.ioctl(unit.fd, SG_GET_SCSI_ID, &id) != 0) {
    why = path + ": no SCSI address: " + std::strerror(errno);
  } else if (!IsCdType(id.scsi_type)) {
    // The node changed hands since sysfs was read.
    why = path + ": not a CD or DVD unit";
  } else {
    unit.host = id.host_no;
    unit.channel = id.channel;
    unit.id = id.scsi_id;
    unit.lun = id.lun;
    unit.deviceType = id.scsi_type;
    return {};
  }
  // The reason is complete by now, so close cannot disturb the errno it was built from.
  system.close(unit.fd);
  unit.fd = -1;
  return why;
}

}  // namespace

SgDiscovery DiscoverUnits(const SgSystem& system) {
  SgDiscovery found;
  const std::string folder = system.sysfsRoot + "/class/scsi_generic";
  std::error_code error;
  std::vector<std::string> nodes;
  // Stepped with an error code: nothing may throw out of a layer library.
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (IsSgNodeName(name))
      nodes.push_back(name);
  }
  if (error) {
    found.reason = "no SCSI generic nodes: " + folder + ": " + error.message();
    return found;
  }
  // A folder is read in no set order, so sorting settles which failure counts as the first. As
  // text "sg10" comes before "sg2", which does no harm, since the units are sorted again by
  // address.
  std::sort(nodes.begin(), nodes.end());

  std::string firstFailure;
  for (const std::string& node : nodes) {
    if (!IsCdType(ReadDeviceType(folder + "/" + node + "/device/type")))
      continue;
    SgUnit unit;
    unit.node = node;
    const std::string why = OpenUnit(system, unit);
    if (!why.empty()) {
      if (firstFailure.empty())
        firstFailure = why;
      continue;
    }
    unit.hostName = HostName(system, unit.host);
    found.units.push_back(std::move(unit));
  }

  std::sort(found.units.begin(), found.units.end(), [](const SgUnit& a, const SgUnit& b) {
    return std::tie(a.host, a.channel, a.id, a.lun) < std::tie(b.host, b.channel, b.id, b.lun);
  });
  // The caller never learns of units past the limit, so they are closed here. Those with the
  // highest addresses go, which leaves indexes 0 to 254.
  while (found.units.size() > kMaxUnits) {
    system.close(found.units.back().fd);
    found.units.pop_back();
  }
  if (found.units.empty()) {
    found.reason = !firstFailure.empty()
                       ? firstFailure
                       : "no CD or DVD unit among " + std::to_string(nodes.size()) +
                             " SCSI generic nodes in " + folder;
  }
  return found;
}

}  // namespace aspi_sg
