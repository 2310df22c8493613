#include "engine/drivers/disc_contents.h"

#include <algorithm>
#include <new>

#include "engine/devlib/byte_order.h"
#include "engine/drivers/helpers_mmccw.h"
#include "engine/messages/report.h"
#include "platform/clock.h"

namespace drivers {
namespace {

constexpr uint8_t kDiscStatusMask = 0x03;
constexpr uint8_t kDiscEmpty = 0;

// A unit that is still spinning a disc up answers "becoming ready" for some
// seconds; the disc is not declared missing before it has had them.
constexpr SenseCode kBecomingReady{2, 0x04, 0x01};
constexpr uint64_t kBecomingReadyWaitMs = 20000;
constexpr uint32_t kBecomingReadyPollMs = 500;

enum class Readiness { kReady, kNotReady, kStillBecomingReady };

// Whether the unit holds a disc it can read; when not, the unit's own reason
// goes to the client as the error text.
Readiness UnitReadyForReading(DriverHandle* handle) {
  const uint64_t deadline = platform::NowMs() + kBecomingReadyWaitMs;
  for (;;) {
    if (IsUnitReady(handle))
      return Readiness::kReady;
    if (SenseTriple(handle) != kBecomingReady)
      break;
    if (platform::NowMs() >= deadline) {
      PostErrorTextReport(handle);
      return Readiness::kStillBecomingReady;
    }
    platform::SleepMs(kBecomingReadyPollMs);
  }
  PostErrorTextReport(handle);
  return Readiness::kNotReady;
}

std::optional<ByteBlock> NewPart(size_t bytes) {
  return ByteBlock(bytes, 0);
}

// The header plus `count` entries, so that even an empty part holds the
// header its readers look at.
size_t TocPartBytes(size_t entryBytes, int32_t count) {
  return kTocHeaderBytes + entryBytes * static_cast<size_t>(count);
}

// One record per TOC entry: the answer by track number, else the one by
// address, as long as it names this entry's track at this entry's start;
// zeros when neither does, as for the lead-out.
void ReadTrackRecords(DriverHandle* handle, DiscContentsParts& parts) {
  const int32_t entries = parts.toc ? parts.tocCount : 0;
  parts.trackInfoCount = entries + 1;
  parts.trackInfo = NewPart(kTrackInformationBytes * static_cast<size_t>(entries + 1));
  uint8_t* records = parts.trackInfo->data();
  for (int32_t i = 0; i < entries; ++i) {
    const uint8_t* entry = parts.toc->data() + kTocHeaderBytes + kTocEntryBytes * i;
    const uint32_t start = devlib::GetBE32(entry + 4);
    const uint8_t number = entry[2];
    uint8_t byAddress[kTrackInformationBytes];
    uint8_t byNumber[kTrackInformationBytes];
    const bool addressRead =
        ReadTrackInformation(handle, start, TrackAddressType::kBlockAddress, byAddress);
    const bool numberRead =
        ReadTrackInformation(handle, number, TrackAddressType::kTrackNumber, byNumber);
    auto names = [&](const uint8_t* record) {
      return devlib::GetBE32(record + 8) == start && record[2] == number;
    };
    uint8_t* record = records + kTrackInformationBytes * i;
    if (numberRead && names(byNumber))
      std::copy_n(byNumber, kTrackInformationBytes, record);
    else if (addressRead && names(byAddress))
      std::copy_n(byAddress, kTrackInformationBytes, record);
  }
  // Zeros when the unit has no invisible track to tell about.
  ReadTrackInformation(handle, kInvisibleTrack, TrackAddressType::kTrackNumber,
                       std::span<uint8_t, kTrackInformationBytes>(
                           records + kTrackInformationBytes * entries, kTrackInformationBytes));
}

// Disc information and PMA first; without them nothing later is read. On a
// disc that is not empty the TOC, session information and full TOC follow,
// each only when the one before arrived, and then the track records. False
// when any of these reads failed.
bool ReadParts(DriverHandle* handle, DiscContentsParts& parts) {
  ByteBlock block;
  if (!ReadDiscInformation(handle, block))
    return false;
  parts.discInformation = std::move(block);
  if (!ReadPma(handle, block, parts.pmaCount))
    return false;
  parts.pma = std::move(block);
  if (((*parts.discInformation)[2] & kDiscStatusMask) == kDiscEmpty)
    return true;
  bool allRead = ReadToc(handle, block, parts.tocCount);
  if (allRead) {
    parts.toc = std::move(block);
    allRead = ReadSessionInfo(handle, block);
  }
  if (allRead) {
    parts.sessionInfo = std::move(block);
    allRead = ReadFullToc(handle, block, parts.fullTocCount);
  }
  if (allRead)
    parts.fullToc = std::move(block);
  ReadTrackRecords(handle, parts);
  return allRead;
}

}  // namespace

zelk::IDiscContents* MmcDiscContents::Clone() {
  return new (std::nothrow) MmcDiscContents(parts_);
}

bool MmcDiscContents::AllocPart(int32_t kind, int32_t count) {
  if (count < 0)
    return false;
  switch (kind) {
    case zelk::kPartDiscInformation:
      if (parts_.discInformation)
        return false;
      parts_.discInformation = NewPart(kDiscInformationBytes);
      return true;
    case zelk::kPartSessionInfo:
      if (parts_.sessionInfo)
        return false;
      parts_.sessionInfo = NewPart(kSessionInfoBytes);
      return true;
    case zelk::kPartPma:
      if (parts_.pma)
        return false;
      parts_.pma = NewPart(TocPartBytes(kFullTocEntryBytes, count));
      parts_.pmaCount = count;
      return true;
    case zelk::kPartToc:
      if (parts_.toc)
        return false;
      parts_.toc = NewPart(TocPartBytes(kTocEntryBytes, count));
      parts_.tocCount = count;
      return true;
    case zelk::kPartTrackInfo:
      if (parts_.trackInfo)
        return false;
      parts_.trackInfo = NewPart(kTrackInformationBytes * static_cast<size_t>(count));
      parts_.trackInfoCount = count;
      return true;
    case zelk::kPartFullToc:
      if (parts_.fullToc)
        return false;
      parts_.fullToc = NewPart(TocPartBytes(kFullTocEntryBytes, count));
      parts_.fullTocCount = count;
      return true;
    default:
      return false;
  }
}

zelk::IDiscContents* ReadMmcDiscContents(DriverHandle* handle) {
  if (!handle || !handle->device)
    return nullptr;
  auto lock = LockUnit(handle);
  zelk::IMessageSource* source = handle->messageSource;
  const DriverDescriptor* descriptor = handle->descriptor;
  zelk::Report(source, zelk::Operation::Attach, zelk::Phase::Begin, zelk::kMsgDetectingCd);
  switch (UnitReadyForReading(handle)) {
    case Readiness::kReady:
      break;
    case Readiness::kNotReady:
      zelk::Report(source, zelk::Operation::Attach, zelk::Phase::Failed, zelk::kMsgCdNotDetected);
      return nullptr;
    case Readiness::kStillBecomingReady:
      // Not detected yet rather than not there: a unit that takes longer
      // than the wait to spin a disc up still holds it, and a client asking
      // again later finds it. Taking it for an empty drive would have the
      // client open the tray on the disc just put in.
      zelk::Report(source, zelk::Operation::Attach, zelk::Phase::Progress, zelk::kMsgCdNotDetected);
      return nullptr;
  }
  if (descriptor && descriptor->LockTray)
    descriptor->LockTray(handle, 1);

  DiscContentsParts parts;
  const bool allRead = ReadParts(handle, parts);
  if (descriptor && descriptor->GetFreeBlocks)
    parts.freeBlocks = static_cast<int32_t>(descriptor->GetFreeBlocks(handle));
  if (descriptor && descriptor->LockTray)
    descriptor->LockTray(handle, 0);
  zelk::Report(source, zelk::Operation::Attach, allRead ? zelk::Phase::Done : zelk::Phase::Failed,
               zelk::kMsgCdDetected);
  return new (std::nothrow) MmcDiscContents(std::move(parts));
}

zelk::IDiscContents* ReadDiscContents(DriverHandle* handle) {
  return ReadMmcDiscContents(handle);
}

}  // namespace drivers
