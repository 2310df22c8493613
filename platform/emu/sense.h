// Sense key, additional sense code and qualifier of a finished command, and
// the answers a real MMC drive gives for each condition the emulator meets.
#pragma once

#include <cstdint>
#include <string>

namespace emu {

// Stays an aggregate, so that the constants below can be written as key, code and qualifier in
// that order.
struct Sense {
  uint8_t key = 0;
  uint8_t asc = 0;
  uint8_t ascq = 0;
  // The key alone does not decide: a sense with key 0 and a nonzero code is not good.
  bool good() const { return key == 0 && asc == 0 && ascq == 0; }
  friend bool operator==(const Sense&, const Sense&) = default;
};

std::string ToString(const Sense& s);  // "5/21/02"

namespace sense {
inline constexpr Sense kNone{};
// Key 2, not ready: code 04 means a wait can help, 3A that a disc is missing.
inline constexpr Sense kBecomingReady{0x2, 0x04, 0x01};
inline constexpr Sense kOperationInProgress{0x2, 0x04, 0x07};
inline constexpr Sense kLongWriteInProgress{0x2, 0x04, 0x08};
inline constexpr Sense kNoMedium{0x2, 0x3A, 0x00};
inline constexpr Sense kNoMediumTrayClosed{0x2, 0x3A, 0x01};
inline constexpr Sense kNoMediumTrayOpen{0x2, 0x3A, 0x02};
// Key 3, medium error; the unit also answers this when its image file cannot be locked or written.
inline constexpr Sense kWriteError{0x3, 0x0C, 0x00};
inline constexpr Sense kLossOfStreaming{0x3, 0x0C, 0x09};
// Key 5, illegal request: the command or its parameters are refused, so repeating it unchanged in
// the same state fails again.
inline constexpr Sense kParameterListLength{0x5, 0x1A, 0x00};
inline constexpr Sense kInvalidOpcode{0x5, 0x20, 0x00};
inline constexpr Sense kLbaOutOfRange{0x5, 0x21, 0x00};
inline constexpr Sense kInvalidAddressForWrite{0x5, 0x21, 0x02};
inline constexpr Sense kInvalidFieldInCdb{0x5, 0x24, 0x00};
inline constexpr Sense kInvalidFieldInParameterList{0x5, 0x26, 0x00};
inline constexpr Sense kCommandSequenceError{0x5, 0x2C, 0x00};
inline constexpr Sense kCannotReadMediumUnknownFormat{0x5, 0x30, 0x01};
inline constexpr Sense kSavingNotSupported{0x5, 0x39, 0x00};
inline constexpr Sense kRemovalPrevented{0x5, 0x53, 0x02};
inline constexpr Sense kIllegalModeForTrack{0x5, 0x64, 0x00};
// Key 6, unit attention.
inline constexpr Sense kMediumChanged{0x6, 0x28, 0x00};
inline constexpr Sense kBlankCheck{0x8, 0x00, 0x00};
inline constexpr Sense kPowerOnReset{0x6, 0x29, 0x00};
inline constexpr Sense kDataPhaseError{0xB, 0x4B, 0x00};
}  // namespace sense

}  // namespace emu
