// The driver descriptors: a name and 26 entry points that the engine copies
// into each recorder object and calls with the driver handle first, plus the
// records those entries fill. A null entry means the unit cannot do it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "zelk/device_records.h"
#include "zelk/imanager.h"

namespace zelk {
class ICD;
class ISession;
class ITrack;
class IDiscContents;
class IModePage;
struct WriteSettings;
}  // namespace zelk

namespace drivers {

struct DriverHandle;

using OpenEntry = DriverHandle* (*)(uint16_t hostAdapter, uint16_t target, zelk::IManager* manager,
                                    zelk::IValueBag* settings);
using CloseEntry = void (*)(DriverHandle*);
using WriterCapsEntry = bool (*)(DriverHandle*, WriterCapsRecord*);
using DeviceInfoEntry = bool (*)(DriverHandle*, DeviceInfoRecord*);
using SetSpeedAndSimulationEntry = bool (*)(DriverHandle*, zelk::ICD*, const zelk::WriteSettings*);
using SetTrackParametersEntry = bool (*)(DriverHandle*, zelk::ITrack*, const zelk::WriteSettings*,
                                         uint8_t lastSession, uint32_t* reservedOut,
                                         uint32_t* writeAddress);
using FlushCacheEntry = bool (*)(DriverHandle*, zelk::ITrack*, const zelk::WriteSettings*,
                                 uint8_t lastSession, uint32_t reserved, uint32_t writeAddress);
using SessionSettingsEntry = bool (*)(DriverHandle*, zelk::ISession*, const zelk::WriteSettings*);
using SessionEntry = bool (*)(DriverHandle*, zelk::ISession*);
using WriteBlocksEntry = bool (*)(DriverHandle*, uint32_t lba, uint32_t count, uint32_t blockSize,
                                  uint8_t moreData);
using NextWritableAddressEntry = int32_t (*)(DriverHandle*, zelk::ITrack*);
using FreeBlocksEntry = uint32_t (*)(DriverHandle*);
using ReadDiscContentsEntry = zelk::IDiscContents* (*)(DriverHandle*);
using WaitUntilReadyEntry = bool (*)(DriverHandle*, uint32_t timeoutMs);
using ModeSenseEntry = zelk::IModePage* (*)(DriverHandle*, int32_t page, int32_t subpage);
using ModeSelectEntry = bool (*)(DriverHandle*, zelk::IModePage*);
using TrayEntry = bool (*)(DriverHandle*);
using LockTrayEntry = bool (*)(DriverHandle*, uint8_t lock);
using ReadBlocksEntry = bool (*)(DriverHandle*, void* destination, uint32_t maxBytes,
                                 const ReadBlocksRequest*, uint32_t* bytesRead,
                                 uint32_t* bytesPerSector);
using DataBufferEntry = uint8_t* (*)(DriverHandle*);
using ResetEntry = void (*)(DriverHandle*);
using WriteBlocksFromEntry = bool (*)(DriverHandle*, const uint8_t* data, uint32_t lba,
                                      uint32_t count, uint32_t blockSize, uint8_t moreData);

// Copied whole into each recorder object; the entries stay in this order.
struct DriverDescriptor {
  std::array<char, kDriverNameSize> name;
  OpenEntry Open;
  CloseEntry Close;
  WriterCapsEntry GetWriterCaps;
  WriterCapsEntry GetCapabilityFlag;
  DeviceInfoEntry GetDeviceInfo;
  SetSpeedAndSimulationEntry SetSpeedAndSimulation;
  SetTrackParametersEntry SetTrackParameters;
  FlushCacheEntry FlushCache;
  SessionSettingsEntry PrepareDiscAtOnce;
  SessionSettingsEntry SetTrackAtOnce;
  SessionEntry EndDiscAtOnce;
  SessionEntry CloseSession;
  WriteBlocksEntry WriteBlocks;
  NextWritableAddressEntry GetNextWritableAddress;
  FreeBlocksEntry GetFreeBlocks;
  ReadDiscContentsEntry ReadDiscContents;
  WaitUntilReadyEntry WaitUntilReady;
  ModeSenseEntry ModeSense;
  ModeSelectEntry ModeSelect;
  TrayEntry OpenTray;
  TrayEntry CloseTray;
  LockTrayEntry LockTray;
  ReadBlocksEntry ReadBlocks;
  DataBufferEntry GetDataBuffer;
  ResetEntry ResetDevice;
  // WriteBlocks of blocks that lie at `data` (the write ring) instead of in
  // the data buffer, so they need not be copied there; null where the
  // descriptor has no block writer.
  WriteBlocksFromEntry WriteBlocksFrom;
};

// The writing descriptors: the device library's configuration path (CW), the
// MMC write parameters page (MMC-CW), each also with the block writer that
// takes "long write in progress" as completion (the 2 forms).
extern const DriverDescriptor kCwDriver;
extern const DriverDescriptor kCw2Driver;
extern const DriverDescriptor kMmcCwDriver;
extern const DriverDescriptor kMmcCw2Driver;
// Units without a driver number: identity only. Its null GetWriterCaps tells
// the enumeration that the unit is not a recorder.
extern const DriverDescriptor kDefaultDriver;

std::span<const DriverDescriptor* const> DriverDescriptors();

// The descriptor's name up to its first blank.
std::string_view DescriptorShortName(const DriverDescriptor& descriptor);

}  // namespace drivers
