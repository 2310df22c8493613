#pragma once

// Page 05, the write parameters page, as the recorder classes of every
// family fill it: the values they put in its fields, the session format of
// a layout's disc type, and where the fields stand in a MODE SELECT(10)
// list. How long a family's list is, and where a family with a six-byte
// header and a block descriptor puts the page, stays with the family.

#include <cstddef>
#include <cstdint>

namespace devlib::page05 {

// Write type, in bits 0-3 of the write type byte.
inline constexpr uint8_t kTrackAtOnce = 0x01;
inline constexpr uint8_t kSessionAtOnce = 0x02;
// Bit 4 of the write type byte.
inline constexpr uint8_t kTestWriteBit = 0x10;
// Bits 6-7 of the track mode byte: the disc stays open for another session.
inline constexpr uint8_t kNextSessionAllowed = 0xC0;
// The audio pause length of two seconds.
inline constexpr uint16_t kPauseFrames = 150;

// Session format by the layout's disc type: CD-ROM XA for types 2 and 3,
// CD-I for type 4, otherwise CD-DA or CD-ROM.
constexpr uint8_t SessionFormatOf(uint16_t discType) {
  return discType == 2 || discType == 3 ? 0x20 : discType == 4 ? 0x10 : 0x00;
}

// The page in a MODE SELECT(10) list, behind an eight-byte zero header.
namespace list10 {
inline constexpr size_t kHeader = 8;
inline constexpr size_t kPageLengthByte = kHeader + 1;
inline constexpr size_t kWriteTypeByte = kHeader + 2;
inline constexpr size_t kTrackModeByte = kHeader + 3;
inline constexpr size_t kBlockTypeByte = kHeader + 4;
inline constexpr size_t kSessionFormatByte = kHeader + 8;
inline constexpr size_t kPacketSizeBytes = kHeader + 10;
inline constexpr size_t kPauseBytes = kHeader + 14;
}  // namespace list10

}  // namespace devlib::page05
