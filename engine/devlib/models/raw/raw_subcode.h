#pragma once

// The P-Q sub-channel that raw writing sends behind each 2352-byte block:
// Q of mode 1 (control/ADR, track, index or POINT, two BCD times), its
// CRC, and P in the last byte. Players find the tracks by these records, so
// a wrong CRC or time makes the disc unreadable.

#include <array>
#include <cstdint>

namespace devlib {

inline constexpr uint32_t kPqBytes = 16;
inline constexpr uint32_t kRawBlockBytes = 2352 + kPqBytes;
inline constexpr uint8_t kAudioQControl = 0x01;
inline constexpr uint8_t kDataQControl = 0x41;
inline constexpr uint8_t kLeadOutTno = 0xAA;
inline constexpr uint8_t kPFlag = 0x80;

using PqRecord = std::array<uint8_t, kPqBytes>;

uint8_t ToBcd(int value);
// CRC-16 (polynomial 1021h, zero start) over Q bytes 0 to 9, inverted, as
// readers check it.
uint16_t QCrc(const uint8_t* q);

// A program-area, pregap, post-gap or lead-out record: `relative` and
// `absolute` are frame counts (absolute = LBA + 150).
PqRecord ProgramRecord(uint8_t control, uint8_t tno, uint8_t index, long relative, long absolute,
                       bool pFlag);
// A table-of-contents record of the lead-in without its running time.
PqRecord TocRecord(uint8_t control, uint8_t point, uint8_t pmin, uint8_t psec, uint8_t pframe);
// Sets a lead-in record's running time (bytes 3 to 5) and its CRC.
void SetLeadInTime(PqRecord& record, long frames);

}  // namespace devlib
