#include "engine/drivers/driver_descriptor.h"

#include "engine/drivers/drv_cwtools.h"
#include "engine/drivers/drv_mmc.h"

namespace drivers {
namespace {

constexpr std::array<char, kDriverNameSize> PaddedName(std::string_view text) {
  std::array<char, kDriverNameSize> name{};
  for (size_t i = 0; i + 1 < kDriverNameSize; ++i)
    name[i] = i < text.size() ? text[i] : ' ';
  name[kDriverNameSize - 1] = '\0';
  return name;
}

}  // namespace

// The writing descriptors differ only in the MMC page 05 entries (5, 6, 9, 11
// and 14) and the block writer.
const DriverDescriptor kCwDriver = {
    .name = PaddedName("CW-DRV"),
    .Open = Open,
    .Close = Close,
    .GetWriterCaps = GetWriterCaps,
    .GetCapabilityFlag = GetCapabilityFlag,
    .GetDeviceInfo = GetDeviceInfo,
    .SetSpeedAndSimulation = SetSpeedAndSimulation,
    .SetTrackParameters = SetTrackParameters,
    .FlushCache = FlushCache,
    .PrepareDiscAtOnce = PrepareDiscAtOnce,
    .SetTrackAtOnce = SetTrackAtOnceAtOnce,
    .EndDiscAtOnce = EndDiscAtOnce,
    .CloseSession = CloseSession,
    .WriteBlocks = WriteBlocks,
    .GetNextWritableAddress = GetNextWritableAddress,
    .GetFreeBlocks = GetFreeBlocks,
    .ReadDiscContents = ReadDiscContents,
    .WaitUntilReady = WaitUntilReady,
    .ModeSense = ModeSense,
    .ModeSelect = ModeSelect,
    .OpenTray = OpenTray,
    .CloseTray = CloseTray,
    .LockTray = LockTray,
    .ReadBlocks = ReadBlocks,
    .GetDataBuffer = GetDataBuffer,
    .ResetDevice = ResetDevice,
    .WriteBlocksFrom = WriteBlocksFrom,
};

const DriverDescriptor kCw2Driver = {
    .name = PaddedName("CW2-DRV"),
    .Open = Open,
    .Close = Close,
    .GetWriterCaps = GetWriterCaps,
    .GetCapabilityFlag = GetCapabilityFlag,
    .GetDeviceInfo = GetDeviceInfo,
    .SetSpeedAndSimulation = SetSpeedAndSimulation,
    .SetTrackParameters = SetTrackParameters,
    .FlushCache = FlushCache,
    .PrepareDiscAtOnce = PrepareDiscAtOnce,
    .SetTrackAtOnce = SetTrackAtOnceAtOnce,
    .EndDiscAtOnce = EndDiscAtOnce,
    .CloseSession = CloseSession,
    .WriteBlocks = WriteBlocksTolerant,
    .GetNextWritableAddress = GetNextWritableAddress,
    .GetFreeBlocks = GetFreeBlocks,
    .ReadDiscContents = ReadDiscContents,
    .WaitUntilReady = WaitUntilReady,
    .ModeSense = ModeSense,
    .ModeSelect = ModeSelect,
    .OpenTray = OpenTray,
    .CloseTray = CloseTray,
    .LockTray = LockTray,
    .ReadBlocks = ReadBlocks,
    .GetDataBuffer = GetDataBuffer,
    .ResetDevice = ResetDevice,
    .WriteBlocksFrom = WriteBlocksFromTolerant,
};

const DriverDescriptor kMmcCwDriver = {
    .name = PaddedName("MMC-CW-DRV"),
    .Open = Open,
    .Close = Close,
    .GetWriterCaps = GetWriterCaps,
    .GetCapabilityFlag = GetCapabilityFlag,
    .GetDeviceInfo = GetDeviceInfo,
    .SetSpeedAndSimulation = MmcSetSpeedAndSimulation,
    .SetTrackParameters = MmcSetTrackParameters,
    .FlushCache = FlushCache,
    .PrepareDiscAtOnce = PrepareDiscAtOnce,
    .SetTrackAtOnce = MmcSetTrackAtOnce,
    .EndDiscAtOnce = EndDiscAtOnce,
    .CloseSession = MmcCloseSession,
    .WriteBlocks = WriteBlocks,
    .GetNextWritableAddress = GetNextWritableAddress,
    .GetFreeBlocks = MmcGetFreeBlocks,
    .ReadDiscContents = ReadDiscContents,
    .WaitUntilReady = WaitUntilReady,
    .ModeSense = ModeSense,
    .ModeSelect = ModeSelect,
    .OpenTray = OpenTray,
    .CloseTray = CloseTray,
    .LockTray = LockTray,
    .ReadBlocks = ReadBlocks,
    .GetDataBuffer = GetDataBuffer,
    .ResetDevice = ResetDevice,
    .WriteBlocksFrom = WriteBlocksFrom,
};

const DriverDescriptor kMmcCw2Driver = {
    .name = PaddedName("MMC-CW2-DRV"),
    .Open = Open,
    .Close = Close,
    .GetWriterCaps = GetWriterCaps,
    .GetCapabilityFlag = GetCapabilityFlag,
    .GetDeviceInfo = GetDeviceInfo,
    .SetSpeedAndSimulation = MmcSetSpeedAndSimulation,
    .SetTrackParameters = MmcSetTrackParameters,
    .FlushCache = FlushCache,
    .PrepareDiscAtOnce = PrepareDiscAtOnce,
    .SetTrackAtOnce = MmcSetTrackAtOnce,
    .EndDiscAtOnce = EndDiscAtOnce,
    .CloseSession = MmcCloseSession,
    .WriteBlocks = WriteBlocksTolerant,
    .GetNextWritableAddress = GetNextWritableAddress,
    .GetFreeBlocks = MmcGetFreeBlocks,
    .ReadDiscContents = ReadDiscContents,
    .WaitUntilReady = WaitUntilReady,
    .ModeSense = ModeSense,
    .ModeSelect = ModeSelect,
    .OpenTray = OpenTray,
    .CloseTray = CloseTray,
    .LockTray = LockTray,
    .ReadBlocks = ReadBlocks,
    .GetDataBuffer = GetDataBuffer,
    .ResetDevice = ResetDevice,
    .WriteBlocksFrom = WriteBlocksFromTolerant,
};

// Units no table row knows: identity, and their capabilities page, from
// which a client tells a reader from a recorder that needs a driver by hand.
const DriverDescriptor kDefaultDriver = {
    .name = PaddedName("DEF-DRV"),
    .Open = OpenDefault,
    .Close = Close,
    .GetWriterCaps = nullptr,
    .GetCapabilityFlag = nullptr,
    .GetDeviceInfo = GetDeviceInfo,
    .SetSpeedAndSimulation = nullptr,
    .SetTrackParameters = nullptr,
    .FlushCache = nullptr,
    .PrepareDiscAtOnce = nullptr,
    .SetTrackAtOnce = nullptr,
    .EndDiscAtOnce = nullptr,
    .CloseSession = nullptr,
    .WriteBlocks = nullptr,
    .GetNextWritableAddress = nullptr,
    .GetFreeBlocks = nullptr,
    .ReadDiscContents = nullptr,
    .WaitUntilReady = nullptr,
    .ModeSense = ModeSense,
    .ModeSelect = nullptr,
    .OpenTray = nullptr,
    .CloseTray = nullptr,
    .LockTray = nullptr,
    .ReadBlocks = nullptr,
    .GetDataBuffer = GetDataBuffer,
    .ResetDevice = ResetDevice,
    .WriteBlocksFrom = nullptr,
};

std::span<const DriverDescriptor* const> DriverDescriptors() {
  static constexpr const DriverDescriptor* kAll[] = {&kCwDriver, &kCw2Driver, &kMmcCwDriver,
                                                     &kMmcCw2Driver, &kDefaultDriver};
  return kAll;
}

std::string_view DescriptorShortName(const DriverDescriptor& descriptor) {
  const std::string_view name(descriptor.name.data(), kDriverNameSize - 1);
  return name.substr(0, name.find_first_of(std::string_view(" \0", 2)));
}

}  // namespace drivers
