// The write parameters page (05) as the MMC descriptors change it: the
// fields each entry owns, and how an engine track chooses its data block
// type and session format. Every entry reads the page from the unit, changes
// only its own fields and sends the whole page back, so what one entry set
// survives the others. The entries themselves are declared in drv_mmc.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "engine/drivers/helpers_mmc.h"

namespace drivers {

inline constexpr uint8_t kWriteParametersPageCode = 0x05;

// Byte offsets within the page, from its page-code byte on.
enum WriteParametersField : size_t {
  kWpWriteType = 2,  // bits 0-3; bit 4 test write, bits 5-7 kept
  kWpTrackMode = 3,  // bits 0-3 control nibble; bits 6-7 multi-session
  kWpDataBlockType = 4,
  kWpSessionFormat = 8,
  kWpAudioPauseLength = 14,  // two bytes
};
// A page must reach through the pause length for any entry to change it.
inline constexpr size_t kWpMinimumBytes = kWpAudioPauseLength + 2;

inline constexpr uint8_t kWpTestWriteBit = 0x10;
inline constexpr uint8_t kWpTrackAtOnce = 1;
inline constexpr uint16_t kWpAudioPause = 150;
// Multi-session field: the disc is closed for good, or left open for the
// next session.
inline constexpr uint8_t kWpNoNextSession = 0;
inline constexpr uint8_t kWpNextSessionAllowed = 3;

// What a track asks of page 05; an unset block type keeps the unit's.
struct TrackBlockFormat {
  std::optional<uint8_t> dataBlockType;
  std::optional<uint8_t> sessionFormat;
};

// By engine track type and block size; nothing for a type this path cannot
// write.
std::optional<TrackBlockFormat> BlockFormatOf(int32_t trackType, int32_t blockSize);

// Each sets its own bits and keeps the rest of the byte.
void SetTestWrite(std::span<uint8_t> page, bool simulate);
void SetWriteType(std::span<uint8_t> page, uint8_t writeType);
void SetAudioPause(std::span<uint8_t> page, uint16_t frames);
void SetTrackFields(std::span<uint8_t> page, const TrackBlockFormat& format, int32_t control,
                    uint8_t multiSession);
void SetMultiSession(std::span<uint8_t> page, uint8_t multiSession);
uint8_t MultiSessionOf(std::span<const uint8_t> page);

// The unit's mode data for one page (pageByte may carry page control bits)
// and the page inside it; false when either cannot be had.
bool SenseModePage(DriverHandle* handle, int32_t pageByte, int32_t subpage, ByteBlock& modeData,
                   std::span<uint8_t>& page);

}  // namespace drivers
