/*
 * Builds the descriptor tables at compile time and hands them out singly or as one list. The
 * recorder descriptors come from a shared base, in which Writing replaces entries according to two
 * independent choices, the source of the settings and the block writer. The identity descriptor
 * starts from an empty table instead, so an entry added to the base does not reach it.
 */
#include "engine/drivers/driver_descriptor.h"

#include "engine/drivers/drv_cwtools.h"
#include "engine/drivers/drv_mmc.h"

namespace drivers {
namespace {

// Blanks fill the name up to a final NUL: "CW-DRV" takes six characters and the rest is padding.
// Longer text is cut to kDriverNameSize - 1 characters.
constexpr std::array<char, kDriverNameSize> PaddedName(std::string_view text) {
  std::array<char, kDriverNameSize> name{};
  for (size_t i = 0; i + 1 < kDriverNameSize; ++i)
    name[i] = i < text.size() ? text[i] : ' ';
  name[kDriverNameSize - 1] = '\0';
  return name;
}

// The writing descriptors share every entry but the MMC page 05 ones (5, 6, 9,
// 11 and 14) and the block writers; the configuration path's is the base.
constexpr DriverDescriptor kWritingBase = {
    .name = {},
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

enum class Settings { kConfiguration, kMmcPage };
enum class Writer { kPlain, kTolerant };

constexpr DriverDescriptor Writing(std::string_view name, Settings settings, Writer writer) {
  // A copy, so the replacements below leave the base as it is for the other descriptors.
  DriverDescriptor d = kWritingBase;
  d.name = PaddedName(name);
  if (settings == Settings::kMmcPage) {
    d.SetSpeedAndSimulation = MmcSetSpeedAndSimulation;
    d.SetTrackParameters = MmcSetTrackParameters;
    d.SetTrackAtOnce = MmcSetTrackAtOnce;
    d.CloseSession = MmcCloseSession;
    d.GetFreeBlocks = MmcGetFreeBlocks;
  }
  // Both writers change together, so blocks from the data buffer and blocks from a caller's
  // pointer end by the same rule.
  if (writer == Writer::kTolerant) {
    d.WriteBlocks = WriteBlocksTolerant;
    d.WriteBlocksFrom = WriteBlocksFromTolerant;
  }
  return d;
}

// Units no table row knows: identity, and their capabilities page, from
// which a client tells a reader from a recorder that needs a driver by hand.
// Every entry not set here stays null.
constexpr DriverDescriptor IdentityOnly(std::string_view name) {
  // The empty braces make the entries null, and a caller has to test an entry before calling it.
  DriverDescriptor d{};
  d.name = PaddedName(name);
  d.Open = OpenDefault;
  d.Close = Close;
  d.GetDeviceInfo = GetDeviceInfo;
  d.GetDataBuffer = GetDataBuffer;
  d.ResetDevice = ResetDevice;
  d.ModeSense = ModeSense;
  return d;
}

}  // namespace

// constinit makes the compiler reject a table it cannot build as a constant, so the descriptors
// are complete before any run-time initialiser could use them.
constinit const DriverDescriptor kCwDriver =
    Writing("CW-DRV", Settings::kConfiguration, Writer::kPlain);
constinit const DriverDescriptor kCw2Driver =
    Writing("CW2-DRV", Settings::kConfiguration, Writer::kTolerant);
constinit const DriverDescriptor kMmcCwDriver =
    Writing("MMC-CW-DRV", Settings::kMmcPage, Writer::kPlain);
constinit const DriverDescriptor kMmcCw2Driver =
    Writing("MMC-CW2-DRV", Settings::kMmcPage, Writer::kTolerant);

constinit const DriverDescriptor kDefaultDriver = IdentityOnly("DEF-DRV");

std::span<const DriverDescriptor* const> DriverDescriptors() {
  // Static, because the returned span only points at the array.
  static constexpr const DriverDescriptor* kAll[] = {&kCwDriver, &kCw2Driver, &kMmcCwDriver,
                                                     &kMmcCw2Driver, &kDefaultDriver};
  return kAll;
}

std::string_view DescriptorShortName(const DriverDescriptor& descriptor) {
  const std::string_view name(descriptor.name.data(), kDriverNameSize - 1);
  // The length 2 is needed: without it the set would end at its NUL and hold the blank alone. A
  // name with neither character comes back whole, since npos takes everything. The result points
  // into the descriptor and must not outlive it.
  return name.substr(0, name.find_first_of(std::string_view(" \0", 2)));
}

}  // namespace drivers
