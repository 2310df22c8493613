#include "engine/devlib/models/dev_atapi_rom.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/devlib/byte_order.h"

namespace devlib {
namespace {

constexpr uint32_t kModeSenseLength = 7168;
// Page chains are only looked for in the first part of the answer.
constexpr size_t kPageWalkLimit = 500;
// Some units answer MODE SENSE(10) with a six-byte style header, some with a
// block descriptor in front of the pages: the page chain is looked for
// behind each of these, and last behind the block descriptors that a proper
// MMC header announces.
constexpr size_t kPageChainStarts[] = {4, 8, 12};
constexpr size_t kModeHeader10 = 8;
constexpr size_t kBlockDescriptorLengthField = 6;

constexpr uint16_t kDataBlock = 2048;
constexpr uint16_t kForm2Block = 2324;
constexpr uint16_t kMode2Block = 2336;
constexpr uint16_t kRawBlock = 2352;
// READ CD of form-2 user data hands over each sector's 2324 bytes together
// with its 4-byte EDC.
constexpr uint32_t kForm2Record = 2328;

// Fields of page 2A.
constexpr size_t kMaxReadSpeedField = 8;
constexpr size_t kCurrentReadSpeedField = 14;

constexpr uint32_t kFullTocLength = 400;
constexpr size_t kFullTocDescriptor = 11;
constexpr uint8_t kFirstTrackPoint = 0xA0;
constexpr uint8_t kLastTrackPoint = 0xA1;

// Speed factors a unit offers, by its maximum speed as a multiple of 176 kB/s.
struct SpeedList {
  uint32_t quotient;
  std::array<int32_t, 5> speeds;
};
constexpr SpeedList kSpeedLists[] = {
    {1, {1, 0}},
    {2, {1, 2, 0}},
    {4, {1, 2, 4, 0}},
};
constexpr std::array<int32_t, 5> kDefaultSpeedList = {1, 2, 4, 6, 0};

// The speed code of a speed of `quotient` times 176 kB/s on a reading unit.
uint16_t ReadingSpeedCode(uint32_t quotient) {
  switch (quotient) {
    case 1:
      return kSpeedSingle;
    case 2:
      return kSpeedDouble;
    case 4:
      return kSpeedQuad;
    default:
      return kSpeedSix;
  }
}

uint16_t FactorOfReadingCode(uint16_t code) {
  switch (code) {
    case kSpeedSingle:
      return 1;
    case kSpeedDouble:
      return 2;
    case kSpeedQuad:
      return 4;
    default:
      return 6;
  }
}

// The first page of the chain starting at `first` whose code matches; the
// page-saveable bit does not belong to the code. Null when the chain ends
// first or the page runs past the answer.
const uint8_t* FindPage(std::span<const uint8_t> answer, size_t first, uint8_t pageCode) {
  for (size_t at = first; at < kPageWalkLimit && at + 1 < answer.size() && answer[at] != 0;
       at += answer[at + 1] + 2u) {
    if ((answer[at] & 0x3F) == pageCode) {
      return at + 2u + answer[at + 1] <= answer.size() ? &answer[at] : nullptr;
    }
  }
  return nullptr;
}

}  // namespace

uint32_t Dev_ATAPIROM::PageField16(const uint8_t* page, size_t offset) {
  const size_t pageBytes = page[1] + 2u;
  return offset + 2 <= pageBytes ? GetBE16(page + offset) : 0;
}

void Dev_ATAPIROM::MediumFieldsFromType(uint8_t type, CwConfig& config) {
  config.mediumFlags[0] = type < 9 ? 1 : 0;
  config.mediumFlags[1] = (type >> 1) & 1;
  config.mediumFlags[2] = type < 5 ? 1 : 0;
  config.mediumFlags[3] = 1;
  switch (type) {
    case 1:
    case 2:
    case 5:
    case 6:
      config.trackMode = 1;
      break;
    case 4:
    case 8:
      config.trackMode = 2;
      break;
    default:
      config.trackMode = 0;
      break;
  }
}

const uint8_t* Dev_ATAPIROM::ModeSensePage(uint8_t pageCode) {
  uint8_t cdb[10] = {0x5A, 0x00, pageCode, 0, 0, 0, 0, 0, 0, 0};
  PutBE16(&cdb[7], kModeSenseLength);  // allocation length
  if (ExecCmd(cdb, kModeSenseLength, kDataIn) != kStatusOk) {
    return nullptr;
  }
  const auto answer = Received();
  for (const size_t first : kPageChainStarts) {
    if (const uint8_t* page = FindPage(answer, first, pageCode)) {
      return page;
    }
  }
  const size_t behindDescriptors =
      kModeHeader10 + GetBE16At(answer, kBlockDescriptorLengthField).value_or(0);
  if (const uint8_t* page = FindPage(answer, behindDescriptors, pageCode)) {
    return page;
  }
  char text[40];
  std::snprintf(text, sizeof text, "Mode page %02X not found", pageCode);
  SetErrorText(text);
  return nullptr;
}

std::optional<uint32_t> Dev_ATAPIROM::CapabilitySpeed(size_t offset) {
  const uint8_t* page = ModeSensePage(kCapabilitiesPage);
  if (page == nullptr) {
    return std::nullopt;
  }
  return PageField16(page, offset) / kKbpsPerFactor;
}

const int32_t* Dev_ATAPIROM::SpeedListFromCapabilities(size_t offset) {
  const auto quotient = CapabilitySpeed(offset);
  return quotient ? SpeedListUpTo(*quotient) : OfferSpeeds({});
}

const int32_t* Dev_ATAPIROM::SpeedListUpTo(uint32_t quotient) {
  const auto* row = std::find_if(std::begin(kSpeedLists), std::end(kSpeedLists),
                                 [quotient](const SpeedList& l) { return l.quotient == quotient; });
  const auto& list = row != std::end(kSpeedLists) ? row->speeds : kDefaultSpeedList;
  return OfferSpeeds(std::span(list.begin(), std::find(list.begin(), list.end(), 0)));
}

const int32_t* Dev_ATAPIROM::OfferSpeeds(std::span<const int32_t> speeds) {
  speeds_.fill(0);
  std::copy_n(speeds.begin(), std::min(speeds.size(), speeds_.size() - 1), speeds_.begin());
  return speeds_.data();
}

const int32_t* Dev_ATAPIROM::GetWriteSpeeds() {
  return SpeedListFromCapabilities(kMaxReadSpeedField);
}

int32_t Dev_ATAPIROM::GetMaxReadSpeed() {
  const auto quotient = CapabilitySpeed(kMaxReadSpeedField);
  return quotient ? ReadingSpeedCode(*quotient) : 0;
}

// A reading unit is never asked to write faster than four-fold.
bool Dev_ATAPIROM::SetSpeed(uint16_t factor) {
  if (!SpeedGiven(factor)) {
    return false;
  }
  const uint32_t read = std::min<uint32_t>(factor * kKbpsPerFactor, 0xFFFF);
  const uint32_t write = factor < 4 ? read : 4 * kKbpsPerFactor;
  uint8_t cdb[12] = {0xBB, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  PutBE16(&cdb[2], read);
  PutBE16(&cdb[4], write);
  if (ExecCmd(cdb, 0, kNoData) != kStatusOk) {
    return false;
  }
  NoteSpeedSent(factor < 4 ? factor : 4);
  return true;
}

uint16_t Dev_ATAPIROM::ReadConfig(int, CwConfig& config) {
  const uint8_t* page = ModeSensePage(kCapabilitiesPage);
  if (page == nullptr) {
    return kStatusFailed;
  }
  config.blockSize = blockSize_;
  MediumFieldsFromType(Received()[2], config);  // medium type of the mode header
  config.pauseSeconds = 2;
  config.speed = ReadingSpeedCode(PageField16(page, kCurrentReadSpeedField) / kKbpsPerFactor);
  return kStatusOk;
}

uint16_t Dev_ATAPIROM::SetConfig(const CwConfig& config, int) {
  blockSize_ = config.blockSize;
  return SetSpeed(FactorOfReadingCode(config.speed)) ? kStatusOk : kStatusFailed;
}

bool Dev_ATAPIROM::ReadSessionTable(CwLayout& layout) {
  const int sessions = GetSessionCount();
  uint8_t cdb[10] = {0x43, 0x00, 0xC0, 0, 0, 0, 0, 0, 0, 0};
  PutBE16(&cdb[7], kFullTocLength);
  if (ExecCmd(cdb, kFullTocLength, kDataIn) != kStatusOk) {
    cdb[2] = 0x02;  // the full TOC format where MMC units look for it
    if (ExecCmd(cdb, kFullTocLength, kDataIn) != kStatusOk) {
      return false;
    }
  }
  const auto answer = Received();
  const size_t tocEnd = std::min<size_t>(GetBE16(answer.data()) + 2u, answer.size());
  for (int session = 1; session <= sessions; ++session) {
    int first = -1;
    int last = -1;
    for (size_t at = 4; at + kFullTocDescriptor <= tocEnd; at += kFullTocDescriptor) {
      const uint8_t* d = &answer[at];
      if (d[0] != session || (d[1] >> 4) != 1 || d[2] != 0) {
        continue;
      }
      if (d[3] == kFirstTrackPoint) {
        first = d[8];
      } else if (d[3] == kLastTrackPoint) {
        last = d[8];
      }
    }
    for (int track = first; first >= 0 && track <= last; ++track) {
      layout.Track(track - 1).session = static_cast<uint16_t>(session);
    }
  }
  return true;
}

uint16_t Dev_ATAPIROM::ReadSectors(uint32_t lba, uint16_t count, uint16_t blockSize) {
  if (blockSize == kDataBlock) {
    return ReadBlocks10(lba, count, blockSize);
  }
  uint8_t cdb[12] = {0xBE, 0x00, 0, 0, 0, 0, 0, 0, 0, 0x00, 0, 0};
  PutBE32(&cdb[2], lba);
  PutBE24(&cdb[6], count);
  uint32_t record = blockSize;
  switch (blockSize) {
    case kForm2Block:
      cdb[9] = 0x10;  // user data
      record = kForm2Record;
      break;
    case kMode2Block:
      cdb[9] = 0x58;  // sub-header, user data, EDC and ECC
      break;
    case kRawBlock:
      // Any sector type: whole sectors are how audio is read, and a unit
      // refuses a CD-DA sector asked for as mode 2 form 1.
      cdb[9] = 0xF8;  // sync, headers, user data, EDC and ECC
      break;
    default:
      break;
  }
  const uint16_t status = ToleratingRecovered(ExecCmd(cdb, BlockBytes(count, record), kDataIn));
  if (status == kStatusOk && record != blockSize) {
    uint8_t* data = TransferBuffer();
    for (uint32_t i = 1; i < count; ++i) {
      MoveBytes(data + i * kForm2Block, data + i * kForm2Record, kForm2Block);
    }
  }
  return status;
}

uint16_t Dev_ATAPIROM::ReadCDDA(uint32_t lba, uint16_t count, uint32_t) {
  uint8_t cdb[12] = {0xBE, 0x04, 0, 0, 0, 0, 0, 0, 0, 0x10, 0, 0};
  PutBE32(&cdb[2], lba);
  PutBE24(&cdb[6], count);
  return ToleratingRecovered(ExecCmd(cdb, BlockBytes(count, kRawBlock), kDataIn));
}

uint16_t Dev_ATAPIROM::Eject() {
  const uint8_t cdb[12] = {0x1B, 0, 0, 0, 0x02, 0, 0, 0, 0, 0, 0, 0};
  return ExecCmd(cdb, 0, kNoData);
}

uint16_t Dev_ATAPIROM::Load() {
  const uint8_t cdb[12] = {0x1B, 0, 0, 0, 0x03, 0, 0, 0, 0, 0, 0, 0};
  return ExecCmd(cdb, 0, kNoData);
}

// A unit without a loading mechanism refuses the load with an invalid field
// in the command block.
void Dev_ATAPIROM::ProbeTrayLoad() {
  Load();
  trayLoad_ = (SenseKey() == kSenseIllegalRequest && SenseAsc() == 0x24) ? 0 : 1;
}

bool Dev_ATAPIROM::CanLoadTray() {
  ProbeTrayLoad();
  return trayLoad_ != 0;
}

}  // namespace devlib
