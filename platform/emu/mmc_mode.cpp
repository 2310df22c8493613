// MODE SENSE and MODE SELECT in their 6- and 10-byte forms.
#include <vector>

#include "platform/emu/bytes.h"
#include "platform/emu/mmc_commands.h"

namespace emu::mmc {

namespace {

constexpr uint8_t kAllPages = 0x3F;
constexpr uint8_t kBlockDescriptorBytes = 8;

// The medium type byte of the mode header, in the CD-R codes ATAPI units use.
uint8_t MediumType(Unit& u) {
  // The tray is tested first, so an open tray is reported as such even with a disc in it.
  if (u.trayOpen())
    return 0x71;
  if (!u.hasMedium())
    return 0x70;
  bool audio = false;
  bool data = false;
  for (const auto& t : u.disc().tracks)
    (t.mode == TrackMode::Audio ? audio : data) = true;
  // A blank disc gives 0x10, data alone 0x11, audio alone 0x12 and a mix of both 0x13.
  return static_cast<uint8_t>(0x10 | (data ? 0x01 : 0) | (audio ? 0x02 : 0));
}

void ModeSense(Unit& u, Command& c, bool ten) {
  const bool dbd = c.cdb[1] & 0x08;
  const auto pc = static_cast<PageControl>(c.cdb[2] >> 6);
  const uint8_t code = c.cdb[2] & 0x3F;
  if (pc == PageControl::Saved) {
    u.Fail(c, sense::kSavingNotSupported);
    return;
  }
  if (c.cdb[3] != 0 || (code != kAllPages && !u.pages().Has(code))) {
    u.Fail(c, sense::kInvalidFieldInCdb);
    return;
  }
  const size_t header = ten ? 8 : 4;
  // The 6-byte form carries a block descriptor unless the host disables it; the 10-byte form also
  // needs the unit to be configured for one.
  const bool descriptor = !dbd && (!ten || u.config().blockDescriptors);
  std::vector<uint8_t> data(header + (descriptor ? kBlockDescriptorBytes : 0), 0);
  if (descriptor)
    Put24(&data[header + 5], u.writeState().blockLength);
  // Pages go out in the order of kCodes, whether one or all were asked for.
  for (const uint8_t page : ModePages::kCodes) {
    if (code == kAllPages || code == page) {
      const auto bytes = u.pages().Get(page, pc);
      data.insert(data.end(), bytes.begin(), bytes.end());
    }
  }
  if (ten) {
    // The length field does not count itself, which takes off two bytes here and one in the 6-byte
    // form: header and descriptor alone are 12 bytes there and give 11.
    Put16(&data[0], static_cast<uint32_t>(data.size() - 2));
    data[2] = MediumType(u);
    data[7] = descriptor ? kBlockDescriptorBytes : 0;
  } else {
    data[0] = static_cast<uint8_t>(data.size() - 1);
    data[1] = MediumType(u);
    data[3] = descriptor ? kBlockDescriptorBytes : 0;
  }
  u.Answer(c, data.data(), data.size(), ten ? Get16(c.cdb + 7) : c.cdb[4]);
}

// A whole sector is 2352 bytes; without the 12 sync bytes it is 2340, without the 4 header bytes
// as well 2336, and 2048 is user data alone.
bool ValidBlockLength(uint32_t length) {
  return length == 2048 || length == 2336 || length == 2340 || length == 2352;
}

// Works on copies of the pages and the block length and stores them only after the whole list has
// been accepted, so a bad page late in the list leaves the earlier settings as they were.
void ModeSelect(Unit& u, Command& c, bool ten) {
  c.parameterList = true;
  const uint32_t listLength = ten ? Get16(c.cdb + 7) : c.cdb[4];
  if (listLength != c.length) {
    u.Violate(c, sense::kDataPhaseError,
              "parameter list length " + std::to_string(listLength) + " but " +
                  std::to_string(c.length) + " bytes sent");
    return;
  }
  // An empty list is valid and changes nothing.
  if (listLength == 0)
    return;
  // On nullopt the command has already been refused with its sense, so nothing more is set here.
  const auto found = ModeListDescriptors(u, c, ten, listLength);
  if (!found)
    return;
  const size_t header = ten ? 8 : 4;
  const uint32_t descriptors = *found;
  const uint8_t* list = c.data;
  ModePages pages = u.pages();
  uint32_t blockLength = u.writeState().blockLength;
  if (descriptors) {
    blockLength = Get24(list + header + 5);
    if (!ValidBlockLength(blockLength)) {
      u.Violate(c, sense::kInvalidFieldInParameterList,
                "block length " + std::to_string(blockLength));
      return;
    }
  }
  size_t at = header + descriptors;
  // Pages follow one another without padding; Select reports how many bytes each one took, and
  // that is where the next begins.
  while (at < listLength) {
    size_t consumed = 0;
    Sense s;
    std::string why;
    if (!pages.Select(list + at, listLength - at, &consumed, &s, &why)) {
      u.Violate(c, s, why);
      return;
    }
    at += consumed;
  }
  // Read before the new pages replace the old ones. Only a change from test write to real writing
  // ends the simulation.
  const bool wasTestWrite = u.pages().testWrite();
  u.pages() = pages;
  u.writeState().blockLength = blockLength;
  if (wasTestWrite && !pages.testWrite())
    u.EndSimulation();
}

}  // namespace

std::optional<uint32_t> ModeListDescriptors(Unit& u, Command& c, bool ten, uint32_t listLength) {
  const size_t header = ten ? 8 : 4;
  // The header must be complete before its descriptor length, in byte 7 or byte 3, can be read.
  if (listLength < header) {
    u.Violate(c, sense::kParameterListLength, "mode parameter list shorter than its header");
    return std::nullopt;
  }
  const uint32_t descriptors = ten ? Get16(c.data + 6) : c.data[3];
  // Either no descriptor or exactly one is accepted, and it must fit the list: in the 10-byte form
  // one descriptor needs at least 8 + 8 = 16 bytes. ModeSelect relies on this when it reads the
  // block length.
  if ((descriptors != 0 && descriptors != kBlockDescriptorBytes) ||
      header + descriptors > listLength) {
    u.Violate(c, sense::kInvalidFieldInParameterList,
              "block descriptor length " + std::to_string(descriptors));
    return std::nullopt;
  }
  return descriptors;
}

void ModeSense6(Unit& u, Command& c) {
  ModeSense(u, c, false);
}

void ModeSense10(Unit& u, Command& c) {
  ModeSense(u, c, true);
}

void ModeSelect6(Unit& u, Command& c) {
  ModeSelect(u, c, false);
}

void ModeSelect10(Unit& u, Command& c) {
  ModeSelect(u, c, true);
}

}  // namespace emu::mmc
